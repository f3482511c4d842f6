#pragma once
// What a run that installs or repairs leaves for the launcher and the user: the update log
// (logs\update_<stamp>.log) and update_result.txt in the installation's logs folder, written the
// same way by the updater and by the repair of an install cut short (which the launcher runs at its
// start and in --update-cli); and the launcher's update-row texts for an install that could not
// be undone completely, read from the result file, and for the repair at the launcher's start.
// The row texts are short enough for the two lines of the update row (the layout check measures
// them).

#include "update/file_steps.hpp"
#include "update/install_journal.hpp"

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace mr::update {

// "%04d-%02d-%02d_%02d-%02d-%02d": the time stamp of a log's name (and of the updater's backup).
std::string time_stamp(int year, int month, int day, int hour, int minute, int second);

// <install>\logs\update_<stamp>.log and <install>\logs\update_result.txt.
std::wstring update_log_path(const std::wstring& install_folder, std::string_view stamp);
std::wstring update_result_path(const std::wstring& install_folder);

// The three CR LF lines of update_result.txt: the word, the message, "from <from> to <to>"; then,
// for a partial rollback (`not_restored` not empty), "not restored " + the names joined by ", "
// and "backup " + the backup folder (partial_update_text reads them).
std::string update_result_text(std::string_view word, std::string_view message, std::string_view from,
                               std::string_view to, const std::vector<std::string>& not_restored = {},
                               std::string_view backup_folder = {});

// Writes the line and CR LF to the log and flushes; a log that is not open is skipped.
void write_log_line(std::ofstream& log, const std::string& line);

// How a run ends: the log line "<word>: <message>", then update_result.txt (the arguments of
// update_result_text) written through a temporary file and a replacing rename, so that a kill after
// it loses nothing; a result file that cannot be written is logged.
void record_update_result(std::ofstream& log, const std::wstring& install_folder, std::string_view word,
                          std::string_view message, std::string_view from, std::string_view to,
                          const std::vector<std::string>& not_restored = {},
                          std::string_view backup_folder = {});

// The result word of a repair that found a journal: "ok" when every file was already the new one,
// "rolledback" when every file is the old one again, "partial" when some could not be restored,
// "failed" when the install had not begun (the partial backup was removed) or the journal is
// damaged.
const char* repair_result_word(RepairOutcome outcome);

// The repair of an install cut short (repair_interrupted_install), recorded as the updater records
// its runs when there was a journal: its steps go to logs\update_<stamp>.log after a first line
// "<program>: repairing an interrupted update in <install>", and its result (repair_result_word,
// the repair's text, "from ? to ?" since the journal names no versions, and for a partial repair
// the names not restored and the backup folder) to update_result.txt. Without a journal nothing is
// written.
RepairReport repair_and_record(const std::wstring& install_folder, FileSteps& steps, std::string_view stamp,
                               std::string_view program);

// The result word of an install that was rolled back with some old files left only in the backup.
inline constexpr const char* kResultPartial = "partial";

// For the result file's lines of a "partial" result: "Update failed; not restored: <first name>
// [and <n> more]." and "Old copies: update_backup\<backup folder name>.".
std::string partial_update_text(const std::vector<std::string>& result_lines);

// The update row's text after repair_interrupted_install; empty for RepairOutcome::none.
std::string repair_update_text(const RepairReport& report);

}  // namespace mr::update

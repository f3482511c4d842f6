/*
 * Writes down how an install or a repair ended and turns that record into the short texts of the
 * update row. The result goes to a log and to a small text file whose line order is shared between
 * update_result_text, which writes it, and partial_update_text, which reads it back; a change to
 * one needs the same change in the other. repair_and_record runs the repair, holds back its log
 * lines until there is something to report, and then records it through the same functions as any
 * other run.
 */
#include "update/update_result.hpp"

#include "common/file_replace.hpp"
#include "common/text.hpp"

#include <cstdio>
#include <filesystem>

namespace mr::update {

namespace {

// Names just the first file to keep the line short: for a.dll, b.dll and c.dll it gives "Update
// failed; not restored: a.dll and 2 more."
std::string not_restored_line(const std::vector<std::string>& names) {
    if (names.empty()) return "Update failed; some files were not restored.";
    std::string line = "Update failed; not restored: " + names.front();
    if (names.size() > 1) line += " and " + std::to_string(names.size() - 1) + " more";
    return line + ".";
}

// The backup folder's own name; the updater writes the full path.
std::string folder_name(std::string_view path) {
    // Either kind of slash counts, and a path without one is returned whole. A path that ends in a
    // slash gives an empty name.
    const std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string old_copies_line(std::string_view backup_folder) {
    return "Old copies: update_backup\\" + folder_name(backup_folder) + ".";
}

// Undoes the ", " joining of update_result_text. A file name that itself contains ", " comes back
// as two names, which raises the "more" count shown to the user.
std::vector<std::string> split_names(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty()) {
        const std::size_t cut = list.find(", ");
        names.emplace_back(list.substr(0, cut));
        // The last name has no separator after it. Without this exit, npos + 2 would wrap round to
        // 1 and the loop would go on with the rest of that same name.
        if (cut == std::string_view::npos) break;
        list.remove_prefix(cut + 2);
    }
    return names;
}

}  // namespace

std::string time_stamp(int year, int month, int day, int hour, int minute, int second) {
    char buffer[64];
    // The zero padding keeps the fields at a fixed width, so names that carry the stamp sort by
    // time.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d_%02d-%02d-%02d", year, month, day, hour, minute,
                  second);
    return buffer;
}

std::wstring update_log_path(const std::wstring& install_folder, std::string_view stamp) {
    return from_fs_path(to_fs_path(install_folder) / "logs" /
                        to_fs_path(L"update_" + utf8_to_utf16(std::string(stamp)) + L".log"));
}

std::wstring update_result_path(const std::wstring& install_folder) {
    return from_fs_path(to_fs_path(install_folder) / "logs" / "update_result.txt");
}

std::string update_result_text(std::string_view word, std::string_view message, std::string_view from,
                               std::string_view to, const std::vector<std::string>& not_restored,
                               std::string_view backup_folder) {
    std::string text = std::string(word) + "\r\n" + std::string(message) + "\r\nfrom " + std::string(from) +
                       " to " + std::string(to) + "\r\n";
    // The backup folder is written only together with names; passed with an empty list it is
    // dropped, and the text stays at three lines.
    if (!not_restored.empty()) {
        text += "not restored ";
        for (std::size_t i = 0; i < not_restored.size(); ++i) text += (i ? ", " : "") + not_restored[i];
        text += "\r\nbackup " + std::string(backup_folder) + "\r\n";
    }
    return text;
}

void write_log_line(std::ofstream& log, const std::string& line) {
    if (!log.is_open()) return;
    log << line << "\r\n";
    // Flushed line by line, so that what was logged before a kill is already out of the program's
    // buffer.
    log.flush();
}

void record_update_result(std::ofstream& log, const std::wstring& install_folder, std::string_view word,
                          std::string_view message, std::string_view from, std::string_view to,
                          const std::vector<std::string>& not_restored, std::string_view backup_folder) {
    // Logged before the file is replaced, so the log holds the outcome even when the result file
    // cannot be written.
    write_log_line(log, std::string(word) + ": " + std::string(message));
    const std::string result = update_result_text(word, message, from, to, not_restored, backup_folder);
    std::string write_error;
    if (!write_file_replacing(to_fs_path(update_result_path(install_folder)), result, write_error)) {
        write_log_line(log, "could not write update_result.txt (" + write_error + ")");
    }
}

const char* repair_result_word(RepairOutcome outcome) {
    switch (outcome) {
        case RepairOutcome::completed:
            return "ok";
        case RepairOutcome::restored:
            return "rolledback";
        case RepairOutcome::partial:
            return kResultPartial;
        case RepairOutcome::none:
        case RepairOutcome::cleaned:
        case RepairOutcome::unreadable:
            break;
    }
    // Reached by the three outcomes that leave the switch. repair_and_record returns before asking
    // for a word when the outcome is none.
    return "failed";
}

RepairReport repair_and_record(const std::wstring& install_folder, FileSteps& steps, std::string_view stamp,
                               std::string_view program) {
    // The repair's lines wait until it is known that there was a journal: a start without one
    // writes nothing.
    std::vector<std::string> lines;
    RepairReport report = repair_interrupted_install(
        install_folder, steps, [&lines](const std::string& line) { lines.push_back(line); });
    if (report.outcome == RepairOutcome::none) return report;
    std::error_code ec;
    // An error here is not reported: if the log then cannot be opened, write_log_line skips its
    // lines and the result file is still tried.
    std::filesystem::create_directories(to_fs_path(install_folder) / "logs", ec);
    // Binary mode keeps the written CR LF as it is, where text mode on Windows would add a second
    // CR. Appending keeps a log that already has this stamp.
    std::ofstream log(to_fs_path(update_log_path(install_folder, stamp)), std::ios::binary | std::ios::app);
    write_log_line(
        log, std::string(program) + ": repairing an interrupted update in " + utf16_to_utf8(install_folder));
    for (const std::string& line : lines) write_log_line(log, line);
    const bool partial = report.outcome == RepairOutcome::partial;
    record_update_result(log, install_folder, repair_result_word(report.outcome), report.text, "?", "?",
                         partial ? report.not_restored : std::vector<std::string>{},
                         partial ? utf16_to_utf8(report.backup_folder) : std::string());
    return report;
}

std::string partial_update_text(const std::vector<std::string>& result_lines) {
    std::vector<std::string> names;
    std::string backup;
    for (std::size_t i = 3; i < result_lines.size(); ++i) {
        const std::string_view line = result_lines[i];
        // 13 is the length of "not restored " with its blank, as 7 is that of "backup " below. The
        // two lines are found by their prefix, so their order does not matter.
        if (line.starts_with("not restored ")) names = split_names(line.substr(13));
        if (line.starts_with("backup ")) backup = std::string(line.substr(7));
    }
    return not_restored_line(names) + "\r\n" + old_copies_line(backup);
}

std::string repair_update_text(const RepairReport& report) {
    const std::string folder = utf16_to_utf8(report.backup_folder);
    // The texts with old_copies_line are for outcomes where the backup folder is worth pointing
    // to; a restored or cleaned install names none.
    switch (report.outcome) {
        case RepairOutcome::none:
            return {};
        case RepairOutcome::cleaned:
            return "An interrupted update had changed nothing; its partial backup was removed.";
        case RepairOutcome::completed:
            return "An interrupted update had installed every file.\r\n" + old_copies_line(folder);
        case RepairOutcome::restored:
            return "An interrupted update was undone; the previous version was restored.";
        case RepairOutcome::partial:
            return not_restored_line(report.not_restored) + "\r\n" + old_copies_line(folder);
        case RepairOutcome::unreadable:
            return "An interrupted update left a damaged journal; nothing was changed.\r\n"
                   "See update_backup\\update_journal.txt.";
    }
    return {};
}

}  // namespace mr::update

#pragma once
// The launcher's update-row texts for an install that could not be undone completely, read from
// the updater's result file, and for the repair of an interrupted install at the launcher's start.
// Short enough for the two lines of the update row (the layout check measures them).

#include "update/install_journal.hpp"

#include <string>
#include <vector>

namespace mr::update {

// The result word of an install that was rolled back with some old files left only in the backup.
inline constexpr const char* kResultPartial = "partial";

// For the result file's lines of a "partial" result: "Update failed; not restored: <first name>
// [and <n> more]." and "Old copies: update_backup\<backup folder name>.".
std::string partial_update_text(const std::vector<std::string>& result_lines);

// The update row's text after repair_interrupted_install; empty for RepairOutcome::none.
std::string repair_update_text(const RepairReport& report);

}  // namespace mr::update

#pragma once
// The reports the PC additions append to in the logs folder (the spoiler log, the mission
// statistics): blocks of a title line and indented lines, appended in text mode.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

// Creates the folders above `path` (failures ignored), opens it for appending in text mode and
// writes "== " + title, then "  " + each line, each ending with a line feed. A file that cannot be
// opened is skipped in silence; a write that fails half-way leaves what was written.
void append_log_block(const std::filesystem::path& path, std::string_view title,
                      const std::vector<std::string>& lines);

}  // namespace mr

/*
 * Appends one titled block of indented lines to a text report, opening and closing the file within
 * the call, so that blocks from successive calls follow one another in call order.
 */
#include "game/frontend/text_log.hpp"

#include <fstream>
#include <system_error>

namespace mr {

void append_log_block(const std::filesystem::path& path, std::string_view title,
                      const std::vector<std::string>& lines) {
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream file(path, std::ios::out | std::ios::app);  // text mode: line feeds become CR LF on Windows
    if (!file) return;
    file << "== " << title << '\n';
    for (const std::string& line : lines) file << "  " << line << '\n';
}

}  // namespace mr

#pragma once
// Replacing a file's whole content so that an interrupted or failed write keeps the old file.

#include <filesystem>
#include <string_view>

namespace mr {

// The temporary file that write_file_replacing writes beside `path` before renaming it.
std::filesystem::path replacing_temp_path(const std::filesystem::path& path);

// Writes `bytes` to the temporary file beside `path`, then renames it over `path`. Returns
// whether the new content is in place; on failure the temporary file is removed and whatever
// was at `path` is left as it was.
bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace mr

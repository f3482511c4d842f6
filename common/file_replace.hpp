#pragma once
// Writes that must not lose data: new content goes to a file beside the target and is renamed
// over it, so an interrupted or failed write keeps the old file and leaves no temporary behind.
// Also the two renames this needs, with the data written through to the disk on Windows, and a
// copy that keeps a previous version beside a file before it is replaced.

#include <filesystem>
#include <string>
#include <string_view>

namespace mr {

// The temporary file that write_file_replacing writes beside `path`: `path` + ".tmp".
std::filesystem::path replacing_temp_path(const std::filesystem::path& path);

// Writes `bytes` to the temporary file beside `path`, then renames it over `path`. Returns
// whether the new content is in place; on failure the temporary file is removed and whatever
// was at `path` is left as it was. A folder at `path` is never replaced.
bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` over `to`, replacing a file at `to` in one step. False when the move failed.
// Windows: MoveFileExW with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// The same move; on failure `error` holds the system's text for it (on Windows with the error
// number), else it is emptied.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// Copies the file `from` onto `to`, replacing a file there, and leaves `from` as it is. On failure
// `error` holds the system's text for it, else it is emptied. Windows: CopyFileW.
bool copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// Renames `from` onto `to`, which must not exist yet (the move fails when it does), with the data
// on disk when the call returns. Windows: MoveFileExW with MOVEFILE_WRITE_THROUGH only.
bool move_new_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace mr

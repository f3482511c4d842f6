#pragma once
// Writes that must not lose data: new content goes to a file beside the target, is flushed to the
// disk and renamed over it, so an interrupted or failed write keeps the old file and leaves no
// temporary behind. Also the two renames this needs.
//
// The one fact not to miss: a rename is only as safe as the data behind it. Both renames first
// flush the moved file's data to the disk (FlushFileBuffers / fsync), so that after a power cut the
// new name never holds an empty or partial file; on Linux the folder's entry is synced after.

#include <filesystem>
#include <string>
#include <string_view>

namespace mr {

// The temporary file that write_file_replacing writes beside `path`: `path` + ".tmp".
std::filesystem::path replacing_temp_path(const std::filesystem::path& path);

// Writes `bytes` to the temporary file beside `path`, then renames it over `path` (replace_file).
// Returns whether the new content is in place; on failure the temporary file is removed and
// whatever was at `path` is left as it was. A folder at `path` is never replaced.
bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes);
// The same; on failure `error` holds the system's text for the step that failed, else it is
// emptied.
bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Flushes `from` to the disk, then renames it over `to`, replacing a file at `to` in one step.
// False when the flush or the move failed (a file that cannot be opened for the flush is moved as
// it is). Windows: FlushFileBuffers, then MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH; Linux: fsync, rename, fsync of the folder.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// The same move; on failure `error` holds the system's text for it (on Windows with the error
// number), else it is emptied.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// Renames `from` onto `to`, which must not exist yet (the move fails when it does), with the data
// flushed as replace_file flushes it. Windows: MoveFileExW with MOVEFILE_WRITE_THROUGH only.
bool move_new_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace mr

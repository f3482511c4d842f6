#pragma once
// The file steps through which the updater installs a release and through which an interrupted
// install is repaired (by the updater or the launcher): copy, replacing move, delete, digest and
// the replace-by-rename write of a small text file. A test can fail any single call;
// `Win32FileSteps` (update/win/file_steps_win.hpp) is the one that ships.

#include <cstdint>
#include <string>
#include <string_view>

namespace mr::update {

class FileSteps {
public:
    virtual ~FileSteps() = default;
    // Copies `from` to `to`; with `fail_if_exists` an existing `to` makes the copy fail, otherwise
    // it is overwritten. CopyFileW.
    virtual bool copy(const std::wstring& from, const std::wstring& to, bool fail_if_exists) = 0;
    // Renames `from` over `to` in one step, written through. MoveFileExW with
    // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
    virtual bool replace(const std::wstring& from, const std::wstring& to) = 0;
    // DeleteFileW.
    virtual bool remove(const std::wstring& path) = 0;
    // SHA-256 of the file as 64 lower-case hexadecimal digits; empty when it cannot be read.
    virtual std::string digest(const std::wstring& path) = 0;
    // Writes `bytes` to `path` through a temporary file, flushed and renamed over it
    // (write_file_replacing): the file holds the old or the whole new content, never a part.
    virtual bool write_text(const std::wstring& path, std::string_view bytes) = 0;
    // The system's error code of the last failed call (GetLastError).
    virtual std::uint32_t last_error() = 0;
};

}  // namespace mr::update

/*
 * Carries out the file steps through Win32 calls and the common replace and write helpers. The
 * overrides keep nothing between calls; a failure shows in the return value.
 */
#include "update/win/file_steps_win.hpp"

#include "common/file_replace.hpp"
#include "common/text.hpp"
#include "update/win/rules_win.hpp"

#include <windows.h>

namespace mr::update {

bool Win32FileSteps::copy(const std::wstring& from, const std::wstring& to, bool fail_if_exists) {
    return CopyFileW(from.c_str(), to.c_str(), fail_if_exists ? TRUE : FALSE) != 0;
}

bool Win32FileSteps::replace(const std::wstring& from, const std::wstring& to) {
    return replace_file(to_fs_path(from), to_fs_path(to));
}

bool Win32FileSteps::remove(const std::wstring& path) { return DeleteFileW(path.c_str()) != 0; }

std::string Win32FileSteps::digest(const std::wstring& path) { return file_sha256(path); }

bool Win32FileSteps::write_text(const std::wstring& path, std::string_view bytes) {
    return write_file_replacing(to_fs_path(path), bytes);
}

// The code belongs to the calling thread and later Win32 calls may overwrite it, so ask right
// after the failed step.
std::uint32_t Win32FileSteps::last_error() { return GetLastError(); }

}  // namespace mr::update

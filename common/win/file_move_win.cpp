// The renames and the copy of common/file_replace.hpp with MoveFileExW and CopyFileW on wide paths,
// the renamed data written through to the disk.
#include "common/file_replace.hpp"

#include "common/text.hpp"
#include "common/win/handle.hpp"

#include <cstdio>

#include <windows.h>

namespace mr {

namespace {

// The system's text for an error code, as one line, with the number: "Access is denied. (Windows
// error 5)". Only the number when the system has no text for it.
std::string system_error_text(DWORD code) {
    wchar_t* raw = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    const win::LocalMemory<wchar_t*> owned(raw);
    std::wstring text(length != 0 && raw ? std::wstring_view(raw, length) : std::wstring_view());
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    char number[48];
    std::snprintf(number, sizeof number, "Windows error %lu", static_cast<unsigned long>(code));
    if (text.empty()) return number;
    return utf16_to_utf8(text) + " (" + number + ")";
}

bool failed(std::string& error) {
    error = system_error_text(GetLastError());
    return false;
}

}  // namespace

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    error.clear();
    return replace_file(from, to) || failed(error);
}

bool copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    error.clear();
    // FALSE: an existing file at `to` is overwritten.
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0 || failed(error);
}

bool move_new_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace mr

// The renames of common/file_replace.hpp with MoveFileExW on wide paths, the moved file's data
// flushed to the disk first.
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

// FlushFileBuffers on the file's data (it needs a handle with write access); a file that cannot be
// opened so is left to the move to report.
bool flush_to_disk(const std::filesystem::path& path) {
    const win::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return true;
    return FlushFileBuffers(file.get()) != 0;
}

}  // namespace

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return flush_to_disk(from) &&
           MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    error.clear();
    return replace_file(from, to) || failed(error);
}

bool move_new_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return flush_to_disk(from) && MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace mr

// Win32 implementation of the launcher's system services (launcher/platform.hpp).
#include "launcher/platform.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

namespace mr::launcher_platform {

// Returns the full path of the running program, or an empty string when the system call fails or
// the path does not fit the largest buffer.
std::wstring module_path() {
    // Grow the buffer until the whole path fits: a truncated path would name the wrong folder.
    std::wstring buf(1040, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // On truncation the call returns the buffer size itself, so a smaller value proves that
        // the path fits. The sizes tried are 1040, 2080 and so on up to 33280, after which the
        // loop gives up.
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        if (buf.size() >= 32768) return {};
        buf.resize(buf.size() * 2);
    }
}

bool local_app_data(std::wstring& folder) {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
    const bool ok = SUCCEEDED(hr) && path != nullptr;
    if (ok) folder = path;
    // Runs on success and failure alike, as the shell function requires; freeing null does
    // nothing. On failure the caller's folder is left unchanged.
    CoTaskMemFree(path);
    return ok;
}

void shell_open(const std::wstring& target, const std::wstring& parameters) {
    ShellExecuteW(nullptr, L"open", target.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                  nullptr, SW_SHOWNORMAL);
}

std::wstring to_lower(std::wstring_view text) {
    std::wstring out(text);
    if (!out.empty()) CharLowerBuffW(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

LocalTime local_time_now() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace mr::launcher_platform

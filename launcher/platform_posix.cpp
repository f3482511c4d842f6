// Native stand-ins for the launcher's system services, so that the portable code links and runs
// in the native test build. The Windows build uses launcher/win/platform_win.cpp instead.
#if !defined(_WIN32)

#include "launcher/platform.hpp"

#include "common/text.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <filesystem>

namespace mr::launcher_platform {

std::wstring module_path() {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::wstring{} : utf8_to_utf16(p.string());
}

bool local_app_data(std::wstring& folder) {
    const char* v = std::getenv("LOCALAPPDATA");
    if (v == nullptr || *v == '\0') return false;
    folder = utf8_to_utf16(v);
    return true;
}

void shell_open(const std::wstring&, const std::wstring&) {}

std::wstring to_lower(std::wstring_view text) {
    std::wstring out(text);
    for (auto& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

LocalTime local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace mr::launcher_platform

#endif

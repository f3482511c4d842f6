// The game program's start-up services on Windows.
#include "game/host/win/host_platform_win.hpp"

#include "common/text.hpp"

#include <windows.h>

#include <vector>

namespace mr {

std::filesystem::path program_module_path() {
    // The buffer grows until the whole name fits: a program in a long path keeps its full name.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // When the name does not fit, the call returns the buffer size itself, so only `n <
        // buffer.size()` proves a whole name. The size doubles from 260 to 520 and so on up to
        // 33280, where the limit below stops the growth.
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
        if (buffer.size() >= 32768) return std::filesystem::path(std::wstring(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

ArgList program_arguments(int argc, wchar_t** argv) {
    ArgList args;
    for (int i = 1; i < argc; ++i) args.push_back(utf16_to_utf8(argv[i]));
    return args;
}

EnvLookup process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const std::wstring wide_name = utf8_to_utf16(name);
        // Cleared so that a "not found" left by an earlier call cannot be mistaken for the answer
        // to this one.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (n == 0) {
            // Unset, or set to an empty value.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // The sizing call counts the terminator and the second does not: "abc" gives n = 4, then
        // got = 3. If the value grew between the two calls, got is no longer below n and the
        // result is empty text.
        std::wstring value(n, L'\0');
        const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), n);
        value.resize(got < n ? got : 0);
        return utf16_to_utf8(value);
    };
}

int locale_idate() {
    wchar_t value[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IDATE, value, 8) <= 0) return -1;
    if (value[0] < L'0' || value[0] > L'9') return -1;
    return value[0] - L'0';
}

void set_per_monitor_dpi_awareness() {
    // Has to run before the first window is created, as the awareness governs the sizes and DPI
    // values Windows reports.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

}  // namespace mr

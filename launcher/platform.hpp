#pragma once
// The few system services that the launcher's portable code needs. Implemented with Win32 in
// launcher/win/platform_win.cpp; the native (Linux) build, which runs the portable tests, has
// plain equivalents in launcher/platform_posix.cpp.

#include <string>

namespace mr::launcher_platform {

// Full path of the running program (no length limit).
std::wstring module_path();

// The signed-in user's local application data folder; false when the system cannot name it.
// Native build: the LOCALAPPDATA environment variable, when set.
bool local_app_data(std::wstring& folder);

// Asks the shell to "open" `target` (a file, folder or program) with `parameters`, in a normal
// window. Errors are ignored. Native build: does nothing.
void shell_open(const std::wstring& target, const std::wstring& parameters);

// The system's lower-case mapping of a text, unit for unit.
std::wstring to_lower(std::wstring_view text);

// The local time, broken down.
struct LocalTime {
    int year, month, day, hour, minute, second;
};
LocalTime local_time_now();

}  // namespace mr::launcher_platform

#pragma once
// The program's exception handler, the crash filter and the stack walk of the crash log (Win32).

#include <windows.h>

#include <filesystem>
#include <functional>

namespace mr {

// Remembers the crash log path of `program_path` and installs the crash filter as the
// process's unhandled-exception filter.
void install_crash_filter(const std::filesystem::path& program_path);

// The crash entry of an exception that reached the program's handler: its line with the
// session text, then the stack, on standard error and appended to the crash log.
void crash_report_exception(const char* text);

// Runs `body` inside the program's one exception handler. An exception derived from
// std::exception is reported to the crash log and shown in a message box (stopped_box_text, which
// names the game file of a GameFileError), and gives exit code 1.
int run_guarded(const std::function<int()>& body);

// The unhandled-exception filter: writes the crash line with the session text and the stack to
// standard error and the crash log, and returns 1 so that the process ends with the exception code.
LONG WINAPI crash_exception_filter(EXCEPTION_POINTERS* exception);

// Writes at most 40 stack lines, starting at `context`, to standard error and, when valid, to `file`.
void crash_stack_walk(HANDLE file, CONTEXT context);

}  // namespace mr

#pragma once
// The crash filter and the stack walk of the crash log (Win32).

#include <windows.h>

namespace mr {

// The unhandled-exception filter: writes the crash line with the session text and the stack to
// standard error and the crash log, and returns 1 so that the process ends with the exception code.
LONG WINAPI crash_exception_filter(EXCEPTION_POINTERS* exception);

// Writes at most 40 stack lines, starting at `context`, to standard error and, when valid, to `file`.
void crash_stack_walk(HANDLE file, CONTEXT context);

}  // namespace mr

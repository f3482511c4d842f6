// Crash reports on Windows: the unhandled-exception filter, the entry of a C++ exception that
// reached the program's handler, and the DbgHelp stack walk. Everything a report touches is fixed
// storage set up before any crash; the filter allocates nothing of its own.
#include "game/host/win/crash_log_win.hpp"

#include "common/text.hpp"
#include "common/win/handle.hpp"
#include "game/host/crash_log.hpp"
#include "game/machine/game_file_error.hpp"

#include <dbghelp.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace mr {

namespace {

constexpr int kMaxFrames = 40;
// Empty until `install_crash_filter` fills it; while empty, reports go to standard error only.
wchar_t g_crash_log_file[32768];

HANDLE open_crash_log() {
    if (g_crash_log_file[0] == L'\0') return INVALID_HANDLE_VALUE;
    // Append access puts each write at the end of the file, so earlier reports are kept, and the
    // file is created when it does not exist.
    return CreateFileW(g_crash_log_file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A line cut at its buffer size still ends with a line feed, so the next line starts on its own.
void end_line(char* line, size_t size, int wanted) {
    // `wanted` is the length snprintf would have needed. With a size of 600 and 700 wanted, the
    // text fills 0..598 and the terminator sits at 599, so the line feed replaces the character at
    // 598.
    if (wanted >= static_cast<int>(size) && size >= 2) line[size - 2] = '\n';
}

// A failed file write is ignored, so the rest of the report still goes to standard error.
void write_line(HANDLE file, const char* line) {
    std::fputs(line, stderr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    }
}

}  // namespace

// `context` is taken by value because StackWalk64 changes it as it moves from frame to frame.
void crash_stack_walk(HANDLE file, CONTEXT context) {
    const HANDLE process = GetCurrentProcess();
    const HANDLE thread = GetCurrentThread();
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    // TRUE loads the symbol information for the modules already in the process. If this fails the
    // walk is still tried, and only the clean-up is left out.
    const bool symbols = SymInitialize(process, nullptr, TRUE) != FALSE;

    // The walk is seeded from the x64 instruction, frame and stack registers, which must match the
    // AMD64 machine type passed to StackWalk64.
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;

    // SYMBOL_INFO ends in a name array that runs past the structure, so 256 extra bytes follow it:
    // 255 for the name and one for the terminator. The alignment is needed for the cast below.
    alignas(SYMBOL_INFO) char symbol_storage[sizeof(SYMBOL_INFO) + 256];
    for (int n = 0; n < kMaxFrames; ++n) {
        if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, thread, &frame, &context, nullptr,
                         SymFunctionTableAccess64, SymGetModuleBase64, nullptr)) {
            break;
        }
        const DWORD64 address = frame.AddrPC.Offset;
        // A zero return address marks the end of the stack.
        if (address == 0) break;

        std::memset(symbol_storage, 0, sizeof symbol_storage);
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbol_storage);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = 255;
        DWORD64 displacement = 0;
        const char* name = "?";
        if (SymFromAddr(process, address, &displacement, symbol)) {
            name = symbol->Name;
        } else {
            // Without a symbol the line shows "?+0x0", so no stale offset appears beside the
            // unknown name.
            displacement = 0;
        }
        IMAGEHLP_LINE64 source{};
        source.SizeOfStruct = sizeof source;
        DWORD line_displacement = 0;
        const char* source_file = "";
        unsigned long source_line = 0;
        if (SymGetLineFromAddr64(process, address, &line_displacement, &source) && source.FileName) {
            source_file = source.FileName;
            source_line = source.LineNumber;
        }
        char line[600];
        const int wanted = std::snprintf(
            line, sizeof line, "  #%d %p %s+0x%llx %s:%lu\n", n, reinterpret_cast<void*>(address), name,
            static_cast<unsigned long long>(displacement), source_file, source_line);
        end_line(line, sizeof line, wanted);
        write_line(file, line);
    }
    if (symbols) SymCleanup(process);
}

LONG WINAPI crash_exception_filter(EXCEPTION_POINTERS* exception) {
    // Flushed first so that ordinary output still buffered is not lost when the process ends.
    std::fflush(stdout);
    const win::Handle file(open_crash_log());
    char session[200];
    const size_t session_length = read_crash_session_text(session, sizeof session);
    char line[300];
    const int wanted = std::snprintf(line, sizeof line, "crash: exception 0x%08lX at %p%s%s\n",
                                     static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
                                     exception->ExceptionRecord->ExceptionAddress,
                                     session_length ? " | " : "", session_length ? session : "");
    end_line(line, sizeof line, wanted);
    // The crash line is written before the stack walk, so it is already out if the walk itself
    // fails.
    write_line(file.get(), line);
    // This context is the thread's state at the exception, so the stack starts at the faulting
    // code and not in this filter.
    crash_stack_walk(file.get(), *exception->ContextRecord);
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

void crash_report_exception(const char* text) {
    const win::Handle file(open_crash_log());
    char session[200];
    const size_t session_length = read_crash_session_text(session, sizeof session);
    char line[600];
    const int wanted = std::snprintf(line, sizeof line, "crash: C++ exception: %s%s%s\n", text,
                                     session_length ? " | " : "", session_length ? session : "");
    end_line(line, sizeof line, wanted);
    write_line(file.get(), line);
    CONTEXT context{};
    // The context is captured here, so the stack shows the way to this handler and not the place
    // of the throw.
    RtlCaptureContext(&context);
    crash_stack_walk(file.get(), context);
    std::fflush(stderr);
}

void install_crash_filter(const std::filesystem::path& program_path) {
    const std::wstring path = crash_log_path(program_path).native();
    const size_t n =
        path.size() < std::size(g_crash_log_file) - 1 ? path.size() : std::size(g_crash_log_file) - 1;
    std::wmemcpy(g_crash_log_file, path.data(), n);
    g_crash_log_file[n] = L'\0';
    // Set last, so that a crash reaching the filter finds the path already stored.
    SetUnhandledExceptionFilter(crash_exception_filter);
}

int run_guarded(const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        // Reported before the message box, which blocks until it is closed, so the log is complete
        // while the box is still open.
        crash_report_exception(e.what());
        // The cast gives null for any other exception type, and the box text then gets an empty
        // file name.
        const auto* game_data = dynamic_cast<const GameFileError*>(&e);
        const std::wstring text = utf8_to_utf16(
            stopped_box_text(e.what(), game_data != nullptr ? game_data->file() : std::string()));
        MessageBoxW(nullptr, text.c_str(), L"Morvex Ridge", MB_OK | MB_ICONERROR);
        return 1;
    }
}

}  // namespace mr

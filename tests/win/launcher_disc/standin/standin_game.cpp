// Stands in for mr_view.exe in the launcher's tests. Told through its environment what to do:
//   MR_STANDIN_EXIT   exit code (decimal or 0x hex), default 0
//   MR_STANDIN_CRASH  when set, appends a crash line to mr_view_crash.log in the working folder
//   MR_STANDIN_HANG   when set, never ends (also for --version, after printing the line)
//   MR_STANDIN_WINDOW when set, opens a (hidden) window and ends when that window is closed
//   MR_STANDIN_FLOOD  --version writes without end until its output is closed: "lines" after the
//                     version line, "long" one line that never ends (no version line)
// It prints its arguments and a position line on standard output and one line on standard error.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

bool env_set(const wchar_t* name) { return GetEnvironmentVariableW(name, nullptr, 0) > 0; }

unsigned long env_number(const wchar_t* name) {
    wchar_t buf[64] = {};
    if (GetEnvironmentVariableW(name, buf, 64) == 0) return 0;
    return std::wcstoul(buf, nullptr, 0);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);  // WM_CLOSE destroys the window
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc >= 2 && std::wcscmp(argv[1], L"--version") == 0) {
        wchar_t flood[16] = {};
        GetEnvironmentVariableW(L"MR_STANDIN_FLOOD", flood, 16);
        if (std::wcscmp(flood, L"long") == 0) {
            static char xs[4096];
            std::memset(xs, 'x', sizeof xs);
            while (std::fwrite(xs, 1, sizeof xs, stdout) == sizeof xs) {}
            return 3;
        }
        std::printf(
            "mr_view 1.0.1-rc6.11 (RC6 Build 11) - Tarvel Morvex Ridge Reworked (native PC port) - "
            "production build (developer tools not compiled in)\n");
        std::fflush(stdout);
        if (std::wcscmp(flood, L"lines") == 0) {
            while (std::printf("Game build: flooding the pipe with more lines than anyone reads\n") > 0) {}
            return 3;
        }
        if (env_set(L"MR_STANDIN_HANG")) Sleep(INFINITE);
        return 0;
    }
    std::printf("game: standin started with %d arguments:", argc - 1);
    for (int i = 1; i < argc; ++i) std::printf(" [%ls]", argv[i]);
    std::printf("\n");
    std::fprintf(stderr, "standin: a line on standard error\n");
    std::fflush(stderr);
    std::printf("session 10:00:00: title\n");
    if (env_set(L"MR_STANDIN_CRASH")) {
        if (FILE* crash = _wfopen(L"mr_view_crash.log", L"ab")) {
            std::fprintf(crash, "crash: exception 0xC0000005 at 0000000000401000\n");
            std::fclose(crash);
        }
    }
    if (env_set(L"MR_STANDIN_HANG")) Sleep(INFINITE);
    if (env_set(L"MR_STANDIN_WINDOW")) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"MrStandinGame";
        RegisterClassW(&wc);
        CreateWindowExW(0, wc.lpszClassName, L"mr_view stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                        nullptr, wc.hInstance, nullptr);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    }
    ExitProcess(static_cast<UINT>(env_number(L"MR_STANDIN_EXIT")));
}

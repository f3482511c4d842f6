// Entry point of the launcher: the window, or one of the modes without a window.
#include "common/win/handle.hpp"
#include "launcher/launcher_hooks.hpp"
#include "launcher/launcher_modes.hpp"
#include "launcher/launcher_state.hpp"
#include "launcher/paths.hpp"
#include "launcher/platform.hpp"
#include "launcher/win/disc_image_win.hpp"
#include "launcher/win/game_runner_win.hpp"
#include "launcher/win/launcher_window.hpp"
#include "launcher/win/layout_check_win.hpp"
#include "launcher/win/update_ui_win.hpp"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Each feature that plugs into the window or a mode fills its hooks here (launcher_hooks.hpp).
void install_launcher_features(mr::LauncherHooks& hooks) {
    // Hooks are filled for every mode; the modes find a feature through its hook, and a null one
    // means it is not available.
    hooks.check_disc_image = [](const std::wstring& image) { mr::check_disc_image(image); };
    hooks.start_disc_check = mr::start_disc_check;
    hooks.play_game = mr::play_game;
    hooks.game_ended = mr::handle_game_ended;
    mr::install_update_client(hooks.update);
}

// A mode this build does not include says so on standard error (seen when a script redirects it).
int mode_unavailable(const char* mode) {
    const std::string text =
        std::string("MorvexRidgeLauncher: ") + mode + " is not available in this build.\r\n";
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    // A windowed program started without redirected streams may have no standard error; then the
    // exit code alone tells the caller.
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    return mr::kExitModeUnavailable;
}

// Runs the disc check on the calling thread and takes the verdict from the launcher's shared
// state, since there is no window to receive messages.
int run_selftest(const mr::LauncherRequest& request) {
    // Set before the check, which asks for game_data_folder() when it fills its setup.
    if (!request.data_folder.empty()) mr::set_data_folder_override(request.data_folder);
    const auto check = mr::launcher_hooks().check_disc_image;
    if (check == nullptr) return mode_unavailable("--selftest");
    check(request.image);
    // The check has returned by now, so the verdict and the last status text are final.
    const bool verified = mr::disc_verified.load();
    const std::string text =
        mr::selftest_result_text(verified, mr::last_status_text(), mr::game_data_folder());
    std::ofstream out(mr::to_fs_path(request.result_file), std::ios::binary | std::ios::trunc);
    // A result file that cannot be opened is passed over; the exit code still carries the verdict.
    if (out) out << text;
    return verified ? mr::kExitOk : mr::kExitSelftestRejected;
}

// Restores the running instance's window and brings it to the front.
void bring_forward(const std::wstring& class_name) {
    HWND other = FindWindowW(class_name.c_str(), nullptr);
    // The other instance may hold the mutex without having created its window yet; then there is
    // nothing to bring forward.
    if (other == nullptr) return;
    // Restored only when minimised, because SW_RESTORE would also shrink a maximised window.
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    SetForegroundWindow(other);
}

int run_window(HINSTANCE instance, int show) {
    // DPI awareness has to be chosen before the first window is created.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Registers the common control classes, progress bar and trackbar among them, before a window
    // can create such controls.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);

    // The folder is lower-cased first, so differing letter case in the path does not lead to
    // different names.
    const auto names =
        mr::instance_names(mr::is_portable(), mr::launcher_platform::to_lower(mr::exe_folder()));
    // The handle lives until run_window returns, which keeps the name taken for as long as this
    // launcher runs.
    const mr::win::Handle mutex(CreateMutexW(nullptr, TRUE, names.mutex_name.c_str()));
    // CreateMutexW also succeeds when the name exists, so only the last error tells a second
    // instance, and it must be read before another call changes it. If no mutex could be created,
    // the launcher starts anyway.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        bring_forward(names.class_name);
        return mr::kExitOk;
    }

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = mr::launcher_wnd_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour is passed as its index plus one, so that index 0 is not mistaken for no
    // brush: COLOR_WINDOW is 5 and becomes 6.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    // Falls back to the stock application icon when the program has no icon resource with id 1.
    if (wc.hIcon == nullptr) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpszClassName = names.class_name.c_str();
    RegisterClassExW(&wc);

    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    // Picks the monitor under the cursor, or the primary one if the cursor is on none. The work
    // area leaves out the taskbar.
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &mi);
    HWND window =
        CreateWindowExW(0, names.class_name.c_str(), mr::kLauncherTitle, mr::kLauncherWindowStyle,
                        mi.rcWork.left, mi.rcWork.top, 200, 200, nullptr, nullptr, instance, nullptr);
    if (window != nullptr) {
        ShowWindow(window, show);
        UpdateWindow(window);
        MSG msg;
        // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop
        // on both.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            HWND main = static_cast<HWND>(mr::main_window.load());
            // Handles dialog keys such as Tab between controls. A message it has processed must
            // not be dispatched again.
            if (main != nullptr && IsDialogMessageW(main, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The window is gone: a disc check or a game watch still running stops and is joined before
    // the launcher's state goes with the process.
    mr::stop_launcher_workers();
    return mr::kExitOk;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    int argc = 0;
    std::vector<std::wstring> args;
    {
        const mr::win::LocalMemory<LPWSTR*> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
        // Starts at 1 to skip the program's own path. The strings are copied because the argument
        // array is freed at the end of this block; if parsing fails, args stays empty.
        for (int i = 1; argv && i < argc; ++i) args.emplace_back(argv.get()[i]);
    }

    // Must come before the switch, as the self-test and the update mode look up their hooks there.
    install_launcher_features(mr::launcher_hooks());
    const mr::LauncherRequest request = mr::parse_launcher_args(args);
    // Only these two modes take over the finished update's stage, and the values are stored before
    // either begins.
    if (request.mode == mr::LauncherMode::window || request.mode == mr::LauncherMode::update_cli) {
        mr::update_done_requested.store(request.update_done);
        if (request.update_done) mr::set_finished_update_stage(request.update_stage);
    }
    switch (request.mode) {
        case mr::LauncherMode::selftest:
            return run_selftest(request);
        case mr::LauncherMode::layoutcheck:
            return mr::run_layout_check(request.layout_output);
        case mr::LauncherMode::update_cli:
            if (mr::launcher_hooks().update.update_cli == nullptr) return mode_unavailable("--update-cli");
            return mr::launcher_hooks().update.update_cli(request.args);
        case mr::LauncherMode::window:
            break;
    }
    return run_window(instance, show);
}

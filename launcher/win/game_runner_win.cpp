// Running the game process with its output in the session log, and asking games to close.
#include "launcher/win/game_runner_win.hpp"

#include "common/text.hpp"
#include "common/win/handle.hpp"
#include "launcher/win/bug_report_win.hpp"
#include "launcher/launcher_state.hpp"
#include "launcher/paths.hpp"
#include "launcher/win/launcher_window.hpp"

#include <windows.h>

namespace mr {

namespace {
// Size of the crash log when the running game was started (window thread only).
std::uint64_t crash_log_size_at_start = 0;
}  // namespace

GameRunResult run_game_process(const std::wstring& session_log, const GameRunPlaces& places) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const win::Handle log(CreateFileW(session_log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Without a log the game still starts; its output then goes nowhere.
    HANDLE out = log ? log.get() : nullptr;

    const std::wstring exe = join_path(places.exe_folder, L"mr_view.exe");
    // Kept in a writable string because CreateProcessW may modify the command-line buffer it is
    // given.
    std::wstring command = game_command_line(to_fs_path(exe), to_fs_path(places.game_data_folder),
                                             places.volume, to_fs_path(places.launcher_ini));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Makes the three handles below count, null ones included.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    // Both streams share one handle and so one file position: their output is interleaved in the
    // log instead of overwriting each other.
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    GameRunResult result;
    // Handle inheritance must be on for the log handle to be usable in the game. If the start
    // fails, the result keeps its defaults: not started, exit code 0xFFFFFFFF.
    if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       places.exe_folder.c_str(), &si, &pi)) {
        result.started = true;
        // Both handles are owned from here and closed on leaving the block; closing them does not
        // end the game.
        const win::Handle thread(pi.hThread);
        const win::Handle process(pi.hProcess);
        // The game may outlive the launcher: when the launcher closes, the wait ends and the game
        // runs on alone.
        DWORD waited = WAIT_TIMEOUT;
        // Waiting in slices of 100 ms lets the thread notice a closing launcher within about that
        // time, so joining the workers at exit is not held up by a long game.
        while ((waited = WaitForSingleObject(process.get(), 100)) == WAIT_TIMEOUT && !launcher_stopping()) {}
        DWORD code = 0xFFFFFFFFu;
        if (waited == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.get(), &code);
        } else {
            result.abandoned = true;
        }
        result.exit_code = code;
    }
    return result;
}

void run_game_process(const std::wstring& session_log) {
    GameRunPlaces places;
    places.exe_folder = exe_folder();
    places.game_data_folder = game_data_folder();
    places.launcher_ini = launcher_ini_path();
    places.volume = launcher_volume.load();
    const GameRunResult result = run_game_process(session_log, places);
    // An abandoned run has no exit code to report, and the launcher is closing, so WM_GAME_ENDED
    // is not posted.
    if (result.abandoned) return;
    if (HWND window = static_cast<HWND>(main_window.load())) {
        // wParam tells whether the game started, lParam carries the 32-bit exit code;
        // handle_game_ended takes the same two values.
        PostMessageW(window, WM_GAME_ENDED, result.started ? 1 : 0, static_cast<LPARAM>(result.exit_code));
    }
}

// Window-enumeration callback: asks a window of the given process to close; always goes on.
BOOL CALLBACK close_process_windows(HWND window, LPARAM process_id) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // process_id holds the address of the caller's id, not the id itself.
    if (owner == *reinterpret_cast<const DWORD*>(process_id)) PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

bool close_game_processes(const std::vector<std::uint32_t>& process_ids, std::uint32_t timeout_ms) {
    for (std::uint32_t id : process_ids) {
        DWORD pid = id;
        // pid can be a local variable because EnumWindows returns only after its last callback.
        EnumWindows(close_process_windows, reinterpret_cast<LPARAM>(&pid));
    }
    // One clock serves the whole list, and it starts once all the close requests are posted.
    const ULONGLONG start = GetTickCount64();
    bool all_ended = true;
    for (std::uint32_t id : process_ids) {
        const win::Handle process(OpenProcess(SYNCHRONIZE, FALSE, id));
        if (!process) continue;  // already gone
        const ULONGLONG elapsed = GetTickCount64() - start;
        // Each wait gets what the earlier ones left: with a limit of 15000 ms and 4000 ms gone,
        // the next process has 11000 ms. With nothing left the wait is 0, which still recognises a
        // process that has already ended.
        const DWORD left = elapsed >= timeout_ms ? 0 : static_cast<DWORD>(timeout_ms - elapsed);
        if (WaitForSingleObject(process.get(), left) != WAIT_OBJECT_0) all_ended = false;
    }
    return all_ended;
}

void play_game() {
    // Needs a verified disc and no other work under way; otherwise the request is dropped
    // silently.
    if (launcher_busy.load() || !disc_verified.load()) return;
    HWND window = static_cast<HWND>(main_window.load());
    std::error_code ec;
    // With the error code passed in, exists does not throw; a path that cannot be examined counts
    // as missing.
    if (!std::filesystem::exists(to_fs_path(join_path(exe_folder(), L"mr_view.exe")), ec)) {
        MessageBoxW(window, std::wstring(kGameMissingText).c_str(), kLauncherTitle, MB_OK | MB_ICONERROR);
        return;
    }
    launcher_busy = true;
    update_buttons();
    // Must be read before the game starts: handle_game_ended compares it with the size after the
    // run to tell whether this run crashed.
    crash_log_size_at_start = crash_log_size(to_fs_path(exe_folder()));
    const std::wstring log = join_path(logs_folder(), session_log_name(file_timestamp()));
    // Runs before the worker creates the new log, so the rotation deals with the logs of earlier
    // sessions.
    rotate_session_logs(to_fs_path(logs_folder()));
    set_status_text(std::wstring(kGameRunningText), kStatusNormal);
    if (window) ShowWindow(window, SW_MINIMIZE);
    // The log path is captured by copy, since play_game returns while the worker is still using
    // it.
    start_launcher_worker([log] { run_game_process(log); });
}

void handle_game_ended(bool started, std::uint32_t exit_code) {
    // Cleared ahead of the early returns and the message box, so that every outcome ends the busy
    // state set by play_game.
    launcher_busy = false;
    update_buttons();
    HWND window = static_cast<HWND>(main_window.load());
    if (window) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
    if (!started) {
        set_status_text(std::wstring(kGameNotStartedText), kStatusError);
        return;
    }
    // The exit code and the crash log's size before and after the run are judged together; only a
    // run judged a crash goes on to the question below.
    if (!game_run_crashed(exit_code, crash_log_size_at_start, crash_log_size(to_fs_path(exe_folder())))) {
        set_status_text(std::wstring(kGameClosedText), kStatusOk);
        return;
    }
    const std::wstring text = crash_status_text(exit_code);
    set_status_text(text, kStatusError);
    // The issue address is added only when one is set; otherwise the question stands without it.
    const std::wstring question =
        text + (kIssueTrackerUrl.empty()
                    ? std::wstring(L"\r\n\r\nCreate a bug report now? It collects the error details.")
                    : L"\r\n\r\nCreate a bug report now? It collects the error details, to attach to an "
                      L"issue at\r\n" +
                          utf8_to_utf16(kIssueTrackerUrl));
    if (MessageBoxW(window, question.c_str(), kLauncherTitle, MB_YESNO | MB_ICONWARNING) == IDYES) {
        // Runs on the window thread, and write_bug_report starts mr_view.exe once more with
        // --version, so the window can stand still for about five seconds if that query hangs.
        const BugReportOutcome report = write_bug_report(crash_report_reason(exit_code), remembered_image());
        set_status_text(report.status_text, report.written ? kStatusNormal : kStatusError);
    }
}

}  // namespace mr

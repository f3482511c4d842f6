/*
 * Joins the update client to the launcher window and to the command-line mode.
 * install_update_client hands the client its services and fills the window's hooks; the client's
 * notices are then posted as window messages and come back as on_state or on_progress on the
 * window thread. The state they describe lives in update_state() and is guarded by update_mutex().
 * That mutex is not recursive, so handlers copy what they need, release it, and then call
 * functions that lock it again. Checking leads to downloading and then to install_and_restart,
 * which starts the updater and closes the launcher.
 */
#include "launcher/win/update_ui_win.hpp"

#include "launcher/win/game_runner_win.hpp"
#include "launcher/handover.hpp"
#include "launcher/launcher_state.hpp"
#include "launcher/paths.hpp"
#include "launcher/update_cli.hpp"
#include "launcher/win/launcher_window.hpp"
#include "update/release_repository.hpp"
#include "update/rules.hpp"
#include "update/staging.hpp"
#include "update/win/rules_win.hpp"
#include "common/text.hpp"
#include "common/win/handle.hpp"
#include "update/install_journal.hpp"
#include "update/update_client.hpp"
#include "update/update_result.hpp"
#include "update/win/file_steps_win.hpp"
#include "update/win/update_net.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <fstream>

namespace mr {

namespace {

using namespace update;

// Window-thread state.
UpdateSettings g_settings;
// Set once an available update has been handled, so that later notices in the same run do not
// flash the taskbar again.
bool g_notified = false;

// Takes the whole state in one locked copy, so that text, caption and progress are worked out from
// the same moment without holding the lock.
UpdateState copy_state() {
    std::lock_guard<std::mutex> lock(update_mutex());
    return update_state();
}

// Posts instead of sending, so the calling thread does not wait for the window. The message
// carries no data, because the receiver reads the current state itself. With no window the notice
// is dropped.
void post_notice(UpdateNotice notice) {
    HWND window = main_hwnd();
    if (window != nullptr) {
        PostMessageW(window, notice == UpdateNotice::state ? WM_UPDATE_STATE : WM_UPDATE_PROGRESS, 0, 0);
    }
}

// The updater has run and restarted the launcher: whatever it left of its stage (all of it after a
// refusal) is never used again, since a later install downloads afresh. Only a stage laid out as
// the download makes them, in the user's temporary folder, is removed.
void remove_finished_stage() {
    const std::wstring stage = finished_update_stage();
    if (stage.empty()) return;
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns 0 on failure and the needed length when the buffer is too small. In
    // both cases the buffer holds no usable path, so the stage is left alone.
    if (n == 0 || n > MAX_PATH) return;
    const std::wstring folder = update_folder_of_stage(stage, temp);
    if (!folder.empty()) remove_staged_release(folder, stage);
}

// The repair of an install cut short, over this installation, with the log named by the time now.
RepairReport repair_interrupted_install_here() {
    // Shared by the window's start and the command-line mode, so both repair and record in the
    // same way.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    Win32FileSteps steps;
    return repair_and_record(exe_folder(), steps,
                             time_stamp(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond),
                             "MorvexRidgeLauncher");
}

// Decides what the update row says at start, and the first match wins: a repair, then the
// updater's result, then an automatic check, then checks being off. Settings are read first
// because the check and later handlers use them.
void on_create(bool update_done) {
    g_settings = read_update_settings();
    g_notified = false;
    // An install cut short (the updater was killed, the power failed) is repaired before anything
    // else, and recorded in the update log and update_result.txt as the updater records its runs;
    // the row then says what was found and done, and no check runs in this start.
    const RepairReport repair = repair_interrupted_install_here();
    if (repair.outcome != RepairOutcome::none) {
        std::lock_guard<std::mutex> lock(update_mutex());
        // Only a completed repair counts as up to date; other outcomes use the failed state, and
        // the message says what happened.
        update_state().state = repair.outcome == RepairOutcome::completed ? kUpToDate : kDownloadFailed;
        update_state().message = repair_update_text(repair);
    } else if (update_done) {
        // The file is read before the lock is taken, so other threads do not wait on the disk.
        const std::vector<std::string> lines = read_update_result();
        {
            std::lock_guard<std::mutex> lock(update_mutex());
            apply_update_result(update_state(), lines);
        }
        remove_finished_stage();
    } else if (g_settings.check_at_start) {
        start_update_check(g_settings.channel);
    } else {
        std::lock_guard<std::mutex> lock(update_mutex());
        update_state().state = kChecksOff;
    }
    update_status_text();
}

// One action button serves several purposes, and the current state decides which: an available
// update is downloaded, a running download cancelled, a finished one installed. In other states,
// such as after a failure, a press starts a new check.
void on_command(int id) {
    if (id == kIdReleaseNotes) {
        open_release_notes();
        return;
    }
    if (id == kIdUpdateOptions) {
        show_update_options_menu();
        return;
    }
    // Copied out under the lock and used after its release, because install_and_restart takes the
    // same mutex and would otherwise block on itself.
    std::int32_t state = 0;
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        state = update_state().state;
    }
    switch (state) {
        case kAvailable:
            start_download(true);
            break;
        case kDownloading:
            // This just raises a flag; the state is left as it is here, and the row is not redrawn
            // by this press.
            cancel_download().store(true);
            break;
        case kDownloaded:
            install_and_restart();
            break;
        default:
            start_update_check(g_settings.channel);
            break;
    }
}

// Runs on the window thread for each state notice. It may notify the user, start an automatic
// download or carry on to the install, working from one locked reading of the state.
void on_state() {
    std::int32_t state = 0;
    bool install_after = false;
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        state = update_state().state;
        install_after = update_state().install_after;
    }
    if (state == kAvailable) {
        HWND window = main_hwnd();
        // The taskbar button flashes when the user has notifications on and is working in another
        // window. A window already in front shows the row itself.
        if (g_settings.notify && !g_notified && window != nullptr && GetForegroundWindow() != window) {
            FLASHWINFO flash{sizeof flash, window, FLASHW_TRAY | FLASHW_TIMERNOFG, 3, 0};
            FlashWindowEx(&flash);
        }
        // Set even when nothing flashed, so an update first seen with the window in front does not
        // flash later.
        g_notified = true;
        if (g_settings.auto_download) {
            // The state read above is out of date once a download has been started, so the row is
            // refreshed and the handler returns instead of going on with the old value.
            start_download(false);
            update_status_text();
            return;
        }
    }
    update_status_text();
    // The row is updated first because installing may open message boxes or destroy the window.
    // install_and_restart clears install_after, so a further notice does not begin the install
    // again.
    if (state == kDownloaded && install_after) install_and_restart();
}

// Called by on_static_colour while the row paints, so the lock is held just long enough to read
// one number.
int row_colour() {
    std::int32_t state = 0;
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        state = update_state().state;
    }
    return update_row_colour(state, g_settings.notify);
}

// layout_window asks this through the hook when it works out the geometry.
bool downloading() {
    std::lock_guard<std::mutex> lock(update_mutex());
    return update_state().state == kDownloading;
}

// The update command-line mode's output file: appended, one CR LF line at a time, nothing when
// it cannot be opened.
class CliOutput {
public:
    explicit CliOutput(const std::wstring& path) {
        // Binary mode keeps the CR LF written below as it is; text mode on Windows would add a
        // second CR.
        if (!path.empty()) out_.open(to_fs_path(path), std::ios::binary | std::ios::app);
    }
    void write(const std::string& line) {
        if (!out_) return;
        out_ << line << "\r\n";
        // Flushed after each line, so a program watching the file sees progress, and lines already
        // written survive if this process ends early.
        out_.flush();
    }

private:
    std::ofstream out_;
};

}  // namespace

// With no release repository set, the hooks stay null and the window shows its text that updates
// are unavailable. The services are set before the hooks are filled, since on_create may start a
// check at once.
void install_update_client(UpdateHooks& hooks) {
    if (kReleaseRepository.empty()) return;
    UpdateServices services;
    services.query = [](std::int32_t channel) { return query_releases(channel); };
    services.download = [](const ReleaseInfo& release, std::wstring& temp, std::wstring& stage,
                           std::string& error, const DownloadProgress& progress,
                           const std::atomic<bool>* cancel) {
        return download_and_stage(release, temp, stage, error, progress, cancel);
    };
    services.post = post_notice;
    services.refresh = update_status_text;
    set_update_services(std::move(services));

    hooks.on_create = on_create;
    hooks.on_command = on_command;
    hooks.on_state = on_state;
    // Progress needs no handling of its own: redrawing the row from the current state is enough.
    hooks.on_progress = update_status_text;
    // Closing the window raises the cancel flag and does not wait here for a download to stop.
    hooks.on_close = [] { cancel_download().store(true); };
    hooks.row_colour = row_colour;
    hooks.downloading = downloading;
    hooks.update_cli = update_cli;
}

// Redraws the text, button and progress bar from one copy of the state. It touches controls and
// g_settings plays no part, so it can be called after each change without preparation.
void update_status_text() {
    HWND label = launcher_control(update_status_label);
    // Before the window has built its controls the handle is null, and there is nothing to draw.
    if (label == nullptr) return;
    const UpdateState s = copy_state();
    const UpdateRowView view = update_row_view(s, worker_running().load(), std::chrono::steady_clock::now());
    SetWindowTextW(label, utf8_to_utf16(view.text).c_str());
    InvalidateRect(label, nullptr, TRUE);
    HWND button = launcher_control(update_action_button);
    SetWindowTextW(button, utf8_to_utf16(view.caption).c_str());
    EnableWindow(button, view.enabled);
    HWND bar = launcher_control(update_progress_bar);
    // The position is set before the bar is shown, so it does not appear with an old value.
    // SW_SHOWNA leaves the active window as it is.
    if (view.show_progress) SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(view.progress), 0);
    ShowWindow(bar, view.show_progress ? SW_SHOWNA : SW_HIDE);
}

void show_update_options_menu() {
    // The ids must not be 0, because TrackPopupMenu with TPM_RETURNCMD returns 0 when the menu is
    // dismissed; that then falls to the default case.
    enum : UINT { kCheckAtStart = 201, kAutoDownload, kNotify, kStable, kPreview, kCheckNow };
    HMENU menu = CreatePopupMenu();
    auto item = [&](UINT id, const wchar_t* text, bool checked, bool grey = false) {
        AppendMenuW(menu, MF_STRING | (checked ? MF_CHECKED : 0) | (grey ? MF_GRAYED : 0), id, text);
    };
    item(kCheckAtStart, L"Check for updates when the launcher starts", g_settings.check_at_start);
    item(kAutoDownload, L"Download updates automatically", g_settings.auto_download);
    item(kNotify, L"Notify me when an update is available", g_settings.notify);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(kStable, L"Channel: Stable releases only", g_settings.channel == kStableChannel);
    item(kPreview, L"Channel: Preview (release candidates)", g_settings.channel == kPreviewChannel);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // Greyed while a worker is running, so a second check cannot be asked for from here.
    item(kCheckNow, L"Check for updates now", false, worker_running().load());
    RECT r{};
    GetWindowRect(launcher_control(update_options_button), &r);
    // The menu's right edge lines up with the button's, and it opens from the button's lower edge.
    // The call returns after the user has chosen, with the id as its result instead of a
    // WM_COMMAND message.
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTALIGN, r.right, r.bottom, 0, main_hwnd(), nullptr));
    DestroyMenu(menu);
    // Changes the setting in memory and writes it at once, so this run and the next start agree.
    auto flip = [](bool& flag, std::string_view key) {
        flag = !flag;
        ini_set(key, flag ? L"1" : L"0");
    };
    switch (chosen) {
        case kCheckAtStart:
            flip(g_settings.check_at_start, "update_check");
            break;
        case kAutoDownload:
            flip(g_settings.auto_download, "update_auto_download");
            break;
        case kNotify:
            flip(g_settings.notify, "update_notify");
            break;
        case kStable:
        case kPreview:
            // A check follows at once, so that the row reflects the chosen channel. Picking the
            // channel already ticked also starts one.
            g_settings.channel = chosen == kStable ? kStableChannel : kPreviewChannel;
            ini_set("update_channel", chosen == kStable ? L"stable" : L"preview");
            start_update_check(g_settings.channel);
            break;
        case kCheckNow:
            start_update_check(g_settings.channel);
            break;
        default:
            break;
    }
    update_status_text();
}

void open_release_notes() {
    std::string html_url;
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        // Copied under the lock, so the shell call below does not hold up other threads.
        html_url = update_state().release.html_url;
    }
    const std::wstring address = utf8_to_utf16(release_notes_address(html_url, kRepositoryPage));
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Copies the updater into the temporary folder and starts it from there. On failure it returns
// false with a reason in error, and the launcher keeps running; on success the caller must end the
// launcher, because the updater waits for it.
bool start_updater(const std::wstring& temp_folder, const std::wstring& stage_folder,
                   const ReleaseInfo& release, const std::vector<std::wstring>& relaunch_args,
                   std::string& error) {
    const std::wstring program = updater_to_run(stage_folder, exe_folder());
    if (program.empty()) {
        error = "MorvexRidgeUpdater.exe is missing";
        return false;
    }
    // The updater never runs from the installation it replaces.
    const std::wstring copy = join_path(temp_folder, L"MorvexRidgeUpdater.exe");
    // FALSE allows overwriting, so a copy left by an earlier attempt does not block this one.
    if (!CopyFileW(program.c_str(), copy.c_str(), FALSE)) {
        error = "cannot prepare the updater";
        return false;
    }
    // Kept in a string that can be changed, because CreateProcessW may write into the command line
    // it is given. The process id tells the updater which launcher to wait for.
    std::wstring command =
        updater_command_line(copy, exe_folder(), stage_folder, kInstalledVersionText,
                             release.version.to_string(), GetCurrentProcessId(), relaunch_args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        temp_folder.c_str(), &si, &pi)) {
        error = "the updater could not be started";
        return false;
    }
    // Nobody waits for the updater or reads its exit code.
    const win::Handle process(pi.hProcess), thread(pi.hThread);
    return true;
}

// Goes through the obstacles in order: the folder, a running game, then the start of the updater.
// Each way out before the updater starts leaves the window open and the download in the state, so
// the user can press the button again.
void install_and_restart() {
    ReleaseInfo release;
    std::wstring temp, stage;
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        release = update_state().release;
        temp = update_state().temp_folder;
        stage = update_state().stage_folder;
        // Cleared before anything can fail, so a later state notice does not repeat an install
        // that was refused or declined.
        update_state().install_after = false;
    }
    HWND owner = main_hwnd();
    std::string error;
    // Checked before the question about the game, so nobody is asked to give up unsaved progress
    // for an install that cannot be done in this folder.
    if (!check_install_folder(exe_folder(), error)) {
        MessageBoxW(owner, (L"The update cannot be installed here:\r\n" + utf8_to_utf16(error)).c_str(),
                    kLauncherTitle, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::vector<std::uint32_t> games = find_game_processes(exe_folder());
    if (!games.empty()) {
        const int answer = MessageBoxW(owner,
                                       L"The game is running. Close it now and install the update?\r\n"
                                       L"(Progress since your last save is lost.)",
                                       kLauncherTitle, MB_YESNO | MB_ICONQUESTION);
        // Any answer but Yes, including a closed box, leaves the game running and the update
        // waiting.
        if (answer != IDYES) return;
        if (!close_game_processes(games, 15000)) {
            MessageBoxW(owner,
                        L"The game did not close. Close the game window, then press Install & Restart again.",
                        kLauncherTitle, MB_OK | MB_ICONWARNING);
            return;
        }
    }
    // The empty list means no extra arguments for the restarted launcher. The window is then
    // destroyed directly rather than through WM_CLOSE, so the question about a busy launcher is
    // not asked.
    if (start_updater(temp, stage, release, {}, error)) {
        DestroyWindow(owner);  // ends the launcher; the updater waits for it
        return;
    }
    MessageBoxW(owner, (L"The update could not be installed: " + utf8_to_utf16(error)).c_str(),
                kLauncherTitle, MB_OK | MB_ICONERROR);
}

// Runs the update commands without the window by giving run_update_cli its own set of services,
// built from the same functions the window uses.
int update_cli(const std::vector<std::wstring>& args) {
    const UpdateCliOptions options = parse_update_cli_args(args);
    // Comes before the services are used, so that what they read and write goes to the chosen data
    // folder.
    if (!options.data_folder.empty()) set_data_folder_override(options.data_folder);
    CliOutput output(options.output);
    UpdateCliServices s;
    // Captures output by reference, so output must outlive s; both last until run_update_cli has
    // returned.
    s.write = [&output](const std::string& line) { output.write(line); };
    s.repair_interrupted_install = [] { repair_interrupted_install_here(); };
    s.read_update_result = read_update_result;
    s.settings_channel = [] { return read_update_settings().channel; };
    s.query = [](std::int32_t channel) { return query_releases(channel); };
    s.download_and_stage = [](const ReleaseInfo& release, std::wstring& temp, std::wstring& stage,
                              std::string& error, const DownloadProgress& progress) {
        // The null pointer means that a download in this mode has no cancel flag.
        return download_and_stage(release, temp, stage, error, progress, nullptr);
    };
    s.check_install_folder = [](std::string& error) { return check_install_folder(exe_folder(), error); };
    s.find_games = [] { return find_game_processes(exe_folder()); };
    s.close_games = [](const std::vector<std::uint32_t>& ids) { return close_game_processes(ids, 15000); };
    s.start_updater = [](const ReleaseInfo& release, const std::wstring& temp, const std::wstring& stage,
                         const std::vector<std::wstring>& relaunch_args, std::string& error) {
        // The service gets the release first, whereas start_updater takes the two folders first.
        // Both folders are wide strings, so swapping them would still compile.
        return start_updater(temp, stage, release, relaunch_args, error);
    };
    s.remove_stage = remove_staged_release;
    return run_update_cli(options, s);
}

}  // namespace mr

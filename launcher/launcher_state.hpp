#pragma once
// Process-wide launcher state shared by the window thread and the worker threads (disc check,
// game runner, update workers), and the private window messages the workers post.
//
// Workers reach the window only by posting the messages below to `main_window`; they never touch
// controls. Every value here that a worker may read or write is atomic.

#include "update/version.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace mr {

// Private window messages (above WM_APP's predecessor range, 0x8000).
//  WM_STATUS_TEXT     wParam: colour kind 0 normal, 1 ok, 2 error; lParam: a `wchar_t*` made with
//                     `new wchar_t[]` (see make_status_message_text); the window deletes it.
//  WM_DISC_PROGRESS   wParam: progress in per mille.
//  WM_DISC_CHECKED    wParam: 1 when the disc was verified, else 0.
//  WM_GAME_ENDED      wParam: 1 when the game process was started, else 0; lParam: exit code.
//  WM_UPDATE_STATE    no parameters: the update state changed.
//  WM_UPDATE_PROGRESS no parameters: download progress.
inline constexpr unsigned WM_STATUS_TEXT = 0x8001;
inline constexpr unsigned WM_DISC_PROGRESS = 0x8002;
inline constexpr unsigned WM_DISC_CHECKED = 0x8003;
inline constexpr unsigned WM_GAME_ENDED = 0x8004;
inline constexpr unsigned WM_UPDATE_STATE = 0x8005;
inline constexpr unsigned WM_UPDATE_PROGRESS = 0x8006;

// Status line colour kinds.
inline constexpr int kStatusNormal = 0;
inline constexpr int kStatusOk = 1;
inline constexpr int kStatusError = 2;

// The window's title, also the caption of every launcher message box.
// "Tarvel Morvex Ridge Reworked RC6 Build 11".
inline constexpr update::ConstantText<wchar_t> kLauncherTitleText =
    update::constant_text<wchar_t>({"Tarvel Morvex Ridge Reworked ", update::kInstalledDisplayName.view()});
inline constexpr const wchar_t* kLauncherTitle = kLauncherTitleText.c_str();

// The update row, and the answer of its buttons, in a build that cannot check for updates.
inline constexpr const wchar_t* kUpdatesUnavailableText = L"Updates are not available in this build.";
// Read me without README.txt beside the launcher (it comes with the release package).
inline constexpr const wchar_t* kReadmeMissingText =
    L"README.txt is missing from the launcher's folder.\r\nIt comes with the release package.";

// Handle of the main window (an HWND), null until the window's creation message and again after
// it is destroyed. Set by the window thread, read by workers before they post.
extern std::atomic<void*> main_window;
extern std::atomic<bool> launcher_busy;          // a disc check or a game run is in progress
extern std::atomic<bool> disc_verified;          // the disc image is verified
extern std::atomic<bool> disc_progress_visible;  // the disc progress bar is shown
extern std::atomic<int> launcher_volume;         // 0..100
extern std::atomic<bool> update_done_requested;  // started with --update-done

// The stage folder the updater had, named by the updater's restart (--update-stage); empty when
// none. Set before the window exists, read by the window thread.
void set_finished_update_stage(std::wstring stage);
std::wstring finished_update_stage();

// The last status text given by the disc check; read back by the self-test mode.
void set_last_status_text(std::wstring text);
std::wstring last_status_text();

// Worker threads (the disc check, the game runner). Each is started here and joined before the
// launcher's state is destroyed: when the window has gone, `stop_launcher_workers` raises
// `launcher_stopping`, which every worker watches, and waits for all of them.
void start_launcher_worker(std::function<void()> body);
bool launcher_stopping();
void stop_launcher_workers();

// A heap copy of a status text for WM_STATUS_TEXT's lParam (freed by the window with delete[]).
wchar_t* make_status_message_text(const std::wstring& text);

}  // namespace mr

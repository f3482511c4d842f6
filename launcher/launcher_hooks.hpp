#pragma once
// Where the disc check, the game runner, bug reports and the update client plug into the launcher
// window and the entry point. Each feature fills its hooks in `install_launcher_features`
// (launcher/win/launcher_main.cpp) before the window or a mode runs; a hook left empty means the
// feature is not part of this build, and the launcher says so instead of pretending.
//
// Threads: every hook marked "window thread" runs on the window thread and may touch controls
// through the functions of launcher/win/launcher_window.hpp. Workers started by a hook report
// back only by posting the messages of launcher/launcher_state.hpp to `main_window`:
//   disc check:   WM_STATUS_TEXT (kind, new wchar_t[] text), WM_DISC_PROGRESS (per mille),
//                 WM_DISC_CHECKED (1 verified / 0) - handled by the window itself;
//   game runner:  WM_GAME_ENDED (started 1/0, exit code) - handed to `game_ended`;
//   update:       WM_UPDATE_STATE, WM_UPDATE_PROGRESS - handed to `update.on_state`/`on_progress`.

#include <cstdint>
#include <string>
#include <vector>

namespace mr {

struct UpdateHooks {
    // Window creation, steps "read the settings ... update_status_text" (window thread); given
    // whether the launcher was started with --update-done.
    void (*on_create)(bool update_done) = nullptr;
    void (*on_command)(int control_id) = nullptr;  // ids 107, 108, 109 (window thread)
    void (*on_state)() = nullptr;                  // WM_UPDATE_STATE (window thread)
    void (*on_progress)() = nullptr;               // WM_UPDATE_PROGRESS (window thread)
    void (*on_close)() = nullptr;                  // the window closes: stop a running download
    // Colour of update_status_label: 0 grey, 1 green, 2 red, 3 blue.
    int (*row_colour)() = nullptr;
    // True while a download runs (the update progress bar is shown).
    bool (*downloading)() = nullptr;
    // The update command-line mode; returns the exit code. Gets all arguments after the program name.
    int (*update_cli)(const std::vector<std::wstring>& args) = nullptr;
};

struct LauncherHooks {
    // Runs the disc check on this thread (the --selftest mode; no window exists). Its outcome is
    // `disc_verified` and `last_status_text()`.
    void (*check_disc_image)(const std::wstring& image) = nullptr;
    // Starts a disc check unless one runs or a game runs (window thread).
    void (*start_disc_check)(const std::wstring& image) = nullptr;
    // PLAY (window thread).
    void (*play_game)() = nullptr;
    // WM_GAME_ENDED: started, exit code (window thread).
    void (*game_ended)(bool started, std::uint32_t exit_code) = nullptr;
    UpdateHooks update;
};

// The one set of hooks of this process.
LauncherHooks& launcher_hooks();

}  // namespace mr

#pragma once
// The PC menus and the quit prompt in the running program: opening them (F10, Escape, Back with
// Start on the pad), routing key and pad presses to whichever is open, and carrying out what a
// page's step asked for: the pause, applying and saving the display options, saving the
// randomizer settings and handing them to the Game, the log lines, and the quit.
//
// What this needs of the system is in `MenuHost` (the application record holds one): the Windows
// start-up gives it the window's display mode and PostQuitMessage; tests record. The pad is read
// through `PadDevices` (game/host/pad_input.hpp), so tests inject readings.

#include "game/pc/pc_menu.hpp"

#include <cstdio>
#include <filesystem>
#include <functional>

namespace mr {

struct AppState;
class PadDevices;

struct MenuHost {
    std::FILE* out = stdout;                   // the log lines
    std::filesystem::path settings_path;       // the display settings file
    std::function<void()> apply_display_mode;  // empty before the window exists
    std::function<void(int)> post_quit;        // posts the quit message with this exit code
};

// The menus' map of an XInput pad's buttons (D-pad, A, B, Y, Start, Back, the shoulders) to PS2
// buttons; X, the triggers and the sticks are not mapped.
PadButtons menu_pad_buttons(std::uint16_t xinput_buttons);

// Once per main-loop pass outside movies, before the pass's ticks: the first readable pad of users
// 0..3 (none reads as 0); its new presses go to the open quit prompt or PC menu (Back removed);
// with neither open, Back and Start held with one of them new open the OPTIONS page.
void poll_menu_pad(AppState& app, PadDevices& pads);
// F10: opens the OPTIONS main page and pauses, unless the PC menu or the quit prompt is open.
void open_options_menu(AppState& app);
// New presses for the open PC menu; carries out the page's result.
void options_menu_input(AppState& app, PadButtons presses);
// New presses for the open quit prompt; carries out its result.
void quit_prompt_key(AppState& app, PadButtons presses);
// Escape in the game window with nothing open: opens the quit prompt on KEEP PLAYING, keeps
// `paused` as its saved pause state, pauses, keeps `pad_buttons` in `menu_held_buttons` and prints
// "quit prompt: opened".
void open_quit_prompt(AppState& app);
// The overlay of what is open, the DISPLAY page showing the live display options.
OverlayDrawList build_overlay_draw_list(const AppState& app);

}  // namespace mr

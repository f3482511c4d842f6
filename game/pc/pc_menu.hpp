#pragma once
// The PC overlay menus and the quit prompt, as the host sees them: their state in the application
// record and the services the main loop and the window call. The menus themselves are not in this
// build yet: no page or prompt opens, nothing pauses the game, and the overlay is empty.

#include <cstdint>
#include <string>
#include <vector>

namespace mr {

struct AppState;
struct RandomizerSettings;

// The PC menu's state.
struct PcMenu {
    static constexpr int kPageLastMission = 3;
    static constexpr int kPageOptions = 5;

    bool open = false;
    int row = 0;  // selected row
    int page = kPageOptions;
    RandomizerSettings* randomizer = nullptr;                // the application's copy
    const std::vector<std::string>* last_mission = nullptr;  // the LAST MISSION page's lines
    bool opened_to_last_mission = false;                     // opened straight to LAST MISSION
};

// The quit prompt's state.
struct QuitPrompt {
    static constexpr int kKeepPlaying = 0;
    static constexpr int kQuitToDesktop = 1;

    bool open = false;
    int row = kKeepPlaying;
    bool saved_pause = false;  // `paused` when the prompt opened
};

// What the overlay shows this frame; empty while nothing is open.
struct OverlayDrawList {
    std::vector<std::string> lines;
    bool empty() const { return lines.empty(); }
};

// Once per main-loop pass outside movies: the first connected pad's new presses for the open quit
// prompt or PC menu, and Back with Start to open the OPTIONS page.
void poll_menu_pad(AppState& app);
// Opens the OPTIONS main page (`from_game_options`: asked by the game's own OPTIONS entry).
void open_options_menu(AppState& app, bool from_game_options);
// A new press (PS2 button bits, 0 for none) for the open PC menu.
void options_menu_input(AppState& app, std::uint16_t buttons);
// A key press (PS2 button bits; 0 does nothing) for the open quit prompt.
void quit_prompt_key(AppState& app, std::uint16_t buttons);
// Escape in the game window with nothing open: opens the quit prompt on KEEP PLAYING, keeps
// `paused` as its saved pause state, pauses, keeps `pad_buttons` in `menu_held_buttons` and prints
// "quit prompt: opened".
void open_quit_prompt(AppState& app);
// The overlay of what is open.
OverlayDrawList build_overlay_draw_list(const AppState& app);

}  // namespace mr

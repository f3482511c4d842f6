#pragma once
// The PC overlay menus and the quit prompt: their state, the page input steps and the lines each
// page shows. Everything here is plain state and text; what the program does with a step's result
// (apply and save the display options, save the randomizer settings, pause, quit) is the host's
// (game/host/menu_routing.hpp), and the painting is game/pc/overlay.hpp with its GDI side.
//
// Presses arrive as PS2 pad button words (a set bit is a new press). A page's input step acts on
// the first test of its fixed order that matches, so several presses at once act as one.

#include "game/pc/display_settings.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr {

struct RandomizerSettings;

// The PS2 pad's button word, bits as game/machine/pad_report.hpp names them.
using PadButtons = std::uint16_t;

// What one input step did. Sound is the id of the effect the console menu would play (0x5D
// cursor, 0x5B choose or change, 0x58 back or close), -1 for none; it is only logged.
struct PcMenuResult {
    bool display_changed = false;
    bool randomizer_changed = false;
    bool closed = false;
    int sound = -1;
};

inline constexpr int kMenuSoundCursor = 0x5D;
inline constexpr int kMenuSoundChoose = 0x5B;
inline constexpr int kMenuSoundBack = 0x58;

// The last line of the pages whose rows change values.
inline constexpr const char* kMenuKeysLine =
    "Up / Down: select    Left / Right: change    Cross: choose    Triangle: back";

// The PC menu's state.
struct PcMenu {
    static constexpr int kPageDisplay = 0;
    static constexpr int kPageRandomizer = 1;
    static constexpr int kPageQualityOfLife = 2;
    static constexpr int kPageLastMission = 3;
    static constexpr int kPageCheats = 4;
    static constexpr int kPageOptions = 5;

    int max_draw_distance = 8;  // the largest draw distance DISPLAY offers
    bool open = false;
    int row = 0;  // selected row of the page, from 0
    int page = kPageOptions;
    RandomizerSettings* randomizer = nullptr;                // the application's copy (not owned)
    const std::vector<std::string>* last_mission = nullptr;  // the LAST MISSION page's lines (not owned)
    bool opened_to_last_mission = false;                     // opened straight to LAST MISSION

    // The current page's step for new presses; `options` is a copy of the live display options,
    // which the DISPLAY page changes in place. Fresh when closed or without presses.
    PcMenuResult input(PadButtons presses, DisplaySettings& options);
    // The current page's lines, `options` being the live display options.
    std::vector<std::string> draw(const DisplaySettings& options) const;

    // "> " for the selected row, two blanks for the others.
    const char* menu_cursor_mark(int at_row) const;

    // The pages. OPTIONS (PC) main page and DISPLAY (PC):
    PcMenuResult main_input(PadButtons presses);
    std::vector<std::string> draw_main() const;
    PcMenuResult display_input(PadButtons presses, DisplaySettings& options);
    std::vector<std::string> draw_display(const DisplaySettings& options) const;
    // RANDOMIZER, QUALITY OF LIFE, CHEATS (PC), over `randomizer`:
    PcMenuResult randomizer_input(PadButtons presses);
    PcMenuResult qol_input(PadButtons presses);
    PcMenuResult cheats_input(PadButtons presses);
    std::vector<std::string> draw_randomizer() const;
    std::vector<std::string> draw_qol() const;
    std::vector<std::string> draw_cheats() const;
    // Adds a RANDOMIZER row's line (mark and text) when the row is shown.
    void randomizer_row(std::vector<std::string>& lines, int at_row, const std::string& text) const;
    // Whether a RANDOMIZER row is shown with the present settings.
    bool randomizer_row_shown(int at_row) const;
    // LAST MISSION (PC):
    PcMenuResult last_mission_input(PadButtons presses);
    std::vector<std::string> draw_last_mission() const;

private:
    PcMenuResult close();
    // The steps the sub-pages share, in their order: Up and Down move through `rows` rows with
    // wrapping (none when `rows` is 0), Triangle returns to the main page with `main_row`
    // selected, Start closes. True when the press is spent (one of those, or no press that acts
    // on a row: Left, Right, Cross, Circle), its result in `r`.
    bool shared_step(PadButtons presses, int rows, int main_row, PcMenuResult& r);
    // A "< BACK" row: Cross or Circle return to the main page with `main_row` selected.
    PcMenuResult back_row(PadButtons presses, int main_row);
};

// A row that shows a value: `mark`, the label padded with blanks to 18, "<  ", the value and
// `ending` ("  >" for most rows).
std::string menu_value_row(const char* mark, const char* label, const std::string& value,
                           const std::string& ending = "  >");
// "On" or "Off".
const char* menu_on_off(bool on);

// "Off" when the mission select index is 0, else "Round R, Mission M".
std::string mission_select_label(const RandomizerSettings& settings);

// The draw distances DISPLAY offers (1, 2, 4, 8 up to `max_draw_distance`).
std::vector<std::int32_t> menu_draw_distances(int max_draw_distance);
// The horizontal angle at 16:9 of a 4:3 field of view, in whole degrees.
int fov_at_16_9(int fov);

// The quit prompt.
struct QuitPromptResult {
    bool done = false;  // the prompt closed
    bool quit = false;  // QUIT TO DESKTOP was chosen
};

struct QuitPrompt {
    static constexpr int kKeepPlaying = 0;
    static constexpr int kQuitToDesktop = 1;

    bool open = false;
    int row = kKeepPlaying;
    bool saved_pause = false;  // `paused` when the prompt opened

    QuitPromptResult input(PadButtons presses);
    std::vector<std::string> draw() const;
};

// What the overlay shows this frame; empty while nothing is open.
struct OverlayDrawList {
    std::vector<std::string> lines;
    bool empty() const { return lines.empty(); }
};

// The quit prompt's lines when it is open (it wins), else the open PC menu's page drawn with the
// live display options, else nothing.
OverlayDrawList build_overlay_draw_list(const QuitPrompt& prompt, const PcMenu& menu,
                                        const DisplaySettings& options);

}  // namespace mr

// The PC menu's dispatch, the OPTIONS (PC) main page and the DISPLAY (PC) page.
#include "game/pc/pc_menu.hpp"

#include "game/frontend/randomizer_settings.hpp"
#include "game/machine/pad_report.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace mr {

using namespace pad_button;

namespace {

// Must agree with the row numbers in display_input, draw_display and add_display_help; a new row
// shifts the numbers in all three.
constexpr int kDisplayRows = 12;  // DRAW DISTANCE .. < BACK
// The last row, 4, has no entry in main_input's page table or draw_main's help table.
constexpr int kMainRows = 5;      // DISPLAY, RANDOMIZER, QUALITY OF LIFE, CHEATS, CLOSE

// A step through a list of values: Left one down, Right one up (both held at the ends), Cross or
// Circle one on with wrapping.
struct ListStep {
    bool down = false;
    bool up = false;
};

// Left wins when both are pressed, so at most one flag is set. Neither flag means Cross or Circle
// only because shared_step has already taken the other presses.
ListStep list_step(PadButtons presses) {
    return {(presses & kLeft) != 0, (presses & kRight) != 0 && (presses & kLeft) == 0};
}

// `count` must be above 0, or the last line divides by zero. With 4 entries at index 3, Right
// stays at 3 while Cross goes to 0.
int step_index(int index, int count, ListStep step) {
    if (step.down) return index > 0 ? index - 1 : 0;
    if (step.up) return index + 1 < count ? index + 1 : count - 1;
    return (index + 1) % count;
}

// Where `value` stands in the list: its position among all entries but the last, else the last.
int index_in(std::span<const std::int32_t> list, std::int32_t value) {
    // An unlisted value counts as the last entry, so stepping from it still lands in the list: 3
    // in {1, 2, 4, 8} gives index 3, and Left then chooses 4. An empty list gives -1.
    const int count = static_cast<int>(list.size());
    for (int i = 0; i + 1 < count; ++i)
        if (list[static_cast<std::size_t>(i)] == value) return i;
    return count - 1;
}

int move_up(int row, int rows) { return row == 0 ? rows - 1 : row - 1; }
int move_down(int row, int rows) { return row == rows - 1 ? 0 : row + 1; }

// Marks the current entry with '#': 4 among 1, 2, 4, 8 gives "[o--o--#--o]". A value outside the
// list marks none.
std::string draw_distance_scale(const std::vector<std::int32_t>& list, std::int32_t current) {
    std::string scale = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0) scale += "--";
        scale += list[i] == current ? '#' : 'o';
    }
    return scale + "]";
}

// The scale multiplies the 640 x 448 frame, so 2 reads "2x (1280 x 896)".
std::string resolution_text(std::int32_t scale) {
    if (scale == 1) return "Original 640 x 448";
    return std::to_string(scale) + "x (" + std::to_string(640 * scale) + " x " + std::to_string(448 * scale) +
           ")";
}

// "As left" below 1; a size outside the list shows as the largest.
std::string window_size_text(std::int32_t size) {
    if (size < 1) return "As left";
    // The result is dereferenced directly, so the size asked for is kept within 1 to 5 by the test
    // above and the cap here.
    const WindowSizePixels pixels = *window_size_pixels(size > 5 ? 5 : size);
    return std::to_string(pixels.width) + " x " + std::to_string(pixels.height);
}

// `row` uses display_input's numbering. Rows 0, 1, 4 and 6 choose their text by the present value,
// and the default serves the back row.
void add_display_help(std::vector<std::string>& lines, int row, const DisplaySettings& o) {
    switch (row) {
        case 0:
            if (o.draw_distance == 1) {
                lines.emplace_back("The PS2 game's own view range (compatibility default).");
            } else if (o.draw_distance == 8) {
                lines.emplace_back("Experimental: the most distant scenery and units;");
                lines.emplace_back("may drop below 60 FPS. Visual only.");
            } else {
                lines.emplace_back("Draws scenery and units further away (visual only:");
                lines.emplace_back("detection, radar, weapons and AI are unchanged).");
            }
            break;
        case 1:
            lines.emplace_back(o.fog_extended ? "Fog starts and ends further away, with the draw distance."
                                              : "The game's own fog (default).");
            break;
        case 4:
            lines.emplace_back(o.aspect ? "16:9: a wider view at the sides; the HUD keeps its place. Display only."
                                        : "4:3: the PS2 frame (the retail reference).");
            break;
        case 6:
            lines.emplace_back(o.fullscreen ? "Borderless full screen on this monitor." : "A resizable window.");
            break;
        case 2:
        case 3:
        case 5:
        case 7:
        case 8:
        case 9:
        case 10: {
            // The rows whose help does not depend on their value, from row 2 on (null: not one of them).
            static constexpr const char* kHelp[] = {
                "Display rate. The game runs at its own speed at either setting.",
                "Smooths movement between game ticks. Display only.",
                nullptr,
                "Internal resolution of the 3D and 2D layers. Display only.",
                nullptr,
                "The window's size (in a window). The picture keeps its aspect ratio.",
                "Size of the mission HUD (radar, command panel, radio, menus). Display only.",
                "Horizontal view angle at 4:3 (64 = the PS2). Display only: aiming, lock-on and AI unchanged.",
                "Cross: every display setting back to its default (window size kept).",
            };
            // Row 2 is entry 0 and row 10 entry 8. The two null entries hold the places of rows 4
            // and 6, whose own cases keep them from reaching this line; a string cannot be built
            // from null.
            lines.emplace_back(kHelp[row - 2]);
            break;
        }
        default:
            lines.emplace_back("Back to the main page.");
            break;
    }
}

}  // namespace

// A limit between entries drops the larger ones: 5 gives 1, 2, 4. A limit below 1 gives an empty
// list, which display_input has to check for.
std::vector<std::int32_t> menu_draw_distances(int max_draw_distance) {
    std::vector<std::int32_t> list;
    for (const std::int32_t d : {1, 2, 4, 8})
        if (d <= max_draw_distance) list.push_back(d);
    return list;
}

int fov_at_16_9(int fov) {
    const double pi = 3.14159265358979323846;
    // The view widens in the tangent of the half angle, not in the angle itself, hence the
    // division by 360. For 64 degrees, tan 32 = 0.625 times 4/3 is 0.833, whose arctangent doubled
    // is 79.6, rounded to 80.
    const double h = 2.0 * std::atan(std::tan(fov * pi / 360.0) * (16.0 / 9.0) / (4.0 / 3.0)) * 180.0 / pi;
    return static_cast<int>(h + 0.5);
}

// Padding aligns the values in one column; a label longer than 18 is kept whole and pushes its
// value right.
std::string menu_value_row(const char* mark, const char* label, const std::string& value,
                           const std::string& ending) {
    std::string padded = label;
    if (padded.size() < 18) padded.resize(18, ' ');
    return mark + padded + "<  " + value + ending;
}

const char* menu_on_off(bool on) { return on ? "On" : "Off"; }

const char* PcMenu::menu_cursor_mark(int at_row) const { return at_row == row ? "> " : "  "; }

// Only `open` changes; page, row and the pointers keep their values.
PcMenuResult PcMenu::close() {
    open = false;
    PcMenuResult r;
    r.closed = true;
    r.sound = kMenuSoundBack;
    return r;
}

// Only the DISPLAY page receives `options`, so no other page can change them through this call.
// The default also sends an unknown page number there, as draw does, so input and picture stay on
// the same page.
PcMenuResult PcMenu::input(PadButtons presses, DisplaySettings& options) {
    if (!open || presses == 0) return {};
    switch (page) {
        case kPageOptions:
            return main_input(presses);
        case kPageRandomizer:
            return randomizer_input(presses);
        case kPageQualityOfLife:
            return qol_input(presses);
        case kPageCheats:
            return cheats_input(presses);
        case kPageLastMission:
            return last_mission_input(presses);
        default:
            return display_input(presses, options);
    }
}

std::vector<std::string> PcMenu::draw(const DisplaySettings& options) const {
    switch (page) {
        case kPageOptions:
            return draw_main();
        case kPageRandomizer:
            return draw_randomizer();
        case kPageQualityOfLife:
            return draw_qol();
        case kPageCheats:
            return draw_cheats();
        case kPageLastMission:
            return draw_last_mission();
        default:
            return draw_display(options);
    }
}

// Up is tested before Down, then Start and Triangle, then Cross and Circle, so Triangle with Cross
// closes. Left and Right do nothing here.
PcMenuResult PcMenu::main_input(PadButtons presses) {
    PcMenuResult r;
    if (presses & kUp) {
        row = move_up(row, kMainRows);
        r.sound = kMenuSoundCursor;
    } else if (presses & kDown) {
        row = move_down(row, kMainRows);
        r.sound = kMenuSoundCursor;
    } else if (presses & (kStart | kTriangle)) {
        return close();
    } else if (presses & (kCross | kCircle)) {
        static constexpr int kPages[] = {kPageDisplay, kPageRandomizer, kPageQualityOfLife, kPageCheats};
        // Tested before the table is indexed: row 4 is CLOSE, and a row outside the menu closes it
        // too.
        if (row < 0 || row >= 4) return close();
        page = kPages[row];
        // The sub-page starts at its first row; the main page's row is not stored, which is why
        // shared_step and back_row are given `main_row` to return to.
        row = 0;
        r.sound = kMenuSoundChoose;
    }
    return r;
}

std::vector<std::string> PcMenu::draw_main() const {
    // Without a settings object the page shows a default-constructed one. It is declared outside
    // the conditional so that the reference stays valid to the end of the function.
    const RandomizerSettings empty;
    const RandomizerSettings& s = randomizer ? *randomizer : empty;
    std::vector<std::string> lines{"OPTIONS (PC)", ""};
    lines.push_back(std::string(menu_cursor_mark(0)) + "DISPLAY >");
    lines.push_back(std::string(menu_cursor_mark(1)) + "RANDOMIZER >        " +
                    (s.enabled ? std::string("On, ") + difficulty_name(s.difficulty) : std::string("Off")));
    lines.push_back(std::string(menu_cursor_mark(2)) + "QUALITY OF LIFE >   " +
                    (s.mission_select_index() != 0 ? "Start at " + mission_select_label(s)
                                                   : std::string("Mission select off")));
    // Each flag counts as 0 or 1, so the sum is the number of cheats switched on.
    const int cheats = int{s.cheat_ammo} + int{s.cheat_hp} + int{s.cheat_master} + int{s.cheat_unlock};
    lines.push_back(std::string(menu_cursor_mark(3)) + "CHEATS >            " +
                    (cheats != 0 ? std::to_string(cheats) + " on" : std::string("Off")));
    lines.push_back(std::string(menu_cursor_mark(4)) + "CLOSE");
    lines.emplace_back();
    static constexpr const char* kHelp[] = {
        "Draw distance, frame rate, resolution and the window.",
        "Randomized suits, weapons, supplies and enemies.",
        "Mission select, skipping the story scenes, and the mission stats.",
        "Unlimited ammo, infinite HP, the master menu and unlock all.",
    };
    lines.emplace_back(row >= 0 && row < 4 ? kHelp[row]
                                           : "Back to the game. Settings are saved as you change them.");
    lines.emplace_back("Up / Down: select    Cross: open    Triangle: close");
    return lines;
}

// Sub-pages call this first and go on to their row only when it returns false. Up with Cross just
// moves the cursor, and the Cross is dropped.
bool PcMenu::shared_step(PadButtons presses, int rows, int main_row, PcMenuResult& r) {
    if (rows > 0 && (presses & (kUp | kDown))) {
        row = (presses & kUp) ? move_up(row, rows) : move_down(row, rows);
        r.sound = kMenuSoundCursor;
    } else if (presses & kTriangle) {
        page = kPageOptions;
        row = main_row;
        r.sound = kMenuSoundBack;
    } else if (presses & kStart) {
        // Replaces the whole result, so the caller also sees `closed`.
        r = close();
    } else {
        // Buttons that mean nothing to a row are reported as spent, with `r` untouched and so no
        // sound. That includes Up and Down on a page with no rows.
        return (presses & (kLeft | kRight | kCross | kCircle)) == 0;
    }
    return true;
}

PcMenuResult PcMenu::back_row(PadButtons presses, int main_row) {
    PcMenuResult r;
    // Left or Right blocks the return even together with Cross, so a sideways press on this row
    // does nothing.
    if ((presses & (kCross | kCircle)) == 0 || (presses & (kLeft | kRight)) != 0) return r;
    page = kPageOptions;
    row = main_row;
    r.sound = kMenuSoundChoose;
    return r;
}

// Presses that move or leave are taken by shared_step; the rest change one field of `o` according
// to the row. The result is then found by comparing with the copy taken before, so the cases need
// not report their own changes.
PcMenuResult PcMenu::display_input(PadButtons presses, DisplaySettings& o) {
    PcMenuResult r;
    if (shared_step(presses, kDisplayRows, 0, r)) return r;

    const ListStep step = list_step(presses);
    const bool choose = !step.down && !step.up;  // Cross or Circle
    // A step held at the end of its list leaves `o` equal to this copy, and then neither a change
    // nor a sound is reported.
    const DisplaySettings before = o;
    switch (row) {
        case 0: {
            const std::vector<std::int32_t> list = menu_draw_distances(max_draw_distance);
            // step_index would divide by zero on an empty list.
            if (list.empty()) break;
            const int n = static_cast<int>(list.size());
            // A distance above the limit counts as the last one offered: 8 with a limit of 4 goes
            // to 2 on Left, to 4 on Right and to 1 on Cross.
            o.draw_distance =
                list[static_cast<std::size_t>(step_index(index_in(list, o.draw_distance), n, step))];
            break;
        }
        // Two-valued rows flip on any of the four buttons, whichever direction was pressed.
        case 1:
            o.fog_extended = !o.fog_extended;
            break;
        case 2:
            // A rate other than 60 becomes 60.
            o.target_fps = o.target_fps == 60 ? 30 : 60;
            break;
        case 3:
            o.interpolation = !o.interpolation;
            break;
        case 4:
            o.aspect = !o.aspect;
            break;
        // Left and Right stop at 1 and 4. Cross wraps through the remainder: 3 % 4 + 1 is 4, and 4
        // % 4 + 1 is 1.
        case 5:
            if (step.down)
                o.render_scale = std::max(o.render_scale - 1, 1);
            else if (step.up)
                o.render_scale = std::min(o.render_scale + 1, 4);
            else
                o.render_scale = o.render_scale % 4 + 1;
            break;
        case 6:
            o.fullscreen = !o.fullscreen;
            break;
        case 7: {
            // "As left" (below 1) steps as if it were size 1: Left sets 1, Right and Cross set 2.
            // No step on this page leads back to it.
            const std::int32_t size = o.window_size < 1 ? 1 : o.window_size;
            if (step.down)
                o.window_size = std::max(size - 1, 1);
            else if (step.up)
                o.window_size = std::min(size + 1, 5);
            else
                o.window_size = size % 5 + 1;
            break;
        }
        case 8:
            // A scale missing from the list counts as its last entry, as with the field of view
            // below.
            o.hud_scale = kHudScales[step_index(index_in(kHudScales, o.hud_scale),
                                                static_cast<int>(std::size(kHudScales)), step)];
            break;
        case 9:
            o.fov = kFovs[step_index(index_in(kFovs, o.fov), static_cast<int>(std::size(kFovs)), step)];
            break;
        case 10: {
            // Left and Right must not reset the settings, so they leave with an empty result.
            if (!choose) return r;
            // Built aside because two fields are still read from `o`: the display mode and the
            // window size survive the reset. The draw distance goes through the same limit as the
            // menu. Returning here skips the comparison, so a change is reported even if
            // everything already stood at its default.
            DisplaySettings defaults;
            defaults.draw_distance = clamp_draw_distance(1, max_draw_distance);
            defaults.fullscreen = o.fullscreen;
            defaults.window_size = o.window_size;
            o = defaults;
            r.display_changed = true;
            r.sound = kMenuSoundChoose;
            return r;
        }
        default:
            // Row 11, the back row, which returns to main row 0, DISPLAY.
            return back_row(presses, 0);
    }
    if (!(o == before)) {
        r.display_changed = true;
        r.sound = kMenuSoundChoose;
    }
    return r;
}

std::vector<std::string> PcMenu::draw_display(const DisplaySettings& o) const {
    std::vector<std::string> lines{"DISPLAY (PC)", ""};
    const std::vector<std::int32_t> distances = menu_draw_distances(max_draw_distance);
    // The scale follows the usual ending, and it lists only the distances within the limit.
    lines.push_back(menu_value_row(menu_cursor_mark(0), "DRAW DISTANCE", draw_distance_name(o.draw_distance),
                                   ("  >   " + draw_distance_scale(distances, o.draw_distance))));
    lines.push_back(
        menu_value_row(menu_cursor_mark(1), "FOG DISTANCE", o.fog_extended ? "Extended" : "Original"));
    lines.push_back(
        menu_value_row(menu_cursor_mark(2), "FRAME RATE", std::to_string(o.target_fps), " FPS  >"));
    lines.push_back(menu_value_row(menu_cursor_mark(3), "INTERPOLATION", menu_on_off(o.interpolation)));
    lines.push_back(
        menu_value_row(menu_cursor_mark(4), "ASPECT RATIO", o.aspect ? "16:9 Widescreen" : "4:3 Original"));
    lines.push_back(menu_value_row(menu_cursor_mark(5), "RESOLUTION", resolution_text(o.render_scale)));
    lines.push_back(
        menu_value_row(menu_cursor_mark(6), "DISPLAY MODE", o.fullscreen ? "Fullscreen" : "Window"));
    lines.push_back(menu_value_row(menu_cursor_mark(7), "WINDOW SIZE", window_size_text(o.window_size)));
    lines.push_back(
        menu_value_row(menu_cursor_mark(8), "HUD SCALE",
                       std::to_string(o.hud_scale) + "%" + (o.hud_scale == 100 ? " (original)" : "")));
    std::string fov = std::to_string(o.fov) + " deg" + (o.fov == 64 ? " (original)" : "");
    // The stored angle is always the 4:3 one; at 16:9 the wider angle is added for information, as
    // in "64 deg (original) (16:9: 80 deg)".
    if (o.aspect) fov += " (16:9: " + std::to_string(fov_at_16_9(o.fov)) + " deg)";
    lines.push_back(menu_value_row(menu_cursor_mark(9), "FIELD OF VIEW", fov));
    lines.push_back(std::string(menu_cursor_mark(10)) + "RESET TO DEFAULTS");
    lines.push_back(std::string(menu_cursor_mark(11)) + "< BACK");
    lines.emplace_back();
    // Row 0 can add two lines where the other rows add one, so the number of lines, and with it
    // the panel's height, can change as the cursor moves.
    add_display_help(lines, row, o);
    lines.emplace_back("Changes apply immediately and are saved.");
    lines.emplace_back(kMenuKeysLine);
    return lines;
}

// The `open` flags are tested here because PcMenu::draw does not look at its own. An empty list
// leads layout_overlay to make no strips.
OverlayDrawList build_overlay_draw_list(const QuitPrompt& prompt, const PcMenu& menu,
                                        const DisplaySettings& options) {
    if (prompt.open) return {prompt.draw()};
    if (menu.open) return {menu.draw(options)};
    return {};
}

}  // namespace mr

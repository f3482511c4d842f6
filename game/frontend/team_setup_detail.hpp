#pragma once
// What TEAM SETUP's files (team_setup.cpp, team_setup_pilots.cpp, team_setup_loadout.cpp) share:
// the objects they read, the selected pilot, the blink level, the extra rows' record and the
// small steps several pages take.

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/team_setup_ee.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/machine/pad_report.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mr::team_setup {

inline std::uint32_t main_set(const FrontEnd& fe) { return fe.ee.read32(team_ee::kMainSet); }
inline std::uint32_t card_block(const FrontEnd& fe) { return fe.ee.read32(team_ee::kCardSets); }
inline std::uint32_t work_list(const FrontEnd& fe, std::uint32_t offset) {
    return fe.ee.read32(team_ee::kWorkBlock) + offset;
}
inline std::uint32_t rows_list(const FrontEnd& fe) { return work_list(fe, team_ee::kRowsOffset); }
inline std::uint32_t sub_list(const FrontEnd& fe) { return work_list(fe, team_ee::kSubListOffset); }
// The selected pilot, -1 for none.
inline std::int32_t selected(const FrontEnd& fe) { return static_cast<std::int8_t>(fe.ee.read8(team_ee::kSelected)); }
inline void select(const FrontEnd& fe, std::int32_t pilot) {
    fe.ee.write8(team_ee::kSelected, static_cast<std::uint8_t>(pilot));
}
// A list's cursor row, and setting it without the visible-rows check of FrontEnd::list_set_cursor.
inline std::int32_t row_cursor(const FrontEnd& fe, std::uint32_t list) {
    return ui_lists::s8(fe.ee.read8(list + ui_lists::kCursor));
}
inline void set_row_cursor(const FrontEnd& fe, std::uint32_t list, std::int32_t n) {
    fe.ee.write8(list + ui_lists::kCursor, static_cast<std::uint8_t>(n));
}
inline std::uint8_t blink(const FrontEnd& fe) { return fe.ee.read8(team_ee::kBlinkLevel); }
// One frame of the blink pulse (TEAM SETUP's and SUPPORT's).
void blink_step(const FrontEnd& fe);
inline TeamSetupExtras& extras(const FrontEnd& fe) { return fe.require_game("TEAM SETUP").team_setup_extras; }

inline void queue(const FrontEnd& fe, std::uint32_t set, std::int32_t n) { fe.sprite_queue(set, n, kDrawPriorityNormal); }
inline void queue_set(const FrontEnd& fe, std::uint32_t set) { fe.sprite_set_queue(set, kDrawPriorityNormal, true); }
// Sprite n of a set moved to (x, y) and queued.
inline void place(const FrontEnd& fe, std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y) {
    fe.sprite_move(set, n, x, y);
    queue(fe, set, n);
}
// A message formatted into a buffer of N bytes, as the console's message buffers hold it (cut short
// past N - 1 characters). The patterns are the screens' own literals.
template <std::size_t N, class... Values>
std::string bounded(const char* pattern, Values... values) {
    char text[N];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}
inline void grey(const FrontEnd& fe, std::uint32_t set, std::int32_t n, std::uint8_t level) {
    fe.sprite_rgba(set, n, level, level, level, 128);
}
// The main set's layout table applied (placing only).
inline void apply_layout(const FrontEnd& fe) {
    fe.sprite_set_apply_layout(main_set(fe), fe.ee.read32(team_ee::kLayoutWord), 2);
}
// Help line n of the help field at x 41 (negative lines draw nothing).
inline void help_line(const FrontEnd& fe, std::int32_t line) {
    fe.text_field_draw_line(41.0f, fe.ee.read_float(team_ee::kHelpLineY), fe.ee.read32(team_ee::kHelpField),
                            static_cast<std::int16_t>(line), kDrawPriorityNormal);
}
// The five row icons in the grey level, or the row `bright` at 128 and the others at `level`.
void queue_row_icons(const FrontEnd& fe, std::int32_t bright, std::uint8_t bright_level, std::uint8_t level);
// The pilot's three-way setting (0 without a pilot).
std::int32_t three_way_setting(const FrontEnd& fe);

// The weapons a suit can hold: none from suit 34 up, weapons 25 and 26 for suits 28, 29 and 31,
// every weapon 0..26 otherwise.
std::vector<std::int32_t> suit_allowed_weapons(std::int32_t suit);

// Refusal sound and "randomizer: <what> is locked (the randomizer's loadout is kept)".
void log_randomizer_lock(const FrontEnd& fe, const std::string& what);
// Sound 87 and the sub-list of a MASTER MENU kind opened with its count at the cursor (page 3).
void open_master_list(const FrontEnd& fe, std::int32_t kind, std::int32_t count, std::int32_t cursor);
// The sub-list's cursor at `cursor` when it is below its visible rows; page 3.
void open_sublist_at(const FrontEnd& fe, std::int32_t cursor);
// The pilot page's focus on the exit row, with sound 93.
void focus_exit_row(const FrontEnd& fe, std::uint32_t focus);
// The pilot list's scroll and cursor after a pilot has left it for a slot; `row` the list row + 1.
void pilot_list_after_removal(const FrontEnd& fe, std::int32_t row);

}  // namespace mr::team_setup

// TEAM SETUP: the deployment menu's state 9. Three phases (opening fade, running pages, closing
// fade) around three pages: the pilot page (team_setup_pilots.cpp), the loadout page
// (team_setup_loadout.cpp) and a row's sub-list. Everything the player changes goes straight into
// the per-pilot sortie tables; the screen's own state is in EE bytes (team_setup_ee.hpp) and in the
// Game's TeamSetupExtras.
#include "game/frontend/premission_services.hpp"
#include "game/frontend/team_setup_detail.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/machine/frame_words.hpp"

namespace mr {

namespace team_setup {

// Passing -1 as `bright` matches no row, so all five icons get `level`, which is how the pilot
// page draws them evenly. A `bright` of 5 or more also matches none.
void queue_row_icons(const FrontEnd& fe, std::int32_t bright, std::uint8_t bright_level, std::uint8_t level) {
    const std::uint32_t set = main_set(fe);
    for (std::uint32_t j = 0; j < 5; ++j) {
        const std::int32_t icon = static_cast<std::int16_t>(fe.ee.read16(team_ee::kRowIcons + 2 * j));
        grey(fe, set, icon, static_cast<std::int32_t>(j) == bright ? bright_level : level);
        queue(fe, set, icon);
    }
}

// The check for no pilot comes first because the pilot number is an index: -1 cast to unsigned
// would read the byte just before the table.
std::int32_t three_way_setting(const FrontEnd& fe) {
    const std::int32_t p = selected(fe);
    return p < 0 ? 0 : fe.ee.read8(roster_ee::kOptionA + static_cast<std::uint32_t>(p));
}

// The suit >= 34 test returns first with an empty list. Any suit the tests don't name, including a
// negative one, falls through to the full list.
std::vector<std::int32_t> suit_allowed_weapons(std::int32_t suit) {
    std::vector<std::int32_t> out;
    if (suit >= 34) return out;
    if (suit == 28 || suit == 29 || suit == 31) return {25, 26};
    for (std::int32_t w = 0; w < static_cast<std::int32_t>(roster_ee::kWeapons); ++w) out.push_back(w);
    return out;
}

namespace {
// The top is exclusive and the bottom inclusive. With a step of 10 from 21, the level climbs to
// 231; 241 would not be below 240, so that frame only flips the direction. It then falls back to
// 21, where 11 would be too low. Both tests use the wide sum before narrowing to a byte, so the
// stored level can't wrap.
constexpr std::int32_t kBlinkTop = 240, kBlinkBottom = 21;
}  // namespace

// The pulse of the blinking sprites: 10 per frame step up to below 240, then down to 21 or more;
// the level holds on the frame the direction turns.
void blink_step(const FrontEnd& fe) {
    const std::int32_t step = 10 * static_cast<std::int32_t>(fe.ee.read32(kEeFrameStep));
    const std::int32_t level = fe.ee.read8(team_ee::kBlinkLevel);
    if (fe.ee.read8(team_ee::kBlinkFalling) == 0) {
        if (level + step < kBlinkTop)
            fe.ee.write8(team_ee::kBlinkLevel, static_cast<std::uint8_t>(level + step));
        else
            fe.ee.write8(team_ee::kBlinkFalling, 1);
    } else {
        if (level - step >= kBlinkBottom)
            fe.ee.write8(team_ee::kBlinkLevel, static_cast<std::uint8_t>(level - step));
        else
            fe.ee.write8(team_ee::kBlinkFalling, 0);
    }
}

}  // namespace team_setup

using namespace team_setup;

namespace {

constexpr std::uint8_t kPhaseOpening = 0, kPhaseRunning = 1, kPhaseClosing = 2;
// The value returned while the screen remains open, equal to this screen's own state number in the
// deployment menu.
constexpr std::int32_t kStay = 9;

// The row icons' palettes copied into the colour area (entry 14 transparent), and the cycling
// banks' palettes turned by one every other frame.
void row_palettes(const FrontEnd& fe) {
    const std::uint32_t chain = fe.ee.read32(main_set(fe) + 24);
    const std::uint32_t colours = fe.ee.read32(team_ee::kRowColours) + team_ee::kRowPalettes;
    for (std::uint32_t j = 0; j < 5; ++j) {
        const std::int32_t n = static_cast<std::int16_t>(fe.ee.read16(team_ee::kRowIcons + 2 * j));
        const std::uint32_t copy = colours + team_ee::kPaletteSize * j;
        fe.bank_clut_copy(bank_chain_nth(*fe.boot, chain, n), copy);
        // Each palette copy is 64 bytes, 16 entries of 4 bytes, so byte 59 is 14 * 4 + 3, the
        // alpha of entry 14. It has to be written after the copy, which would otherwise overwrite
        // it, and again each frame because the copy is redone each frame.
        fe.ee.write8(copy + 59, 0);
    }
    for (std::uint32_t j = 0; j < 5; ++j) {
        const std::int32_t n = static_cast<std::int16_t>(fe.ee.read16(team_ee::kCycleBanks + 2 * j));
        const std::uint32_t bank = bank_chain_nth(*fe.boot, chain, n);
        // A lookup that gives 0 is skipped, and the low bit of the frame counter limits the turn
        // to even counts.
        if (bank != 0 && (fe.ee.read8(kEeFrameCounter) & 1) == 0) fe.bank_clut_move(bank, 1, 15);
    }
}

// Runs on each frame of the pilot page, so the loadout page is always entered from there with no
// override left. A kind_override of -1 means the sub-list takes its kind from the rows list's
// cursor.
void clear_extras(TeamSetupExtras& x) {
    x.shield_armed = 0;
    x.shield_list_open = 0;
    x.melee_armed = 0;
    x.kind_override = -1;
}

// Returns 1 to leave the screen and 0 to stay; team_setup_lists passes that up to team_setup as
// the exit code.
std::int32_t pilot_page(const FrontEnd& fe, std::uint32_t roster) {
    const std::uint32_t set = main_set(fe);
    queue_set(fe, set);
    queue(fe, set, 3);
    // Read once, before team_setup_pilots runs, so the sprites, the card and the markers of one
    // frame all follow the same focus.
    const bool on_exit = fe.ee.read16(team_ee::kFocus) == 2;
    if (on_exit) {
        fe.sortie_team_display(0, 1);
        apply_layout(fe);
    } else {
        fe.sortie_team_display(three_way_setting(fe), 0);
        apply_layout(fe);
        queue_row_icons(fe, -1, 128, 128);
        for (const std::int32_t n : {49, 51, 32}) queue(fe, set, n);
    }
    queue(fe, set, 30);
    queue(fe, set, 31);
    fe.draw_open_slot_marks();
    queue(fe, set, 25);
    queue(fe, set, 37);
    if (!on_exit) {
        fe.team_setup_pilot_card(roster, 0, 0);
        fe.draw_pilot_new_markers(roster, selected(fe));
    }
    const std::int32_t r = fe.team_setup_pilots(team_ee::kFocus, 0, 0);
    clear_extras(extras(fe));
    if (r == 1) {
        fe.list_reset(work_list(fe, team_ee::kPilotListOffset));
        fe.campaign_status_panel(0);
        return 1;
    }
    // Either result opens the loadout page from the next frame on, with its cursor on the first
    // row.
    if (r == 2 || r == 99) {
        fe.ee.write8(team_ee::kPage, 2);
        fe.list_set_cursor(rows_list(fe), 0);
    }
    fe.campaign_status_panel(0);
    return 0;
}

// Always returns 0, so the screen can't be closed from here: the way out is back to the loadout
// page, when the pilot card reports that it is done.
std::int32_t sub_list_page(const FrontEnd& fe, std::uint32_t roster) {
    const std::uint32_t set = main_set(fe);
    const std::uint32_t rows = rows_list(fe);
    const std::uint32_t sub = sub_list(fe);
    TeamSetupExtras& x = extras(fe);
    queue_set(fe, set);
    queue(fe, set, 3);
    fe.list_input(rows, 0, true);
    // An override of 0 or more wins over the highlighted row, so a sub-list can be of a kind other
    // than the row the cursor stands on.
    const std::int32_t kind = x.kind_override >= 0 ? x.kind_override : static_cast<std::int32_t>(fe.list_cursor(rows));
    if (kind == 0) {
        const auto at = fe.list_cursor(sub);
        // The list's items are s16 values from its start, so cursor 3 reads the item at +6. The
        // other kinds set -1, so no suit preview lingers.
        x.preview_suit = static_cast<std::int16_t>(fe.ee.read16(sub + 2 * at));
    } else {
        x.preview_suit = -1;
    }
    // For kind 1 the cursor row itself is shown as the setting, previewing the choice; the other
    // kinds show the pilot's stored setting.
    fe.sortie_team_display(kind == 1 ? static_cast<std::int32_t>(fe.list_cursor(sub)) : three_way_setting(fe), 0);
    apply_layout(fe);
    for (const std::int32_t n : {49, 26, 32, 51}) queue(fe, set, n);
    fe.draw_open_slot_marks();
    for (const std::int32_t n : {30, 31, 37}) queue(fe, set, n);
    queue_row_icons(fe, kind, 128, 64);
    fe.team_setup_pilots(team_ee::kFocus, 1, 2);
    if (fe.team_setup_pilot_card(roster, 2, kind)) {
        // The override and the preview are dropped along with the page change; a leftover override
        // would decide the kind of the next sub-list opened.
        fe.ee.write8(team_ee::kPage, 2);
        x.shield_list_open = 0;
        x.kind_override = -1;
        x.preview_suit = -1;
    }
    fe.draw_pilot_new_markers(roster, selected(fe));
    fe.campaign_status_panel(0);
    return 0;
}

}  // namespace

// A pre-mission service, when one is present, handles the whole call. Otherwise each call advances
// one frame, returning kStay until the closing fade ends.
std::int32_t FrontEnd::team_setup(std::uint32_t roster) const {
    if (const auto* entry = premission_entry(*this, &PremissionServices::team_setup)) return (*entry)(*this, roster);
    switch (ee.read8(team_ee::kPhase)) {
        case kPhaseOpening:
            if (team_setup_transition(roster, 0, 0)) ee.write8(team_ee::kPhase, kPhaseRunning);
            return kStay;
        case kPhaseRunning: {
            const std::int8_t r = team_setup_lists(roster);
            // The code is sign-extended to 16 bits and kept in EE memory, since the closing phase
            // needs it on later frames, both to pick its picture and to form the return value.
            ee.write16(team_ee::kExitCode, static_cast<std::uint16_t>(static_cast<std::int16_t>(r)));
            if (r != 0) ee.write8(team_ee::kPhase, kPhaseClosing);
            return kStay;
        }
        case kPhaseClosing:
            if (team_setup_transition(roster, ee.read16(team_ee::kExitCode), 2)) {
                // The phase goes back to opening before returning, so the next entry starts with
                // the fade. The result is the stored code's low byte less one: exit code 1 returns
                // 0.
                ee.write8(team_ee::kPhase, kPhaseOpening);
                return static_cast<std::int8_t>(ee.read8(team_ee::kExitCode) - 1);
            }
            return kStay;
        default:
            return kStay;
    }
}

// Called every frame until it returns true. Mode 0 opens and mode 2 closes; any other mode only
// draws the four base sprites and never finishes.
bool FrontEnd::team_setup_transition(std::uint32_t roster, std::uint16_t code, std::int32_t mode) const {
    const std::uint32_t set = main_set(*this);
    const std::uint32_t rows = rows_list(*this);
    // A one-shot flag: the fade and the list set-up run on the first frame only. It is set again
    // when the fade completes, arming the next transition; without that, the closing would never
    // start its own fade.
    if (ee.read8(team_ee::kStartFlag) != 0) {
        ee.write8(team_ee::kStartFlag, 0);
        if (mode == 0) {
            screen_fade(0, 2);
            prepare_sortie_tables();
            list_input(rows, 0, true);
            list_set_cursor_sprite(rows, set, -1, 0, 0);
            list_set_counts(rows, 7, 7);
            list_set_items(rows, {22, 19, 21, 24, 23, 37});
            list_layout(rows, set, 79, 65, 0);
            apply_layout(*this);
            load_pilot_tables();
        } else if (mode == 2) {
            screen_fade(1, 2);
        }
    }
    apply_layout(*this);
    for (const std::int32_t n : {0, 1, 2, 4}) queue(*this, set, n);

    if (mode == 0) {
        // A fresh entry shows the pilot page's look with the row cursor at 0, while a return from
        // SUPPORT shows the loadout look with the cursor at row 4.
        if (ee.read8(team_ee::kBackFromSupport) == 0) {
            help_line(*this, selected(*this) < 0 ? 14 : 13);
            team_setup_backdrop(roster, 2);
            list_set_cursor(rows, 0);
        } else {
            team_setup_backdrop(roster, 1);
            list_set_cursor(rows, 4);
            team_setup_help_line(2);
        }
        if (fade_done(0)) {
            ee.write8(team_ee::kStartFlag, 1);
            return true;
        }
    } else if (mode == 2) {
        // Code 1 comes from the pilot page's exit, so the fade draws that page with the exit
        // focused. Other codes fade out over the loadout look.
        if (code == 1) {
            for (const std::int32_t n : {3, 37, 25, 30, 31}) queue(*this, set, n);
            campaign_status_panel(0);
            help_line(*this, 16);
            // The clip and unclip packets bracket the team display, so their order around it
            // matters.
            queue_packet_word(deploy_ee::kClipPacket, kDrawPriorityNormal);
            sortie_team_display(0, 1);
            queue_packet_word(deploy_ee::kUnclipPacket, kDrawPriorityNormal);
            team_setup_pilots(team_ee::kFocus, 1, 2);
            ee.write8(work_list(*this, team_ee::kPilotListOffset) + ui_lists::kCursor, 2);
        } else {
            team_setup_backdrop(roster, 1);
            // A cursor past row 4 is pulled back to 4 by a direct byte write, which bypasses
            // list_set_cursor and its visible-rows check.
            if (list_cursor(rows) > 4) ee.write8(rows + ui_lists::kCursor, 4);
            team_setup_help_line(2);
        }
        if (fade_done(1)) {
            ee.write8(team_ee::kStartFlag, 1);
            campaign_header(true);
            return true;
        }
    }
    return false;
}

// Kind 1 is the loadout look, with sprite 26 and card argument 0; any other kind gets sprite 25
// and argument 4.
void FrontEnd::team_setup_backdrop(std::uint32_t roster, std::int32_t kind) const {
    const std::uint32_t set = main_set(*this);
    queue_set(*this, set);
    queue(*this, set, 3);
    sortie_team_display(three_way_setting(*this), 0);
    for (const std::int32_t n : {30, 31, 32}) queue(*this, set, n);
    draw_open_slot_marks();
    for (std::int32_t n = 46; n <= 52; ++n) queue(*this, set, n);
    queue(*this, set, 37);
    queue(*this, set, kind == 1 ? 26 : 25);
    team_setup_pilot_card(roster, 0, kind == 1 ? 0 : 4);
    team_setup_pilots(team_ee::kFocus, 1, 2);
    campaign_status_panel(0);
}

// One bit in each of the word's three low nibbles governs a mark, and a clear bit draws it: 0x101
// queues sprite 34 alone.
void FrontEnd::draw_open_slot_marks() const {
    const std::uint16_t word = stage_sortie_word();
    const std::uint32_t set = main_set(*this);
    if ((word & 0x001) == 0) queue(*this, set, 33);
    if ((word & 0x010) == 0) queue(*this, set, 34);
    if ((word & 0x100) == 0) queue(*this, set, 35);
}

// One frame of the running phase: shared sprites, palettes and blink first, then the current page.
// A nonzero return makes team_setup start the closing fade.
std::int8_t FrontEnd::team_setup_lists(std::uint32_t roster) const {
    ee.write16(deploy_ee::kSystemGlyphCount, 0);
    const std::uint32_t set = main_set(*this);
    queue_set(*this, set);
    for (const std::int32_t n : {0, 1, 2, 4}) queue(*this, set, n);
    row_palettes(*this);
    blink_step(*this);

    std::int32_t result = 0;
    switch (ee.read8(team_ee::kPage)) {
        case 0:
            // This frame draws only the shared sprites; the pilot page starts on the next.
            ee.write8(team_ee::kPage, 1);
            break;
        case 1:
            result = pilot_page(*this, roster);
            break;
        case 2:
            result = team_setup_loadout(roster);
            break;
        case 3:
            result = sub_list_page(*this, roster);
            break;
        default:
            break;
    }
    // Done after the page has run, so a bit 8 set earlier is still visible to it. The pilot in the
    // low byte is kept: 0x103 becomes 0x003.
    ee.write32(team_ee::kSelected, ee.read32(team_ee::kSelected) & team_ee::kSelectedKeptBits);
    return static_cast<std::int8_t>(result);
}

}  // namespace mr

// SUPPORT: the deployment menu's state 4, reached from TEAM SETUP's SUPPORT row. Three phases
// (opening fade, running frames, closing fade) around a two-entry menu (arrange, done), the capacity
// gauge and the three lists of support_lists.cpp. Every change goes straight into the selected
// pilot's supply slots; the screen's own state is in EE bytes (support_ee.hpp).
#include "game/frontend/item_tables.hpp"
#include "game/frontend/pilot_roster_detail.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/support_detail.hpp"
#include "game/frontend/team_setup_detail.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/machine/frame_words.hpp"

#include <algorithm>

namespace mr {

namespace support {

namespace {

// Runs the support screen one frame at a time, with a phase byte choosing between the fades and
// support_frame. Within the running phase a mode byte says who has the focus: 0 the menu, 1 the
// supply list, 3 replacing, 4 adding, 5 arranging. support_frame draws the backdrop, gauge and
// menu, calls support_loadout and support_choices with that mode, and then picks the next mode
// from their results. The pilot number and the tab bit share one EE word, which the small
// accessors take apart. The phases hand over through a start flag that each finished fade sets
// again.
constexpr std::uint8_t kSupportOpening = 0, kSupportRunning = 1, kSupportClosing = 2;
constexpr std::int32_t kGaugeSegments = 21;
constexpr std::int32_t kMasterCapacity = 0x7FFF;

// Scroll, cursor, visible rows and item count of a list to 0.
void clear_support_list(const FrontEnd& fe, std::uint32_t list) {
    fe.ee.write16(list + ui_lists::kScroll, 0);
    fe.ee.write8(list + ui_lists::kCursor, 0);
    fe.ee.write8(list + ui_lists::kVisible, 0);
    fe.ee.write8(list + ui_lists::kCount, 0);
}

void clear_list_counts(const FrontEnd& fe) {
    for (const std::uint32_t offset : {support_ee::kMenuOffset, support_ee::kSupplyOffset, support_ee::kSpareOffset})
        clear_support_list(fe, team_setup::work_list(fe, offset));
}

// Whether item_offer_code accepts any id of a tab for the pilot.
bool tab_has_choices(const FrontEnd& fe, std::int32_t pilot, bool class12) {
    // These ranges have to match those support_choices walks; otherwise the arrow to the other tab
    // could lead to an empty list, or be missing for a tab that has items.
    const std::int32_t first = class12 ? 64 : 0, last = class12 ? 158 : 33;
    for (std::int32_t id = first; id <= last; ++id)
        if (fe.item_offer_code(pilot, id) != 0) return true;
    return false;
}

// The main set's sprites 0, 1, 4 and 27; the support set placed by its layout table with its
// sprites 0 and 1, the tabs and sprites 4, 11 and 12.
void queue_support_backdrop(const FrontEnd& fe) {
    const std::uint32_t main = team_setup::main_set(fe);
    const std::uint32_t set = support_set(fe);
    team_setup::queue_set(fe, main);
    for (const std::int32_t n : {0, 1, 4, 27}) team_setup::queue(fe, main, n);
    fe.sprite_set_apply_layout(set, fe.ee.read32(support_ee::kSupportLayoutWord), 2);
    team_setup::queue(fe, set, 0);
    team_setup::queue(fe, set, 1);
    fe.draw_support_tabs();
    for (const std::int32_t n : {4, 11, 12}) team_setup::queue(fe, set, n);
}

}  // namespace

std::uint32_t support_set(const FrontEnd& fe) { return team_setup::main_set(fe) + support_ee::kSupportSetOffset; }
std::uint32_t icon_set(const FrontEnd& fe) { return team_setup::card_block(fe) + support_ee::kIconSetOffset; }
std::uint32_t menu_list(const FrontEnd& fe) { return team_setup::work_list(fe, support_ee::kMenuOffset); }
std::uint32_t supply_list(const FrontEnd& fe) { return team_setup::work_list(fe, support_ee::kSupplyOffset); }
std::int32_t pilot(const FrontEnd& fe) { return fe.ee.read8(support_ee::kWord); }
// Address of the pilot's own run of slots, one byte per slot: at ten slots each, pilot 3 starts 30
// bytes into the table.
std::uint32_t pilot_slots(const FrontEnd& fe) {
    return roster_ee::kSupplyLists + roster_ee::kSupplyListSize * static_cast<std::uint32_t>(pilot(fe));
}
bool class12_tab(const FrontEnd& fe) { return (fe.ee.read32(support_ee::kWord) & support_ee::kTabBit) != 0; }

// Ids in slot order without the empty entries and the zeros. An index into the result is therefore
// a row of the supply list, not a slot number.
std::vector<std::int32_t> used_supplies(const FrontEnd& fe) {
    std::vector<std::int32_t> out;
    const std::uint32_t slots = pilot_slots(fe);
    for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i) {
        const std::uint8_t id = fe.ee.read8(slots + i);
        if (id != kNoItem && id != 0) out.push_back(id);
    }
    return out;
}

}  // namespace support


// Returns true in the one frame in which the closing fade ends, and puts the phase back to opening
// so the screen can be entered again. If a replacement entry is registered it handles the whole
// frame, including the blink step that is otherwise made here.
bool FrontEnd::support_screen(std::uint32_t roster) const {
    if (const auto* entry = premission_entry(*this, &PremissionServices::support_screen)) return (*entry)(*this, roster);
    bool closed = false;
    switch (ee.read8(support_ee::kState)) {
        case support::kSupportOpening:
            if (support_transition(roster, 0)) ee.write8(support_ee::kState, support::kSupportRunning);
            break;
        case support::kSupportRunning:
            if (support_frame(roster)) ee.write8(support_ee::kState, support::kSupportClosing);
            break;
        case support::kSupportClosing:
            if (support_transition(roster, 2)) {
                ee.write8(support_ee::kState, support::kSupportOpening);
                ee.write8(support_ee::kClosed, 1);
                closed = true;
            }
            break;
        default:
            break;
    }
    team_setup::blink_step(*this);
    return closed;
}

// Mode 0 is the opening fade and mode 2 the closing one; the result is true once the fade is done.
// The screen's contents are drawn throughout with mode 0, in which neither the supply list nor the
// choices accept a pick.
bool FrontEnd::support_transition(std::uint32_t roster, std::int32_t mode) const {
    const std::uint32_t menu = support::menu_list(*this);
    // The start flag makes the fade start once, in the first frame of a transition. Finishing sets
    // it again, which arms the next transition; without that the closing fade would not be
    // started.
    if (ee.read8(support_ee::kStartFlag) != 0) {
        ee.write8(support_ee::kStartFlag, 0);
        if (mode == 0) {
            screen_fade(0, 2);
            // The class-0 tab unless only the class-1/2 tab offers something.
            const std::int32_t p = support::pilot(*this);
            const bool class12 = !support::tab_has_choices(*this, p, false) && support::tab_has_choices(*this, p, true);
            const std::uint32_t word = ee.read32(support_ee::kWord);
            ee.write32(support_ee::kWord, class12 ? word | support_ee::kTabBit : word & ~support_ee::kTabBit);
        } else if (mode == 2) {
            screen_fade(1, 2);
            support::clear_list_counts(*this);
        }
    }
    support::queue_support_backdrop(*this);
    list_set_cursor_sprite(menu, support::support_set(*this), -1, 0, 0);
    list_set_counts(menu, 2, 2);
    support_loadout(roster, 0);
    support_choices(roster, 0);
    campaign_status_panel(0);
    // This has to follow the drawing above: support_loadout fills in the row counts and
    // support_choices stores its cursor and scroll, so clearing earlier would leave their values
    // behind for the first running frame.
    support::clear_list_counts(*this);
    ee.write16(support_ee::kChoiceScroll, 0);
    ee.write16(support_ee::kChoiceCursor, 0);

    if (mode == 0) {
        draw_supply_info(ee.read8(support::pilot_slots(*this)));
        support_help_line(1);
        if (fade_done(0)) {
            ee.write8(support_ee::kStartFlag, 1);
            return true;
        }
    } else if (mode == 2) {
        support_help_line(6);
        if (fade_done(1)) {
            ee.write8(support_ee::kStartFlag, 1);
            // Closing also sets a bit in the shared word; the OR keeps the pilot number and the
            // tab.
            ee.write32(support_ee::kWord, ee.read32(support_ee::kWord) | support_ee::kClosedBit);
            return true;
        }
    }
    return false;
}

// The mode is read once at the top, so a change made through set_mode takes effect in the next
// frame and all parts of this frame work with the same one. Returns true when the menu's second
// entry is chosen, which starts the closing fade.
bool FrontEnd::support_frame(std::uint32_t roster) const {
    const std::uint32_t set = support::support_set(*this);
    const std::uint32_t menu = support::menu_list(*this);
    const std::uint32_t supplies = support::supply_list(*this);
    const std::int32_t p = support::pilot(*this);
    const std::uint8_t mode = ee.read8(support_ee::kMode);

    support::queue_support_backdrop(*this);
    list_set_cursor_sprite(menu, set, -1, 0, 0);
    list_set_counts(menu, 2, 2);
    list_set_items(menu, {11, 12});
    list_layout(menu, set, 123, 126, 32);
    sprite_set_apply_layout(set, ee.read32(support_ee::kSupportLayoutWord), 3);

    // The capacity gauge: one segment per unit of capacity, at most 21, lit up to the cost used.
    const std::int32_t cap = supply_capacity(p);
    const std::int32_t used = supply_list_cost(support::pilot_slots(*this));
    // With a capacity of 25 and 6 used, 21 segments are drawn and the first 6 are lit. They are
    // stacked upwards 12 pixels apart, from y 366 to y 126. This must come before support_loadout,
    // which recolours the segments of the supply under the cursor.
    for (std::int32_t k = 0; k < std::min(cap, support::kGaugeSegments); ++k) {
        const std::int32_t n = support::kGaugeSprite + k;
        if (k < used)
            sprite_rgba(set, n, 159, 84, 5, 128);
        else
            sprite_rgba(set, n, 48, 48, 48, 128);
        sprite_move(set, n, 169, 366 - 12 * k);
        team_setup::queue(*this, set, n);
    }

    std::int32_t r = 0, d = 0;
    // The menu listens to the pad in mode 0 alone. In other modes its last input is zeroed before
    // drawing, and r and d stay 0.
    if (mode == 0) {
        r = list_input(menu, 2, false);
        d = list_draw(menu, set, 1);
        list_place_cursor(menu, set, set, 21, 0, -2);
    } else {
        ee.write16(menu + ui_lists::kLastInput, 0);
        list_draw(menu, set, 1);
    }
    const std::int32_t rc = support_loadout(roster, mode);
    const std::int32_t rc2 = support_choices(roster, mode);

    const auto set_mode = [&](std::uint8_t m) { ee.write8(support_ee::kMode, m); };
    bool leave = false;
    switch (mode) {
        case 0:
            // Running off the menu's lower edge enters the supply list at its first row, and the
            // other two results enter it at the last one. The count was set by support_loadout
            // earlier in this frame; an empty list has one row there, which gives cursor 0.
            if (r == kListEdgeTop || r == kListEdgeBottom || r == -13) {
                set_mode(1);
                if (r == kListEdgeBottom)
                    list_set_cursor(supplies, 0);
                else
                    list_set_cursor(supplies, ee.read8(supplies + ui_lists::kCount) - 1);
            } else if (d == 1) {
                std::int32_t class12 = 0;
                for (const std::int32_t id : support::used_supplies(*this))
                    if (item_class(id) == 1 || item_class(id) == 2) ++class12;
                // Arranging needs at least two class-1 or class-2 supplies, as a single one has
                // nothing to change places with.
                if (class12 > 1) {
                    set_mode(5);
                    list_set_cursor(menu, 0);
                    list_set_cursor(supplies, 0);
                    sound_play(ui_lists::kSoundDecide);
                } else {
                    sound_play(ui_lists::kSoundRefuse);
                }
            } else if (d == 2) {
                sound_play(ui_lists::kSoundDecide);
                set_mode(1);
                leave = true;
            } else if (d == -1 || d == -2) {
                // Cancelling in the menu does not leave the screen; it moves the cursor to the
                // second entry, which then has to be chosen.
                list_set_cursor(menu, 1);
                sound_play(ui_lists::kSoundRefuse);
            }
            break;
        case 1:
            if (rc == 1) {
                set_mode(3);
            } else if (rc == 2) {
                set_mode(4);
            } else if (rc == 3) {
                const std::vector<std::int32_t> ids = support::used_supplies(*this);
                const std::int32_t c = team_setup::row_cursor(*this, supplies) % 10;
                if (c >= 0 && c < static_cast<std::int32_t>(ids.size())) {
                    supply_list_remove(ids[static_cast<std::size_t>(c)], support::pilot_slots(*this));
                    const std::int32_t left = static_cast<std::int32_t>(ids.size()) - 1;
                    // If the last row was removed the cursor moves up with the end of the list:
                    // with three rows and the cursor on row 2, left is 2 and the cursor goes to 1.
                    // For a row further up it stays and now points at the supply that followed.
                    if (left > 0 && c >= left) team_setup::set_row_cursor(*this, supplies, c - 1);
                }
            } else if (rc == 4 || rc == kListEdgeTop) {
                set_mode(0);
                list_set_cursor(menu, 1);
            } else if (rc == support::kToMenuTop) {
                set_mode(0);
                list_set_cursor(menu, 0);
                list_place_cursor(menu, set, set, 21, 0, -2);
            }
            team_setup::queue(*this, set, 29);
            break;
        case 3:
        case 4:
            // Covers a cancel, a completed replacement and a tab with nothing to offer, and in
            // each case the focus returns to the supply list. After an addition the result is 0
            // and mode 4 goes on.
            if (rc2 == -1) set_mode(1);
            break;
        case 5:
            if (support_arrange()) {
                set_mode(0);
                list_set_cursor(menu, 0);
            }
            break;
        default:
            break;
    }

    // Palette cycling of four banks every fourth frame.
    if ((ee.read32(kEeFrameCounter) & 3) == 0) {
        const std::uint32_t chain = ee.read32(set + 24);
        for (const std::int32_t n : {21, 22, 23, 7}) {
            // A result of 0 means the chain has no such bank, and it is skipped.
            const std::uint32_t bank = bank_chain_nth(*boot, chain, n);
            if (bank != 0) bank_clut_move(bank, 1, 15);
        }
    }
    support_help_line(leave ? 6 : mode);
    campaign_status_panel(0);
    return leave;
}

void FrontEnd::support_help_line(std::int32_t mode) const {
    std::int32_t line = 46;
    switch (mode) {
        case 0:
            line = 38 + static_cast<std::int32_t>(team_setup::row_cursor(*this, support::menu_list(*this)));
            break;
        case 1:
            line = 37;
            break;
        case 3:
            line = 45;
            break;
        case 5:
            line = 40;
            break;
        case 6:
            line = 39;
            break;
        default:
            break;
    }
    text_field_draw_line(41.0f, ee.read_float(support_ee::kHelpLineY), ee.read32(team_ee::kHelpField),
                         static_cast<std::int16_t>(line), kDrawPriorityNormal);
}

void FrontEnd::draw_support_tabs() const {
    const std::uint32_t set = support::support_set(*this);
    // With t = 0 sprite 2 is bright and sprite 3 dim; with t = 1 the expressions 2 + t and 3 - t
    // exchange the two.
    const std::int32_t t = support::class12_tab(*this) ? 1 : 0;
    team_setup::grey(*this, set, 2 + t, 128);
    team_setup::grey(*this, set, 3 - t, 64);
    team_setup::queue(*this, set, 2 + t);
    team_setup::queue(*this, set, 3 - t);
}

bool FrontEnd::support_other_tab_has_choices() const {
    return support::tab_has_choices(*this, support::pilot(*this), !support::class12_tab(*this));
}

std::int32_t FrontEnd::supply_count() const { return static_cast<std::int32_t>(support::used_supplies(*this).size()); }

// A pilot number out of range has no capacity at all. Next comes the randomizer's own allowance
// when it is enabled and active, then the pilot's normal band value. The master setting overrides
// both with 32767, and it also counts when the randomizer itself is not enabled. The settings
// pointer can be null, so it is tested before each use.
std::int32_t FrontEnd::supply_capacity(std::int32_t p) const {
    if (p < 0 || p >= static_cast<std::int32_t>(roster_ee::kPilots)) return 0;
    const RandomizerSettings* settings = roster_detail::randomizer(*this);
    const bool master = settings != nullptr && settings->cheat_master;
    if (settings != nullptr && settings->enabled && game->supply_allowance().active)
        return master ? support::kMasterCapacity : game->supply_allowance().space[static_cast<std::size_t>(p)];
    if (master) return support::kMasterCapacity;
    return pilot_band_byte(p, roster_ee::kBandCapacity);
}

}  // namespace mr

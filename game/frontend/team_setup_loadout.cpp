// TEAM SETUP's loadout page: five row icons for the selected pilot (suit, three-way setting,
// four-way setting, weapon, SUPPORT), the pilot card and a help line; L1 and L2 cycle through the
// pilots. On top of the console screen: the randomizer's lock on the rows that would undo its
// roll, and with the MASTER MENU cheat full suit and weapon lists and two extra rows (shield and
// melee class) reached by pad or mouse.
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/team_setup_detail.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/machine/pad_work_area.hpp"

#include <algorithm>
#include <cstdio>

namespace mr {

using namespace team_setup;

namespace {

// Each frame the loadout step queues the page, reads mouse and pad, draws the pilot card and only
// then acts on the decision, so the card shows the values from before it. The roster, the lists
// and the page byte live in console memory behind fe.ee, while the armed flags, the kind override
// and the suit preview sit in TeamSetupExtras. A decision leaves as page 3 for an opened list or
// page 1 for the way back; SUPPORT alone leaves as return value 5. The card, the portrait and the
// help line read the same cursors, and their type argument tells them which page is asking.
constexpr std::int32_t kShieldKind = 6, kMeleeKind = 7;
constexpr std::uint32_t kRankPrim = 70;
constexpr std::uint64_t kRankRegisters = 62801;
// The weapon sub-list's position (row kind 3), which the shield list's log line names.
constexpr std::uint32_t kWeaponListPoint = team_ee::kSubListPoints + 4 * 3;

// Both edges belong to the box: for kShieldBox x 187 and x 280 hit, while 186 and 281 miss.
struct Box {
    std::int32_t x0, x1, y0, y1;
    bool holds(const GameMouse& m) const { return m.x >= x0 && m.x <= x1 && m.y >= y0 && m.y <= y1; }
};
constexpr Box kShieldBox{187, 280, 286, 383};
constexpr Box kMeleeBox{500, 609, 160, 209};

// The roster tables are byte arrays with one entry per pilot. The callers check p first, because
// -1 wraps in the unsigned sum and would read the byte before the table.
std::uint8_t pilot_byte(const FrontEnd& fe, std::uint32_t table, std::int32_t p) {
    return fe.ee.read8(table + static_cast<std::uint32_t>(p));
}

// Step 12's shield row: refused for a two-handed weapon, else its 17-entry list at the pilot's shield.
void decide_shield(const FrontEnd& fe, std::int32_t p) {
    const std::uint8_t weapon = pilot_byte(fe, roster_ee::kWeapon, p);
    if (weapon == 9 || weapon == 10) {
        fe.sound_play(ui_lists::kSoundRefuse);
        fe.message(bounded<200>("experimental shield: pilot %d weapon %02X is two-handed (no shield in a mission, "
                          "FUN_001cc0e8); list refused",
                          p, weapon));
        return;
    }
    fe.sound_play(ui_lists::kSoundDecide);
    TeamSetupExtras& x = extras(fe);
    const std::uint32_t sub = sub_list(fe);
    const std::uint8_t shield = pilot_byte(fe, roster_ee::kShield, p);
    x.shield_list_open = 1;
    // The row cursor knows just the five ordinary rows, so the override is what marks the open
    // list as the shield's. The help line of type 3 reads it and stays silent.
    x.kind_override = kShieldKind;
    x.shield_at_opening = shield;
    fe.list_reset(sub);
    fe.list_set_counts(sub, 17, 5);
    // A stored byte above 16 has no entry among the 17 and opens the list at entry 0: 12 stays 12,
    // 40 becomes 0. Five entries are visible, so entry 12 lies outside the first window, which is
    // why the scroll call follows the cursor.
    const std::uint32_t at = shield > 16 ? 0 : shield;
    set_row_cursor(fe, sub, static_cast<std::int32_t>(at));
    fe.list_scroll_to_cursor(sub);
    const auto point = [&](std::uint32_t a) { return static_cast<std::int32_t>(ui_lists::s16(fe.ee.read16(a))); };
    fe.message(bounded<200>("experimental shield: list opened for pilot %d suit %02X on shield %u (rows at %d, %d)", p,
                      pilot_byte(fe, roster_ee::kSuit, p), at, point(kWeaponListPoint),
                      point(kWeaponListPoint + 2) + 49));
    fe.ee.write8(team_ee::kPage, 3);
}

// Step 12's melee row: classes 0..5 without one of 2 and 3, which share an entry.
void decide_melee(const FrontEnd& fe, std::int32_t p) {
    fe.sound_play(ui_lists::kSoundDecide);
    extras(fe).kind_override = kMeleeKind;
    const std::uint32_t sub = sub_list(fe);
    fe.list_reset(sub);
    const std::uint8_t cls = pilot_byte(fe, roster_ee::kMelee, p);
    // Leaving out the twin that the pilot does not have keeps the current class in the list: class
    // 2 gives 0, 1, 2, 4, 5 and any other class gives 0, 1, 3, 4, 5.
    const std::int32_t left_out = cls == 2 ? 3 : 2;
    std::vector<std::int32_t> classes;
    for (std::int32_t k = 0; k <= 5; ++k)
        if (k != left_out) classes.push_back(k);
    fe.list_set_items(sub, classes);
    fe.list_set_counts(sub, 5, 6);
    // The cursor is a position and not a class: class 4 stands at position 3, since one class
    // before it is left out. A byte above 5 is not found and starts at the top.
    const auto at = std::find(classes.begin(), classes.end(), static_cast<std::int32_t>(cls));
    set_row_cursor(fe, sub, at == classes.end() ? 0 : static_cast<std::int32_t>(at - classes.begin()));
    fe.list_scroll_to_cursor(sub);
    fe.ee.write8(team_ee::kPage, 3);
}

// L2 the next pilot of the cycle table (the first when none is selected), L1 the previous one.
void cycle_pilot(const FrontEnd& fe, std::uint16_t pressed) {
    const std::int32_t count = fe.ee.read8(roster_ee::kOrderedCount);
    // An empty table must return before the index arithmetic, where L1 at position 0 would store
    // count - 1 = -1 as byte 255 and then read far past the table's start.
    if (count == 0 || (pressed & (pad_button::kL1 | pad_button::kL2)) == 0) return;
    std::int32_t at = fe.ee.read8(roster_ee::kOrderedCursor);
    // With four pilots L2 at position 3 wraps to 0 and L1 at 0 wraps to 3. L2 wins when both are
    // pressed. With no pilot selected L1 still steps back from the stored position, while L2
    // starts over at 0.
    if ((pressed & pad_button::kL2) != 0) at = selected(fe) < 0 || at + 1 >= count ? 0 : at + 1;
    else at = at == 0 ? count - 1 : at - 1;
    fe.sound_play(ui_lists::kSoundMove);
    fe.ee.write8(roster_ee::kOrderedCursor, static_cast<std::uint8_t>(at));
    // The table byte is read as signed, so 255 would reach select as -1, the value for no pilot.
    select(fe, static_cast<std::int8_t>(fe.ee.read8(roster_ee::kOrderedPilots + static_cast<std::uint32_t>(at))));
}

// A row decision (1..5 = row + 1) for pilot p; 5 when SUPPORT opens.
std::int32_t decide_row(const FrontEnd& fe, std::int32_t d, std::int32_t p, std::uint16_t pressed, bool locked,
                        bool master) {
    const std::uint32_t sub = sub_list(fe);
    const std::uint32_t word = fe.ee.read32(fe.roster_pilot_address(p));
    // Total and visible count are equal here, so these short lists need no scrolling. The cursor
    // position is passed on as it is, and each caller answers for its range.
    const auto open_counted = [&](std::int32_t count, std::int32_t at) {
        fe.sound_play(ui_lists::kSoundDecide);
        fe.list_reset(sub);
        fe.list_set_counts(sub, count, count);
        open_sublist_at(fe, at);
    };
    switch (d) {
        case 1: {
            const std::uint8_t suit = pilot_byte(fe, roster_ee::kSuit, p);
            // The caller never sets locked together with master, so the order of these two
            // branches does not matter.
            if (locked) {
                log_randomizer_lock(fe, "the suit list");
            } else if (master) {
                // The full list holds suits 0 to 29; a larger stored byte opens it at 0.
                open_master_list(fe, 0, 30, suit < 30 ? suit : 0);
            } else {
                std::uint8_t first = 0, second = 0;
                // Fewer than two bands leave nothing to choose between. With two, the list opens
                // on its second entry when the pilot's alternate flag is set, else on the first.
                if (fe.pilot_rank_bands(p, first, second) < 2) fe.sound_play(ui_lists::kSoundRefuse);
                else open_counted(2, (word & roster_ee::kAltFlag) != 0 ? 1 : 0);
            }
            break;
        }
        case 2:
            // The three-way setting needs a flag in the pilot's roster word. The four-way setting
            // below has no such condition, and neither of the two is held by the randomizer's
            // lock.
            if ((word & roster_ee::kSecondOption) != 0) open_counted(3, pilot_byte(fe, roster_ee::kOptionA, p));
            else fe.sound_play(ui_lists::kSoundRefuse);
            break;
        case 3:
            open_counted(4, pilot_byte(fe, roster_ee::kOptionB, p));
            break;
        case 4: {
            if (locked) {
                log_randomizer_lock(fe, "the weapon list");
            } else if (master) {
                const auto allowed = suit_allowed_weapons(pilot_byte(fe, roster_ee::kSuit, p));
                // Without an allowed weapon there would be a list of zero entries with a cursor on
                // it, so the row is refused before the list is touched.
                if (allowed.empty()) {
                    fe.sound_play(ui_lists::kSoundRefuse);
                } else {
                    const auto at = std::find(allowed.begin(), allowed.end(),
                                              static_cast<std::int32_t>(pilot_byte(fe, roster_ee::kWeapon, p)));
                    // The list is addressed by position among the allowed weapons. If a suit
                    // allowed weapons 2, 5 and 9, a pilot holding 9 would open it at position 2; a
                    // weapon outside the set opens it at 0.
                    open_master_list(fe, 3, static_cast<std::int32_t>(allowed.size()),
                                     at == allowed.end() ? 0 : static_cast<std::int32_t>(at - allowed.begin()));
                }
            } else {
                std::int32_t n = 0;
                for (std::int32_t w = 0; w < static_cast<std::int32_t>(roster_ee::kWeapons); ++w)
                    if (fe.pilot_weapon_allowed(p, w) != 0) ++n;
                // A single allowed weapon is already the one in use, so a list is worth opening
                // from two upwards. The count must match the list that weapon_list_index counts
                // in, hence the test per pilot and weapon.
                if (n < 2) fe.sound_play(ui_lists::kSoundRefuse);
                else open_counted(n, fe.weapon_list_index(p));
            }
            break;
        }
        case 5:
            // SUPPORT alone asks for Cross among this frame's buttons. A decision that came
            // without it ends here with no sound and result 0.
            if ((pressed & pad_button::kCross) == 0) break;
            // An active supply allowance lifts the lock for this row, so a randomized loadout can
            // still reach the SUPPORT screen.
            if (locked && !fe.require_game("TEAM SETUP").supply_allowance().active) {
                log_randomizer_lock(fe, "the SUPPORT screen");
                break;
            }
            fe.sound_play(ui_lists::kSoundDecide);
            fe.load_pilot_tables();
            // The page byte stays untouched: the caller learns of the change from the 5, after the
            // pilot tables have been loaded.
            return 5;
        default:
            break;
    }
    return 0;
}

}  // namespace

namespace team_setup {

// The refuse sound is part of this call, so callers add none of their own.
void log_randomizer_lock(const FrontEnd& fe, const std::string& what) {
    fe.sound_play(ui_lists::kSoundRefuse);
    fe.message("randomizer: " + what + " is locked (the randomizer's loadout is kept)");
}

// The kind chooses the number of visible rows and nothing else: 0 gives 7, 3 and 7 give 6, the
// others 5. It does not set the kind override, and at must already lie below count, since no clamp
// follows.
void open_master_list(const FrontEnd& fe, std::int32_t kind, std::int32_t count, std::int32_t at) {
    fe.sound_play(ui_lists::kSoundDecide);
    const std::uint32_t sub = sub_list(fe);
    fe.list_reset(sub);
    fe.list_set_counts(sub, count, kind == 0 ? 7 : kind == 3 || kind == 7 ? 6 : 5);
    set_row_cursor(fe, sub, at);
    fe.list_scroll_to_cursor(sub);
    fe.ee.write8(team_ee::kPage, 3);
}

// The list must have been reset and given its counts before, as open_counted does; this step just
// places the cursor and turns the page.
void open_sublist_at(const FrontEnd& fe, std::int32_t at) {
    fe.list_set_cursor(sub_list(fe), at);
    fe.ee.write8(team_ee::kPage, 3);
}

}  // namespace team_setup

std::int32_t FrontEnd::team_setup_loadout(std::uint32_t roster) const {
    Game& g = require_game("TEAM SETUP");
    const RandomizerSettings& settings = g.options().randomizer;
    const bool master = settings.cheat_master;
    // The cheat lifts the lock: with both switched on, locked is false and the full lists open.
    const bool locked = settings.enabled && !master;
    TeamSetupExtras& x = g.team_setup_extras;
    const std::uint32_t set = main_set(*this);
    const std::uint32_t rows = rows_list(*this);
    const std::uint8_t level = blink(*this);
    const std::int32_t p = selected(*this);

    // 1-3: the extra rows' colours, the page and the rows.
    grey(*this, set, 51, x.shield_armed != 0 ? level : 128);
    grey(*this, set, 49, x.melee_armed != 0 ? level : 128);
    // The card drawn further down takes a preview suit of 0 or more in place of the roster's, so a
    // preview left by the suit list must be cleared before it.
    x.preview_suit = -1;
    queue_set(*this, set);
    queue(*this, set, 3);
    sortie_team_display(three_way_setting(*this), 0);
    apply_layout(*this);
    for (const std::int32_t n : {49, 26, 32, 51}) queue(*this, set, n);
    draw_open_slot_marks();
    for (const std::int32_t n : {30, 31, 37}) queue(*this, set, n);
    list_set_cursor_sprite(rows, set, -1, 0, 0);
    list_set_counts(rows, 5, 5);
    list_set_items(rows, {22, 24, 23, 19, 21, 37});
    list_layout(rows, set, 79, 65, 0);

    // 4: the MASTER MENU's extra rows, by mouse and pad.
    const std::uint16_t pressed = pad_buttons();
    bool shield_decided = false, melee_decided = false;
    if (!master) {
        // Clearing the flags each frame matters when the cheat is switched off with an extra row
        // armed: a flag left set would keep the five ordinary rows without input.
        x.shield_armed = 0;
        x.melee_armed = 0;
    } else {
        bool clicked = false;
        GameMouse& mouse = g.mouse();
        if (mouse.clicks > 0) {
            // The clicks are used up even when they hit neither box or no pilot is selected, so an
            // old click cannot fire on a later frame.
            mouse.clicks = 0;
            if (p >= 0 && kShieldBox.holds(mouse)) {
                // The weapon row is the neighbour from which the pad arms the shield row. Moving
                // the cursor there gives a click the same state, so leaving the extra row ends on
                // the right icon.
                if (x.shield_armed == 0) set_row_cursor(*this, rows, 3);
                x.shield_armed = 1;
                x.melee_armed = 0;
                // A click arms and decides in one frame, while the pad needs one press to arm and
                // another to decide. The clicked flag also keeps this frame's buttons from
                // disarming the row again.
                shield_decided = clicked = true;
            } else if (p >= 0 && kMeleeBox.holds(mouse)) {
                if (x.melee_armed == 0) set_row_cursor(*this, rows, 4);
                x.melee_armed = 1;
                x.shield_armed = 0;
                melee_decided = clicked = true;
            }
        }
        if (!clicked) {
            const bool sideways = (pressed & (pad_button::kLeft | pad_button::kRight)) != 0;
            if (x.shield_armed != 0) {
                if ((pressed & pad_button::kUp) != 0) {
                    x.shield_armed = 0;
                    sound_play(ui_lists::kSoundMove);
                } else if ((pressed & (pad_button::kDown | pad_button::kCross)) != 0) {
                    shield_decided = true;
                } else if (sideways) {
                    // No sound is played here because the same press goes on to the ordinary rows:
                    // armed is false by the time list_input_lr is chosen.
                    x.shield_armed = 0;
                }
            } else if (x.melee_armed != 0) {
                if ((pressed & pad_button::kDown) != 0) {
                    x.melee_armed = 0;
                    sound_play(ui_lists::kSoundMove);
                } else if ((pressed & (pad_button::kUp | pad_button::kCross)) != 0) {
                    melee_decided = true;
                } else if (sideways) {
                    x.melee_armed = 0;
                }
            } else if ((pressed & pad_button::kCross) == 0) {
                // The pad arms the shield row with Down from row 3 and the melee row with Up from
                // row 4. The test for Cross around it leaves a frame with both presses to the
                // ordinary row's decision.
                const std::int32_t row = row_cursor(*this, rows);
                if (row == 3 && (pressed & pad_button::kDown) != 0) x.shield_armed = 1;
                else if (row == 4 && (pressed & pad_button::kUp) != 0) x.melee_armed = 1;
                if (x.shield_armed != 0 || x.melee_armed != 0) {
                    sound_play(ui_lists::kSoundMove);
                    ee.write16(rows + ui_lists::kLastInput, 0);
                }
            }
        }
    }
    const bool armed = x.shield_armed != 0 || x.melee_armed != 0;

    // 5-7: the rows' input and decision, the pilot page behind.
    std::int32_t r = 0;
    // While an extra row is armed the list sees Triangle and nothing else, so the row cursor stays
    // put and the way back still works through list_draw.
    if (!armed) r = list_input_lr(rows, 3);
    else ee.write16(rows + ui_lists::kLastInput, pressed & pad_button::kTriangle);
    apply_layout(*this);
    // The 8 matches none of the cases tested later. A 0 would let L1 or L2 change the pilot in the
    // same frame, and 1 to 5 would decide an ordinary row as well.
    const std::int32_t d = shield_decided || melee_decided ? 8 : list_draw(rows, set, 2);
    // This call also rebuilds the pilot list, which sync_pilot_focus searches further down, so it
    // has to come before that.
    team_setup_pilots(team_ee::kFocus, 1, 2);

    // 8-11: the highlight, the card, the cycle marks and the row cursors.
    const std::int32_t row = row_cursor(*this, rows);
    if (!armed) {
        // Offset 56 is entry 14 of the row's palette at four bytes an entry. Its three colour
        // bytes take the blink level and the fourth stays at 128. The row is read after the input,
        // so the highlight follows a move at once.
        const std::uint32_t entry = ee.read32(team_ee::kRowColours) + team_ee::kRowPalettes + team_ee::kPaletteSize * static_cast<std::uint32_t>(row) + 56;
        for (std::uint32_t k = 0; k < 3; ++k) ee.write8(entry + k, level);
        ee.write8(entry + 3, 128);
    }
    queue_row_icons(*this, armed ? -1 : row, level, 64);
    team_setup_pilot_card(roster, 1, x.shield_armed != 0 ? kShieldKind : x.melee_armed != 0 ? kMeleeKind : row);
    place(*this, set, 61, 188, 95);
    grey(*this, set, 58, level);
    grey(*this, set, 59, level);
    place(*this, set, 58, 188, 67);
    place(*this, set, 59, 188, 123);
    sync_pilot_focus(team_ee::kFocus);
    // The cursors blink against the highlight: level 64 gives 176 and level 128 gives 112.
    const auto cursor_grey = static_cast<std::uint8_t>(240 - level);
    grey(*this, set, 67, cursor_grey);
    grey(*this, set, 66, cursor_grey);
    // Each row has eight bytes, two x and y pairs of signed halfwords: k 0 and 1 place sprite 67,
    // k 2 and 3 sprite 66. The second pair of row 3 starts at 8 * 3 + 4 = 28.
    const auto table = [&](std::int32_t at_row, std::uint32_t k) {
        return static_cast<std::int32_t>(ui_lists::s16(ee.read16(team_ee::kRowCursors + 8 * static_cast<std::uint32_t>(at_row) + 2 * k)));
    };
    if (x.melee_armed != 0) {
        place(*this, set, 67, 473, 153);
        place(*this, set, 66, 601, 153);
    } else if (x.shield_armed != 0) {
        // The shield row has no entry in the table and borrows the weapon row's, 103 lower. That
        // is the same distance as between the card's weapon sprite at 222 and its shield sprite at
        // 325.
        place(*this, set, 67, table(3, 0), table(3, 1) + 103);
        place(*this, set, 66, table(3, 2), table(3, 3) + 103);
    } else {
        place(*this, set, 67, table(row, 0), table(row, 1));
        if (row != 4) place(*this, set, 66, table(row, 2), table(row, 3));
    }

    // 12-13: the extra rows' decisions, then the rows'.
    if (p >= 0 && shield_decided) decide_shield(*this, p);
    else if (p >= 0 && melee_decided) decide_melee(*this, p);
    std::int32_t result = 0;
    if (r == kListEdgeTop) {
        ee.write8(team_ee::kPage, 1);
    } else if (d == 0) {
        cycle_pilot(*this, pressed);
    } else if (d >= 1 && d <= 5) {
        // Without a selected pilot a decision is dropped silently, since each case of decide_row
        // indexes the roster by pilot.
        if (p >= 0) result = decide_row(*this, d, p, pressed, locked, master);
    } else if (d == -1 || d == -2) {
        sound_play(ui_lists::kSoundRefuse);
        ee.write8(team_ee::kPage, 1);
    }

    // 14.
    draw_pilot_new_markers(roster, p);
    team_setup_help_line(2);
    campaign_status_panel(0);
    return result;
}

// Type 1 is the loadout page, which shows the row's list without input; type 2 is the open list,
// and there alone the result can be true. Without a pilot just the first supply row is drawn.
bool FrontEnd::team_setup_pilot_card(std::uint32_t roster, std::int32_t type, std::int32_t kind) const {
    const std::uint32_t set = main_set(*this);
    const std::uint32_t card = card_block(*this);
    const std::uint8_t level = blink(*this);
    const std::uint8_t c = type == 0 ? 128 : kind == 4 ? level : 64;
    const std::int32_t p = selected(*this);
    if (p < 0) {
        grey(*this, set, 54, c);
        place(*this, set, 54, 530, 229);
        return false;
    }
    const std::uint32_t sub = sub_list(*this);
    const auto sub_item = [&] {
        return static_cast<std::int32_t>(ui_lists::s16(ee.read16(sub + 2 * static_cast<std::uint32_t>(row_cursor(*this, sub)))));
    };

    // Weapon, shield and melee class.
    const std::uint32_t card_set = card + team_ee::kCardSet;
    std::int32_t w = pilot_byte(*this, roster_ee::kWeapon, p);
    if (type == 2 && kind == 3) w = sub_item();
    // The card's sprites are packed: weapons 0 to 26, the two-handed mark 27, shields 1 to 16 at
    // 28 to 43, then the second sprites of weapons at 44 to 70 and of shields at 71 to 87. An
    // unchecked weapon 27 would therefore show shield sprites.
    const std::int32_t shown = w > 26 ? 0 : w;
    place(*this, card_set, shown, 217, 222);
    place(*this, card_set, shown + 44, 216, 253);
    // The test uses the weapon under the list cursor, so moving onto a two-handed one replaces the
    // shield before anything is decided.
    if (w == 9 || w == 10) {
        place(*this, card_set, 27, 217, 326);
    } else {
        std::int32_t s = pilot_byte(*this, roster_ee::kShield, p);
        if (type == 2 && kind == kShieldKind) s = row_cursor(*this, sub);
        if (s > 16) s = 0;
        if (s != 0) place(*this, card_set, 27 + s, 217, 325);
        place(*this, card_set, 71 + s, 216, 356);
    }
    if (!(kind == kMeleeKind && type != 0)) {
        static constexpr std::int32_t kMeleeSprites[6] = {88, 89, 90, 90, 91, 92};
        const std::uint8_t cls = pilot_byte(*this, roster_ee::kMelee, p);
        place(*this, card_set, cls <= 5 ? kMeleeSprites[cls] : 0, 536, 173);
    }

    // Supplies: one row per used slot, the last row's sprite 54, and their icons.
    const std::uint32_t slots = roster_ee::kSupplyLists + roster_ee::kSupplyListSize * static_cast<std::uint32_t>(p);
    std::vector<std::int32_t> used;
    for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i) {
        const std::uint8_t id = ee.read8(slots + i);
        // Both 0 and 255 mark an unused slot. Gaps close up, because the rows below count the
        // entries kept and not the slot numbers.
        if (id != 255 && id != 0) used.push_back(id);
    }
    const auto n = static_cast<std::int32_t>(used.size());
    const std::uint32_t chain = ee.read32(set + 24);
    const std::uint32_t colours = ee.read32(team_ee::kRowColours);
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint32_t copy = colours + team_ee::kSupplyPalettes + team_ee::kPaletteSize * k;
        // The palette is copied afresh on each call and before the blink is written into it, so
        // the blink leaves no trace once the cursor is off the SUPPORT row.
        bank_clut_copy(bank_chain_nth(*boot, chain, 53 + static_cast<std::int32_t>(k)), copy);
        if (kind == 4) {
            for (std::uint32_t b = 0; b < 3; ++b) ee.write8(copy + 56 + b, level);
            ee.write8(copy + 59, 128);
        }
    }
    // Three supplies give sprites 82 and 83 at y 229 and 243 and the closing sprite 54 at 257.
    // With none the closing sprite stays at 229, thanks to the max below.
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        grey(*this, set, 82 + i, c);
        place(*this, set, 82 + i, 530, 229 + 14 * i);
    }
    grey(*this, set, 54, c);
    place(*this, set, 54, 530, 229 + 14 * std::max(n - 1, 0));
    const std::uint32_t icons = card + team_ee::kSupplyIconSet;
    std::int32_t drawn = 0;
    for (const std::int32_t id : used) {
        const std::int32_t icon = supply_icon(id);
        // The unsigned comparison drops negative icon numbers along with those from kNoSupplyIcon
        // up.
        if (static_cast<std::uint32_t>(icon) >= static_cast<std::uint32_t>(team_ee::kNoSupplyIcon)) continue;
        place(*this, icons, icon, 535, 229 + 14 * drawn++);
    }

    // Settings and suit.
    const std::uint32_t settings_set = card + team_ee::kSettingsSet;
    const TeamSetupExtras& x = extras(*this);
    // This set is packed too: 37 to 66 for the 30 suits, 67 to 70 for the four-way setting and 71
    // to 73 for the three-way one. None of the values is clamped here.
    place(*this, settings_set, 67 + pilot_byte(*this, roster_ee::kOptionB, p), 541, 81);
    place(*this, settings_set, 71 + pilot_byte(*this, roster_ee::kOptionA, p), 451, 79);
    place(*this, settings_set, 37 + (x.preview_suit >= 0 ? x.preview_suit : pilot_byte(*this, roster_ee::kSuit, p)), 361, 80);
    draw_pilot_portrait(static_cast<std::int8_t>(p));

    // Kinds 6 and 7 have no row of their own and pass through; any other kind is taken anew from
    // the row cursor, whatever the caller gave.
    if (kind != kShieldKind && kind != kMeleeKind) kind = row_cursor(*this, rows_list(*this));
    if (type == 1) {
        team_setup_sublist(roster, kind, 0);
        return false;
    }
    if (type == 2) return team_setup_sublist(roster, kind, 1) != 0;
    return false;
}

void FrontEnd::draw_pilot_portrait(std::int8_t pilot) const {
    const std::uint32_t portraits = card_block(*this) + team_ee::kPortraitSet;
    std::int16_t a = 0, b = 0;
    pilot_face_sprites(pilot, a, b);
    place(*this, portraits, a, 257, 112);
    place(*this, portraits, b, 252, 63);
    const std::int32_t i = ui_lists::s16(ee.read16(team_ee::kRankIndex + 2 * static_cast<std::uint32_t>(static_cast<std::uint8_t>(pilot))));
    std::uint32_t rank = 7;
    // An index above 29 has no statistic and keeps rank 7, and a statistic above 7 is cut to 7.
    // The rank then picks three colour bytes, so rank 2 starts at offset 6.
    if (i <= 29) rank = std::min<std::uint32_t>(ee.read8(roster_ee::kStatistic + static_cast<std::uint32_t>(i)), 7);
    const std::uint32_t packet = ee.read32(team_ee::kRankPacket);
    const std::uint32_t colour = team_ee::kRankColours + 3 * rank;
    // The same packet is filled again on each call, so it is rewound first and closed before it is
    // queued.
    packet_rewind(packet);
    prim_packet_begin(*boot, packet, kRankPrim, false);
    prim_packet_rect(*boot, packet, 3072, 2320, 3168, 2672, ee.read8(colour), ee.read8(colour + 1), ee.read8(colour + 2), 128);
    prim_packet_end(*boot, packet, kRankRegisters);
    queue_packet_word(team_ee::kRankPacket, kDrawPriorityNormal);
}

// Puts the pilot page's focus on the selected pilot, in a sortie slot or in the pilot list, so
// that returning there finds the cursor on that pilot. With none selected nothing changes.
void FrontEnd::sync_pilot_focus(std::uint32_t focus) const {
    const std::int32_t p = selected(*this);
    // An empty slot holds no pilot, also when none is selected.
    std::int32_t slot = -1;
    for (std::int32_t s = 0; s < static_cast<std::int32_t>(roster_ee::kSortieSlotCount); ++s)
        if (p >= 0 && ee.read8(roster_ee::kSortieSlots + static_cast<std::uint32_t>(s)) == p) slot = s;
    if (slot < 0) {
        if (p < 0) return;
        ee.write16(focus, 1);
        const std::uint32_t pilots = work_list(*this, team_ee::kPilotListOffset);
        std::int32_t index = 0;
        for (std::int32_t j = 0; j < static_cast<std::int32_t>(roster_ee::kPilots); ++j)
            if (ui_lists::s16(ee.read16(team_ee::kPilotList + 2 * static_cast<std::uint32_t>(j))) == p) index = j;
        set_row_cursor(*this, pilots, index);
        // The row cursor counts from the start of the list, so the scroll must follow it: index 10
        // gives scroll 3, with rows 3 to 10 visible and the pilot on the last. Up to index 7 no
        // scroll is needed.
        ee.write16(pilots + ui_lists::kScroll, static_cast<std::uint16_t>(index >= 8 ? index - 7 : 0));
        return;
    }
    ee.write16(focus, 0);
    list_set_cursor(work_list(*this, team_ee::kSlotsOffset), slot);
}

void FrontEnd::team_setup_help_line(std::int32_t type) const {
    const std::int32_t p = selected(*this);
    const TeamSetupExtras& x = extras(*this);
    const std::uint32_t rows = rows_list(*this);
    const std::uint32_t sub = sub_list(*this);
    const std::int32_t row = row_cursor(*this, rows);
    const auto item = [&] {
        return static_cast<std::int32_t>(ui_lists::s16(ee.read16(sub + 2 * static_cast<std::uint32_t>(row_cursor(*this, sub)))));
    };
    // Any type or row without a case passes -1 on to help_line.
    std::int32_t line = -1;
    if (type == 2) {
        if (p < 0) return;
        if (x.shield_armed != 0 || x.melee_armed != 0) return;
        switch (row) {
            case 0: line = 102 + pilot_byte(*this, roster_ee::kSuit, p); break;
            case 1: line = 34 + pilot_byte(*this, roster_ee::kOptionA, p); break;
            case 2: line = 30 + pilot_byte(*this, roster_ee::kOptionB, p); break;
            case 3: line = 75 + pilot_byte(*this, roster_ee::kWeapon, p); break;
            case 4: line = 27; break;
            default: break;
        }
    } else if (type == 3) {
        if (x.kind_override == kShieldKind || x.kind_override == kMeleeKind) return;
        const bool master = require_game("TEAM SETUP").options().randomizer.cheat_master;
        switch (row) {
            case 0: line = 102 + (master ? item() : p >= 0 ? pilot_byte(*this, roster_ee::kSuit, p) : 0); break;
            // The bases 34 and 30 are those of type 2, but the number added is the list cursor, so
            // the text follows the entry being looked at and not the stored setting.
            case 1: line = row_cursor(*this, sub) + 34; break;
            case 2: line = row_cursor(*this, sub) + 30; break;
            case 3: line = item() - 18; break;
            default: line = 0; break;
        }
    }
    help_line(*this, line);
}

}  // namespace mr

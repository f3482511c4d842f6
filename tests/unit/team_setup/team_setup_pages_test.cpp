// TEAM SETUP's pilot page (slots, pilot list, exit row) and loadout page (the randomizer's lock,
// the MASTER MENU's shield and melee rows, the pilot cycle).
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/team_setup_detail.hpp"
#include "game/frontend/ui_packets.hpp"
#include "tests/unit/team_setup/team_setup_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace mr::test {
namespace {

using O = TeamSetupObjects;

void slots(TeamSetupRig& r, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    r.ee().write8(roster_ee::kSortieSlots + 0, a);
    r.ee().write8(roster_ee::kSortieSlots + 1, b);
    r.ee().write8(roster_ee::kSortieSlots + 2, c);
}
void focus(TeamSetupRig& r, std::uint16_t f) { r.ee().write16(team_ee::kFocus, f); }
std::uint16_t focus(const TeamSetupRig& r) { return r.ee().read16(team_ee::kFocus); }
void cursor(TeamSetupRig& r, std::uint32_t list, std::int32_t n) {
    r.ee().write8(O::list(list) + ui_lists::kCursor, static_cast<std::uint8_t>(n));
}

TEST(TeamSetupPilotPage, TwoClosedSlotsLeaveOneRowAndDownLeavesIt) {
    struct Case {
        std::uint32_t available;
        std::uint16_t focus_after_down;
    };
    for (const Case c : {Case{6, 1}, Case{0, 2}}) {
        SCOPED_TRACE(c.available);
        TeamSetupRig r(0x011, c.available);
        r.running(1, -1);
        r.lists();
        EXPECT_EQ(r.visible(team_ee::kSlotsOffset), 1);
        r.lists(kPadDown);
        EXPECT_EQ(focus(r), c.focus_after_down);
    }
}

TEST(TeamSetupPilotPage, DecidingSlotsEmptiesOrSwapsThem) {
    struct Case {
        const char* name;
        std::uint16_t between;  // the move to the second slot
        std::array<std::uint8_t, 3> after;
    };
    const Case cases[] = {{"same slot again", 0, {255, 1, 255}}, {"another slot", kPadDown, {1, 0, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r;
        slots(r, 0, 1, 255);
        r.running(1, -1);
        r.lists(kPadCross);
        EXPECT_EQ(r.u8(team_ee::kMode), 2);
        if (c.between != 0) r.lists(c.between);
        r.lists(kPadCross);
        EXPECT_EQ(r.u8(team_ee::kMode), 0);
        EXPECT_EQ(r.slot(0), c.after[0]);
        EXPECT_EQ(r.slot(1), c.after[1]);
        EXPECT_EQ(r.slot(2), c.after[2]);
    }
}

TEST(TeamSetupPilotPage, ListedPilotDecidedIntoAFilledSlotListsTheFormerPilot) {
    TeamSetupRig r;
    slots(r, 0, 1, 255);
    r.running(1, -1);
    focus(r, 1);
    r.lists();
    EXPECT_EQ(r.pilot_list(), (std::vector<std::int32_t>{2, 3, 4, 5}));
    r.lists(kPadCross);  // pilot 2
    EXPECT_EQ(r.u8(team_ee::kMode), 4);
    EXPECT_EQ(r.cursor(team_ee::kSlotsOffset), 2);  // the first open slot
    r.lists(kPadUp);
    r.lists(kPadCross);  // slot 1
    EXPECT_EQ(r.u8(team_ee::kMode), 0);
    EXPECT_EQ(r.slot(1), 2);
    EXPECT_EQ(r.slot(0), 0);
    r.lists();
    EXPECT_EQ(r.pilot_list(), (std::vector<std::int32_t>{1, 3, 4, 5}));
}

// A slot pilot taken for a move can be exchanged for a listed pilot: down into the list, the
// pilot under the cursor decided. Up from the list's top goes back to the last slot.
TEST(TeamSetupPilotPage, AMovedSlotTakesTheListedPilotDecided) {
    for (const std::int32_t row : {0, 2}) {
        SCOPED_TRACE(row);
        TeamSetupRig r;
        slots(r, 0, 1, 255);
        r.running(1, -1);
        r.lists(kPadCross);  // slot 0 taken
        ASSERT_EQ(r.u8(team_ee::kMode), 2);
        r.lists(kPadDown);
        r.lists(kPadDown);
        r.lists(kPadDown);  // past the three slots into the list
        ASSERT_EQ(focus(r), 1);
        for (std::int32_t i = 0; i < row; ++i) r.lists(kPadDown);
        EXPECT_EQ(r.cursor(team_ee::kPilotListOffset), row);
        r.lists(kPadCross);
        EXPECT_EQ(r.u8(team_ee::kMode), 0);
        EXPECT_EQ(r.slot(0), 2 + row);  // the list: 2, 3, 4, 5
        EXPECT_EQ(r.slot(1), 1);
    }
}

TEST(TeamSetupPilotPage, UpFromTheListsTopGoesToTheLastSlot) {
    struct Case {
        std::uint16_t sortie_word;
        std::int32_t slot;
    };
    for (const Case c : {Case{0, 2}, Case{0x100, 1}}) {
        SCOPED_TRACE(c.slot);
        TeamSetupRig r(c.sortie_word, 6);
        slots(r, 0, 1, 255);
        r.running(1, -1);
        focus(r, 1);
        r.lists();
        r.lists(kPadUp);
        EXPECT_EQ(focus(r), 0);
        EXPECT_EQ(r.cursor(team_ee::kSlotsOffset), c.slot);
    }
}

TEST(TeamSetupPilotPage, NineListedPilotsShowEightRowsAndTheMoreMarkUntilTheLastShows) {
    TeamSetupRig r(0, 9);
    r.running(1, -1);
    focus(r, 1);
    r.lists();
    EXPECT_EQ(r.visible(team_ee::kPilotListOffset), 8);
    EXPECT_TRUE(r.queued(O::main_sprite(59)));
    EXPECT_FALSE(r.queued(O::main_sprite(58)));
    for (int i = 0; i < 8; ++i) r.lists(kPadDown);  // to the ninth pilot
    EXPECT_EQ(r.cursor(team_ee::kPilotListOffset), 8);
    EXPECT_FALSE(r.queued(O::main_sprite(59)));
    EXPECT_TRUE(r.queued(O::main_sprite(58)));
}

TEST(TeamSetupPilotPage, CancelGoesToTheExitRowAndRightOnAFilledSlotOpensTheLoadout) {
    {
        TeamSetupRig r;
        slots(r, 0, 1, 255);
        r.running(1, -1);
        r.lists(kPadTriangle);
        EXPECT_EQ(focus(r), 2);
        EXPECT_TRUE(r.played(88));
        EXPECT_EQ(r.u8(team_ee::kPage), 1);
    }
    struct Case {
        std::int32_t slot;
        std::uint8_t page;
        std::uint32_t sound;
    };
    for (const Case c : {Case{0, 2, 93}, Case{2, 1, 88}}) {
        SCOPED_TRACE(c.slot);
        TeamSetupRig r;
        slots(r, 0, 1, 255);
        r.running(1, -1);
        cursor(r, team_ee::kSlotsOffset, c.slot);
        r.lists(kPadRight);
        EXPECT_EQ(r.u8(team_ee::kPage), c.page);
        EXPECT_TRUE(r.played(c.sound));
    }
}

// Deciding an empty slot picks from the list with the first listed pilot shown; cancelling the
// pick leaves the slot empty and no pilot selected.
TEST(TeamSetupPilotPage, CancellingAPickLeavesNoPilotSelected) {
    TeamSetupRig r;
    slots(r, 0, 1, 255);
    r.running(1, -1);
    cursor(r, team_ee::kSlotsOffset, 2);
    r.lists(kPadCross);
    ASSERT_EQ(r.u8(team_ee::kMode), 3);
    r.lists();
    EXPECT_EQ(r.selected(), 2);
    r.lists(kPadTriangle);
    EXPECT_EQ(r.u8(team_ee::kMode), 0);
    EXPECT_TRUE(r.played(88));
    EXPECT_EQ(r.selected(), -1);
    EXPECT_EQ(r.slot(2), 255);
}

// Up from the exit row goes to the last shown listed pilot, or with none listed to the last slot.
TEST(TeamSetupPilotPage, UpFromTheExitRowGoesToTheLastShownPilotOrTheLastSlot) {
    struct Case {
        std::uint32_t available;  // pilots 0 and 1 sit in slots 0 and 1
        std::uint16_t focus;
        std::int32_t slot_cursor, pilot_cursor;
    };
    for (const Case c : {Case{6, 1, 0, 3}, Case{2, 0, 2, 0}}) {
        SCOPED_TRACE(c.available);
        TeamSetupRig r(0, c.available);
        slots(r, 0, 1, 255);
        r.running(1, -1);
        focus(r, 2);
        r.lists();
        // The exit row's cursor stands by the exit row.
        EXPECT_TRUE(r.queued(TeamSetupObjects::main_sprite(39)));
        EXPECT_EQ(r.at(TeamSetupObjects::main_sprite(39)), (std::array<std::int32_t, 2>{79, 362}));
        r.lists(kPadUp);
        EXPECT_EQ(focus(r), c.focus);
        EXPECT_TRUE(r.played(93));
        if (c.focus == 1) {
            EXPECT_EQ(r.cursor(team_ee::kPilotListOffset), c.pilot_cursor);
        } else {
            EXPECT_EQ(r.cursor(team_ee::kSlotsOffset), c.slot_cursor);
        }
    }
}

// While a slot pilot is taken for a move, the taken slot's row marker (sprite 17) differs from the
// marker on any other slot (sprite 15).
TEST(TeamSetupPilotPage, MovingASlotPilotMarksTheTakenSlotApart) {
    TeamSetupRig r;
    slots(r, 0, 1, 255);
    r.running(1, -1);
    r.lists(kPadCross);  // slot 0 taken
    ASSERT_EQ(r.u8(team_ee::kMode), 2);
    r.lists();
    EXPECT_TRUE(r.queued(TeamSetupObjects::main_sprite(17)));
    EXPECT_FALSE(r.queued(TeamSetupObjects::main_sprite(15)));
    // The arrows above and below the marker blink with the page's blink level.
    for (const std::int32_t n : {121, 122}) {
        EXPECT_EQ(r.grey(TeamSetupObjects::main_sprite(n)), r.u8(team_ee::kBlinkLevel)) << n;
        EXPECT_NE(r.grey(TeamSetupObjects::main_sprite(n)), 128) << n;
    }
    EXPECT_EQ(r.at(TeamSetupObjects::main_sprite(121)), (std::array<std::int32_t, 2>{211, 65 - 16}));
    EXPECT_EQ(r.at(TeamSetupObjects::main_sprite(122)), (std::array<std::int32_t, 2>{211, 65 + 16}));
    r.lists(kPadDown);
    EXPECT_FALSE(r.queued(TeamSetupObjects::main_sprite(17)));
    EXPECT_TRUE(r.queued(TeamSetupObjects::main_sprite(15)));
    EXPECT_EQ(r.at(TeamSetupObjects::main_sprite(15))[1], 65 + 26);
}

// Cancelling a move from the pilot list brings the cursor back to the slot taken.
TEST(TeamSetupPilotPage, CancellingAMoveFromThePilotListReturnsToTheTakenSlot) {
    TeamSetupRig r;
    slots(r, 0, 1, 255);
    r.running(1, -1);
    cursor(r, team_ee::kSlotsOffset, 1);
    r.lists(kPadCross);  // slot 1 taken
    ASSERT_EQ(r.u8(team_ee::kMode), 2);
    r.lists(kPadDown);
    r.lists(kPadDown);  // past the last slot into the list
    ASSERT_EQ(focus(r), 1);
    r.lists(kPadTriangle);
    EXPECT_EQ(r.u8(team_ee::kMode), 0);
    EXPECT_EQ(focus(r), 0);
    EXPECT_EQ(r.cursor(team_ee::kSlotsOffset), 1);
    EXPECT_TRUE(r.played(88));
    EXPECT_EQ(r.slot(1), 1);
}

// The loadout page's NEW markers 12 to 14 read the bytes of the pilot's suit choice: +2..+4 for
// the first suit, +5..+7 for the other.
TEST(TeamSetupLoadoutPage, NewMarkersFollowThePilotsSuitChoice) {
    struct Case {
        bool other_suit;
        std::uint32_t byte;
        bool shown;
    };
    for (const Case c : {Case{false, 2, true}, Case{true, 5, true}, Case{true, 2, false}, Case{false, 5, false}}) {
        SCOPED_TRACE(::testing::Message() << c.other_suit << " " << c.byte);
        TeamSetupRig r;
        const std::uint32_t record = r.fe().roster_pilot_address(4);
        const std::uint32_t word = r.ee().read32(record);
        r.ee().write32(record, c.other_suit ? word | roster_ee::kAltFlag : word & ~roster_ee::kAltFlag);
        r.ee().write8(roster_ee::kNewMarkers + 9 * 4 + c.byte, 1);
        r.frame(0, [](const FrontEnd& f) {
            f.draw_pilot_new_markers(0, 4);
            return 0;
        });
        EXPECT_EQ(r.queued(TeamSetupObjects::main_sprite(112)), c.shown);
    }
}

GameOptions with(bool randomizer, bool master) {
    GameOptions o;
    o.randomizer.enabled = randomizer;
    o.randomizer.cheat_master = master;
    return o;
}

// The loadout page for pilot 4 (in slot 0) with the rows' cursor on `row`.
TeamSetupRig loadout(GameOptions options, std::int32_t row) {
    TeamSetupRig r(0, 6, std::move(options));
    slots(r, 4, 255, 255);
    r.running(2, 4);
    cursor(r, team_ee::kRowsOffset, row);
    return r;
}

const std::string kSuitLock = "randomizer: the suit list is locked (the randomizer's loadout is kept)";
const std::string kSupportLock = "randomizer: the SUPPORT screen is locked (the randomizer's loadout is kept)";

TEST(TeamSetupLoadoutPage, RandomizerLocksTheSuitListOnceEachDecision) {
    TeamSetupRig r = loadout(with(true, false), 0);
    for (std::size_t n = 1; n <= 2; ++n) {
        EXPECT_EQ(r.lists(kPadCross), 0);
        EXPECT_TRUE(r.played(88));
        EXPECT_EQ(r.messages(kSuitLock), n);
        EXPECT_EQ(r.u8(team_ee::kPage), 2);
    }
}

TEST(TeamSetupLoadoutPage, SupportRowOpensOnlyWithCrossAndRolledSupplies) {
    struct Case {
        const char* name;
        std::uint16_t pad;
        bool supplies;
        std::int32_t result;
        std::size_t lock_messages;
    };
    const Case cases[] = {{"cross, no supplies", kPadCross, false, 0, 1},
                          {"cross, supplies", kPadCross, true, 5, 0},
                          {"down, supplies", kPadDown, true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r = loadout(with(true, false), 4);
        r.game().supply_allowance().active = c.supplies;
        r.ee().write8(roster_ee::kSavedRank + 4, 0x77);  // load_pilot_tables writes the rank back
        EXPECT_EQ(r.lists(c.pad), c.result);
        EXPECT_EQ(r.messages(kSupportLock), c.lock_messages);
        EXPECT_EQ(r.u8(team_ee::kPage), 2);
        EXPECT_EQ(r.u8(roster_ee::kSavedRank + 4), c.result == 5 ? r.ee().read8(r.fe().roster_pilot_address(4)) : 0x77);
    }
}

TEST(TeamSetupLoadoutPage, MasterMenuShieldRowRefusesTwoHandedWeapons) {
    struct Case {
        std::uint8_t weapon;
        std::uint8_t page;
        std::uint32_t sound;
        std::size_t refusals;
    };
    for (const Case c : {Case{9, 2, 88, 1}, Case{10, 2, 88, 1}, Case{8, 3, 87, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.weapon));
        const std::string refusal = std::string("experimental shield: pilot 4 weapon ") +
                                    (c.weapon == 10 ? "0A" : "09") +
                                    " is two-handed (no shield in a mission, FUN_001cc0e8); list refused";
        TeamSetupRig r = loadout(with(true, true), 3);
        r.ee().write8(roster_ee::kWeapon + 4, c.weapon);
        r.ee().write8(roster_ee::kShield + 4, 3);
        r.lists(kPadDown);
        EXPECT_EQ(r.game().team_setup_extras.shield_armed, 1);
        EXPECT_EQ(r.u8(team_ee::kPage), 2);
        r.lists(kPadCross);
        EXPECT_TRUE(r.played(c.sound));
        EXPECT_EQ(r.messages(refusal), c.refusals);
        EXPECT_EQ(r.u8(team_ee::kPage), c.page);
        if (c.page == 3) {
            EXPECT_EQ(r.ee().read8(O::list(team_ee::kSubListOffset) + ui_lists::kCount), 17);
            EXPECT_EQ(r.cursor(team_ee::kSubListOffset), 3);
            EXPECT_EQ(r.game().team_setup_extras.kind_override, 6);
            EXPECT_EQ(r.game().team_setup_extras.shield_at_opening, 3);
        }
    }
}

// Without MASTER MENU a row's list opens only when the pilot has a choice there: pilot 4 at rank 5
// (band 0 only; with band 1 widened to ranks 0..19 both), the three-way setting when its record
// offers it, the weapons its band carries (0, 1 and 3; or weapon 3 alone).
TEST(TeamSetupLoadoutPage, OrdinaryRowsOpenOnlyWithAChoice) {
    struct Case {
        const char* name;
        std::int32_t row;
        bool two_bands, second_option, one_weapon;
        std::uint8_t page;
        std::uint32_t sound;
        std::int32_t entries;
    };
    const Case cases[] = {
        {"suit, one band", 0, false, false, false, 2, 88, 0},
        {"suit, two bands", 0, true, false, false, 3, 87, 2},
        {"three-way setting, not offered", 1, false, false, false, 2, 88, 0},
        {"three-way setting, offered", 1, false, true, false, 3, 87, 3},
        {"weapon, three carried", 3, false, false, false, 3, 87, 3},
        {"weapon, one carried", 3, false, false, true, 2, 88, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r = loadout(with(false, false), c.row);
        const std::uint32_t record = r.fe().roster_pilot_address(4);
        r.ee().write32(record, 5 | (c.second_option ? roster_ee::kSecondOption : 0));
        if (c.two_bands) r.ee().write8(record + 4 * 1 + roster_ee::kBandLower, 0);
        if (c.one_weapon) r.ee().write32(record + roster_ee::kBandWeapons, 0b1000);
        r.lists(kPadCross);
        EXPECT_EQ(r.u8(team_ee::kPage), c.page);
        EXPECT_TRUE(r.played(c.sound));
        if (c.page == 3) {
            EXPECT_EQ(r.ee().read8(O::list(team_ee::kSubListOffset) + ui_lists::kCount), c.entries);
        }
    }
}

TEST(TeamSetupLoadoutPage, MasterMenuMeleeListLeavesOutTheSharedClass) {
    struct Case {
        std::uint8_t cls;
        std::vector<std::int32_t> items;
        std::int32_t cursor;
    };
    for (const Case& c : {Case{2, {0, 1, 2, 4, 5}, 2}, Case{0, {0, 1, 3, 4, 5}, 0}, Case{3, {0, 1, 3, 4, 5}, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.cls));
        TeamSetupRig r = loadout(with(false, true), 4);
        r.ee().write8(roster_ee::kMelee + 4, c.cls);
        r.lists(kPadUp);
        EXPECT_EQ(r.game().team_setup_extras.melee_armed, 1);
        r.lists(kPadUp);
        EXPECT_EQ(r.u8(team_ee::kPage), 3);
        EXPECT_EQ(r.list_items(team_ee::kSubListOffset, 5), c.items);
        EXPECT_EQ(r.cursor(team_ee::kSubListOffset), c.cursor);
        EXPECT_EQ(r.visible(team_ee::kSubListOffset), 6);
    }
}

TEST(TeamSetupLoadoutPage, ClickOnTheShieldRowArmsAndDecidesIt) {
    TeamSetupRig r = loadout(with(false, true), 0);
    r.ee().write8(roster_ee::kWeapon + 4, 8);
    GameMouse& m = r.game().mouse();
    m.x = 200;
    m.y = 300;
    m.clicks = 2;
    r.lists();
    EXPECT_EQ(m.clicks, 0);
    EXPECT_EQ(r.game().team_setup_extras.shield_armed, 1);
    EXPECT_EQ(r.cursor(team_ee::kRowsOffset), 3);
    EXPECT_EQ(r.u8(team_ee::kPage), 3);
    EXPECT_EQ(r.game().team_setup_extras.kind_override, 6);
}

// L1 and L2 cycle through the pilots of the cycle table (slots, then the listed pilots) and wrap
// at both ends.
TEST(TeamSetupLoadoutPage, L1AndL2WrapAroundTheCycleTable) {
    struct Case {
        const char* name;
        std::uint16_t pad;
        std::uint8_t from;
        std::uint8_t to;
    };
    constexpr std::uint16_t kPadL1 = pad_button::kL1;
    for (const Case c : {Case{"L2 on the last", kPadL2, 5, 0}, Case{"L1 on the first", kPadL1, 0, 5},
                         Case{"L2 in the middle", kPadL2, 2, 3}, Case{"L1 in the middle", kPadL1, 3, 2}}) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r = loadout(with(false, false), 0);
        slots(r, 3, 255, 255);
        r.lists();  // the table: 3, then the listed pilots 0, 1, 2, 4, 5
        ASSERT_EQ(r.u8(roster_ee::kOrderedCount), 6);
        const std::uint8_t order[6] = {3, 0, 1, 2, 4, 5};
        r.ee().write8(team_ee::kSelected, order[c.from]);
        r.ee().write8(roster_ee::kOrderedCursor, c.from);
        r.lists(c.pad);
        EXPECT_EQ(r.u8(roster_ee::kOrderedCursor), c.to);
        EXPECT_EQ(r.selected(), order[c.to]);
    }
}

TEST(TeamSetupLoadoutPage, L2WithoutAPilotSelectsTheCycleTablesFirstEntry) {
    TeamSetupRig r = loadout(with(false, false), 0);
    slots(r, 3, 255, 255);
    r.ee().write8(team_ee::kSelected, 255);
    r.ee().write8(roster_ee::kOrderedCursor, 2);
    r.lists(kPadL2);
    EXPECT_EQ(r.selected(), 3);
    EXPECT_EQ(r.u8(roster_ee::kOrderedCursor), 0);
    r.lists(kPadL2);
    EXPECT_EQ(r.selected(), r.u8(roster_ee::kOrderedPilots + 1));
}

TEST(TeamSetupLoadoutPage, AllowedWeaponsOfASuit) {
    std::vector<std::int32_t> all;
    for (std::int32_t w = 0; w < 27; ++w) all.push_back(w);
    struct Case {
        std::int32_t suit;
        std::vector<std::int32_t> weapons;
    };
    const Case cases[] = {{27, all}, {28, {25, 26}}, {29, {25, 26}}, {30, all},
                          {31, {25, 26}}, {33, all}, {34, {}}, {40, {}}};
    for (const Case& c : cases) EXPECT_EQ(team_setup::suit_allowed_weapons(c.suit), c.weapons) << c.suit;
}

}  // namespace
}  // namespace mr::test

namespace mr::test {
namespace {

TEST(TeamSetupPilotPage, PlacingTheLastVisibleListedPilotMovesTheListCursorUp) {
    // Pilots 1..3 listed; the third (row 2, the last visible row) goes into the first open slot.
    TeamSetupRig r(0, 4);
    r.ee().write8(roster_ee::kSortieSlots + 0, 0);
    r.running(1, -1);
    r.ee().write16(team_ee::kFocus, 1);
    r.ee().write8(TeamSetupObjects::list(team_ee::kPilotListOffset) + ui_lists::kCursor, 2);
    r.lists(kPadCross);
    EXPECT_EQ(r.u8(team_ee::kMode), 4);
    EXPECT_EQ(r.cursor(team_ee::kSlotsOffset), 1);
    r.lists(kPadCross);
    EXPECT_EQ(r.slot(1), 3);
    EXPECT_EQ(r.cursor(team_ee::kPilotListOffset), 1);
    r.lists();
    EXPECT_EQ(r.pilot_list(), (std::vector<std::int32_t>{1, 2}));
}

// Ten listed pilots, eight rows shown from the scroll; an empty slot decided picks from the list at
// its first shown row; two rows down and cross puts that pilot into the slot. A scrolled list then
// scrolls back by one row and its cursor follows, whatever the scroll was.
TEST(TeamSetupPilotPage, PickingFromAScrolledListScrollsItBackByOne) {
    for (const std::int32_t scroll : {1, 2}) {
        SCOPED_TRACE(scroll);
        TeamSetupRig r(0, 10);
        r.running(1, -1);
        r.lists();
        r.ee().write16(TeamSetupObjects::list(team_ee::kPilotListOffset) + ui_lists::kScroll,
                       static_cast<std::uint16_t>(scroll));
        r.lists(kPadCross);  // empty slot 0
        ASSERT_EQ(r.u8(team_ee::kMode), 3);
        EXPECT_EQ(r.cursor(team_ee::kPilotListOffset), scroll);
        r.lists(kPadDown);
        r.lists(kPadDown);
        r.lists(kPadCross);
        EXPECT_EQ(r.slot(0), scroll + 2);
        EXPECT_EQ(r.u8(team_ee::kMode), 0);
        EXPECT_EQ(static_cast<std::int16_t>(
                      r.ee().read16(TeamSetupObjects::list(team_ee::kPilotListOffset) + ui_lists::kScroll)),
                  scroll - 1);
        EXPECT_EQ(r.cursor(team_ee::kPilotListOffset), scroll + 1);
    }
}

TEST(TeamSetupPilotPage, HelpLineFollowsModeAndFocus) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint16_t focus;
        std::int32_t selected;
        std::int32_t slot_cursor;
        std::int32_t line;
    };
    // Slots: pilot 0, pilot 1, empty; the saved cursor C is slot 0.
    const Case cases[] = {
        {"browse, slots, pilot", 0, 0, 0, 0, 13}, {"browse, empty slot", 0, 0, -1, 2, 14},
        {"browse, pilot list", 0, 1, 2, 0, 15},   {"browse, exit row", 0, 2, -1, 0, 16},
        {"move, on C", 2, 0, 0, 0, 19},           {"move, elsewhere", 2, 0, 1, 1, 21},
        {"pick", 3, 1, 2, 2, 22},                 {"place", 4, 0, 0, 0, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r;
        r.ee().write8(roster_ee::kSortieSlots + 0, 0);
        r.ee().write8(roster_ee::kSortieSlots + 1, 1);
        r.running(1, c.selected);
        r.ee().write8(team_ee::kMode, c.mode);
        r.ee().write16(team_ee::kFocus, c.focus);
        r.ee().write16(team_ee::kSavedCursor, 0);
        r.ee().write8(TeamSetupObjects::list(team_ee::kSlotsOffset) + ui_lists::kCursor,
                      static_cast<std::uint8_t>(c.slot_cursor));
        r.lists();
        for (const std::int32_t line : {13, 14, 15, 16, 19, 21, 22})
            EXPECT_EQ(r.help_line(line), line == c.line) << "line " << line;
    }
}

TEST(TeamSetupPilotPage, NewMarkersShowForSlotAndListedPilotsButNotEmptySlots) {
    TeamSetupRig r;
    r.ee().write8(roster_ee::kSortieSlots + 0, 0);
    r.ee().write8(roster_ee::kSortieSlots + 2, 2);
    for (std::uint32_t p = 0; p < 30; ++p) r.ee().write8(roster_ee::kNewMarkers + 9 * p + 8, 1);
    r.running(1, 0);
    r.lists();
    EXPECT_TRUE(r.queued(TeamSetupObjects::main_sprite(100)));
    EXPECT_FALSE(r.queued(TeamSetupObjects::main_sprite(101)));
    EXPECT_TRUE(r.queued(TeamSetupObjects::main_sprite(102)));
    // Listed pilots 1, 3, 4, 5: markers 3..6.
    for (std::int32_t k = 3; k <= 6; ++k) EXPECT_TRUE(r.queued(TeamSetupObjects::main_sprite(100 + k))) << k;
    EXPECT_FALSE(r.queued(TeamSetupObjects::main_sprite(107)));
}

TEST(TeamSetupPilotPage, ExitRowFocusDrawsNoPilotCardAndRightDoesNothing) {
    struct Case {
        std::uint16_t focus;
        bool card;
    };
    for (const Case c : {Case{0, true}, Case{2, false}}) {
        SCOPED_TRACE(c.focus);
        TeamSetupRig r;
        r.ee().write8(roster_ee::kSortieSlots + 0, 0);
        r.ee().write8(roster_ee::kWeapon + 0, 3);
        r.ee().write8(roster_ee::kNewMarkers + 0, 1);  // pilot 0's loadout marker 10
        r.running(1, 0);
        r.ee().write16(team_ee::kFocus, c.focus);
        r.lists(kPadRight);
        EXPECT_EQ(r.queued(TeamSetupObjects::card_sprite(team_ee::kCardSet, 3)), c.card);
        EXPECT_EQ(r.queued(TeamSetupObjects::main_sprite(110)), c.card);
        EXPECT_EQ(r.u8(team_ee::kPage), c.card ? 2 : 1);
    }
}

TEST(TeamSetupPilotPage, NewMarkerPulseMovesOncePerFrameAndTurnsInsideItsRange) {
    TeamSetupRig r;
    r.fe().set_frame_step(2);
    r.ee().write16(team_ee::kNewPhase, 50);
    r.ee().write32(kEeFrameCounter, 1);  // a frame the pulse has not seen
    std::vector<std::int32_t> phases;
    for (int i = 0; i < 4; ++i) {
        r.frame(0, [](const FrontEnd& f) {
            f.draw_new_marker(10, 20, 0);
            f.draw_new_marker(10, 46, 1);  // a second marker of the same frame does not move it
            return 0;
        });
        phases.push_back(static_cast<std::int16_t>(r.ee().read16(team_ee::kNewPhase)));
    }
    EXPECT_EQ(phases, (std::vector<std::int32_t>{52, 54, 54, 52}));
    // At frame step 1 it reaches 55 and turns there.
    r.fe().set_frame_step(1);
    r.ee().write16(team_ee::kNewPhase, 53);
    r.ee().write8(team_ee::kNewFalling, 0);
    phases.clear();
    for (int i = 0; i < 4; ++i) {
        r.frame(0, [](const FrontEnd& f) {
            f.draw_new_marker(10, 20, 0);
            return 0;
        });
        phases.push_back(static_cast<std::int16_t>(r.ee().read16(team_ee::kNewPhase)));
    }
    EXPECT_EQ(phases, (std::vector<std::int32_t>{54, 55, 55, 54}));
    EXPECT_EQ(r.ee().read8(TeamSetupObjects::main_sprite(101) + 55), r.u8(team_ee::kNewAlphas + 26));
}

TEST(TeamSetupLoadoutPage, CardFollowsTheSubListWhileItRuns) {
    struct Case {
        std::int32_t kind;
        std::int32_t weapon_sprite;
        std::int32_t shield_sprite;  // 71 + shield
    };
    // Pilot 1: weapon 1, shield 2; the sub-list's item at its cursor is 4 and its cursor 3.
    for (const Case c : {Case{0, 1, 73}, Case{3, 4, 73}, Case{6, 1, 74}}) {
        SCOPED_TRACE(c.kind);
        TeamSetupRig r;
        r.ee().write8(roster_ee::kWeapon + 1, 1);
        r.ee().write8(roster_ee::kShield + 1, 2);
        r.ee().write8(team_ee::kSelected, 1);
        const std::uint32_t sub = TeamSetupObjects::list(team_ee::kSubListOffset);
        r.ee().write8(sub + ui_lists::kCursor, 3);
        r.ee().write16(sub + 6, 4);
        r.frame(0, [&](const FrontEnd& f) { return f.team_setup_pilot_card(r.roster(), 2, c.kind); });
        EXPECT_TRUE(r.queued(TeamSetupObjects::card_sprite(team_ee::kCardSet, c.weapon_sprite)));
        EXPECT_TRUE(r.queued(TeamSetupObjects::card_sprite(team_ee::kCardSet, c.shield_sprite)));
    }
}

// The colours of a PacketBuffer's rectangles (the RGB of each colour word with alpha 128).
std::vector<std::array<std::uint8_t, 3>> rect_colours(const TeamSetupRig& r, std::uint32_t holder) {
    std::vector<std::array<std::uint8_t, 3>> out;
    const std::uint32_t end = r.ee().read32(holder + 4);
    for (std::uint32_t a = r.ee().read32(holder); a + 24 <= end; a += 8) {
        const std::uint64_t w = r.ee().read64(a);
        if ((w >> 24 & 0xFF) != 128 || (w >> 32) != (kRgbaqQOne >> 32)) continue;
        out.push_back({static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w >> 16)});
    }
    return out;
}

// The card of pilot 4 as the pages draw it (type 0, nothing lit): the weapon and its name (weapon 0
// for a code past 26), the shield and its name, or the two-handed mark for weapons 9 and 10 (no
// shield past 16), the melee class (classes 2 and 3 share a picture), a row per supply with sprite
// 54 last (ids 255 and 0 are empty), the two settings and the suit, the portrait, and the rank bar
// in the colour of the rank statistic (7 at most, and 7 for a rank index past 29).
TEST(TeamSetupLoadoutPage, PilotCardShowsTheLoadout) {
    using Place = std::array<std::int32_t, 2>;
    struct Case {
        const char* name;
        std::uint8_t weapon, shield, melee;
        std::vector<std::uint8_t> supplies;
        std::int16_t rank_index;
        std::uint8_t statistic;
        std::int32_t weapon_sprite;
        std::int32_t shield_sprite;  // 27 + shield at (217, 325), or the two-handed 27 at (217, 326); -1 none
        std::int32_t shield_name;    // 71 + shield at (216, 356); -1 none
        std::int32_t melee_sprite;
        std::int32_t rows;
        std::uint8_t rank;
    };
    const Case cases[] = {
        {"weapon, shield, two supplies", 3, 5, 3, {1, 0, 66}, 4, 3, 3, 32, 76, 90, 2, 3},
        {"two-handed weapon", 9, 5, 5, {}, 29, 2, 9, 27, -1, 92, 0, 2},
        {"codes past the tables", 27, 17, 1, {1, 2, 255, 3, 4}, 30, 1, 0, -1, 71, 89, 4, 7},
        {"shield 16, rank capped", 4, 16, 2, {65}, 4, 9, 4, 43, 87, 90, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r;
        r.ee().write8(team_ee::kSelected, 4);
        r.ee().write8(roster_ee::kWeapon + 4, c.weapon);
        r.ee().write8(roster_ee::kShield + 4, c.shield);
        r.ee().write8(roster_ee::kMelee + 4, c.melee);
        r.ee().write8(roster_ee::kSuit + 4, 6);
        r.ee().write8(roster_ee::kOptionA + 4, 2);
        r.ee().write8(roster_ee::kOptionB + 4, 3);
        for (std::uint32_t i = 0; i < 10; ++i)
            r.ee().write8(roster_ee::kSupplyLists + 40 + i, i < c.supplies.size() ? c.supplies[i] : 255);
        r.ee().write16(deploy_ee::kFaceSprites + 8, 5);
        r.ee().write16(team_ee::kRankIndex + 8, static_cast<std::uint16_t>(c.rank_index));
        if (c.rank_index <= 29) r.ee().write8(roster_ee::kStatistic + static_cast<std::uint32_t>(c.rank_index), c.statistic);
        r.frame(0, [&](const FrontEnd& f) { return f.team_setup_pilot_card(r.roster(), 0, 0); });

        const auto card = [](std::int32_t n) { return O::card_sprite(team_ee::kCardSet, n); };
        EXPECT_EQ(r.at(card(c.weapon_sprite)), (Place{217, 222}));
        EXPECT_TRUE(r.queued(card(c.weapon_sprite + 44)));
        EXPECT_EQ(r.at(card(c.weapon_sprite + 44)), (Place{216, 253}));
        if (c.shield_sprite >= 0) {
            EXPECT_TRUE(r.queued(card(c.shield_sprite)));
            EXPECT_EQ(r.at(card(c.shield_sprite)), (Place{217, c.shield_sprite == 27 ? 326 : 325}));
        }
        for (std::int32_t s = 1; s <= 16; ++s) {
            if (27 + s != c.shield_sprite && 27 + s != c.weapon_sprite + 44) {
                EXPECT_FALSE(r.queued(card(27 + s))) << s;
            }
        }
        if (c.shield_name >= 0) {
            EXPECT_TRUE(r.queued(card(c.shield_name)));
            EXPECT_EQ(r.at(card(c.shield_name)), (Place{216, 356}));
        } else {
            for (std::int32_t s = 71; s <= 87; ++s) EXPECT_FALSE(r.queued(card(s))) << s;
        }
        EXPECT_TRUE(r.queued(card(c.melee_sprite)));
        EXPECT_EQ(r.at(card(c.melee_sprite)), (Place{536, 173}));

        // Supply rows: 82, 83, ... for all rows but the last, 54 for the last (row 0 with none).
        for (std::int32_t i = 0; i + 1 < c.rows; ++i) {
            EXPECT_TRUE(r.queued(O::main_sprite(82 + i))) << i;
            EXPECT_EQ(r.at(O::main_sprite(82 + i)), (Place{530, 229 + 14 * i})) << i;
        }
        EXPECT_FALSE(r.queued(O::main_sprite(82 + std::max(c.rows - 1, 0))));
        EXPECT_EQ(r.at(O::main_sprite(54)), (Place{530, 229 + 14 * std::max(c.rows - 1, 0)}));
        EXPECT_EQ(r.grey(O::main_sprite(54)), 128);

        // The four-way setting 3, the three-way setting 2 and suit 6.
        const auto settings = [](std::int32_t n) { return O::card_sprite(team_ee::kSettingsSet, n); };
        EXPECT_EQ(r.at(settings(70)), (Place{541, 81}));
        EXPECT_EQ(r.at(settings(73)), (Place{451, 79}));
        EXPECT_EQ(r.at(settings(43)), (Place{361, 80}));
        EXPECT_FALSE(r.queued(settings(69)));
        // Pilot 4's portrait: its face 5 and the second face 5 + 21.
        EXPECT_EQ(r.at(O::card_sprite(team_ee::kPortraitSet, 5)), (Place{257, 112}));
        EXPECT_EQ(r.at(O::card_sprite(team_ee::kPortraitSet, 26)), (Place{252, 63}));
        // Rank colours: rank k is (16k, 16k + 1, 16k + 2).
        const auto k = static_cast<std::uint8_t>(16 * c.rank);
        EXPECT_EQ(rect_colours(r, O::kRankPacket),
                  (std::vector<std::array<std::uint8_t, 3>>{{k, static_cast<std::uint8_t>(k + 1), static_cast<std::uint8_t>(k + 2)}}));
    }
}

// The loadout page's marks for the row under the cursor, and for an armed extra row of the MASTER
// MENU (shield below the weapon row, melee above the SUPPORT row): the two cursor sprites 67 and 66
// in the inverse of the blink (row 4, SUPPORT, has only 67), the row's palette entry 14 and icon at
// the blink level with the other icons grey; an armed row lights its own sprite (51 shield, 49
// melee) instead and greys all five icons; the melee row hides the card's melee class (its list
// shows it). The card's supply rows light on the SUPPORT row; the L1 / L2 marks blink.
TEST(TeamSetupLoadoutPage, CursorAndHighlightFollowTheRowOrTheArmedExtraRow) {
    using Place = std::array<std::int32_t, 2>;
    struct Case {
        const char* name;
        std::int32_t row;
        std::uint16_t arm;  // the press that arms an extra row from `row`, 0 none
        std::optional<Place> cursor67, cursor66;
    };
    const Case cases[] = {
        {"suit row", 0, 0, Place{100, 200}, Place{300, 400}},
        {"three-way row", 1, 0, Place{101, 201}, Place{301, 401}},
        {"weapon row", 3, 0, Place{103, 203}, Place{303, 403}},
        {"SUPPORT row", 4, 0, Place{104, 204}, std::nullopt},
        {"shield row", 3, kPadDown, Place{103, 306}, Place{303, 506}},
        {"melee row", 4, kPadUp, Place{473, 153}, Place{601, 153}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r = loadout(with(false, true), c.row);
        r.ee().write8(roster_ee::kMelee + 4, 1);
        if (c.arm != 0) r.lists(c.arm);
        r.lists();
        const bool shield = c.arm == kPadDown, melee = c.arm == kPadUp, armed = shield || melee;
        ASSERT_EQ(r.game().team_setup_extras.shield_armed, shield ? 1 : 0);
        ASSERT_EQ(r.game().team_setup_extras.melee_armed, melee ? 1 : 0);
        const std::uint8_t level = r.u8(team_ee::kBlinkLevel);
        EXPECT_TRUE(r.queued(O::main_sprite(67)));
        EXPECT_EQ(r.at(O::main_sprite(67)), *c.cursor67);
        EXPECT_EQ(r.queued(O::main_sprite(66)), c.cursor66.has_value());
        if (c.cursor66) {
            EXPECT_EQ(r.at(O::main_sprite(66)), *c.cursor66);
        }
        EXPECT_EQ(r.grey(O::main_sprite(67)), static_cast<std::uint8_t>(240 - level));
        EXPECT_EQ(r.grey(O::main_sprite(66)), static_cast<std::uint8_t>(240 - level));

        const std::uint32_t row_copy = team_ee::kRowPalettes + team_ee::kPaletteSize * static_cast<std::uint32_t>(c.row);
        // Unlit, entry 14 of row r's copy is bank 5 + r's (0x50E + 0x100 r) with its alpha cleared.
        const std::array<std::uint8_t, 4> lit{level, level, level, 128};
        const std::array<std::uint8_t, 4> unlit{0x0E, static_cast<std::uint8_t>(5 + c.row), 0, 0};
        EXPECT_EQ(r.entry14(row_copy), armed ? unlit : lit);
        for (std::int32_t j = 0; j < 5; ++j)
            EXPECT_EQ(r.grey(O::main_sprite(O::kFirstRowIcon + j)), !armed && j == c.row ? level : 64) << "icon " << j;
        EXPECT_EQ(r.grey(O::main_sprite(51)), shield ? level : 128);
        EXPECT_EQ(r.grey(O::main_sprite(49)), melee ? level : 128);
        EXPECT_EQ(r.at(O::card_sprite(team_ee::kCardSet, 89)) == (Place{536, 173}), !melee);

        const std::array<std::uint8_t, 4> supply_unlit{0x0E, 0x35, 0, 0};
        EXPECT_EQ(r.entry14(team_ee::kSupplyPalettes), c.row == 4 && !armed ? lit : supply_unlit);
        EXPECT_EQ(r.at(O::main_sprite(61)), (Place{188, 95}));
        EXPECT_EQ(r.at(O::main_sprite(58)), (Place{188, 67}));
        EXPECT_EQ(r.at(O::main_sprite(59)), (Place{188, 123}));
        EXPECT_EQ(r.grey(O::main_sprite(58)), level);
        EXPECT_EQ(r.grey(O::main_sprite(59)), level);
    }
}

// An armed extra row lets go on left or right and on the press that leads back to its neighbour
// row; triangle still cancels the page while a row is armed, as start does on any row and a fresh
// left on the first row.
TEST(TeamSetupLoadoutPage, ArmedExtraRowsLetGoSidewaysAndTheCancelsStillWork) {
    struct Case {
        const char* name;
        std::int32_t row;
        std::uint16_t arm, then;
        bool shield, melee;
        std::uint8_t page;
    };
    const Case cases[] = {
        {"shield, left", 3, kPadDown, pad_button::kLeft, false, false, 2},
        {"shield, up", 3, kPadDown, kPadUp, false, false, 2},
        {"melee, right", 4, kPadUp, kPadRight, false, false, 2},
        {"melee, down", 4, kPadUp, kPadDown, false, false, 2},
        {"shield, triangle", 3, kPadDown, kPadTriangle, true, false, 1},
        {"melee, triangle", 4, kPadUp, kPadTriangle, false, true, 1},
        {"start on a row", 2, 0, pad_button::kStart, false, false, 1},
        {"left on the first row", 0, 0, pad_button::kLeft, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r = loadout(with(false, true), c.row);
        if (c.arm != 0) r.lists(c.arm);
        r.lists(c.then);
        EXPECT_EQ(r.game().team_setup_extras.shield_armed, c.shield ? 1 : 0);
        EXPECT_EQ(r.game().team_setup_extras.melee_armed, c.melee ? 1 : 0);
        EXPECT_EQ(r.u8(team_ee::kPage), c.page);
        if (c.then == kPadTriangle || c.then == pad_button::kStart) {
            EXPECT_TRUE(r.played(88));
        }
    }
}

// A click arms and decides an extra row only inside its box: the shield row's (187..280, 286..383)
// and the melee row's (500..609, 160..209), edges included; arming moves the rows' cursor to the
// row beside it (3, weapon; 4, SUPPORT).
TEST(TeamSetupLoadoutPage, ClicksDecideTheExtraRowsInsideTheirBoxes) {
    struct Case {
        std::int32_t x, y;
        std::int32_t kind;  // the list opened: 6 shield, 7 melee, -1 none
    };
    const Case cases[] = {{187, 286, 6}, {280, 383, 6}, {186, 300, -1}, {200, 285, -1}, {500, 160, 7},
                          {609, 209, 7}, {610, 180, -1},  {550, 210, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        TeamSetupRig r = loadout(with(false, true), 0);
        r.ee().write8(roster_ee::kWeapon + 4, 8);
        GameMouse& m = r.game().mouse();
        m.x = c.x;
        m.y = c.y;
        m.clicks = 1;
        r.lists();
        EXPECT_EQ(r.game().team_setup_extras.kind_override, c.kind);
        EXPECT_EQ(r.u8(team_ee::kPage), c.kind < 0 ? 2 : 3);
        EXPECT_EQ(r.cursor(team_ee::kRowsOffset), c.kind == 6 ? 3 : c.kind == 7 ? 4 : 0);
    }
}

// With MASTER MENU the suit list holds all 30 suits in seven rows and the shield list the 17
// shields in five, each opened on the pilot's own entry (entry 0 for a code past the list).
TEST(TeamSetupLoadoutPage, MasterMenuListsOpenOnThePilotsEntry) {
    struct Case {
        const char* name;
        std::int32_t row;
        std::uint16_t press;
        std::uint8_t suit, shield;
        std::int32_t count, visible, cursor;
    };
    const Case cases[] = {
        {"suit 12", 0, kPadCross, 12, 0, 30, 7, 12},
        {"suit 31", 0, kPadCross, 31, 0, 30, 7, 0},
        {"shield 16", 3, kPadDown, 0, 16, 17, 5, 16},
        {"shield 17", 3, kPadDown, 0, 17, 17, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r = loadout(with(false, true), c.row);
        r.ee().write8(roster_ee::kSuit + 4, c.suit);
        r.ee().write8(roster_ee::kShield + 4, c.shield);
        r.ee().write8(roster_ee::kWeapon + 4, 8);
        r.lists(c.press);
        if (c.press == kPadDown) r.lists(kPadCross);  // the armed shield row decided
        EXPECT_EQ(r.u8(team_ee::kPage), 3);
        EXPECT_EQ(r.ee().read8(O::list(team_ee::kSubListOffset) + ui_lists::kCount), c.count);
        EXPECT_EQ(r.visible(team_ee::kSubListOffset), c.visible);
        EXPECT_EQ(r.cursor(team_ee::kSubListOffset), c.cursor);
    }
}

// The help line names the highlighted row's value: on the loadout page the pilot's suit (102 +),
// three-way setting (34 +), four-way setting (30 +) and weapon (75 +), or SUPPORT's line 27; no line
// while an extra row is armed. On the sub-list page the entry under the sub-list's cursor: the
// settings by their cursor, the MASTER MENU's suit and weapon lists by the entry's item (a suit's
// item is the suit, a weapon's the weapon + 93); none for the melee list.
TEST(TeamSetupLoadoutPage, HelpLineNamesTheHighlightedValue) {
    struct Case {
        const char* name;
        std::uint8_t page;
        std::int32_t row;
        std::uint16_t arm;
        std::int32_t sub_cursor;
        std::int32_t line;  // -1: none of the row lines
    };
    const Case cases[] = {
        {"suit", 2, 0, 0, 0, 102 + 6},
        {"three-way setting", 2, 1, 0, 0, 34 + 2},
        {"four-way setting", 2, 2, 0, 0, 30 + 3},
        {"weapon", 2, 3, 0, 0, 75 + 8},
        {"SUPPORT", 2, 4, 0, 0, 27},
        {"melee row armed", 2, 4, kPadUp, 0, -1},
        {"three-way list", 3, 1, 0, 1, 34 + 1},
        {"four-way list", 3, 2, 0, 2, 30 + 2},
        {"suit list", 3, 0, 0, 5, 102 + 5},
        {"weapon list", 3, 3, 0, 2, 75 + 2},
        {"melee list", 3, 4, kPadUp, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r = loadout(with(false, true), c.row);
        r.ee().write8(roster_ee::kSuit + 4, 6);
        r.ee().write8(roster_ee::kOptionA + 4, 2);
        r.ee().write8(roster_ee::kOptionB + 4, 3);
        r.ee().write8(roster_ee::kWeapon + 4, 8);
        const std::uint32_t record = r.fe().roster_pilot_address(4);
        r.ee().write32(record, r.ee().read32(record) | roster_ee::kSecondOption);
        if (c.arm != 0) r.lists(c.arm);
        if (c.page == 3 && c.arm != 0) r.lists(c.arm);  // the armed row decided: its list opens
        if (c.page == 3 && c.arm == 0) {
            const std::uint32_t sub = O::list(team_ee::kSubListOffset);
            r.ee().write8(team_ee::kPage, 3);
            r.ee().write8(sub + ui_lists::kCount, 4);
            r.ee().write8(sub + ui_lists::kVisible, 4);
            r.ee().write8(sub + ui_lists::kCursor, static_cast<std::uint8_t>(c.sub_cursor));
        }
        r.lists();
        if (c.page == 3) {
            ASSERT_EQ(r.u8(team_ee::kPage), 3);
        }
        for (const std::int32_t line : {0, 102 + 5, 102 + 6, 34 + 1, 34 + 2, 30 + 2, 30 + 3, 75 + 2, 75 + 8, 27})
            EXPECT_EQ(r.help_line(line), line == c.line) << line;
    }
}

// On the loadout page the pilot list follows the selected pilot when it is not in a slot (as L1
// and L2 choose): its cursor on the pilot, scrolled so that the pilot is on the eighth and last
// visible row once it is the ninth listed pilot or later.
TEST(TeamSetupLoadoutPage, PilotListFollowsTheSelectedListedPilot) {
    struct Case {
        std::int32_t index;  // in the list of pilots 0..10
        std::int32_t scroll;
    };
    for (const Case c : {Case{7, 0}, Case{8, 1}, Case{10, 3}}) {
        SCOPED_TRACE(c.index);
        TeamSetupRig r(0, 11);
        r.running(1, -1);
        r.lists();  // the pilot list built
        ASSERT_EQ(r.pilot_list().size(), 11u);
        r.running(2, r.pilot_list()[static_cast<std::size_t>(c.index)]);
        r.lists();
        EXPECT_EQ(r.ee().read16(team_ee::kFocus), 1);
        EXPECT_EQ(r.cursor(team_ee::kPilotListOffset), c.index);
        EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(O::list(team_ee::kPilotListOffset) + ui_lists::kScroll)),
                  c.scroll);
    }
}

}  // namespace
}  // namespace mr::test

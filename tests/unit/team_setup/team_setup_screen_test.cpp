// TEAM SETUP's phases and transitions, its blink pulse and the sub-list page's stand-in.
#include "tests/unit/team_setup/team_setup_rig.hpp"

#include <gtest/gtest.h>

namespace mr::test {
namespace {

// Runs closing frames until the screen answers something other than 9 (at most 60).
std::vector<std::int32_t> close_out(TeamSetupRig& r) {
    std::vector<std::int32_t> results;
    for (int i = 0; i < 60; ++i) {
        results.push_back(r.team_setup());
        if (results.back() != 9) break;
    }
    return results;
}

TEST(TeamSetupScreen, ExitCodesBecomeTheMenuStateOnTheLastClosingFrame) {
    struct Case {
        const char* name;
        std::function<void(TeamSetupRig&)> arrange;
        std::int32_t state;
    };
    const Case cases[] = {
        {"exit row: back to the menu",
         [](TeamSetupRig& r) {
             r.running(1, -1);
             r.ee().write16(team_ee::kFocus, 2);
             // The menu's own list shares the pilot list's record: a scroll left there would
             // shift the menu's items.
             r.ee().write16(TeamSetupObjects::list(team_ee::kPilotListOffset) + ui_lists::kScroll, 3);
         },
         0},
        {"SUPPORT row: the SUPPORT screen",
         [](TeamSetupRig& r) {
             r.running(2, 1);
             r.ee().write8(TeamSetupObjects::list(team_ee::kRowsOffset) + ui_lists::kCursor, 4);
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r;
        c.arrange(r);
        EXPECT_EQ(r.team_setup(kPadCross), 9);
        EXPECT_EQ(r.u8(team_ee::kPhase), 2);
        const auto results = close_out(r);
        ASSERT_GT(results.size(), 2u);
        for (std::size_t i = 0; i + 1 < results.size(); ++i) EXPECT_EQ(results[i], 9) << "frame " << i;
        EXPECT_EQ(results.back(), c.state);
        EXPECT_EQ(r.u8(team_ee::kPhase), 0);
        EXPECT_EQ(r.u8(team_ee::kStartFlag), 1);
        if (c.state == 0) {
            EXPECT_EQ(r.cursor(team_ee::kPilotListOffset), 2);
            EXPECT_EQ(r.ee().read16(TeamSetupObjects::list(team_ee::kPilotListOffset) + ui_lists::kScroll), 0);
        }
    }
}

TEST(TeamSetupScreen, OpeningPutsTheRowsCursorByWhereTheScreenWasLeft) {
    struct Case {
        std::uint8_t back_from_support;
        std::int32_t cursor;
        std::int32_t help;     // queued
        std::int32_t no_help;  // not queued
    };
    // Pilot 1 selected: help line 13 on a fresh opening; after SUPPORT the SUPPORT row's line 27.
    for (const Case c : {Case{0, 0, 13, 27}, Case{1, 4, 27, 13}}) {
        SCOPED_TRACE(static_cast<int>(c.back_from_support));
        TeamSetupRig r;
        r.ee().write8(team_ee::kSelected, 1);
        r.ee().write8(team_ee::kBackFromSupport, c.back_from_support);
        r.ee().write8(TeamSetupObjects::list(team_ee::kRowsOffset) + ui_lists::kCursor, 3);
        EXPECT_EQ(r.team_setup(), 9);
        EXPECT_EQ(r.cursor(team_ee::kRowsOffset), c.cursor);
        EXPECT_EQ(r.visible(team_ee::kRowsOffset), 7);
        EXPECT_TRUE(r.help_line(c.help));
        EXPECT_FALSE(r.help_line(c.no_help));
        // The opening ends with the fade-in, and the next frame runs the pages.
        int frames = 1;
        while (r.u8(team_ee::kPhase) == 0 && frames < 60) {
            r.team_setup();
            ++frames;
        }
        EXPECT_EQ(r.u8(team_ee::kPhase), 1);
        EXPECT_GT(frames, 2);
    }
}

// The opening prepares the sortie tables: a slot the stage closes is emptied (slot 2 here), and a
// melee class past 5 becomes the class of the pilot's loadout block (2 in band 0).
TEST(TeamSetupScreen, OpeningEmptiesClosedSlotsAndMendsMeleeClasses) {
    TeamSetupRig r(0x100, 6);
    for (std::uint32_t s = 0; s < 3; ++s)
        r.ee().write8(roster_ee::kSortieSlots + s, static_cast<std::uint8_t>(s));
    r.ee().write8(roster_ee::kMelee + 1, 9);
    r.ee().write8(roster_ee::kMelee + 2, 4);
    EXPECT_EQ(r.team_setup(), 9);
    EXPECT_EQ(r.slot(0), 0);
    EXPECT_EQ(r.slot(1), 1);
    EXPECT_EQ(r.slot(2), 255);
    EXPECT_EQ(r.u8(roster_ee::kMelee + 1), 2);
    EXPECT_EQ(r.u8(roster_ee::kMelee + 2), 4);
}

TEST(TeamSetupScreen, BlinkLevelTurnsInsideItsRangeAndHoldsOnTheTurningFrame) {
    struct Case {
        std::uint8_t step;
        std::vector<std::int32_t> levels;
        std::uint8_t start = 200;
        std::uint8_t falling = 0;
    };
    const Case cases[] = {
        {1, {210, 220, 230, 230, 220, 210}},
        {2, {220, 220, 200, 180, 160, 140, 120, 100, 80, 60, 40, 40, 60}},
        // Falling onto 21 itself: 21 is a level of the pulse, the turn comes a frame later.
        {1, {31, 21, 21, 31}, 41, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "step " << int{c.step} << " from " << int{c.start});
        TeamSetupRig r;
        r.fe().set_frame_step(c.step);
        r.running(9, -1);  // a page that draws nothing
        r.ee().write8(team_ee::kBlinkLevel, c.start);
        r.ee().write8(team_ee::kBlinkFalling, c.falling);
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            r.lists();
            EXPECT_EQ(r.u8(team_ee::kBlinkLevel), c.levels[i]) << "frame " << i;
        }
        // A long run stays in 21..239.
        for (int i = 0; i < 100; ++i) {
            r.lists();
            EXPECT_GE(r.u8(team_ee::kBlinkLevel), 21);
            EXPECT_LE(r.u8(team_ee::kBlinkLevel), 239);
        }
    }
}

TEST(TeamSetupScreen, SubListResultSendsTheScreenBackToTheLoadoutPage) {
    struct Case {
        const char* name;
        std::uint16_t pad;
        std::uint8_t page;
    };
    for (const Case& c : {Case{"cancel", kPadTriangle, 2}, Case{"decide", kPadCross, 2}, Case{"nothing", 0, 3}}) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r;
        r.running(3, 1);
        r.game().team_setup_extras.kind_override = 6;
        r.game().team_setup_extras.shield_list_open = 1;
        EXPECT_EQ(r.lists(c.pad), 0);
        EXPECT_EQ(r.u8(team_ee::kPage), c.page);
        const bool closed = c.page == 2;
        EXPECT_EQ(r.game().team_setup_extras.kind_override, closed ? -1 : 6);
        EXPECT_EQ(r.game().team_setup_extras.shield_list_open, closed ? 0 : 1);
    }
}

TEST(TeamSetupScreen, ExtrasStartAsTheScreenExpects) {
    TeamSetupRig r;
    const TeamSetupExtras& x = r.game().team_setup_extras;
    EXPECT_EQ(x.shield_armed, 0);
    EXPECT_EQ(x.shield_list_open, 0);
    EXPECT_EQ(x.shield_at_opening, 0);
    EXPECT_EQ(x.melee_armed, 0);
    EXPECT_EQ(x.kind_override, -1);
    EXPECT_EQ(x.preview_suit, -1);
}

using O = TeamSetupObjects;

// Each row icon is drawn through a copy of its bank's palette whose entry 14 is clear (the entry
// the loadout page lights on the highlighted row); the five cycling banks turn their palettes,
// entry 1 to the end, on the frames whose frame counter is even.
TEST(TeamSetupScreen, RowIconsCopyTheirPalettesAndTheCyclingBanksTurnEveryOtherFrame) {
    const auto entry = [](std::uint32_t k, std::uint32_t i) { return 0x80000000u | (0x100u * k + i); };
    for (const std::uint32_t counter : {4u, 5u}) {
        SCOPED_TRACE(counter);
        TeamSetupRig r;
        // Opaque palettes, so that a cleared alpha shows.
        for (std::uint32_t k = 0; k < 16; ++k)
            for (std::uint32_t i = 0; i < 16; ++i) r.ee().write32(O::palette(k) + 4 * i, entry(k, i));
        r.running(9, -1);
        r.ee().write32(kEeFrameCounter, counter);
        r.lists();
        for (std::uint32_t j = 0; j < 5; ++j) {
            const std::uint32_t copy = O::kRowColours + team_ee::kRowPalettes + team_ee::kPaletteSize * j;
            for (std::uint32_t i = 0; i < 16; ++i)
                EXPECT_EQ(r.ee().read32(copy + 4 * i), i == 14 ? entry(5 + j, i) & 0xFFFFFF : entry(5 + j, i))
                    << "row " << j << " entry " << i;
        }
        const bool turned = counter % 2 == 0;
        for (std::uint32_t k = 10; k < 15; ++k) {
            for (std::uint32_t i = 0; i < 16; ++i) {
                const std::uint32_t was = !turned || i == 0 ? i : i == 1 ? 15 : i - 1;
                EXPECT_EQ(r.ee().read32(O::palette(k) + 4 * i), entry(k, was)) << "bank " << k << " entry " << i;
            }
        }
    }
}

// What the fades show behind them: a fresh opening the pilot page's frame (sprite 25) and the card
// drawn as on the SUPPORT row (its supply rows' palettes lit at the blink level); an opening after
// SUPPORT and a closing towards it the loadout page's frame (sprite 26) and the card unlit; both
// mark the slots the stage leaves open (slot 1 is closed here). The closing back to the menu shows
// the menu's frame sprites 3, 37, 25, 30 and 31.
TEST(TeamSetupScreen, TheFadesShowThePageTheyOpenOrCloseOnto) {
    struct Case {
        const char* name;
        std::uint8_t phase;
        std::uint8_t back_from_support;
        std::uint16_t code;
        std::vector<std::int32_t> shown, hidden;
        bool lit;
    };
    const Case cases[] = {
        {"fresh opening", 0, 0, 0, {25, 33, 35}, {26, 34}, true},
        {"opening after SUPPORT", 0, 1, 0, {26, 33, 35}, {25, 34}, false},
        {"closing towards SUPPORT", 2, 0, 5, {26, 33, 35}, {25, 34}, false},
        {"closing to the menu", 2, 0, 1, {3, 37, 25, 30, 31}, {26}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r(0x010);
        r.ee().write8(roster_ee::kSortieSlots, 4);
        r.ee().write8(team_ee::kSelected, 4);
        r.ee().write8(team_ee::kPhase, c.phase);
        r.ee().write8(team_ee::kBackFromSupport, c.back_from_support);
        r.ee().write16(team_ee::kExitCode, c.code);
        EXPECT_EQ(r.team_setup(), 9);
        for (const std::int32_t n : c.shown) EXPECT_TRUE(r.queued(O::main_sprite(n))) << n;
        for (const std::int32_t n : c.hidden) EXPECT_FALSE(r.queued(O::main_sprite(n))) << n;
        if (c.code == 1) continue;
        const std::uint8_t level = r.u8(team_ee::kBlinkLevel);
        // Unlit, the copy holds bank 53's entry 14 (0x350E).
        const std::array<std::uint8_t, 4> lit{level, level, level, 128}, unlit{0x0E, 0x35, 0, 0};
        EXPECT_EQ(r.entry14(team_ee::kSupplyPalettes), c.lit ? lit : unlit);
    }
}

// The sub-list page previews the entry under the sub-list's cursor: the suit list its suit on the
// card (the entry's item is the suit), the three-way setting list the setting's extra views in the
// suit panel; the icon of the list's row stays bright and the other four turn grey.
TEST(TeamSetupScreen, SubListPagePreviewsTheHighlightedEntry) {
    struct Case {
        const char* name;
        std::int32_t row;
        std::int16_t preview;
        bool extra_views;
    };
    for (const Case& c : {Case{"suit list", 0, 7, false}, Case{"three-way setting list", 1, -1, true}}) {
        SCOPED_TRACE(c.name);
        TeamSetupRig r;
        r.ee().write8(roster_ee::kSortieSlots, 4);
        r.running(3, 4);
        r.ee().write8(roster_ee::kSuit + 4, 4);
        r.ee().write8(roster_ee::kOptionA + 4, 0);
        r.ee().write8(O::list(team_ee::kRowsOffset) + ui_lists::kCursor, static_cast<std::uint8_t>(c.row));
        const std::uint32_t sub = O::list(team_ee::kSubListOffset);
        for (std::uint32_t i = 0; i < 3; ++i) r.ee().write16(sub + 2 * i, static_cast<std::uint16_t>(3 + 4 * i));
        r.ee().write8(sub + ui_lists::kCount, 3);
        r.ee().write8(sub + ui_lists::kVisible, 3);
        r.ee().write8(sub + ui_lists::kCursor, c.row == 0 ? 1 : 2);
        r.lists();
        EXPECT_EQ(r.game().team_setup_extras.preview_suit, c.preview);
        // The card's suit: the previewed one, else the pilot's (the settings set's sprite 37 + suit).
        EXPECT_EQ(r.at(O::card_sprite(team_ee::kSettingsSet, 37 + (c.preview >= 0 ? c.preview : 4))),
                  (std::array<std::int32_t, 2>{361, 80}));
        // Suit 4's views in suit set 7: the two extra ones are sprites 4 + 18 and 4 + 12.
        EXPECT_EQ(r.queued(O::card_sprite(48 * 7, 22)), c.extra_views);
        EXPECT_EQ(r.queued(O::card_sprite(48 * 7, 16)), c.extra_views);
        for (std::int32_t j = 0; j < 5; ++j)
            EXPECT_EQ(r.grey(O::main_sprite(O::kFirstRowIcon + j)), j == c.row ? 128 : 64) << "icon " << j;
    }
}

}  // namespace
}  // namespace mr::test

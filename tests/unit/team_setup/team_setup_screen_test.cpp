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
        std::vector<std::int32_t> levels;  // from 200 rising
    };
    const Case cases[] = {
        {1, {210, 220, 230, 230, 220, 210}},
        {2, {220, 220, 200, 180, 160, 140, 120, 100, 80, 60, 40, 40, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        TeamSetupRig r;
        r.fe().set_frame_step(c.step);
        r.running(9, -1);  // a page that draws nothing
        r.ee().write8(team_ee::kBlinkLevel, 200);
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

}  // namespace
}  // namespace mr::test

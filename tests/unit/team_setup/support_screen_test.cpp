// The SUPPORT screen: its phases and the words it leaves for TEAM SETUP, the opening tab, the
// capacity gauge and the menu (arrange, done) with its edges into the supply list.
#include "tests/unit/team_setup/support_rig.hpp"

#include <gtest/gtest.h>

namespace mr::test {
namespace {

using S = SupportObjects;

// Differs from every red level the tests expect of a drawn segment (48, 159 and 255), so a sprite
// still holding it was not coloured.
constexpr std::uint8_t kUntouched = 1;

// Every sprite from the gauge's first on gets a red byte no step of the screen writes.
void mark_gauge(const SupportRig& r) {
    // Covers sprites 45 to 79, well past the longest gauge, which ends at sprite 65. Call it after
    // the setup and before the frame under test.
    for (std::int32_t n = 45; n < 80; ++n) r.ee().write8(S::support_sprite(n) + 52, kUntouched);
}

TEST(SupportScreen, GaugeHasASegmentPerUnitOfCapacityUpToTwentyOne) {
    struct Case {
        const char* name;
        bool enabled, rolled, master;
        std::int32_t space;
        std::uint8_t block;
        std::int32_t segments;
    };
    // The cases fix the order of precedence: MASTER MENU gives 21 even when a space of 12 was
    // rolled, a rolled space beats the block's capacity, and a space without an active roll is
    // ignored, so the fourth case falls back to the block's 5.
    const Case cases[] = {
        {"MASTER MENU", false, false, true, 0, 5, 21},
        {"rolled space", true, true, false, 12, 5, 12},
        {"rolled with MASTER MENU", true, true, true, 12, 5, 21},
        {"randomizer without a supply roll", true, false, false, 12, 5, 5},
        {"the block's capacity", false, false, false, 0, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameOptions o;
        o.randomizer.enabled = c.enabled;
        o.randomizer.cheat_master = c.master;
        SupportRig r(o);
        r.game().supply_allowance().active = c.rolled;
        r.game().supply_allowance().space[0] = c.space;
        r.capacity(0, c.block);
        // The one supply costs 2, so segments 0 and 1 are drawn as used (159) and the rest as free
        // (48).
        r.item(1, 2, 0, 1);
        r.slots({1});
        r.in_mode(0);
        mark_gauge(r);
        r.support_frame();
        for (std::int32_t k = 0; k < c.segments; ++k) {
            const std::uint32_t s = S::support_sprite(45 + k);
            EXPECT_EQ(r.red(s), k < 2 ? 159 : 48) << k;
            // The last segment's sprite is also the first choice row's, placed after the gauge.
            if (k == 20) continue;
            EXPECT_EQ(r.x(s), 169) << k;
            // The gauge grows upwards, 12 pixels a segment: segment 0 is at y 366 and segment 19
            // at 138.
            EXPECT_EQ(r.y(s), 366 - 12 * k) << k;
            EXPECT_TRUE(r.queued(s)) << k;
        }
        // The sprite just past the gauge must keep its mark, which proves that no extra segment
        // was drawn. With 5 segments that is sprite 50.
        EXPECT_EQ(r.red(S::support_sprite(45 + c.segments)), kUntouched);
    }
}

TEST(SupportScreen, CursorRowLightsOnlyTheGaugesOwnSegments) {
    GameOptions o;
    o.randomizer.cheat_master = true;
    SupportRig r(o);
    r.offer(0, {});
    // Three supplies at 9 each need 27 units, more than the 21 segments, so the last row's share
    // runs over the top of the gauge.
    for (const std::int32_t id : {1, 2, 3}) r.item(id, 9, 0, static_cast<std::uint8_t>(id));
    r.slots({1, 2, 3});
    r.in_mode(1);
    r.set_cursor(support_ee::kSupplyOffset, 2);
    mark_gauge(r);
    r.support_frame();
    // Row 2 costs 18..26: segments 18, 19 and 20 light, the sprites behind the gauge keep their colour.
    for (std::int32_t i = 0; i < 21; ++i)
        EXPECT_EQ(r.red(S::support_sprite(45 + i)), i >= 18 ? 255 : 159) << i;
    // Sprites 66 to 71 are where segments 21 to 26 of row 2 would fall if the highlight were not
    // cut off at the gauge's end.
    for (std::int32_t n = 66; n < 72; ++n) EXPECT_EQ(r.red(S::support_sprite(n)), kUntouched) << n;
}

TEST(SupportScreen, ArrangeNeedsTwoClassOneOrTwoSupplies) {
    struct Case {
        std::initializer_list<std::int32_t> slots;
        std::uint32_t sound;
        std::uint8_t mode;
    };
    // Item 1 is class 0 and does not count. {1, 65} has one supply that can be arranged, so sound
    // 88 plays and the mode stays 0; adding 129, a class 2 item, makes two, so sound 87 plays and
    // mode 5 starts.
    const Case cases[] = {{{1, 65}, 88, 0}, {{1, 65, 129}, 87, 5}};
    for (const Case& c : cases) {
        SupportRig r;
        r.item(1, 1, 0, 1);
        r.item(65, 1, 0, 12);
        r.item(129, 1, 0, 20);
        r.slots(c.slots);
        r.in_mode(0);
        // Menu row 0 is arrange; row 1 is done.
        r.set_cursor(support_ee::kMenuOffset, 0);
        r.support_frame(kPadCross);
        EXPECT_TRUE(r.played(c.sound)) << c.slots.size();
        EXPECT_EQ(r.mode(), c.mode) << c.slots.size();
    }
}

TEST(SupportScreen, MenuEdgesEnterTheSupplyList) {
    struct Case {
        const char* name;
        std::int32_t menu_cursor;
        std::uint16_t pad;
        std::int32_t supply_cursor;
    };
    // Leaving the menu downwards lands on the first supply, and leaving it upwards lands on the
    // last, which is row 2 of three.
    const Case cases[] = {{"down past the end", 1, kPadDown, 0}, {"up past the start", 0, kPadUp, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupportRig r;
        for (const std::int32_t id : {1, 2, 3}) r.item(id, 1, 0, static_cast<std::uint8_t>(id));
        r.slots({1, 2, 3});
        r.in_mode(0);
        r.set_cursor(support_ee::kMenuOffset, c.menu_cursor);
        // Starts on the middle row, which neither case expects, so a cursor that was left alone
        // fails the test.
        r.set_cursor(support_ee::kSupplyOffset, 1);
        r.support_frame(c.pad);
        EXPECT_EQ(r.mode(), 1);
        EXPECT_EQ(r.cursor(support_ee::kSupplyOffset), c.supply_cursor);
    }
}

TEST(SupportScreen, LeavingSetsTheClosedWordsAndTeamSetupClearsBitEight) {
    SupportRig r;
    r.item(1, 1, 0, 1);
    r.slots({1});
    r.in_mode(0);
    r.ee().write8(support_ee::kStartFlag, 1);
    r.set_cursor(support_ee::kMenuOffset, 1);
    // Choosing done only starts the closing: this frame plays the sound and moves to state 2, but
    // still returns false and leaves the closed bit clear.
    EXPECT_FALSE(r.screen(kPadCross));
    EXPECT_TRUE(r.played(87));
    EXPECT_TRUE(r.help_line(39));
    EXPECT_EQ(r.u8(support_ee::kState), 2);
    EXPECT_EQ(r.mode(), 1);  // the next visit starts in the supply list
    EXPECT_EQ(r.ee().read32(support_ee::kWord) & support_ee::kClosedBit, 0u);

    bool closed = false;
    // The closing takes several frames. The limit of 40 turns a screen that never closes into a
    // failed assertion instead of an endless loop.
    for (int i = 0; i < 40 && !closed; ++i) closed = r.screen();
    ASSERT_TRUE(closed);
    EXPECT_EQ(r.u8(support_ee::kClosed), 1);
    EXPECT_NE(r.ee().read32(support_ee::kWord) & support_ee::kClosedBit, 0u);
    // The state is back to 0 and the start flag is 1, the value the opening tests set before their
    // first frame.
    EXPECT_EQ(r.u8(support_ee::kState), 0);
    EXPECT_EQ(r.u8(support_ee::kStartFlag), 1);

    // SUPPORT leaves the bit set when it closes; it is cleared once TEAM SETUP's own list step
    // runs.
    r.running(1, 0);
    r.lists();
    EXPECT_EQ(r.ee().read32(support_ee::kWord) & support_ee::kClosedBit, 0u);
}

TEST(SupportScreen, OpensOnTheTabThatOffersSomething) {
    struct Case {
        const char* name;
        std::initializer_list<std::int32_t> offers;
        bool class12;
    };
    // Classes 1 and 2 share the second tab. It opens only when class 0 offers nothing and one of
    // them does; with both or neither on offer, class 0's tab wins.
    const Case cases[] = {
        {"class 0 only", {1}, false},
        {"class 1 only", {65}, true},
        {"class 2 only", {130}, true},
        {"both", {1, 65}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupportRig r;
        r.offer(0, c.offers);
        // Presets the tab bit to the opposite of the expected result, so the opening has to change
        // it in every case.
        r.ee().write32(support_ee::kWord, c.class12 ? 0 : support_ee::kTabBit);
        r.ee().write8(support_ee::kStartFlag, 1);
        EXPECT_FALSE(r.screen());
        EXPECT_EQ((r.ee().read32(support_ee::kWord) & support_ee::kTabBit) != 0, c.class12);
        // The first opening frame takes the start flag down to 0; it returns to 1 when the fade
        // ends.
        EXPECT_EQ(r.u8(support_ee::kStartFlag), 0);
        EXPECT_TRUE(r.help_line(37));
    }
}

TEST(SupportScreen, OpeningEndsWithTheFadeAndClearsTheLists) {
    SupportRig r;
    r.ee().write8(support_ee::kStartFlag, 1);
    // Nonzero cursors and scroll make the clearing visible, since zeros would pass without it.
    r.choice(5, 3);
    r.set_cursor(support_ee::kSupplyOffset, 2);
    bool opened = false;
    for (int i = 0; i < 40 && !opened; ++i) {
        r.screen();
        opened = r.u8(support_ee::kState) == 1;
    }
    ASSERT_TRUE(opened);
    EXPECT_EQ(r.u8(support_ee::kStartFlag), 1);
    EXPECT_EQ(r.choice_cursor(), 0);
    EXPECT_EQ(r.choice_scroll(), 0);
    EXPECT_EQ(r.cursor(support_ee::kSupplyOffset), 0);
    EXPECT_EQ(r.visible(support_ee::kMenuOffset), 0);
}

TEST(SupportScreen, HelpLineFollowsTheMode) {
    struct Case {
        std::int32_t mode, menu_cursor, line;
    };
    const Case cases[] = {{0, 0, 38}, {0, 1, 39}, {1, 0, 37}, {3, 0, 45}, {4, 0, 46}, {5, 0, 40}, {6, 0, 39}};
    for (const Case& c : cases) {
        SupportRig r;
        r.set_cursor(support_ee::kMenuOffset, c.menu_cursor);
        r.frame(0, [&](const FrontEnd& f) {
            f.support_help_line(c.mode);
            // The helper hands back its callback's result, so a 0 is returned here and dropped.
            return 0;
        });
        EXPECT_TRUE(r.help_line(c.line)) << c.mode << " " << c.menu_cursor;
    }
}

TEST(SupportScreen, TabsShowTheCurrentTabBright) {
    for (const bool class12 : {false, true}) {
        SupportRig r;
        r.ee().write32(support_ee::kWord, class12 ? support_ee::kTabBit : 0);
        r.frame(0, [](const FrontEnd& f) {
            f.draw_support_tabs();
            return 0;
        });
        // Sprite 2 is class 0's tab and sprite 3 the one shared by classes 1 and 2. The current
        // tab is drawn at 128 and the other at half that, and both are queued.
        const std::int32_t bright = class12 ? 3 : 2, dim = class12 ? 2 : 3;
        EXPECT_EQ(r.red(S::support_sprite(bright)), 128);
        EXPECT_EQ(r.red(S::support_sprite(dim)), 64);
        EXPECT_TRUE(r.queued(S::support_sprite(2)) && r.queued(S::support_sprite(3)));
    }
}

TEST(SupportScreen, SupplyCountSkipsEmptyAndZeroSlots) {
    SupportRig r;
    r.slots({1, 0, 65, 255, 129});
    // The 0 and the 255 are skipped without ending the count, so 65 and 129 behind them still
    // count along with 1, which makes 3.
    EXPECT_EQ(r.fe().supply_count(), 3);
    // An index outside the valid range, above or below, gives a capacity of 0.
    EXPECT_EQ(r.fe().supply_capacity(30), 0);
    EXPECT_EQ(r.fe().supply_capacity(-1), 0);
}

}  // namespace
}  // namespace mr::test

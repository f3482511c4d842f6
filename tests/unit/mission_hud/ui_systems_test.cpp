// The mission's UI view: reads and writes across page ends, the World's units and groups as the
// HUD reads them, the UI depth and the squad command items.
#include "tests/unit/mission_hud/ui_rigs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace mr {
namespace {

using test::kUiScratch;
using test::MissionUiRig;
using test::UiPuts;

constexpr std::uint32_t kPageEnd = kUiScratch + 0x2FFF;  // the last byte of a page

TEST(UiView, WritesAcrossAPageEndLandInBothPages) {
    MissionUiRig r(UiPuts().put32(kPageEnd - 3, 0x44332211).put32(kPageEnd + 1, 0x88776655));
    UiSystems ui = r.ui();
    const std::uint32_t first = kPageEnd & ~0xFFFu;
    ASSERT_EQ(r.world.pages.count(first) + r.world.pages.count(first + 0x1000), 0u);
    ui.write16(kPageEnd, 0xABCD);
    EXPECT_EQ(r.world.pages.count(first), 1u) << "both pages copied";
    EXPECT_EQ(r.world.pages.count(first + 0x1000), 1u);
    EXPECT_EQ(ui.read8(kPageEnd), 0xCDu);
    EXPECT_EQ(ui.read8(kPageEnd + 1), 0xABu);
    EXPECT_EQ(ui.read8(kPageEnd + 2), 0x66u) << "the rest of the next page stays";
    EXPECT_EQ(r.ram.read8(kPageEnd), 0x44u) << "the image is never written";

    ui.write64(kPageEnd - 4, 0x0102030405060708ull);
    EXPECT_EQ(ui.read64(kPageEnd - 4), 0x0102030405060708ull);
    EXPECT_EQ(ui.read8(kPageEnd - 4), 0x08u);
    EXPECT_EQ(ui.read8(kPageEnd + 3), 0x01u);
    EXPECT_EQ(ui.read8(kPageEnd + 4), 0x88u) << "nothing past the value";
    ui.write64(kPageEnd - 7, 0x1112131415161718ull);
    EXPECT_EQ(ui.read64(kPageEnd - 7), 0x1112131415161718ull) << "eight bytes in one page";
}

TEST(UiView, ARead64AcrossAPageEndTakesEachSideFromItsOwnPage) {
    MissionUiRig r(UiPuts().put32(kPageEnd - 3, 0x44332211).put32(kPageEnd + 1, 0x88776655));
    UiSystems ui = r.ui();
    ui.write8(kPageEnd + 1, 0xEE);  // only the second page is written
    EXPECT_EQ(ui.read64(kPageEnd - 3), 0x887766EE44332211ull);
    UiSystems fresh = r.ui();
    fresh.write8(kPageEnd - 3, 0x99);  // and now the first
    EXPECT_EQ(fresh.read64(kPageEnd - 3), 0x887766EE44332299ull);
}

TEST(UiView, AccessesOutsideEeRamAreRefused) {
    MissionUiRig r{UiPuts()};
    UiSystems ui = r.ui();
    EXPECT_THROW(ui.read8(0x0FFFFF), std::out_of_range);
    EXPECT_THROW(ui.write64(0x2000000, 0), std::out_of_range);
}

TEST(UiView, GroupMembersAndDetection) {
    MissionUiRig r{UiPuts()};
    UiSystems ui = r.ui();
    // Groups 0 and 1 active; group 1's first unit (3) addresses member 2; group 2 has no members.
    r.world.groups[0].set<std::int16_t>(0, 3);
    r.world.groups[1].set<std::int16_t>(0, 1);
    r.world.groups[2].set<std::int16_t>(0, 0);
    r.world.groups[3].set<std::int16_t>(0, -1);
    r.world.units[0].set<std::uint16_t>(470, 0);
    r.world.units[3].set<std::uint16_t>(470, 0x8002);
    struct Case {
        std::int32_t group, member;
    };
    for (const Case c : {Case{-1, -1}, Case{0, 0}, Case{1, 0x8002}, Case{2, -1}, Case{3, -1},
                         Case{r.world.group_count, -1}}) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(ui.group_current_member(c.group), c.member);
    }
    // A group inside the count whose first unit lies outside the unit vector.
    r.world.units.resize(5);
    r.world.groups[2].set<std::int16_t>(0, 1);
    EXPECT_THROW(ui.group_current_member(2), std::out_of_range);

    // Detection: an enemy target by its byte for the viewer's squad, a player target by the
    // viewer's flag bit 8.
    r.world.units.resize(30);
    r.world.units[25].set<std::int8_t>(164, 1);
    r.world.units[25].set<std::int8_t>(165, -3);
    r.world.units[25].set<std::int8_t>(166, 2);
    r.world.units[4].set<std::uint32_t>(144, 0x100);
    r.world.units[5].set<std::uint32_t>(144, 0xFEFF);
    struct Seen {
        std::int32_t viewer, target, level;
    };
    for (const Seen s : {Seen{0, 25, 1}, Seen{3, 25, -3}, Seen{4, 25, -3}, Seen{7, 25, 2}, Seen{8, 25, 2}, Seen{9, 25, 0}, Seen{-1, 25, 0},
                         Seen{4, 23, 2}, Seen{5, 23, 0}, Seen{4, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << s.viewer << " sees " << s.target);
        EXPECT_EQ(ui.detection_level(s.viewer, s.target), s.level);
    }
    EXPECT_THROW(ui.detection_level(0, 40), std::out_of_range);
    EXPECT_THROW(ui.unit_at(30), std::out_of_range);
    EXPECT_EQ(ui.unit_at(29), &r.world.units[29]);
    EXPECT_EQ(ui.group_record(1), &r.world.groups[1]);
}

TEST(UiView, UiDepthTruncates) {
    struct Case {
        float depth;
        std::int32_t z;
    };
    for (const Case c : {Case{1234.9f, 1234}, Case{-7.8f, -7}, Case{3.0e9f, std::numeric_limits<std::int32_t>::min()},
                         Case{-3.0e9f, std::numeric_limits<std::int32_t>::min()},
                         Case{std::nanf(""), std::numeric_limits<std::int32_t>::min()}}) {
        SCOPED_TRACE(c.depth);
        MissionUiRig r(UiPuts().put_float(0x3A8000, c.depth));
        EXPECT_EQ(r.ui().ui_depth(), c.z);
    }
}

TEST(UiView, CommandItemsByClass) {
    // Rows of the three item tables as they stood at mission start.
    MissionUiRig r(UiPuts().put16(0x340E1C + 6 * 1, 11).put16(0x340E1C + 6 * 33, 33)
                       .put16(0x340D5E + 6 * 65, 65).put16(0x340D5E + 6 * 88, 88)
                       .put16(0x340C6E + 6 * 129, 129).put16(0x340C6E + 6 * 158, 0xFFFF));
    UiSystems ui = r.ui();
    // A write through the view does not change what the tables give.
    ui.mem.write16(0x340E1C + 6, 99);
    struct Case {
        std::int32_t id, category, value;
    };
    for (const Case c : {Case{255, -1, 0}, Case{-1, -1, -1}, Case{40, -1, 0}, Case{0, -1, 0}, Case{1, 0, 11},
                         Case{33, 0, 33}, Case{34, -1, 0}, Case{65, 1, 65}, Case{88, 1, 88}, Case{129, 2, 129},
                         Case{158, 2, 0xFFFF}, Case{159, -1, 0}, Case{0x10001, 0, 11}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(order_item_category(c.id), c.category);
        EXPECT_EQ(ui.order_item_value(c.id), c.value);
    }
}

}  // namespace
}  // namespace mr

// Formation cells and route points: the first open candidate of the formation table, the grid
// index rule (a candidate before the grid is blocked, one past a row's end reaches the next row),
// route points with the default point, and placing a group on a point.
#include "game/machine/mission_routines.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/support/path_grid_builder.hpp"
#include "tests/unit/squad_ai/formation_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace mr {
namespace {

using namespace squad_member;
using test::FormationRig;
using test::SquadRig;
using Cell = SquadSystems::Cell;

// Seven columns by five rows, addressed as rows[z][x], with walls at (1, 1) and (3, 3). The
// expected cells and indexes in these tests are worked out from this width of 7.
const std::vector<std::string> kField = {
    ".......",
    ".#.....",
    ".......",
    "...#...",
    ".......",
};

TEST(Formation, FirstOpenCandidateInOrder) {
    struct Case {
        const char* name;
        char cell_3_3;  // the map's cell (3, 3)
        std::int32_t x, z;
        std::vector<std::pair<int, int>> offsets;
        Cell want;
    };
    // Cells are tested by index z * 7 + x. From (6, 1), offset (1, 0) gives index 14, the open
    // cell (0, 2), yet the result keeps the raw coordinates (7, 1). From (0, 0), offset (-1, 0)
    // gives -1, which is blocked. The last case starts outside the grid at x = 7, so the answer is
    // (-1, -1) even though its candidate (6, 0) is open.
    const Case cases[] = {
        {"first open", '.', 2, 2, {{1, 1}, {-1, 0}}, {3, 3}},
        {"a wall is skipped", '#', 2, 2, {{1, 1}, {-1, 0}}, {1, 2}},
        {"a blocked first candidate", '#', 3, 2, {{0, 1}, {-1, 0}}, {2, 2}},
        {"left of column 0 in row 0 is blocked", '#', 0, 0, {{-1, 0}, {1, 0}}, {1, 0}},
        {"past a row's end reaches the next row", '#', 6, 1, {{1, 0}}, {7, 1}},
        {"past the grid's end is blocked", '#', 6, 4, {{1, 0}, {0, 1}, {-1, 0}}, {5, 4}},
        {"all eight blocked", '#', 2, 2, {{-1, -1}, {9, 9}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, {-1, -1}},
        {"only the eighth open", '#', 2, 2, {{-1, -1}, {9, 9}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {-1, 0}}, {1, 2}},
        {"outside the bounds", '#', 7, 0, {{-1, 0}}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> rows = kField;
        rows[3][3] = c.cell_3_3;
        FormationRig r(rows);
        // Heading and slot must match those passed to formation() below, since together they
        // select the candidate list.
        r.candidates(12, 1, c.offsets);
        EXPECT_EQ(SquadSystems(r.sim).formation(c.x, c.z, 12, 1), c.want);
    }
}

// The table row is the heading turned by half a circle, (heading + 8) mod 16: heading 8 reads row
// 0 and heading 3 row 11. Each list has a different offset, so reading a wrong row or slot would
// give a different cell. Heading 19 reduces to 3 and finds the same cell as heading 3.
TEST(Formation, HeadingRowsAndSlots) {
    FormationRig r(kField);
    r.candidates(8, 0, {{1, 0}});    // row 0
    r.candidates(8, 1, {{0, 1}});    // row 0, slot 1
    r.candidates(7, 0, {{-1, 0}});   // row 15
    r.candidates(3, 0, {{0, -1}});   // row 11
    SquadSystems sq(r.sim);
    EXPECT_EQ(sq.formation(4, 2, 8, 0), (Cell{5, 2}));
    EXPECT_EQ(sq.formation(4, 2, 8, 1), (Cell{4, 3}));
    EXPECT_EQ(sq.formation(4, 2, 7, 0), (Cell{3, 2}));
    EXPECT_EQ(sq.formation(4, 2, 3, 0), (Cell{4, 1}));
    EXPECT_EQ(sq.formation(4, 2, 19, 0), (Cell{4, 1}));  // heading16 taken modulo 16
}

TEST(Formation, PassableReadsTheCellByItsIndex) {
    FormationRig r(kField);
    SquadSystems sq(r.sim);
    // Each cell takes two bytes, so (4, 2) starts at byte 2 * 18 = 36. Bit 0x20 there is what
    // blocks it.
    r.world.passability[2 * (2 * 7 + 4)] = 0x20;
    r.world.passability[2 * (2 * 7 + 5)] = 0x02;  // other bits do not block
    // Only the index is bounded, not x or z alone: (-7, 2) gives 14 - 7 = 7 and is open, while (7,
    // 4) gives 35, one past the last cell, and is blocked.
    const struct {
        std::int32_t x, z;
        bool open;
    } cases[] = {{0, 0, true}, {1, 1, false}, {4, 2, false}, {5, 2, true}, {-1, 0, false}, {0, -1, false},
                 {7, 0, true}, {6, 4, true}, {7, 4, false}, {-7, 2, true}};
    for (const auto& c : cases) EXPECT_EQ(sq.formation_passable(c.x, c.z), c.open) << c.x << ", " << c.z;
}

TEST(Formation, RoutePointsAndTheDefaultPoint) {
    FormationRig r(kField);
    r.route(1, 4, {{1, 1, 2}, {5, 3, 6}});
    SquadSystems sq(r.sim);
    // Group 1 has points 0 and 1 only, so indexes 2 and -1 both fall back to the default point,
    // cell (3, 2) with heading 4. Group 0 has no route and gets the same point.
    const struct {
        const char* name;
        int g;
        std::int32_t index;
        std::int16_t x, z;
        std::uint8_t heading16;
    } cases[] = {
        {"the route's point", 1, 1, 5, 3, 6},
        {"index past the end", 1, 2, 3, 2, 4},
        {"negative index", 1, -1, 3, 2, 4},
        {"no route", 0, 0, 3, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoutePoint p = sq.route_point(c.g, c.index);
        EXPECT_EQ(p.s16(route_point_field::kCellX), c.x);
        EXPECT_EQ(p.s16(route_point_field::kCellZ), c.z);
        EXPECT_EQ(p.u8(route_point_field::kHeading16), c.heading16);
    }
    // A route id that no route has counts as none.
    r.world.route_index.at(2) = 9;
    EXPECT_EQ(sq.route_point(2, 0).s16(route_point_field::kCellX), 3);
}

// The leader takes the point's own cell, and follower k takes formation slot k - 1 around it,
// using the point's heading.
TEST(Formation, PlacingAGroupOnARoutePoint) {
    FormationRig r(kField);
    r.route(1, 0, {{0, 0, 0}, {2, 2, 4}});
    r.candidates(4, 0, {{1, 0}});
    // (1, 1) and (3, 3) are blocked: no candidate of slot 1 is open.
    r.candidates(4, 1, {{-1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, -1}, {1, 1}});
    r.world.current_route_point.at(1) = 0;
    r.sim.routines.place_group_at_route_point(r.sim, 1, 1);

    EXPECT_EQ(r.world.current_route_point.at(1), 1);
    const struct {
        int k;
        std::int16_t cx, cz;
    } want[] = {{0, 2, 2}, {1, 3, 2}, {2, -1, -1}};
    for (const auto& w : want) {
        SCOPED_TRACE(testing::Message() << "member " << w.k);
        SquadMember m = r.member(1, w.k);
        EXPECT_EQ(m.s16(kGoalCellX), w.cx);
        EXPECT_EQ(m.s16(kGoalCellZ), w.cz);
        EXPECT_EQ(m.s16(kMoveCellX), w.cx);
        EXPECT_EQ(m.s16(kMoveCellZ), w.cz);
        // A cell is 10 units wide and positions mean its centre, so cell 2 becomes 25 and the
        // missing cell -1 becomes -5.
        EXPECT_EQ(m.s32(kPlacedX), w.cx * 10 + 5);
        EXPECT_EQ(m.s32(kPlacedZ), w.cz * 10 + 5);
        EXPECT_EQ(m.s32(kWaypointX), w.cx * 10 + 5);
        EXPECT_EQ(m.s32(kWaypointZ), w.cz * 10 + 5);
        EXPECT_EQ(m.u8(kFacing), 4);
        EXPECT_EQ(m.u8(kFacingCopy), 4);
        // Commands are numbered three to a group, so group 1 owns 3 to 5. Their goals are 16 times
        // finer than the member positions: cell 2 gives 2 * 160 + 80 = 400, which is 25 * 16.
        const CommandRecord& c = r.command(3 + w.k);
        EXPECT_EQ(c.s16(command_field::kOrderKind), 1);
        EXPECT_EQ(c.s32(command_field::kGoalX), w.cx * 160 + 80);
        EXPECT_EQ(c.s32(command_field::kGoalZ), w.cz * 160 + 80);
        // Heading 4 of 16 is a quarter turn, written here in degrees.
        EXPECT_EQ(c.s16(command_field::kHeading), 90);
    }
    // The follower without an open candidate stands at (-1, -1): targets -80.
    EXPECT_EQ(r.command(5).s32(command_field::kGoalX), -80);
}

// Skipping is decided per unit: the leader keeps its command and goal, while both followers are
// still placed around the point.
TEST(Formation, UnitsWithANegativeAuxStateAreSkipped) {
    FormationRig r(kField);
    r.candidates(4, 0, {{1, 0}});
    r.candidates(4, 1, {{0, -1}});
    r.aux(0).set<std::int16_t>(aux_field::kState, -1);  // group 0 has no route: the default point
    // A positive state does not skip the unit; only the sign matters.
    r.aux(2).set<std::int16_t>(aux_field::kState, 7);
    const CommandRecord leader = r.command(0);
    place_group_at_route_point(r.sim, 0, 5);
    EXPECT_EQ(r.command(0).bytes, leader.bytes);
    EXPECT_EQ(r.member(0, 0).s16(kGoalCellX), 0);
    EXPECT_EQ(r.member(0, 1).s16(kGoalCellX), 4);  // (3, 2) + (1, 0)
    EXPECT_EQ(r.member(0, 1).s16(kGoalCellZ), 2);
    EXPECT_EQ(r.member(0, 2).s16(kGoalCellX), 3);  // (3, 2) + (0, -1)
    EXPECT_EQ(r.member(0, 2).s16(kGoalCellZ), 1);
    // The requested index is stored even though the group has no route and its leader was skipped.
    EXPECT_EQ(r.world.current_route_point.at(0), 5);
}

// Units are numbered 3 * group + member, so a count of 4 admits unit 3 but not unit 4. A placed
// position ends in 5, so a kPlacedX of 0 shows that the follower was not touched.
TEST(Formation, UnitsPastTheUnitCountAreSkipped) {
    FormationRig r(kField);
    r.world.unit_count = 4;  // group 1 has only its leader
    place_group_at_route_point(r.sim, 1, 0);
    EXPECT_EQ(r.command(3).s16(command_field::kOrderKind), 1);
    EXPECT_EQ(r.command(4).s16(command_field::kOrderKind), 0);
    EXPECT_EQ(r.member(1, 1).s32(kPlacedX), 0);
}

}  // namespace
}  // namespace mr

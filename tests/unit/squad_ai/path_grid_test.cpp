// The path grid and the wave search: grid preparation, the search's costs, walls and limits, the
// trace into waypoints, the route buffer and the smoothing.
#include "game/machine/ee_float.hpp"
#include "game/mission/squads/path/path_grid.hpp"
#include "tests/support/path_grid_builder.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mr {
namespace {

using test::path_cell;
using test::set_path_cell;
using test::SquadRig;

constexpr std::uint32_t kImageResult = 0xCAFE0042;

test::MissionImageBuilder path_image() {
    test::MissionImageBuilder b = test::squad_image(1);
    b.put32(world_ee::kPathSearchResult, kImageResult);
    return b;
}

struct PathRig : SquadRig {
    explicit PathRig(const std::vector<std::string>& rows) : SquadRig(path_image()) {
        test::build_path_grid(world, rows);
    }
    // The usual preparation: every cell open, the walls closed.
    void prepare() {
        fill_path_grid(sim, kPathOpen);
        mark_path_walls(sim, kPathWall);
    }
    std::uint32_t search(int fx, int fz, int tx, int tz) {
        EeFpuScope fpu;
        return path_wave_search(sim, fx, fz, tx, tz);
    }
    PathWaypoint slot(int i) const { return route_slot(sim, i); }
    bool slots_empty_from(int first) const {
        for (int i = first; i < kRouteSlots; ++i)
            if (!(slot(i) == PathWaypoint{})) return false;
        return true;
    }
};

TEST(PathGrid, StartOnGoalWallOrBlockedGoalGivesOneWaypoint) {
    struct Case {
        const char* name;
        int fx, fz, tx, tz;
        int wx, wz;  // the one waypoint, also the result
    };
    const std::vector<std::string> map = {
        ".....",
        "..#..",
        ".....",
    };
    for (const Case& c : {Case{"start equal to goal", 1, 2, 1, 2, 1, 2}, Case{"start on a wall", 2, 1, 4, 0, 2, 1}}) {
        SCOPED_TRACE(c.name);
        PathRig r(map);
        r.prepare();
        EXPECT_EQ(r.search(c.fx, c.fz, c.tx, c.tz), pack_cell(c.wx, c.wz));
        EXPECT_EQ(r.slot(0), (PathWaypoint{static_cast<std::int16_t>(c.wx), static_cast<std::int16_t>(c.wz), 0}));
        EXPECT_TRUE(r.slots_empty_from(1));
    }
}

TEST(PathGrid, StraightCorridorCostsAndOneWaypoint) {
    PathRig r({"..........", "##########"});
    r.prepare();
    EXPECT_EQ(r.search(6, 0, 3, 0), pack_cell(3, 0));
    EXPECT_EQ(r.slot(0), (PathWaypoint{3, 0, 0}));
    EXPECT_TRUE(r.slots_empty_from(1));
    // The wave: 1 at the goal, +2 a step; it stops one wave after reaching the start (cost 7).
    EXPECT_EQ(path_cell(r.world, 2, 0), 3);
    EXPECT_EQ(path_cell(r.world, 1, 0), 5);
    EXPECT_EQ(path_cell(r.world, 0, 0), 7);
    EXPECT_EQ(path_cell(r.world, 7, 0), 9);
    EXPECT_EQ(path_cell(r.world, 8, 0), kPathOpen);
    // The trace marks the cells it walks, start and goal included.
    for (int x = 3; x <= 6; ++x) EXPECT_EQ(path_cell(r.world, x, 0), kPathTraced) << x;
    EXPECT_EQ(path_cell(r.world, 5, 1), kPathWall);
}

TEST(PathGrid, WallsTouchingAtACornerAreNotCrossedDiagonally) {
    PathRig r({
        "....",
        ".#..",
        "..#.",
        "....",
    });
    r.prepare();
    EXPECT_EQ(r.search(1, 2, 2, 1), pack_cell(2, 1));
    int traced = 0;
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x) traced += path_cell(r.world, x, z) == kPathTraced;
    EXPECT_GT(traced, 2);  // the way around, not the diagonal step between the walls
    // The route ends at the goal.
    int i = 0;
    while (i < kRouteSlots - 1 && !(r.slot(i + 1) == PathWaypoint{})) ++i;
    EXPECT_EQ(r.slot(i), (PathWaypoint{2, 1, 0}));
}

// A diagonal step needs both orthogonal cells beside it open: one wall on either side turns the
// step into two straight ones (three cells traced, the open side among them). Goal (2, 2), the
// start on each diagonal, one wall between them.
TEST(PathGrid, ADiagonalStepNeedsBothOfItsSidesOpen) {
    const struct {
        int sx, sz;        // the start
        int wall_x, wall_z;
        int open_x, open_z;  // the side the route takes
    } cases[] = {
        {3, 3, 3, 2, 2, 3}, {3, 3, 2, 3, 3, 2}, {1, 3, 1, 2, 2, 3}, {1, 3, 2, 3, 1, 2},
        {3, 1, 3, 2, 2, 1}, {3, 1, 2, 1, 3, 2}, {1, 1, 1, 2, 2, 1}, {1, 1, 2, 1, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start (" << c.sx << ", " << c.sz << "), wall (" << c.wall_x << ", "
                                        << c.wall_z << ")");
        std::vector<std::string> map(5, ".....");
        map[static_cast<std::size_t>(c.wall_z)][static_cast<std::size_t>(c.wall_x)] = '#';
        PathRig r(map);
        r.prepare();
        EXPECT_EQ(r.search(c.sx, c.sz, 2, 2), pack_cell(2, 2));
        int traced = 0;
        for (int z = 0; z < 5; ++z)
            for (int x = 0; x < 5; ++x) traced += path_cell(r.world, x, z) == kPathTraced;
        EXPECT_EQ(traced, 3);
        EXPECT_EQ(path_cell(r.world, c.open_x, c.open_z), kPathTraced);
    }
}

TEST(PathGrid, GoalInABlockedAreaIsReachedFromItsOpenNeighbours) {
    PathRig r({
        "......",
        "...##.",
        "...##.",
    });
    r.prepare();
    EXPECT_EQ(r.search(0, 2, 4, 2), pack_cell(4, 2));
    EXPECT_EQ(path_cell(r.world, 4, 2), kPathTraced);
    // The only open side of the goal is (5,2): the route comes down the right edge into it.
    EXPECT_EQ(path_cell(r.world, 5, 2), kPathTraced);
    EXPECT_EQ(path_cell(r.world, 5, 1), kPathTraced);
    int i = 0;
    while (i < kRouteSlots - 1 && !(r.slot(i + 1) == PathWaypoint{})) ++i;
    EXPECT_EQ(r.slot(i), (PathWaypoint{4, 2, 0}));
}

TEST(PathGrid, EnclosedStartRunsTheWaveLimitAndGivesTheImageResult) {
    PathRig r({
        ".#...",
        "##...",
        ".....",
    });
    r.prepare();
    set_path_cell(r.world, 4, 0, 1234);  // an already cheap cell is never lowered, never raised
    EXPECT_EQ(r.search(0, 0, 4, 2), kImageResult);
    EXPECT_EQ(path_cell(r.world, 0, 0), kPathOpen);  // never reached, never traced
    const PathWaypoint s0 = r.slot(0);
    EXPECT_EQ(s0.x, -1);
    EXPECT_EQ(s0.z, -1);
    EXPECT_EQ(static_cast<std::uint16_t>(s0.heading), 0x7777);
    EXPECT_EQ(static_cast<std::uint16_t>(r.slot(1).x), 0x7777);
}

TEST(PathGrid, PointsOutsideTheBoundsWriteNothing) {
    const std::vector<std::string> map = {"....", "....", "...."};
    struct Case {
        int fx, fz, tx, tz;
    };
    for (const Case& c : {Case{0, 0, 3, 3}, Case{4, 0, 1, 1}, Case{-1, 1, 1, 1}, Case{1, 1, 1, -1}, Case{0, 0, 3, 0}}) {
        SquadRig r(path_image());
        test::build_path_grid(r.world, map, {0, 3, 0, 3});  // the last column lies outside the bounds
        fill_path_grid(r.sim, kPathOpen);
        const auto work = r.world.path_work;
        const auto out = r.world.path_out;
        EXPECT_EQ(path_wave_search(r.sim, c.fx, c.fz, c.tx, c.tz), kImageResult);
        EXPECT_EQ(r.world.path_work, work);
        EXPECT_EQ(r.world.path_out, out);
    }
}

// A serpentine between wall borders: open rows joined by single gaps at alternating ends, from
// (1, 1) to the far end of the last open row.
std::vector<std::string> serpentine(int gaps) {
    std::vector<std::string> rows = {"######", "#....#"};
    for (int g = 0; g < gaps; ++g) {
        rows.push_back(g % 2 == 0 ? "####.#" : "#.####");
        rows.push_back("#....#");
    }
    rows.push_back("######");
    return rows;
}

TEST(PathGrid, TurnsAndALongRouteKeepTheLastCellInTheLastSlot) {
    {
        // Two gaps: turns at (4,1), (4,3), (1,3), (1,5), then the goal.
        PathRig r(serpentine(2));
        r.prepare();
        EXPECT_EQ(r.search(1, 1, 4, 5), pack_cell(4, 5));
        const std::vector<PathWaypoint> want = {{4, 1, 0}, {4, 3, -4}, {1, 3, 0}, {1, 5, 4}, {4, 5, 0}};
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(r.slot(static_cast<int>(i)), want[i]) << i;
        EXPECT_TRUE(r.slots_empty_from(static_cast<int>(want.size())));
    }
    {
        // 130 gaps: 261 waypoints; slot 255 holds the goal and the result is the first turn.
        PathRig r(serpentine(130));
        r.prepare();
        EXPECT_EQ(r.search(1, 1, 4, 261), pack_cell(4, 1));
        EXPECT_EQ(r.slot(0), (PathWaypoint{4, 1, 0}));
        // Waypoint 2k turns up into gap k (row 2k + 1), waypoint 2k + 1 turns out of it (row 2k + 3).
        EXPECT_EQ(r.slot(253), (PathWaypoint{4, 255, -4}));
        EXPECT_EQ(r.slot(254), (PathWaypoint{1, 255, 0}));
        EXPECT_EQ(r.slot(255), (PathWaypoint{4, 261, 0}));
    }
}

// The heading a turn waypoint carries is the direction of the leg it begins, which the member
// faces while walking it. One route, turned and mirrored into the eight symmetries of a 9 x 9 map:
// up a corridor, along a corridor, then down a diagonal band three cells wide (a diagonal step needs
// both its sides open) to the goal. Walls between the legs keep the smoothing from cutting them.
TEST(PathGrid, TurnWaypointsCarryTheHeadingOfTheirLegInEveryDirection) {
    constexpr int kSize = 9;
    std::vector<std::pair<int, int>> open;
    for (int z = 1; z <= 4; ++z) open.emplace_back(1, z);  // up from the start (1, 4)
    for (int x = 2; x <= 4; ++x) open.emplace_back(x, 1);  // along to (4, 1)
    for (int z = 1; z <= 4; ++z)
        for (int x = z + 2; x <= z + 4; ++x) open.emplace_back(x, z);  // the band down to the goal (7, 4)
    // The base route: a turn at (1, 1) to +x, one at (4, 1) to +x+z, then the goal.
    const struct {
        int x, z, dx, dz;
    } base[] = {{1, 1, 1, 0}, {4, 1, 1, 1}, {7, 4, 0, 0}};
    const auto code = [](int dx, int dz) -> std::int16_t {
        if (dx == 0 && dz == 0) return 0;  // the last waypoint
        const std::int16_t codes[3][3] = {{-6, -4, -2}, {8, 0, 0}, {6, 4, 2}};  // [dx + 1][dz + 1]
        return codes[dx + 1][dz + 1];
    };
    for (int t = 0; t < 8; ++t) {
        // Transform t: swap the axes (bit 2), then mirror x (bit 0) and z (bit 1).
        const auto place = [t](int x, int z) {
            if (t & 4) std::swap(x, z);
            if (t & 1) x = kSize - 1 - x;
            if (t & 2) z = kSize - 1 - z;
            return std::pair<int, int>{x, z};
        };
        const auto turn = [t](int dx, int dz) {
            if (t & 4) std::swap(dx, dz);
            if (t & 1) dx = -dx;
            if (t & 2) dz = -dz;
            return std::pair<int, int>{dx, dz};
        };
        std::vector<std::string> map(kSize, std::string(kSize, '#'));
        for (const auto& [x, z] : open) {
            const auto [mx, mz] = place(x, z);
            map[static_cast<std::size_t>(mz)][static_cast<std::size_t>(mx)] = '.';
        }
        SCOPED_TRACE(testing::Message() << "transform " << t);
        PathRig r(map);
        r.prepare();
        const auto [sx, sz] = place(1, 4);
        const auto [gx, gz] = place(7, 4);
        EXPECT_EQ(r.search(sx, sz, gx, gz), pack_cell(gx, gz));
        for (int i = 0; i < 3; ++i) {
            const auto [x, z] = place(base[i].x, base[i].z);
            const auto [dx, dz] = turn(base[i].dx, base[i].dz);
            EXPECT_EQ(r.slot(i), (PathWaypoint{static_cast<std::int16_t>(x), static_cast<std::int16_t>(z), code(dx, dz)}))
                << "waypoint " << i;
        }
        EXPECT_TRUE(r.slots_empty_from(3));
    }
}

TEST(PathGrid, LongWaveDropsUpdatesWithAReportAndGoesOn) {
    const int n = 1100;
    std::vector<std::string> rows(n, std::string(n, '.'));
    PathRig r(rows);
    r.prepare();
    const std::uint32_t result = r.search(1, 1, n / 2, n / 2);
    const std::uint64_t dropped = r.not_ported("FUN_00145cb8 wave longer than 4095 cells");
    EXPECT_GT(dropped, 0u);
    // The search went on past the dropped updates: it ended with the trace or the wave limit, and
    // the cells near the goal kept their costs.
    EXPECT_TRUE(result == pack_cell(n / 2, n / 2) || result == kImageResult);
    EXPECT_EQ(path_cell(r.world, n / 2 + 1, n / 2 + 1), 4);
    EXPECT_EQ(path_cell(r.world, n / 2 + 2, n / 2), 5);
}

TEST(PathGrid, SmoothingDropsWhatAStraightWalkReaches) {
    PathRig r({
        "........",
        "........",
        "...#....",
        "........",
    });
    r.prepare();
    // Trace and probe marks on the way do not stop the walk.
    set_path_cell(r.world, 2, 0, kPathTraced);
    set_path_cell(r.world, 4, 0, kPathProbed);
    EeFpuScope fpu;
    std::vector<PathWaypoint> open = {{2, 0, 4}, {5, 0, 4}, {7, 0, 0}};
    EXPECT_EQ(smooth_route(r.sim, open, 0, 0), 1);
    EXPECT_EQ(open[0], (PathWaypoint{7, 0, 0}));

    // The wall at (3,2) stops the walk from (0,2) to (6,2): the waypoint before it stays and the
    // anchor moves to it.
    // (5,2) is then walked to from the new anchor (6,0), not from (0,2).
    std::vector<PathWaypoint> walled = {{1, 0, 4}, {6, 0, 2}, {6, 2, -4}, {5, 2, 0}};
    EXPECT_EQ(smooth_route(r.sim, walled, 0, 2), 2);
    EXPECT_EQ(walled[0], (PathWaypoint{6, 0, 2}));
    EXPECT_EQ(walled[1], (PathWaypoint{5, 2, 0}));
}

TEST(PathGrid, MovingMembersCloseTheCellsTheyCover) {
    struct Case {
        const char* name;
        int tx, tz;
        std::int16_t state;
        std::vector<std::pair<int, int>> cells;
        std::int32_t x_end = 7;  // the bounds' x end: a member's cell from it on lies outside
    };
    const std::vector<Case> cases = {
        {"near a corner", 8, 2, 3, {{3, 2}, {4, 2}, {4, 1}}},
        {"near the low corner", 1, 9, 11, {{3, 2}, {2, 2}, {2, 3}}},
        {"near one edge", 5, 9, 20, {{3, 2}, {3, 3}}},
        {"centred", 5, 5, 3, {{3, 2}}},
        {"standing", 8, 2, 4, {}},
        {"outside the bounds", 8, 2, 3, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathRig r({".......", ".......", ".......", ".......", "......."});
        r.world.grid_bounds[1] = c.x_end;
        fill_path_grid(r.sim, kPathOpen);
        SquadMember m = r.member(0, 1);
        m.put8(squad_member::kStatus, squad_member::kStatusActive);
        m.put16(squad_member::kUnitState, c.state);
        m.put16(squad_member::kCellX, 3);
        m.put16(squad_member::kCellZ, 2);
        m.put32(squad_member::kX, 30 + c.tx);
        m.put32(squad_member::kZ, 20 + c.tz);
        mark_member_cells(r.sim, 0);
        int closed = 0;
        for (int z = 0; z < 5; ++z)
            for (int x = 0; x < 7; ++x) closed += path_cell(r.world, x, z) == 0;
        EXPECT_EQ(closed, static_cast<int>(c.cells.size()));
        for (const auto& [x, z] : c.cells) EXPECT_EQ(path_cell(r.world, x, z), 0) << x << "," << z;
    }
}

TEST(PathGrid, RectangleIsClampedAndAccessesOutsideTheGridReport) {
    PathRig r({"#....", "..#..", "....."});
    r.world.grid_bounds = {1, 5, 0, 2};
    fill_path_grid(r.sim, 9);
    fill_path_rect(r.sim, 100, 200, 4, -3, 0, 1);  // clamped to x 1..4, z 0..1
    EXPECT_EQ(path_cell(r.world, 0, 0), 9);
    EXPECT_EQ(path_cell(r.world, 0, 1), 9);
    EXPECT_EQ(path_cell(r.world, 2, 1), 100);
    EXPECT_EQ(path_cell(r.world, 1, 0), 200);
    EXPECT_EQ(path_cell(r.world, 4, 1), 200);
    EXPECT_EQ(path_cell(r.world, 2, 2), 9);

    const auto work = r.world.path_work;
    EXPECT_EQ(path_grid_read(r.sim, 15), kPathWall);
    EXPECT_EQ(path_grid_read(r.sim, -1), kPathWall);
    path_grid_write(r.sim, 15, 7);
    EXPECT_EQ(passability_at(r.sim, 15), kPassBlocked);
    EXPECT_EQ(passability_at(r.sim, 7), 1);
    EXPECT_EQ(r.world.path_work, work);
    EXPECT_EQ(r.not_ported("path grid read outside the grid"), 2u);
    EXPECT_EQ(r.not_ported("path grid write outside the grid"), 1u);
    EXPECT_EQ(r.not_ported("passability read outside the grid"), 1u);
}

}  // namespace
}  // namespace mr

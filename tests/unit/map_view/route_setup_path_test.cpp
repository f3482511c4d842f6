// ROUTE SETUP's paths between waypoints with a fake path search on the map view: the cells that
// become path points, the selection that follows the pushed waypoint, a full table, a failed
// search, a front end without a passability grid, and what goes back into EE memory.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/world.hpp"
#include "game/mission/squads/path/path_jobs.hpp"
#include "tests/support/path_grid_builder.hpp"
#include "tests/support/route_table_writer.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::RoutePointSpec;
using Cell = std::array<std::int16_t, 2>;
namespace pb = route_ee::path_block;

// Compared as a whole with the game's notes, so it has to match the text route_setup_path leaves
// there character for character.
constexpr char kNoGridNote[] = "FUN_00209750: the front end has no passability grid; no path between the waypoints";

// Placed waypoints at (2i, 3i).
std::vector<RoutePointSpec> placed_route(int n) {
    // With n = 5 the route runs (0,0), (2,3), (4,6), (6,9), (8,12). Cells differ between
    // waypoints, so a test can tell from the cell alone which waypoint moved.
    std::vector<RoutePointSpec> r;
    for (int i = 0; i < n; ++i)
        r.push_back({static_cast<std::int16_t>(2 * i), static_cast<std::int16_t>(3 * i), 0, 0, 0, 0, 5, 250});
    return r;
}

struct PathSearchCall {
    std::int32_t fx, fz, tx, tz;
};

// The work area of the current route (squad 0) with its work area block, over the test map; the
// fake search answers with `cells` and `found` and records its calls.
struct SetupPathRig {
    test::ViewRig view;
    std::uint32_t work = 0, route = 0, block = 0;
    std::vector<Cell> cells;
    bool found = true;
    std::vector<PathSearchCall> calls;

    // Passing grid = false leaves the EE path grids out, which is what sends route_setup_path down
    // its no-grid branch. The default is an open map of 12 rows by 40 columns.
    explicit SetupPathRig(const std::vector<RoutePointSpec>& points, bool grid = true) {
        BootImage& b = view.boot();
        if (grid) test::put_ee_path_grids(b, std::vector<std::string>(12, std::string(40, '.')));
        work = b.alloc_zeroed(0x1000, 16, 65);
        route = test::heap_route_table(b, 200, points);
        block = b.alloc_zeroed(pb::kSize, 16, 65);
        b.write32(work + route_ee::kWorkHeader, route);
        // The first word of the route header is the address of its waypoint array. The work area
        // and the selected header word must name the same route, or the edits and the checks would
        // look at different tables.
        b.write32(work + route_ee::kWorkArray, b.read32(route));
        b.write32(work + route_ee::kWorkPathBlock, block);
        b.write32(route_ee::kSelectedHeader, route);
        // Starts with no waypoint selected, so a selection of -1 after a call means that the call
        // did not move it.
        fe().select_waypoint(work, -1);
        // The hook captures this, so the rig has to stay at its address while the game can call
        // it; the tests construct it in place and don't copy it.
        view.game().map_view_cache().path_search = [this](Simulation&, std::int32_t fx, std::int32_t fz,
                                                          std::int32_t tx, std::int32_t tz,
                                                          std::vector<std::uint8_t>& out) {
            calls.push_back({fx, fz, tx, tz});
            out = test::search_path_bytes(cells);
            return found;
        };
    }
    FrontEnd fe() const { return FrontEnd::over(view.boot(), &view.game()); }
    BootImage& boot() const { return view.boot(); }
    // The signed cast lets the -1 markers (no selection, end of list, full table) compare as -1
    // and not as 65535.
    std::int16_t word(std::uint32_t a) const { return static_cast<std::int16_t>(boot().read16(a)); }
    // One letter a point in route order: 'p' where flag bit 0 marks a path point, 'P' for a placed
    // waypoint.
    std::string kinds() const {
        std::string s;
        for (std::int32_t i = 0; i < test::route_count(boot(), route); ++i)
            s += (test::route_flags(boot(), route, i) & 1) != 0 ? 'p' : 'P';
        return s;
    }
    // Reads the whole rebuild array, past the route's last point too, so a mark that is missing or
    // set too early shows up.
    std::vector<int> changes() const {
        std::vector<int> out;
        for (std::uint32_t i = 0; i < pb::kWaypoints; ++i) out.push_back(boot().read8(block + pb::kRebuild + i));
        return out;
    }
};

RoutePointSpec waypoint_at(std::int16_t x, std::int16_t z) { return {x, z, 0, 0, 0, 0, 5, 250}; }

// Entries before first stay 0 and the rest are 1: an insert after waypoint first changes its
// segment and shifts the points behind it.
std::vector<int> changes_from_entry(int first) {
    std::vector<int> out(pb::kWaypoints, 0);
    for (std::size_t i = static_cast<std::size_t>(first); i < out.size(); ++i) out[i] = 1;
    return out;
}

// Waypoint 2 at (4,6) searches to waypoint 3 at (6,9). The list's last cell is the target's own
// and adds no point, so three of the four cells go in at 3 to 5. That pushes the target from 3 to
// 6 and makes 8 points of 5; with follow set the selection goes to 6.
TEST(RouteSetupPath, InsertsTheCellsBeforeTheTargetAndFollowsThePushedWaypoint) {
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        SetupPathRig r(placed_route(5));
        r.cells = {{5, 3}, {5, 4}, {6, 6}, {6, 9}};  // the last on waypoint 3's cell
        r.fe().route_setup_path(r.work, 2, 3, follow);

        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ((std::array<int, 4>{r.calls[0].fx, r.calls[0].fz, r.calls[0].tx, r.calls[0].tz}),
                  (std::array<int, 4>{4, 6, 6, 9}));
        EXPECT_EQ(r.kinds(), "PPPpppPP");
        EXPECT_EQ(test::route_cells(r.boot(), r.route),
                  (std::vector<Cell>{{0, 0}, {2, 3}, {4, 6}, {5, 3}, {5, 4}, {6, 6}, {6, 9}, {8, 12}}));
        const std::int16_t selected = follow ? 6 : -1;
        EXPECT_EQ(r.word(route_ee::kSelectedWaypoint), selected);
        EXPECT_EQ(r.word(r.work + route_ee::kWorkWaypoint), selected);
        EXPECT_EQ(r.word(route_ee::kFreeWaypoints), 200 - 8);
        EXPECT_EQ(r.word(route_ee::kNoPath), 0);
        EXPECT_EQ(r.changes(), changes_from_entry(2));
        // The search's list is in the EE path buffer.
        EXPECT_EQ(r.word(route_ee::kPathBuffer + 18), 6);
        // A list entry takes 6 bytes, x first and z at +2: the fourth cell starts at byte 18, and
        // the -1 that ends the list is at 24.
        EXPECT_EQ(r.word(route_ee::kPathBuffer + 20), 9);
        EXPECT_EQ(r.word(route_ee::kPathBuffer + 24), -1);
    }
}

// The fake search only records its arguments, so the job checked here was queued by
// route_setup_path itself. It sits in the ring's first slot with the cells of waypoints 1 and 2,
// and the head has moved on to 1.
TEST(RouteSetupPath, WritesTheQueuedJobAndTheRingWordsBackToEeMemory) {
    SetupPathRig r(placed_route(4));
    r.cells = {{4, 6}};
    r.fe().route_setup_path(r.work, 1, 2, false);
    const std::uint32_t ring = r.boot().read32(world_ee::kPathJobs);
    EXPECT_EQ(r.boot().read8(ring + path_job::kKind), path_job::kFullPath);
    EXPECT_EQ(r.word(ring + path_job::kFromX), 2);
    EXPECT_EQ(r.word(ring + path_job::kFromZ), 3);
    EXPECT_EQ(r.word(ring + path_job::kToX), 4);
    EXPECT_EQ(r.word(ring + path_job::kToZ), 6);
    EXPECT_EQ(r.boot().read16(world_ee::kPathGlobals + path_globals::kHead), 1);
}

TEST(RouteSetupPath, PathGridChangesReachEeMemory) {
    SetupPathRig r(placed_route(4));
    r.cells = {{4, 6}};
    // Replaces the rig's fake with one that alters the simulation's grid, to show that changes
    // made during a search are copied back to EE memory.
    r.view.game().map_view_cache().path_search = [](Simulation& sim, std::int32_t, std::int32_t, std::int32_t,
                                                      std::int32_t, std::vector<std::uint8_t>& out) {
        test::set_path_cell(sim.world(), 3, 1, 0x1234);
        // Six 0xFF bytes are one entry whose x reads as -1, an empty list.
        out.assign(6, 0xFF);
        return true;
    };
    r.fe().route_setup_path(r.work, 1, 2, false);
    // The grid holds one 16-bit word a cell, row by row: column 3 of row 1 is word 40 + 3 = 43, at
    // byte 86.
    EXPECT_EQ(r.boot().read16(r.boot().read32(world_ee::kPathWork) + 2 * (40 * 1 + 3)), 0x1234);
    EXPECT_EQ(r.kinds(), "PPPP");  // the list ends at once
}

// Nothing is pushed here, so even with follow set the selection stays at -1, and the search still
// counts as a success.
TEST(RouteSetupPath, AListOfOnlyTheTargetCellInsertsNothing) {
    SetupPathRig r(placed_route(4));
    r.cells = {{4, 6}};
    r.fe().route_setup_path(r.work, 1, 2, true);
    EXPECT_EQ(r.kinds(), "PPPP");
    EXPECT_EQ(r.word(route_ee::kSelectedWaypoint), -1);
    EXPECT_EQ(r.word(route_ee::kNoPath), 0);
}

// 198 points leave room for two of the five cells: (1,1) and (1,2) go in and the old waypoint 1
// ends up at index 3. The free count then reads -1, not 0, while the no-path flag stays clear
// because a path was found.
TEST(RouteSetupPath, AFullTableStopsTheInsertAndMarksNoFreeEntries) {
    SetupPathRig r(placed_route(198));
    r.cells = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}};
    r.fe().route_setup_path(r.work, 0, 1, false);
    EXPECT_EQ(test::route_count(r.boot(), r.route), 200);
    EXPECT_EQ(r.kinds().substr(0, 4), "PppP");
    EXPECT_EQ(test::route_cell(r.boot(), r.route, 1), (Cell{1, 1}));
    EXPECT_EQ(test::route_cell(r.boot(), r.route, 2), (Cell{1, 2}));
    EXPECT_EQ(r.word(route_ee::kFreeWaypoints), -1);
    EXPECT_EQ(r.word(route_ee::kNoPath), 0);
}

TEST(RouteSetupPath, AFailedSearchSetsTheNoPathFlagAndInsertsNothing) {
    SetupPathRig r(placed_route(4));
    r.cells = {{5, 5}, {6, 6}};
    r.found = false;
    r.fe().route_setup_path(r.work, 1, 2, true);
    EXPECT_EQ(r.kinds(), "PPPP");
    EXPECT_EQ(r.word(route_ee::kNoPath), 1);
    // The rebuild marks are set from the start waypoint on even though no point was added.
    EXPECT_EQ(r.changes(), changes_from_entry(1));
    EXPECT_EQ(r.word(route_ee::kPathBuffer), 5);  // the list is still copied
}

TEST(RouteSetupPath, WithoutAGridTheNoteComesOnceAndNoSearchRuns) {
    SetupPathRig r(placed_route(4), false);
    r.cells = {{5, 5}, {6, 6}};
    // A nonzero byte planted in the path buffer, so that the 0 read back later proves the
    // clearing.
    r.boot().write8(route_ee::kPathBuffer + 7, 0x42);
    r.fe().route_setup_path(r.work, 1, 2, true);
    r.fe().route_setup_path(r.work, 2, 3, true);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(r.kinds(), "PPPP");
    EXPECT_EQ(r.word(route_ee::kNoPath), 1);
    EXPECT_EQ(r.boot().read8(route_ee::kPathBuffer + 7), 0);  // cleared all the same
    EXPECT_EQ(std::count(r.view.game().notes().begin(), r.view.game().notes().end(), kNoGridNote), 1);
}

TEST(RouteSetupPath, TheMissionSearchTurnsTheWallsCornersIntoPathPoints) {
    SetupPathRig r({waypoint_at(1, 1), waypoint_at(8, 1)});
    // A wall across column 4 but for its lower rows: the search's corners go round below it.
    std::vector<std::string> rows(12, std::string(40, '.'));
    for (int z = 0; z < 6; ++z) rows[static_cast<std::size_t>(z)][4] = '#';
    test::put_ee_path_grids(r.boot(), rows);
    // With no hook set, the game's own search runs on the walled grid written just above.
    r.view.game().map_view_cache().path_search = nullptr;
    r.fe().route_setup_path(r.work, 0, 1, false);

    EXPECT_EQ(r.word(route_ee::kNoPath), 0);
    const std::vector<Cell> cells = test::route_cells(r.boot(), r.route);
    // Also guards the size() - 2 below, which would wrap around for fewer than two cells.
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(cells.front(), (Cell{1, 1}));
    EXPECT_EQ(cells.back(), (Cell{8, 1}));
    EXPECT_EQ(r.kinds(), "P" + std::string(cells.size() - 2, 'p') + "P");
    bool below = false;
    // The exact corners are left open. Each inner point must lie on a passable cell, and at least
    // one must reach row 6 or beyond, since the wall fills rows 0 to 5 of column 4.
    for (std::size_t i = 1; i + 1 < cells.size(); ++i) {
        EXPECT_EQ(rows[static_cast<std::size_t>(cells[i][1])][static_cast<std::size_t>(cells[i][0])], '.') << i;
        below = below || cells[i][1] >= 6;
    }
    EXPECT_TRUE(below);
}

}  // namespace
}  // namespace mr

// ROUTE SETUP's editing step over a built deployment scene: the placement check, drags and their
// cancels, the facing, reset, delete, presets and the map mode swap.
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/route_setup_screen.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "tests/support/front_end_frame.hpp"
#include "tests/support/route_setup_scene_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::placed;
using test::path_point;
using test::RouteSetupSceneFixture;
using test::RouteSetupSceneSpec;
using Cell = std::array<std::int16_t, 2>;

namespace mc = route_ee::map_cursor;
namespace em = route_ee::edit_mode;
namespace rc = route_command;
using namespace pad_button;

// One editing frame with the pad's pressed and repeat-start words; what it returned.
std::int32_t edit_frame(const RouteSetupSceneFixture& f, std::uint16_t pressed = 0, std::uint16_t repeat = 0) {
    // Both pad words are rewritten on every call, so a press or repeat from one frame can't leak
    // into the next; calling with the defaults runs a frame with no input.
    f.boot().write16(kPadPressed, pressed);
    f.boot().write16(kPadRepeatStart, repeat);
    // Cleared before the update so that played() sees this frame's sounds and none left from
    // set-up or an earlier frame.
    f.game().sound_requests().clear();
    return f.fe().route_setup_update(f.scene());
}

bool played(const RouteSetupSceneFixture& f, std::uint32_t id) {
    const auto s = test::effect_sounds(f.game());
    return std::find(s.begin(), s.end(), id) != s.end();
}

// Whether entries from..to of the route are placed at both ends with path points between them
// that step one cell at a time (the walk the path search found).
bool walked(const RouteSetupSceneFixture& f, std::size_t from, std::size_t to) {
    const auto cells = f.cells();
    const std::string kinds = f.kinds();
    // The size test comes first because the kinds are indexed right after it. Two neighbouring
    // entries are refused as well: a walk needs at least one path point between its ends.
    if (to >= cells.size() || kinds[from] != 'P' || kinds[to] != 'P' || to <= from + 1) return false;
    for (std::size_t i = from + 1; i <= to; ++i) {
        if (i < to && kinds[i] != 'p') return false;
        // The axes are tested separately, so a diagonal step counts as one cell. From (40, 20) to
        // (50, 20) that makes nine path points, x = 41 to 49, which puts the far waypoint ten
        // entries after the near one.
        if (std::abs(cells[i][0] - cells[i - 1][0]) > 1 || std::abs(cells[i][1] - cells[i - 1][1]) > 1) return false;
    }
    return true;
}

// The placed waypoints' cells in route order.
std::vector<Cell> placed_cells(const RouteSetupSceneFixture& f) {
    std::vector<Cell> out;
    const auto cells = f.cells();
    const std::string kinds = f.kinds();
    // Path points are skipped, so an index into the result is a waypoint's number along the route.
    // It matches the entry index only while no path points lie before it.
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (kinds[i] == 'P') out.push_back(cells[i]);
    return out;
}

// Five placed waypoints 10 cells apart along z = 20, without paths.
RouteSetupSceneSpec five_waypoints() {
    RouteSetupSceneSpec spec;
    spec.routes[0] = {placed(20, 20), placed(30, 20), placed(40, 20), placed(50, 20), placed(60, 20)};
    return spec;
}
const std::vector<Cell> kFiveCells = {{20, 20}, {30, 20}, {40, 20}, {50, 20}, {60, 20}};

// Starts moving waypoint i with the cursor on its cell.
void start_move(const RouteSetupSceneFixture& f, std::int16_t i) {
    // The index is an entry index, taken before the move starts. The cursor has to be put on that
    // cell first, because a cancelled move sends it back to the cell it started from.
    const Cell c = f.cells()[static_cast<std::size_t>(i)];
    f.put_cursor(c[0], c[1]);
    f.select(i);
    f.fe().route_idle_command(f.scene(), rc::kMove);
}

// With nothing selected the check judges the cursor's cell; with a waypoint selected it judges
// that waypoint's cell. The last three cases leave the cursor on open ground, so their results
// come from the route alone.
TEST(RouteSetupEdit, PlacementCheckRefusesSharedPlacedCellsAndTheTerrainsMarkedCells) {
    struct Case {
        const char* name;
        Cell cursor;
        std::int16_t selected;
        std::int16_t expected;
    };
    const Case cases[] = {
        {"open ground, nothing selected", {70, 40}, -1, 0},
        {"layer 2 bit 0", {71, 40}, -1, -1},
        {"ground flags bit 0", {72, 41}, -1, -1},
        {"selected waypoint alone on its cell", {70, 40}, 1, 0},
        {"selected waypoint shares its cell with a placed one", {70, 40}, 2, -1},
        {"selected waypoint shares its cell with a path point only", {70, 40}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouteSetupSceneSpec spec;
        spec.layer_refused = {{71, 40}};
        spec.ground_refused = {{72, 41}};
        // Entries 0 and 2 are both placed on (20, 20), which makes entry 2 a refusal. Entry 4
        // shares (25, 25) with entry 3, but that one is a path point and doesn't block it.
        spec.routes[0] = {placed(20, 20), placed(30, 20), placed(20, 20), path_point(25, 25), placed(25, 25)};
        RouteSetupSceneFixture f(spec);
        f.put_cursor(c.cursor[0], c.cursor[1]);
        f.select(c.selected);
        EXPECT_EQ(f.fe().route_placement_check(f.scene()), c.expected);
    }
}

// A refusal still leaves the dragged waypoint under the cursor: it stays on the refused cell, in
// dragging mode, until it is put elsewhere or the drag is cancelled.
TEST(RouteSetupEdit, CrossOnARefusedCellKeepsTheDragGoingWithTheNoPathFlag) {
    struct Case {
        const char* name;
        Cell target;
        std::int16_t check;
        std::uint8_t mode;
        std::int16_t no_path;
    };
    const Case cases[] = {
        {"onto waypoint 1's cell", {30, 20}, -1, em::kDragging, 1},
        {"onto a layer-refused cell", {52, 30}, -1, em::kDragging, 1},
        {"onto a free cell", {50, 30}, 0, em::kFacing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouteSetupSceneSpec spec = five_waypoints();
        spec.layer_refused = {{52, 30}};
        RouteSetupSceneFixture f(spec);
        start_move(f, 3);
        ASSERT_EQ(f.mode(), em::kDragging);
        // Two frames are needed. The first, without a button, brings the waypoint to the cursor's
        // cell; CROSS on the second then checks the cell the waypoint now has.
        f.put_cursor(c.target[0], c.target[1]);
        EXPECT_EQ(edit_frame(f), 0);  // the waypoint follows the cursor
        EXPECT_EQ(edit_frame(f, kCross), 0);
        EXPECT_EQ(f.s16(route_ee::kCellRefused), c.check);
        EXPECT_EQ(f.mode(), c.mode);
        EXPECT_EQ(f.s16(route_ee::kNoPath), c.no_path);
        EXPECT_EQ(placed_cells(f)[3], c.target);
    }
}

// The route starts without path points, so the ones found after the cancel were made by it. It
// rebuilds the two segments that touch the moved waypoint and leaves the segments 0 to 1 and 1 to
// 2 as they were.
TEST(RouteSetupEdit, CancellingAMovePutsTheWaypointBackWithFreshPathsToItsNeighbours) {
    RouteSetupSceneFixture f(five_waypoints());
    start_move(f, 3);
    f.put_cursor(50, 30);
    edit_frame(f);
    ASSERT_EQ(placed_cells(f)[3], (Cell{50, 30}));

    edit_frame(f, kTriangle);
    EXPECT_EQ(f.mode(), em::kIdle);
    EXPECT_EQ(placed_cells(f), kFiveCells);
    // Paths from waypoint 2 to 3 and from 3 to 4 (nine cells each), none elsewhere.
    EXPECT_EQ(f.kinds(), "PPP" + std::string(9, 'p') + "P" + std::string(9, 'p') + "P");
    // Nine path points per segment put waypoint 2 at entry 2, waypoint 3 at entry 2 + 10 = 12 and
    // waypoint 4 at entry 22.
    EXPECT_TRUE(walked(f, 2, 12));
    EXPECT_TRUE(walked(f, 12, 22));
    ASSERT_GE(f.path_searches.size(), 2u);
    // The later segment is searched first. Points inserted behind waypoint 3 don't shift its entry
    // index, so the earlier segment can still be joined by the same index.
    EXPECT_EQ(f.path_searches[f.path_searches.size() - 2], (test::PathSearchCall{50, 20, 60, 20}));
    EXPECT_EQ(f.path_searches.back(), (test::PathSearchCall{40, 20, 50, 20}));
    // The cursor is back on the saved cell.
    EXPECT_EQ(f.boot().read_float(f.cursor() + mc::kX), 505.0f);
    EXPECT_EQ(f.boot().read_float(f.cursor() + mc::kZ), 205.0f);
}

TEST(RouteSetupEdit, CancellingANewWaypointDeletesItWithItsPathsAndSelectsTheSavedCellsWaypoint) {
    RouteSetupSceneFixture f(five_waypoints());
    f.put_cursor(40, 20);
    f.select(2);
    f.fe().route_idle_command(f.scene(), rc::kInsert);
    ASSERT_EQ(f.mode(), em::kDragging);
    // The insert adds its entry right away, behind the selected one: the new waypoint is entry 3
    // and the old waypoints 3 and 4 move up to 4 and 5.
    ASSERT_EQ(f.kinds(), "PPPPPP");
    f.put_cursor(45, 30);
    edit_frame(f);
    ASSERT_EQ(placed_cells(f)[3], (Cell{45, 30}));

    edit_frame(f, kTriangle);
    EXPECT_EQ(f.mode(), em::kIdle);
    EXPECT_EQ(placed_cells(f), kFiveCells);
    const auto cells = f.cells();
    EXPECT_EQ(std::count(cells.begin(), cells.end(), Cell{45, 30}), 0);
    // The gap closed with a path from waypoint 2 to the old waypoint 3.
    EXPECT_EQ(f.kinds(), "PPP" + std::string(9, 'p') + "PP");
    EXPECT_TRUE(walked(f, 2, 12));
    EXPECT_EQ(f.path_searches.back(), (test::PathSearchCall{40, 20, 50, 20}));
    // The selection returns to waypoint 2, on whose cell the insert began, and not to the old
    // waypoint 3 that has moved back into the deleted entry's index.
    EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkWaypoint), 2);
    EXPECT_EQ(f.s16(route_ee::kSelectedWaypoint), 2);
    // Path points use up table entries just as waypoints do: five waypoints and nine path points
    // leave 200 - 14 = 186 free.
    EXPECT_EQ(f.s16(route_ee::kFreeWaypoints), 200 - static_cast<int>(cells.size()));
}

// The order menus' list 1 with its cursor on item `item` (1..8) and CROSS: one idle frame.
void choose_main_item(const RouteSetupSceneFixture& f, std::int32_t item) {
    // Each list takes 148 bytes, so this is the block of list 1, and item 1 is cursor position 0.
    // The menus have to be built with route_setup_menus() before this is called.
    f.fe().list_set_cursor(f.boot().read32(deploy_ee::kRouteLists) + 148 * 1, item - 1);
    edit_frame(f, kCross);
}

// Covers the whole chain through the menus: page 15 while the new waypoint is dragged, page 16
// while it is turned, then the next drag without going back to the main page.
TEST(RouteSetupEdit, AfterANewWaypointsFacingIsConfirmedTheNextInsertStartsAtOnceUntilTriangle) {
    RouteSetupSceneSpec spec;
    spec.routes[0] = {placed(20, 20)};
    RouteSetupSceneFixture f(spec);
    f.fe().route_setup_menus();
    f.put_cursor(20, 20);
    f.select(0);
    const auto page = [&] { return f.boot().read8(route_setup_ee::kPage); };

    choose_main_item(f, 3);  // INSERT
    ASSERT_EQ(f.mode(), em::kDragging);
    EXPECT_EQ(page(), 15);
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        // Each waypoint goes on the cell next to the one before it, so no path points are needed
        // between them and the kinds string is made of 'P' alone. For n = 0 it has two entries
        // after the confirm and three once the next insert has started.
        const auto x = static_cast<std::int16_t>(21 + n);
        f.put_cursor(x, 20);
        edit_frame(f);
        edit_frame(f, kCross);  // placed
        ASSERT_EQ(f.mode(), em::kFacing);
        EXPECT_EQ(page(), 16);
        edit_frame(f, kCross);  // facing confirmed
        EXPECT_EQ(f.mode(), em::kIdle);
        EXPECT_EQ(f.kinds(), std::string(static_cast<std::size_t>(2 + n), 'P'));
        // The next insert starts on the following frame without a choice.
        edit_frame(f);
        EXPECT_EQ(f.mode(), em::kDragging);
        EXPECT_EQ(f.kinds(), std::string(static_cast<std::size_t>(3 + n), 'P'));
        // The chained waypoint starts on the cursor's cell, which is also the cell of the waypoint
        // just confirmed, so for one moment two entries share it.
        EXPECT_EQ(f.cells().back(), (Cell{x, 20}));
    }
    // TRIANGLE drops the new waypoint and ends the chain.
    edit_frame(f, kTriangle);
    EXPECT_EQ(f.mode(), em::kIdle);
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(f.cells(), (std::vector<Cell>{{20, 20}, {21, 20}, {22, 20}}));
    // Two idle frames without input show that the chain has really ended, since a pending insert
    // would start on the first of them.
    edit_frame(f);
    edit_frame(f);
    EXPECT_EQ(f.mode(), em::kIdle);
    EXPECT_EQ(f.kinds(), "PPP");
}

TEST(RouteSetupEdit, TriangleOnTheFacingPageRestoresTheFacingAndTheDragGoesOn) {
    struct Case {
        const char* name;
        std::int32_t item;  // list 1: 3 INSERT, 5 MOVE
        std::uint8_t drag_page, facing_page;
        std::int16_t dragged;  // the entry that follows the cursor
    };
    // A move drags the chosen entry 3 itself, while an insert adds entry 4 behind it. The pages
    // differ too: 9 and 10 for a move, 15 and 16 for an insert, and going back must return to the
    // drag page of the same pair.
    const Case cases[] = {{"move", 5, 9, 10, 3}, {"insert", 3, 15, 16, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouteSetupSceneSpec spec = five_waypoints();
        spec.routes[0][3].direction = 2;
        RouteSetupSceneFixture f(spec);
        f.fe().route_setup_menus();
        f.put_cursor(50, 20);
        f.select(3);
        const auto page = [&] { return f.boot().read8(route_setup_ee::kPage); };
        // The selected index is read anew on each call, because an insert changes which entry is
        // selected.
        const auto dragged_facing = [&] { return f.facing(f.s16(route_ee::kSelectedWaypoint)); };

        choose_main_item(f, c.item);
        ASSERT_EQ(f.mode(), em::kDragging);
        EXPECT_EQ(page(), c.drag_page);
        f.put_cursor(50, 30);
        edit_frame(f);
        edit_frame(f, kCross);
        ASSERT_EQ(f.mode(), em::kFacing);
        EXPECT_EQ(page(), c.facing_page);
        // Read after the waypoint was placed and before it is turned, so the test needn't know
        // which facing an inserted waypoint starts with.
        const std::int8_t saved = dragged_facing();
        edit_frame(f, 0, kRight);
        edit_frame(f, 0, kRight);
        EXPECT_EQ(dragged_facing(), saved + 2);

        edit_frame(f, kTriangle);
        EXPECT_EQ(f.mode(), em::kDragging);
        EXPECT_EQ(page(), c.drag_page);
        EXPECT_EQ(dragged_facing(), saved);
        // Dragging again: the waypoint follows the cursor.
        f.put_cursor(55, 35);
        edit_frame(f);
        EXPECT_EQ(placed_cells(f)[static_cast<std::size_t>(c.dragged)], (Cell{55, 35}));
    }
}

// With room for three entries the start leaves space for two inserts. A dragged waypoint already
// holds its entry, so the table is full as soon as the second one starts.
TEST(RouteSetupEdit, AFullTableEndsTheInsertChainAndInsertShowsTheNoRoomPage) {
    RouteSetupSceneSpec spec;
    spec.routes[0] = {placed(20, 20)};
    spec.capacity = 3;
    RouteSetupSceneFixture f(spec);
    f.fe().route_setup_menus();
    f.put_cursor(20, 20);
    f.select(0);
    const auto page = [&] { return f.boot().read8(route_setup_ee::kPage); };

    choose_main_item(f, 3);
    for (std::int16_t x = 21; x <= 22; ++x) {
        SCOPED_TRACE(x);
        ASSERT_EQ(f.mode(), em::kDragging);
        f.put_cursor(x, 20);
        edit_frame(f);
        edit_frame(f, kCross);
        ASSERT_EQ(f.mode(), em::kFacing);
        edit_frame(f, kCross);
        // This frame would start the next insert. After x = 21 it does, as the check at the top of
        // the loop requires; after x = 22 the table is full and the screen goes back to page 0.
        edit_frame(f);
    }
    // The third entry filled the table: no further insert, back on the main page.
    EXPECT_EQ(f.mode(), em::kIdle);
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(f.kinds(), "PPP");
    EXPECT_EQ(f.s16(route_ee::kFreeWaypoints), 0);

    // Choosing INSERT with no free entry shows page 17 and leaves both the mode and the route
    // unchanged.
    choose_main_item(f, 3);
    EXPECT_EQ(page(), 17);
    EXPECT_EQ(f.mode(), em::kIdle);
    EXPECT_EQ(f.kinds(), "PPP");
}

TEST(RouteSetupEdit, TheCursorIsHeldByTheModeAndByEveryPageButTheMainAndDraggingOnes) {
    struct Case {
        std::uint8_t mode;
        std::uint8_t page;
        std::uint8_t state_before;
        std::uint8_t state_after;
    };
    // An idle frame frees the cursor on pages 0 and 9 and holds it on pages 3 and 15. Facing mode
    // holds it even on page 0, and a glide in progress is left to run on.
    const Case cases[] = {
        {em::kIdle, 0, mc::kHeld, mc::kFree},         {em::kIdle, 9, mc::kHeld, mc::kFree},
        {em::kIdle, 15, mc::kFree, mc::kHeld},        {em::kIdle, 3, mc::kFree, mc::kHeld},
        {em::kIdle, 0, mc::kGliding, mc::kGliding},  {em::kFacing, 0, mc::kFree, mc::kHeld},
        {em::kDragging, 9, mc::kHeld, mc::kFree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.mode} << " " << int{c.page} << " " << int{c.state_before});
        RouteSetupSceneFixture f(five_waypoints());
        f.fe().route_setup_menus();
        f.put_cursor(20, 20);
        f.select(0);
        // Mode, page and cursor state are written last, straight into memory, so that set-up can't
        // overwrite them and pairs can be tested that the menus needn't reach.
        f.set_mode(c.mode);
        f.boot().write8(route_setup_ee::kPage, c.page);
        f.boot().write8(f.cursor() + mc::kState, c.state_before);
        edit_frame(f);
        EXPECT_EQ(f.boot().read8(route_setup_ee::kPage), c.page);
        EXPECT_EQ(f.cursor_state(), c.state_after);
    }
}

TEST(RouteSetupEdit, FacingTurnsWithTheRepeatWordAndWrapsWithinMinusSevenToEight) {
    struct Case {
        std::int8_t start;
        std::uint16_t repeat;
        std::int8_t expected;
    };
    // There are sixteen facings, -7 to 8. One step right from 8 would be 9 and becomes -7; one
    // step left from -7 would be -8 and becomes 8. With both directions in the word right wins, so
    // 2 becomes 3.
    const Case cases[] = {{8, kRight, -7}, {-7, kLeft, 8}, {7, kRight, 8}, {-6, kLeft, -7},
                          {0, kRight, 1},  {0, kLeft, -1}, {3, 0, 3},      {2, kRight | kLeft, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.start} << " " << c.repeat);
        RouteSetupSceneSpec spec;
        spec.routes[0] = {placed(20, 20), placed(30, 20, c.start)};
        RouteSetupSceneFixture f(spec);
        f.select(1);
        f.set_mode(em::kFacing);
        edit_frame(f, 0, c.repeat);
        EXPECT_EQ(f.facing(1), c.expected);
        EXPECT_EQ(f.mode(), em::kFacing);
        EXPECT_EQ(f.cursor_state(), mc::kHeld);
    }
}

TEST(RouteSetupEdit, FacingCancelRestoresTheSavedFacingAndDragsAgainConfirmEndsIt) {
    struct Case {
        std::int16_t command;
        std::int8_t facing;
        std::uint8_t mode;
        bool decide_sound;
    };
    // The waypoint faces -5 and the saved facing is 3, so the result tells which one was used:
    // going back restores 3, confirming keeps -5, and no command changes nothing. Sound 87 belongs
    // to the confirm alone.
    const Case cases[] = {{rc::kFacingBackMove, 3, em::kDragging, false},
                          {rc::kFacingBackInsert, 3, em::kDragging, false},
                          {rc::kFacingConfirmMove, -5, em::kIdle, true},
                          {rc::kFacingConfirmInsert, -5, em::kIdle, true},
                          {rc::kNone, -5, em::kFacing, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RouteSetupSceneSpec spec;
        spec.routes[0] = {placed(20, 20), placed(30, 20, -5)};
        RouteSetupSceneFixture f(spec);
        f.select(1);
        f.set_mode(em::kFacing);
        f.boot().write16(f.scene() + route_ee::kWorkSavedFacing, 3);
        // The step is called directly, without edit_frame(), so the sound requests have to be
        // cleared here for played() to be meaningful.
        f.game().sound_requests().clear();
        f.fe().route_facing_step(f.scene(), c.command);
        EXPECT_EQ(f.facing(1), c.facing);
        EXPECT_EQ(f.mode(), c.mode);
        EXPECT_EQ(played(f, 87), c.decide_sound);
    }
}

// The facing is saved at the moment of placing, which is what lets TRIANGLE on the facing page
// undo the turns made since then.
TEST(RouteSetupEdit, PlacingADraggedWaypointSavesItsFacingForTheFacingMode) {
    RouteSetupSceneSpec spec = five_waypoints();
    spec.routes[0][3].direction = -6;
    RouteSetupSceneFixture f(spec);
    start_move(f, 3);
    f.put_cursor(50, 30);
    edit_frame(f);
    edit_frame(f, kCross);
    ASSERT_EQ(f.mode(), em::kFacing);
    EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkSavedFacing), -6);
    EXPECT_EQ(f.cursor_state(), mc::kHeld);
}

TEST(RouteSetupEdit, ResetLeavesEntryZeroWithItsCellAndFacingAndOrdersZeroOne) {
    RouteSetupSceneSpec spec = five_waypoints();
    // Entry 0 gets values other than the reset ones, so that a field the reset forgot would show
    // up. Its cell and facing 3 are expected to survive.
    spec.routes[0][0].direction = 3;
    spec.routes[0][0].wait = 4;
    spec.routes[0][0].byte6 = 1;
    spec.routes[0][0].byte7 = 0;
    spec.routes[0][0].mode = 2;
    spec.routes[0][0].byte9 = 7;
    spec.routes[0][0].flags = 0x8002;
    RouteSetupSceneFixture f(spec);
    f.put_cursor(20, 20);
    f.boot().write16(f.scene() + route_ee::kWorkLastPlain, 3);
    f.fe().route_idle_command(f.scene(), rc::kReset);

    EXPECT_EQ(f.cells(), (std::vector<Cell>{{20, 20}}));
    EXPECT_EQ(f.facing(0), 3);
    EXPECT_EQ(f.orders_and_label(0), (std::array<std::uint8_t, 3>{0, 1, route_ee::kNoMarker}));
    const std::uint32_t e = f.boot().read32(f.current_route());
    EXPECT_EQ(f.boot().read8(e + 5), 0u);
    EXPECT_EQ(f.boot().read8(e + 9), route_ee::kLastLink);
    EXPECT_EQ(f.boot().read16(e + 14), 0u);
    EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkLastPlain), 0);
    EXPECT_EQ(f.s16(route_ee::kFreeWaypoints), 199);
    // The cursor was put on (20, 20), the cell of the entry that remains, so the reset finds
    // waypoint 0 under it. With the cursor elsewhere this would be -1.
    EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkWaypoint), 0);  // the entry on the cursor cell
    const std::uint32_t block = f.boot().read32(f.scene() + route_ee::kWorkPathBlock);
    for (std::uint32_t i = 0; i < route_ee::path_block::kWaypoints; ++i)
        ASSERT_EQ(f.boot().read8(block + route_ee::path_block::kRebuild + i), 1u) << i;
    // The cursor glides to the first entry.
    EXPECT_EQ(f.cursor_state(), mc::kGliding);
    EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkGlideTarget), 0);
}

// The route map redraws the segments whose change flags are set.
std::vector<int> change_flags(const RouteSetupSceneFixture& f) {
    // The block's address is read from the scene's work area. Behind it lies one flag byte per
    // table entry, where flag i stands for the segment that starts at entry i.
    const std::uint32_t block = f.boot().read32(f.scene() + route_ee::kWorkPathBlock);
    std::vector<int> out;
    for (std::uint32_t i = 0; i < route_ee::path_block::kWaypoints; ++i)
        out.push_back(f.boot().read8(block + route_ee::path_block::kRebuild + i));
    return out;
}
void clear_change_flags(const RouteSetupSceneFixture& f) {
    const std::uint32_t block = f.boot().read32(f.scene() + route_ee::kWorkPathBlock);
    f.boot().ee().fill(block + route_ee::path_block::kRebuild, route_ee::path_block::kWaypoints, 0);
}

// A new waypoint redraws the segment it splits: the one from the waypoint before it and its own.
TEST(RouteSetupEdit, AnInsertRedrawsTheSplitSegmentOnBothSides) {
    RouteSetupSceneFixture f(five_waypoints());
    f.put_cursor(30, 20);
    f.select(1);
    // Building the scene may leave flags set, so they are cleared just before the command; what is
    // set afterwards comes from the insert.
    clear_change_flags(f);
    f.fe().route_idle_command(f.scene(), rc::kInsert);
    ASSERT_EQ(f.mode(), em::kDragging);
    std::vector<int> want(route_ee::path_block::kWaypoints, 0);
    // The new waypoint becomes entry 2 behind the selected entry 1. Segment 1 now ends at it and
    // segment 2 starts from it; comparing the whole vector shows that no other flag was set.
    want[1] = want[2] = 1;
    EXPECT_EQ(change_flags(f), want);
}

// A reset or a loaded preset, with the cursor off the new route: every segment is redrawn and
// the squad's remembered waypoint is forgotten (L1 and L2 glide to the start).
TEST(RouteSetupEdit, AResetOrAPresetRedrawsEverySegmentAndForgetsTheRememberedWaypoint) {
    for (const std::int16_t command : {rc::kReset, static_cast<std::int16_t>(rc::kPresetFirst + 1)}) {
        SCOPED_TRACE(command);
        RouteSetupSceneSpec spec = five_waypoints();
        // The second command is kPresetFirst + 1, so it loads preset 1 of the first squad's list.
        // The reset case ignores this route.
        spec.presets[0][1] = {placed(30, 30), placed(40, 40)};
        RouteSetupSceneFixture f(spec);
        // Neither the reset route nor the preset has a waypoint on (70, 70), so the waypoint under
        // the cursor has to become -1.
        f.put_cursor(70, 70);
        f.boot().write16(f.scene() + route_ee::kWorkLastPlain, 3);
        clear_change_flags(f);
        f.fe().route_idle_command(f.scene(), command);
        EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkWaypoint), -1);
        EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkLastPlain), 0);
        EXPECT_EQ(change_flags(f), std::vector<int>(route_ee::path_block::kWaypoints, 1));
    }
}

// Deleting the second of two waypoints leaves no segment to join: the start's segment is redrawn
// (its line to the deleted waypoint goes away).
TEST(RouteSetupEdit, DeletingTheOnlyLinkRedrawsTheStartsSegment) {
    RouteSetupSceneSpec spec;
    spec.routes[0] = {placed(20, 20), placed(30, 20)};
    RouteSetupSceneFixture f(spec);
    f.put_cursor(30, 20);
    f.select(1);
    clear_change_flags(f);
    f.fe().route_idle_command(f.scene(), rc::kDelete);
    EXPECT_EQ(f.cells(), (std::vector<Cell>{{20, 20}}));
    EXPECT_EQ(change_flags(f)[0], 1);
}

// Waypoint entry 5 goes together with the path points on both sides of it, entries 3, 4 and 6.
// That leaves entry 2 at (40, 20) and the last one at (60, 30) to be joined by a new path.
TEST(RouteSetupEdit, DeleteTakesTheWaypointWithItsPathsJoinsTheGapAndGlidesToTheWaypointBefore) {
    RouteSetupSceneSpec spec;
    spec.routes[0] = {placed(20, 20), placed(30, 20), placed(40, 20), path_point(41, 20), path_point(42, 20),
                      placed(43, 20), path_point(44, 21), placed(60, 30)};
    RouteSetupSceneFixture f(spec);
    f.put_cursor(43, 20);
    f.select(5);
    f.fe().route_idle_command(f.scene(), rc::kDelete);

    EXPECT_EQ(placed_cells(f), (std::vector<Cell>{{20, 20}, {30, 20}, {40, 20}, {60, 30}}));
    const auto cells = f.cells();
    // The counts run over the rebuilt route, so the new path may not cross these two cells either.
    EXPECT_EQ(std::count(cells.begin(), cells.end(), Cell{43, 20}), 0);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), Cell{44, 21}), 0);
    EXPECT_TRUE(walked(f, 2, cells.size() - 1));
    // One search is enough: the segments before entry 2 are not touched, even though they have no
    // path points.
    EXPECT_EQ(f.path_searches, (std::vector<test::PathSearchCall>{{40, 20, 60, 30}}));
    EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkWaypoint), -1);
    EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkLastPlain), 2);
    EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkGlideTarget), 2);
    EXPECT_EQ(f.cursor_state(), mc::kGliding);
    // The glide aims at the centre of waypoint 2's cell, 40 * 10 + 5 = 405.
    EXPECT_EQ(f.boot().read_float(f.cursor() + mc::kGlideX + route_ee::glide_track::kTarget), 405.0f);
}

// Calls the delete directly, with the start and then a path point selected. Both must be refused
// without any change to the route.
TEST(RouteSetupEdit, DeleteLeavesEntryZeroAndPathPointsAlone) {
    for (const std::int16_t s : {0, 1}) {
        SCOPED_TRACE(s);
        RouteSetupSceneSpec spec;
        spec.routes[0] = {placed(20, 20), path_point(21, 20), placed(22, 20)};
        RouteSetupSceneFixture f(spec);
        f.select(s);
        f.fe().route_delete_waypoint(f.scene());
        EXPECT_EQ(f.kinds(), "PpP");
    }
}

TEST(RouteSetupEdit, APresetOutsideTheMarginLandsOnIt) {
    RouteSetupSceneSpec spec = five_waypoints();
    // The map is 200 x 150 cells: the margin keeps x in 15..184 and z in 15..134.
    spec.presets[0][1] = {placed(2, 3), placed(199, 149), placed(100, 5), placed(50, 60)};
    RouteSetupSceneFixture f(spec);
    f.fe().route_idle_command(f.scene(), static_cast<std::int16_t>(rc::kPresetFirst + 1));

    // Each axis is clamped by itself: (2, 3) becomes (15, 15), while (100, 5) keeps its x and
    // becomes (100, 15). The preset's waypoints are loaded without path points between them, so
    // four entries are used and 196 stay free.
    EXPECT_EQ(f.cells(), (std::vector<Cell>{{15, 15}, {184, 134}, {100, 15}, {50, 60}}));
    EXPECT_EQ(f.boot().read8(f.scene() + route_ee::kWorkListIndex), 1u);
    // List entries are 16 bytes apart, so preset 1 lies 16 bytes behind the start of the list.
    EXPECT_EQ(f.boot().read32(f.scene() + route_ee::kWorkListEntry), route_ee::kRouteLists[0] + 16);
    EXPECT_EQ(f.s16(route_ee::kFreeWaypoints), 196);
    EXPECT_EQ(f.s16(f.scene() + route_ee::kWorkGlideTarget), 0);
    EXPECT_EQ(f.cursor_state(), mc::kGliding);
}

TEST(RouteSetupEdit, SquareSwapsTheMapModeExceptOnTheMessagePages) {
    struct Case {
        std::uint8_t page;
        bool swaps;
    };
    const Case cases[] = {{0, true}, {9, true}, {11, false}, {13, false}, {14, false}, {17, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.page});
        RouteSetupSceneFixture f(five_waypoints());
        const std::uint8_t before = f.boot().read8(f.scene() + route_ee::kWorkDisplayMode);
        f.boot().write8(route_setup_ee::kPage, c.page);
        edit_frame(f, kSquare);
        // The swap goes from kModeSelectedOnly to 8 and from any other mode to 7. Working from the
        // mode read before the frame keeps the test independent of the scene's starting mode.
        const std::uint8_t expected = !c.swaps ? before : before == route_ee::kModeSelectedOnly ? 8 : 7;
        EXPECT_EQ(f.boot().read8(f.scene() + route_ee::kWorkDisplayMode), expected);
        EXPECT_EQ(played(f, 91), c.swaps);
    }
}

TEST(RouteSetupEdit, OrdersAndLabelsOnTheSelectedWaypoint) {
    struct Case {
        std::int16_t command;
        std::array<std::uint8_t, 3> selected;  // first order, second order, label of entry 2
        std::uint8_t entry4_label;
    };
    // An order command leaves the label at 1, and a label command leaves the orders at 1 and 1. A
    // label is held by one waypoint at a time: giving label 3 to entry 2 takes it from entry 4,
    // which then reads 5, the same value that removing a label writes.
    const Case cases[] = {
        {rc::kOrders10, {1, 0, 1}, 3}, {rc::kOrders11, {1, 1, 1}, 3}, {rc::kOrders00, {0, 0, 1}, 3},
        {rc::kOrders01, {0, 1, 1}, 3}, {rc::kOrdersInherited, {2, 2, 1}, 3}, {rc::kLabelRemove, {1, 1, 5}, 3},
        {rc::kLabelFirst + 3, {1, 1, 3}, 5},  // label 3 taken from entry 4
        {rc::kLabelFirst + 0, {1, 1, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RouteSetupSceneSpec spec = five_waypoints();
        spec.routes[0][2].byte6 = 1;
        spec.routes[0][2].byte7 = 1;
        // The label is stored in the mode field, and the two orders in byte6 and byte7.
        spec.routes[0][2].mode = 1;
        spec.routes[0][4].mode = 3;
        RouteSetupSceneFixture f(spec);
        f.select(2);
        f.fe().route_idle_command(f.scene(), c.command);
        EXPECT_EQ(f.orders_and_label(2), c.selected);
        EXPECT_EQ(f.orders_and_label(4)[2], c.entry4_label);
        // The status block's copy of the entry was refreshed.
        EXPECT_EQ(f.boot().read8(route_ee::kEditCopy + 8), c.selected[2]);
    }
}

}  // namespace
}  // namespace mr

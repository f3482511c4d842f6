// Waypoint models on the ROUTE SETUP map: the stacking rule for waypoints sharing a cell, a marker
// record stood on the ground of the built test map, and the focused record placed at the selected
// route's first waypoint with the selected waypoint's heading.
#include "game/frontend/front_end.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mr {
namespace {

// A marker record with its two model instances, each naming a record whose word +0x2C differs,
// and routes written into EE over the built test map.
struct ModelRig {
    test::ViewRig view;
    std::uint32_t record = 0, plain_instance = 0, waypoint_instance = 0;
    static constexpr std::uint32_t kPlainWord = 0x11111110, kWaypointWord = 0x22222220;

    ModelRig() {
        BootImage& b = view.boot();
        record = b.alloc_zeroed(0x60, 16, 65);
        plain_instance = instance(kPlainWord);
        waypoint_instance = instance(kWaypointWord);
        b.write32(record + route_ee::kFocusInstance, plain_instance);
        b.write32(record + route_ee::kFocusWaypointInstance, waypoint_instance);
    }
    std::uint32_t instance(std::uint32_t word) const {
        BootImage& b = view.boot();
        const std::uint32_t inst = b.alloc_zeroed(328, 16, 65);
        const std::uint32_t named = b.alloc_zeroed(0x30, 16, 65);
        b.write32(inst + 0x20, named);
        b.write32(named + 0x2C, word);
        // Positions the placement must overwrite.
        for (std::uint32_t o = 0; o < 12; o += 4) b.write_float(inst + o, 777.0f);
        return inst;
    }
    std::uint32_t route(const std::vector<test::RoutePoint>& points, std::uint32_t header = 0) const {
        return test::write_route(view.boot(), points, header);
    }
    FrontEnd fe() const { return FrontEnd::over(view.boot(), &view.game()); }
    float f(std::uint32_t address) const { return view.boot().read_float(address); }
};

// Cell (35, 25) lies on the test map's raised tile; cell (35, 26) shares its x only and (36, 25)
// its z only.
const std::vector<test::RoutePoint> kStacked = {
    {35, 25, false}, {35, 25, true}, {35, 25, false}, {5, 5, false}, {35, 26, false}, {36, 25, true}, {35, 25, true},
};

TEST(WaypointStackCounts, CountsEveryOtherWaypointOnTheCell) {
    struct Case {
        std::int16_t i;
        std::int32_t result;
        std::int16_t plain, flagged;
    };
    const std::vector<Case> cases = {
        {0, 3, 1, 2},   // the later waypoints on the cell count too
        {1, 3, 2, 1},   // a flagged one leaves itself out of the flagged count
        {2, 3, 1, 2},
        {3, 0, 0, 0},   // alone on its cell
        {4, 0, 0, 0},   // same x, other z
        {5, 0, 0, 0},   // same z, other x
        {6, 3, 2, 1},
        {-1, -1, 0, 0},  // out of range: -1 and both counts cleared
        {7, -1, 0, 0},
    };
    ModelRig r;
    const std::uint32_t route = r.route(kStacked);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        std::int16_t plain = 55, flagged = 55;
        EXPECT_EQ(r.fe().waypoint_stack_counts(route, c.i, plain, flagged), c.result);
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(flagged, c.flagged);
    }
}

TEST(WaypointStackCounts, TwoPlainWaypointsOnOneCellSeeEachOther) {
    ModelRig r;
    const std::uint32_t route = r.route({{5, 5}, {5, 5}});
    std::int16_t plain = 0, flagged = 0;
    EXPECT_EQ(r.fe().waypoint_stack_counts(route, 0, plain, flagged), 1);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(flagged, 0);
}

TEST(PlaceWaypointModel, StandsOnTheGroundSunkByTheStackAndTakesTheShownInstancesWord) {
    struct Case {
        std::int16_t i;
        float sink;  // below the ground
        std::uint32_t word;
    };
    const std::vector<Case> cases = {
        {-1, 0.0f, ModelRig::kPlainWord},     // no waypoint: nothing stacked, the first instance's word
        {0, 11.0f, ModelRig::kWaypointWord},  // plain 1 (6) and flagged 2 (2.5 each)
        {1, 14.5f, ModelRig::kWaypointWord},  // plain 2, flagged 1
        {3, 0.0f, ModelRig::kWaypointWord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        ModelRig r;
        const std::uint32_t route = r.route(kStacked);
        const FrontEnd fe = r.fe();
        const float ground = fe.map_ground_height(355.0f, 255.0f);
        ASSERT_GT(ground, 50.0f) << "the raised tile";
        fe.place_waypoint_model(355.0f, 255.0f, r.record, route, c.i);
        EXPECT_EQ(r.f(r.record + route_ee::kFocusX), 355.0f);
        EXPECT_EQ(r.f(r.record + route_ee::kFocusZ), 255.0f);
        EXPECT_EQ(r.f(r.record + route_ee::kFocusY), ground - c.sink);
        for (const std::uint32_t inst : {r.plain_instance, r.waypoint_instance}) {
            EXPECT_EQ(r.f(inst + 0x0), 0.0f);
            EXPECT_EQ(r.f(inst + 0x4), ground - c.sink - 1.0f);
            EXPECT_EQ(r.f(inst + 0x8), 0.0f);
        }
        EXPECT_EQ(r.view.boot().read32(r.record + route_ee::kFocusMapWord), c.word);
    }
}

TEST(PlaceWaypointModel, FlatGroundOfTheFirstTile) {
    ModelRig r;
    const std::uint32_t route = r.route({{1, 1}, {1, 1, true}, {1, 1, true}});
    r.fe().place_waypoint_model(15.0f, 15.0f, r.record, route, 0);
    EXPECT_EQ(r.f(r.record + route_ee::kFocusY), -5.0f);
    EXPECT_EQ(r.f(r.plain_instance + 4), -6.0f);
}

// The work area names the squad's route (header table + 16 x squad), its waypoint array and the
// selected waypoint; the route selection words name the route and waypoint whose direction gives
// the heading.
TEST(PlaceCursorMarker, FirstWaypointOfTheSquadsRouteWithTheSelectionsHeading) {
    ModelRig r;
    BootImage& b = r.view.boot();
    const std::uint32_t work = b.alloc_zeroed(0x1000, 16, 65);
    const std::uint32_t headers = b.alloc_zeroed(48, 16, 65);
    const std::uint32_t squad_route = r.route({{35, 25}, {35, 25, true}, {35, 25}, {2, 2}}, headers + 16);
    const std::uint32_t other_route = r.route({{9, 9, false, 1}, {9, 9, false, 3}}, headers + 32);
    b.write32(work + route_ee::kWorkHeaders, headers);
    b.write8(work + route_ee::kWorkSquad, 1);
    b.write32(work + route_ee::kWorkArray, b.read32(squad_route));
    b.write16(work + route_ee::kWorkWaypoint, 2);
    b.write32(work + route_ee::kWorkFocus, r.record);
    b.write16(route_ee::kSelectedWaypoint, 1);
    b.write32(route_ee::kSelectedHeader, other_route);
    b.write_float(route_view_ee::kListWordE, 0.25f);

    const FrontEnd fe = r.fe();
    const float ground = fe.map_ground_height(355.0f, 255.0f);
    fe.place_cursor_marker(work);
    EXPECT_EQ(r.f(r.record + route_ee::kFocusX), 355.0f);
    EXPECT_EQ(r.f(r.record + route_ee::kFocusZ), 255.0f);
    // Waypoint 2 of the squad's route: waypoint 0 plain and 1 flagged below it.
    EXPECT_EQ(r.f(r.record + route_ee::kFocusY), ground - 8.5f);
    EXPECT_EQ(b.read32(r.record + route_ee::kFocusMapWord), ModelRig::kWaypointWord);
    // Direction 3 of the selection's waypoint: (3 + 8) x 0.25.
    EXPECT_EQ(r.f(r.record + route_ee::kFocusHeading), 2.75f);
    EXPECT_EQ(r.f(r.plain_instance + 0x10), 2.75f);
    EXPECT_EQ(r.f(r.waypoint_instance + 0x10), 2.75f);
}

TEST(SetMarkerHeading, TheRecordAndBothInstances) {
    ModelRig r;
    r.fe().set_marker_heading(-1.5f, r.record);
    EXPECT_EQ(r.f(r.record + route_ee::kFocusHeading), -1.5f);
    EXPECT_EQ(r.f(r.plain_instance + 0x10), -1.5f);
    EXPECT_EQ(r.f(r.waypoint_instance + 0x10), -1.5f);
    EXPECT_EQ(r.f(r.record + route_ee::kFocusX), 0.0f) << "nothing else";
}

}  // namespace
}  // namespace mr

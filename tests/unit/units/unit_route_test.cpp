// The detour planner: probing the four waypoints, detours beside obstacles, giving up.
#include "game/machine/simulation.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_route.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mr {
namespace {

using namespace unit_field;
using test::UnitRig;

constexpr std::size_t kProbeX = 0x114;
constexpr std::size_t kSide = 0x118;
constexpr std::size_t kProbeZ = 0x11C;
constexpr std::size_t kBlockedX = 0x124;
constexpr std::size_t kBlockedZ = 0x128;
constexpr std::size_t kWaypointIndex = 0x132;

float waypoint_x(const UnitRecord& r, int i) { return r.f32(kWaypointX + 4 * static_cast<std::size_t>(i)); }
float waypoint_z(const UnitRecord& r, int i) { return r.f32(kWaypointZ + 4 * static_cast<std::size_t>(i)); }

// Blocked cells over x cells [x0, x1] and z cells [z0, z1].
void wall(test::StageMap& map, int x0, int x1, int z0, int z1) {
    for (int cz = z0; cz <= z1; ++cz)
        for (int cx = x0; cx <= x1; ++cx) test::block_cell(map, cx, cz);
}

TEST(RouteStep, AStraightLegIsPlannedAfterTheFourWaypoints) {
    UnitRig rig;
    rig.place(1, 8, 100.0f, 100.0f);
    rig.unit(1).set<float>(kGoalX, 120.0f);
    UnitSystems units(*rig.sim);
    for (int i = 0; i < 6; ++i) route_step(units, 1, 0);
    EXPECT_EQ(rig.unit(1).s16(kRouteState), 2);
    EXPECT_EQ(rig.unit(1).s16(kWaypointIndex), 3);
    route_step(units, 1, 0);
    EXPECT_EQ(rig.unit(1).s16(kRouteState), 3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(waypoint_x(rig.unit(1), i), 120.0f);
        EXPECT_EQ(waypoint_z(rig.unit(1), i), 100.0f);
    }
    EXPECT_FALSE(bit64(rig.unit(1), kFlagsA, 40));
    EXPECT_EQ(rig.sim->draw_count, 0u);
}

TEST(RouteStep, AnObstacleInsertsADetourWaypointOnTheDrawnSide) {
    struct Case {
        std::uint32_t seed;  // the one draw: bit 16 clear keeps side -1 (+z here), set takes +1
        float side;
        int x1;          // the wall's last x cell: it starts at 140
        float detour_x;  // the first blocked probe of 1/2, 1/4, ... of the way from 140 to 200
    };
    for (const Case c : {Case{0, -1.0f, 14, 147.5f}, Case{0x2500, 1.0f, 14, 147.5f}, Case{0, -1.0f, 17, 170.0f}}) {
        SCOPED_TRACE(c.seed);
        SCOPED_TRACE(c.x1);
        UnitRig rig(6, [&](test::MissionImageBuilder&, test::StageMap& map) { wall(map, 14, c.x1, 9, 10); });
        rig.place(1, 8, 100.0f, 100.0f);
        rig.unit(1).set<float>(kGoalX, 200.0f);
        rig.sim->seed = c.seed;
        UnitSystems units(*rig.sim);
        int calls = 0;
        do {
            route_step(units, 1, 0);
        } while (rig.unit(1).s16(kRouteState) != 1 && ++calls < 100);
        const UnitRecord& r = rig.unit(1);
        ASSERT_EQ(r.s16(kRouteState), 1);
        EXPECT_EQ(r.f32(kSide), c.side);
        EXPECT_EQ(rig.sim->draw_count, 1u);
        // The detour waypoint lies beside the wall on that side; the old ones moved up.
        EXPECT_NEAR(waypoint_x(r, 0), c.detour_x, 1e-3f);
        if (c.side < 0)
            EXPECT_GT(waypoint_z(r, 0), 110.0f);
        else
            EXPECT_LT(waypoint_z(r, 0), 90.0f);
        EXPECT_EQ(waypoint_x(r, 1), 200.0f);
        EXPECT_EQ(waypoint_x(r, 3), 200.0f);
        EXPECT_EQ(r.f32(kBlockedX), 140.0f);
        EXPECT_EQ(r.f32(kBlockedZ), 100.0f);
    }
}

// The first obstacle takes the drawn side; the next one, beyond the detour on that side, starts the
// search on the remembered side at once (6 for -1, 7 for +1) and steps aside the same way (8, 9).
TEST(RouteStep, TheNextDetourStartsOnTheRememberedSide) {
    struct Case {
        std::uint32_t seed;  // as above: 0 gives side -1 (+z), 0x2500 side +1 (-z)
        int z0, z1;          // the second wall's z cells, on the detour's side
        std::vector<std::int16_t> states;
    };
    const Case cases[] = {{0, 11, 12, {2, 4, 5, 8, 10, 1, 2, 4, 6, 8}}, {0x2500, 7, 8, {2, 4, 5, 9, 11, 1, 2, 4, 7, 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        UnitRig rig(6, [&](test::MissionImageBuilder&, test::StageMap& map) {
            wall(map, 14, 14, 9, 10);
            wall(map, 17, 17, c.z0, c.z1);
        });
        rig.place(1, 8, 100.0f, 100.0f);
        rig.unit(1).set<float>(kGoalX, 200.0f);
        rig.sim->seed = c.seed;
        UnitSystems units(*rig.sim);
        std::vector<std::int16_t> states;
        for (int i = 0; i < 100; ++i) {
            route_step(units, 1, 0);
            const std::int16_t s = rig.unit(1).s16(kRouteState);
            if (states.empty() || states.back() != s) states.push_back(s);
        }
        ASSERT_GE(states.size(), c.states.size());
        EXPECT_EQ(std::vector<std::int16_t>(states.begin(), states.begin() + static_cast<std::ptrdiff_t>(c.states.size())),
                  c.states);
        EXPECT_EQ(rig.sim->draw_count, 1u);
    }
}

TEST(RouteStep, TwentyFailedSidewaysTriesStopTheUnit) {
    // A wall across the whole map: no side is ever free.
    UnitRig rig(6, [](test::MissionImageBuilder&, test::StageMap& map) { wall(map, 14, 14, 0, 39); });
    rig.place(1, 8, 100.0f, 100.0f);
    rig.unit(1).set<float>(kGoalX, 200.0f);
    rig.unit(1).set<std::int16_t>(kSubState, 2);
    rig.unit(1).set<float>(0x12C, 15.0f);  // tries left from an earlier detour: each search starts at 0
    UnitSystems units(*rig.sim);
    int calls = 0;
    while (rig.unit(1).s16(kRouteState) != 5 && ++calls < 100) route_step(units, 1, 0);
    ASSERT_EQ(rig.unit(1).s16(kRouteState), 5);
    for (int i = 0; i < 19; ++i) route_step(units, 1, 0);
    EXPECT_EQ(rig.unit(1).s16(kRouteState), 5);
    EXPECT_EQ(rig.unit(1).f32(0x12C), 19.0f);
    EXPECT_EQ(rig.unit(1).s16(kState), 8);
    route_step(units, 1, 0);
    const UnitRecord& r = rig.unit(1);
    EXPECT_EQ(r.s16(kRouteState), 3);
    EXPECT_EQ(r.s16(kState), 3);
    EXPECT_EQ(r.s16(kSubState), 0);
    EXPECT_TRUE(bit64(r, kFlagsA, 40));
    EXPECT_EQ(rig.sim->draw_count, 0u);
}

// Unit 1 walking (state 8) at (100, 100) and searching (route state 4) from the blocked point
// toward waypoint 0, its probe divisor (+0x120) at 2.
void searching(UnitRig& rig, float blocked_x, float blocked_z, float waypoint_x, float waypoint_z) {
    rig.place(1, 8, 100.0f, 100.0f);
    UnitRecord& r = rig.unit(1);
    r.set<std::int16_t>(kRouteState, 4);
    r.set<float>(kBlockedX, blocked_x);
    r.set<float>(kBlockedZ, blocked_z);
    r.set<float>(kWaypointX, waypoint_x);
    r.set<float>(kWaypointZ, waypoint_z);
    r.set<float>(0x120, 2.0f);
    r.set<std::int16_t>(kWaypointIndex, 0);
}

// Between the blocked point and the waypoint the planner probes at 1/2, 1/4, ... of the way; while
// the probes stay free the divisor doubles, and the unit gives up when it reaches 8192.
TEST(RouteStep, TheSearchTowardTheBlockedPointGivesUpAtDivisor8192) {
    UnitRig rig;
    searching(rig, 100.0f, 100.0f, 200.0f, 100.0f);
    UnitSystems units(*rig.sim);
    for (int i = 1; i <= 11; ++i) {
        route_step(units, 1, 0);
        ASSERT_EQ(rig.unit(1).s16(kRouteState), 4) << i;
        EXPECT_EQ(rig.unit(1).f32(0x120), static_cast<float>(2 << i)) << i;
        EXPECT_FALSE(bit64(rig.unit(1), kFlagsA, 40)) << i;
    }
    route_step(units, 1, 0);
    EXPECT_EQ(rig.unit(1).s16(kRouteState), 3);
    EXPECT_TRUE(bit64(rig.unit(1), kFlagsA, 40));
}

// A waypoint that is itself the blocked point (a goal inside an obstacle): the search meets it at
// once and the unit gives up there.
TEST(RouteStep, AWaypointAtTheBlockedPointGivesUpAtOnce) {
    UnitRig rig;
    searching(rig, 150.0f, 120.0f, 150.0f, 120.0f);
    UnitSystems units(*rig.sim);
    route_step(units, 1, 0);
    EXPECT_EQ(rig.unit(1).s16(kRouteState), 3);
    EXPECT_TRUE(bit64(rig.unit(1), kFlagsA, 40));
    EXPECT_EQ(rig.unit(1).s16(kState), 8);
}

TEST(RouteStep, CutShortEndsTheRouteAtTheLastFreeProbe) {
    UnitRig rig(6, [](test::MissionImageBuilder&, test::StageMap& map) { wall(map, 12, 12, 9, 10); });
    rig.place(1, 8, 100.0f, 100.0f);
    rig.unit(1).set<float>(kGoalX, 200.0f);
    UnitSystems units(*rig.sim);
    for (int i = 0; i < 5 && rig.unit(1).s16(kRouteState) != 3; ++i) route_step(units, 1, 1);
    const UnitRecord& r = rig.unit(1);
    EXPECT_EQ(r.s16(kRouteState), 3);
    EXPECT_EQ(r.f32(kGoalX), 115.0f);  // the probe before 120, where the wall begins
    EXPECT_EQ(waypoint_x(r, 0), 115.0f);
    EXPECT_EQ(waypoint_x(r, 3), 115.0f);
}

// The probe's point goes in as waypoint k; the waypoints from k on move up one place and the last
// one drops out; the leg is probed again from the unit on the side given.
TEST(DetourShift, TheProbeBecomesWaypointKAndTheLaterOnesMoveUp) {
    struct Case {
        std::int16_t k;
        float x[4], z[4];  // the waypoints after: the probe is (140, 120)
    };
    const Case cases[] = {
        {0, {140.0f, 130.0f, 150.0f, 170.0f}, {120.0f, 101.0f, 102.0f, 103.0f}},
        {1, {130.0f, 140.0f, 150.0f, 170.0f}, {101.0f, 120.0f, 102.0f, 103.0f}},
        {2, {130.0f, 150.0f, 140.0f, 170.0f}, {101.0f, 102.0f, 120.0f, 103.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        UnitRig rig;
        rig.place(1, 8, 100.0f, 100.0f);
        UnitRecord& r = rig.unit(1);
        const float xs[4] = {130.0f, 150.0f, 170.0f, 190.0f};
        const float zs[4] = {101.0f, 102.0f, 103.0f, 104.0f};
        for (int i = 0; i < 4; ++i) {
            r.set<float>(kWaypointX + 4 * static_cast<std::size_t>(i), xs[i]);
            r.set<float>(kWaypointZ + 4 * static_cast<std::size_t>(i), zs[i]);
        }
        r.set<float>(kProbeX, 140.0f);
        r.set<float>(kProbeZ, 120.0f);
        r.set<float>(kGoalX, 190.0f);
        r.set<std::int16_t>(kWaypointIndex, c.k);
        r.set<std::int16_t>(kRouteState, 9);
        UnitSystems units(*rig.sim);
        EXPECT_EQ(detour_shift(units, 1, -1.0f), 1);
        const UnitRecord& after = rig.unit(1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(waypoint_x(after, i), c.x[i]) << i;
            EXPECT_EQ(waypoint_z(after, i), c.z[i]) << i;
        }
        EXPECT_EQ(after.s16(kRouteState), 1);
        EXPECT_EQ(after.f32(kSide), -1.0f);
        EXPECT_EQ(after.f32(kGoalX), 190.0f);  // the goal stays
    }
}

TEST(DetourShift, AtIndexThreeTheUnitStops) {
    UnitRig rig;
    rig.place(1, 8, 100.0f, 100.0f);
    UnitRecord& r = rig.unit(1);
    r.set<float>(kGoalX, 200.0f);
    r.set<std::int16_t>(kWaypointIndex, 3);
    r.set<std::int16_t>(kRouteState, 10);
    UnitSystems units(*rig.sim);
    detour_reset(units, 1);
    EXPECT_EQ(detour_shift(units, 1, 1.0f), 1);
    EXPECT_EQ(rig.unit(1).f32(kGoalX), 100.0f);
    EXPECT_EQ(rig.unit(1).f32(kGoalZ), 100.0f);
    EXPECT_EQ(waypoint_x(rig.unit(1), 0), 200.0f);  // no waypoint inserted
    EXPECT_EQ(rig.unit(1).s16(kRouteState), 10);
}

TEST(RouteStep, TheEndStepArrivesOrTakesTheNextLeg) {
    UnitRig rig;
    rig.place(1, 8, 120.0f, 100.0f);
    UnitRecord& r = rig.unit(1);
    r.set<std::int16_t>(kRouteState, 3);
    const float xs[4] = {120.0f, 150.0f, 180.0f, 200.0f};
    for (int i = 0; i < 4; ++i) {
        r.set<float>(kWaypointX + 4 * static_cast<std::size_t>(i), xs[i]);
        r.set<float>(kWaypointZ + 4 * static_cast<std::size_t>(i), 100.0f);
    }
    r.set<float>(kGoalX, 200.0f);
    UnitSystems units(*rig.sim);
    route_step(units, 1, 0);
    EXPECT_EQ(rig.unit(1).s16(kRouteState), 1);
    EXPECT_EQ(waypoint_x(rig.unit(1), 0), 150.0f);
    EXPECT_EQ(waypoint_x(rig.unit(1), 2), 200.0f);
    EXPECT_EQ(waypoint_x(rig.unit(1), 3), 200.0f);
    EXPECT_EQ(rig.unit(1).f32(kGoalX), 200.0f);

    // On the last waypoint (W0 = W1): arrived, the goal is where it stands.
    rig.unit(1).set<std::int16_t>(kRouteState, 3);
    rig.unit(1).set<float>(kX, 150.0f);
    for (int i = 0; i < 4; ++i) rig.unit(1).set<float>(kWaypointX + 4 * static_cast<std::size_t>(i), 150.0f);
    rig.unit(1).set<float>(kGoalX, 200.0f);
    route_step(units, 1, 0);
    EXPECT_EQ(rig.unit(1).f32(kGoalX), 150.0f);
    EXPECT_EQ(rig.unit(1).s16(kRouteState), 3);
}

}  // namespace
}  // namespace mr

// Movement requests and path following: requests becoming movements, walks through the path job
// ring, the route's waypoints, side steps, steering on attack paths, and the two ring rules (a
// refused job plans again; a route is taken only while the buffer holds it).
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/path/path_grid.hpp"
#include "game/mission/squads/path/path_jobs.hpp"
#include "tests/support/path_grid_builder.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace mr {
namespace {

using namespace squad_member;
using test::SquadRig;

constexpr std::uint32_t kSidestepOffsets = 0x308620;

const std::vector<std::string> kOpenField = {
    "########",
    "#......#",
    "#......#",
    "#......#",
    "#......#",
    "########",
};

test::MissionImageBuilder movement_image(int groups) {
    test::MissionImageBuilder b = test::squad_image(groups);
    b.put32(0x3A7280, 0x40490FDB).put32(0x3A7284, 0x40490FDB);  // pi, for the bearings
    // Side steps: heading16 8 (row 0) steps (+12, 0).
    b.put16(kSidestepOffsets + 0, 12).put16(kSidestepOffsets + 2, 0);
    return b;
}

struct MoveRig : SquadRig {
    explicit MoveRig(const std::vector<std::string>& rows = kOpenField, int groups = 2) : SquadRig(movement_image(groups)) {
        test::build_path_grid(world, rows);
        set_path_globals_u16(sim, path_globals::kServed, path_globals::kNone);
        world.frame_delta = 2;
    }
    // An active member standing at the centre of cell (cx, cz), waiting for nothing.
    SquadMember walker(int g, int k, std::int32_t cx, std::int32_t cz) {
        SquadMember m = member(g, k);
        m.put8(kStatus, kStatusActive);
        m.put8(kRequest, -1);
        m.put16(kPathJob, -1);
        m.put16(kPathIndex, -1);
        stand(m, cx * 10 + 5, cz * 10 + 5);
        m.put32(kWaypointX, cx * 10 + 5);
        m.put32(kWaypointZ, cz * 10 + 5);
        for (int i = 0; i < 16; ++i) {
            m.put16(kWaypoints + 6 * static_cast<std::size_t>(i), -1);
            m.put16(kWaypoints + 6 * static_cast<std::size_t>(i) + 2, -1);
            m.put16(kWaypoints + 6 * static_cast<std::size_t>(i) + 4, -1);
        }
        return m;
    }
    // A walker at cell (1, 1) already moving by a path (movement kind 1) in `phase`.
    SquadMember mover(int g, int k, std::uint8_t phase) {
        SquadMember m = walker(g, k, 1, 1);
        m.put8(kMovementKind, 1);
        m.put8(kPhase, phase);
        return m;
    }
    static void stand(SquadMember& m, std::int32_t x, std::int32_t z) {
        m.put32(kX, x);
        m.put32(kZ, z);
        m.put16(kCellX, x / 10);
        m.put16(kCellZ, z / 10);
    }
    static void request(SquadMember& m, std::int8_t type, std::int16_t cx, std::int16_t cz, std::int16_t heading) {
        m.put8(kRequest, type);
        m.put16(kRequestCellX, cx);
        m.put16(kRequestCellZ, cz);
        m.put16(kRequestHeading, heading);
    }
    void tick() { SquadSystems(sim).movement_requests(); }
    std::uint8_t* job(int slot) { return world.path_jobs.data() + slot * path_job::kSize; }
    std::int16_t job_s16(int slot, std::size_t f) {
        std::int16_t v;
        std::memcpy(&v, job(slot) + f, 2);
        return v;
    }
    std::uint16_t head() const { return path_globals_u16(sim, path_globals::kHead); }
    // A route in the buffer for a done job at `slot` that the buffer holds.
    void serve_route(int slot, const std::vector<PathWaypoint>& route) {
        for (int i = 0; i < kRouteSlots; ++i)
            set_route_slot(sim, i, i < static_cast<int>(route.size()) ? route[static_cast<std::size_t>(i)] : PathWaypoint{});
        job(slot)[path_job::kKind] = path_job::kDone;
        job(slot)[path_job::kRouteReady] = 1;
        set_path_globals_u16(sim, path_globals::kServed, static_cast<std::uint16_t>(slot));
    }
    PathWaypoint waypoint(SquadMember& m, int i) {
        const std::size_t f = kWaypoints + 6 * static_cast<std::size_t>(i);
        return PathWaypoint{m.s16(f), m.s16(f + 2), m.s16(f + 4)};
    }
};

TEST(Movement, RequestsStartMovements) {
    struct Case {
        const char* name;
        std::int8_t request;
        std::int16_t cell_x;  // the request cell; the running walk is kind 1 to (5, 3)
        std::uint8_t kind;
        std::uint8_t continuous, changed, last;
        bool restarted;  // phase 0, move cell from the request, the running job released
        std::int16_t move_x;
        std::int16_t order_heading;
        std::uint8_t chase_group;
    };
    // Before each request: kind 1, phase 3, move cell (5, 3), job 7 queued, continuous 0 with the
    // latch last 1, order heading 45, chase group 0; the request heads 90 at target group 1.
    const Case cases[] = {
        {"request 0 to the same cell", 0, 5, 1, 0, 1, 0, false, 5, 45, 0},
        {"request 0 to another cell", 0, 2, 1, 0, 1, 0, true, 2, 90, 0},
        {"request 1 to the same cell starts kind 2", 1, 5, 2, 1, 0, 1, true, 5, 90, 0},
        {"request 6", 6, 2, 7, 0, 1, 0, true, 2, 90, 0},
        {"request 9 hands over the target", 9, 2, 10, 1, 0, 1, true, 2, 45, 1},
        {"request 10 to the same cell", 10, 5, 11, 0, 1, 0, true, 5, 45, 1},
        {"request 12 stops and keeps the move cell", 12, 2, 13, 0, 0, 1, true, 5, 90, 0},
        {"request 13 holds and keeps the move cell", 13, 2, 14, 0, 0, 1, true, 5, 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveRig r;
        SquadMember m = r.walker(0, 0, 1, 1);
        m.put8(kIsFocused, 1);  // no step: only the request's own effects
        m.put8(kMovementKind, 1);
        m.put8(kPhase, 3);
        m.put16(kMoveCellX, 5);
        m.put16(kMoveCellZ, 3);
        m.put8(kPathFailed, 1);
        m.put16(kPathRetryTimer, 40);
        m.put8(kContinuousLast, 1);
        m.put16(kOrderHeading, 45);
        m.put8(kRequestTargetGroup, 1);
        m.put8(kRequestTargetMember, 2);
        r.job(7)[path_job::kKind] = path_job::kFullPath;
        m.put16(kPathJob, 7);
        MoveRig::request(m, c.request, c.cell_x, 3, 90);
        const SquadAiRecord before = r.world.squad_ai[0].record;

        r.tick();

        EXPECT_EQ(m.s8(kRequest), -1);
        EXPECT_EQ(m.u8(kMovementKind), c.kind);
        EXPECT_EQ(m.u8(kContinuous), c.continuous);
        EXPECT_EQ(m.u8(kContinuousChanged), c.changed);
        EXPECT_EQ(m.u8(kContinuousLast), c.last);
        EXPECT_EQ(m.s16(kMoveCellX), c.move_x);
        EXPECT_EQ(m.s16(kOrderHeading), c.order_heading);
        EXPECT_EQ(m.u8(kChaseGroup), c.chase_group);
        if (c.chase_group != 0) {
            EXPECT_EQ(m.u8(kChaseMember), 2);
        }
        EXPECT_EQ(m.u8(kPhase), c.restarted ? 0 : 3);
        EXPECT_EQ(m.u8(kPathFailed), c.restarted ? 0 : 1);
        EXPECT_EQ(m.s16(kPathRetryTimer), c.restarted ? 0 : 40);
        EXPECT_EQ(m.s16(kPathJob), c.restarted ? -1 : 7);
        EXPECT_EQ(r.job(7)[path_job::kKind], c.restarted ? path_job::kFree : path_job::kFullPath);
        if (!c.restarted) {
            // Nothing else of the record moved.
            SquadAiRecord want = before;
            want.set<std::int8_t>(kRequest, -1);
            want.set<std::uint8_t>(kContinuousChanged, 1);
            want.set<std::uint8_t>(kContinuousLast, 0);
            EXPECT_TRUE(r.world.squad_ai[0].record.bytes == want.bytes);
        }
    }
}

TEST(Movement, UnknownRequestsAndKindsAreReported) {
    MoveRig r;
    SquadMember m = r.mover(1, 2, 1);
    m.put16(kWaitTimer, 100);
    MoveRig::request(m, 3, 4, 4, 0);
    r.tick();
    EXPECT_EQ(r.not_ported("FUN_0013b9c0 request type 3"), 1u);
    EXPECT_EQ(r.sim.not_ported_by_unit().at(5), 1u);
    EXPECT_EQ(m.s8(kRequest), -1);
    EXPECT_EQ(m.u8(kMovementKind), 1);
    EXPECT_EQ(m.s16(kMoveCellX), 0);
    EXPECT_EQ(m.s16(kWaitTimer), 98);  // the running walk still stepped

    MoveRig::request(m, 14, 4, 4, 0);
    r.tick();
    EXPECT_EQ(r.not_ported("FUN_0013b9c0 request type 14"), 1u);

    m.put8(kMovementKind, 8);
    r.tick();
    r.tick();
    EXPECT_EQ(r.not_ported("FUN_0013af28 path kind 7/8"), 2u);
    EXPECT_EQ(r.head(), 0);
}

TEST(Movement, FocusedMemberAcceptsRequestsButDoesNotMove) {
    for (const bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        MoveRig r;
        SquadMember m = r.walker(0, 1, 1, 1);
        m.put8(kIsFocused, focused ? 1 : 0);
        MoveRig::request(m, 0, 5, 3, 90);
        r.tick();
        EXPECT_EQ(m.u8(kMovementKind), 1);
        EXPECT_EQ(m.s16(kMoveCellX), 5);
        EXPECT_EQ(m.s16(kMoveCellZ), 3);
        EXPECT_EQ(m.u8(kPhase), focused ? 0 : 2);
        EXPECT_EQ(m.s16(kPathJob), focused ? -1 : 0);
        EXPECT_EQ(r.head(), focused ? 0 : 1);
        EXPECT_EQ(m.s32(kWaypointX), focused ? 15 : 55);
        EXPECT_EQ(m.s32(kWaypointZ), focused ? 15 : 35);
        if (!focused) {
            EXPECT_EQ(r.job_s16(0, path_job::kFromX), 1);
            EXPECT_EQ(r.job_s16(0, path_job::kFromZ), 1);
            EXPECT_EQ(r.job_s16(0, path_job::kToX), 5);
            EXPECT_EQ(r.job_s16(0, path_job::kToZ), 3);
            EXPECT_EQ(r.job(0)[path_job::kGroup], 0);
            EXPECT_EQ(r.job(0)[path_job::kMember], 1);
        }
    }
}

TEST(Movement, StopAndHoldOrders) {
    struct Case {
        std::int8_t request;
        std::int16_t unit_state;
        bool ordered;
    };
    for (const Case& c : {Case{12, 4, true}, Case{12, 3, false}, Case{13, 4, true}, Case{13, 3, true}}) {
        SCOPED_TRACE(testing::Message() << "request " << int(c.request) << ", unit state " << c.unit_state);
        MoveRig r;
        SquadMember m = r.walker(0, 0, 2, 2);
        m.put32(kWaypointX, 31);
        m.put32(kWaypointZ, 47);
        m.put16(kUnitState, c.unit_state);
        MoveRig::request(m, c.request, 5, 3, -90);
        r.tick();
        EXPECT_EQ(m.u8(kOrderPending), c.ordered ? 1 : 0);
        if (c.ordered) {
            EXPECT_EQ(m.s8(kOrderCode), 3);
            EXPECT_EQ(m.s32(kOrderX), 31);
            EXPECT_EQ(m.s32(kOrderZ), 47);
        }
        EXPECT_EQ(m.s16(kOrderHeading), -90);
        EXPECT_EQ(r.head(), 0);
    }
}

TEST(Movement, TakingTheRoute) {
    struct Case {
        const char* name;
        std::vector<PathWaypoint> route;
        std::uint8_t continuous;
        bool found;
        std::int32_t wx, wz;
        std::int16_t order_heading;
        std::int8_t order;
    };
    const Case cases[] = {
        {"two waypoints", {{3, 1, 4}, {3, 4, 0}}, 0, true, 35, 15, 90, 4},
        {"continuous", {{3, 1, -3}, {1, 4, 0}}, 1, true, 35, 15, -67, 8},
        {"one waypoint keeps the request heading", {{5, 2, 4}}, 0, true, 55, 25, 30, 4},
        {"no route", {}, 0, false, 15, 15, 0, 0},
        {"negative cells are no route", {{-3, -7, 4}, {2, 2, 0}}, 0, false, 15, 15, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveRig r;
        SquadMember m = r.mover(0, 0, 2);
        m.put8(kContinuous, c.continuous);
        m.put16(kRequestHeading, 30);
        m.put16(kPathJob, 9);
        r.serve_route(9, c.route);
        r.tick();
        EXPECT_EQ(r.job(9)[path_job::kKind], path_job::kFree);
        EXPECT_EQ(m.s16(kPathJob), -1);
        EXPECT_EQ(path_globals_u16(r.sim, path_globals::kServed), path_globals::kNone);
        EXPECT_EQ(m.u8(kPhase), c.found ? 3 : 0);
        EXPECT_EQ(m.u8(kPathFailed), c.found ? 0 : 1);
        EXPECT_EQ(m.s32(kWaypointX), c.wx);
        EXPECT_EQ(m.s32(kWaypointZ), c.wz);
        EXPECT_EQ(m.u8(kOrderPending), c.found ? 1 : 0);
        if (!c.found) {
            EXPECT_EQ(r.waypoint(m, 0), (PathWaypoint{-1, -1, static_cast<std::int16_t>(c.route.empty() ? -1 : 4)}));
            continue;
        }
        EXPECT_EQ(m.s16(kPathIndex), 1);
        EXPECT_EQ(m.s16(kOrderHeading), c.order_heading);
        EXPECT_EQ(m.s8(kOrderCode), c.order);
        EXPECT_EQ(m.s32(kOrderX), c.wx);
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(r.waypoint(m, static_cast<int>(i)), i < c.route.size() ? c.route[i] : PathWaypoint{})
                << "waypoint " << i;
    }
}

TEST(Movement, FailedSearchWaits300FramesBeforePlanningAgain) {
    MoveRig r;
    SquadMember m = r.walker(0, 0, 1, 1);
    m.put8(kMovementKind, 1);
    m.put16(kMoveCellX, 4);
    m.put16(kMoveCellZ, 4);
    m.put8(kPathFailed, 1);
    for (int t = 0; t < 149; ++t) r.tick();
    EXPECT_EQ(m.s16(kPathRetryTimer), 298);
    EXPECT_EQ(m.u8(kPathFailed), 1);
    r.tick();
    EXPECT_EQ(m.u8(kPathFailed), 0);
    EXPECT_EQ(m.s16(kPathRetryTimer), 0);
    EXPECT_EQ(r.head(), 0);
    r.tick();
    EXPECT_EQ(m.u8(kPhase), 2);
    EXPECT_EQ(r.head(), 1);
}

// A member already standing on its move cell's centre plans nothing: no path job, no order, and a
// failed search's wait does not run on.
TEST(Movement, AMemberOnItsMoveCellsCentrePlansNothing) {
    for (const std::uint8_t failed : {0, 1}) {
        SCOPED_TRACE(failed);
        MoveRig r;
        SquadMember m = r.walker(0, 0, 3, 2);
        MoveRig::request(m, 0, 3, 2, 45);
        m.put8(kPathFailed, failed);
        r.tick();
        r.tick();
        EXPECT_EQ(m.u8(kMovementKind), 1);
        EXPECT_EQ(m.u8(kPhase), 0);
        EXPECT_EQ(m.s16(kPathJob), -1);
        EXPECT_EQ(r.head(), 0);
        EXPECT_EQ(m.u8(kOrderPending), 0);
        EXPECT_EQ(m.s16(kOrderHeading), 45);
        EXPECT_EQ(m.s16(kPathRetryTimer), 0);
    }
}

// A walk along a route of n waypoints in a row (cells (1 + i, 1 + i % 2)), the member put on each
// waypoint in turn.
struct Walk {
    MoveRig r;
    SquadMember m;
    explicit Walk(int n) : m(r.walker(0, 0, 1, 1)) {
        m.put8(kMovementKind, 2);
        m.put8(kContinuous, 1);
        m.put8(kPhase, 2);
        m.put16(kMoveCellX, 6);
        m.put16(kMoveCellZ, 4);
        m.put16(kGoalCellX, 6);
        m.put16(kGoalCellZ, 4);
        m.put16(kRequestHeading, 135);
        m.put16(kPathJob, 0);
        std::vector<PathWaypoint> route;
        for (int i = 0; i < n; ++i)
            route.push_back(PathWaypoint{static_cast<std::int16_t>(1 + i), static_cast<std::int16_t>(1 + i % 2), 2});
        r.serve_route(0, route);
        set_path_globals_u16(r.sim, path_globals::kHead, 1);
        r.tick();  // takes the route
    }
    void arrive() {
        MoveRig::stand(m, m.s32(kWaypointX), m.s32(kWaypointZ));
        r.tick();
    }
};

TEST(Movement, RouteOfSixteenWaypointsEndsWithANewSearchFromTheLast) {
    Walk w(16);
    ASSERT_EQ(w.m.u8(kPhase), 3);
    for (int i = 1; i < 16; ++i) {
        w.arrive();
        EXPECT_EQ(w.m.s16(kPathIndex), i + 1);
        EXPECT_EQ(w.m.s32(kWaypointX), (1 + i) * 10 + 5);
        // The last leg turns to the request heading.
        EXPECT_EQ(w.m.s16(kOrderHeading), i == 15 ? 135 : 45) << i;
    }
    w.m.put8(kOrderPending, 0);
    // The new search heads for the goal cell, which a job may have moved off the walk's cell.
    w.m.put16(kGoalCellX, 7);
    w.m.put16(kGoalCellZ, 5);
    w.arrive();  // on the 16th waypoint, cell (16, 2)
    EXPECT_EQ(w.m.u8(kPhase), 2);
    EXPECT_EQ(w.m.s16(kPathIndex), -1);
    EXPECT_EQ(w.m.s16(kPathJob), 1);
    EXPECT_EQ(w.r.job_s16(1, path_job::kFromX), 16);
    EXPECT_EQ(w.r.job_s16(1, path_job::kFromZ), 2);
    EXPECT_EQ(w.r.job_s16(1, path_job::kToX), 7);
    EXPECT_EQ(w.r.job_s16(1, path_job::kToZ), 5);
    EXPECT_EQ(w.m.u8(kOrderPending), 0);
}

TEST(Movement, ShorterRouteStopsAtItsEnd) {
    Walk w(3);
    w.arrive();
    EXPECT_EQ(w.m.s16(kOrderHeading), 45);
    w.arrive();
    EXPECT_EQ(w.m.s16(kOrderHeading), 135);  // waypoint 3 is not valid: the last leg
    w.m.put8(kOrderPending, 0);
    w.m.put16(kOrderHeading, 0);  // at the end the member turns to the request heading again
    w.arrive();
    EXPECT_EQ(w.m.s16(kOrderHeading), 135);
    EXPECT_EQ(w.m.u8(kPhase), 0);
    EXPECT_EQ(w.m.s16(kPathIndex), -1);
    EXPECT_EQ(w.m.u8(kOrderPending), 1);
    EXPECT_EQ(w.m.s8(kOrderCode), 3);
    EXPECT_EQ(w.r.head(), 1);
}

TEST(Movement, OffTheWaypointTheMemberWalksOrStepsAside) {
    struct Case {
        const char* what;
        bool stalled;
        int waypoints;
        std::int16_t path_index;  // 0: as the route was taken (1)
        std::int8_t order;
        std::uint8_t advancing, phase;
    };
    const Case cases[] = {
        {"walking", false, 3, 0, 8, 1, 3},
        {"stalled", true, 3, 0, 3, 0, 1},
        // Walking on toward the last waypoint: nothing lies beyond it, so no advance.
        {"walking its last leg", false, 3, 3, 8, 0, 3},
        {"walking the sixteenth leg", false, 16, 16, 8, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walk w(c.waypoints);
        w.m.put8(kOrderPending, 0);
        w.m.put8(kAdvancing, 0);
        w.m.put8(kStalled, c.stalled ? 1 : 0);
        if (c.path_index != 0) w.m.put16(kPathIndex, c.path_index);
        w.m.put8(kHeading16, 8);  // side step (+12, 0)
        MoveRig::stand(w.m, 12, 15);  // short of the first waypoint, (15, 15)
        w.r.tick();
        EXPECT_EQ(w.m.u8(kOrderPending), 1);
        EXPECT_EQ(w.m.s8(kOrderCode), c.order);
        EXPECT_EQ(w.m.u8(kAdvancing), c.advancing);
        EXPECT_EQ(w.m.u8(kPhase), c.phase);
        EXPECT_EQ(w.m.u8(kStalled), 0);
    }
}

TEST(Movement, WaitThenMove) {
    MoveRig r;
    SquadMember m = r.mover(0, 0, 1);
    m.put16(kMoveCellX, 4);
    m.put16(kMoveCellZ, 1);
    m.put32(kWaypointX, 25);
    m.put16(kWaitTimer, 3);
    m.put16(kUnitState, 4);
    r.tick();
    EXPECT_EQ(m.s16(kWaitTimer), 1);
    EXPECT_EQ(m.u8(kOrderPending), 0);
    r.tick();
    EXPECT_EQ(m.s16(kWaitTimer), 0);
    EXPECT_EQ(m.u8(kOrderPending), 1);  // off the waypoint: stop (unit state 4)
    EXPECT_EQ(m.s8(kOrderCode), 3);
    m.put8(kOrderPending, 0);
    m.put16(kUnitState, 0);
    r.tick();
    EXPECT_EQ(m.s8(kOrderCode), 5);
    MoveRig::stand(m, 25, 15);
    r.tick();
    EXPECT_EQ(m.u8(kPhase), 2);
    EXPECT_EQ(m.s16(kPathJob), 0);
}

// A wait of exactly the frame step runs out without an order; off its waypoint the member then
// stops from a walk or a run (states 4 and 8) and turns otherwise; on its waypoint after a failed
// search it plans nothing.
TEST(Movement, WaitThenMoveByTimerStateAndAFailedSearch) {
    struct Case {
        const char* name;
        std::int16_t wait;
        std::int16_t unit_state;
        bool on_waypoint;
        std::uint8_t path_failed;
        std::int8_t want_order;  // -1: none
        std::uint8_t want_phase;
    };
    const Case cases[] = {
        {"a wait of one frame step", 2, 4, false, 0, -1, 1},
        {"running", 0, 8, false, 0, 3, 1},
        {"standing", 0, 0, false, 0, 5, 1},
        {"on the waypoint", 0, 0, true, 0, -1, 2},
        {"on the waypoint after a failed search", 0, 0, true, 1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveRig r;
        SquadMember m = r.mover(0, 0, 1);
        m.put16(kMoveCellX, 4);
        m.put16(kMoveCellZ, 1);
        if (!c.on_waypoint) m.put32(kWaypointX, 25);
        m.put16(kWaitTimer, c.wait);
        m.put16(kUnitState, c.unit_state);
        m.put8(kPathFailed, c.path_failed);
        r.tick();
        EXPECT_EQ(m.s16(kWaitTimer), 0);
        EXPECT_EQ(m.u8(kOrderPending), c.want_order >= 0 ? 1 : 0);
        if (c.want_order >= 0) {
            EXPECT_EQ(m.s8(kOrderCode), c.want_order);
        }
        EXPECT_EQ(m.u8(kPhase), c.want_phase);
    }
}

// A continuous request (1) after a plain one marks the change; a stop (12) ends the continuous
// movement without touching the latch.
TEST(Movement, ContinuityOfRequests) {
    MoveRig r;
    SquadMember m = r.walker(0, 0, 1, 1);
    m.put8(kContinuousLast, 0);
    struct Step {
        std::int8_t request;
        std::uint8_t continuous, changed, last;
    };
    // The continuous request, then the stop.
    for (const Step& s : {Step{1, 1, 1, 1}, Step{12, 0, 0, 1}}) {
        SCOPED_TRACE(static_cast<int>(s.request));
        m.put8(kContinuousChanged, 0);
        MoveRig::request(m, s.request, 4, 1, 90);
        r.tick();
        EXPECT_EQ(m.u8(kContinuous), s.continuous);
        EXPECT_EQ(m.u8(kContinuousChanged), s.changed);
        EXPECT_EQ(m.u8(kContinuousLast), s.last);
    }
}

TEST(Movement, Sidestep) {
    struct Case {
        const char* name;
        bool blocked;        // the cell of the step, (2, 1)
        std::int32_t probe_x;  // probe z is 15
        std::uint8_t path_failed;
        std::int32_t wx;  // waypoint z stays 15
        bool planned;
        std::int16_t order_heading;
    };
    // The member stands at (15, 15) heading 30 degrees (heading16 8), its waypoint at (55, 15); the
    // step goes to (27, 15).
    const Case cases[] = {
        {"open, probe elsewhere", false, 0, 0, 27, false, 30},
        {"open, probe on the waypoint", false, 55, 0, 25, false, 7},
        {"open, probe on the step", false, 27, 0, 25, false, 7},
        {"open, probe on the cell centre", false, 25, 0, 25, true, 7},
        {"blocked", true, 0, 0, 55, true, 7},
        {"blocked after a failed search", true, 0, 1, 55, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveRig r(c.blocked ? std::vector<std::string>{"########", "#.#....#", "########"} : kOpenField);
        MoveRig twin(kOpenField);
        SquadMember m = r.walker(0, 0, 1, 1);
        m.put32(kWaypointX, 55);
        m.put16(kMoveCellX, 5);
        m.put16(kMoveCellZ, 1);
        m.put8(kHeading16, 8);
        m.put16(kHeading, 30);
        m.put16(kOrderHeading, 7);
        m.put8(kStalled, 1);
        m.put8(kFlag100Seen, 1);
        m.put8(kAdvancing, 1);
        m.put8(kPathFailed, c.path_failed);
        m.put32(kProbeX, c.probe_x);
        m.put32(kProbeZ, c.probe_x == 0 ? 0 : 15);
        if (c.wx == 25 && c.probe_x == 25) m.put32(kWaypointX, 25);
        SquadSystems(r.sim).sidestep(0, 0);
        EXPECT_EQ(m.s32(kWaypointX), c.wx);
        EXPECT_EQ(m.s32(kWaypointZ), 15);
        EXPECT_EQ(m.s32(kProbeX), c.wx);
        EXPECT_EQ(m.s32(kProbeZ), 15);
        EXPECT_EQ(m.s16(kOrderHeading), c.order_heading);
        EXPECT_EQ(m.u8(kPhase), c.planned ? 2 : 0);
        EXPECT_EQ(m.s16(kPathJob), c.planned ? 0 : -1);
        if (c.planned) {
            EXPECT_EQ(r.job_s16(0, path_job::kToX), 5);
        }
        EXPECT_EQ(m.u8(kStalled), 0);
        EXPECT_EQ(m.u8(kFlag100Seen), 0);
        EXPECT_EQ(m.u8(kAdvancing), 0);
        EXPECT_EQ(m.s16(kWaitTimer), squad_random7(twin.sim));
    }
}

TEST(Movement, RefusedJobPlansAgainOnTheNextTick) {
    MoveRig r;
    for (int i = 0; i < 63; ++i) ASSERT_NE(queue_path_job(r.sim, 1, 1, 2, 2, 1, 0), path_job::kRefused);
    SquadMember m = r.walker(0, 0, 1, 1);
    MoveRig::request(m, 0, 5, 3, 0);
    r.tick();
    EXPECT_EQ(m.u8(kPhase), 0);
    EXPECT_EQ(m.s16(kPathJob), -1);
    EXPECT_EQ(r.head(), 63);
    r.tick();  // still full: asks again
    EXPECT_EQ(m.u8(kPhase), 0);
    // The ring empties; the member's next ask is taken.
    test::build_path_grid(r.world, kOpenField);
    r.tick();
    EXPECT_EQ(m.u8(kPhase), 2);
    EXPECT_EQ(m.s16(kPathJob), 0);
    run_path_jobs(r.sim);
    r.tick();
    EXPECT_EQ(m.u8(kPhase), 3);
}

TEST(Movement, LateTakerPlansAgainInsteadOfTakingAnotherRoute) {
    MoveRig r;
    SquadMember a = r.walker(0, 0, 1, 1);
    SquadMember b = r.walker(0, 1, 1, 4);
    MoveRig::request(a, 0, 6, 1, 0);
    MoveRig::request(b, 0, 6, 4, 0);
    r.tick();
    ASSERT_EQ(a.s16(kPathJob), 0);
    ASSERT_EQ(b.s16(kPathJob), 1);
    a.put8(kIsFocused, 1);  // a's route is served while it does not step
    run_path_jobs(r.sim);
    r.tick();
    run_path_jobs(r.sim);
    r.tick();  // b takes its route at once
    ASSERT_EQ(b.u8(kPhase), 3);
    EXPECT_EQ(r.waypoint(b, 0), (PathWaypoint{6, 4, 0}));
    a.put8(kIsFocused, 0);
    r.tick();
    EXPECT_EQ(a.u8(kPhase), 0);
    EXPECT_EQ(a.s16(kPathJob), -1);
    EXPECT_EQ(r.job(0)[path_job::kKind], path_job::kFree);
    EXPECT_EQ(r.waypoint(a, 0), PathWaypoint{});
    EXPECT_EQ(a.u8(kOrderPending), 0);
    r.tick();
    EXPECT_EQ(a.u8(kPhase), 2);
    run_path_jobs(r.sim);
    r.tick();
    EXPECT_EQ(a.u8(kPhase), 3);
    EXPECT_EQ(r.waypoint(a, 0), (PathWaypoint{6, 1, 0}));
}

TEST(Movement, SteeringOnAnAttackPath) {
    struct Case {
        std::int32_t tx, tz;  // target offset: its bearing f
        std::int32_t wx, wz;  // waypoint offset: its bearing b
        std::int16_t unit_state;
        std::int8_t order;
    };
    const Case cases[] = {
        {0, 50, 0, 5, 0, 4},      // f 0, b 0
        {0, 50, 0, 5, 5, 3},      // the same while turning: stop on the waypoint
        {0, 50, 5, 0, 0, 6},      // f 0, b 90
        {0, 50, -5, 0, 0, 7},     // f 0, b -90
        {-50, 0, 0, -5, 0, 7},    // f -90, b 180
        {-50, 0, 0, 5, 0, 6},     // f -90, b 0
        {0, 50, 0, -5, 0, 5},     // f 0, b 180
        {0, 50, 0, -5, 4, 3},     // the same while walking
        {50, 0, -5, 0, 8, 3},     // f 90, b -90
        {0, 50, 3, 4, 0, 4},      // f 0, b 36
        {50, 0, -5774, 10000, 0, 5},  // f 90, b -30: 120 apart, a stop and turn
        {50, 0, -5774, 10000, 8, 3},  // the same while running
        {50, 0, -5, 10000, 0, 7},     // f 90, b 0: 90 apart, a veer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target (" << c.tx << ", " << c.tz << "), waypoint (" << c.wx << ", "
                                        << c.wz << "), state " << c.unit_state);
        MoveRig r;
        SquadMember m = r.walker(0, 0, 10, 10);
        SquadMember t = r.walker(1, 2, 0, 0);
        MoveRig::stand(t, 105 + c.tx, 105 + c.tz);
        m.put8(kRequestTargetGroup, 1);
        m.put8(kRequestTargetMember, 2);
        m.put32(kWaypointX, 105 + c.wx);
        m.put32(kWaypointZ, 105 + c.wz);
        m.put16(kUnitState, c.unit_state);
        SquadSystems(r.sim).steer_to_waypoint(0, 0);
        EXPECT_EQ(m.u8(kOrderPending), 1);
        EXPECT_EQ(m.s8(kOrderCode), c.order);
    }
}

TEST(Movement, AttackPathFollowsTheChasedUnit) {
    MoveRig r;
    SquadMember m = r.walker(0, 0, 1, 1);
    SquadMember t = r.walker(1, 0, 5, 1);
    MoveRig::request(m, 8, 5, 1, 0);
    m.put8(kRequestTargetGroup, 1);
    m.put8(kRequestTargetMember, 0);
    r.tick();
    EXPECT_EQ(m.u8(kMovementKind), 9);
    EXPECT_EQ(m.u8(kChaseGroup), 1);
    EXPECT_EQ(m.u8(kPhase), 2);
    EXPECT_EQ(m.s16(kOrderHeading), 90);  // toward the chased unit
    run_path_jobs(r.sim);
    r.tick();
    EXPECT_EQ(m.u8(kPhase), 3);
    EXPECT_EQ(m.s32(kWaypointX), 55);
    EXPECT_EQ(m.s8(kOrderCode), 4);  // steered straight at it
    // The chased unit moves on: the re-planned kind searches again; kind 11 keeps its path.
    MoveRig::stand(t, 45, 35);
    m.put8(kOrderPending, 0);
    r.tick();
    EXPECT_EQ(m.u8(kPhase), 2);
    EXPECT_EQ(m.s16(kPathJob), 1);
    m.put8(kMovementKind, 11);
    m.put8(kPhase, 3);
    m.put16(kPathIndex, 2);
    r.tick();
    EXPECT_EQ(m.u8(kPhase), 3);
    // A chased unit that is gone: stop where the member heads.
    t.put8(kStatus, kStatusLost);
    m.put8(kOrderPending, 0);
    r.tick();
    EXPECT_EQ(m.u8(kOrderPending), 1);
    EXPECT_EQ(m.s8(kOrderCode), 3);
    EXPECT_EQ(m.s32(kOrderX), 55);
}

}  // namespace
}  // namespace mr

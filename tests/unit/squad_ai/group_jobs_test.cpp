// Group jobs and the leader and follower jobs: the leader on its point (waiting for lagging
// followers, advancing, going on), the start of the route, going back to the route cell, the
// followers-ready test, a starting follower, idle turns, retreat to the route's start, losses of
// members and the handover of the leadership, the reports of the player squads and of the focused
// member, what a member learns of its target, follow orders, route points and the route's advance,
// route waits, halts, reload requests, the behaviour roll, the pad orders of the selected squad, and
// the fine distance with its wrapped sum.
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/ai_random.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "tests/unit/squad_ai/formation_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace mr {
namespace {

using namespace squad_member;
using test::FormationRig;
using test::stand;
using Cell = SquadSystems::Cell;

const std::vector<std::string> kJobsField = {
    "..........", "..........", "..........", "..........", "..........",
    "..........", "..........", "..........", "..........", "..........",
};


void distance(SquadMember m, int g, int other, std::int16_t d) { m.put16(m.distance_field(g, other), d); }

// Squad 0 on its route (row 1) through `points`, in group mode `mode`, member 0 leading.
SquadAiRecord& squad_on_route(FormationRig& r, const std::vector<std::array<int, 3>>& points,
                              std::int8_t mode) {
    r.route(0, 1, points);
    SquadAiRecord& rec = r.world.squad_ai.at(0).record;
    rec.set<std::int8_t>(squad_group::kMode, mode);
    rec.set<std::int8_t>(squad_group::kLeader, 0);
    return rec;
}

// Squad 0 on its route in mode 5, its first point of mode `point_mode`, member 0 leading and
// all three standing at cell (2, 2); member 1 lags `lag` behind the leader, member 2 one. Returns
// the leader.
SquadMember leader_on_route(FormationRig& r, const std::vector<std::array<int, 3>>& points,
                            std::uint8_t point_mode, std::int16_t lag) {
    squad_on_route(r, points, 5);
    r.point(0, 0).set<std::uint8_t>(route_point_field::kMode, point_mode);
    for (int k = 0; k < 3; ++k) stand(r.member(0, k), 2, 2);
    SquadMember lead = r.member(0, 0);
    distance(lead, 0, 1, lag);
    distance(lead, 0, 2, 1);
    return lead;
}

TEST(LeaderJob, LaggingFollowersMakeTheLeaderWaitAtLeast120Frames) {
    FormationRig r(kJobsField);
    SquadMember lead = leader_on_route(r, {{2, 2, 4}, {6, 2, 4}}, 5, 5);  // member 1 lags
    r.point(0, 0).set<std::uint8_t>(route_point_field::kNextPoint, 1);
    r.world.frame_delta = 2;
    lead.put16(kHeading, 77);

    SquadSystems sq(r.sim);
    sq.leader_route(0, 0);
    ASSERT_EQ(lead.u8(kOrderPending), 1);
    EXPECT_EQ(lead.s8(kOrderCode), 10);
    EXPECT_EQ(lead.s16(kOrderHeading), 77);
    const std::int32_t hold = lead.s16(kHoldTimer);
    EXPECT_GE(hold, 120);
    EXPECT_LE(hold, 120 + 14 * 60);
    EXPECT_EQ(hold % 60, 0);
    EXPECT_EQ(r.world.current_route_point.at(0), 0);  // the point is not taken while waiting

    // The next hold order comes only once the timer has run down.
    std::int32_t frames = 0;
    do {
        lead.put8(kOrderPending, 0);
        sq.leader_route(0, 0);
        frames += 2;
        ASSERT_LE(frames, 2000);
    } while (lead.u8(kOrderPending) == 0);
    EXPECT_EQ(frames, hold);

    // Followers within the limit: the leader takes the point and heads for the next one.
    distance(lead, 0, 1, 3);
    lead.put8(kOrderPending, 0);
    sq.leader_route(0, 0);
    EXPECT_EQ(lead.u8(kOrderPending), 0);
    EXPECT_EQ(r.world.current_route_point.at(0), 1);
    EXPECT_EQ(lead.s16(kGoalCellX), 6);
    EXPECT_EQ(lead.s8(kRequest), 1);  // move style 0
}

// A leader on its point waits for lagging followers with a hold order (10) unless it fights
// (stance above 1); an advancing leader orders itself on (3). A point of a held mode becomes the
// leader's route cell and direction. With its followers close, a next-point code below 250 is the
// point to take, one of 250 or more steps on along the route.
TEST(LeaderJob, OnItsPointTheLeaderWaitsAdvancesOrGoesOn) {
    struct Case {
        const char* name;
        std::uint8_t point_mode, next;
        std::uint8_t advancing;
        std::int8_t stance;
        std::int16_t lag;
        std::int8_t want_order;  // -1: none
        bool route_cell;
        std::int16_t want_goal_x, want_point;
    };
    const Case cases[] = {
        {"waits", 5, 1, 0, 0, 5, 10, false, 2, 0},
        {"fights on the point", 5, 1, 0, 2, 5, -1, false, 2, 0},
        {"advancing", 5, 1, 1, 0, 5, 3, false, 2, 0},
        {"a held mode's point", 2, 1, 0, 0, 5, 10, true, 2, 0},
        {"followers close, next 1", 5, 1, 0, 0, 1, -1, false, 6, 1},
        // The route's next point, short of its end: the leader stays on its goal for this tick.
        {"followers close, next 250", 5, 250, 0, 0, 1, -1, false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField);
        SquadMember lead = leader_on_route(r, {{2, 2, 3}, {6, 2, 4}}, c.point_mode, c.lag);
        r.point(0, 0).set<std::uint8_t>(route_point_field::kNextPoint, c.next);
        r.point(0, 1).set<std::uint8_t>(route_point_field::kMode, 5);
        lead.put8(kAdvancing, c.advancing);
        lead.put8(kStance, c.stance);
        lead.put16(kRouteCellX, -1);
        lead.put8(kRouteDirection, 0);
        SquadSystems(r.sim).leader_route(0, 0);
        EXPECT_EQ(lead.u8(kOrderPending), c.want_order >= 0 ? 1 : 0);
        if (c.want_order >= 0) {
            EXPECT_EQ(lead.s8(kOrderCode), c.want_order);
        }
        EXPECT_EQ(lead.s16(kRouteCellX), c.route_cell ? 2 : -1);
        EXPECT_EQ(lead.u8(kRouteDirection), c.route_cell ? 3 : 0);
        EXPECT_EQ(lead.s16(kGoalCellX), c.want_goal_x);
        EXPECT_EQ(r.world.current_route_point.at(0), c.want_point);
    }
}

TEST(LeaderJob, FollowersReady) {
    struct Case {
        const char* name;
        int k;
        std::array<bool, 3> active;
        std::uint8_t class_flag;
        std::array<std::int16_t, 3> d;
        bool want;
    };
    const Case cases[] = {
        {"alone", 0, {true, false, false}, 0, {0, 9, 9}, true},
        {"near first", 0, {true, true, false}, 0, {0, 3, 9}, true},
        {"first at the limit", 0, {true, true, true}, 0, {0, 4, 0}, false},
        {"second at the limit", 0, {true, true, true}, 0, {0, 3, 4}, false},
        {"second near", 0, {true, false, true}, 0, {0, 9, 3}, true},
        {"class limit 6", 1, {true, true, true}, 1, {5, 0, 5}, true},
        {"class at 6", 1, {true, true, true}, 1, {6, 0, 5}, false},
        {"member 2 asks", 2, {true, true, true}, 0, {3, 5, 0}, false},
    };
    for (const Case& c : cases) {
        FormationRig r(kJobsField);
        for (int k = 0; k < 3; ++k) {
            stand(r.member(0, k), 1, 1);
            if (!c.active[static_cast<std::size_t>(k)]) r.member(0, k).put8(kStatus, kStatusGone);
            distance(r.member(0, c.k), 0, k, c.d[static_cast<std::size_t>(k)]);
        }
        r.member(0, c.k).put8(kClassFlag, c.class_flag);
        SquadSystems sq(r.sim);
        EXPECT_EQ(sq.followers_ready(0, c.k), c.want) << c.name;
    }
}

// A leader standing on its first route point starts along the route (job state 2) only once its
// followers are close; a target member marked untargetable (1) is dropped before the job.
TEST(LeaderJob, TheRouteStartsWithTheFollowersClose) {
    struct Case {
        const char* name;
        std::int16_t lag;  // the distance to member 1
        std::uint8_t untargetable;
        std::uint8_t want_job;
        std::int8_t want_target;
    };
    const Case cases[] = {
        {"followers close", 3, 0, 2, 1},
        {"a follower lags", 4, 0, 1, 1},
        {"untargetable target", 3, 1, 2, -1},
        {"target marked 2", 3, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField);
        SquadMember lead = leader_on_route(r, {{2, 2, 4}, {6, 2, 4}}, 5, c.lag);
        lead.put8(kJobState, 1);
        lead.put8(kTargetGroup, 1);
        lead.put8(kTargetMember, 2);
        r.member(1, 2).put8(kUntargetable, c.untargetable);
        SquadSystems(r.sim).leader_job(0, 0);
        EXPECT_EQ(lead.u8(kJobState), c.want_job);
        EXPECT_EQ(lead.s8(kTargetGroup), c.want_target);
    }
}

// A leader short of its point while its group waits on a held mode heads back to its route cell,
// facing the route direction; on its route cell it stays.
TEST(LeaderJob, WaitingOnAHeldModeTheLeaderGoesBackToItsRouteCell) {
    for (const bool on_route_cell : {false, true}) {
        SCOPED_TRACE(on_route_cell);
        FormationRig r(kJobsField);
        squad_on_route(r, {{6, 2, 4}}, 2).set<std::uint8_t>(squad_group::kMoveStyle, 0);
        SquadMember lead = r.member(0, 0);
        stand(lead, 2, 2);
        lead.put16(kRouteCellX, on_route_cell ? 2 : 4);
        lead.put16(kRouteCellZ, on_route_cell ? 2 : 5);
        lead.put8(kRouteDirection, 11);
        lead.put8(kRequest, -1);
        SquadSystems(r.sim).leader_route(0, 0);
        EXPECT_EQ(lead.s16(kGoalCellX), on_route_cell ? 6 : 4);
        EXPECT_EQ(lead.s16(kGoalCellZ), on_route_cell ? 2 : 5);
        EXPECT_EQ(lead.u8(kFacing), on_route_cell ? 4 : 11);
        EXPECT_EQ(lead.s8(kRequest), on_route_cell ? -1 : 1);
        EXPECT_EQ(r.sim.memory().read8(squad_ee::kSquadReports + squad_report::kRaised + 9), 1);  // mode 2
    }
}

// A follower starting its job takes its leader's job state, an engaging leader's (3) as 1.
TEST(FollowerJob, AStartingFollowerTakesItsLeadersJobState) {
    const struct {
        std::uint8_t leader, want;
    } cases[] = {{0, 1}, {2, 2}, {3, 1}, {5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.leader));
        FormationRig r(kJobsField);
        r.world.squad_ai.at(0).record.set<std::int8_t>(squad_group::kLeader, 0);
        for (int k = 0; k < 3; ++k) stand(r.member(0, k), 2, 2);
        r.member(0, 0).put8(kJobState, c.leader);
        r.member(0, 1).put8(kJobState, 0);
        SquadSystems(r.sim).follower_job(0, 1);
        EXPECT_EQ(r.member(0, 1).u8(kJobState), c.want);
        EXPECT_EQ(r.member(0, 1).s16(kGoalCellX), -1);
    }
}

TEST(FollowerJob, IdleMembersTurnToWatch) {
    struct Case {
        const char* name;
        std::array<bool, 3> active;
        int k;
        std::uint8_t facing;
        std::int16_t want;  // degrees
    };
    const Case cases[] = {
        {"pair, facing 90", {true, true, false}, 1, 4, -90},
        {"pair, facing 0", {true, false, true}, 2, 0, 180},
        {"trio, member 1", {true, true, true}, 1, 0, 120},
        {"trio, member 2", {true, true, true}, 2, 0, -120},
        {"trio, member 1 past 60", {true, true, true}, 1, 4, -150},
        {"trio, member 2 past -59", {true, true, true}, 2, static_cast<std::uint8_t>(-4), 150},
    };
    for (const Case& c : cases) {
        FormationRig r(kJobsField);
        r.world.frame_delta = 2;
        for (int k = 0; k < 3; ++k) {
            stand(r.member(0, k), 1, 1);
            r.member(0, k).put16(kUnitState, 3);
            if (!c.active[static_cast<std::size_t>(k)]) r.member(0, k).put8(kStatus, kStatusGone);
        }
        SquadMember m = r.member(0, c.k);
        m.put8(kTargetGroup, -1);
        m.put8(kFacing, c.facing);
        m.put16(kIdleTimer, 239);
        m.put8(kRequest, -1);
        SquadSystems sq(r.sim);
        sq.idle_turn(0, c.k);
        EXPECT_EQ(m.s16(kAimHeading), c.want) << c.name;
        EXPECT_EQ(m.s16(kRequestHeading), c.want) << c.name;
        EXPECT_EQ(m.s8(kRequest), 13) << c.name;
        EXPECT_EQ(m.s16(kIdleTimer), 240) << c.name;
    }
    // Exactly 240 idle frames is not yet past the limit: no turn.
    {
        FormationRig r(kJobsField);
        r.world.frame_delta = 2;
        for (int k = 0; k < 3; ++k) {
            stand(r.member(0, k), 1, 1);
            r.member(0, k).put16(kUnitState, 3);
        }
        SquadMember m = r.member(0, 1);
        m.put8(kTargetGroup, -1);
        m.put16(kIdleTimer, 238);
        m.put8(kRequest, -1);
        SquadSystems(r.sim).idle_turn(0, 1);
        EXPECT_EQ(m.s8(kRequest), -1);
        EXPECT_EQ(m.s16(kIdleTimer), 240);
    }
    // Not yet idle long enough, or the leader walks: no turn.
    for (const std::int16_t leader_state : {3, 11}) {
        FormationRig r(kJobsField);
        r.world.frame_delta = 2;
        for (int k = 0; k < 3; ++k) {
            stand(r.member(0, k), 1, 1);
            r.member(0, k).put16(kUnitState, 3);
        }
        r.member(0, 0).put16(kUnitState, leader_state);
        SquadMember m = r.member(0, 1);
        m.put16(kIdleTimer, leader_state == 3 ? 200 : 239);
        m.put8(kRequest, -1);
        SquadSystems sq(r.sim);
        sq.idle_turn(0, 1);
        EXPECT_EQ(m.s8(kRequest), -1);
        EXPECT_EQ(m.s16(kIdleTimer), leader_state == 3 ? 202 : 0);
    }
}

// A member has arrived only on its goal cell's centre (5 in from both edges), not elsewhere in it.
TEST(Jobs, ArrivedMeansTheCentreOfTheGoalCell) {
    const struct {
        std::int32_t x, z;
        bool want;
    } cases[] = {{25, 25, true}, {24, 25, false}, {25, 26, false}, {35, 25, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        FormationRig r(kJobsField);
        SquadMember m = r.member(0, 1);
        stand(m, 2, 2);
        m.put32(kX, c.x);
        m.put32(kZ, c.z);
        m.put16(kCellX, static_cast<std::int16_t>(c.x / 10));
        m.put16(kGoalCellX, 2);
        m.put16(kGoalCellZ, 2);
        EXPECT_EQ(SquadSystems(r.sim).arrived(0, 1), c.want);
    }
}

// A follower without a goal closes up only from 5 cells off its leader: then its goal is its
// formation slot (the leader's cell without a formation table), facing the leader's heading.
TEST(FollowerJob, AFollowerWithoutAGoalClosesUpFromFiveCells) {
    for (const std::int16_t d : {4, 5}) {
        SCOPED_TRACE(d);
        FormationRig r(kJobsField);
        r.world.squad_ai.at(0).record.set<std::int8_t>(squad_group::kLeader, 0);
        r.world.squad_ai.at(0).record.set<std::uint8_t>(squad_group::kMoveStyle, 0);
        stand(r.member(0, 0), 6, 2);
        r.member(0, 0).put8(kHeading16, 3);
        SquadMember m = r.member(0, 1);
        stand(m, 1, 2);
        m.put16(kGoalCellX, -1);
        m.put16(kGoalCellZ, -1);
        m.put8(kRequest, -1);
        distance(m, 0, 0, d);
        SquadSystems(r.sim).follow_leader(0, 1);
        EXPECT_EQ(m.s16(kGoalCellX), d == 5 ? 6 : -1);
        EXPECT_EQ(m.u8(kFacing), d == 5 ? 3 : 0);
        EXPECT_EQ(m.s8(kRequest), d == 5 ? 1 : -1);
    }
}

// An idle member already facing the way it would watch asks for no turn.
TEST(FollowerJob, AnIdleLeaderFacingItsWayAsksForNoTurn) {
    for (const std::int16_t heading : {90, 0}) {
        SCOPED_TRACE(heading);
        FormationRig r(kJobsField);
        r.world.squad_ai.at(0).record.set<std::int8_t>(squad_group::kLeader, 0);
        stand(r.member(0, 0), 1, 1);
        SquadMember m = r.member(0, 0);
        m.put16(kUnitState, 3);
        m.put8(kTargetGroup, -1);
        m.put8(kFacing, 4);
        m.put16(kHeading, heading);
        m.put16(kIdleTimer, 240);
        m.put8(kRequest, -1);
        SquadSystems(r.sim).idle_turn(0, 0);
        EXPECT_EQ(m.s16(kAimHeading), 90);
        EXPECT_EQ(m.s8(kRequest), heading == 90 ? -1 : 13);
    }
}

// A leader at the end of a follow order (job state 4) drops the order and starts over.
TEST(LeaderJob, TheEndOfAFollowOrder) {
    FormationRig r(kJobsField);
    r.world.squad_ai.at(0).record.set<std::int8_t>(squad_group::kLeader, 0);
    stand(r.member(0, 0), 1, 1);
    SquadMember m = r.member(0, 0);
    m.put8(kJobState, 4);
    m.put8(kJobStep, 3);
    m.put8(kFollowOrder, 5);
    SquadSystems(r.sim).leader_job(0, 0);
    EXPECT_EQ(m.u8(kFollowOrder), 0);
    EXPECT_EQ(m.u8(kJobState), 0);
    EXPECT_EQ(m.u8(kJobStep), 0);
}

TEST(Jobs, RetreatHeadsForPointZeroFacingItsReverse) {
    for (const std::uint8_t heading : {3, 0, 12}) {
        FormationRig r(kJobsField);
        r.route(0, 1, {{6, 3, heading}, {8, 8, 0}});
        r.world.current_route_point.at(0) = 1;
        const std::int32_t reverse = heading == 0 ? 8 : heading - 8;
        r.candidates(reverse, 0, {{1, 0}});  // member 1's slot lies one cell east of the point
        for (int k = 0; k < 3; ++k) {
            stand(r.member(0, k), 1, 1);
            r.member(0, k).put8(kJobState, 5);
            r.member(0, k).put8(kTargetGroup, 2);
            r.member(0, k).put8(kTargetMember, 0);
        }
        SquadSystems sq(r.sim);
        sq.leader_job(0, 0);
        sq.follower_job(0, 1);
        const struct {
            int k;
            std::int16_t x;
        } want[] = {{0, 6}, {1, 7}};
        for (const auto& w : want) {
            SquadMember m = r.member(0, w.k);
            EXPECT_EQ(m.s16(kGoalCellX), w.x) << int(heading);
            EXPECT_EQ(m.s16(kGoalCellZ), 3);
            EXPECT_EQ(static_cast<std::int8_t>(m.u8(kFacing)), reverse) << int(heading);
            EXPECT_EQ(m.s8(kRequest), 1);
            EXPECT_EQ(m.s16(kRequestHeading), reverse * 180 / 8);
            EXPECT_EQ(m.s8(kTargetGroup), -1);
        }
        EXPECT_EQ(r.world.current_route_point.at(0), 1);
        // Standing on the point: the route starts over from point 0.
        stand(r.member(0, 0), 6, 3);
        r.member(0, 0).put8(kRequest, -1);
        sq.leader_job(0, 0);
        EXPECT_EQ(r.world.current_route_point.at(0), 0);
        EXPECT_EQ(r.member(0, 0).s8(kRequest), -1);
    }
}

TEST(GroupJobs, LossesHandTheLeadershipOn) {
    struct Case {
        const char* name;
        int lost;
        std::int8_t leader;
        std::array<bool, 3> active;  // after the loss
        std::int8_t want_leader;
    };
    const Case cases[] = {
        {"leader 0 to member 1", 0, 0, {false, true, true}, 1},
        {"leader 0 to member 2", 0, 0, {false, false, true}, 2},
        {"leader 1 to member 2", 1, 1, {false, false, true}, 2},
        {"last member 2", 2, 2, {false, false, false}, 0},
        {"last member 0", 0, 0, {false, false, false}, 0},
        {"member 2 leads, member 1 lost", 1, 2, {true, false, true}, 2},
    };
    for (const Case& c : cases) {
        FormationRig r(kJobsField, 9);
        const int g = 3;
        SquadAiRecord& rec = r.world.squad_ai.at(g).record;
        rec.set<std::int8_t>(squad_group::kLeader, c.leader);
        for (int k = 0; k < 3; ++k) {
            stand(r.member(g, k), 1, 1);
            if (!c.active[static_cast<std::size_t>(k)]) r.member(g, k).put8(kStatus, kStatusGone);
            r.member(g, k).put16(kRouteCellX, static_cast<std::int16_t>(10 + k));
        }
        SquadMember lost = r.member(g, c.lost);
        lost.put8(kStatus, kStatusLost);
        lost.put8(kTargetGroup, 8);
        lost.put16(kPathJob, -1);
        SquadSystems sq(r.sim);
        sq.group_jobs();
        EXPECT_EQ(rec.s8(squad_group::kLeader), c.want_leader) << c.name;
        EXPECT_EQ(lost.u8(kStatus), kStatusGone) << c.name;
        EXPECT_EQ(lost.s8(kTargetGroup), -1) << c.name;
        EXPECT_EQ(lost.s16(kGoalCellX), -1) << c.name;
        EXPECT_EQ(lost.u8(kLossCounted), 1) << c.name;
        if (c.leader == c.lost && c.want_leader != 0) {
            EXPECT_EQ(r.member(g, c.want_leader).s16(kRouteCellX), 10 + c.lost) << c.name;
        }
        EXPECT_EQ(r.sim.memory().read16(ai_boot_ee::kObjectiveWordB), 1) << c.name;
    }
}

TEST(GroupJobs, LossCountersAndFlagsBySide) {
    struct Case {
        int g;
        int k;
        std::uint32_t counter;  // 0: none
        std::uint32_t flags_before, flags_after;
    };
    const Case cases[] = {
        {0, 1, ai_boot_ee::kObjectiveWordA, 0, 0x200},
        {1, 0, ai_boot_ee::kObjectiveWordA, 0x200, 0x100},
        {2, 2, ai_boot_ee::kObjectiveWordA, 0x100, 0x100},
        {6, 0, ai_boot_ee::kObjectiveWordB, 0, 0},
        {7, 0, 0, 0, 0},
        {8, 0, ai_boot_ee::kTargetFlags, 0, 0},
    };
    for (const Case& c : cases) {
        FormationRig r(kJobsField, 9);
        for (int g = 0; g < 9; ++g)
            for (int k = 0; k < 3; ++k) stand(r.member(g, k), 1, 1);
        SquadAiRecord& rec = r.world.squad_ai.at(static_cast<std::size_t>(c.g)).record;
        rec.set<std::uint32_t>(squad_group::kGroupFlags, c.flags_before);
        rec.set<std::int8_t>(squad_group::kLeader, 2);
        SquadMember lost = r.member(c.g, c.k);
        lost.put8(kStatus, kStatusLost);
        lost.put16(kPathJob, -1);
        lost.put8(kAttackerGroup, 1);
        lost.put8(kAttackerMember, 2);
        SquadSystems sq(r.sim);
        sq.member_lost(c.g, c.k);
        for (const std::uint32_t w : {ai_boot_ee::kObjectiveWordA, ai_boot_ee::kObjectiveWordB, ai_boot_ee::kTargetFlags})
            EXPECT_EQ(r.sim.memory().read16(w), w == c.counter ? 1 : 0) << c.g << " " << std::hex << w;
        EXPECT_EQ(rec.u32(squad_group::kGroupFlags), c.flags_after) << c.g;
        // A lost enemy marks the player squad whose member attacked it.
        const std::uint32_t squad1 = r.world.squad_ai.at(1).record.u32(squad_group::kGroupFlags);
        EXPECT_EQ(squad1 & 0x30u, c.g > 2 ? 0x30u : 0u) << c.g;
    }
}

// Squad 0 loses its member 0: only when no player squad keeps an active member 0 do the player
// squads' leaders retreat and the outcome byte get set; squad 1's or squad 2's member 0 alone holds
// the mission.
TEST(GroupJobs, TheOutcomeIsDecidedWhenNoPlayerSquadKeepsItsMemberZero) {
    const struct {
        int keeps;  // the player squad whose member 0 is still active, -1 none
        bool decided;
    } cases[] = {{-1, true}, {1, false}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keeps);
        FormationRig r(kJobsField, 9);
        for (int g = 0; g < 3; ++g) {
            stand(r.member(g, 1), 1, 1);
            r.world.squad_ai.at(static_cast<std::size_t>(g)).record.set<std::int8_t>(squad_group::kLeader, 1);
        }
        if (c.keeps >= 0) stand(r.member(c.keeps, 0), 2, 2);
        r.member(0, 0).put8(kStatus, kStatusLost);
        r.member(0, 0).put16(kPathJob, -1);
        SquadSystems sq(r.sim);
        sq.member_lost(0, 0);
        EXPECT_EQ(r.sim.memory().read8(flow_ee::kOutcomeDecided), c.decided ? 1 : 0);
        for (int g = 0; g < 3; ++g) EXPECT_EQ(r.member(g, 1).u8(kBehaviour) == 8, c.decided) << g;
    }
}

TEST(GroupJobs, RouteWaitsFromTheTable) {
    // The release's table: code 8 holds 1 (a drawn wait), code 1 holds 600 frames.
    FormationRig r(kJobsField);
    r.route(0, 1, {{2, 2, 0}});
    SquadAiRecord& rec = r.world.squad_ai.at(0).record;
    SquadSystems sq(r.sim);
    RoutePoint p = r.point(0, 0);
    p.set<std::uint8_t>(route_point_field::kMode, 5);
    p.set<std::uint8_t>(route_point_field::kWaitCode, 8);
    std::set<std::int16_t> seen;
    for (int i = 0; i < 200; ++i) {
        rec.set<std::uint8_t>(squad_group::kWaiting, 0);
        sq.apply_route_point(0, p);
        EXPECT_EQ(rec.u8(squad_group::kWaiting), 1);
        seen.insert(rec.s16(squad_group::kGroupTimer));
    }
    EXPECT_EQ(seen, (std::set<std::int16_t>{10, 20, 30, 40}));
    p.set<std::uint8_t>(route_point_field::kWaitCode, 1);
    sq.apply_route_point(0, p);
    EXPECT_EQ(rec.s16(squad_group::kGroupTimer), 600);
    // Wait code 10 takes the weapons back instead of waiting.
    rec.set<std::uint8_t>(squad_group::kWeaponsFree, 1);
    rec.set<std::uint8_t>(squad_group::kWaiting, 0);
    p.set<std::uint8_t>(route_point_field::kWaitCode, 10);
    sq.apply_route_point(0, p);
    EXPECT_EQ(rec.u8(squad_group::kWeaponsFree), 0);
    EXPECT_EQ(rec.u8(squad_group::kWaiting), 0);

    // The group timer runs the wait down and then ends it.
    r.world.frame_delta = 10;
    SquadSystems tick(r.sim);
    rec.set<std::int16_t>(squad_group::kGroupTimer, 15);
    rec.set<std::uint8_t>(squad_group::kWaiting, 1);
    tick.group_jobs();
    EXPECT_EQ(rec.s16(squad_group::kGroupTimer), 5);
    EXPECT_EQ(rec.u8(squad_group::kWaiting), 1);
    tick.group_jobs();
    EXPECT_EQ(rec.s16(squad_group::kGroupTimer), 0);
    EXPECT_EQ(rec.u8(squad_group::kWaiting), 0);
    // A timer equal to the delta is not below it: it runs down to 0 and the wait ends a tick later.
    rec.set<std::int16_t>(squad_group::kGroupTimer, 10);
    rec.set<std::uint8_t>(squad_group::kWaiting, 1);
    tick.group_jobs();
    EXPECT_EQ(rec.s16(squad_group::kGroupTimer), 0);
    EXPECT_EQ(rec.u8(squad_group::kWaiting), 1);
    tick.group_jobs();
    EXPECT_EQ(rec.u8(squad_group::kWaiting), 0);
}

// When a member's mode timer runs out (it is not above the delta) and no hold is rolled (a hold
// threshold of 0), the timer is reloaded with (factor x r + base) seconds of 60 frames; a factor
// of 0 leaves the random sum r out. Above the delta the timer only counts down.
TEST(GroupJobs, BehaviourRollReloadsTheModeTimerInSeconds) {
    const struct {
        std::int16_t timer, base, want;
    } cases[] = {{0, 3, 180}, {2, 1, 60}, {2, 7, 420}, {100, 3, 98}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << c.timer << " base " << c.base);
        FormationRig r(kJobsField, 4, [&](test::MissionImageBuilder& b) {
            b.put16(squad_ee::kBehaviourFactors + 2 * 1, 0).put16(squad_ee::kBehaviourBases + 2 * 1,
                                                                  static_cast<std::uint16_t>(c.base));
        });
        r.world.frame_delta = 2;
        r.sim.memory().write8(squad_ee::kHoldThresholds, 0);
        for (int k = 0; k < 3; ++k) stand(r.member(3, k), 1, 1);
        SquadMember m = r.member(3, 1);
        m.put8(kBehaviour, 1);
        m.put8(kModeIndex, 0);
        m.put16(kModeTimer, c.timer);
        SquadSystems(r.sim).group_jobs();
        EXPECT_EQ(m.s16(kModeTimer), c.want);
        EXPECT_EQ(m.u8(kBehaviour), 1);
    }
}

// A hold threshold above every random sum (0..14) turns a member to hold (behaviour 2) with its
// timer at 0; a member already holding rolls its next timer instead.
TEST(GroupJobs, TheBehaviourRollTurnsAMemberToHoldOnce) {
    for (const std::uint8_t before : {1, 2}) {
        SCOPED_TRACE(int(before));
        FormationRig r(kJobsField, 4, [](test::MissionImageBuilder& b) {
            b.put16(squad_ee::kBehaviourFactors + 2 * 2, 0).put16(squad_ee::kBehaviourBases + 2 * 2, 3);
        });
        r.world.frame_delta = 2;
        r.sim.memory().write8(squad_ee::kHoldThresholds, 15);
        for (int k = 0; k < 3; ++k) stand(r.member(3, k), 1, 1);
        SquadMember m = r.member(3, 1);
        m.put8(kBehaviour, before);
        m.put8(kModeIndex, 0);
        m.put16(kModeTimer, 0);
        SquadSystems(r.sim).group_jobs();
        EXPECT_EQ(m.u8(kBehaviour), 2);
        EXPECT_EQ(m.s16(kModeTimer), before == 2 ? 180 : 0);
    }
}

// The hold roll takes hold only on a random sum below the threshold of the member's mode index: a
// threshold equal to the sum the member draws leaves its behaviour and reloads its timer, one
// above it turns the member to hold. The roll is the tick's first draw.
TEST(GroupJobs, TheHoldRollNeedsASumBelowTheThreshold) {
    for (const std::uint8_t above : {0, 1}) {
        SCOPED_TRACE(int{above});
        FormationRig r(kJobsField, 4, [](test::MissionImageBuilder& b) {
            b.put16(squad_ee::kBehaviourFactors + 2 * 1, 0).put16(squad_ee::kBehaviourBases + 2 * 1, 3);
        });
        r.world.frame_delta = 2;
        for (int k = 0; k < 3; ++k) {
            stand(r.member(3, k), 1, 1);
            r.member(3, k).put16(kModeTimer, 1000);  // only member 1 rolls
        }
        SquadMember m = r.member(3, 1);
        m.put8(kBehaviour, 1);
        m.put8(kModeIndex, 2);
        m.put16(kModeTimer, 2);
        // No multiply flag; the sum's rotation 2 pairs byte generator 0 (7 x 5 + 1 = 36, low bits 4)
        // with the linear draw (seed x 7 + 5 = 0x07F6E5D6, high half 0x07F6, low bits 6).
        r.world.ai_rng_state.fill(0);
        r.world.ai_rng_state[ai_rng::kSumRotation] = 2;
        r.world.ai_rng_state[ai_rng::kByte0] = 7;
        r.sim.seed = 0x01234567;
        const auto state = r.world.ai_rng_state;
        const std::uint32_t draws = r.sim.draw_count;
        const std::int32_t sum = squad_random_sum(r.sim);
        ASSERT_EQ(sum, 10);
        r.world.ai_rng_state = state;
        r.sim.seed = 0x01234567;
        r.sim.draw_count = draws;
        r.sim.memory().write8(squad_ee::kHoldThresholds + 2, static_cast<std::uint8_t>(sum + above));
        SquadSystems(r.sim).group_jobs();
        EXPECT_EQ(m.u8(kBehaviour), above != 0 ? 2 : 1) << "sum " << sum;
        EXPECT_EQ(m.s16(kModeTimer), above != 0 ? 0 : 180);
    }
}

// The member that takes the lead from a lost leader retreats (behaviour 8) when a random sum
// (0..14) reaches the retreat threshold of its mode index, a signed byte: a threshold of 0 or
// below always does, one of 15 never.
TEST(GroupJobs, ANewLeaderRetreatsWhenTheRollReachesTheThreshold) {
    const struct {
        std::uint8_t threshold;
        std::uint8_t behaviour;
    } cases[] = {{0, 8}, {0xFF, 8}, {15, 1}, {100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.threshold));
        FormationRig r(kJobsField, 4, [&](test::MissionImageBuilder& b) {
            b.put8(squad_ee::kRetreatThresholds + 2, c.threshold);
        });
        for (int k = 0; k < 3; ++k) stand(r.member(3, k), 1, 1);
        r.world.squad_ai.at(3).record.set<std::int8_t>(squad_group::kLeader, 0);
        r.member(3, 1).put8(kModeIndex, 2);
        r.member(3, 1).put8(kBehaviour, 1);
        r.member(3, 0).put8(kStatus, kStatusLost);
        r.member(3, 0).put16(kPathJob, -1);
        SquadSystems(r.sim).member_lost(3, 0);
        EXPECT_EQ(r.world.squad_ai.at(3).record.s8(squad_group::kLeader), 1);
        EXPECT_EQ(r.member(3, 1).u8(kBehaviour), c.behaviour);
    }
}

TEST(GroupJobs, PadOrdersNeedAnOrderableAimAndAFollower) {
    constexpr std::uint32_t kBindingMask = 152;
    constexpr std::uint16_t kButton = 0x0040;
    struct Case {
        const char* name;
        std::uint8_t aimed_kind;
        std::array<bool, 3> active;
        std::uint8_t want_order;
        std::uint8_t aim_group = 8, aim_member = 2;
    };
    const Case cases[] = {
        {"ordered", 7, {true, true, false}, 1},
        {"aimed kind 30", 30, {true, true, true}, 0},
        {"no follower", 7, {true, false, false}, 0},
        {"aimed at no member", 7, {true, true, true}, 0, 8, 3},
        {"aimed at no group", 7, {true, true, true}, 0, 9, 2},
    };
    for (const Case& c : cases) {
        FormationRig r(kJobsField, 9, [&](test::MissionImageBuilder& b) {
            b.put16(squad_ee::kPadOrderBindings + kBindingMask, kButton);
        });
        r.sim.memory().write16(input_ee::kMsgPadPressed, kButton);
        r.sim.memory().write16(flow_ee::kDefaultSpeaker, 0);
        for (int k = 0; k < 3; ++k) {
            stand(r.member(0, k), 1, 1);
            if (!c.active[static_cast<std::size_t>(k)]) r.member(0, k).put8(kStatus, kStatusGone);
        }
        SquadMember lead = r.member(0, 0);
        lead.put8(kAimGroup, c.aim_group);
        lead.put8(kAimMember, c.aim_member);
        r.member(8, 2).put8(kAiKind, c.aimed_kind);
        SquadSystems sq(r.sim);
        sq.pad_orders(0);
        const SquadAiRecord& rec = r.world.squad_ai.at(0).record;
        EXPECT_EQ(rec.u8(squad_group::kOrder), c.want_order) << c.name;
        EXPECT_EQ(rec.u32(squad_group::kGroupFlags), c.want_order != 0 ? 0x40u : 0u) << c.name;
        EXPECT_EQ(rec.u8(squad_group::kOrderTargetGroup), c.want_order != 0 ? 8 : 0) << c.name;
        EXPECT_EQ(rec.u8(squad_group::kOrderTargetMember), c.want_order != 0 ? 2 : 0) << c.name;
    }
}

// Each of the six pad orders of the selected squad, led by member 0 or member 1: the target orders
// set the style over the flags (binding 1 clears both style bits first, binding 2 does not) unless
// the same order already stands on member 0's aim, and restart the job steps of the members after
// the leader; binding 3 holds every member's current cell, binding 5 has every member follow.
TEST(GroupJobs, PadOrdersByBinding) {
    constexpr std::uint16_t kButton = 0x0040;
    struct Case {
        const char* name;
        int binding;
        std::int8_t leader;
        std::uint8_t order_before;
        std::uint32_t flags_before;
        std::uint8_t want_order;
        std::uint32_t want_flags;
        std::array<std::uint8_t, 3> want_step;  // job steps, each 7 before
    };
    const Case cases[] = {
        {"attack, style 0x80 over cleared bits", 1, 0, 0, 0x41, 2, 0x81, {7, 0, 0}},
        {"attack, style 0xC0 kept bits", 2, 0, 0, 0x41, 3, 0xC1, {7, 0, 0}},
        {"the same order on the same aim keeps the style", 1, 0, 2, 0x41, 2, 0x41, {7, 0, 0}},
        {"led by member 1: the order alone", 1, 1, 0, 0x41, 2, 0x41, {7, 7, 0}},
        {"hold the cells", 3, 0, 1, 0x41, 4, 0x41, {7, 7, 7}},
        {"free", 4, 0, 3, 0x41, 0, 0x41, {7, 7, 7}},
        {"follow", 5, 0, 3, 0x41, 5, 0x41, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField, 9, [&](test::MissionImageBuilder& b) {
            b.put16(squad_ee::kPadOrderBindings + 2 * static_cast<std::uint32_t>(c.binding) + 152, kButton);
        });
        r.sim.memory().write16(input_ee::kMsgPadPressed, kButton);
        SquadAiRecord& rec = r.world.squad_ai.at(0).record;
        rec.set<std::int8_t>(squad_group::kLeader, c.leader);
        rec.set<std::uint8_t>(squad_group::kOrder, c.order_before);
        rec.set<std::uint32_t>(squad_group::kGroupFlags, c.flags_before);
        rec.set<std::uint8_t>(squad_group::kOrderTargetGroup, 8);
        rec.set<std::uint8_t>(squad_group::kOrderTargetMember, 2);
        rec.set<std::uint8_t>(squad_group::kHalt, 1);
        for (int k = 0; k < 3; ++k) {
            SquadMember m = r.member(0, k);
            stand(m, static_cast<std::int16_t>(2 + k), 4);
            m.put8(kAimGroup, 8);
            m.put8(kAimMember, 2);
            m.put8(kJobStep, 7);
            m.put16(kHoldCellX, -1);
            m.put16(kHoldCellZ, -1);
            m.put8(kFollowOrder, 0);
        }
        SquadSystems(r.sim).pad_orders(0);
        EXPECT_EQ(rec.u8(squad_group::kOrder), c.want_order);
        EXPECT_EQ(rec.u32(squad_group::kGroupFlags), c.want_flags);
        EXPECT_EQ(rec.u8(squad_group::kHalt), c.binding == 5 ? 0 : 1);
        for (int k = 0; k < 3; ++k) {
            SquadMember m = r.member(0, k);
            EXPECT_EQ(m.u8(kJobStep), c.want_step[static_cast<std::size_t>(k)]) << k;
            EXPECT_EQ(m.s16(kHoldCellX), c.binding == 3 ? 2 + k : -1) << k;
            EXPECT_EQ(m.s16(kHoldCellZ), c.binding == 3 ? 4 : -1) << k;
            EXPECT_EQ(m.u8(kFollowOrder), c.binding == 5 ? 5 : 0) << k;
        }
    }
    // Led by member 1 without an active member 2, no member can follow: the orders are ignored.
    FormationRig r(kJobsField, 9, [&](test::MissionImageBuilder& b) {
        b.put16(squad_ee::kPadOrderBindings + 2 * 4 + 152, kButton);
    });
    r.sim.memory().write16(input_ee::kMsgPadPressed, kButton);
    SquadAiRecord& rec = r.world.squad_ai.at(0).record;
    rec.set<std::int8_t>(squad_group::kLeader, 1);
    rec.set<std::uint8_t>(squad_group::kOrder, 3);
    for (int k = 0; k < 3; ++k) stand(r.member(0, k), 2, 4);
    r.member(0, 2).put8(kStatus, kStatusGone);
    SquadSystems(r.sim).pad_orders(0);
    EXPECT_EQ(rec.u8(squad_group::kOrder), 3);
}

// The focused member's report: its group's route mode plus 7 while the mode holds; on the released
// route (mode 5) the selected player squad reports by member 0's unit state (walking 0, fighting 5,
// anything else 1), any other squad nothing.
TEST(GroupJobs, TheFocusedMembersReportByModeAndUnitState) {
    struct Case {
        const char* name;
        std::int8_t mode;
        std::int16_t selected;
        std::int16_t unit_state;
        int want;  // -1: no report
    };
    const Case cases[] = {
        {"mode 2", 2, 0, 4, 9},
        {"mode 2, another squad selected", 2, 1, 4, 9},
        {"released, walking (4)", 5, 0, 4, 0},
        {"released, turning about (25)", 5, 0, 25, 0},
        {"released, fighting (26)", 5, 0, 26, 5},
        {"released, fighting (76)", 5, 0, 76, 5},
        {"released, standing (3)", 5, 0, 3, 1},
        {"released, state 77", 5, 0, 77, 1},
        {"released, another squad selected", 5, 1, 26, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField);
        SquadAiRecord& rec = squad_on_route(r, {{9, 9, 0}}, c.mode);  // far off: the route does not advance
        r.sim.memory().write16(flow_ee::kDefaultSpeaker, static_cast<std::uint16_t>(c.selected));
        rec.set<std::int16_t>(squad_group::kGroupTimer, 30);
        rec.set<std::uint8_t>(squad_group::kWaiting, 1);
        stand(r.member(0, 0), 2, 2);
        r.member(0, 1).put8(kStatus, kStatusGone);
        r.member(0, 2).put8(kStatus, kStatusGone);
        SquadMember m = r.member(0, 0);
        m.put8(kIsFocused, 1);
        m.put16(kUnitState, c.unit_state);
        m.put16(kModeTimer, 1000);
        SquadSystems sq(r.sim);
        sq.group_jobs();
        const std::uint32_t reports = squad_ee::kSquadReports + squad_report::kRaised;
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(r.sim.memory().read8(reports + static_cast<std::uint32_t>(i)), i == c.want ? 1 : 0) << i;
        // The focused member ends its group's wait.
        EXPECT_EQ(rec.u8(squad_group::kWaiting), 0);
        EXPECT_EQ(rec.s16(squad_group::kGroupTimer), 0);
    }
}

// After its job a member learns of its target: without one every known-by byte takes the group's
// default and its stance and settling end; a target group below 8 becomes known (0 -> 1) and a
// settle timer at 0 puts the member into engagement (job state 3). Aux byte 0x290 or 0x291 drops
// the target first. The group's flag 0x2000 marks a tick that starts with no member targeting.
TEST(GroupJobs, AfterItsJobAMemberLearnsOfItsTarget) {
    struct Case {
        const char* name;
        std::int8_t target;
        std::size_t aux_byte;  // 0: none
        std::int16_t settle_timer;
        std::array<std::uint8_t, 8> want_known;
        std::uint8_t want_stance, want_settle, want_job;
    };
    const Case cases[] = {
        {"no target", -1, 0, 0, {3, 3, 3, 3, 3, 3, 3, 3}, 0, 0, 1},
        {"target group 1", 1, 0, 0, {0, 1, 2, 0, 0, 0, 0, 9}, 4, 1, 3},
        {"target group 2, already known", 2, 0, 0, {0, 0, 2, 0, 0, 0, 0, 9}, 4, 1, 3},
        {"target group 8, settle timer running", 8, 0, 5, {0, 0, 2, 0, 0, 0, 0, 9}, 4, 0, 1},
        {"aux byte 0x290 drops the target", 1, kAuxFlagBit14, 0, {3, 3, 3, 3, 3, 3, 3, 3}, 0, 0, 1},
        {"aux byte 0x291 drops the target", 1, kAuxByte1ABit0, 0, {3, 3, 3, 3, 3, 3, 3, 3}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField, 9);
        SquadAiRecord& rec = r.world.squad_ai.at(0).record;
        rec.set<std::int8_t>(squad_group::kLeader, 0);
        rec.set<std::uint8_t>(squad_group::kKnownDefault, 3);
        rec.set<std::uint32_t>(squad_group::kGroupFlags, 0);
        for (int k = 0; k < 3; ++k) {
            stand(r.member(0, k), 2, 2);
            r.member(0, k).put8(kTargetGroup, -1);
            r.member(0, k).put16(kModeTimer, 1000);
        }
        SquadMember m = r.member(0, 1);
        m.put8(kTargetGroup, c.target);
        m.put8(kTargetMember, 0);
        if (c.aux_byte != 0) m.put8(c.aux_byte, 1);
        m.put16(kSettleTimer, c.settle_timer);
        for (std::size_t i = 0; i < 8; ++i) m.put8(kKnownBy + i, i == 2 ? 2 : i == 7 ? 9 : 0);
        m.put8(kStance, 4);
        m.put8(kSettle, 0);
        m.put8(kJobState, 0);
        SquadSystems(r.sim).group_jobs();
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(m.u8(kKnownBy + i), c.want_known[i]) << i;
        EXPECT_EQ(m.u8(kStance), c.want_stance);
        EXPECT_EQ(m.u8(kSettle), c.want_settle);
        EXPECT_EQ(m.u8(kJobState), c.want_job);
        EXPECT_EQ(rec.u32(squad_group::kGroupFlags) & 0x2000u, c.target == -1 ? 0x2000u : 0u);
    }
}

// A member of an enemy group (8 and up) known as an engaged target (2) by one of the player squads
// clears bytes 8 and 9 of the squad-AI statistics; a player squad's member or another knowledge
// value leaves them.
TEST(GroupJobs, AnEnemyKnownByAPlayerSquadClearsTwoStatsBytes) {
    constexpr std::size_t kStats = 11;  // "ai.stats"
    struct Case {
        const char* name;
        int group;
        std::size_t squad;  // which of known_by[0..2]
        std::uint8_t known;
        bool cleared;
    };
    const Case cases[] = {
        {"enemy known by squad 0", 8, 0, 2, true},
        {"enemy known by squad 2", 8, 2, 2, true},
        {"enemy only seen", 8, 1, 1, false},
        {"player squad's member", 1, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField, 9);
        std::vector<std::uint8_t>& stats = r.world.ai_regions.at(kStats).bytes;
        stats.at(7) = 4;
        stats.at(8) = 5;
        stats.at(9) = 6;
        stats.at(10) = 7;
        for (int k = 0; k < 3; ++k) {
            stand(r.member(c.group, k), 2, 2);
            r.member(c.group, k).put8(kTargetGroup, -1);
            r.member(c.group, k).put16(kModeTimer, 1000);
        }
        SquadMember m = r.member(c.group, 1);
        m.put8(kTargetGroup, 0);
        m.put8(kTargetMember, 0);
        m.put8(kKnownBy + c.squad, c.known);
        SquadSystems(r.sim).group_jobs();
        EXPECT_EQ(stats.at(8), c.cleared ? 0 : 5);
        EXPECT_EQ(stats.at(9), c.cleared ? 0 : 6);
        EXPECT_EQ(stats.at(7), 4);
        EXPECT_EQ(stats.at(10), 7);
    }
}

// A member under a follow order (5) stops where it stands (request 12) and ends the order in job
// state 4 while its group's order is 5; a leader keeps its job. Once the group's order is another,
// the member's follow order is dropped.
TEST(GroupJobs, AFollowOrderStopsTheFollowersWhileTheGroupFollows) {
    struct Case {
        const char* name;
        int k;
        std::uint8_t group_order;
        std::uint8_t job_before;
        bool held;
        std::uint8_t want_job, want_follow;
    };
    // The followers' leader is focused: a follower's own job only returns it to state 0.
    const Case cases[] = {
        {"follower", 1, 5, 1, true, 4, 5},
        {"follower already ending it", 2, 5, 4, false, 4, 5},
        {"leader", 0, 5, 1, false, 1, 5},
        {"group order changed", 1, 0, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField);
        SquadAiRecord& rec = r.world.squad_ai.at(0).record;
        rec.set<std::int8_t>(squad_group::kLeader, 0);
        rec.set<std::uint8_t>(squad_group::kOrder, c.group_order);
        for (int k = 0; k < 3; ++k) {
            stand(r.member(0, k), static_cast<std::int16_t>(2 + k), 2);
            r.member(0, k).put8(kIsFocused, k == c.k ? 0 : 1);  // only the member under test runs a job
            r.member(0, k).put16(kModeTimer, 1000);
            r.member(0, k).put8(kTargetGroup, -1);
        }
        SquadMember m = r.member(0, c.k);
        m.put8(kFollowOrder, 5);
        m.put8(kJobState, c.job_before);
        m.put8(kRequest, -1);
        m.put16(kHeading, 33);
        SquadSystems(r.sim).group_jobs();
        EXPECT_EQ(m.u8(kJobState), c.want_job);
        EXPECT_EQ(m.u8(kFollowOrder), c.want_follow);
        if (c.held) {
            EXPECT_EQ(m.s8(kRequest), 12);
            EXPECT_EQ(m.s16(kGoalCellX), 2 + c.k);
            EXPECT_EQ(m.s16(kRequestHeading), 33);
        } else {
            EXPECT_NE(m.s8(kRequest), 12);
        }
    }
}

// The player squads' own reports: a member lost this tick (report 1) and a leader that is gone
// (report 12), for the last player squad (2) as for the first.
TEST(GroupJobs, PlayerSquadsReportALossAndAGoneLeader) {
    for (const int g : {0, 2}) {
        SCOPED_TRACE(g);
        FormationRig r(kJobsField, 4);
        r.sim.memory().write16(flow_ee::kDefaultSpeaker, 0xFFFF);
        SquadAiRecord& rec = r.world.squad_ai.at(static_cast<std::size_t>(g)).record;
        rec.set<std::int8_t>(squad_group::kLeader, 0);
        for (int k = 0; k < 3; ++k) {
            stand(r.member(g, k), 2, 2);
            r.member(g, k).put16(kModeTimer, 1000);
            r.member(g, k).put8(kIsFocused, 1);
        }
        r.member(g, 2).put8(kStatus, kStatusLost);
        r.member(g, 2).put16(kPathJob, -1);
        const std::uint32_t raised =
            squad_ee::kSquadReports + squad_ee::kSquadReportSize * static_cast<std::uint32_t>(g) + squad_report::kRaised;
        SquadSystems sq(r.sim);
        sq.group_jobs();
        EXPECT_EQ(r.sim.memory().read8(raised + 1), 1);
        EXPECT_EQ(r.sim.memory().read8(raised + 12), 0);
        r.sim.memory().write8(raised + 1, 0);
        r.member(g, 0).put8(kStatus, kStatusGone);
        sq.group_jobs();
        EXPECT_EQ(r.sim.memory().read8(raised + 12), 1);
        EXPECT_EQ(r.sim.memory().read8(raised + 1), 0);
    }
}

// A route point's settings: move style and defensive unless 2 (keep), the mode, the extra byte of
// a next-point code of 250 or more (+6, in a byte), and with member 0 active on a held mode the
// group flag bit 11, or bit 12 when that mode is already released.
TEST(GroupJobs, ARoutePointsSettings) {
    struct Case {
        const char* name;
        std::uint8_t style, defensive, mode, next;
        bool released, member0;
        std::uint8_t want_style, want_defensive, want_extra;
        std::uint32_t want_flags;
    };
    const Case cases[] = {
        {"kept settings, released route", 2, 2, 5, 3, false, true, 7, 7, 99, 0},
        {"new settings, held mode", 1, 0, 2, 3, false, true, 1, 0, 99, 0x800},
        {"held mode already released", 0, 1, 2, 250, true, true, 0, 1, 0, 0x1000},
        {"next 255", 2, 2, 5, 255, false, true, 7, 7, 5, 0},
        {"member 0 gone", 2, 2, 2, 3, false, false, 7, 7, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField);
        r.route(0, 1, {{2, 2, 0}});
        SquadAiRecord& rec = r.world.squad_ai.at(0).record;
        rec.set<std::uint8_t>(squad_group::kMoveStyle, 7);
        rec.set<std::uint8_t>(squad_group::kDefensive, 7);
        rec.set<std::uint8_t>(squad_group::kRouteExtra, 99);
        rec.set<std::uint32_t>(squad_group::kGroupFlags, 0);
        stand(r.member(0, 0), 1, 1);
        if (!c.member0) r.member(0, 0).put8(kStatus, kStatusGone);
        r.sim.memory().write8(squad_ee::kReleaseBytes + c.mode, c.released ? 1 : 0);
        RoutePoint p = r.point(0, 0);
        p.set<std::uint8_t>(route_point_field::kMoveStyle, c.style);
        p.set<std::uint8_t>(route_point_field::kDefensive, c.defensive);
        p.set<std::uint8_t>(route_point_field::kMode, c.mode);
        p.set<std::uint8_t>(route_point_field::kNextPoint, c.next);
        SquadSystems(r.sim).apply_route_point(0, p);
        EXPECT_EQ(rec.u8(squad_group::kMoveStyle), c.want_style);
        EXPECT_EQ(rec.u8(squad_group::kDefensive), c.want_defensive);
        EXPECT_EQ(rec.s8(squad_group::kMode), static_cast<std::int8_t>(c.mode));
        EXPECT_EQ(rec.u8(squad_group::kRouteExtra), c.want_extra);
        EXPECT_EQ(rec.u32(squad_group::kGroupFlags), c.want_flags);
    }
}

// The group takes its current point when its leader comes within 640 (a fine distance, 40 units):
// the point's mode, and for a held mode the leader's route cell and direction; then the next point.
// At the last point the index stays.
TEST(GroupJobs, TheRouteAdvancesWithinFortyUnitsOfThePoint) {
    struct Case {
        const char* name;
        std::int32_t dx;  // the leader's x from the point's centre
        std::int16_t point_before;
        std::int16_t want_point;
        std::int8_t want_mode;
    };
    const Case cases[] = {
        {"at 40", 40, 0, 1, 2},
        {"at 41", 41, 0, 0, 5},
        {"the last point", 40, 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField);
        SquadAiRecord& rec = squad_on_route(r, {{2, 2, 6}, {2, 2, 7}}, 5);
        r.point(0, 0).set<std::uint8_t>(route_point_field::kMode, 2);
        r.point(0, 1).set<std::uint8_t>(route_point_field::kMode, 3);
        r.world.current_route_point.at(0) = c.point_before;
        SquadMember lead = r.member(0, 0);
        stand(lead, 1, 1);
        lead.put32(kX, 25 + c.dx);
        lead.put32(kZ, 25);
        lead.put16(kRouteCellX, -1);
        lead.put8(kRouteDirection, 0);
        SquadSystems(r.sim).route_advance(0);
        EXPECT_EQ(r.world.current_route_point.at(0), c.want_point);
        EXPECT_EQ(rec.s8(squad_group::kMode), c.want_mode);
        const bool took = c.want_mode != 5;
        EXPECT_EQ(lead.s16(kRouteCellX), took ? 2 : -1);
        EXPECT_EQ(lead.u8(kRouteDirection), took ? 6 + c.point_before : 0);
    }
    // At the end of the route the index stays where it is.
    FormationRig r(kJobsField);
    r.route(0, 1, {{2, 2, 6}, {2, 2, 7}});
    SquadSystems sq(r.sim);
    EXPECT_FALSE(sq.next_route_point(0));
    EXPECT_EQ(r.world.current_route_point.at(0), 1);
    EXPECT_TRUE(sq.next_route_point(0));
    EXPECT_EQ(r.world.current_route_point.at(0), 2);
    EXPECT_TRUE(sq.next_route_point(0));
    EXPECT_EQ(r.world.current_route_point.at(0), 2);
}

// A reload request needs a magazine below full and no reload under way; d is 0 when the first
// threshold lies below the fill, and a random sum (0..14) below d plus the member's delay index
// asks for it: a delay index of 20 always does, one of -20 never.
TEST(GroupJobs, ARandomReloadRequestByFillCountAndDelayIndex) {
    struct Case {
        const char* name;
        std::int16_t fill, count;
        std::int8_t delay;
        std::uint8_t want;
    };
    const Case cases[] = {
        {"asks", 50, 0, 20, 1},
        {"never by its delay index", 50, 0, -20, 0},
        {"a reload under way", 50, 1, 20, 0},
        {"full", 100, 0, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField, 3, [](test::MissionImageBuilder& b) {
            b.put16(squad_ee::kReloadThresholds, 40);
        });
        stand(r.member(0, 1), 1, 1);
        SquadMember m = r.member(0, 1);
        m.put16(kMagazineFill, c.fill);
        m.put16(kReloadCount, c.count);
        m.put8(kDelayIndex, c.delay);
        m.put8(kReloadRequest, 0);
        SquadSystems(r.sim).random_reload_request(0, 1);
        EXPECT_EQ(m.u8(kReloadRequest), c.want);
    }
}

// A group is halted by its halt or wait byte or by the byte that halts every group; it waits on a
// held route mode, and on the released mode (5, also once a held mode's release byte is set) while
// its wait or halt byte is set.
TEST(GroupJobs, HaltedAndWaitingGroups) {
    struct Case {
        const char* name;
        std::uint8_t halt, waiting, all_halted;
        std::int8_t mode;
        bool released;
        bool want_halted, want_waiting;
        std::int8_t want_mode;
    };
    const Case cases[] = {
        {"free", 0, 0, 0, 5, false, false, false, 5},
        {"halt", 1, 0, 0, 5, false, true, true, 5},
        {"waiting", 0, 1, 0, 5, false, true, true, 5},
        {"every group halted", 0, 0, 1, 5, false, true, false, 5},
        {"held mode", 0, 0, 0, 2, false, false, true, 2},
        {"held mode released", 0, 0, 0, 2, true, false, false, 5},
        {"held mode released, halted", 1, 0, 0, 2, true, true, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormationRig r(kJobsField);
        SquadAiRecord& rec = r.world.squad_ai.at(0).record;
        rec.set<std::uint8_t>(squad_group::kHalt, c.halt);
        rec.set<std::uint8_t>(squad_group::kWaiting, c.waiting);
        rec.set<std::int8_t>(squad_group::kMode, c.mode);
        r.sim.memory().write8(squad_ee::kAllHalted, c.all_halted);
        r.sim.memory().write8(squad_ee::kReleaseBytes + 2, c.released ? 1 : 0);
        SquadSystems sq(r.sim);
        EXPECT_EQ(sq.group_halted(0), c.want_halted);
        EXPECT_EQ(sq.group_waiting(0), c.want_waiting);
        EXPECT_EQ(rec.s8(squad_group::kMode), c.want_mode);
    }
}

// Stopping in place reports the group's mode for the leader only (mode 2: report 9).
TEST(GroupJobs, HoldingPositionReportsForTheLeader) {
    for (const int k : {0, 1}) {
        SCOPED_TRACE(k);
        FormationRig r(kJobsField);
        SquadAiRecord& rec = r.world.squad_ai.at(0).record;
        rec.set<std::int8_t>(squad_group::kLeader, 0);
        rec.set<std::int8_t>(squad_group::kMode, 2);
        stand(r.member(0, k), 3, 4);
        SquadSystems(r.sim).hold_position(0, k);
        EXPECT_EQ(r.member(0, k).s8(kRequest), 12);
        EXPECT_EQ(r.member(0, k).s16(kGoalCellZ), 4);
        EXPECT_EQ(r.sim.memory().read8(squad_ee::kSquadReports + squad_report::kRaised + 9), k == 0 ? 1 : 0);
    }
}

TEST(GroupJobs, TheFocusedMemberRunsNoJobWhileItsGroupAdvances) {
    FormationRig r(kJobsField);
    r.route(0, 1, {{2, 2, 4}, {7, 2, 4}});
    r.point(0, 0).set<std::uint8_t>(route_point_field::kMode, 5);
    r.point(0, 0).set<std::uint8_t>(route_point_field::kMoveStyle, 2);
    r.point(0, 0).set<std::uint8_t>(route_point_field::kDefensive, 2);
    SquadAiRecord& rec = r.world.squad_ai.at(0).record;
    rec.set<std::int8_t>(squad_group::kMode, 5);
    rec.set<std::int16_t>(squad_group::kGroupTimer, -1);
    stand(r.member(0, 0), 2, 2);
    SquadMember m = r.member(0, 0);
    m.put8(kIsFocused, 1);
    m.put8(kTargetGroup, -1);
    m.put8(kJobState, 2);
    m.put8(kRequest, -1);
    m.put16(kGoalCellX, -1);
    m.put8(kOrderPending, 1);
    m.put16(kModeTimer, 1000);
    SquadSystems sq(r.sim);
    sq.group_jobs();
    EXPECT_EQ(r.world.current_route_point.at(0), 1);  // the group went on to the next point
    EXPECT_EQ(m.u8(kJobState), 0);
    EXPECT_EQ(m.s8(kRequest), -1);  // no job: no movement request, no goal
    EXPECT_EQ(m.s16(kGoalCellX), -1);
    EXPECT_EQ(m.u8(kOrderPending), 0);
    // The same member without the focus runs the leader job.
    m.put8(kIsFocused, 0);
    m.put8(kJobState, 0);
    sq.group_jobs();
    EXPECT_EQ(m.u8(kJobState), 1);
    EXPECT_EQ(m.s16(kGoalCellX), 2);
}

TEST(GroupJobs, FineDistanceAndTheWrappedSum) {
    struct Case {
        std::int32_t x1, z1, x2, z2;
        std::int32_t want;
        bool reported;
    };
    const Case cases[] = {
        {0, 0, 3, 4, 80, false},
        {10, 10, 10, 10, 0, false},
        {-30, 0, 0, 0, 480, false},
        {0, 0, 2896, 0, 46336, false},            // 2896^2 << 8 stays below 2^31
        {0, 0, 3000, 0, 0x7FFFFFFF, true},        // 9,000,000 << 8 passes 2^31
        {0, 0, 70000, 70000, 23218, false},       // the sum wraps past 2^32 to a positive word
        {0, 0, 65536, 0, 0, false},               // and to nothing at all
        {-2000000000, 0, 2000000000, 0, 32768, false},  // the difference itself wraps
    };
    for (const Case& c : cases) {
        FormationRig r(kJobsField);
        SquadSystems sq(r.sim);
        const std::int32_t d = sq.fine_distance(c.x1, c.z1, c.x2, c.z2);
        EXPECT_EQ(d, c.want) << c.x2;
        EXPECT_EQ(r.not_ported("FUN_00144d08 sqrt of a negative 32-bit sum"), c.reported ? 1u : 0u) << c.x2;
    }
}

}  // namespace
}  // namespace mr

// Group jobs and the leader and follower jobs: the leader's wait for lagging followers, the
// followers-ready test, idle turns, retreat to the route's start, losses of members and the
// handover of the leadership, route waits, the pad orders of the selected squad and the focused
// member, and the fine distance with its wrapped sum.
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "tests/unit/squad_ai/formation_rig.hpp"

#include <gtest/gtest.h>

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

TEST(LeaderJob, LaggingFollowersMakeTheLeaderWaitAtLeast120Frames) {
    FormationRig r(kJobsField);
    r.route(0, 1, {{2, 2, 4}, {6, 2, 4}});
    r.point(0, 0).set<std::uint8_t>(route_point_field::kMode, 5);
    r.point(0, 0).set<std::uint8_t>(route_point_field::kNextPoint, 1);
    r.world.frame_delta = 2;
    SquadAiRecord& rec = r.world.squad_ai.at(0).record;
    rec.set<std::int8_t>(squad_group::kMode, 5);
    for (int k = 0; k < 3; ++k) stand(r.member(0, k), 2, 2);
    SquadMember lead = r.member(0, 0);
    distance(lead, 0, 1, 5);  // member 1 lags
    distance(lead, 0, 2, 1);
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
    // Every player squad without its member 0: their leaders retreat and the outcome byte is set.
    FormationRig r(kJobsField, 9);
    for (int g = 0; g < 3; ++g) {
        stand(r.member(g, 1), 1, 1);
        r.world.squad_ai.at(static_cast<std::size_t>(g)).record.set<std::int8_t>(squad_group::kLeader, 1);
    }
    r.member(0, 0).put8(kStatus, kStatusLost);
    r.member(0, 0).put16(kPathJob, -1);
    SquadSystems sq(r.sim);
    sq.member_lost(0, 0);
    EXPECT_EQ(r.sim.memory().read8(flow_ee::kOutcomeDecided), 1);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(r.member(g, 1).u8(kBehaviour), 8) << g;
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
    };
    const Case cases[] = {
        {"ordered", 7, {true, true, false}, 1},
        {"aimed kind 30", 30, {true, true, true}, 0},
        {"no follower", 7, {true, false, false}, 0},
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
        lead.put8(kAimGroup, 8);
        lead.put8(kAimMember, 2);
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

// Target choice and coordination: keeping, switching and giving up targets, the group's
// fall-backs, and coordination ids sharing an announced target.
#include "game/machine/ee_float.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mr {
namespace {

using namespace squad_member;
using test::SquadRig;

constexpr std::uint32_t kDelayTable = 0x308B70;
constexpr char kIdReport[] = "FUN_001362b0 coordination id outside 0..0x28";

// No default target; every pair unset, nothing found, no attacker.
test::MissionImageBuilder target_image(int groups, const std::function<void(test::MissionImageBuilder&)>& edit) {
    test::MissionImageBuilder b = test::squad_image(groups);
    b.put8(squad_ee::kDefaultTargetGroup, 255).put16(kDelayTable + 2 * 2, 7);
    if (edit) edit(b);
    return b;
}

struct TargetRig {
    explicit TargetRig(int groups, const std::function<void(test::MissionImageBuilder&)>& edit = {})
        : r(target_image(groups, edit)) {
        r.world.frame_delta = 2;
        for (int g = 0; g < groups; ++g) {
            SquadAiRecord& rec = r.world.squad_ai[static_cast<std::size_t>(g)].record;
            rec.set<std::uint8_t>(squad_group::kOrderTargetGroup, 255);
            rec.set<std::uint8_t>(squad_group::kSharedTargetGroup, 255);
            for (int m = 0; m < 4; ++m) {
                SquadMember mb = r.member(g, m);
                mb.put8(kTargetGroup, 255);
                mb.put8(kCommonTargetGroup, 255);
                mb.put8(kAttackerGroup, 255);
                mb.put8(kNearestEmitterGroup, 255);
                mb.put16(kNearestDetected, 9999);
                mb.put16(kNearestEngageable, 9999);
            }
        }
    }
    SquadAiRecord& rec(int g) { return r.world.squad_ai[static_cast<std::size_t>(g)].record; }
    SquadMember on(int g, int m) {
        SquadMember mb = r.member(g, m);
        mb.put8(kStatus, kStatusActive);
        return mb;
    }
    void engageable(SquadMember mb, std::int16_t d, int g, int s) {
        mb.put16(kNearestEngageable, d);
        mb.put16(kNearestEngageableGroup, g);
        mb.put16(kNearestEngageableSlot, s);
    }
    void tick() { MissionSystems(r.sim).target_coordination(); }
    SquadRig r;
};

TEST(TargetChoice, NearestEngageableWithinRangeIsTaken) {
    TargetRig t(10);
    t.on(8, 0);
    SquadMember m = t.on(8, 1);
    m.put16(kRange, 60);
    m.put8(kDelayIndex, 2);
    t.engageable(m, 50, 0, 2);
    t.on(0, 2);
    t.tick();
    EXPECT_EQ(m.s8(kTargetGroup), 0);
    EXPECT_EQ(m.s8(kTargetMember), 2);
    EXPECT_EQ(m.u8(kTargetReason), 2);
    EXPECT_EQ(m.s16(kReactionDelay), 37);
    EXPECT_EQ(m.s16(kTargetTimer), 60);
    EXPECT_EQ(t.r.member(8, 0).u8(kCommonTargetGroup), 0);  // the leader takes it as common target
    EXPECT_EQ(t.r.member(8, 0).u8(kCommonTargetMember), 2);
    EXPECT_EQ(t.r.member(8, 0).u8(kTargetGroup), 255);     // nothing for the leader itself
}

TEST(TargetChoice, ChoiceRulesInOrder) {
    // Which pair wins: assigned, attacker, then what was found, then the fall-backs; each with its
    // reaction delay, and the voice request it arms: the attacker's member number in bits 2..3, a
    // found slot's in bits 0..1 (member 2: 3), both only while bit 13 is set, which they clear.
    const struct {
        bool assigned, attacker, engage_in_range, common, shared;
        int want_group, reason;
        std::int16_t delay;
        std::uint32_t flags;
    } cases[] = {
        {true, true, true, true, true, 1, 3, 90, 0x2000},      {false, true, true, true, true, 2, 4, 60, 0x000C},
        {false, false, true, true, true, 3, 2, 30, 0x0003},    {false, false, false, true, true, 4, 5, 120, 0x2000},
        {false, false, false, false, true, 5, 6, 180, 0x2000}, {false, false, false, false, false, 3, 2, 60, 0x2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.assigned << c.attacker << c.engage_in_range << c.common << c.shared);
        TargetRig t(10);
        for (int g = 1; g <= 5; ++g) t.on(g, 0);
        SquadMember leader = t.on(8, 0);
        SquadMember m = t.on(8, 2);
        m.put16(kRange, 60);
        if (c.assigned) {
            t.rec(8).set<std::uint8_t>(squad_group::kOrderTargetGroup, 1);
            t.rec(8).set<std::uint8_t>(squad_group::kOrderTargetMember, 0);
        }
        if (c.attacker) {
            m.put8(kAttackerGroup, 2);
            m.put8(kAttackerMember, 0);
        }
        t.engageable(m, c.engage_in_range ? 50 : 70, 3, 0);
        if (c.common) {
            leader.put8(kCommonTargetGroup, 4);
            leader.put8(kCommonTargetMember, 0);
        }
        if (c.shared) {
            t.rec(8).set<std::uint8_t>(squad_group::kSharedTargetGroup, 5);
            t.rec(8).set<std::uint8_t>(squad_group::kSharedTargetMember, 0);
        }
        t.rec(8).set<std::uint32_t>(squad_group::kGroupFlags, 0x2000);
        MissionSystems(t.r.sim).choose_target(8, 2);
        EXPECT_EQ(m.s8(kTargetGroup), c.want_group);
        EXPECT_EQ(m.u8(kTargetReason), c.reason);
        EXPECT_EQ(m.s16(kReactionDelay), c.delay);
        EXPECT_EQ(t.rec(8).get<std::uint32_t>(squad_group::kGroupFlags), c.flags);
    }
}

// A kept target's reaction delay runs down by the frame step (2 here), not below 0.
TEST(TargetChoice, TheReactionDelayRunsDownByTheFrameStep) {
    for (const auto& [before, after] : {std::pair<std::int16_t, std::int16_t>{5, 3}, {1, 0}}) {
        TargetRig t(10);
        t.on(0, 0);
        SquadMember m = t.on(8, 1);
        m.put8(kTargetGroup, 0);
        m.put8(kTargetMember, 0);
        m.put16(kReactionDelay, before);
        t.engageable(m, 10, 0, 0);
        MissionSystems(t.r.sim).keep_target(8, 1);
        EXPECT_EQ(m.s16(kReactionDelay), after) << before;
    }
}

TEST(TargetChoice, LostTargetResetsKnownByAndChoosesAgain) {
    TargetRig t(10);
    t.on(8, 0);
    SquadMember m = t.on(8, 1);
    t.rec(8).set<std::uint8_t>(squad_group::kKnownDefault, 3);
    m.put8(kTargetGroup, 2);
    m.put8(kTargetMember, 1);  // gone
    m.put8(kKnownBy + 2, 1);
    m.put16(kRange, 60);
    t.engageable(m, 50, 0, 2);
    t.on(0, 2);
    t.tick();
    EXPECT_EQ(m.u8(kKnownBy + 2), 3);
    EXPECT_EQ(m.s8(kTargetGroup), 0);
    EXPECT_EQ(m.s8(kTargetMember), 2);
    EXPECT_EQ(m.u8(kTargetReason), 2);
}

TEST(TargetChoice, TargetGivenUpByTheTimer) {
    // Nothing sensed, no fall-back, the target farther than half the group's range: the timer runs
    // out and the target goes; only a player group's known_by byte is reset.
    const struct {
        int g, m, tg;
        std::int16_t timer;
        bool gives_up;
        bool writes_known;
    } cases[] = {
        {0, 1, 8, 2, true, false}, {0, 0, 8, 1, true, false}, {8, 1, 1, 0, true, true}, {8, 1, 1, 3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.g << " " << c.m << " " << c.timer);
        TargetRig t(10);
        t.on(c.g, 0);
        SquadMember m = t.on(c.g, c.m);
        t.on(c.tg, 0);
        t.rec(c.g).set<std::uint8_t>(squad_group::kKnownDefault, 6);
        for (std::size_t i = 0; i < 8; ++i) m.put8(kKnownBy + i, 9);
        m.put8(kTargetGroup, c.tg);
        m.put8(kTargetMember, 0);
        m.put16(m.distance_field(c.tg, 0), 20);
        m.put16(kTargetTimer, c.timer);
        t.tick();
        EXPECT_EQ(m.u8(kTargetGroup), c.gives_up ? 255 : c.tg);
        EXPECT_EQ(m.u8(kGaveUpKnown), c.gives_up ? 6 : 0);
        for (std::size_t i = 0; i < 8; ++i) {
            const bool reset = c.writes_known && static_cast<int>(i) == c.tg;
            const bool kept = !c.gives_up && static_cast<int>(i) == c.tg;  // known by sight: 1
            EXPECT_EQ(m.u8(kKnownBy + i), reset ? 6 : kept ? 1 : 9) << i;
        }
        const bool leader_gave_up = c.gives_up && c.m == 0;
        EXPECT_EQ(t.rec(c.g).get<std::uint32_t>(squad_group::kGroupFlags) & 0x400u, leader_gave_up ? 0x400u : 0u);
    }
}

// With nothing sensed and no fall-back, a target is given up (once its timer has run out) only
// when it lies farther than half the group's detection range (40 here).
TEST(TargetChoice, TargetKeptWithinHalfTheGroupsRange) {
    const struct {
        std::int16_t d;
        bool gives_up;
    } cases[] = {{19, false}, {20, false}, {21, true}, {40, true}, {41, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        TargetRig t(10, [](test::MissionImageBuilder& b) { b.put16(ai_boot_ee::kSensorRanges + 12 * 8, 40); });
        t.on(8, 0);
        SquadMember m = t.on(8, 1);
        t.on(1, 0);
        m.put8(kTargetGroup, 1);
        m.put8(kTargetMember, 0);
        m.put16(m.distance_field(1, 0), c.d);
        m.put16(kTargetTimer, 0);
        t.tick();
        EXPECT_EQ(m.u8(kTargetGroup), c.gives_up ? 255 : 1);
    }
}

// Member (8, 1) with a reach of 20, beside member (8, 0), targeting member (0, 0) `f` away; member
// (0, 2) is on the field too.
SquadMember targeting(TargetRig& t, std::int16_t f) {
    t.on(8, 0);
    SquadMember m = t.on(8, 1);
    t.on(0, 0);
    t.on(0, 2);
    m.put16(kRange, 20);
    m.put8(kTargetGroup, 0);
    m.put8(kTargetMember, 0);
    m.put16(m.distance_field(0, 0), f);
    return m;
}

// A member with a target switches to a nearer engageable slot: out of range, when that slot is
// nearer than the target; in range, when the target lies beyond the member's reach (20) and the
// slot within it, or when the target is 4 or more cells away and the slot closer than 4.
TEST(TargetChoice, SwitchToANearerEngageableSlot) {
    const struct {
        bool in_range;
        std::int16_t f, ne;
        bool switches;
    } cases[] = {
        {false, 10, 9, true},  {false, 10, 10, false}, {true, 6, 3, true},   {true, 6, 4, false},
        {true, 4, 3, true},    {true, 3, 1, false},    {true, 30, 15, true}, {true, 30, 25, false},
        {true, 30, 20, false},  // a slot at exactly the reach is not within it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "in range " << c.in_range << " target at " << c.f << " slot at " << c.ne);
        TargetRig t(10);
        SquadMember m = targeting(t, c.f);
        m.put8(kEnemyInRange, c.in_range ? 1 : 0);
        m.put16(m.distance_field(0, 2), c.ne);
        m.put16(kNearestDetected, 9999);
        t.engageable(m, c.ne, 0, 2);
        m.put8(kJobStep, 5);
        MissionSystems(t.r.sim).keep_target(8, 1);
        EXPECT_EQ(m.u8(kTargetMember), c.switches ? 2 : 0);
        EXPECT_EQ(m.u8(kTargetGroup), 0);
        // A switch made in range starts the member's job over.
        EXPECT_EQ(m.u8(kJobStep), c.switches && c.in_range ? 0 : 5);
        // The player squad of the target learns how near the enemy is.
        EXPECT_EQ(m.u8(kKnownBy + 0), c.in_range ? 2 : 1);
    }
}

// A target that is the nearest engageable slot but lies beyond the member's reach gives way to a
// detected slot within it; within reach it is kept. Either way its timer grows by 30.
TEST(TargetChoice, AnEngageableTargetBeyondReachGivesWayToADetectedSlotWithin) {
    const struct {
        std::int16_t f;
        bool switches;
    } cases[] = {{30, true}, {21, true}, {20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        TargetRig t(10);
        SquadMember m = targeting(t, c.f);
        m.put16(kTargetTimer, 100);
        t.engageable(m, c.f, 0, 0);
        m.put16(kNearestDetected, 10);
        m.put16(kNearestDetectedGroup, 0);
        m.put16(kNearestDetectedSlot, 2);
        MissionSystems(t.r.sim).keep_target(8, 1);
        EXPECT_EQ(m.u8(kTargetMember), c.switches ? 2 : 0);
        EXPECT_EQ(m.s16(kTargetTimer), 130);
        if (c.switches) {
            EXPECT_EQ(m.u8(kTargetReason), 1);
        }
    }
}

// The leader announces the target it keeps as its group's shared target and, when none is set, as
// the common target. With nothing sensed it drops the common target once that lies beyond the
// group's range (40) and its timer runs out, and an announced shared target beyond that range at
// once; it keeps its own target either way.
TEST(TargetChoice, TheLeaderAnnouncesItsTargetAndDropsItBeyondTheGroupsRange) {
    const auto rig = [] {
        auto t = std::make_unique<TargetRig>(10, [](test::MissionImageBuilder& b) {
            b.put16(ai_boot_ee::kSensorRanges + 12 * 8, 40);
        });
        t->rec(8).set<std::int8_t>(squad_group::kLeader, 0);
        t->on(0, 0);
        SquadMember l = t->on(8, 0);
        l.put8(kTargetGroup, 0);
        l.put8(kTargetMember, 0);
        return t;
    };
    {
        SCOPED_TRACE("something sensed");
        auto t = rig();
        SquadMember l = t->r.member(8, 0);
        l.put16(l.distance_field(0, 0), 10);
        t->engageable(l, 10, 0, 0);
        MissionSystems(t->r.sim).keep_target(8, 0);
        EXPECT_EQ(t->rec(8).get<std::uint8_t>(squad_group::kSharedTargetGroup), 0);
        EXPECT_EQ(t->rec(8).get<std::uint8_t>(squad_group::kSharedTargetMember), 0);
        EXPECT_EQ(t->rec(8).get<std::uint8_t>(squad_group::kSharedAnnounced), 1);
        EXPECT_EQ(l.u8(kCommonTargetGroup), 0);
    }
    const struct {
        const char* name;
        bool common;  // else an announced shared target
        std::int16_t d, timer;
        bool dropped;
    } cases[] = {
        {"common, far, timer out", true, 50, 0, true},     {"common, far, timer running", true, 50, 100, false},
        {"common, within range", true, 40, 0, false},      {"shared, far", false, 50, 100, true},
        {"shared, within range", false, 40, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = rig();
        SquadMember l = t->r.member(8, 0);
        l.put16(l.distance_field(0, 0), c.d);
        l.put16(kTargetTimer, c.timer);
        if (c.common) {
            l.put8(kCommonTargetGroup, 0);
            l.put8(kCommonTargetMember, 0);
        } else {
            t->rec(8).set<std::uint8_t>(squad_group::kSharedTargetGroup, 0);
            t->rec(8).set<std::uint8_t>(squad_group::kSharedTargetMember, 0);
            t->rec(8).set<std::uint8_t>(squad_group::kSharedAnnounced, 1);
        }
        MissionSystems(t->r.sim).keep_target(8, 0);
        const std::uint8_t pair = c.common ? l.u8(kCommonTargetGroup) : t->rec(8).get<std::uint8_t>(squad_group::kSharedTargetGroup);
        EXPECT_EQ(pair, c.dropped ? 255 : 0);
        if (!c.common) {
            EXPECT_EQ(t->rec(8).get<std::uint8_t>(squad_group::kSharedAnnounced), c.dropped ? 0 : 1);
        }
        EXPECT_EQ(l.u8(kTargetGroup), 0);
    }
}

// With member 1 leading, the common target stays only while member 2 is active with a target;
// member 0's target does not keep it.
TEST(TargetChoice, WithMemberOneLeadingTheCommonTargetFollowsMemberTwo) {
    for (const int busy : {0, 2}) {
        SCOPED_TRACE(busy);
        TargetRig t(10);
        t.rec(8).set<std::int8_t>(squad_group::kLeader, 1);
        t.on(0, 0);
        SquadMember leader = t.on(8, 1);
        leader.put8(kCommonTargetGroup, 0);
        leader.put8(kCommonTargetMember, 0);
        SquadMember m = t.on(8, busy);
        m.put8(kTargetGroup, 0);
        m.put8(kTargetMember, 0);
        m.put16(kTargetTimer, 1000);
        t.tick();
        EXPECT_EQ(m.s8(kTargetGroup), 0);
        EXPECT_EQ(leader.u8(kCommonTargetGroup), busy == 2 ? 0 : 255);
    }
}

// A destroyed (inactive) slot is dropped as the group's shared or assigned target; a living one stays.
TEST(TargetChoice, DestroyedSharedAndAssignedTargetsAreDropped) {
    for (const bool alive : {true, false}) {
        SCOPED_TRACE(alive);
        TargetRig t(10);
        t.on(8, 0);
        if (alive) t.on(1, 0);
        t.rec(8).set<std::uint8_t>(squad_group::kSharedTargetGroup, 1);
        t.rec(8).set<std::uint8_t>(squad_group::kSharedTargetMember, 0);
        t.rec(8).set<std::uint8_t>(squad_group::kOrderTargetGroup, 1);
        t.rec(8).set<std::uint8_t>(squad_group::kOrderTargetMember, 0);
        t.tick();
        EXPECT_EQ(t.rec(8).get<std::uint8_t>(squad_group::kSharedTargetGroup), alive ? 1 : 255);
        EXPECT_EQ(t.rec(8).get<std::uint8_t>(squad_group::kOrderTargetGroup), alive ? 1 : 255);
    }
}

TEST(TargetChoice, CoordinationIdsShareAnnouncedTargets) {
    const struct {
        std::int8_t ids[3];
        bool announced;
        std::uint8_t want1, want2;  // shared targets of groups 1 and 2 afterwards
    } cases[] = {
        {{3, 3, 5}, true, 9, 255},     // id 3 shares; id 5 is the largest and never shares
        {{5, 5, 3}, true, 255, 255},   // id 5 is the largest: no sharing
        {{3, 4, 5}, true, 255, 255},   // one group per id
        {{3, 3, 5}, false, 255, 255},  // group 1's unannounced target goes: id 3 has no announcement
        {{3, 4, 5}, false, 7, 255},    // a group alone with its id keeps its unannounced target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.ids[0]) << int(c.ids[1]) << int(c.ids[2]) << c.announced);
        TargetRig t(10);
        for (int g = 0; g < 3; ++g) {
            t.on(g, 0);
            t.rec(g).set<std::int8_t>(squad_group::kCoordinationId, c.ids[g]);
        }
        t.on(9, 0);
        t.on(7, 0);
        t.rec(0).set<std::uint8_t>(squad_group::kSharedTargetGroup, 9);
        t.rec(0).set<std::uint8_t>(squad_group::kSharedTargetMember, 0);
        t.rec(0).set<std::uint8_t>(squad_group::kSharedAnnounced, c.announced ? 1 : 0);
        if (!c.announced) {
            // Group 1 holds a shared target it did not announce: with no announcement for the id
            // it goes.
            t.rec(1).set<std::uint8_t>(squad_group::kSharedTargetGroup, 7);
            t.rec(1).set<std::uint8_t>(squad_group::kSharedTargetMember, 0);
        }
        t.tick();
        const std::uint8_t want1 = c.want1;
        EXPECT_EQ(t.rec(1).get<std::uint8_t>(squad_group::kSharedTargetGroup), want1);
        if (want1 == 9) {
            EXPECT_EQ(t.rec(1).get<std::uint8_t>(squad_group::kSharedTargetMember), 0);
            EXPECT_EQ(t.rec(1).get<std::uint8_t>(squad_group::kSharedAnnounced), 0);
        }
        EXPECT_EQ(t.rec(2).get<std::uint8_t>(squad_group::kSharedTargetGroup), c.want2);
    }
}

TEST(TargetChoice, CoordinationIdsOutsideTheTableAreReported) {
    TargetRig t(10);
    for (int g = 0; g < 4; ++g) t.on(g, 0);
    t.rec(1).set<std::int8_t>(squad_group::kCoordinationId, 41);
    t.rec(3).set<std::int8_t>(squad_group::kCoordinationId, -1);
    t.rec(2).set<std::int8_t>(squad_group::kCoordinationId, 40);
    t.tick();
    EXPECT_EQ(t.r.not_ported(kIdReport), 2u);
    t.tick();
    EXPECT_EQ(t.r.not_ported(kIdReport), 4u);
}

TEST(TargetChoice, LeaderOutsideTheGroupSkipsIt) {
    TargetRig t(10);
    SquadMember m = t.on(8, 1);
    m.put16(kRange, 60);
    t.engageable(m, 50, 0, 2);
    t.on(0, 2);
    t.rec(8).set<std::int8_t>(squad_group::kLeader, 3);
    t.rec(8).set<std::int8_t>(squad_group::kCoordinationId, 41);
    t.tick();
    EXPECT_EQ(m.u8(kTargetGroup), 255);
    EXPECT_EQ(t.r.not_ported(kIdReport), 0u);
}

TEST(TargetChoice, FortyOneGroupsRunThePassesAndCoordination) {
    TargetRig t(41);
    for (int g = 0; g < 41; ++g)
        for (int m = 0; m < 3; ++m) t.on(g, m).put16(kRange, 5);
    EeFpuScope fpu;
    MissionSystems ms(t.r.sim);
    EXPECT_NO_THROW(ms.detection_pass(1));
    EXPECT_NO_THROW(ms.detection_pass(0));
    EXPECT_NO_THROW(ms.target_coordination());
    EXPECT_EQ(t.r.member(0, 0).u8(kTargetGroup), 8);  // every distance is 0: the first slot found
    // Group 40 takes no part in the looks.
    EXPECT_EQ(t.r.member(40, 0).s16(kNearestDetected), 9999);
    EXPECT_EQ(t.r.member(40, 0).s16(kNearestEngageable), 9999);
}

}  // namespace
}  // namespace mr

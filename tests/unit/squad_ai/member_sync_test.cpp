// Member sync: the aux and command records into the squad-AI members, the attacker latch, the
// distance tables, strength, alert, the stall watch and the squad command word.
#include "game/frontend/item_tables.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace mr {
namespace {

using namespace squad_member;
using test::SquadRig;

TEST(MemberSync, CopiesPositionCellsAndHeadings) {
    SquadRig r(test::squad_image(4));
    r.live(4, 1000, -1000);
    r.aux(4).set<std::int32_t>(aux_field::kY, 33);
    r.aux(4).set<std::int16_t>(aux_field::kHeading, 100);
    r.aux(4).set<std::int16_t>(aux_field::kHeadingB, -100);
    r.aux(4).set<std::int32_t>(aux_field::kRange, 800);
    r.aux(4).set<std::int16_t>(aux_field::kClass, 3);
    r.command(4).set<std::int16_t>(command_field::kOrderKind, 7);
    SquadSystems(r.sim).member_sync();
    const SquadMember m = r.member(1, 1);
    EXPECT_EQ(m.s16(kCellX), 6);
    EXPECT_EQ(m.s16(kCellZ), -6);
    EXPECT_EQ(m.s32(kX), 62);
    EXPECT_EQ(m.s32(kZ), -63);
    EXPECT_EQ(m.s32(kY), -3);  // -33 >> 4
    EXPECT_EQ(m.u8(kHeading16), 4);
    EXPECT_EQ(m.u8(kHeading16B), 0xFC);
    EXPECT_EQ(m.s16(kHeading), 100);
    EXPECT_EQ(m.s16(kRange), 5);
    EXPECT_EQ(m.u8(kClass), 3);
    EXPECT_EQ(m.s16(kUnitOrder), 7);
    EXPECT_EQ(m.u8(kStatus), kStatusActive);
}

TEST(MemberSync, HpZeroLosesAnActiveMemberAndKeepsItsCell) {
    SquadRig r(test::squad_image(4));
    r.live(0, 1000, 1600);
    r.aux(0).set<std::int16_t>(aux_field::kHeading, 90);
    SquadSystems(r.sim).member_sync();
    SquadMember m = r.member(0, 0);
    m.put8(kTargetGroup, 3);
    ASSERT_EQ(m.u8(kStatus), kStatusActive);

    r.aux(0).set<std::uint32_t>(aux_field::kHpWord, 0x100);  // HP byte 0
    r.aux(0).set<std::int32_t>(aux_field::kX, 5000);
    r.aux(0).set<std::int16_t>(aux_field::kHeading, -90);
    SquadSystems(r.sim).member_sync();
    EXPECT_EQ(m.u8(kStatus), kStatusLost);
    EXPECT_EQ(m.u8(kTargetGroup), 255);
    EXPECT_EQ(m.s16(kCellX), 6);
    EXPECT_EQ(m.s16(kCellZ), 10);
    EXPECT_EQ(m.s16(kHeading), 90);

    // A lost member stays lost (1 is not turned into anything else by sync).
    SquadSystems(r.sim).member_sync();
    EXPECT_EQ(m.u8(kStatus), kStatusLost);
}

// The delay counts down by the frame delta while it is above the delta; the tick it is not, the
// attacker is latched (a delay equal to the delta latches in that tick).
TEST(MemberSync, AttackerIsLatchedAfterTheDelay) {
    const struct {
        std::int16_t delay;
        std::int32_t step;
        std::vector<int> waits;
    } cases[] = {{5, 2, {3, 1}}, {4, 2, {2}}, {6, 3, {3}}, {2, 2, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " step " << c.step);
        test::MissionImageBuilder b = test::squad_image(4);
        b.put16(squad_ee::kAttackerDelays + 2 * 1, static_cast<std::uint16_t>(c.delay)).frame_delta(c.step);
        SquadRig r(b);
        r.live(3, 0, 0);
        SquadMember m = r.member(1, 0);
        m.put8(kDelayIndex, 1);
        SquadSystems(r.sim).member_sync();  // no attacker: the delay is loaded
        EXPECT_EQ(m.u8(kAttackerGroup), 255);
        EXPECT_EQ(m.s16(kAttackerDelay), c.delay);

        r.aux(3).set<std::int16_t>(aux_field::kAttacker, 25);  // group 8, member 1
        for (int w : c.waits) {
            SquadSystems(r.sim).member_sync();
            EXPECT_EQ(m.u8(kAttackerGroup), 255);
            EXPECT_EQ(m.s16(kAttackerDelay), w);
        }
        SquadSystems(r.sim).member_sync();
        EXPECT_EQ(m.u8(kAttackerGroup), 8);
        EXPECT_EQ(m.u8(kAttackerMember), 1);
        EXPECT_EQ(m.s16(kAttackerDelay), 0);
    }
}

TEST(MemberSync, ZeroDelayLatchesAtOnce) {
    SquadRig r(test::squad_image(4));
    r.live(3, 0, 0);
    r.aux(3).set<std::int16_t>(aux_field::kAttacker, 7);
    SquadSystems(r.sim).member_sync();
    EXPECT_EQ(r.member(1, 0).u8(kAttackerGroup), 2);
    EXPECT_EQ(r.member(1, 0).u8(kAttackerMember), 1);
}

TEST(MemberSync, DistancesBetweenMembers) {
    SquadRig r(test::squad_image(10));
    r.live(0, 0, 0);          // group 0 member 0, cell (0, 0)
    r.live(1, 3 * 160, 4 * 160);  // group 0 member 1, cell (3, 4)
    r.live(24, 0, 10 * 160);  // group 8 member 0, cell (0, 10)
    r.live(25, 0, 16 * 160);  // group 8 member 1
    r.live(27, 0, 0);         // group 9 member 0
    SquadSystems(r.sim).member_sync();
    SquadMember a = r.member(0, 0), b = r.member(0, 1), e = r.member(8, 0), f = r.member(8, 1), h = r.member(9, 0);
    EXPECT_EQ(a.s16(a.distance_field(0, 0)), 0);
    EXPECT_EQ(a.s16(a.distance_field(0, 1)), 5);
    EXPECT_EQ(b.s16(b.distance_field(0, 0)), 5);
    EXPECT_EQ(a.s16(a.distance_field(0, 2)), 9999);  // not active
    EXPECT_EQ(a.s16(a.distance_field(8, 0)), 10);
    EXPECT_EQ(e.s16(e.distance_field(0, 0)), 10);     // written into both tables
    EXPECT_EQ(e.s16(e.distance_field(8, 1)), 6);
    EXPECT_EQ(f.s16(f.distance_field(8, 0)), 6);
    // Members of two enemy groups keep -1 toward each other.
    EXPECT_EQ(e.s16(e.distance_field(9, 0)), -1);
    EXPECT_EQ(h.s16(h.distance_field(8, 0)), -1);
    EXPECT_EQ(h.s16(h.distance_field(8, 1)), -1);
    EXPECT_EQ(e.s16(kNearestDetected), 9999);
    EXPECT_EQ(e.u8(kNearestEmitterGroup), 255);
}

TEST(MemberSync, FortyOneGroupsStayInsideTheDistanceTables) {
    // The mission-start byte holds the detection passes back in the first tick (they write the
    // nearest target's group and slot).
    SquadRig r(test::squad_image(41).put8(squad_ee::kMissionStart, 1));
    for (int u = 0; u < 123; ++u) r.live(u, (u % 7) * 160, (u % 5) * 160);
    // Marks just past the distance tables of every member: the word that sync resets, and three
    // that nothing here writes.
    for (int g = 0; g < 41; ++g)
        for (int k = 0; k < 3; ++k)
            for (std::size_t w = 0; w < 4; ++w) r.member(g, k).put16(kNearestDetected + 2 * w, 0x1234);
    const std::uint64_t reports = r.sim.report_count();
    squad_ai(r.sim);
    EXPECT_GT(r.sim.report_count(), reports);
    for (int g = 0; g < 41; ++g)
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "group " << g << " member " << k);
            const SquadMember m = r.member(g, k);
            // The word right after the table: only the reset to 9999 touches it, never a distance.
            EXPECT_EQ(m.s16(kNearestDetected), 9999);
            for (std::size_t w = 1; w < 4; ++w) EXPECT_EQ(m.s16(kNearestDetected + 2 * w), 0x1234) << w;
            // Group 39's unused slot: reset for the groups that have tables; group 40 gets no entries.
            EXPECT_EQ(m.s16(kNearestDetected - 2), g < 40 ? -1 : 0);
        }
    EXPECT_EQ(r.hits("squad AI: groups beyond 40 left out of the distance tables"), 1u);
    squad_ai(r.sim);
    EXPECT_EQ(r.hits("squad AI: groups beyond 40 left out of the distance tables"), 2u);
}

TEST(MemberSync, FortyGroupsCountNoText) {
    SquadRig r(test::squad_image(40));
    squad_ai(r.sim);
    EXPECT_EQ(r.hits("squad AI: groups beyond 40 left out of the distance tables"), 0u);
}

TEST(MemberSync, StrengthAndAlertStepTowardTheirGoals) {
    test::MissionImageBuilder b = test::squad_image(4);
    // Kind 1 (class 2 in the kind table); state class 0 (unit state 1).
    b.put8(squad_ee::kAiKindTable + 2, 1);
    b.put16(squad_ee::kStrengthTable + 8 * 1 + 0, 10);  // strength goal 10 (no reduction)
    b.put8(squad_ee::kAlertTable + 4 * 1 + 0, 3);        // alert goal 3
    b.put16(squad_ee::kAlertRiseDelay + 2 * 1, 4);       // 4 frames per step up
    b.frame_delta(2);
    SquadRig r(b);
    r.live(0, 0, 0);
    r.aux(0).set<std::int16_t>(aux_field::kClass, 2);
    r.aux(0).set<std::int16_t>(aux_field::kState, 1);
    SquadMember m = r.member(0, 0);
    m.put8(kStrength, 13);
    const int strength[] = {11, 10, 10};
    const int alert[] = {0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        SquadSystems(r.sim).member_sync();
        SCOPED_TRACE(i);
        EXPECT_EQ(m.s8(kStrength), strength[i]);  // falls by at most 2 in state class 0
        EXPECT_EQ(m.s8(kAlert), alert[i]);
        EXPECT_EQ(m.s8(kAlertGoal), 3);
    }
    // Reduction 50 % halves the strength goal; it rises by at most 1 per tick.
    r.world.ai_regions[10].bytes[0] = 50;
    m.put8(kStrength, 2);
    SquadSystems(r.sim).member_sync();
    EXPECT_EQ(m.s8(kStrength), 3);
    // An inactive member has no strength and no alert.
    r.aux(1).set<std::uint32_t>(aux_field::kHpWord, 0);
    r.member(0, 1).put8(kStrength, 9);
    r.member(0, 1).put8(kAlert, 9);
    SquadSystems(r.sim).member_sync();
    EXPECT_EQ(r.member(0, 1).s8(kStrength), 0);
    EXPECT_EQ(r.member(0, 1).s8(kAlert), 0);
}

TEST(MemberSync, StateClasses) {
    SquadRig r(test::squad_image(4));
    const struct {
        std::int16_t state;
        std::int32_t cls;
    } cases[] = {{4, 2}, {5, 1}, {6, 1}, {7, 1}, {8, 3}, {29, 3}, {31, 3}, {0, 0}, {3, 0}, {9, 0}, {30, 0}};
    SquadSystems sq(r.sim);
    for (const auto& c : cases) {
        r.member(2, 1).put16(kUnitState, c.state);
        EXPECT_EQ(sq.member_state_class(2, 1), c.cls) << c.state;
    }
}

TEST(MemberSync, StallWatchSetsStalledAfter120Frames) {
    test::MissionImageBuilder b = test::squad_image(4);
    b.frame_delta(30);
    SquadRig r(b);
    r.live(3, 160, 160);
    r.aux(3).set<std::int16_t>(aux_field::kState, 5);
    SquadMember m = r.member(1, 0);
    m.put32(kWaypointX, 100);
    SquadSystems(r.sim).member_sync();  // arms the watch (stall x differs)
    EXPECT_EQ(m.u8(kStallArmed), 1);
    for (int i = 0; i < 3; ++i) SquadSystems(r.sim).member_sync();
    EXPECT_EQ(m.u8(kStalled), 0);
    EXPECT_EQ(m.s16(kStallFrames), 90);
    SquadSystems(r.sim).member_sync();
    EXPECT_EQ(m.u8(kStalled), 1);
    EXPECT_EQ(m.u8(kStallArmed), 0);
    // Moving on restarts the watch.
    r.aux(3).set<std::int32_t>(aux_field::kX, 160 + 16 * 3);
    SquadSystems(r.sim).member_sync();
    EXPECT_EQ(m.s16(kStallFrames), 0);
    EXPECT_EQ(m.u8(kStallArmed), 1);
}

TEST(MemberSync, SquadCommandWord) {
    SquadRig r(test::squad_image(8));
    SimMemory mem = r.sim.memory();
    for (int g = 0; g < 8; ++g) r.live(3 * g, 0, 0);
    r.world.squad_ai[1].record.set<std::int8_t>(squad_group::kMode, 3);
    r.world.squad_ai[1].record.set<std::uint8_t>(squad_group::kHalt, 1);
    r.world.squad_ai[2].record.set<std::int8_t>(squad_group::kMode, 3);
    r.world.squad_ai[2].record.set<std::uint8_t>(squad_group::kHalt, 1);
    mem.write16(squad_ee::kGroupMask, 1u << 2);  // group 2 is left out
    mem.write16(squad_ee::kCommandWord, (2u << 8) | 3u);
    SquadSystems(r.sim).member_sync();
    EXPECT_EQ(mem.read8(squad_ee::kReleaseBytes + 3), 1);
    EXPECT_EQ(r.world.squad_ai[1].record.u8(squad_group::kHalt), 0);
    EXPECT_EQ(r.world.squad_ai[1].record.u8(squad_group::kWeaponsFree), 1);
    EXPECT_EQ(r.world.squad_ai[2].record.u8(squad_group::kHalt), 1);

    // 19 with an argument halts squad h and orders its leader to state 9.
    r.world.squad_ai[1].record.set<std::int8_t>(squad_group::kLeader, 0);
    r.member(1, 0).put32(kWaypointX, 12);
    mem.write16(squad_ee::kCommandWord, (1u << 14) | (19u << 8) | 1u);
    SquadSystems(r.sim).member_sync();
    EXPECT_EQ(r.world.squad_ai[1].record.u8(squad_group::kHalt), 1);
    EXPECT_EQ(r.member(1, 0).u8(kOrderPending), 1);
    EXPECT_EQ(r.member(1, 0).s8(kOrderCode), 9);
    EXPECT_EQ(r.member(1, 0).s32(kOrderX), 12);

    // 9 sets the squad's defensive and movement style bits; 0 and 1 do nothing.
    mem.write16(squad_ee::kCommandWord, (2u << 14) | (9u << 8) | 2u);
    SquadSystems(r.sim).member_sync();
    EXPECT_EQ(r.world.squad_ai[2].record.u8(squad_group::kDefensive), 0);
    EXPECT_EQ(r.world.squad_ai[2].record.u8(squad_group::kMoveStyle), 1);
}

// The squad commands over four groups: group 0 released (mode 5), halted, weapons free; group 1
// (mode 2) may not be halted; group 2 released by its mode's release byte, weapons free; group 3
// (mode 2) halted and masked out of the commands that go to every group. Each leader is member 0,
// heading 10 g + 5. Squad 1's items 0 and 2 hold 1234 and 5678.
TEST(MemberSync, SquadCommandsByTheirArgument) {
    using Four = std::array<int, 4>;
    struct Case {
        const char* name;
        std::uint16_t word;  // squad << 14 | command << 8 | argument
        Four halt, weapons_free, order;  // order: the leader's unit order, -1 none
        std::uint8_t group3_order, follow_order, command5;
        std::uint16_t command6;
    };
    const Four kHalt = {1, 0, 0, 1}, kFree = {1, 0, 1, 0}, kNone = {-1, -1, -1, -1};
    const Case cases[] = {
        {"0 does nothing", 0x0005, kHalt, kFree, kNone, 0, 0, 7, 0},
        {"1 does nothing", 0x4105, kHalt, kFree, kNone, 0, 0, 7, 0},
        {"3 halts the groups that may halt", 0x0300, {1, 0, 1, 1}, kFree, {9, -1, 9, -1}, 0, 0, 7, 0},
        {"4 frees every group, the released ones move on", 0x0400, {0, 0, 0, 1}, kFree, {11, -1, 11, -1}, 0, 0, 7, 0},
        {"5 with 0", 0x0500, kHalt, kFree, kNone, 0, 0, 0, 0},
        {"5 with 6", 0x0506, kHalt, kFree, kNone, 0, 0, 6, 0},
        {"6 with 0 for squad 1", 0x4600, kHalt, kFree, kNone, 0, 0, 7, 1234},
        {"6 with 2 for squad 1", 0x4602, kHalt, kFree, kNone, 0, 0, 7, 5678},
        {"16 for squad 3", 0xD000, {1, 0, 0, 0}, kFree, kNone, 5, 5, 7, 0},
        {"18 with 0 frees squad 1's weapons", 0x5200, kHalt, {1, 1, 1, 0}, kNone, 0, 0, 7, 0},
        {"18 with 3 holds squad 0's weapons", 0x1203, kHalt, {0, 0, 1, 0}, kNone, 0, 0, 7, 0},
        {"19 with 0 on a released squad", 0x1300, {0, 0, 0, 1}, kFree, {11, -1, -1, -1}, 0, 0, 7, 0},
        {"19 with 0 on a held squad", 0xD300, {1, 0, 0, 0}, kFree, kNone, 0, 0, 7, 0},
        {"19 with 2", 0x5302, {1, 1, 0, 1}, kFree, {-1, 9, -1, -1}, 0, 0, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SquadAiLayout layout;
        SquadRig r(test::squad_image(4, &layout));
        SquadSystems sq(r.sim);
        const std::int8_t modes[4] = {5, 2, 3, 2};
        for (int g = 0; g < 4; ++g) {
            SquadAiRecord& rec = r.world.squad_ai[static_cast<std::size_t>(g)].record;
            rec.set<std::int8_t>(squad_group::kMode, modes[g]);
            rec.set<std::uint8_t>(squad_group::kHalt, static_cast<std::uint8_t>(kHalt[static_cast<std::size_t>(g)]));
            rec.set<std::uint8_t>(squad_group::kWeaponsFree, static_cast<std::uint8_t>(kFree[static_cast<std::size_t>(g)]));
            rec.set<std::uint8_t>(squad_group::kNoHalt, g == 1 ? 1 : 0);
            rec.set<std::int8_t>(squad_group::kLeader, 0);
            r.member(g, 0).put16(kHeading, static_cast<std::int16_t>(10 * g + 5));
        }
        sq.mem.write8(squad_ee::kReleaseBytes + 3, 1);
        sq.mem.write16(squad_ee::kGroupMask, 1u << 3);
        sq.mem.write8(squad_ee::kCommand5Byte, 7);
        sq.mem.write16(item_ee::kSquadItems + 40, 1234);
        sq.mem.write16(item_ee::kSquadItems + 48, 5678);
        sq.mem.write16(squad_ee::kCommandWord, c.word);
        sq.apply_squad_command();
        for (int g = 0; g < 4; ++g) {
            SCOPED_TRACE(g);
            const auto i = static_cast<std::size_t>(g);
            const SquadAiRecord& rec = r.world.squad_ai[i].record;
            EXPECT_EQ(rec.u8(squad_group::kHalt), c.halt[i]);
            EXPECT_EQ(rec.u8(squad_group::kWeaponsFree), c.weapons_free[i]);
            const SquadMember lead = r.member(g, 0);
            EXPECT_EQ(lead.u8(kOrderPending) != 0 ? lead.s8(kOrderCode) : -1, c.order[i]);
            if (c.order[i] == 11) {
                EXPECT_EQ(lead.s16(kOrderHeading), 10 * g + 5);
            }
        }
        EXPECT_EQ(r.world.squad_ai[3].record.u8(squad_group::kOrder), c.group3_order);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(r.member(3, k).u8(kFollowOrder), c.follow_order) << k;
        EXPECT_EQ(sq.mem.read8(squad_ee::kCommand5Byte), c.command5);
        EXPECT_EQ(sq.mem.read16(layout.command6_table + 2), c.command6);
    }
}

TEST(MemberSync, OrderUnitLeavesAMemberAlreadyInTheState) {
    SquadRig r(test::squad_image(4));
    SquadSystems sq(r.sim);
    SquadMember m = r.member(1, 2);
    m.put16(kUnitState, 9);
    sq.order_unit(1, 2, 9);
    EXPECT_EQ(m.u8(kOrderPending), 0);
    m.put16(kHeading, 45);
    sq.order_unit_facing(1, 2, 11);
    EXPECT_EQ(m.u8(kOrderPending), 1);
    EXPECT_EQ(m.s8(kOrderCode), 11);
    EXPECT_EQ(m.s16(kOrderHeading), 45);
}

TEST(MemberSync, ModeReleased) {
    SquadRig r(test::squad_image(4));
    SquadSystems sq(r.sim);
    r.world.squad_ai[0].record.set<std::int8_t>(squad_group::kMode, 5);
    r.world.squad_ai[1].record.set<std::int8_t>(squad_group::kMode, 2);
    EXPECT_TRUE(sq.mode_released(0));
    EXPECT_FALSE(sq.mode_released(1));
    sq.mem.write8(squad_ee::kReleaseBytes + 2, 1);
    EXPECT_TRUE(sq.mode_released(1));
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

TEST(MemberSync, SupportMembersFollowTheirSensorEvents) {
    for (const int groups : {9, 7}) {
        SCOPED_TRACE(groups);
        // Seven groups with 24 units: units 21..23 exist, group 7 does not.
        test::MissionImageBuilder b = test::squad_image(groups);
        if (groups == 7) b.unit_count(24);
        SquadRig r(b);
        for (int u = 0; u < 3 * groups; ++u) r.live(u, 0, 0);
        std::vector<std::uint8_t>& events = r.world.ai_regions[9].bytes;
        const auto event = [&](int l, std::uint8_t kind, std::int16_t countdown) {
            events[static_cast<std::size_t>(330 * l + 328)] = kind;
            std::memcpy(&events[static_cast<std::size_t>(330 * l + 324)], &countdown, 2);
        };
        event(0, 6, 5000);  // fails: the unit index stays at 21
        event(1, 0, 9999);  // passes: unit 21, awareness 0
        event(2, 11, 100);  // passes: unit 22, awareness 5
        r.command(21).set<std::uint8_t>(command_field::kWreckCountdown, 0);
        r.command(22).set<std::uint8_t>(command_field::kWreckCountdown, 5);
        ASSERT_NO_THROW(SquadSystems(r.sim).member_sync());
        if (groups <= 7) continue;
        EXPECT_EQ(r.member(7, 0).u8(kStatus), kStatusActive);
        EXPECT_EQ(r.member(7, 1).u8(kStatus), kStatusLost);
        EXPECT_EQ(r.member(7, 1).u8(kHp), 0);
        EXPECT_EQ(r.member(7, 1).u8(kTargetGroup), 255);
        EXPECT_EQ(r.member(7, 2).u8(kStatus), kStatusActive);
    }
}

}  // namespace
}  // namespace mr

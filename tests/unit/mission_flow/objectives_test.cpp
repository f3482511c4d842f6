// The objective check, the failure and clear entries, and the opening and end sequences.
#include "tests/unit/mission_flow/flow_rig.hpp"
#include "game/machine/sim_stages.hpp"
#include "game//mission/squads/ai/squad_systems.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/campaign.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace mr {
namespace {

using namespace flow_ee;
using test::clear_squads;
using test::FlowRig;
using test::MissionFlowLayout;
using test::MissionImageBuilder;
using test::set_member;

// The tests pass this exact text to FlowRig::hits to learn how often the result window was opened,
// so it has to match the text the hit is recorded under.
constexpr const char* kResultOpenHit = "FUN_001d8240 result message window (bare boot: no run-time block, taken as opened)";
// Squad-level byte of the squad record holding the member index of the leader. Unlike 0x2B4 and
// 0x2C9, it is not repeated per member, so no 720-byte stride is added.
constexpr std::size_t kLeader = 0xB53;
constexpr std::uint32_t kFirstRoundRanks = 0x33344E;  // best-record rank bytes of missions 1..40

// Shared image for the tests below. Each FlowRig is built from b, so a test that needs other image
// bytes has to change b before building its rig. GoogleTest constructs a new fixture for each
// test, so such changes do not reach the next one.
struct Objectives : ::testing::Test {
    MissionImageBuilder b;
    MissionFlowLayout layout;
    Objectives() {
        // Twelve groups are numbers 0 to 11, and the cases below place members as high as group
        // 11.
        b.group_count(12);
        layout = test::prepare_mission_flow(b);
        test::results_fixture(b, layout);
    }
    // Writes the target list as two-byte entries of group and member, then the count. Member -1
    // names the whole group. {{8, -1}, {9, 0}} becomes the bytes 08 FF 09 00 with a count of 2.
    static void targets(FlowRig& r, std::initializer_list<std::pair<std::int8_t, std::int8_t>> list) {
        SimMemory m = r.mem();
        std::uint32_t i = 0;
        for (const auto& [g, mb] : list) {
            m.write8(kTargetList + 2 * i, static_cast<std::uint8_t>(g));
            m.write8(kTargetList + 2 * i + 1, static_cast<std::uint8_t>(mb));
            ++i;
        }
        // The count covers negative groups too, so a list with such an entry in the middle is
        // still stored at full length.
        m.write16(kTargetCount, i);
    }
    // Returns both result units as {group 1, member 1, group 2, member 2}, the order used by the
    // expected values in ObjectiveTypes.
    static std::array<std::uint8_t, 4> units(FlowRig& r) {
        SimMemory m = r.mem();
        return {m.read8(kResultUnit1), m.read8(kResultUnit1 + 1), m.read8(kResultUnit2), m.read8(kResultUnit2 + 1)};
    }
};

// Runs one objective check per row on a new rig. A win sets the done flag and leaves decided at 0,
// a loss does the reverse, and an open mission leaves both at 0 with no window and the result
// units untouched.
TEST_F(Objectives, ObjectiveTypes) {
    struct Case {
        const char* name;
        std::int16_t type;
        // Runs after the common defaults are written, so a case can override them.
        std::function<void(FlowRig&)> setup;
        std::uint8_t done, decided, message;  // message 255: none opened
        std::uint64_t opens;
        std::array<std::uint8_t, 4> units;  // result units as left in EE (0xEE: not written)
    };
    // Targets: group 8 whole (all down, member 1 by player unit (0, 2)), group 9 member 0 (down),
    // group 10 member 2 (empty).
    const auto three_targets = [](FlowRig& r) {
        // One entry covers all of group 8, so the list counts three targets, not five members. The
        // empty slot (10, 2) has to count as destroyed for the total to reach 3.
        targets(r, {{8, -1}, {9, 0}, {10, 2}});
        // Only member 1 has a player destroyer, the others carry group 0xFF. The expected {0, 2,
        // 8, 2} therefore joins the destroyer (0, 2) with member 2 of group 8, not with member 1.
        for (int m = 0; m < 3; ++m) set_member(r.world, 8, m, 1, m == 1 ? 0 : 0xFF, 2);
        set_member(r.world, 9, 0, 1);
        set_member(r.world, 11, 0, 2);  // an enemy still fights: only the targets decide
        r.mem().write16(kTargetsRequired, 3);
    };
    const Case cases[] = {
        {"destroy 3 of 3 targets", 2, three_targets, 1, 0, 13, 1, {0, 2, 8, 2}},
        {"destroy 3 of 3 targets, choice 1", 2,
         [&](FlowRig& r) {
             three_targets(r);
             // The choice changes the message from 13 to 8 and nothing else in the expected
             // result.
             r.mem().write16(kTargetMessage, 1);
         },
         1, 0, 8, 1, {0, 2, 8, 2}},
        {"destroy 2 of 3 targets", 2,
         [&](FlowRig& r) {
             three_targets(r);
             // Group 9 member 0 is active again, which leaves two of the three required targets
             // down, so the mission stays open.
             set_member(r.world, 9, 0, 2);
         },
         0, 0, 255, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"unseen, spotted by two enemies", 6,
         [](FlowRig& r) {
             set_member(r.world, 8, 0, 2);
             set_member(r.world, 9, 2, 2);
             // The byte at 0x2B4 plus the player squad number holds that squad's spotted state for
             // one enemy member. Here squad 1 is spotted by (8, 0).
             r.world.squad_ai[8].record.set<std::uint8_t>(0x2B4 + 1, 2);
             // Members are 720 bytes apart, so this is member 2 of group 9, which spots squad 0.
             // Both sightings open the window, and the later one leaves its units: the enemy (9,
             // 2), then squad 0 with its leader 1.
             r.world.squad_ai[9].record.set<std::uint8_t>(2 * 720 + 0x2B4 + 0, 2);
             r.world.squad_ai[0].record.set<std::uint8_t>(kLeader, 1);
             r.world.squad_ai[1].record.set<std::uint8_t>(kLeader, 2);
         },
         0, 1, 3, 2, {9, 2, 0, 1}},
        {"escorts all down", 8,
         [](FlowRig& r) {
             // Two escorts are down and none is active. The later one, (5, 2), is reported, and
             // with no destroyer recorded the second unit stays 0xFF.
             set_member(r.world, 3, 0, 1);
             set_member(r.world, 5, 2, 1);
             set_member(r.world, 8, 0, 2);
         },
         0, 1, 5, 1, {5, 2, 0xFF, 0xFF}},
        {"escorts keep one", 8,
         [](FlowRig& r) {
             set_member(r.world, 3, 0, 1);
             // A single active escort in another group is enough to keep the mission open.
             set_member(r.world, 4, 1, 2);
             set_member(r.world, 8, 0, 2);
         },
         0, 0, 255, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"no objective, every enemy down", 0,
         [](FlowRig& r) {
             // The reported pair mixes two enemies: the destroyer (1, 0) comes from this member,
             // while the destroyed unit is the last one found, (10, 0), which has no destroyer of
             // its own.
             set_member(r.world, 8, 1, 1, 1, 0);
             set_member(r.world, 10, 0, 1);
         },
         1, 0, 11, 1, {1, 0, 10, 0}},
        {"keep two player members, every enemy down", 9,
         [](FlowRig& r) {
             set_member(r.world, 0, 0, 2);
             set_member(r.world, 0, 1, 2);
             set_member(r.world, 0, 2, 1, 8, 1);  // the scan's units lose their groups before the win
             set_member(r.world, 8, 1, 1);
             r.mem().write16(kMembersRequired, 2);
         },
         1, 0, 11, 1, {0xFF, 2, 8, 1}},
        {"keep two player members, one short", 9,
         [](FlowRig& r) {
             // One active member against two required fails the mission. The lost member (0, 2) is
             // reported first and its destroyer (8, 1) second, the reverse of the order used for
             // destroyed enemies.
             set_member(r.world, 0, 0, 2);
             set_member(r.world, 0, 2, 1, 8, 1);
             set_member(r.world, 8, 1, 2);
             r.mem().write16(kMembersRequired, 2);
         },
         0, 1, 6, 1, {0, 2, 8, 1}},
        {"keep two player members, one more active", 9,
         [](FlowRig& r) {
             // Three active members against two required also fail, so the number has to match
             // exactly. Nobody is down here, hence the group bytes 0xFF in both units.
             for (int m = 0; m < 3; ++m) set_member(r.world, 0, m, 2);
             set_member(r.world, 8, 0, 2);
             r.mem().write16(kMembersRequired, 2);
         },
         0, 1, 6, 1, {0xFF, 0, 0xFF, 0}},
        {"escorts to their goal, all down", 3,
         [](FlowRig& r) {
             // The escort is lost before reaching its goal. The lost unit (4, 0) comes first and
             // its destroyer (9, 1) second.
             set_member(r.world, 4, 0, 1, 9, 1);
             set_member(r.world, 8, 0, 2);
         },
         0, 1, 5, 1, {4, 0, 9, 1}},
        {"two escorts wanted, one left", 4,
         [](FlowRig& r) {
             // One escort survives but two are required, which gives message 4 instead of the 5
             // used when all escorts are down.
             set_member(r.world, 3, 0, 2);
             set_member(r.world, 3, 1, 1, 8, 2);
             set_member(r.world, 8, 0, 2);
             r.mem().write16(kMembersRequired, 2);
         },
         0, 1, 4, 1, {3, 1, 8, 2}},
        {"only the listed targets down", 7,
         [](FlowRig& r) {
             // Group 8 is listed as a whole, so losing its member 0 is allowed, and the active
             // enemy in group 9 keeps the mission open.
             targets(r, {{8, -1}});
             set_member(r.world, 8, 0, 1, 0, 1);
             set_member(r.world, 9, 0, 2);
         },
         0, 0, 255, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"an enemy outside the list down", 7,
         [](FlowRig& r) {
             // Group 8 is the allowed target, so the loss of (9, 1) breaks the objective. The
             // destroyer (1, 2) is reported first.
             targets(r, {{8, -1}});
             set_member(r.world, 9, 0, 2);
             set_member(r.world, 9, 1, 1, 1, 2);
         },
         0, 1, 7, 1, {1, 2, 9, 1}},
        {"every enemy down in campaign part 2: no judgement", 0,
         [](FlowRig& r) {
             // The same kind of setup wins under the default stage number; with 45 the check has
             // to leave everything untouched.
             r.mem().write16(kEeStageNumber, 45);
             set_member(r.world, 8, 1, 1, 1, 0);
         },
         0, 0, 255, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"two enemies outside the list down: the first decides", 7,
         [](FlowRig& r) {
             // Both (9, 1) and (10, 0) are down outside the list. The units and the single window
             // opening must come from the first, so the scan has to end there.
             targets(r, {{8, -1}});
             set_member(r.world, 8, 0, 2);
             set_member(r.world, 9, 1, 1, 1, 2);
             set_member(r.world, 10, 0, 1, 2, 0);
         },
         0, 1, 7, 1, {1, 2, 9, 1}},
        {"no objective, an enemy fights on", 10,
         [](FlowRig& r) {
             set_member(r.world, 8, 1, 1, 1, 0);
             set_member(r.world, 11, 2, 2);
         },
         0, 0, 255, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig r(b);
        clear_squads(r.world);
        // Starts from a zeroed tally so that the bits checked after a win can only come from the
        // objective check.
        test::tally_of(r.world).assign(180, 0);
        SimMemory m = r.mem();
        m.write16(kObjectiveType, static_cast<std::uint16_t>(c.type));
        m.write8(kResultIndex, 255);
        // Fills offsets 0, 1, 8 and 9, the group and member bytes of the two units. 0xEE differs
        // from both a real group and the 0xFF for none, so an unwritten byte is recognisable.
        for (std::uint32_t i = 0; i < 4; ++i) m.write8(kResultUnit1 + (i / 2) * 8 + i % 2, 0xEE);
        // Triggers 0 to 4 start set and trigger 5 clear, the opposite of their state after a win,
        // so each change can be seen.
        for (std::uint32_t n = 0; n < 6; ++n) m.write8(kTriggers + n, n == 5 ? 0 : 1);
        c.setup(r);
        MissionSystems ms(r.sim);
        ms.objective_check();
        EXPECT_EQ(r.mem().read8(kObjectiveDone), c.done);
        EXPECT_EQ(r.mem().read8(kOutcomeDecided), c.decided);
        EXPECT_EQ(r.mem().read8(kResultIndex), c.message);
        EXPECT_EQ(r.hits(kResultOpenHit), c.opens);
        EXPECT_EQ(units(r), c.units);
        const bool won = c.done != 0;
        // Joins the first two tally bytes as a little-endian number. A win fills the low ten bits:
        // 0xFF in the first byte and 0x03 in the second.
        EXPECT_EQ(test::tally_of(r.world)[0] | test::tally_of(r.world)[1] << 8, won ? 0x3FF : 0);
        EXPECT_EQ(r.mem().read8(kTriggers + 5), won ? 1u : 0u);
        for (const std::uint32_t n : {0u, 1u, 2u, 3u, 4u}) EXPECT_EQ(r.mem().read8(kTriggers + n), won ? 0u : 1u) << n;
        // A decided mission is judged no more.
        ms.objective_check();
        EXPECT_EQ(r.hits(kResultOpenHit), c.opens);
    }
}

// Shows that the escort win depends on the current route points and not on the enemies. Between
// the two checks only group 5 moves, from point 3 to point 0, and that alone completes the
// objective.
TEST_F(Objectives, EscortsReachTheirGoals) {
    // Group 3 follows route 1 (end point 4); group 4 has no route (goal point 1); group 5 names
    // route 2, which the World does not hold (the route table's row: count 0); group 6 is empty.
    b.group_route(4, -1).group_route(5, 2).group_route(6, -1);
    FlowRig r(b);
    clear_squads(r.world);
    const std::pair<int, int> leaders[] = {{3, 0}, {4, 1}, {5, 2}, {6, 0}};
    for (const auto& [g, leader] : leaders) {
        r.world.squad_ai[static_cast<std::size_t>(g)].record.set<std::uint8_t>(kLeader, static_cast<std::uint8_t>(leader));
        // Group 6 gets a leader number but no member, so an empty escort group must not hold back
        // the win.
        if (g != 6) set_member(r.world, g, leader, 2);
    }
    // An active enemy rules out a win through clearing the field.
    set_member(r.world, 8, 0, 2);
    r.world.current_route_point[3] = 4;
    r.world.current_route_point[4] = 1;
    r.world.current_route_point[5] = 3;
    r.mem().write16(kObjectiveType, 3);
    MissionSystems ms(r.sim);
    ms.objective_check();
    EXPECT_EQ(r.mem().read8(kObjectiveDone), 0u);
    EXPECT_EQ(r.mem().read16(kObjectiveCount), 4u) << "three escorts at their goals and one enemy";
    r.world.current_route_point[5] = 0;
    ms.objective_check();
    EXPECT_EQ(r.mem().read8(kObjectiveDone), 1u) << "an enemy still fights, the escorts won";
    EXPECT_EQ(r.mem().read8(kTriggers + 5), 1u);
}

// Tells the three counters apart. Group 8 is a listed target with an active member, (9, 1) is a
// listed target that is down, and group 10 is active but not listed.
TEST_F(Objectives, TargetsLeftAndCount) {
    FlowRig r(b);
    clear_squads(r.world);
    targets(r, {{8, -1}, {9, 1}});
    set_member(r.world, 8, 0, 2);
    set_member(r.world, 9, 1, 1);
    // Not a target, yet it raises the objective count: one lost target plus the active enemies in
    // groups 8 and 10 give 3, while targets left and targets active both stay at 1.
    set_member(r.world, 10, 0, 2);
    SimMemory m = r.mem();
    m.write16(kObjectiveType, 2);
    m.write16(kTargetsRequired, 2);
    MissionSystems(r.sim).objective_check();
    EXPECT_EQ(r.mem().read16(kTargetsLeft), 1u);
    EXPECT_EQ(r.mem().read16(kTargetsActive), 1u);
    EXPECT_EQ(r.mem().read16(kObjectiveCount), 3u) << "one target lost and two enemies active";
    EXPECT_EQ(r.mem().read8(kObjectiveDone), 0u);
}

// The two readers of the target list treat a negative group differently: the scan ends at it,
// while the lookup goes past it to later entries.
TEST_F(Objectives, ScanStopsAtNegativeGroupButListLookupDoesNot) {
    FlowRig r(b);
    clear_squads(r.world);
    targets(r, {{8, -1}, {-1, 0}, {9, 1}});
    set_member(r.world, 8, 0, 1);
    // This target is down as well, so a scan that ran past the negative entry would count it and
    // give more than 1.
    set_member(r.world, 9, 1, 1);
    MissionSystems ms(r.sim);
    MissionSystems::ObjectiveScan scan;
    ms.target_scan(false, true, scan);
    EXPECT_EQ(scan.n, 1) << "only the first entry";
    EXPECT_EQ(scan.k, 8);
    EXPECT_TRUE(ms.in_target_list(9, 1));
    EXPECT_FALSE(ms.in_target_list(9, 0));
    // Member 2 matches although the entry names no member, because -1 stands for the whole group.
    EXPECT_TRUE(ms.in_target_list(8, 2));
}

// In mode 4 a failure halts the squads and returns 0, leaving mode and counter alone. The end
// sequence then retries at sub-step 0 until mode 5 lets the failure through.
TEST_F(Objectives, FailedOutsidePlayOnlyHoldsTheSquads) {
    FlowRig r(b);
    SimMemory m = r.mem();
    m.write8(kEeFailureCount, 7);
    m.write8(kResultUnit1, 2);
    m.write8(kResultUnit1 + 1, 1);
    // Phase 99 with sub-step 0 is the start of the failure road of the end sequence.
    m.write16(kScriptPhase, 99);
    m.write16(kSubStep, 0);
    r.mode(4);
    MissionSystems ms(r.sim);
    EXPECT_EQ(ms.mission_failed(), 0);
    EXPECT_EQ(r.mem().read8(squad_ee::kAllHalted), 1u);
    EXPECT_EQ(r.sim.mission_mode, 4u);
    EXPECT_EQ(r.mem().read8(kEeFailureCount), 7u);
    ms.end_sequence_step();
    EXPECT_EQ(r.mem().read16(kSubStep), 0u) << "waits for play";
    r.mode(5);
    ms.end_sequence_step();
    EXPECT_EQ(r.mem().read16(kSubStep), 1u);
    EXPECT_EQ(r.sim.mission_mode, 15u);
    EXPECT_EQ(r.mem().read8(kEeFailureCount), 8u);
    EXPECT_EQ(r.mem().read32(kEndFocusKind), 1u);
    // A unit number is group times 3 plus member, so the result unit (2, 1) becomes 7.
    EXPECT_EQ(r.mem().read32(kEndFocusUnit), 7u);
}

// The focus takes the first result unit whose group is not 0xFF, numbered as group times 3 plus
// member: (1, 2) gives 5 and (3, 1) gives 10. Without a usable group it is -1, which must stay
// distinct from unit 0 for (0, 0).
TEST_F(Objectives, AClearFocusesTheFirstResultUnitElseTheSecond) {
    struct Case {
        std::uint8_t g1, m1, g2, m2;
        std::int32_t unit;
    };
    const Case cases[] = {{1, 2, 3, 1, 5}, {0xFF, 2, 3, 1, 10}, {0xFF, 0, 0xFF, 0, -1}, {0, 0, 0xFF, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.g1} << " " << int{c.g2});
        FlowRig r(b);
        test::tally_of(r.world).assign(180, 0);
        SimMemory m = r.mem();
        m.write8(kEeMissionNumber, 5);  // round 0: the best record at index 4
        MissionSystems(r.sim).set_result_units(c.g1, c.m1, c.g2, c.m2);
        // An arbitrary marker: a clear sets the focus unit but must not write the kind, whereas a
        // failure writes both.
        m.write32(kEndFocusKind, 7);
        r.mode(5);
        EXPECT_EQ(MissionSystems(r.sim).mission_cleared(), 1);
        EXPECT_EQ(r.sim.mission_mode, 6);
        EXPECT_EQ(static_cast<std::int32_t>(m.read32(kEndFocusUnit)), c.unit);
        EXPECT_EQ(m.read32(kEndFocusKind), 7u) << "the kind is left as it was";
        // The clear scores the empty tally (rank 4) and saves it as the mission's best record.
        EXPECT_EQ(m.read16(m.read32(kMissionResults) + kResultsRank), 4u);
        // The best-record byte reads one higher than the rank in the results, 5 for rank 4.
        // Mission 5 sits at index 4 because the bytes start with mission 1.
        EXPECT_EQ(m.read8(kFirstRoundRanks + 4), 5u);
    }
    FlowRig r(b);
    r.mode(6);
    EXPECT_EQ(MissionSystems(r.sim).mission_cleared(), 0) << "outside play";
}

// The focus kind tells which unit was used: 1 for the first, 3 for the second, 0 for neither. Both
// members are 1, so group 9 gives unit 9 * 3 + 1 = 28 and group 1 gives 4.
TEST_F(Objectives, FailureFocusAndCounter) {
    struct Case {
        std::uint8_t count, g1, g2;
        std::uint8_t after;
        std::uint32_t kind;
        std::int32_t unit;
    };
    const Case cases[] = {
        {0, 0xFF, 9, 1, 3, 28},      // no destroyer: the destroyed unit
        {99, 0xFF, 0xFF, 100, 0, -1},
        {100, 1, 9, 100, 1, 4},      // the counter stays at 100
    };
    for (const Case& c : cases) {
        FlowRig r(b);
        SimMemory m = r.mem();
        m.write8(kEeFailureCount, c.count);
        m.write8(kResultUnit1, c.g1);
        m.write8(kResultUnit1 + 1, 1);
        m.write8(kResultUnit2, c.g2);
        m.write8(kResultUnit2 + 1, 1);
        r.mode(5);
        EXPECT_EQ(MissionSystems(r.sim).mission_failed(), 1);
        EXPECT_EQ(r.mem().read8(kEeFailureCount), c.after);
        EXPECT_EQ(r.mem().read32(kEndFocusKind), c.kind);
        EXPECT_EQ(static_cast<std::int32_t>(r.mem().read32(kEndFocusUnit)), c.unit);
    }
}

// Builds two worlds that differ in a single byte of the able table, so the differing outcome can
// only come from that lookup.
TEST_F(Objectives, PlayerSquadsLost) {
    // Group 0 is active; its byte 5 indexes the able table of the image. Group 1 was downed by (9, 2).
    const auto rig_with_table = [&](std::uint8_t able_byte) {
        // Rewrites the same image byte on each call, so it must happen before the rig is built.
        // The first rig keeps the value it was built with.
        b.put8(kAbleGroups + 5, able_byte);
        auto rig = std::make_unique<FlowRig>(b);
        clear_squads(rig->world);
        set_member(rig->world, 0, 0, 2);
        // No member offset is added, so this is the kind byte of member 0.
        rig->world.squad_ai[0].record.set<std::uint8_t>(0x2C9, 5);
        set_member(rig->world, 1, 0, 1, 9, 2);
        return rig;
    };
    auto able_rig = rig_with_table(1);
    auto unable_rig = rig_with_table(0);
    FlowRig& able = *able_rig;
    FlowRig& unable = *unable_rig;
    able.sim.player_squads_check();
    EXPECT_EQ(able.mem().read8(kGroupsLost), 0u) << "an able group remains";
    EXPECT_EQ(able.mem().read8(kOutcomeDecided), 0u);
    unable.sim.player_squads_check();
    EXPECT_EQ(unable.mem().read8(kGroupsLost), 1u);
    EXPECT_EQ(unable.mem().read8(kOutcomeDecided), 1u);
    // The destroyer (9, 2) of the downed squad 1 is reported first and the lost member (1, 0)
    // second.
    EXPECT_EQ(unable.mem().read8(kResultUnit1), 9u);
    EXPECT_EQ(unable.mem().read8(kResultUnit1 + 1), 2u);
    EXPECT_EQ(unable.mem().read8(kResultUnit2), 1u);
    EXPECT_EQ(unable.mem().read8(kResultUnit2 + 1), 0u);
}

// Any player squad whose leader is active and of an able kind keeps the mission going, squad 1 or 2
// as well as squad 0; each squad's own leader's kind byte (+0x2C9) is looked up in the able table
// (entry 5 able, entry 6 not).
TEST_F(Objectives, EachPlayerSquadsAbleLeaderKeepsTheMissionGoing) {
    // The last row gives the two downed squads an able kind, showing that an able kind does not
    // help a squad whose leader is not active.
    const struct {
        const char* name;
        std::array<bool, 3> active;
        std::array<std::uint8_t, 3> kind;
        bool lost;
    } cases[] = {
        {"squad 0 able", {true, false, false}, {5, 6, 6}, false},
        {"squad 1 able", {false, true, false}, {6, 5, 6}, false},
        {"squad 2 able", {false, false, true}, {6, 6, 5}, false},
        {"squad 2 active but of an unable kind", {false, false, true}, {5, 5, 6}, true},
    };
    b.put8(kAbleGroups + 5, 1).put8(kAbleGroups + 6, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig(b);
        clear_squads(rig.world);
        for (std::size_t g = 0; g < 3; ++g) {
            // Squads that are not active are marked down, not left empty.
            set_member(rig.world, static_cast<int>(g), 0, c.active[g] ? 2 : 1);
            rig.world.squad_ai[g].record.set<std::uint8_t>(0x2C9, c.kind[g]);
        }
        rig.sim.player_squads_check();
        EXPECT_EQ(rig.mem().read8(kGroupsLost), c.lost ? 1u : 0u);
        EXPECT_EQ(rig.mem().read8(kOutcomeDecided), c.lost ? 1u : 0u);
    }
}

// Follows the opening script one step at a time, from the first radio request through the timer
// and the start of play to the next script phase.
TEST_F(Objectives, OpeningSteps) {
    test::radio_table(b, layout, 4, {1, 1, 1, 1});
    // Speaker 2 must turn up as the current slot. The frame delta of 2 is what each step takes off
    // the opening timer.
    b.put16(kDefaultSpeaker, 2).frame_delta(2);
    FlowRig r(b);
    SimMemory m = r.mem();
    r.mode(3);
    MissionSystems ms(r.sim);
    m.write16(kSubStep, 0);
    m.write16(kScriptPhase, 0);
    m.write16(kRadioRequest, 0xFFFF);
    ms.opening_step();
    EXPECT_EQ(r.mem().read16(msgee::kCurrentSlot), 2u);
    EXPECT_EQ(r.mem().read16(kRadioRequest), 1u);
    EXPECT_EQ(r.mem().read16(kSubStep), 1u);
    // With a delta of 2 the timer goes from 3 to 1 and the sub-step stays; the next step uses up
    // the rest and advances.
    r.mem().write32(kOpeningTimer, 3);
    ms.opening_step();
    EXPECT_EQ(r.mem().read32(kOpeningTimer), 1u);
    EXPECT_EQ(r.mem().read16(kSubStep), 1u);
    ms.opening_step();
    EXPECT_EQ(r.mem().read16(kSubStep), 2u);
    // Play starts once nothing holds it.
    r.mem().write8(kWindowState, 0);
    r.mem().write32(kEventState, 0);
    r.mem().write_float(kCameraBlend, 1.0f);
    r.mem().write16(kFlashState, 0);
    r.mem().write16(kBannerKind, 0);
    // A non-zero marker, so that the reset to 0 at the start of play is visible.
    r.mem().write32(kPlayStarted, 9);
    ms.opening_step();
    EXPECT_EQ(r.sim.mission_mode, 4u);
    EXPECT_EQ(r.mem().read16(kBannerKind), 1u);
    EXPECT_EQ(r.mem().read8(kWindowState), 12u);
    EXPECT_EQ(r.mem().read32(kPlayStarted), 0u);
    EXPECT_EQ(r.mem().read16(kSubStep), 3u);
    ms.opening_step();
    r.mem().write8(squad_ee::kAllHalted, 1);
    ms.opening_step();
    EXPECT_EQ(r.mem().read16(kSubStep), 0u);
    EXPECT_EQ(r.mem().read16(kScriptPhase), 1u);
    EXPECT_EQ(r.mem().read8(squad_ee::kAllHalted), 0u);
    // While the mission starts, the step only resets its timer.
    r.mem().write8(squad_ee::kMissionStart, 1);
    // An ordinary step would leave 5 - 2 = 3, so reading 0 proves a reset and not a countdown.
    r.mem().write32(kOpeningTimer, 5);
    ms.opening_step();
    EXPECT_EQ(r.mem().read32(kOpeningTimer), 0u);
    EXPECT_EQ(r.mem().read16(kScriptPhase), 1u);
}

// Runs the end sequence from a sub-step, one step per mode, and gives the sub-steps reached.
std::vector<int> end_steps(FlowRig& r, std::int16_t from, const std::vector<std::uint8_t>& modes) {
    std::vector<int> subs;
    r.mem().write16(kScriptPhase, 99);
    r.mem().write16(kSubStep, static_cast<std::uint16_t>(from));
    for (const std::uint8_t mode : modes) {
        r.mode(mode);
        // The window, banner and radio request are put back to idle before each step, so nothing
        // left by the previous one can hold up the next.
        r.mem().write8(kWindowState, 0);
        r.mem().write16(kBannerKind, 0);
        r.mem().write16(kRadioRequest, 0xFFFF);
        // A new MissionSystems is made for each step, so the sequence has to carry its progress in
        // the rig's memory and not in the object.
        MissionSystems(r.sim).end_sequence_step();
        subs.push_back(r.mem().read16(kSubStep));
    }
    return subs;
}

// Sub-steps 0 to 5 form the failure road and 6 to 9 the clear road. The last sub-step of each
// repeats, and a step whose mode has not arrived stays put: from 0, mode 4 gives 0 and mode 5
// gives 1.
TEST_F(Objectives, EndSequenceRoads) {
    struct Case {
        const char* name;
        std::uint16_t mission;
        std::uint8_t stage;
        std::int16_t from;
        std::vector<std::uint8_t> modes;
        std::vector<int> subs;
        std::int32_t radio;  // the last request, -1 none
        std::uint8_t variant = 0;
    };
    const Case cases[] = {
        {"failure, part 0", 5, 5, 0, {4, 5, 15, 18, 18, 18, 18, 19}, {0, 1, 1, 2, 3, 4, 5, 5}, -1},
        {"failure, part 3", 55, 55, 3, {18}, {4}, 8},
        {"failure, stage 21", 21, 21, 3, {18}, {4}, 12},
        {"failure, stage 21's variant: no closing line", 21, 21, 3, {18}, {4}, -1, 1},
        {"clear, part 0", 5, 5, 6, {5, 6, 9, 10}, {7, 8, 9, 9}, -1},
        {"clear, part 1", 25, 25, 6, {5, 6, 9, 9, 10}, {7, 7, 8, 9, 9}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own image because the mission number is set when the image is
        // prepared, so the fixture's b is not used.
        MissionImageBuilder bb;
        MissionFlowLayout l = test::prepare_mission_flow(bb, c.mission);
        test::results_fixture(bb, l);
        test::radio_table(bb, l, 14, std::vector<std::uint16_t>(14, 1));
        // The closing line starts at 3, the fourth line. Stage 21 then requests radio entry 12 and
        // wraps the line back to 0; variant 1 makes no request.
        bb.put8(kStage, c.stage).put8(kStageVariant, c.variant).put32(kClosingLine, 3);
        FlowRig r(bb);
        test::tally_of(r.world).assign(180, 0);
        std::int32_t radio = -1;
        std::vector<int> subs;
        r.mem().write16(kScriptPhase, 99);
        r.mem().write16(kSubStep, static_cast<std::uint16_t>(c.from));
        for (const std::uint8_t mode : c.modes) {
            r.mode(mode);
            r.mem().write8(kWindowState, 0);
            r.mem().write16(kBannerKind, 0);
            // The request is cleared and read back around every step, which is why this loop does
            // not use end_steps: that helper returns only the sub-steps.
            r.mem().write16(kRadioRequest, 0xFFFF);
            MissionSystems(r.sim).end_sequence_step();
            const auto req = static_cast<std::int16_t>(r.mem().read16(kRadioRequest));
            // As a signed value 0xFFFF is -1, meaning no request, so a step without one keeps the
            // last request seen.
            if (req >= 0) radio = req;
            subs.push_back(r.mem().read16(kSubStep));
        }
        EXPECT_EQ(subs, c.subs);
        EXPECT_EQ(radio, c.radio);
        if (c.stage == 21 && c.variant == 0) {
            EXPECT_EQ(r.mem().read32(kClosingLine), 0u) << "after the fourth line, the first";
        }
    }
}

// The window stays up for the failure road in modes 15 and 17 and for the clear road in modes 6
// and 8, and it goes down in the other road's mode.
TEST_F(Objectives, TheResultWindowStaysUpThroughEachEndingsModes) {
    struct Case {
        std::int16_t sub;
        std::uint8_t mode, shown_before, shown_after;
    };
    // Sub-steps 2 and 7 advance without touching the window themselves.
    const Case cases[] = {{2, 15, 0, 1}, {2, 17, 0, 1}, {2, 18, 1, 0}, {2, 6, 1, 0},
                          {7, 6, 0, 1},  {7, 8, 0, 1},  {7, 9, 1, 0},  {7, 15, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-step " << c.sub << ", mode " << int{c.mode});
        FlowRig r(b);
        // Starts at the opposite of the expected value, so a step that fails to write the flag is
        // caught.
        r.mem().write8(kResultShown, c.shown_before);
        end_steps(r, c.sub, {c.mode});
        EXPECT_EQ(r.mem().read8(kResultShown), c.shown_after);
    }
}

// Both calls share one rig, so the window state left by the first is what the second closes.
// Sub-step 5 in mode 19 stays at 5 while clearing both flags.
TEST_F(Objectives, EndSequenceKeepsAndClosesTheResultWindow) {
    FlowRig r(b);
    r.mem().write8(kResultShown, 0);
    r.mem().write8(kResultOpened, 1);
    EXPECT_EQ(end_steps(r, 2, {16}), std::vector<int>{3});
    EXPECT_EQ(r.mem().read8(kResultShown), 1u) << "kept while failing";
    EXPECT_EQ(end_steps(r, 5, {19}), std::vector<int>{5});
    EXPECT_EQ(r.mem().read8(kResultShown), 0u);
    EXPECT_EQ(r.mem().read8(kResultOpened), 0u);
}

TEST_F(Objectives, GroupHelpers) {
    FlowRig r(b);
    clear_squads(r.world);
    set_member(r.world, 8, 2, 2);
    // A group with a downed member and no active one counts as lost.
    set_member(r.world, 9, 0, 1);
    MissionSystems ms(r.sim);
    EXPECT_TRUE(ms.group_has_active(8));
    EXPECT_FALSE(ms.group_lost(8));
    EXPECT_TRUE(ms.group_lost(9));
    EXPECT_EQ(ms.member_status(8, 2), 2u);
    EXPECT_EQ(ms.member_status(400, 0), 0u) << "outside the records";
    // Group 400 is beyond the records, so this write has to be ignored, just as the read above
    // yields 0.
    ms.set_squad_byte(400, 0, 1);
    ms.set_squad_byte(3, 0xB53, 2);
    // The word read also takes in the byte after 0xB53, so the mask keeps just the byte that was
    // written.
    EXPECT_EQ(ms.squad_word(3, 0xB53) & 0xFF, 2u);
    MissionImageBuilder big;
    test::prepare_mission_flow(big);
    // Group number 24 exists only with at least 25 groups, more than the fixture's 12.
    big.group_count(25);
    FlowRig rb(big);
    MissionSystems(rb.sim).set_group24_members_byte(7);
    for (int mb = 0; mb < 3; ++mb) EXPECT_EQ(rb.world.squad_ai[24].record.u8(720u * mb + 0x2C9), 7u);
}

}  // namespace
}  // namespace mr

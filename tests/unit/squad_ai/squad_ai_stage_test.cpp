// The squad AI stage: the elapsed-time counter, the start-up wait, the AI-present gate, the units'
// orders, the player squads' status reports and the result message window drawn last.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/text_field_layout.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "tests/support/path_grid_builder.hpp"
#include "tests/support/ui_layer_fixture.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mr {
namespace {

using namespace squad_member;
using test::SquadRig;

constexpr std::uint32_t kElapsed = 0x3A8564;

std::uint32_t report(int s) { return squad_ee::kSquadReports + squad_ee::kSquadReportSize * static_cast<std::uint32_t>(s); }

// The elapsed-time counter runs in mission mode 5 only; the running mission clock counts down in
// every mode.
TEST(SquadAiStage, ElapsedTimeRunsOnlyInMode5) {
    const struct {
        std::uint8_t mode;
        std::uint32_t want;
    } cases[] = {{5, 102}, {4, 100}, {6, 100}};
    for (const auto& c : cases) {
        SquadRig r(test::squad_image(4));
        r.sim.memory().write32(kElapsed, 100);
        r.sim.memory().write8(flow_ee::kClockRunning, 1);
        r.sim.memory().write32(flow_ee::kClockFrames, 1000);
        r.sim.mission_mode = c.mode;
        squad_ai(r.sim);
        EXPECT_EQ(r.sim.memory().read32(kElapsed), c.want) << int(c.mode);
        EXPECT_EQ(r.sim.memory().read32(flow_ee::kClockFrames), 998u) << int(c.mode);
    }
}

TEST(SquadAiStage, NoAiLeavesTheCommandRecordsAlone) {
    for (const std::uint8_t present : {0, 1}) {
        test::MissionImageBuilder b = test::squad_image(4);
        b.put8(squad_ee::kAiPresent, present);
        SquadRig r(b);
        r.live(3, 320, 320);
        r.member(1, 0).put8(kBehaviour, 2);
        const std::vector<CommandRecord> before = r.world.commands;
        squad_ai(r.sim);
        EXPECT_EQ(r.member(1, 0).u8(kStatus), kStatusActive);  // member sync still runs
        bool changed = false;
        for (std::size_t i = 0; i < before.size(); ++i) changed |= before[i].bytes != r.world.commands[i].bytes;
        EXPECT_EQ(changed, present != 0) << int(present);
        // The group jobs run only with the AI present: the leader's job leaves its start state.
        EXPECT_EQ(r.member(1, 0).u8(kJobState) != 0, present != 0) << int(present);
    }
}

TEST(SquadAiStage, PathJobsRunOnlyWhileTheRingHoldsJobs) {
    SquadRig r(test::squad_image(4));
    // A cancelled job at the tail: served (made done) only while head and tail differ.
    r.world.path_jobs.at(12) = 1;
    squad_ai(r.sim);
    EXPECT_EQ(r.world.path_jobs.at(12), 1);
    r.world.path_globals[4] = 3;  // head 3, tail 0
    squad_ai(r.sim);
    EXPECT_EQ(r.world.path_jobs.at(12), 0);
    EXPECT_EQ(r.world.path_globals[6], 3);  // the tail caught up with the head
}

TEST(SquadAiStage, MovementRequestsBecomeUnitOrders) {
    // The group is held on its route (route choice byte 4), so its jobs leave the request alone.
    test::SquadAiLayout layout;
    test::MissionImageBuilder b = test::squad_image(1, &layout);
    b.put8(layout.route_choices + 4, 1);
    SquadRig r(b);
    test::build_path_grid(r.world, {"#######", "#.....#", "#.....#", "#.....#", "#######"});
    r.world.focused_unit = 0xFFFF;
    r.world.frame_delta = 2;
    r.live(0, 1 * 160 + 80, 1 * 160 + 80);  // cell (1, 1)
    SquadMember m = r.member(0, 0);
    m.put16(kPathJob, -1);
    m.put8(kRequest, 0);
    m.put16(kRequestCellX, 5);
    m.put16(kRequestCellZ, 3);
    m.put16(kRequestHeading, 90);
    r.command(0).set<std::int16_t>(command_field::kOrderKind, -1);
    squad_ai(r.sim);  // the request queues a search
    EXPECT_EQ(m.u8(kPhase), 2);
    EXPECT_EQ(r.world.path_globals[4], 1);  // head
    EXPECT_EQ(r.command(0).s16(command_field::kOrderKind), -1);
    squad_ai(r.sim);  // served, taken, ordered
    EXPECT_EQ(m.u8(kPhase), 3);
    const CommandRecord& c = r.command(0);
    EXPECT_EQ(c.s16(command_field::kOrderKind), 4);
    EXPECT_EQ(c.s32(command_field::kGoalX), 55 * 16);
    EXPECT_EQ(c.s32(command_field::kGoalZ), 35 * 16);
    EXPECT_EQ(c.s16(command_field::kHeading), 90);
    EXPECT_EQ(r.not_ported("SquadSystems::movement_requests"), 0u);
}

TEST(SquadAiStage, StartupWaitEndsWhenEveryGroupStandsOnItsStartCell) {
    test::MissionImageBuilder b = test::squad_image(2);
    b.put8(squad_ee::kStartWait, 1);
    SquadRig r(b);
    r.live(0, 2 * 160 + 5, 3 * 160);
    r.live(3, 0, 0);
    r.member(0, 0).put16(kGoalCellX, 2);
    r.member(0, 0).put16(kGoalCellZ, 3);
    r.member(1, 0).put16(kGoalCellX, 1);
    squad_ai(r.sim);
    EXPECT_EQ(r.sim.memory().read8(squad_ee::kStartWait), 1);
    EXPECT_EQ(r.member(0, 0).u8(kStatus), 0);  // nothing else runs during the wait
    // A leader with a negative aux state counts as ready.
    r.aux(3).set<std::int16_t>(aux_field::kState, -1);
    squad_ai(r.sim);
    EXPECT_EQ(r.sim.memory().read8(squad_ee::kStartWait), 0);
    EXPECT_EQ(r.member(0, 0).u8(kStatus), kStatusActive);
    EXPECT_EQ(r.member(0, 0).u8(kJobState), 0);  // nothing past the wait
}

TEST(SquadAiStage, IssueCommandsWritesTheOrders) {
    // The mission-start byte holds the sensor and detection steps back: the sensor block below
    // reaches the orders as it stands.
    SquadRig r(test::squad_image(9).put8(squad_ee::kMissionStart, 1));
    r.world.focused_unit = 0xFFFF;
    r.live(4, 0, 0);   // group 1 member 1
    r.live(25, 0, 0);  // group 8 member 1
    r.world.ai_regions[12].bytes[4 * 1 + 1] = 0x40;
    SquadMember m = r.member(1, 1);
    m.put8(kStance, 4);
    m.put8(kTargetGroup, 8);
    m.put8(kTargetMember, 1);
    m.put8(kAdvancing, 1);
    m.put8(kClassFlag, 1);  // comes from the class table: 0 there, so sync clears it again
    m.put8(kOrderPending, 1);
    m.put8(kOrderCode, 6);
    m.put32(kOrderX, 10);
    m.put32(kOrderZ, -3);
    m.put16(kOrderHeading, 45);
    m.put8(kRequest, -1);  // no movement request: the pending order stands as written
    r.command(4).set<std::int16_t>(command_field::kOrderKind, -1);
    SquadMember e = r.member(8, 1);
    e.put8(kKnownBy + 0, 1);
    e.put8(kKnownBy + 2, 2);
    squad_ai(r.sim);
    const CommandRecord& c = r.command(4);
    EXPECT_EQ(c.s16(command_field::kTarget), 25);
    EXPECT_EQ(c.u32(command_field::kBits) & 0x7u, 1u);
    EXPECT_NE(c.u32(command_field::kBits) & 0x200u, 0u);
    EXPECT_EQ(c.u8(command_field::kWreckCountdown), 0x5F);
    EXPECT_NE(c.u32(command_field::kBits) & 0x2000u, 0u);
    EXPECT_EQ(c.u32(command_field::kBits) & 0x10u, 0u);  // advancing without the class flag
    EXPECT_EQ(m.u8(kAdvancing), 0);
    EXPECT_EQ(c.s16(command_field::kOrderKind), 6);
    EXPECT_EQ(c.s32(command_field::kGoalX), 160);
    EXPECT_EQ(c.s32(command_field::kGoalZ), -48);
    EXPECT_EQ(c.s16(command_field::kHeading), 45);
    EXPECT_EQ(m.u8(kOrderPending), 0);
    const CommandRecord& ce = r.command(25);
    EXPECT_EQ(ce.u8(command_field::kAwareness + 0), 1);
    EXPECT_EQ(ce.u8(command_field::kAwareness + 1), 0);
    EXPECT_EQ(ce.u8(command_field::kAwareness + 2), 2);
    // A gone member's record is left alone.
    EXPECT_EQ(r.command(5).u32(command_field::kBits), 0u);
}

// What keeps a member's words from its unit: aux flag 0x800 keeps the whole record as it was; aux
// flag 0x400 keeps the unit's own orders (target, attack mode, bit 0x2000, a pending order) while the
// awareness and the member's words still go across; an untargetable member drops the aware bit and
// leaves the awareness byte alone. The member's behaviour goes across.
TEST(SquadAiStage, AuxFlagsAndUntargetableMembersKeepTheirWords) {
    const struct {
        const char* what;
        std::uint32_t aux_flags;
        std::uint8_t untargetable;
        bool untouched, keeps_orders;
    } cases[] = {
        {"no orders", 0x800, 0, true, false},
        {"keeps its orders", 0x400, 0, false, true},
        {"untargetable", 0, 1, false, false},
        {"plain", 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SquadRig r(test::squad_image(9).put8(squad_ee::kMissionStart, 1));
        r.world.focused_unit = 0xFFFF;
        r.live(4, 0, 0);
        r.aux(4).set<std::uint32_t>(aux_field::kFlags, c.aux_flags);
        r.world.ai_regions[12].bytes[4 * 1 + 1] = 0x40;
        SquadMember m = r.member(1, 1);
        m.put8(kUntargetable, c.untargetable);
        m.put8(kBehaviour, 3);
        m.put8(kStance, 4);
        m.put8(kTargetGroup, 8);
        m.put8(kTargetMember, 1);
        m.put8(kOrderPending, 1);
        m.put8(kOrderCode, 6);
        m.put8(kRequest, -1);
        CommandRecord& cr = r.command(4);
        cr.set<std::int16_t>(command_field::kOrderKind, -1);
        cr.set<std::int16_t>(command_field::kTarget, 77);
        cr.set<std::uint32_t>(command_field::kBits, 0x200);
        cr.set<std::uint8_t>(command_field::kWreckCountdown, 0x11);
        const CommandRecord before = cr;
        squad_ai(r.sim);
        const CommandRecord& after = r.command(4);
        if (c.untouched) {
            EXPECT_EQ(after.bytes, before.bytes);
            continue;
        }
        EXPECT_EQ(after.u8(command_field::kBehaviour), 3);
        EXPECT_EQ(after.u32(command_field::kBits) & 0x200u, c.untargetable != 0 ? 0u : 0x200u);
        EXPECT_EQ(after.u8(command_field::kWreckCountdown), c.untargetable != 0 ? 0x11 : 0x5F);
        EXPECT_EQ(after.s16(command_field::kTarget), c.keeps_orders ? 77 : 25);
        EXPECT_EQ(after.s16(command_field::kOrderKind), c.keeps_orders ? -1 : 6);
        EXPECT_EQ(after.u32(command_field::kBits) & 0x2007u, c.keeps_orders ? 0u : 0x2001u);
        EXPECT_EQ(m.u8(kOrderPending), c.keeps_orders ? 1 : 0);
    }
}

// A pending order waits while the unit still runs one; a stance below 2 drops the target and the
// attack mode.
TEST(SquadAiStage, APendingOrderWaitsAndALowStanceDropsTheTarget) {
    SquadRig r(test::squad_image(9).put8(squad_ee::kMissionStart, 1));
    r.world.focused_unit = 0xFFFF;
    r.live(4, 0, 0);
    SquadMember m = r.member(1, 1);
    m.put8(kStance, 1);
    m.put8(kOrderPending, 1);
    m.put8(kOrderCode, 6);
    m.put8(kRequest, -1);
    CommandRecord& c = r.command(4);
    c.set<std::int16_t>(command_field::kOrderKind, 3);
    c.set<std::int16_t>(command_field::kTarget, 77);
    c.set<std::uint32_t>(command_field::kBits, 0x4);
    squad_ai(r.sim);
    ASSERT_LT(m.s8(kStance), 2);  // no target to engage: the jobs leave the stance low
    EXPECT_EQ(r.command(4).s16(command_field::kOrderKind), 3);
    EXPECT_EQ(m.u8(kOrderPending), 1);
    EXPECT_EQ(r.command(4).s16(command_field::kTarget), -1);
    EXPECT_EQ(r.command(4).u32(command_field::kBits) & 0x7u, 0u);
}

// Only the enemy's units (groups 8 on) learn who knows of them; with option bit 16 a player squad's
// reload request goes across as for the computer's squads.
TEST(SquadAiStage, KnowledgeForTheEnemyAndReloadsByTheOption) {
    SquadRig r(test::squad_image(9).put8(squad_ee::kMissionStart, 1));
    r.world.focused_unit = 0xFFFF;
    r.sim.memory().write32(ee_sound::kOptionWord, 1u << 16);  // member sync copies bit 16 over
    for (const int u : {1, 9}) {
        r.live(u, 0, 0);
        SquadMember m = r.member(u / 3, u % 3);
        for (std::size_t i = 0; i < 3; ++i) m.put8(kKnownBy + i, static_cast<std::uint8_t>(i + 1));
        m.put8(kReloadRequest, 1);
    }
    squad_ai(r.sim);
    for (const int u : {1, 9}) {
        SCOPED_TRACE(u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.command(u).u8(command_field::kAwareness + i), 0) << i;
        EXPECT_NE(r.command(u).u32(command_field::kBits) & 0x20u, 0u);
        EXPECT_EQ(r.member(u / 3, u % 3).u8(kReloadRequest), 0);
    }
}

// The mission-start flag holds the detection steps back for one full tick only.
// The stage ends by drawing the result message window (its box and frame; the laid-out field has
// no block to show); a mission without the squad AI stops before it.
TEST(SquadAiStage, TheResultWindowIsDrawnLastOnlyWithTheAi) {
    constexpr std::uint32_t kField = flow_ee::kResultBuffer + flow_ee::kResultBufferSize;
    constexpr std::int32_t kBlock = 0x1800000;
    for (const std::uint8_t present : {1, 0}) {
        test::MissionImageBuilder b = test::squad_image(4);
        b.put8(squad_ee::kAiPresent, present);
        test::UiPuts().result_window(1, 13).put32(kField + text_field_layout::kPackets, test::kUiScratch).apply(b);
        SquadRig r(b);
        r.world.run_time_block = {kBlock, 0xF200, kBlock + 0xF800};
        squad_ai(r.sim);
        EXPECT_EQ(r.sim.memory().read16(kDrawQueueCounts + 2), present != 0 ? 2u : 0u) << int{present};
    }
}

TEST(SquadAiStage, TheMissionStartFlagLastsOneTick) {
    SquadRig r(test::squad_image(4).put8(squad_ee::kMissionStart, 1));
    squad_ai(r.sim);
    EXPECT_EQ(r.sim.memory().read8(squad_ee::kMissionStart), 0);
}

TEST(SquadAiStage, FocusedUnitAndReloadRequests) {
    // Without the detection steps (the mission-start byte), so that no member finds a target.
    SquadRig r(test::squad_image(4).put8(squad_ee::kMissionStart, 1));
    r.world.focused_unit = 1;
    for (int u : {1, 2, 9}) r.live(u, 0, 0);
    for (int u : {1, 2, 9}) {
        r.command(u).set<std::uint32_t>(command_field::kBits, 0x10);
        r.command(u).set<std::int16_t>(command_field::kTarget, 77);
        SquadMember m = r.member(u / 3, u % 3);
        m.put8(kReloadRequest, 1);
        m.put8(kStance, 6);
        m.put8(kTargetGroup, 3);
        m.put8(kAdvancing, 1);
    }
    r.world.squad_ai[0].record.set<std::uint8_t>(squad_group::kFlag2000Off, 1);
    squad_ai(r.sim);
    // The focused unit: only its advancing bit is cleared; player squads keep reload requests while
    // the option bit is off.
    EXPECT_EQ(r.command(1).u32(command_field::kBits), 0u);
    EXPECT_EQ(r.command(1).s16(command_field::kTarget), 77);
    EXPECT_EQ(r.member(0, 1).u8(kReloadRequest), 1);
    EXPECT_EQ(r.command(2).s16(command_field::kTarget), 9);
    EXPECT_EQ(r.command(2).u32(command_field::kBits), 4u);  // stance 6: attack mode 4; advancing dropped
    // Group 3 hands its reload request over.
    EXPECT_EQ(r.command(9).u32(command_field::kBits), 0x2000u | 0x20u | 4u);
    EXPECT_EQ(r.member(3, 0).u8(kReloadRequest), 0);
}

TEST(SquadAiStage, ReportsChooseTheHighestPriority) {
    test::MissionImageBuilder b = test::squad_image(4);
    // Selected squad 0; its table gives reports 3 and 7 priority 4, report 9 priority 2.
    b.put8(squad_ee::kPrioritySelected + 3, 4).put8(squad_ee::kPrioritySelected + 7, 4).put8(squad_ee::kPrioritySelected + 9, 2);
    b.put8(squad_ee::kPriorityOthers + 9, 6).put8(squad_ee::kPriorityOthers + 3, 1);
    SquadRig r(b);
    SquadSystems sq(r.sim);
    sq.raise_report(0, 7);
    sq.raise_report(0, 3);
    sq.raise_report(0, 9);
    sq.raise_report(1, 3);
    sq.raise_report(1, 9);
    sq.raise_report(3, 9);  // not a player squad: ignored
    sq.update_squad_reports();
    EXPECT_EQ(sq.mem.read8(report(0) + squad_report::kShown), 3);  // of equal priorities the lower index
    EXPECT_EQ(sq.mem.read8(report(1) + squad_report::kShown), 9);
    EXPECT_EQ(sq.mem.read8(report(2) + squad_report::kShown), 12);  // none raised
    for (std::uint32_t i = 0; i < 14; ++i) EXPECT_EQ(sq.mem.read8(report(0) + squad_report::kRaised + i), 0);
    sq.update_squad_reports();
    EXPECT_EQ(sq.mem.read8(report(0) + squad_report::kShown), 12);
}

TEST(SquadAiStage, Report5StaysRaisedWhileItsCountdownRuns) {
    test::MissionImageBuilder b = test::squad_image(4);
    b.put8(squad_ee::kPriorityOthers + 5, 3).frame_delta(100);
    SquadRig r(b);
    SquadSystems sq(r.sim);
    sq.mem.write16(flow_ee::kDefaultSpeaker, 2);
    sq.raise_report(1, 5);
    const std::int32_t countdowns[] = {200, 100, 0};
    for (std::int32_t c : countdowns) {
        sq.update_squad_reports();
        EXPECT_EQ(sq.mem.read8(report(1) + squad_report::kShown), 5);
        EXPECT_EQ(static_cast<std::int32_t>(sq.mem.read32(report(1))), c);
    }
    sq.update_squad_reports();
    EXPECT_EQ(sq.mem.read8(report(1) + squad_report::kShown), 12);
    // The squad byte's bit 7 raises report 13; the all-halted switch drops report 5.
    sq.raise_report(1, 5);
    sq.mem.write8(pilot_ee::kSortiePilots + 1, 0x80);
    sq.mem.write8(squad_ee::kAllHalted, 1);
    sq.update_squad_reports();
    EXPECT_EQ(sq.mem.read8(report(1) + squad_report::kShown), 13);
    EXPECT_EQ(sq.mem.read32(report(1)), 0u);
    // A countdown short of one frame step ends without raising the report.
    sq.mem.write8(pilot_ee::kSortiePilots + 1, 0);
    sq.mem.write8(squad_ee::kAllHalted, 0);
    sq.mem.write32(report(1), 50);
    sq.update_squad_reports();
    EXPECT_EQ(sq.mem.read8(report(1) + squad_report::kShown), 12);
    EXPECT_EQ(sq.mem.read32(report(1)), 0u);
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

TEST(SquadAiStage, AWholeTickOfNineGroupsHandsEveryMemberItsWords) {
    using namespace squad_member;
    test::SquadRig r(test::squad_image(9));
    test::build_path_grid(r.world, std::vector<std::string>(40, std::string(40, '.')));
    r.world.frame_delta = 2;
    r.world.focused_unit = 4;
    for (int u = 0; u < 27; ++u) {
        const int g = u / 3;
        // Player squads in the west, the enemy group close by in the east.
        r.live(u, (g < 8 ? 3 + 2 * g : 12) * 160 + 80 + 10 * (u % 3), (5 + 3 * (u % 3)) * 160 + 80);
        SquadMember m = r.member(g, u % 3);
        m.put16(kCommandWord12, 100 + u);
        m.put16(kCommandWord14, 200 + u);
        m.put16(kPathJob, -1);
        r.command(u).set<std::uint32_t>(command_field::kBits, 0x10);
    }
    for (int tick = 0; tick < 3; ++tick) {
        squad_ai(r.sim);
        int active = 0;
        for (int u = 0; u < 27; ++u) {
            SquadMember m = r.member(u / 3, u % 3);
            if (!m.active()) continue;
            ++active;
            const CommandRecord& c = r.command(u);
            EXPECT_EQ(c.s16(command_field::kAccuracyRate), 100 + u) << u;
            EXPECT_EQ(c.s16(command_field::kAccuracyDelay), 200 + u) << u;
            EXPECT_EQ(c.u8(command_field::kBehaviour), m.u8(kBehaviour)) << u;
        }
        EXPECT_GE(active, 24);
        EXPECT_EQ(r.command(4).u32(command_field::kBits) & 0x10u, 0u);
        for (const auto& [text, count] : r.sim.not_ported_by_text())
            EXPECT_EQ(text.find("SquadSystems"), std::string::npos) << text << " x" << count;
    }
    // The jobs ran: every active leader left its start state.
    for (int g = 0; g < 9; ++g)
        if (g != 1 && r.member(g, 0).active()) {
            EXPECT_NE(r.member(g, 0).u8(kJobState), 0) << g;
        }
}

}  // namespace
}  // namespace mr

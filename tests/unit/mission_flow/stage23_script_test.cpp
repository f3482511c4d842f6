// Stage 0x17's own script: the time limit drawn at start, its trigger forms and handlers, its group
// handlers (which stage 0x42 runs too) and its ending.
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/flow/stage_script_kit.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/support/sound_data_builder.hpp"
#include "tests/unit/mission_flow/stage_script_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace mr {
namespace {

using namespace flow_ee;

// Tests that seed a memory image with stage 0x17's tables and state, run its script, one trigger
// handler or the group handlers over it, and check the memory and radio requests that result.
// Handlers are reached by address: the table at this base holds a 32-bit word per trigger at 4 *
// n, and a word per group from 0xF8 on. Handlers talk to one another through trigger flags, timers
// and marks in memory, so most cases set one flag, call one handler and see which flags fall or
// rise. The long scripted run near the end chains these steps through the real passes.
constexpr std::uint32_t kTable23 = 0x3065F8;

// Tests put their starting bytes through b before building a run from the image. Later changes go
// through the run's own memory, m.
struct Stage23 : test::StageScriptImage {
    explicit Stage23(std::uint16_t line_kind = 1) : StageScriptImage(0x17, kTable23, 12, line_kind) {}
};
using Stage23Run = test::StageScriptRun;

TEST(Stage23Script, StartDrawsTheTimeLimitAndCopiesTheGroupHp) {
    Stage23 s;
    // The mark and the start word begin nonzero so that the zeros expected below prove the start
    // pass clears them.
    s.b.put8(squad_ee::kMissionStart, 1).put8(0x3A83BB, 1).put16(kScriptStartWord, 7);
    Stage23Run run(s);
    std::vector<std::string> draws;
    // Both draws are replaced by fixed values that also log their turn, so the test pins the order
    // as well as the result: the sum is drawn first, then the pair.
    run.r.sim.routines.squad_random_sum = [&](Simulation&) {
        draws.push_back("sum");
        return 3;
    };
    run.r.sim.routines.squad_random7 = [&](Simulation&) {
        draws.push_back("7");
        return 61;
    };
    // The three values differ, and group 10's is zero, so a copy that mixed up the groups would
    // show in the three consecutive bytes from 0x3A83B8.
    run.byte(9, 0, squad_member::kHp, 40);
    run.byte(10, 0, squad_member::kHp, 0);
    run.byte(11, 0, squad_member::kHp, 25);
    run.ms.stage23_script();
    // The limit is held at 100 units a second, so 30100 is 301 seconds: five minutes plus 61
    // modulo 60.
    EXPECT_EQ(static_cast<std::int32_t>(run.m.read32(kClockLimit)), 30100);
    EXPECT_EQ(draws, (std::vector<std::string>{"sum", "7"}));
    EXPECT_EQ(run.m.read8(0x3A83B8), 40u);
    EXPECT_EQ(run.m.read8(0x3A83B9), 0u);
    EXPECT_EQ(run.m.read8(0x3A83BA), 25u);
    EXPECT_EQ(run.m.read8(0x3A83BB), 0u);
    EXPECT_EQ(run.m.read16(kScriptStartWord), 0u);
    EXPECT_EQ(run.m.read8(squad_ee::kAllHalted), 1u);

    // Larger sums lengthen it; the pair draw takes whole minutes off.
    struct Case {
        std::int32_t s, r, seconds;
    };
    // The expected seconds split into minutes and the pair draw modulo 60. A draw of 127 leaves 7,
    // giving 5 * 60 + 7 = 307, and 59 stays whole, giving 359. A sum of 14 with a draw of 0 gives
    // twelve minutes, 720, while sums of 0 and 7 both stay at five.
    for (const Case c : {Case{14, 0, 720}, Case{0, 127, 307}, Case{7, 59, 359}}) {
        Stage23 s2;
        s2.b.put8(squad_ee::kMissionStart, 1);
        Stage23Run r2(s2);
        r2.r.sim.routines.squad_random_sum = [&](Simulation&) { return c.s; };
        r2.r.sim.routines.squad_random7 = [&](Simulation&) { return c.r; };
        r2.ms.stage23_script();
        EXPECT_EQ(static_cast<std::int32_t>(r2.m.read32(kClockLimit)), 100 * c.seconds) << c.s << " " << c.r;
    }
}

// The first pass, with the mission start byte set, resets the counters and fills the per-member
// bytes with 1. Later passes count a dead player member and clear its byte, and that cleared byte
// is what keeps the other groups' copies of the handler from counting the same death again.
TEST(Stage23Script, KillByGroup9IsCountedOnceThoughSeveralGroupsListTheHandler) {
    Stage23 s;
    for (std::uint32_t g : {3u, 5u, 9u}) s.b.put32(kTable23 + 0xF8 + 4 * g, 0x12A9D0);
    s.b.put32(kTable23 + 0xF8 + 4 * 4, 0x12ABA0);
    // Nonzero counters show that the start pass resets them and does not merely find them at zero.
    s.b.put8(squad_ee::kMissionStart, 1).put8(0x3A83F4, 5).put8(0x3A83F5, 9);
    Stage23Run run(s);
    run.r.sim.run_group_handlers();
    EXPECT_EQ(run.m.read8(0x3A83F4), 0u);
    EXPECT_EQ(run.m.read8(0x3A83F5), 0u);
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(run.m.read8(0x1ED2C30 + i), 1u) << i;
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(run.m.read8(0x1ED2C40 + i), 1u) << i;
    // With the start byte left set, the passes below would still be start passes and would not
    // exercise the counting.
    run.m.write8(squad_ee::kMissionStart, 0);
    run.r.mode(3);  // no stream outside mode 5
    test::set_member(run.r.world, 1, 2, 1, 9);   // killed by group 9
    test::set_member(run.r.world, 0, 0, 1, 10);  // killed by another group
    test::set_member(run.r.world, 2, 1, 2, 9);   // hit but active
    // Two passes with the handler listed by three groups make six chances to count the one death,
    // and the total must still be 1.
    run.r.sim.run_group_handlers();
    run.r.sim.run_group_handlers();
    EXPECT_EQ(run.m.read8(0x3A83F4), 1u);
    // The byte's index is 3 * group + member, so group 1's member 2 is byte 5. The other two
    // members keep their 1: one has a different killer, the other is still active.
    EXPECT_EQ(run.m.read8(0x1ED2C30 + 3 * 1 + 2), 0u);
    EXPECT_EQ(run.m.read8(0x1ED2C30 + 0), 1u);
    EXPECT_EQ(run.m.read8(0x1ED2C30 + 3 * 2 + 1), 1u);
}

TEST(Stage23Script, Stage66RunsStage23GroupWordsAndReportsUnknownOnes) {
    Stage23 s;
    // Group 2's word in stage 0x17's table is an address with no handler, while its word in stage
    // 0x42's own table is a valid one. The report can therefore appear only if the shared table
    // was read.
    s.b.put8(kStage, 0x42).put32(kTable23 + 0xF8 + 4 * 2, 0x12A9D4);
    s.b.put32(0x307A00 + 4 * 2, 0x12A9D0);  // stage 0x42's own group words are not run
    Stage23Run run(s);
    run.r.sim.run_group_handlers();
    EXPECT_EQ(run.r.not_ported("stage 0x17 group handler 0x0012A9D4 not ported"), 1u);
}

TEST(Stage23Script, EndingVictoryLineAndEpilogueChoice) {
    struct Case {
        int trigger;  // -1 none
        std::uint16_t line;
        std::uint8_t epilogue;
    };
    for (const Case c : {Case{-1, 28, 1}, Case{40, 26, 0}, Case{43, 26, 0}, Case{44, 28, 1}}) {
        SCOPED_TRACE(c.trigger);
        Stage23 s;
        s.b.put16(kScriptPhase, 99).put16(kSubStep, 7).put8(kEpilogueArgument, 0);
        Stage23Run run(s);
        if (c.trigger >= 0) run.set(c.trigger);
        run.ms.stage23_script();
        EXPECT_EQ(run.line(), c.line);
        EXPECT_EQ(run.m.read8(kEpilogueArgument), c.epilogue);
        EXPECT_EQ(run.m.read16(kSubStep), 8u);
    }
    // The closing line: 30, or 32 once all squads are lost, one less in the second voice.
    for (const auto& [lost_all, voice, line] : {std::tuple{0, 0, 30}, std::tuple{1, 0, 32}, std::tuple{1, 1, 31}}) {
        Stage23 s;
        // Sub-step 3 speaks the closing line and moves on to 4. With all groups lost and the
        // second voice chosen, the line is 32 - 1 = 31.
        s.b.put16(kScriptPhase, 99).put16(kSubStep, 3).put8(kGroupsLost, static_cast<std::uint8_t>(lost_all));
        s.b.put32(stage_kit::kVoiceVariant, static_cast<std::uint32_t>(voice));
        Stage23Run run(s);
        run.ms.stage23_script();
        EXPECT_EQ(run.line(), line);
        EXPECT_EQ(run.m.read16(kSubStep), 4u);
    }
}

TEST(Stage23Script, LeaderAttackedPicksTheLastMatchingGroupAndWaits120Frames) {
    Stage23 s;
    // One frame short of the wait, so that a single call with a frame delta of 1 reaches exactly
    // 120 and the line may be spoken.
    s.b.put32(0x3A83D0, 120 - 1);
    Stage23Run run(s);
    run.r.world.frame_delta = 1;
    run.set(41);
    // Groups 1 and 4 aim their leaders at group 9's member 0; group 5 aims at member 1, group 6's
    // leader is inactive.
    for (int g : {1, 4, 5, 6}) {
        // State 2 is an active member and 1 an inactive one. Groups 5 and 6 come after group 4 in
        // the scan, so a handler that ignored the target member or the leader's state would pick
        // one of them instead.
        test::set_member(run.r.world, g, 1, g == 6 ? 1 : 2);
        run.leader_aims(g, 1, 9, g == 5 ? 1 : 0);
    }
    run.ms.stage23_trigger(0x1298D8);
    EXPECT_EQ(run.m.read16(0x3A83D4), 4u);
    EXPECT_EQ(run.line(), 16u);
    EXPECT_EQ(run.speaker(), 4u);
    EXPECT_FALSE(run.flag(41));
    // 48 is the pair of bits 16 and 32 that belongs to this form. Trigger 40's form adds the low
    // four bits, 15, and the two sets are kept together.
    EXPECT_EQ(run.bonus(), 48u);
    EXPECT_EQ(run.m.read8(0x3A83BB), 0u) << "only trigger 40's form marks group 8's leader";

    // Without a match the timer starts again.
    run.byte(4, 1, squad_member::kAimGroup, 8);
    run.byte(1, 1, squad_member::kAimGroup, 8);
    // Both leaders now aim at group 8, which this form does not watch. The zero shows that time
    // built up before a break is not kept, so a new attack must last the full wait again.
    run.ms.stage23_trigger(0x1298D8);
    EXPECT_EQ(run.m.read32(0x3A83D0), 0u);

    // Trigger 40's form: the selected squad speaks, and it marks the leader attacked. Below 120
    // frames nothing is said.
    run.m.write16(kDefaultSpeaker, 2);
    run.set(40);
    // The leaders of groups 1 and 4, turned to group 8 above, now match this form. Its own timer
    // goes from 0 to 1, too early for the line or the bonus.
    run.ms.stage23_trigger(0x129670);
    EXPECT_EQ(run.m.read32(0x3A83C4), 1u);
    EXPECT_EQ(run.bonus(), 48u);
    run.m.write32(0x3A83C4, 200);
    run.m.write32(stage_kit::kVoiceVariant, 1);
    run.ms.stage23_trigger(0x129670);
    EXPECT_EQ(run.line(), 3u);
    EXPECT_EQ(run.speaker(), 2u);
    EXPECT_EQ(run.bonus(), 48u | 15u);
    EXPECT_EQ(run.m.read8(0x3A83BB), 1u);
    EXPECT_FALSE(run.flag(40));
}

TEST(Stage23Script, ApproachPicksTheLastNearPlayerGroupInsideRangePlus10) {
    Stage23 s;
    Stage23Run run(s);
    // The limit is the range plus 10 and is strict: 14 is inside 5 + 10 and 15 is not. Groups 0
    // and 2 both qualify, and the later one is kept as the speaker.
    run.range = 5;
    run.set(31);
    for (int j = 0; j < 3; ++j) test::set_member(run.r.world, j, 2, 2);
    run.distance(9, 0, 2, 14);
    run.distance(9, 1, 2, 15);  // not below 5 + 10
    run.distance(9, 2, 2, 3);
    run.ms.stage23_trigger(0x129770);
    // The first word records that somebody came near and the second which group it was. The
    // handler relies on the pair when it has to ask for its line again.
    EXPECT_EQ(run.m.read16(0x3A83C8), 1u);
    EXPECT_EQ(run.m.read16(0x3A83CC), 2u);
    EXPECT_EQ(run.speaker(), 2u);
    EXPECT_EQ(run.line(), 14u);
    EXPECT_FALSE(run.flag(31));
    // Approaching group 9 raises trigger 41, which opens the wait for an attack on that group's
    // leader. Approaching group 10 raises 42 in the same way.
    EXPECT_TRUE(run.flag(41));
    EXPECT_EQ(run.asked_ranges, (std::vector<std::int32_t>{0, 1, 2}));

    // Nobody near: nothing said while the flag word is clear; the range counts from 0 as well.
    Stage23 s2;
    Stage23Run r2(s2);
    r2.set(32);
    test::set_member(r2.r.world, 1, 0, 2);
    // No range is set in this run, so the limit is 0 + 10: a distance of 10 fails and 9 passes.
    r2.distance(10, 1, 0, 10);
    r2.ms.stage23_trigger(0x1299D8);
    EXPECT_EQ(r2.line(), 0xFFFFu);
    EXPECT_TRUE(r2.flag(32));
    r2.distance(10, 1, 0, 9);
    r2.ms.stage23_trigger(0x1299D8);
    EXPECT_EQ(r2.line(), 18u);
    EXPECT_EQ(r2.speaker(), 1u);
    EXPECT_TRUE(r2.flag(42));
}

TEST(Stage23Script, GroupDownHandlersAndTheOtherTriggers) {
    // Each entry holds a name, the handler's address, a setup and the checks to make after the
    // handler has run. Many come in pairs that differ in a single condition, so that the condition
    // itself is what gets tested.
    test::run_handler_cases<Stage23, &MissionSystems::stage23_trigger>({
        {"group 10 down: line 37 and its member 0 gets job 8", 0x12A1C8,
         [](Stage23Run& r) {
             r.set(53);
             // Member 0's hit points at zero are what count as the group being down. The group 11
             // case below keeps 3 points, and its trigger stays up.
             r.byte(10, 0, squad_member::kHp, 0);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.line(), 37u);
             EXPECT_FALSE(r.flag(53));
             EXPECT_EQ(r.rec(10).u8(squad_member::kBehaviour), 8u);
         }},
        {"group 9 down: no job", 0x12A180,
         [](Stage23Run& r) {
             r.set(52);
             r.byte(9, 0, squad_member::kHp, 0);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.line(), 36u);
             EXPECT_EQ(r.rec(9).u8(squad_member::kBehaviour), 0u);
         }},
        {"group 11 still up: nothing", 0x12A220,
         [](Stage23Run& r) {
             r.set(54);
             r.byte(11, 0, squad_member::kHp, 3);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(54));
         }},
        {"arrival near cell (39, 118)", 0x129538,
         [](Stage23Run& r) {
             r.set(30);
             r.r.sim.routines.squad_cell_distance = [](Simulation&, std::int32_t x1, std::int32_t z1, std::int32_t x2,
                                                       std::int32_t z2) {
                 EXPECT_EQ(x2, 39);
                 EXPECT_EQ(z2, 118);
                 return x1 == 50 && z1 == 120 ? 29 : 30;
             };
             test::set_member(r.r.world, 0, 0, 2);  // at distance 30: not within
             test::set_member(r.r.world, 1, 1, 2);
             r.rec(1).set<std::int16_t>(SquadAiRecord::kMemberSize + squad_member::kCellX, 50);
             r.rec(1).set<std::int16_t>(SquadAiRecord::kMemberSize + squad_member::kCellZ, 120);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.m.read16(0x3A83BE), 1u);
             // The word before this one records that the arrival happened; this one holds the
             // group that arrived, which is 1.
             EXPECT_EQ(r.m.read16(0x3A83C0), 1u);
             EXPECT_EQ(r.line(), 2u);
             EXPECT_FALSE(r.flag(30));
             EXPECT_TRUE(r.flag(40));
         }},
        {"a loss after the objective was done is not confirmed", 0x12A838,
         [](Stage23Run& r) {
             r.m.write8(kOutcomeDecided, 1);
             r.m.write8(kObjectiveDone, 1);
             r.set(0);
         },
         [](Stage23Run& r) {
             // Once the objective is done the loss handler leaves everything as it was: trigger 3
             // stays down, trigger 0 stays up and the phase does not move to the ending. The same
             // setup without the objective, further down, does all three.
             EXPECT_FALSE(r.flag(3));
             EXPECT_TRUE(r.flag(0));
             EXPECT_EQ(r.m.read16(kScriptPhase), 1u);
         }},
        {"decision with group 8's leader attacked: won", 0x129EB8,
         [](Stage23Run& r) {
             // This is the mark that trigger 40's form leaves after a long enough attack on group
             // 8's leader. It alone separates the won decision from the lost one in the next
             // entry.
             r.m.write8(0x3A83BB, 1);
             r.set(1);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
             EXPECT_EQ(r.m.read8(kOutcomeDecided), 0u);
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
             EXPECT_FALSE(r.flag(1));
         }},
        {"decision without: lost", 0x129EB8, [](Stage23Run& r) { r.m.write16(kSubStep, 3); },
         [](Stage23Run& r) {
             EXPECT_EQ(r.m.read8(kOutcomeDecided), 1u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 0u);
             // The sub-step started at 3 and must return to 0, because phase 99 would otherwise
             // begin partway through the ending.
             EXPECT_EQ(r.m.read16(kSubStep), 0u);
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
         }},
        {"group 8 has a target: line 34 with flag 1, holds released", 0x129F68,
         [](Stage23Run& r) {
             r.set(50);
             r.byte(8, 0, squad_member::kTargetGroup, 1);
             r.rec(10).set<std::uint8_t>(squad_group::kWaiting, 1);
             r.rec(11).set<std::uint8_t>(squad_group::kWaiting, 1);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.line(), 34u);
             // The radio kind packs a flag in the low bits and a value shifted up by two: 1 | (2
             // << 2) is 9.
             EXPECT_EQ(r.m.read16(kRadioKind), 1u | (2u << 2));
             EXPECT_FALSE(r.flag(50));
             EXPECT_EQ(r.rec(10).u8(squad_group::kWaiting), 0u);
             EXPECT_EQ(r.rec(11).u8(squad_group::kWaiting), 0u);
         }},
        {"a player member nearer than 80 to group 8: the selected squad's line 34", 0x129F68,
         [](Stage23Run& r) {
             r.set(50);
             r.m.write16(kDefaultSpeaker, 2);
             // Group 1's member 2 is the one that came near, yet the line goes to the default
             // speaker, group 2. The distance must be strictly below 80, as the next entry shows.
             r.near(8, 1, 2, 79);
             r.rec(10).set<std::uint8_t>(squad_group::kWaiting, 1);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.line(), 34u);
             EXPECT_EQ(r.speaker(), 2u);
             EXPECT_FALSE(r.flag(50));
             EXPECT_EQ(r.rec(10).u8(squad_group::kWaiting), 0u);
         }},
        {"a player member at 80 from group 8: holds kept", 0x129F68,
         [](Stage23Run& r) {
             r.set(50);
             r.near(8, 1, 2, 80);
             r.rec(10).set<std::uint8_t>(squad_group::kWaiting, 1);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(50));
             EXPECT_EQ(r.rec(10).u8(squad_group::kWaiting), 1u);
         }},
        {"nobody near group 8: holds kept", 0x129F68,
         [](Stage23Run& r) {
             r.set(50);
             r.rec(10).set<std::uint8_t>(squad_group::kWaiting, 1);
         },
         [](Stage23Run& r) {
             EXPECT_TRUE(r.flag(50));
             EXPECT_EQ(r.rec(10).u8(squad_group::kWaiting), 1u);
         }},
        {"player near held group 9: line 35 releases it", 0x12A088,
         [](Stage23Run& r) {
             r.set(51);
             r.rec(9).set<std::uint8_t>(squad_group::kWaiting, 1);
             r.near(9, 0, 1, 49);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.m.read32(0x3A83E8), 1u);
             EXPECT_EQ(r.line(), 35u);
             EXPECT_FALSE(r.flag(51));
             EXPECT_EQ(r.rec(9).u8(squad_group::kWaiting), 0u);
         }},
        {"player near group 9 that is not held: nothing", 0x12A088,
         [](Stage23Run& r) {
             r.set(51);
             // The same approach as in the entry above, but the group is not being held, so there
             // is nothing to release and the trigger keeps standing.
             r.rec(9).set<std::uint8_t>(squad_group::kWaiting, 0);
             r.near(9, 0, 1, 49);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.m.read32(0x3A83E8), 0u);
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(51));
         }},
        {"group 10 attacked: line 35 without anyone near", 0x12A088,
         [](Stage23Run& r) {
             r.set(51);
             // Attacker group 0 is a real group, so it must count as an attack. The quiet entry
             // below leaves the attacker field alone and expects nothing.
             r.byte(10, 0, squad_member::kAttackerGroup, 0);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.m.read32(0x3A83E8), 0u);
             EXPECT_EQ(r.line(), 35u);
         }},
        {"quiet and unattacked: nothing", 0x12A088, [](Stage23Run& r) { r.set(51); },
         [](Stage23Run& r) {
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(51));
         }},
        {"no alarm for 120 frames: time up", 0x12A280, [](Stage23Run& r) { r.timing(60, 0x3A83EC, 119); },
         [](Stage23Run& r) {
             EXPECT_TRUE(r.flag(4));
             EXPECT_FALSE(r.flag(60));
         }},
        {"alarm raised: the timer restarts", 0x12A280,
         [](Stage23Run& r) {
             // The timer stands one frame short of 120. Trigger 40, raised by the arrival, counts
             // as the alarm and sends it back to 0 instead of letting the time run out.
             r.m.write32(0x3A83EC, 119);
             r.set(40);
             r.set(60);
         },
         [](Stage23Run& r) {
             EXPECT_EQ(r.m.read32(0x3A83EC), 0u);
             EXPECT_FALSE(r.flag(4));
             EXPECT_TRUE(r.flag(60));
         }},
        {"every enemy down: won", 0x12A750, [](Stage23Run& r) { r.set(2); },
         [](Stage23Run& r) {
             EXPECT_TRUE(r.flag(5));
             EXPECT_FALSE(r.flag(2));
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
         }},
        {"every enemy down after the loss: nothing", 0x12A750,
         [](Stage23Run& r) {
             r.set(2);
             // A loss already decided blocks the win: trigger 2 stays up and the objective is not
             // marked as done.
             r.m.write8(kOutcomeDecided, 1);
         },
         [](Stage23Run& r) {
             EXPECT_FALSE(r.flag(5));
             EXPECT_TRUE(r.flag(2));
             EXPECT_EQ(r.m.read8(kObjectiveDone), 0u);
         }},
        {"an enemy left: nothing", 0x12A750, [](Stage23Run& r) { test::set_member(r.r.world, 11, 2, 2); },
         [](Stage23Run& r) {
             EXPECT_FALSE(r.flag(5));
             EXPECT_EQ(r.m.read8(kObjectiveDone), 0u);
         }},
        {"loss confirmed", 0x12A838,
         [](Stage23Run& r) {
             r.m.write8(kOutcomeDecided, 1);
             r.set(0);
         },
         [](Stage23Run& r) {
             EXPECT_TRUE(r.flag(3));
             EXPECT_FALSE(r.flag(0));
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
         }},
        {"an address next to a handled one is reported", 0x12A83C, [](Stage23Run&) {},
         [](Stage23Run& r) { EXPECT_EQ(r.r.not_ported("stage 0x17 trigger 0x0012A83C not ported"), 1u); }},
    });
}

TEST(Stage23Script, OpeningSpeaksLine1AndItsWaitsPassAtOnce) {
    Stage23 s;
    s.b.put16(kScriptPhase, 0).put32(stage_kit::kVoiceVariant, 1);
    Stage23Run run(s);
    run.ms.stage23_script();
    EXPECT_EQ(run.line(), 1u) << "one line for both voices";
    EXPECT_EQ(run.m.read16(kSubStep), 1u);
    // The opening's first step raises the mission's three outcome triggers, 0, 1 and 2, along with
    // its line.
    for (int n : {1, 0, 2}) EXPECT_TRUE(run.flag(n)) << n;
    run.ms.stage23_script();
    EXPECT_EQ(run.m.read16(kSubStep), 2u) << "no timer to wait for";
    run.m.write16(kSubStep, 3);
    run.ms.stage23_script();
    EXPECT_EQ(run.m.read16(kSubStep), 4u);
}

TEST(Stage23Script, ScriptedRunThroughApproachLeaderAttackedGroupDownToTheWin) {
    // Triggers 30, 31 and 32 raise 40, 41 and 42 in turn. Trigger 42 carries the decision handler,
    // so the approach to group 10 is what ends the mission, and it is won only if group 8's leader
    // was marked by then.
    Stage23 s(2);
    const std::pair<std::uint32_t, std::uint32_t> words[] = {
        {30, 0x129538}, {31, 0x129770}, {32, 0x1299D8}, {40, 0x129670}, {41, 0x1298D8}, {42, 0x129EB8}, {52, 0x12A180},
    };
    for (const auto& [n, w] : words) s.b.put32(kTable23 + 4 * n, w);
    s.b.put16(kScriptPhase, 0).put16(kSubStep, 4);
    Stage23Run run(s);
    // At 60 frames a pass, the 120-frame wait for an attacked leader takes two passes.
    run.r.world.frame_delta = 60;
    run.r.sim.routines.squad_cell_distance = [](Simulation&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
        return 10;
    };
    test::set_member(run.r.world, 0, 0, 2);
    // Group 1's leader aims at group 8's member 0; player member (0, 0) is near group 9; group 9's
    // member 0 is down.
    test::set_member(run.r.world, 1, 0, 2);
    run.leader_aims(1, 0, 8, 0);
    run.distance(9, 0, 0, 5);
    run.byte(9, 0, squad_member::kHp, 0);

    std::vector<std::uint16_t> lines;
    auto pass = [&] {
        // Clearing the request first means that a line found after the pass was accepted during
        // it, so a line is listed once for each time it was taken.
        run.m.write16(kRadioRequest, 0xFFFF);
        run.r.sim.run_mission_script();
        run.r.sim.run_group_handlers();
        if (run.line() != 0xFFFF) lines.push_back(run.line());
    };
    pass();  // the opening ends
    EXPECT_EQ(run.m.read16(kScriptPhase), 1u);
    for (int n : {30, 31, 32, 33, 50, 51, 52, 53, 54, 60}) EXPECT_TRUE(run.flag(n)) << n;
    // The loop stops as soon as the leader is marked. The cap of 12 keeps a broken script from
    // hanging the test, and the checks below then fail.
    for (int i = 0; i < 12 && run.m.read8(0x3A83BB) == 0; ++i) pass();
    for (int i = 0; i < 4; ++i) pass();  // the lines still waiting
    EXPECT_EQ(run.m.read8(0x3A83BB), 1u) << "group 8's leader was attacked";
    EXPECT_EQ(run.m.read16(kScriptPhase), 1u) << "no decision before group 10 is approached";
    run.distance(10, 0, 0, 5);
    // The sub-step is read as signed. It ends at 7, waiting for the victory line, so this loop
    // runs all of its 12 passes.
    for (int i = 0; i < 12 && static_cast<std::int16_t>(run.m.read16(kSubStep)) < 8; ++i) pass();
    EXPECT_EQ(run.m.read16(kScriptPhase), 99u);
    EXPECT_EQ(run.m.read8(kObjectiveDone), 1u);
    EXPECT_EQ(run.m.read8(kOutcomeDecided), 0u);
    EXPECT_EQ(run.bonus() & 15u, 15u);
    EXPECT_GE(run.r.sim.mission_mode, 6) << "the cleared mission moved on to its results";
    // Each line that was asked for was accepted once: the arrival, the approach to group 9, group
    // 9 down, the attacked leader, the approach to group 10. The victory line waits for a mode
    // that takes radio.
    std::vector<std::uint16_t> sorted = lines;
    // Several lines compete for the radio, so the order in which they are taken is not part of the
    // check; only the set and the number of times each was spoken are.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::uint16_t>{2, 4, 14, 18, 36}));
    EXPECT_EQ(run.m.read16(kSubStep), 7u);
}

// One frame short of 120 frames the time-up of the quiet mission and the leader-attacked line
// both wait.
TEST(Stage23Script, TheNoAlarmAndLeaderWaitsRunTheirFull120Frames) {
    {
        Stage23 s;
        Stage23Run run(s);
        // The timer goes from 118 to 119, one frame further back than the time-up entry in the
        // case table, so the two together fix the limit at exactly 120.
        run.timing(60, 0x3A83EC, 118);
        run.ms.stage23_trigger(0x12A280);
        EXPECT_FALSE(run.flag(4));
        EXPECT_TRUE(run.flag(60));
    }
    Stage23 s;
    s.b.put32(0x3A83D0, 118);
    Stage23Run run(s);
    run.r.world.frame_delta = 1;
    run.set(41);
    test::set_member(run.r.world, 4, 1, 2);
    run.leader_aims(4, 1, 9, 0);
    run.ms.stage23_trigger(0x1298D8);
    EXPECT_EQ(run.m.read32(0x3A83D0), 119u);
    EXPECT_EQ(run.line(), 0xFFFFu);
    EXPECT_TRUE(run.flag(41));
}

// While trigger 1 stands the pass keeps the clock's announcements: 600 frames left read as 10
// seconds remaining; with 0 left and the outcome open, the time is up.
TEST(Stage23Script, ThePassAnnouncesTheClockWhileTrigger1Stands) {
    for (const auto& [frames, seconds, time_up] : {std::tuple{600, 10u, false}, std::tuple{0, 0u, true}}) {
        SCOPED_TRACE(frames);
        Stage23 s;
        s.b.put32(kClockFrames, static_cast<std::uint32_t>(frames)).put32(kClockLimit, 60000);
        // 77 matches neither expected result, so an unchanged value would fail both cases.
        s.b.put32(kRemainingSeconds, 77);
        Stage23Run run(s);
        run.set(1);
        run.ms.stage23_script();
        EXPECT_EQ(run.m.read32(kRemainingSeconds), seconds);
        // Trigger 4 is the same time-up flag that the quiet-mission timer raises.
        EXPECT_EQ(run.flag(4), time_up);
    }
}

// Group 6 is the last group whose leader's attack counts. Past 120 frames the bonus and the mark
// on group 8's leader come whether or not the radio takes the line; the line is asked for again.
TEST(Stage23Script, AnAttackByGroup6CountsBeforeTheRadioTakesItsLine) {
    Stage23 s;
    s.b.put32(0x3A83C4, 119);
    Stage23Run run(s);
    run.r.world.frame_delta = 1;
    run.set(40);
    test::set_member(run.r.world, 6, 0, 2);
    run.leader_aims(6, 0, 8, 0);
    // With the radio refusing lines, only what does not depend on speaking can change. The timer
    // goes from 119 to 120, the bonus and the mark are set, and the trigger stays up so that the
    // handler runs again.
    run.radio_busy();
    run.ms.stage23_trigger(0x129670);
    EXPECT_EQ(run.m.read32(0x3A83C4), 120u);
    EXPECT_EQ(run.bonus(), 15u);
    EXPECT_EQ(run.m.read8(0x3A83BB), 1u);
    EXPECT_TRUE(run.flag(40)) << "the line is still to be said";
    run.radio_free();
    run.ms.stage23_trigger(0x129670);
    EXPECT_EQ(run.line(), 4u);
    EXPECT_FALSE(run.flag(40));
}

// An approach line the radio refused is asked for again by the squad that came near, though it
// has moved off since.
TEST(Stage23Script, ARefusedApproachLineKeepsItsSpeaker) {
    Stage23 s;
    Stage23Run run(s);
    run.range = 5;
    run.set(31);
    run.near(9, 2, 0, 3);
    run.radio_busy();
    run.ms.stage23_trigger(0x129770);
    EXPECT_EQ(run.m.read16(0x3A83CC), 2u);
    EXPECT_TRUE(run.flag(31));
    // The squad is now far outside the 5 + 10 limit, so a fresh search would find nobody. The line
    // can only come from the group stored on the first call.
    run.distance(9, 2, 0, 200);
    run.radio_free();
    run.ms.stage23_trigger(0x129770);
    EXPECT_EQ(run.line(), 14u);
    EXPECT_EQ(run.speaker(), 2u);
    EXPECT_TRUE(run.flag(41));
}

// A player member lost to group 9 plays the stream its count names in the kill list, in play
// (mode 5) only; the count goes up in every mode.
TEST(Stage23Script, AKillByGroup9PlaysItsStreamInPlay) {
    for (const std::uint8_t mode : {5, 6}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Stage23 s;
        s.b.put32(kTable23 + 0xF8 + 4 * 9, 0x12A9D0);
        // A directory of 16 voice entries and the enable word let streams start at all; without
        // them the mode 5 case could not tell a refused stream from a missing one.
        const std::vector<std::uint8_t> directory = test::vcinfo_file(test::voice_entries(16));
        for (std::size_t i = 0; i < directory.size(); ++i)
            s.b.put8(ee_sound::kDirectory + static_cast<std::uint32_t>(i), directory[i]);
        s.b.put32(ee_sound::kStreamEnable, 1);
        const std::uint16_t streams[] = {3, 7, 11};
        // The list holds 16-bit stream numbers and the kill count before this death is the index.
        // A count of 1 picks the second entry, 7. Using the count after it was raised would give
        // 11, and ignoring it would give 3, which is why both are checked to be silent.
        for (std::uint32_t i = 0; i < 3; ++i) s.b.put16(0x399D38 + 2 * i, streams[i]);
        // No start pass runs here, so the per-member bytes are filled by hand; a zero byte would
        // mean the death had already been counted.
        for (std::uint32_t i = 0; i < 9; ++i) s.b.put8(0x1ED2C30 + i, 1);
        s.b.put8(0x3A83F4, 1);
        Stage23Run run(s);
        run.r.mode(mode);
        test::set_member(run.r.world, 0, 1, 1, 9);
        run.r.sim.run_group_handlers();
        EXPECT_EQ(run.m.read8(0x3A83F4), 2u);
        EXPECT_EQ(sound_stream_status(run.r.sim, 7), mode == 5 ? 1 : 0);
        for (const std::int32_t other : {3, 11}) EXPECT_EQ(sound_stream_status(run.r.sim, other), 0) << other;
    }
}

}  // namespace
}  // namespace mr

// Stage 0x16's own script: the pass with its start work, the opening and ending steps, and its
// trigger handlers keyed by routine address.
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/flow/stage_script_kit.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/mission_flow/stage_script_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace mr {
namespace {

using namespace flow_ee;

constexpr std::uint32_t kTable22 = 0x306228;

struct Stage22 : test::StageScriptImage {
    Stage22() : StageScriptImage(0x16, kTable22, 10) { b.put8(kStageVariant, 0); }
};
using Stage22Run = test::StageScriptRun;

TEST(Stage22Script, DispatchRunsTheStageScriptAndReportsUnknownWordsEveryPass) {
    Stage22 s;
    s.b.put32(kTable22 + 4 * 33, 0x00ABCDEF).put8(kTriggers + 33, 1);
    s.b.put32(kTable22 + 4 * 60, 0x00ABCDE0).put8(kTriggers + 60, 1);  // the last trigger word
    s.b.put32(kTable22 + 0xF8 + 4 * 9, 0x00123450);
    Stage22Run run(s);
    run.r.sim.run_mission_script();
    run.r.sim.run_mission_script();
    EXPECT_EQ(run.r.not_ported("stage 0x16 trigger 0x00ABCDEF not ported"), 2u);
    EXPECT_EQ(run.r.not_ported("stage 0x16 trigger 0x00ABCDE0 not ported"), 2u);
    EXPECT_EQ(run.r.not_ported("stage 22 mission script (FUN_00143560) not ported"), 0u);
    run.r.sim.run_group_handlers();
    run.r.sim.run_group_handlers();
    EXPECT_EQ(run.r.not_ported("stage 0x16 group handler 0x00123450 not ported"), 2u);
    run.ms.clear_trigger(33);
    run.r.sim.run_mission_script();
    EXPECT_EQ(run.r.not_ported("stage 0x16 trigger 0x00ABCDEF not ported"), 2u);
}

TEST(Stage22Script, FirstPassResetsEveryHandlerAndHoldsTheSquads) {
    Stage22 s;
    const std::uint32_t words[] = {0x128AB0, 0x128D38, 0x128E90};
    for (std::uint32_t i = 0; i < 3; ++i) s.b.put32(kTable22 + 4 * (40 + i), words[i]);
    s.b.put32(0x3A83A4, 7).put32(0x3A83A8, 7).put32(0x3A83AC, 7).put32(0x3A83B0, 9);
    s.b.put32(kTable22 + 0xF8, 0x00999990);
    s.b.put8(squad_ee::kMissionStart, 1).put8(squad_ee::kAllHalted, 0).put16(kScriptPhase, 0);
    Stage22Run run(s);
    run.ms.stage22_script();
    EXPECT_EQ(run.m.read32(0x3A83A4), 0u);
    EXPECT_EQ(run.m.read32(0x3A83A8), 0u);
    EXPECT_EQ(run.m.read32(0x3A83AC), 0u);
    EXPECT_EQ(run.m.read32(0x3A83B0), 0u) << "the opening only zeroes its timer";
    EXPECT_EQ(run.m.read16(kSubStep), 0u);
    EXPECT_EQ(run.m.read8(squad_ee::kAllHalted), 1u);
    EXPECT_EQ(run.r.not_ported("stage 0x16 group handler 0x00999990 not ported"), 1u) << "start-time group scan";
    EXPECT_TRUE(run.flag(0) && run.flag(1) && run.flag(2));
}

TEST(Stage22Script, Handlers) {
    auto active = [](Stage22Run& r, int g) { test::set_member(r.r.world, g, 0, 2); };
    test::run_handler_cases<Stage22, &MissionSystems::stage22_trigger>({
        {"spotted: the last player group with a target speaks", 0x128AB0,
         [&](Stage22Run& r) {
             active(r, 8);
             r.set(30);
             for (int g : {0, 2})
                 r.r.world.squad_ai[static_cast<std::size_t>(g)].record.set<std::uint8_t>(
                     SquadAiRecord::kMemberSize + squad_member::kTargetGroup, 8);
         },
         [](Stage22Run& r) {
             EXPECT_EQ(r.m.read32(0x3A83A4), 1u);
             EXPECT_EQ(r.line(), 4u);
             EXPECT_EQ(r.m.read16(msgee::kCurrentSlot), 2u);
             EXPECT_FALSE(r.flag(30));
         }},
        {"a squad's third member spots: that squad speaks", 0x128AB0,
         [](Stage22Run& r) {
             r.set(30);
             r.byte(1, 2, squad_member::kTargetGroup, 9);
         },
         [](Stage22Run& r) {
             EXPECT_EQ(r.line(), 4u);
             EXPECT_EQ(r.speaker(), 1u);
             EXPECT_FALSE(r.flag(30));
         }},
        {"nobody spotted: no line", 0x128AB0,
         [](Stage22Run& r) {
             for (int g = 0; g < 3; ++g)
                 for (int m = 0; m < 3; ++m)
                     r.r.world.squad_ai[static_cast<std::size_t>(g)].record.set<std::uint8_t>(
                         static_cast<std::size_t>(m) * SquadAiRecord::kMemberSize + squad_member::kTargetGroup, 0xFF);
             r.set(30);
         },
         [](Stage22Run& r) {
             EXPECT_EQ(r.m.read32(0x3A83A4), 0u);
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(30));
         }},
        {"enemy gone with trigger 40: bonus and line 5 in the second voice", 0x128BB0,
         [](Stage22Run& r) {
             r.set(40);
             r.set(31);
             r.m.write32(stage_kit::kVoiceVariant, 1);
         },
         [](Stage22Run& r) {
             EXPECT_EQ(test::tally_of(r.r.world)[0], 0xFFu);
             EXPECT_EQ(test::tally_of(r.r.world)[1], 0x03u);
             EXPECT_EQ(r.line(), 5u);
             EXPECT_FALSE(r.flag(31));
             EXPECT_EQ(r.m.read16(kScriptPhase), 1u);
         }},
        {"enemy gone without trigger 40: the mission is won", 0x128BB0,
         [](Stage22Run& r) {
             for (int n : {31, 50, 0, 1, 2, 3, 4, 5}) r.set(n);
         },
         [](Stage22Run& r) {
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
             EXPECT_EQ(r.m.read16(kSubStep), 7u) << "cleared in play: the victory step";
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
             for (int n : {31, 50, 0, 1, 2, 3, 4, 5}) EXPECT_FALSE(r.flag(n)) << n;
             EXPECT_EQ(r.line(), 0xFFFFu);
         }},
        {"an enemy still active: nothing", 0x128BB0,
         [&](Stage22Run& r) {
             active(r, 9);
             r.set(31);
         },
         [](Stage22Run& r) {
             EXPECT_EQ(test::tally_of(r.r.world)[0], 0u);
             EXPECT_TRUE(r.flag(31));
             EXPECT_EQ(r.m.read16(kScriptPhase), 1u);
         }},
        {"the first enemy group still active: nothing", 0x128BB0,
         [&](Stage22Run& r) {
             active(r, 8);
             r.set(31);
         },
         [](Stage22Run& r) {
             EXPECT_EQ(test::tally_of(r.r.world)[0], 0u);
             EXPECT_TRUE(r.flag(31));
             EXPECT_EQ(r.m.read16(kScriptPhase), 1u);
         }},
        {"patrol timer past 7200 with trigger 30: trigger 41", 0x128D38,
         [](Stage22Run& r) {
             r.m.write32(0x3A83A8, 7200);
             r.set(40);
             r.set(30);
         },
         [](Stage22Run& r) {
             EXPECT_FALSE(r.flag(40));
             EXPECT_TRUE(r.flag(41));
             EXPECT_FALSE(r.flag(42));
         }},
        {"patrol timer past 7200 without trigger 30: trigger 42", 0x128D38,
         [](Stage22Run& r) {
             r.m.write32(0x3A83A8, 7200);
             r.set(40);
         },
         [](Stage22Run& r) {
             EXPECT_TRUE(r.flag(42));
             EXPECT_FALSE(r.flag(41));
         }},
        {"patrol timer reaching 7200: still waits", 0x128D38,
         [](Stage22Run& r) {
             r.m.write32(0x3A83A8, 7200 - static_cast<std::int32_t>(r.r.world.frame_delta));
             r.set(40);
         },
         [](Stage22Run& r) { EXPECT_TRUE(r.flag(40)); }},
        {"line 8 then trigger 50", 0x128DB0, [](Stage22Run& r) { r.set(41); },
         [](Stage22Run& r) {
             EXPECT_EQ(r.line(), 8u);
             EXPECT_FALSE(r.flag(41));
             EXPECT_TRUE(r.flag(50));
         }},
        {"line 10 then trigger 50", 0x128E20, [](Stage22Run& r) { r.set(42); },
         [](Stage22Run& r) {
             EXPECT_EQ(r.line(), 10u);
             EXPECT_FALSE(r.flag(42));
             EXPECT_TRUE(r.flag(50));
         }},
        {"hold past 3600: won", 0x128E90,
         [](Stage22Run& r) {
             r.m.write32(0x3A83AC, 3600);
             r.set(50);
             r.set(2);
         },
         [](Stage22Run& r) {
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
             EXPECT_FALSE(r.flag(50));
             EXPECT_FALSE(r.flag(2));
         }},
        {"hold with the outcome decided: the timer stops", 0x128E90,
         [](Stage22Run& r) {
             r.m.write32(0x3A83AC, 5000);
             r.m.write8(kOutcomeDecided, 1);
         },
         [](Stage22Run& r) {
             EXPECT_EQ(r.m.read32(0x3A83AC), 5000u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 0u);
         }},
        {"win", 0x129230, [](Stage22Run& r) { r.set(5); },
         [](Stage22Run& r) {
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
             EXPECT_FALSE(r.flag(5));
         }},
        {"win after the loss was decided: nothing", 0x129230,
         [](Stage22Run& r) {
             r.set(5);
             r.m.write8(kOutcomeDecided, 1);
         },
         [](Stage22Run& r) {
             EXPECT_EQ(r.m.read16(kScriptPhase), 1u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 0u);
             EXPECT_TRUE(r.flag(5));
         }},
        {"loss confirmed even when the objective is done", 0x129288,
         [](Stage22Run& r) {
             r.m.write8(kOutcomeDecided, 1);
             r.m.write8(kObjectiveDone, 1);
             r.m.write16(kSubStep, 5);
             r.set(1);
         },
         [](Stage22Run& r) {
             EXPECT_TRUE(r.flag(3));
             EXPECT_FALSE(r.flag(1));
             EXPECT_EQ(r.m.read16(kSubStep), 0u);
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
         }},
        {"no loss: nothing", 0x129288, [](Stage22Run&) {},
         [](Stage22Run& r) {
             EXPECT_FALSE(r.flag(3));
             EXPECT_EQ(r.m.read16(kScriptPhase), 1u);
         }},
    });
}

TEST(Stage22Script, OpeningStepZeroesItsTimerOnEveryRefusedLineThenOpensItsTriggers) {
    Stage22 s;
    s.b.put16(kScriptPhase, 0).put32(0x3A83B0, 500);
    Stage22Run run(s);
    run.r.mode(0);  // lines refused
    run.ms.stage22_script();
    EXPECT_EQ(run.m.read32(0x3A83B0), 0u);
    EXPECT_EQ(run.m.read16(kSubStep), 0u);
    run.r.mode(5);
    run.ms.stage22_script();
    EXPECT_EQ(run.line(), 2u);
    EXPECT_EQ(run.m.read16(kSubStep), 1u);
    run.m.write16(kSubStep, 4);
    run.m.write8(squad_ee::kAllHalted, 1);
    run.ms.stage22_script();
    for (int n : {30, 31, 40}) EXPECT_TRUE(run.flag(n)) << n;
    EXPECT_FALSE(run.flag(41));
    EXPECT_EQ(run.m.read16(kScriptPhase), 1u);
    EXPECT_EQ(run.m.read16(kSubStep), 0u);
    EXPECT_EQ(run.m.read8(squad_ee::kAllHalted), 0u);
}

TEST(Stage22Script, EndingWaitsForTheLossAndSpeaksTheVictoryLine) {
    Stage22 s;
    s.b.put16(kScriptPhase, 99).put16(kSubStep, 2);
    Stage22Run run(s);
    run.ms.stage22_script();
    EXPECT_EQ(run.m.read16(kSubStep), 2u) << "waits for the outcome byte";
    run.m.write8(kOutcomeDecided, 1);
    run.ms.stage22_script();
    EXPECT_EQ(run.m.read16(kSubStep), 3u);
    run.ms.stage22_script();
    EXPECT_EQ(run.m.read16(kSubStep), 4u) << "no closing line";
    EXPECT_EQ(run.line(), 0xFFFFu);
    run.m.write16(kSubStep, 7);
    run.m.write32(stage_kit::kVoiceVariant, 1);
    run.ms.stage22_script();
    EXPECT_EQ(run.line(), 11u);
    EXPECT_EQ(run.m.read16(kSubStep), 8u);
}

// The ending keeps the result window up in the mission modes of its step's part of the ending (15
// to 17 before the victory, 6 to 8 from it on) and closes it in every other mode; past sub-step 9
// it leaves the window alone.
TEST(Stage22Script, EndingKeepsOrClosesTheResultWindowByTheMissionMode) {
    const struct {
        std::uint16_t sub_step;
        std::uint8_t mode;
        std::uint8_t shown_before, shown_after;
    } cases[] = {
        {1, 14, 1, 0}, {1, 15, 0, 1}, {1, 17, 0, 1}, {1, 18, 1, 0}, {1, 7, 1, 0}, {6, 6, 0, 1},
        {6, 8, 0, 1},  {6, 5, 1, 0},  {6, 9, 1, 0},  {6, 16, 1, 0}, {10, 5, 1, 1}, {10, 16, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-step " << c.sub_step << " mode " << int(c.mode));
        Stage22 s;
        s.b.put16(kScriptPhase, 99).put16(kSubStep, c.sub_step);
        Stage22Run run(s);
        run.r.mode(c.mode);
        run.m.write8(kResultShown, c.shown_before);
        run.ms.stage22_script();
        EXPECT_EQ(run.m.read8(kResultShown), c.shown_after);
    }
}

// Each step of the ending waits for its part of the mission's end: the failure only in play, the
// loss's phase 2 (mode 18), the ending mode's step (modes 18 and 9 with no window open), the clear
// only in play; steps 5 and 9 shut the result window for good whatever the mode keeps.
TEST(Stage22Script, EndingStepsWaitForTheMissionModes) {
    const struct {
        std::uint16_t sub_step;
        std::uint8_t mode, window_state;
        std::uint16_t next;
        std::uint8_t mode_after;
    } cases[] = {
        {0, 4, 0, 0, 4},  {0, 5, 0, 1, 15},  {1, 15, 0, 1, 15}, {1, 19, 0, 1, 19}, {1, 18, 0, 2, 18},
        {4, 18, 1, 4, 18}, {4, 17, 0, 4, 17}, {4, 18, 0, 5, 19}, {6, 4, 0, 6, 4},   {6, 5, 0, 7, 6},
        {8, 6, 0, 8, 6},  {8, 9, 1, 8, 9},   {8, 9, 0, 9, 10},  {5, 15, 0, 5, 15}, {9, 7, 0, 9, 7},
        {10, 5, 0, 10, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-step " << c.sub_step << " mode " << int(c.mode) << " window "
                                        << int(c.window_state));
        Stage22 s;
        s.b.put16(kScriptPhase, 99).put16(kSubStep, c.sub_step).put8(kWindowState, c.window_state);
        s.b.put8(kResultShown, 1);
        Stage22Run run(s);
        run.r.mode(c.mode);
        run.ms.stage22_script();
        EXPECT_EQ(run.m.read16(kSubStep), c.next);
        EXPECT_EQ(run.r.sim.mission_mode, c.mode_after);
        if (c.sub_step == 5 || c.sub_step == 9) {
            EXPECT_EQ(run.m.read8(kResultShown), 0u) << "the window is shut";
        }
    }
}

// A player squad the mission has no record for counts as having spotted the enemy: with two
// records the third squad speaks.
TEST(Stage22Script, AMissingPlayerSquadCountsAsSpotting) {
    test::StageScriptImage s(0x16, kTable22, 2);
    Stage22Run run(s);
    ASSERT_EQ(run.r.world.squad_ai.size(), 2u);
    run.set(30);
    run.ms.stage22_trigger(0x128AB0);
    EXPECT_EQ(run.m.read32(0x3A83A4), 1u);
    EXPECT_EQ(run.line(), 4u);
    EXPECT_EQ(run.speaker(), 2u);
    EXPECT_FALSE(run.flag(30));
}

// The hold is won only past 3600 frames: at 3600 nothing happens yet.
TEST(Stage22Script, TheHoldIsWonOnlyPast3600Frames) {
    Stage22 s;
    Stage22Run run(s);
    run.timing(50, 0x3A83AC, 3599);
    run.ms.stage22_trigger(0x128E90);
    EXPECT_EQ(run.m.read32(0x3A83AC), 3600u);
    EXPECT_EQ(run.m.read8(kObjectiveDone), 0u);
    EXPECT_TRUE(run.flag(50));
}

}  // namespace
}  // namespace mr

// Stage 1's own script: its pass and opening, the blast, the fallback result unit, the closing-line
// counter and every trigger address it knows.
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/flow/stage_script_kit.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/audio/ee_sound.hpp"
#include "tests/unit/mission_flow/stage_script_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace mr {
namespace {

using namespace flow_ee;

constexpr std::uint32_t kTable1 = 0x305AB0;

struct Stage1 : test::StageScriptImage {
    explicit Stage1(std::int16_t groups = 12) : StageScriptImage(0x01, kTable1, groups) {}
};
using Run1 = test::StageScriptRun;

TEST(Stage1Script, OpeningSetsTriggers1And0NeverTwoAndWaitsForTheStartFlag) {
    // The first pass (start flag set) leaves the phase alone: no standing triggers, no line.
    Stage1 s;
    s.b.put16(kScriptPhase, 0).put16(kSubStep, 0).put8(squad_ee::kMissionStart, 1).put8(kScriptStartWord, 9);
    s.b.put32(msgee::kClockFrames, 36030);  // 601 s left: no clock trigger
    Run1 run(s);
    run.ms.stage1_script();
    EXPECT_EQ(run.flags(), std::vector<int>{});
    EXPECT_EQ(run.line(), 0xFFFFu);
    EXPECT_EQ(run.m.read8(squad_ee::kAllHalted), 1u);
    EXPECT_EQ(run.m.read8(kScriptStartWord), 0u);
    // Later passes set 1 and 0 and speak line 1 in either voice.
    run.m.write8(squad_ee::kMissionStart, 0);
    run.m.write32(stage_kit::kVoiceVariant, 1);
    run.ms.stage1_script();
    EXPECT_EQ(run.flags(), (std::vector<int>{0, 1}));
    EXPECT_EQ(run.line(), 1u);
    EXPECT_EQ(run.m.read16(kSubStep), 1u);
    // The end of the opening sets its six triggers, and never 2.
    run.m.write16(kSubStep, 4);
    run.ms.stage1_script();
    EXPECT_EQ(run.flags(), (std::vector<int>{0, 1, 30, 31, 32, 35, 40, 41}));
    EXPECT_EQ(run.m.read16(kScriptPhase), 1u);
    EXPECT_EQ(run.m.read8(squad_ee::kAllHalted), 0u);
}

TEST(Stage1Script, BlastDamagesTheThreeMapPointsOnceThoughItsLineWaits) {
    Stage1 s;
    for (std::uint32_t i = 0; i < 3; ++i) {
        s.b.put_float(0x39C278 + 8 * i, 100.0f + static_cast<float>(i));
        s.b.put_float(0x39C27C + 8 * i, 200.0f + static_cast<float>(i));
    }
    s.b.put8(squad_ee::kMissionStart, 1);
    Run1 run(s);
    std::vector<std::int32_t> damage;
    std::vector<std::string> effects;
    run.r.sim.routines.damage_map_object = [&](Simulation&, std::int32_t d) { damage.push_back(d); };
    run.r.sim.routines.spawn_model_effect = [&](Simulation&, std::int32_t kind, std::int32_t owner, float x, float y,
                                                float z, float yaw) {
        effects.push_back(std::to_string(kind) + "@" + std::to_string(owner) + "," + std::to_string(static_cast<int>(x)) +
                          "," + std::to_string(static_cast<int>(y)) + "," + std::to_string(static_cast<int>(z)) + "," +
                          std::to_string(static_cast<int>(yaw)));
        return 0;
    };
    run.ms.stage1_trigger(0x127158);
    EXPECT_EQ(run.m.read8(0x3A8359), 1u);
    EXPECT_EQ(run.m.read8(0x3A835A), 1u);
    run.m.write8(squad_ee::kMissionStart, 0);
    run.set(18);
    run.set(41);
    run.radio_busy();
    run.ms.stage1_trigger(0x127158);
    run.ms.stage1_trigger(0x127158);
    EXPECT_EQ(damage, (std::vector<std::int32_t>{127, 127, 127}));
    EXPECT_EQ(effects, (std::vector<std::string>{"27@-1,100,0,200,0", "2@-1,100,0,200,0", "28@-1,100,0,200,0",
                                                 "27@-1,101,0,201,0", "2@-1,101,0,201,0", "28@-1,101,0,201,0",
                                                 "27@-1,102,0,202,0", "2@-1,102,0,202,0", "28@-1,102,0,202,0"}));
    EXPECT_EQ(run.m.read16(0x3109A6), 2u);
    EXPECT_EQ(run.m.read32(0x3A888C), 1u);
    EXPECT_EQ(run.m.read16(0x3A8800), 30u);
    EXPECT_EQ(run.m.read16(0x3A8890), 30u);
    EXPECT_EQ(run.m.read8(0x3A8359), 1u) << "its line still waits";
    EXPECT_EQ(run.m.read8(kEpilogueArgument), 0u);
    run.radio_free();
    run.ms.stage1_trigger(0x127158);
    EXPECT_EQ(run.line(), 10u);
    EXPECT_EQ(run.m.read8(0x3A8359), 0u);
    EXPECT_EQ(run.m.read8(kEpilogueArgument), 1u);
    EXPECT_EQ(damage.size(), 3u);
    run.ms.stage1_trigger(0x127158);
    EXPECT_FALSE(run.flag(18));

    // Without triggers 40 and 41 nothing goes off and the line is dropped.
    Stage1 s2;
    Run1 r2(s2);
    std::int32_t hits = 0;
    r2.r.sim.routines.damage_map_object = [&](Simulation&, std::int32_t) { ++hits; };
    r2.m.write8(0x3A8359, 1);
    r2.m.write8(0x3A835A, 1);
    r2.ms.stage1_trigger(0x127158);
    EXPECT_EQ(hits, 0);
    EXPECT_EQ(r2.m.read8(0x3A8359), 0u);
    EXPECT_EQ(r2.line(), 0xFFFFu);
}

TEST(Stage1Script, TargetDownUsesTheFallbackPairOnlyWithoutALastAttacker) {
    struct Case {
        const char* name;
        std::int16_t groups;
        std::uint8_t attacker_group, attacker_member;
        std::array<std::uint8_t, 4> units;
    };
    const Case cases[] = {
        {"last attacker known", 12, 1, 2, {1, 2, 9, 0}},
        {"no last attacker: the pair", 12, 0xFF, 0, {6, 7, 9, 0}},
        {"fewer than 10 records: 0, 0", 9, 1, 2, {0, 0, 9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage1 s(c.groups);
        s.b.put8(0x3A8350, 6).put8(0x3A8351, 7);
        Run1 run(s);
        if (c.groups > 9) {
            run.byte(9, 0, squad_member::kHp, 0);
            run.byte(9, 0, squad_member::kLastAttackerGroup, c.attacker_group);
            run.byte(9, 0, squad_member::kLastAttackerMember, c.attacker_member);
        }
        for (int n : {0, 1, 3, 4, 35}) run.set(n);
        run.ms.stage1_trigger(0x126E70);
        EXPECT_EQ(run.result_units(), c.units);
        EXPECT_EQ(run.bonus(), 0x3Fu);
        EXPECT_EQ(run.flags(), std::vector<int>{5}) << "trigger 5 stays set";
        EXPECT_EQ(run.m.read8(kObjectiveDone), 1u);
        EXPECT_EQ(run.m.read16(kScriptPhase), 99u);
        EXPECT_EQ(run.result_message(), 8u);
    }
    // Group 9's member 0 still up: nothing.
    Stage1 s;
    Run1 run(s);
    run.ms.stage1_trigger(0x126E70);
    EXPECT_EQ(run.bonus(), 0u);
    EXPECT_EQ(run.m.read8(kObjectiveDone), 0u);
}

TEST(Stage1Script, ClosingLineCountsThroughFourLinesAndTheVictorySpeaker) {
    struct Case {
        std::int32_t k;
        std::uint16_t line;
        std::int32_t next;
    };
    for (const Case c : {Case{0, 13, 1}, Case{2, 15, 3}, Case{3, 16, 0}}) {
        Stage1 s;
        s.b.put16(kScriptPhase, 99).put16(kSubStep, 3).put32(kClosingLine, static_cast<std::uint32_t>(c.k));
        Run1 run(s);
        run.ms.stage1_script();
        EXPECT_EQ(run.line(), c.line);
        EXPECT_EQ(static_cast<std::int32_t>(run.m.read32(kClosingLine)), c.next);
        EXPECT_EQ(run.m.read16(kSubStep), 4u);
    }
    // A refused line keeps the counter; the variant byte skips the line.
    Stage1 s;
    s.b.put16(kScriptPhase, 99).put16(kSubStep, 3).put32(kClosingLine, 1);
    Run1 run(s);
    run.radio_busy();
    run.ms.stage1_script();
    EXPECT_EQ(run.m.read32(kClosingLine), 1u);
    EXPECT_EQ(run.m.read16(kSubStep), 3u);
    run.m.write8(kStageVariant, 1);
    run.ms.stage1_script();
    EXPECT_EQ(run.m.read16(kSubStep), 4u);
    EXPECT_EQ(run.m.read32(kClosingLine), 1u);
    // Sub-step 2 waits for the outcome byte.
    run.m.write16(kSubStep, 2);
    run.ms.stage1_script();
    EXPECT_EQ(run.m.read16(kSubStep), 2u);
    // The victory line: 12 with trigger 41, else 11, spoken by group 9's last attacker.
    for (const bool t41 : {false, true}) {
        Stage1 s2;
        s2.b.put16(kScriptPhase, 99).put16(kSubStep, 7);
        Run1 r2(s2);
        r2.byte(9, 0, squad_member::kLastAttackerGroup, 2);
        if (t41) r2.set(41);
        r2.ms.stage1_script();
        EXPECT_EQ(r2.line(), t41 ? 12u : 11u);
        EXPECT_EQ(r2.speaker(), 2u);
        EXPECT_EQ(r2.m.read16(kSubStep), 8u);
    }
}

void run_stage1_cases(std::initializer_list<test::HandlerCase> cases) {
    test::run_handler_cases<Stage1, &MissionSystems::stage1_trigger>(cases, [](Stage1& s) {
        s.b.put8(0x399C20 + 9, 1).put8(0x399C20 + 10, 0);  // group 9 is watched, 10 not
    });
}

TEST(Stage1Script, Triggers) {
    // Trigger 40 set at a frame step of 2, the escort aim timer at `frames`, and the selected squad
    // 1's member `leader` leading it and aiming at the escort (group 10).
    const auto aiming_at_escort = [](Run1& r, std::uint32_t frames, int leader) {
        r.set(40);
        r.r.world.frame_delta = 2;
        r.m.write32(0x3A8354, frames);
        r.m.write16(ee_sound::kSelectedSquad, 1);
        r.leader_aims(1, leader, 10, 0);
    };
    run_stage1_cases({
        {"an enemy targets a player group: the last such group speaks line 2", 0x126B08,
         [](Run1& r) {
             r.set(30);
             for (int g : {8, 10, 11}) test::set_member(r.r.world, g, 1, 2);
             r.byte(8, 1, squad_member::kTargetGroup, 1);
             r.byte(10, 1, squad_member::kTargetGroup, 6);
             r.byte(11, 1, squad_member::kTargetGroup, 7);  // not below 7
         },
         [](Run1& r) {
             EXPECT_EQ(r.m.read16(0x3A8340), 1u);
             EXPECT_EQ(r.m.read16(0x3A8342), 10u);
             EXPECT_EQ(r.line(), 2u);
             EXPECT_EQ(r.speaker(), 10u);
             EXPECT_FALSE(r.flag(30));
         }},
        {"nobody targets: nothing", 0x126B08, [](Run1& r) { r.set(30); },
         [](Run1& r) {
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(30));
         }},
        {"player near cell (138, 279): its group speaks line 3", 0x126BE8,
         [](Run1& r) {
             r.set(31);
             r.r.sim.routines.squad_cell_distance = [](Simulation&, std::int32_t x, std::int32_t z, std::int32_t x2,
                                                       std::int32_t z2) { return x2 == 138 && z2 == 279 && x == 5 && z == 6 ? 35 : 36; };
             test::set_member(r.r.world, 2, 0, 2);
             r.cell(2, 0, 5, 6);
             test::set_member(r.r.world, 1, 0, 2);  // at 36: not within
         },
         [](Run1& r) {
             EXPECT_EQ(r.m.read16(0x3A8344), 1u);
             EXPECT_EQ(r.line(), 3u);
             EXPECT_EQ(r.speaker(), 2u);
             EXPECT_FALSE(r.flag(31));
         }},
        {"group 9 has a target: the target's group speaks", 0x126BE8,
         [](Run1& r) {
             r.set(31);
             r.byte(9, 0, squad_member::kTargetGroup, 1);
         },
         [](Run1& r) {
             EXPECT_EQ(r.line(), 3u);
             EXPECT_EQ(r.speaker(), 1u);
         }},
        {"a watched group targets a player: line 4 arms and starts the clock", 0x126D10,
         [](Run1& r) {
             r.set(32);
             for (int g : {9, 10}) {
                 test::set_member(r.r.world, g, 0, 2);
                 r.byte(g, 0, squad_member::kTargetGroup, 0);
             }
         },
         [](Run1& r) {
             EXPECT_EQ(r.m.read16(0x3A8346), 9u);
             EXPECT_EQ(r.line(), 4u);
             EXPECT_EQ(r.speaker(), 9u);
             EXPECT_FALSE(r.flag(32));
             EXPECT_EQ(r.m.read32(msgee::kClockLimit), 60000u);
             EXPECT_EQ(r.m.read32(msgee::kClockFrames), 36000u);
             EXPECT_EQ(r.m.read8(msgee::kClockEnabled), 1u);
             EXPECT_EQ(r.m.read8(msgee::kClockStarted), 1u);
         }},
        {"the target's member 0 at 1 HP: not down", 0x126E70,
         [](Run1& r) {
             r.set(35);
             r.byte(9, 0, squad_member::kHp, 1);
         },
         [](Run1& r) {
             EXPECT_TRUE(r.flag(35));
             EXPECT_EQ(r.bonus(), 0u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 0u);
         }},
        {"the target's member 0 at 0 HP: won", 0x126E70,
         [](Run1& r) {
             r.set(35);
             r.byte(9, 0, squad_member::kHp, 0);
         },
         [](Run1& r) {
             EXPECT_FALSE(r.flag(35));
             EXPECT_EQ(r.bonus(), 0x3Fu);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
             EXPECT_EQ(r.result_message(), 8u);
         }},
        {"escort leader down: bonus 192 without the epilogue choice", 0x126F68,
         [](Run1& r) {
             r.set(40);
             r.set(41);
             r.rec(10).set<std::uint8_t>(squad_group::kLeader, 1);
             r.byte(10, 1, squad_member::kHp, 0);
         },
         [](Run1& r) {
             EXPECT_FALSE(r.flag(40));
             EXPECT_FALSE(r.flag(41));
             EXPECT_EQ(r.bonus(), 192u);
         }},
        {"escort leader up: nothing", 0x126F68,
         [](Run1& r) {
             r.set(40);
             r.rec(10).set<std::uint8_t>(squad_group::kLeader, 1);
         },
         [](Run1& r) {
             EXPECT_TRUE(r.flag(40));
             EXPECT_EQ(r.bonus(), 0u);
         }},
        {"selected squad's leader aims at the escort 300 frames: line 7", 0x126FE0,
         [&](Run1& r) {
             aiming_at_escort(r, 298, 2);
             r.m.write8(kEpilogueArgument, 1);
             r.rec(10).set<std::uint8_t>(squad_group::kLeader, 0);
         },
         [](Run1& r) {
             EXPECT_EQ(r.line(), 7u);
             EXPECT_EQ(r.speaker(), 1u);
             EXPECT_FALSE(r.flag(40));
             EXPECT_EQ(r.rec(10).u8(squad_member::kUntargetable), 1u);
             EXPECT_EQ(r.bonus(), 192u);
         }},
        {"aimed at the escort 298 frames: not yet", 0x126FE0,
         [&](Run1& r) { aiming_at_escort(r, 296, 2); },
         [](Run1& r) {
             EXPECT_EQ(r.m.read32(0x3A8354), 298u);
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(40));
             EXPECT_EQ(r.bonus(), 0u);
         }},
        {"aim elsewhere: the timer restarts", 0x126FE0,
         [](Run1& r) {
             r.m.write32(0x3A8354, 250);
             r.m.write16(ee_sound::kSelectedSquad, 1);
         },
         [](Run1& r) { EXPECT_EQ(r.m.read32(0x3A8354), 0u); }},
        // The bytes past the third member are other squad data, here reading as an aim at the
        // escort: a leader byte of 3 names no member and the timer restarts.
        {"a leader byte past the third member: no leader, the timer restarts", 0x126FE0,
         [&](Run1& r) { aiming_at_escort(r, 298, 3); },
         [](Run1& r) {
             EXPECT_EQ(r.m.read32(0x3A8354), 0u);
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(40));
         }},
        {"line 9 once while 40 or 41 is set", 0x1270E8,
         [](Run1& r) {
             r.set(14);
             r.set(40);
             r.m.write8(0x3A8358, 1);
         },
         [](Run1& r) {
             EXPECT_EQ(r.line(), 9u);
             EXPECT_EQ(r.m.read8(0x3A8358), 0u);
             EXPECT_TRUE(r.flag(14));
             r.ms.stage1_trigger(0x1270E8);
             EXPECT_FALSE(r.flag(14));
         }},
        {"loss confirmed in play: the failure starts, sub-step 1", 0x127550,
         [](Run1& r) {
             r.m.write8(kOutcomeDecided, 1);
             for (int n : {0, 1, 2}) r.set(n);
         },
         [](Run1& r) {
             EXPECT_EQ(r.flags(), (std::vector<int>{2, 3}));
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
             EXPECT_EQ(r.m.read16(kSubStep), 1u);
             EXPECT_EQ(r.r.sim.mission_mode, 15);
         }},
        {"loss confirmed outside play: sub-step 0", 0x127550,
         [](Run1& r) {
             r.m.write8(kOutcomeDecided, 1);
             r.r.mode(6);
         },
         [](Run1& r) {
             EXPECT_TRUE(r.flag(3));
             EXPECT_EQ(r.m.read16(kSubStep), 0u);
         }},
        {"won already: no loss", 0x127550,
         [](Run1& r) {
             r.m.write8(kOutcomeDecided, 1);
             r.m.write8(kObjectiveDone, 1);
         },
         [](Run1& r) {
             EXPECT_FALSE(r.flag(3));
             EXPECT_EQ(r.m.read16(kScriptPhase), 1u);
         }},
        {"0x1270E0 does nothing and is not reported", 0x1270E0, [](Run1& r) { r.set(33); },
         [](Run1& r) {
             EXPECT_TRUE(r.r.sim.reports().empty());
             EXPECT_EQ(r.flags(), std::vector<int>{33});
         }},
        {"the address after it is reported", 0x1270E4, [](Run1&) {},
         [](Run1& r) { EXPECT_EQ(r.r.not_ported("stage 1 trigger 0x001270E4 not ported"), 1u); }},
    });
}

TEST(Stage1Script, ARearmedClockAndLine9ForEitherEscortTrigger) {
    run_stage1_cases({
        {"a clock already started: the arming sets 36000 frames left", 0x126D10,
         [](Run1& r) {
             r.set(32);
             test::set_member(r.r.world, 9, 0, 2);
             r.byte(9, 0, squad_member::kTargetGroup, 0);
             r.m.write8(msgee::kClockEnabled, 1);
             r.m.write8(msgee::kClockStarted, 1);
             r.m.write32(msgee::kClockFrames, 5);
         },
         [](Run1& r) {
             EXPECT_EQ(r.line(), 4u);
             EXPECT_EQ(r.m.read32(msgee::kClockFrames), 36000u);
         }},
        {"line 9 while only 41 is set", 0x1270E8,
         [](Run1& r) {
             r.set(41);
             r.m.write8(0x3A8358, 1);
         },
         [](Run1& r) {
             EXPECT_EQ(r.line(), 9u);
             EXPECT_EQ(r.m.read8(0x3A8358), 0u);
         }},
    });
}

TEST(Stage1Script, GroupWordsAreReportedOnEveryPass) {
    Stage1 s;
    s.b.put32(kTable1 + 0xF8 + 4 * 3, 0x127600);
    Run1 run(s);
    run.r.sim.run_group_handlers();
    run.r.sim.run_group_handlers();
    EXPECT_EQ(run.r.not_ported("stage 1 group handler 0x00127600 not ported"), 2u);
}

}  // namespace
}  // namespace mr

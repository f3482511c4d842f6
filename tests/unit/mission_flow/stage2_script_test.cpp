// Stage 2's own script: the two main targets, the remaining-time lines, the reminders, the clock
// request, its group scan and every trigger address it knows.
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/flow/stage_script_kit.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/audio/ee_sound.hpp"
#include "tests/unit/mission_flow/stage_script_rig.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace mr {
namespace {

using namespace flow_ee;

// Checks the stage 2 script by setting up a mission state, calling one routine by its address or
// running a whole script pass, and reading back triggers, timers, spoken lines and outcome bytes.
// Values that must exist at start-up go into the Stage2 image before a run is built from it; later
// changes go through the run. Triggers and timer words persist between calls on the same run, so
// tests of several passes depend on their order. A line value of 0xFFFF means that nothing was
// spoken.
constexpr std::uint32_t kTable2 = 0x305E58;
constexpr std::uint32_t kClockRun = 0x3A8368;

// The argument is the number of group records, so the highest valid group is one less. The default
// of 30 covers groups 0 to 29 and so both main targets, 27 and 28; smaller counts are passed to
// test missions that lack them.
struct Stage2 : test::StageScriptImage {
    explicit Stage2(std::int16_t groups = 30) : StageScriptImage(0x02, kTable2, groups) {}
};
using Run2 = test::StageScriptRun;

// Both main targets down: member 0 of group 27 and members 0 and 1 of group 28 are gone.
TEST(Stage2Script, TargetsDownCountsTheTwoMainTargets) {
    // The count decides first: a target whose record does not exist counts as down. With 28
    // records group 27 is the last one, so an active group 27 and a missing group 28 give 1. Group
    // 28 is down when both of its members are gone, so losing one of them still gives 0.
    struct Case {
        const char* name;
        std::int16_t groups;
        bool g27, g28m0, g28m1;  // active
        std::int32_t down;
    };
    const Case cases[] = {
        {"27 records or fewer: both", 27, true, true, true, 2},
        {"all up", 30, true, true, true, 0},
        {"group 27 down", 30, false, true, true, 1},
        {"group 28 half down", 30, true, false, true, 0},
        {"group 28 down", 30, true, false, false, 1},
        {"28 records: group 28 counts as down", 28, true, true, true, 1},
        {"both down", 30, false, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage2 s(c.groups);
        Run2 run(s);
        // State 2 makes a member active. The count is checked before each call so that no member
        // is set in a group the image does not have; members left alone count as down.
        if (c.groups > 27 && c.g27) test::set_member(run.r.world, 27, 0, 2);
        if (c.groups > 28 && c.g28m0) test::set_member(run.r.world, 28, 0, 2);
        if (c.groups > 28 && c.g28m1) test::set_member(run.r.world, 28, 1, 2);
        EXPECT_EQ(run.ms.stage2_targets_down(), c.down);
    }
}

TEST(Stage2Script, BothTargetsWithin1800FramesSetTrigger46Else45) {
    // With a step of one frame, 1799 on the timer still gives trigger 46 and 1800 gives 45, so
    // these two rows pin the border. The row with 100 lies well inside the limit.
    struct Case {
        std::int32_t timer_before;
        int trigger;
    };
    for (const Case c : {Case{1799, 46}, Case{1800, 45}, Case{100, 46}}) {
        SCOPED_TRACE(c.timer_before);
        Stage2 s(27);  // both targets count as down
        Run2 run(s);
        run.r.world.frame_delta = 1;
        run.m.write32(0x3A8380, static_cast<std::uint32_t>(c.timer_before));
        run.m.write32(kClockRun, 1);
        run.set(41);
        run.ms.stage2_trigger(0x127C28);
        EXPECT_EQ(run.line(), 19u);
        EXPECT_FALSE(run.flag(41));
        EXPECT_TRUE(run.flag(c.trigger));
        // The two follow-up triggers exclude each other: they lead to different reminders, and
        // setting both would let both play.
        EXPECT_FALSE(run.flag(c.trigger == 46 ? 45 : 46));
        EXPECT_EQ(run.m.read32(kClockRun), 0u);
    }
    // Time up: the timer runs on, nothing else.
    Stage2 s(27);
    Run2 run(s);
    run.r.world.frame_delta = 2;
    run.set(41);
    run.set(4);
    run.ms.stage2_trigger(0x127C28);
    EXPECT_EQ(run.m.read32(0x3A8380), 2u);
    EXPECT_TRUE(run.flag(41));
    EXPECT_EQ(run.line(), 0xFFFFu);
    // One target left: nothing said.
    Stage2 s2;
    Run2 r2(s2);
    // Group 27 is up and group 28, left inactive, is down, which makes one target. The timer of 5
    // is far below 1800, so the silence comes from the count and not from lateness.
    test::set_member(r2.r.world, 27, 0, 2);
    r2.m.write32(0x3A8380, 5);
    r2.ms.stage2_trigger(0x127C28);
    EXPECT_EQ(r2.line(), 0xFFFFu);
}

TEST(Stage2Script, RemainingTimeLinesPlayOnceThenOnlyClearTheirTrigger) {
    // Each row is one routine with its own pending byte and trigger. The second voice uses the
    // line number just below the first, as in 8 and 7.
    struct Case {
        std::uint32_t routine, pending;
        int trigger;
        std::uint16_t line, second_voice;
    };
    for (const Case c : {Case{0x127A28, 0x3A837C, 8, 8, 7}, Case{0x127A90, 0x3A837D, 7, 10, 9},
                         Case{0x127AF8, 0x3A837E, 6, 12, 11}}) {
        SCOPED_TRACE(c.trigger);
        Stage2 s;
        // The mission start pass arms the pending byte. Without it the routine would have no line
        // to play and would go straight to clearing its trigger.
        s.b.put8(squad_ee::kMissionStart, 1);
        Run2 run(s);
        run.ms.stage2_trigger(c.routine);
        EXPECT_EQ(run.m.read8(c.pending), 1u);
        // The start flag has to be dropped before the next pass, or that pass would be taken for
        // another start and not for normal play.
        run.m.write8(squad_ee::kMissionStart, 0);
        run.set(c.trigger);
        run.ms.stage2_trigger(c.routine);
        EXPECT_EQ(run.line(), c.line);
        EXPECT_TRUE(run.flag(c.trigger)) << "the first pass only speaks";
        run.radio_free();
        // The pending byte is used up by now, so this pass takes the other branch: it clears the
        // trigger and says nothing. The line therefore needs two passes from speaking to finished.
        run.ms.stage2_trigger(c.routine);
        EXPECT_EQ(run.line(), 0xFFFFu) << "played once";
        EXPECT_FALSE(run.flag(c.trigger));
        // The second voice, and a refused line stays pending.
        Stage2 s2;
        // Sets the pending byte directly in place of a start pass. The trigger is not set in this
        // half either, and the line still plays: the routine itself goes by the pending byte.
        s2.b.put32(stage_kit::kVoiceVariant, 1).put8(c.pending, 1);
        Run2 r2(s2);
        // A refused line must not use up the pending byte, because the retry on the next pass
        // depends on it.
        r2.radio_busy();
        r2.ms.stage2_trigger(c.routine);
        EXPECT_EQ(r2.m.read8(c.pending), 1u);
        r2.radio_free();
        r2.ms.stage2_trigger(c.routine);
        EXPECT_EQ(r2.line(), c.second_voice);
        EXPECT_EQ(r2.m.read8(c.pending), 0u);
    }
}

TEST(Stage2Script, GroupScanArmsTheRecordTheWordNamesWhicheverGroupListsIt) {
    Stage2 s;
    // Handler words sit at offset 0xF8 of the table, four bytes per group. The word, not the group
    // holding it, selects the record: 0x128988 is 0x38 above 0x128950, and at 8 bytes per record
    // that is 7 further, from 18 to 25.
    s.b.put32(kTable2 + 0xF8 + 4 * 3, 0x128950);   // record 18
    s.b.put32(kTable2 + 0xF8 + 4 * 9, 0x128988);   // record 25, the last
    // This word is 4 below record 18's, off the 8-byte spacing, so it must be reported and not
    // rounded to a neighbour.
    s.b.put32(kTable2 + 0xF8 + 4 * 10, 0x12894C);  // between two words
    s.b.put32(kTable2 + 0xF8 + 4 * 11, 0x128990);  // beyond the last
    Run2 run(s);
    run.m.write32(kClockRun, 1);
    // The value 7 is a marker that the scan would not write itself. If it is still there
    // afterwards, the listing groups' own records were left alone.
    run.rec(3).set<std::uint8_t>(squad_group::kWeaponsFree, 7);
    run.rec(9).set<std::uint8_t>(squad_group::kWeaponsFree, 7);
    run.r.sim.run_group_handlers();
    // The scan copies the state of the clock request into the record's weapons-free byte: 1 while
    // the clock is asked to run, and 0 after the request is withdrawn below.
    EXPECT_EQ(run.rec(18).u8(squad_group::kWeaponsFree), 1u);
    EXPECT_EQ(run.rec(25).u8(squad_group::kWeaponsFree), 1u);
    EXPECT_EQ(run.rec(3).u8(squad_group::kWeaponsFree), 7u) << "not the listing group's record";
    EXPECT_EQ(run.rec(9).u8(squad_group::kWeaponsFree), 7u);
    EXPECT_EQ(run.r.not_ported("stage 2 group handler 0x0012894C not ported"), 1u);
    EXPECT_EQ(run.r.not_ported("stage 2 group handler 0x00128990 not ported"), 1u);
    run.m.write32(kClockRun, 0);
    run.r.sim.run_group_handlers();
    EXPECT_EQ(run.rec(18).u8(squad_group::kWeaponsFree), 0u);
    // The count rises to 2 because an unknown word is reported on each scan, not just the first
    // time.
    EXPECT_EQ(run.r.not_ported("stage 2 group handler 0x0012894C not ported"), 2u);
}

TEST(Stage2Script, StartArmsTheClockRequestAndTheOpeningNeedsItsSecondLine) {
    Stage2 s;
    // Phase 0 is the opening. The clock request starts at 0 so that the 1 read after the pass can
    // come only from the start handling.
    s.b.put8(squad_ee::kMissionStart, 1).put32(kClockRun, 0).put16(kScriptPhase, 0);
    s.b.put32(msgee::kClockFrames, 36030);
    Run2 run(s);
    run.ms.stage2_script();
    EXPECT_EQ(run.m.read32(kClockRun), 1u);
    EXPECT_EQ(run.m.read8(squad_ee::kAllHalted), 1u);
    EXPECT_EQ(run.flags(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(run.line(), 0xFFFFu) << "the opening step only resets on the first pass";
    run.m.write8(squad_ee::kMissionStart, 0);
    run.m.write16(kSubStep, 3);
    run.m.write32(0x3A839C, 0);
    run.m.write32(stage_kit::kVoiceVariant, 1);
    run.radio_busy();
    run.ms.stage2_script();
    // The step number must not move on while the radio refuses, or the opening line would be lost.
    EXPECT_EQ(run.m.read16(kSubStep), 3u) << "waits for line 4/3";
    run.radio_free();
    run.ms.stage2_script();
    EXPECT_EQ(run.line(), 3u);
    EXPECT_EQ(run.m.read16(kSubStep), 4u);
    // Step 4 arms the triggers of normal play, one pass after the line was accepted. Triggers 0, 1
    // and 2 from the start pass stay set beside them.
    run.ms.stage2_script();
    EXPECT_EQ(run.flags(), (std::vector<int>{0, 1, 2, 30, 35, 40, 50, 51, 52, 53, 54}));
}

TEST(Stage2Script, EndingLines) {
    // Step 3 picks the line for a loss and step 7 the one for a victory. Voice 1 lowers the line
    // number by one, so 36 becomes 35 and the variant's 14 becomes 13.
    struct Case {
        const char* name;
        std::int16_t step;
        std::vector<int> triggers;
        std::uint8_t variant;
        std::int32_t voice;
        std::uint16_t line;  // 0xFFFF: none
    };
    const Case cases[] = {
        {"time up: line 36", 3, {4}, 0, 0, 36},
        {"time up, second voice: 35", 3, {4}, 0, 1, 35},
        {"time up in the variant: 14 - 1", 3, {4}, 1, 1, 13},
        {"closing counter: 31 + k", 3, {}, 0, 0, 33},
        {"variant without time up: at once", 3, {}, 1, 0, 0xFFFF},
        {"victory after both 50 and 54: at once", 7, {50, 54}, 0, 0, 0xFFFF},
        {"victory with 50: 30/29", 7, {50}, 0, 1, 29},
        {"victory otherwise: 23/22", 7, {}, 0, 0, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage2 s;
        // Phase 99 is the ending. The closing counter is 2 in all rows, which gives 31 + 2 = 33
        // where the counter is used; the rows that expect another line or none show that their own
        // condition comes first.
        s.b.put16(kScriptPhase, 99).put16(kSubStep, static_cast<std::uint16_t>(c.step)).put32(kClosingLine, 2);
        s.b.put8(kStageVariant, c.variant).put32(stage_kit::kVoiceVariant, static_cast<std::uint32_t>(c.voice));
        Run2 run(s);
        for (int n : c.triggers) run.set(n);
        run.ms.stage2_script();
        EXPECT_EQ(run.line(), c.line);
        // The step advances in the silent rows too, so an ending without a line cannot get stuck
        // waiting for one.
        EXPECT_EQ(run.m.read16(kSubStep), static_cast<std::uint16_t>(c.step + 1));
    }
}

// Runs the cases on fresh Stage2 images through stage2_trigger: a name, a routine address, a setup
// and a check. The extra callback marks group 12 in a table of 16-bit entries indexed by group, so
// the group 26 routine has a listed target to look at.
void run_stage2_cases(std::initializer_list<test::HandlerCase> cases) {
    test::run_handler_cases<Stage2, &MissionSystems::stage2_trigger>(cases, [](Stage2& s) {
        s.b.put16(0x399C60 + 2 * 12, 1);  // group 12 is a listed target
    });
}

TEST(Stage2Script, Triggers) {
    run_stage2_cases({
        {"a player member west of x 68: its group speaks 6, the clock is armed but not started", 0x127838,
         [](Run2& r) {
             // Trigger 30 hands over to 35 when somebody gets out. Cell x 67 is below 68 and
             // counts, while the member at x 68, z 59 sits just inside both borders, so group 1
             // has to be the speaker.
             r.set(30);
             test::set_member(r.r.world, 1, 2, 2);
             r.cell(1, 2, 67, 10);
             test::set_member(r.r.world, 2, 0, 2);
             r.cell(2, 0, 68, 59);  // neither
         },
         [](Run2& r) {
             EXPECT_EQ(r.m.read16(0x3A8370), 1u);
             EXPECT_EQ(r.speaker(), 1u);
             EXPECT_EQ(r.line(), 6u);
             EXPECT_FALSE(r.flag(30));
             EXPECT_TRUE(r.flag(35));
             EXPECT_EQ(r.m.read32(msgee::kClockLimit), 30000u);
             EXPECT_EQ(r.m.read32(msgee::kClockFrames), 18000u);
             EXPECT_EQ(r.m.read8(msgee::kClockEnabled), 1u);
             EXPECT_EQ(r.m.read8(msgee::kClockStarted), 0u);
         }},
        {"nobody out: nothing", 0x127838,
         [](Run2& r) {
             test::set_member(r.r.world, 0, 0, 2);
             r.cell(0, 0, 68, 59);
         },
         [](Run2& r) { EXPECT_EQ(r.line(), 0xFFFFu); }},
        {"36000 frames: line 15 loses", 0x127960, [](Run2& r) { r.timing(31, 0x3A8374, 35999); },
         [](Run2& r) {
             EXPECT_EQ(r.line(), 15u);
             EXPECT_FALSE(r.flag(31));
             EXPECT_EQ(r.m.read8(kOutcomeDecided), 1u);
         }},
        {"clock request 0 stops the running clock", 0x1279D0,
         [](Run2& r) {
             // The word at 0x3A8378 holds the request last applied. It differs from the new
             // request here, which is what makes the routine act; afterwards the two agree.
             r.m.write32(kClockRun, 0);
             r.m.write32(0x3A8378, 1);
             for (std::uint32_t a : {msgee::kClockEnabled, msgee::kClockStarted, msgee::kClockRunning})
                 r.m.write8(a, 1);
         },
         [](Run2& r) {
             EXPECT_EQ(r.m.read32(0x3A8378), 0u);
             EXPECT_EQ(r.m.read8(msgee::kClockStopped), 1u);
         }},
        {"clock request 1 lets a stopped clock run", 0x1279D0,
         [](Run2& r) {
             // The reverse change: the applied word goes from 0 to 1 and the stopped flag is taken
             // back.
             r.m.write32(kClockRun, 1);
             r.m.write32(0x3A8378, 0);
             for (std::uint32_t a : {msgee::kClockEnabled, msgee::kClockStarted, msgee::kClockStopped})
                 r.m.write8(a, 1);
         },
         [](Run2& r) {
             EXPECT_EQ(r.m.read32(0x3A8378), 1u);
             EXPECT_EQ(r.m.read8(msgee::kClockStopped), 0u);
         }},
        {"out of time: result message 2 and the outcome", 0x127B60,
         [](Run2& r) {
             for (int n : {1, 2}) r.set(n);
         },
         [](Run2& r) {
             EXPECT_EQ(r.flags(), std::vector<int>{});
             EXPECT_EQ(r.result_message(), 2u);
             // 255 stands for no unit. Running out of time has neither an attacker nor a victim to
             // show, so all four bytes are empty.
             EXPECT_EQ(r.result_units(), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
             EXPECT_EQ(r.m.read8(kOutcomeDecided), 1u);
         }},
        {"one target down: 40 to 41", 0x127BC0,
         [](Run2& r) {
             r.set(40);
             // Group 27 is up and group 28 is down, so the count is 1. That one target is enough
             // to move from trigger 40 to 41.
             test::set_member(r.r.world, 27, 0, 2);
         },
         [](Run2& r) { EXPECT_EQ(r.flags(), std::vector<int>{41}); }},
        {"reminder 45 past 3599 frames: line 21 and the clock runs again", 0x127CF8,
         [](Run2& r) { r.timing(45, 0x3A8384, 3599); },
         [](Run2& r) {
             EXPECT_EQ(r.line(), 21u);
             EXPECT_FALSE(r.flag(45));
             EXPECT_EQ(r.m.read32(0x3A8384), 0u);
             EXPECT_EQ(r.m.read32(kClockRun), 1u);
         }},
        {"reminder 46 refused: the timer runs on, the clock runs again", 0x127D70,
         [](Run2& r) {
             // The expected 10800 is 10799 plus one, which shows that this helper runs with a step
             // of one frame. The refused line keeps its trigger and timer for a retry, but the
             // clock request is restored at once.
             r.timing(46, 0x3A8388, 10799);
             r.radio_busy();
         },
         [](Run2& r) {
             EXPECT_TRUE(r.flag(46));
             EXPECT_EQ(r.m.read32(0x3A8388), 10800u);
             EXPECT_EQ(r.m.read32(kClockRun), 1u);
         }},
        {"held out 54000 frames: won with the epilogue choice", 0x127DE8,
         [](Run2& r) {
             for (int n : {0, 1, 2, 50}) r.set(n);
             r.r.world.frame_delta = 1;
             // 53999 plus one frame reaches the 54000 limit. Winning also clears the running
             // triggers 0, 1, 2 and 50, leaving just 5.
             r.m.write32(0x3A838C, 53999);
         },
         [](Run2& r) {
             EXPECT_EQ(r.flags(), std::vector<int>{5});
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
             EXPECT_EQ(r.m.read8(kEpilogueArgument), 1u);
         }},
        {"groups 16 and 18 down: line 25, bonus 256 even when refused", 0x127E68,
         [](Run2& r) {
             r.set(51);
             r.radio_busy();
         },
         [](Run2& r) {
             EXPECT_TRUE(r.flag(51));
             // The bonus is given on the refused pass. The second call below, with the radio free,
             // speaks the line and drops trigger 51, so a refusal delays the line but not the
             // bonus.
             EXPECT_EQ(r.bonus(), 256u);
             r.radio_free();
             r.ms.stage2_trigger(0x127E68);
             EXPECT_EQ(r.line(), 25u);
             EXPECT_FALSE(r.flag(51));
         }},
        {"group 18 still up: nothing", 0x127E68,
         [](Run2& r) {
             r.set(51);
             // One active member, and not the leader, is enough to keep group 18 counted as up.
             test::set_member(r.r.world, 18, 2, 2);
         },
         [](Run2& r) {
             EXPECT_EQ(r.bonus(), 0u);
             EXPECT_EQ(r.line(), 0xFFFFu);
         }},
        {"group 13 down: line 27, bonus 512", 0x127F50, [](Run2& r) { r.set(52); },
         [](Run2& r) {
             EXPECT_EQ(r.line(), 27u);
             EXPECT_EQ(r.bonus(), 512u);
         }},
        {"quiet 300 frames: line 28 to the selected squad", 0x128000,
         [](Run2& r) {
             r.timing(53, 0x3A8390, 299);
             r.m.write16(ee_sound::kSelectedSquad, 2);
         },
         [](Run2& r) {
             EXPECT_EQ(r.line(), 28u);
             EXPECT_EQ(r.speaker(), 2u);
             EXPECT_FALSE(r.flag(53));
         }},
        {"while 51 is set the quiet timer stands", 0x128000,
         [](Run2& r) {
             r.set(51);
             // The timer is one frame short of 300. Reading 299 again shows that it is held while
             // trigger 51 is set, not reset.
             r.m.write32(0x3A8390, 299);
         },
         [](Run2& r) { EXPECT_EQ(r.m.read32(0x3A8390), 299u); }},
        {"group 26 down: won by its last attacker, every listed target down too", 0x128078,
         [](Run2& r) {
             r.set(54);
             r.byte(26, 0, squad_member::kLastAttackerGroup, 2);
             r.byte(26, 0, squad_member::kLastAttackerMember, 1);
         },
         [](Run2& r) {
             EXPECT_EQ(r.bonus(), 0xFFu);
             EXPECT_EQ(r.flags(), std::vector<int>{5});
             // The result units are attacker group, attacker member, victim group and victim
             // member: member 1 of group 2 brought down member 0 of group 26.
             EXPECT_EQ(r.result_units(), (std::array<std::uint8_t, 4>{2, 1, 26, 0}));
             EXPECT_EQ(r.result_message(), 8u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
         }},
        {"a listed target up, group 26 up: nothing", 0x128078,
         [](Run2& r) {
             test::set_member(r.r.world, 12, 1, 2);
             test::set_member(r.r.world, 26, 0, 2);
         },
         [](Run2& r) {
             EXPECT_EQ(r.bonus(), 0u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 0u);
         }},
        {"listed targets down, group 26 up: 0x80 only", 0x128078,
         [](Run2& r) { test::set_member(r.r.world, 26, 0, 2); },
         [](Run2& r) {
             // The listed targets alone are worth 0x80. The case with group 26 down as well gives
             // 0xFF, so the lower seven bits belong to group 26.
             EXPECT_EQ(r.bonus(), 0x80u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 0u);
         }},
        {"win", 0x1282F0,
         [](Run2& r) {
             for (int n : {0, 1, 2, 3, 4, 5}) r.set(n);
         },
         [](Run2& r) {
             EXPECT_EQ(r.flags(), std::vector<int>{});
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
         }},
        {"loss confirmed", 0x128378, [](Run2& r) { r.m.write8(kOutcomeDecided, 1); },
         [](Run2& r) {
             EXPECT_TRUE(r.flag(3));
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
         }},
        {"an address next to a handled one is reported", 0x12837C, [](Run2&) {},
         [](Run2& r) { EXPECT_EQ(r.r.not_ported("stage 2 trigger 0x0012837C not ported"), 1u); }},
    });
}

// These cases start one frame lower than their counterparts above: 35998 plus one is 35999, which
// must stay silent and keep the trigger. Together the pairs fix each limit to the exact frame.
TEST(Stage2Script, TimersStopShortOfTheirLimitsAndTheQuietLineWaitsForBothGroups) {
    run_stage2_cases({
        {"35999 frames: not late yet", 0x127960, [](Run2& r) { r.timing(31, 0x3A8374, 35998); },
         [](Run2& r) {
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(31));
             EXPECT_EQ(r.m.read8(kOutcomeDecided), 0u);
         }},
        {"held out 53999 frames: not yet", 0x127DE8, [](Run2& r) { r.timing(50, 0x3A838C, 53998); },
         [](Run2& r) {
             EXPECT_EQ(r.flags(), std::vector<int>{50});
             EXPECT_EQ(r.m.read8(kObjectiveDone), 0u);
         }},
        {"quiet 299 frames: no line yet", 0x128000, [](Run2& r) { r.timing(53, 0x3A8390, 298); },
         [](Run2& r) {
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(53));
         }},
        {"while 52 is set the quiet timer stands", 0x128000,
         [](Run2& r) {
             r.set(52);
             r.m.write32(0x3A8390, 299);
         },
         [](Run2& r) {
             EXPECT_EQ(r.m.read32(0x3A8390), 299u);
             EXPECT_EQ(r.line(), 0xFFFFu);
         }},
    });
}

}  // namespace
}  // namespace mr

// The own scripts of stages 5, 6 and 0x42: the near form, the convoy's move order and its HP
// bookkeeping, the losses of stage 0x42, and every trigger address they know.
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

// All three tables share the layout of trigger words first and group handler words from + 0xF8,
// and they lie 0x3D0 bytes apart. 0x42 is 66 in decimal, which is where the 66 in the names comes
// from.
constexpr std::uint32_t kTable5 = 0x307168, kTable6 = 0x307538, kTable66 = 0x307908;

// Thirty groups are needed because the group handlers reach group 29.
struct Stage5 : test::StageScriptImage {
    explicit Stage5(std::int16_t groups = 30) : StageScriptImage(0x05, kTable5, groups) {}
};
// Twelve groups cover the convoy in group 8 and its escort in group 9. The tests that look at the
// convoy's command record ask for 26 groups and also set the unit count.
struct Stage6 : test::StageScriptImage {
    explicit Stage6(std::int16_t groups = 12) : StageScriptImage(0x06, kTable6, groups) {}
};
// The stage number is given in hexadecimal, as it is in the reports ("stage 0x42 trigger ...").
struct Stage66 : test::StageScriptImage {
    explicit Stage66(std::int16_t groups = 12) : StageScriptImage(0x42, kTable66, groups) {}
};
using RunS = test::StageScriptRun;

// A near handler looks through the distances from one enemy group to the player's members and
// skips 0 as well as anything beyond its own limit: 80, 35 or 50. The last player group found near
// becomes the speaker. The voice value picks between two lines.
TEST(Stage5Script, NearHandlersIgnoreADistanceOf0AndTakeTheLastNearGroup) {
    struct Case {
        const char* name;
        std::uint32_t routine;
        int trigger, group;
        std::vector<std::array<int, 3>> entries;  // player group, member, distance
        std::int32_t voice;
        std::uint16_t line, speaker;  // line 0xFFFF: none
    };
    const Case cases[] = {
        {"0 is no distance", 0x12DC10, 31, 9, {{0, 0, 0}, {1, 2, 0}}, 0, 0xFFFF, 0},
        {"1 counts", 0x12DC10, 31, 9, {{1, 2, 1}}, 0, 6, 1},
        {"80 counts, 81 not; the last group speaks", 0x12DC10, 31, 9, {{0, 0, 80}, {2, 1, 81}, {1, 0, 50}}, 1, 5, 1},
        {"group 9 within 35", 0x12DD08, 32, 9, {{2, 2, 35}}, 0, 8, 2},
        {"36 is too far", 0x12DD08, 32, 9, {{2, 2, 36}}, 0, 0xFFFF, 0},
        {"group 8 within 50", 0x12DE58, 50, 8, {{0, 1, 50}}, 1, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage5 s;
        s.b.put32(stage_kit::kVoiceVariant, static_cast<std::uint32_t>(c.voice));
        RunS run(s);
        run.set(c.trigger);
        // Distances not listed keep the image's value, and the cases rely on that value not
        // counting as near.
        for (const auto& [i, j, d] : c.entries) run.distance(c.group, i, j, static_cast<std::int16_t>(d));
        run.ms.stage5_trigger(c.routine);
        EXPECT_EQ(run.line(), c.line);
        // The trigger stays set exactly when no line was played, so the handler can try again on a
        // later pass.
        EXPECT_EQ(run.flag(c.trigger), c.line == 0xFFFF);
        // Without a line there is no speaker to compare; the 0 in those rows is only a filler.
        if (c.line != 0xFFFF) {
            EXPECT_EQ(run.speaker(), c.speaker);
        }
    }
}

// One of the nine player members at z 58 is enough for the entry line, while 57 is not far enough.
// A member's state is not asked, so one who went down past the border still counts.
TEST(Stage5Script, EntryLineCountsMembersThatAreNoLongerActive) {
    // The nine cells are written without making any member active, which keeps position and state
    // apart.
    const auto all_north = [](RunS& r) {
        for (int g = 0; g < 3; ++g)
            for (int m = 0; m < 3; ++m) r.cell(g, m, 0, 57);
    };
    // State 1 is a member that is no longer active and 2 one that is; both must give the same
    // line.
    for (const std::uint8_t status : {1, 2}) {
        Stage5 s;
        RunS run(s);
        all_north(run);
        run.set(30);
        test::set_member(run.r.world, 2, 1, status);
        // This has to follow all_north, which would put the member back to 57.
        run.cell(2, 1, 0, 58);
        run.ms.stage5_trigger(0x12DB48);
        EXPECT_EQ(run.line(), 4u) << int{status};
        EXPECT_FALSE(run.flag(30));
    }
    // The counter-check: with all nine at 57 the trigger must stay set.
    Stage5 s;
    RunS run(s);
    run.set(30);
    all_north(run);
    run.ms.stage5_trigger(0x12DB48);
    EXPECT_TRUE(run.flag(30));
}

// The setup of each case runs before the routine and the check after it, on stage 5's image. The
// group handlers are tested separately below, because they are reached through the table and not
// by a direct call.
TEST(Stage5Script, TriggersAndGroupHandlers) {
    test::run_handler_cases<Stage5, &MissionSystems::stage5_trigger>({
        {"group 8 attacked: line 11", 0x12DE00,
         [](RunS& r) {
             r.set(40);
             // Being attacked is read from member 0's attacker group. The next case leaves it at
             // the image's value and expects no line, so that value has to mean no attacker.
             r.byte(8, 0, squad_member::kAttackerGroup, 1);
         },
         [](RunS& r) {
             EXPECT_EQ(r.line(), 11u);
             EXPECT_FALSE(r.flag(40));
         }},
        {"group 8 not attacked: nothing", 0x12DE00, [](RunS& r) { r.set(40); },
         [](RunS& r) { EXPECT_TRUE(r.flag(40)); }},
        {"0x12DE50 does nothing", 0x12DE50, [](RunS& r) { r.set(40); },
         [](RunS& r) {
             EXPECT_TRUE(r.r.sim.reports().empty());
             EXPECT_EQ(r.flags(), std::vector<int>{40});
         }},
        {"group 8 down with group 9 up: 63, won", 0x12DF50,
         [](RunS& r) {
             // These triggers are set so that the win has something to clear. Only 5 may be left,
             // and it is the trigger whose routine then ends the stage.
             for (int n : {0, 1, 3, 4, 51}) r.set(n);
             r.byte(8, 0, squad_member::kHp, 0);
             // The last attacker is used for the result units: attacker 2/2 first, then the victim
             // 8/0.
             r.byte(8, 0, squad_member::kLastAttackerGroup, 2);
             r.byte(8, 0, squad_member::kLastAttackerMember, 2);
         },
         [](RunS& r) {
             EXPECT_EQ(r.bonus(), 63u);
             EXPECT_EQ(r.flags(), std::vector<int>{5});
             EXPECT_EQ(r.result_units(), (std::array<std::uint8_t, 4>{2, 2, 8, 0}));
             EXPECT_EQ(r.result_message(), 8u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
         }},
        {"both down: 1023", 0x12DF50,
         [](RunS& r) {
             r.byte(8, 0, squad_member::kHp, 0);
             // Group 9 being down as well raises the bonus from 63 (0x3F, the six low bits) to
             // 1023 (0x3FF, ten bits), so both groups have to be looked at when the win is
             // decided.
             r.byte(9, 0, squad_member::kHp, 0);
         },
         [](RunS& r) { EXPECT_EQ(r.bonus(), 1023u); }},
        {"group 8 up: nothing", 0x12DF50, [](RunS&) {},
         [](RunS& r) { EXPECT_EQ(r.m.read8(kObjectiveDone), 0u); }},
        {"win", 0x12E338, [](RunS& r) { r.set(5); },
         [](RunS& r) {
             // The win routine uses up trigger 5 and moves the script to phase 99.
             EXPECT_FALSE(r.flag(5));
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
         }},
        {"loss confirmed", 0x12E390, [](RunS& r) { r.m.write8(kOutcomeDecided, 1); },
         [](RunS& r) { EXPECT_TRUE(r.flag(3)); }},
        {"an address next to a handled one is reported", 0x12E394, [](RunS&) {},
         [](RunS& r) { EXPECT_EQ(r.r.not_ported("stage 5 trigger 0x0012E394 not ported"), 1u); }},
    });
    // Group handlers: group 8 released while 32 is clear, groups 26 and 29 while it is set.
    for (const bool t32 : {false, true}) {
        Stage5 s;
        // The handlers sit in the slots of groups 0 to 3, yet the groups they release are 8, 26
        // and 29: the address decides, not the slot. The fourth address is 4 past the third and
        // has no handler, so it has to be reported.
        s.b.put32(kTable5 + 0xF8 + 4 * 0, 0x12E528).put32(kTable5 + 0xF8 + 4 * 1, 0x12E548);
        s.b.put32(kTable5 + 0xF8 + 4 * 2, 0x12E570).put32(kTable5 + 0xF8 + 4 * 3, 0x12E574);
        RunS run(s);
        // All three groups start out waiting, so a release shows as a 0 and a missing one as a 1.
        for (int g : {8, 26, 29}) run.rec(g).set<std::uint8_t>(squad_group::kWaiting, 1);
        if (t32) run.set(32);
        run.r.sim.run_group_handlers();
        EXPECT_EQ(run.rec(8).u8(squad_group::kWaiting), t32 ? 1u : 0u);
        EXPECT_EQ(run.rec(26).u8(squad_group::kWaiting), t32 ? 0u : 1u);
        EXPECT_EQ(run.rec(29).u8(squad_group::kWaiting), t32 ? 0u : 1u);
        EXPECT_EQ(run.r.not_ported("stage 5 group handler 0x0012E574 not ported"), 1u);
    }
}

// Mission start sets a pending word, and the next ordinary pass gives the convoy its order and
// clears the word again. The goal is point 1 of group 8's route, or the stage's own point if the
// group has no route.
TEST(Stage6Script, MoveOrderFallsBackToTheStagePointWithoutARoute) {
    struct Case {
        const char* name;
        bool route;
        std::int32_t goal_x, goal_z;
        std::int16_t heading;
    };
    // A goal is the middle of a cell, cell * 160 + 80: cell 3 gives 560 and cell 10 gives 1680. A
    // heading step is 22.5 degrees cut to a whole number, so 4 gives 90 and -1 gives -22, not -23.
    for (const Case c : {Case{"no route: the point at 0x30BA60", false, 3 * 160 + 80, 4 * 160 + 80, -22},
                         Case{"route: its point 1", true, 10 * 160 + 80, 20 * 160 + 80, 90}}) {
        SCOPED_TRACE(c.name);
        Stage6 s(26);
        s.b.unit_count(27);
        // The point holds x, z and a heading byte at offsets 0, 2 and 4, like a route point. The
        // byte is signed: read as unsigned, 0xFF would be 255 steps and not -1.
        s.b.put16(0x30BA60, 3).put16(0x30BA62, 4).put8(0x30BA64, 0xFF);  // heading step -1
        s.b.put8(squad_ee::kMissionStart, 1);
        RunS run(s);
        // The convoy's command record is 8 * 3 + 0 = 24, three records to a group. The assertion
        // stops the test before the unchecked index below could run past the end.
        ASSERT_GT(run.r.world.commands.size(), 24u);
        World& w = run.r.world;
        // The vector may be too short for group 8, so it is grown first. New entries are -1, which
        // means no route.
        if (w.route_index.size() < 9) w.route_index.resize(9, -1);
        // The 5 matches the id given to the route below, not its place in the list.
        w.route_index[8] = c.route ? 5 : -1;
        if (c.route) {
            WorldRoute route;
            route.id = 5;
            // Point 0 stays blank, so an order that went to the first point instead of point 1
            // would have the wrong goal.
            route.points.resize(2);
            route.points[1].set<std::int16_t>(0, 10);
            route.points[1].set<std::int16_t>(2, 20);
            route.points[1].set<std::int8_t>(4, 4);
            w.routes.push_back(route);
        }
        run.ms.stage6_trigger(0x12EA48);
        EXPECT_EQ(run.m.read32(0x3A8498), 1u);
        // The flag is dropped because a pass with it set only arms the order; the pass after it is
        // the one that moves the convoy.
        run.m.write8(squad_ee::kMissionStart, 0);
        run.ms.stage6_trigger(0x12EA48);
        const CommandRecord& cmd = w.commands[24];
        EXPECT_EQ(cmd.get<std::int32_t>(command_field::kGoalX), c.goal_x);
        EXPECT_EQ(cmd.get<std::int32_t>(command_field::kGoalZ), c.goal_z);
        EXPECT_EQ(cmd.get<std::int16_t>(command_field::kOrderKind), 1);
        EXPECT_EQ(cmd.get<std::int16_t>(command_field::kHeading), c.heading);
        // The route point is 1 in both cases, even where the goal came from the stage's own point.
        EXPECT_EQ(w.current_route_point.at(8), 1);
        EXPECT_EQ(run.m.read32(0x3A8498), 0u);
        // Once only: a later pass leaves the order alone.
        w.commands[24].set<std::int32_t>(command_field::kGoalX, 7);
        // The pending word is 0 by now. If the order were given again, the 7 written into the goal
        // would be overwritten.
        run.ms.stage6_trigger(0x12EA48);
        EXPECT_EQ(w.commands[24].get<std::int32_t>(command_field::kGoalX), 7);
    }
}

// The saved HP is the base for the hurt line, so it is renewed on a pass even when the radio
// refuses the line. The steps below build on one another: 60 is saved first, judged against, then
// replaced by 44.
TEST(Stage6Script, EscortDownSavesTheConvoyHpAcceptedOrNot) {
    Stage6 s;
    RunS run(s);
    run.set(40);
    run.byte(8, 0, squad_member::kHp, 60);
    // A busy radio refuses the line, which separates the save from the acceptance. Trigger 40
    // stays set for another try.
    run.radio_busy();
    run.ms.stage6_trigger(0x12E8D0);
    EXPECT_EQ(run.m.read8(0x3A847C), 60u) << "saved though the line was refused";
    EXPECT_TRUE(run.flag(40));
    // The hurt line compares against the latest save: 60 / 2 = 30 is not yet at least 31.
    run.radio_free();
    run.set(53);
    // Half of the saved 60 is 30. At 31 the convoy is still above half, so nothing is said.
    run.byte(8, 0, squad_member::kHp, 31);
    run.ms.stage6_trigger(0x12EC30);
    EXPECT_TRUE(run.flag(53));
    // At exactly half the line comes, so the limit itself counts as hurt.
    run.byte(8, 0, squad_member::kHp, 30);
    run.ms.stage6_trigger(0x12EC30);
    EXPECT_EQ(run.line(), 18u);
    EXPECT_FALSE(run.flag(53));
    // Accepted: 40 cleared, the six triggers set, and the HP saved again.
    run.radio_free();
    run.byte(8, 0, squad_member::kHp, 44);
    run.ms.stage6_trigger(0x12E8D0);
    EXPECT_EQ(run.line(), 14u);
    EXPECT_FALSE(run.flag(40));
    for (int n : {41, 50, 51, 52, 53, 54}) EXPECT_TRUE(run.flag(n)) << n;
    EXPECT_EQ(run.m.read8(0x3A847C), 44u);
    // With group 9's leader up nothing is saved.
    test::set_member(run.r.world, 9, 0, 2);
    // The HP is changed to 10 so that a save would show; the stored value has to remain 44.
    run.byte(8, 0, squad_member::kHp, 10);
    run.ms.stage6_trigger(0x12E8D0);
    EXPECT_EQ(run.m.read8(0x3A847C), 44u);
}

// The start pass of the whole script gives the convoy its first goal. A convoy at cell 999, 999
// gets none, but the word at 0x3A8478 is cleared in both cases.
TEST(Stage6Script, StartGivesTheConvoyItsFirstOrderUnlessItStandsAt999) {
    for (const bool at_999 : {false, true}) {
        Stage6 s(26);
        s.b.unit_count(27);
        s.b.put8(squad_ee::kMissionStart, 1).put32(0x3A8478, 5);
        RunS run(s);
        if (at_999) run.cell(8, 0, 999, 999);
        // The record is copied before the run, so that the case without an order can compare it
        // byte for byte.
        const CommandRecord before = run.r.world.commands.at(24);
        run.ms.stage6_script();
        const CommandRecord& cmd = run.r.world.commands.at(24);
        if (at_999) {
            EXPECT_EQ(cmd.bytes, before.bytes) << "no order";
        } else {
            // The goal is cell 293, 303: 293 * 160 + 80 = 46960 and 303 * 160 + 80 = 48560. The
            // heading of 45 is two steps of 22.5 degrees.
            EXPECT_EQ(cmd.get<std::int32_t>(command_field::kGoalX), 46960);
            EXPECT_EQ(cmd.get<std::int32_t>(command_field::kGoalZ), 48560);
            EXPECT_EQ(cmd.get<std::int16_t>(command_field::kHeading), 45);
            EXPECT_EQ(cmd.get<std::int16_t>(command_field::kOrderKind), 1);
        }
        EXPECT_EQ(run.m.read32(0x3A8478), 0u);
    }
}

// The opening moves through its sub-steps one pass at a time: the line, the wait for the timer,
// then the change to phase 1, which arms triggers 40 and 45.
TEST(Stage6Script, ShortOpening) {
    Stage6 s;
    s.b.put16(kScriptPhase, 0).put16(kSubStep, 0).put32(0x3A84A4, 50);
    s.b.put32(msgee::kClockFrames, 36030);
    RunS run(s);
    run.r.world.frame_delta = 10;
    run.ms.stage6_script();
    EXPECT_EQ(run.line(), 1u);
    EXPECT_EQ(run.m.read16(kSubStep), 1u);
    EXPECT_EQ(run.m.read32(0x3A84A4), 40u) << "the line leaves the timer counting";
    // Sub-step 2 is written directly to get to the wait. The timer still has 40 frames, so the
    // next pass must not move on.
    run.m.write16(kSubStep, 2);
    run.ms.stage6_script();
    EXPECT_EQ(run.m.read16(kSubStep), 2u) << "waits for the timer";
    // With the timer run out, one pass leads to sub-step 3, and a further one ends the opening.
    run.m.write32(0x3A84A4, 0);
    run.ms.stage6_script();
    EXPECT_EQ(run.m.read16(kSubStep), 3u);
    run.ms.stage6_script();
    EXPECT_EQ(run.m.read16(kScriptPhase), 1u);
    EXPECT_TRUE(run.flag(40));
    EXPECT_TRUE(run.flag(45));
}

// Several of these lines wait on a pending word of their own, which is cleared once the line is
// out, so that it does not repeat. The trigger may outlast that word by a pass.
TEST(Stage6Script, Triggers) {
    test::run_handler_cases<Stage6, &MissionSystems::stage6_trigger>({
        {"past 180 frames: line 21, a 600 s limit, the clock stopped", 0x12E6B8,
         [](RunS& r) {
             r.set(30);
             r.r.world.frame_delta = 0x10001;  // the low 16 bits count
             // The counter is a 16-bit word. The pass adds 1 and gives 181, the first value past
             // 180.
             r.m.write16(0x3A847E, 180);
             // The three clock bytes are on beforehand, so the case begins with a clock that is
             // running and can be stopped.
             for (std::uint32_t a : {msgee::kClockEnabled, msgee::kClockStarted, msgee::kClockRunning})
                 r.m.write8(a, 1);
         },
         [](RunS& r) {
             EXPECT_EQ(r.m.read16(0x3A847E), 181u);
             EXPECT_EQ(r.line(), 21u);
             EXPECT_FALSE(r.flag(30));
             // The limit is kept in hundredths of a second: 600 s * 100 = 60000.
             EXPECT_EQ(r.m.read32(msgee::kClockLimit), 60000u);
             EXPECT_EQ(r.m.read8(msgee::kClockStopped), 1u);
         }},
        {"pending line 5 played, the next pass clears 10", 0x12E728,
         [](RunS& r) {
             r.set(10);
             // The first pass plays the line and clears this word but leaves trigger 10 set. The
             // second pass finds the word clear and takes the trigger away, which is why the check
             // calls the routine once more.
             r.m.write32(0x3A8480, 1);
         },
         [](RunS& r) {
             EXPECT_EQ(r.line(), 5u);
             EXPECT_EQ(r.m.read32(0x3A8480), 0u);
             EXPECT_TRUE(r.flag(10));
             r.ms.stage6_trigger(0x12E728);
             EXPECT_FALSE(r.flag(10));
         }},
        {"pending line 7", 0x12E790,
         [](RunS& r) {
             r.set(6);
             r.m.write32(0x3A8484, 1);
         },
         [](RunS& r) { EXPECT_EQ(r.line(), 7u); }},
        {"30 seconds left: line 9", 0x12E7F8,
         [](RunS& r) {
             r.set(34);
             r.m.write32(0x3A8488, 1);
             // Thirty seconds is the largest remainder that gives the line; the next case has 31
             // and stays silent with the same pending word.
             r.m.write32(kRemainingSeconds, 30);
         },
         [](RunS& r) {
             EXPECT_EQ(r.line(), 9u);
             EXPECT_FALSE(r.flag(34));
             EXPECT_EQ(r.m.read32(0x3A8488), 0u);
         }},
        {"31 seconds left: nothing", 0x12E7F8,
         [](RunS& r) {
             r.m.write32(0x3A8488, 1);
             r.m.write32(kRemainingSeconds, 31);
         },
         [](RunS& r) { EXPECT_EQ(r.line(), 0xFFFFu); }},
        {"time up: line 11 once", 0x12E868,
         [](RunS& r) {
             r.set(4);
             r.m.write32(0x3A848C, 1);
         },
         [](RunS& r) {
             EXPECT_EQ(r.line(), 11u);
             EXPECT_FALSE(r.flag(4));
             EXPECT_EQ(r.m.read32(0x3A848C), 0u);
         }},
        {"convoy engaged: line 3", 0x12E9B0,
         [](RunS& r) {
             r.set(41);
             r.byte(8, 0, squad_member::kStance, 2);
         },
         [](RunS& r) {
             EXPECT_EQ(r.m.read32(0x3A8490), 1u);
             EXPECT_EQ(r.line(), 3u);
             EXPECT_FALSE(r.flag(41));
         }},
        {"0x12EA40 does nothing", 0x12EA40, [](RunS& r) { r.set(41); },
         [](RunS& r) { EXPECT_TRUE(r.r.sim.reports().empty()); }},
        {"move timer past 600: line 15 releases the convoy", 0x12EA48,
         [](RunS& r) {
             // One frame takes the timer to 601, past 600. Accepting the line also takes group 8
             // out of waiting, so the convoy moves off only after it was announced.
             r.timing(50, 0x3A8494, 600);
             r.rec(8).set<std::uint8_t>(squad_group::kWaiting, 1);
         },
         [](RunS& r) {
             EXPECT_EQ(r.line(), 15u);
             EXPECT_FALSE(r.flag(50));
             EXPECT_EQ(r.rec(8).u8(squad_group::kWaiting), 0u);
         }},
        {"convoy fights hard: line 16", 0x12EB40,
         [](RunS& r) {
             r.set(51);
             r.byte(8, 0, squad_member::kTargetGroup, 1);
             // Stance 4 together with a target gives the line. The second case keeps the target
             // and lowers the stance to 3, which shows that the stance decides.
             r.byte(8, 0, squad_member::kStance, 4);
         },
         [](RunS& r) {
             EXPECT_EQ(r.line(), 16u);
             EXPECT_FALSE(r.flag(51));
         }},
        {"engagement 3 is not enough", 0x12EB40,
         [](RunS& r) {
             r.set(51);
             r.byte(8, 0, squad_member::kTargetGroup, 1);
             r.byte(8, 0, squad_member::kStance, 3);
         },
         [](RunS& r) { EXPECT_TRUE(r.flag(51)); }},
        {"convoy within its target's reach: line 17", 0x12EBA0,
         [](RunS& r) {
             r.set(52);
             r.byte(8, 0, squad_member::kTargetGroup, 2);
             r.byte(8, 0, squad_member::kTargetMember, 1);
             r.distance(8, 2, 1, 9);
             // The reach is the target's, not the convoy's. The offset of one member size leads to
             // member 1 of group 2, the convoy's target, and its range of 10 covers the distance
             // of 9.
             r.rec(2).set<std::int16_t>(SquadAiRecord::kMemberSize + squad_member::kRange, 10);
         },
         [](RunS& r) {
             EXPECT_EQ(r.line(), 17u);
             EXPECT_FALSE(r.flag(52));
         }},
        {"convoy down: won, fallback pair", 0x12EC98,
         [](RunS& r) {
             r.byte(8, 0, squad_member::kHp, 0);
             // The convoy has no attacker recorded, so the pair in these two bytes is named,
             // followed by the victim 8/0.
             r.m.write8(0x3A84A0, 1);
             r.m.write8(0x3A84A1, 1);
             for (int n : {0, 54}) r.set(n);
         },
         [](RunS& r) {
             EXPECT_EQ(r.flags(), std::vector<int>{5});
             EXPECT_EQ(r.result_units(), (std::array<std::uint8_t, 4>{1, 1, 8, 0}));
             EXPECT_EQ(r.bonus(), 0x3FFu);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
         }},
        {"win", 0x12F048, [](RunS&) {}, [](RunS& r) { EXPECT_EQ(r.m.read8(kObjectiveDone), 1u); }},
        {"group 3 loses a member: message 12, its attacker in the units", 0x12F0A0,
         [](RunS& r) {
             test::set_member(r.r.world, 3, 0, 2);
             // The last two arguments are the attacker, group 9 member 2. In a loss the result
             // units read victim 3/1 first and then attacker 9/2, the reverse of the order used
             // for a win.
             test::set_member(r.r.world, 3, 1, 1, 9, 2);
             test::set_member(r.r.world, 3, 2, 2);
             for (int n : {0, 1, 2}) r.set(n);
         },
         [](RunS& r) {
             EXPECT_EQ(r.m.read8(kOutcomeDecided), 1u);
             EXPECT_EQ(r.result_message(), 12u);
             EXPECT_EQ(r.result_units(), (std::array<std::uint8_t, 4>{3, 1, 9, 2}));
             EXPECT_EQ(r.flags(), std::vector<int>{3});
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
         }},
        {"group 3 whole: nothing", 0x12F0A0,
         [](RunS& r) {
             // With the three members active nothing may be decided, and the phase stays at the 1
             // the image starts with.
             for (int m = 0; m < 3; ++m) test::set_member(r.r.world, 3, m, 2);
         },
         [](RunS& r) {
             EXPECT_EQ(r.m.read8(kOutcomeDecided), 0u);
             EXPECT_EQ(r.m.read16(kScriptPhase), 1u);
         }},
        {"an address next to a handled one is reported", 0x12F0A4, [](RunS&) {},
         [](RunS& r) { EXPECT_EQ(r.r.not_ported("stage 6 trigger 0x0012F0A4 not ported"), 1u); }},
    });
    Stage6 s;
    // The word goes into group 1's slot. Its address has no handler, so one scan must report it
    // exactly once.
    s.b.put32(kTable6 + 0xF8 + 4 * 1, 0x12F100);
    RunS run(s);
    run.r.sim.run_group_handlers();
    EXPECT_EQ(run.r.not_ported("stage 6 group handler 0x0012F100 not ported"), 1u);
}

// The opening line waits until its timer is past 180 frames and the convoy's start line until
// its timer is past 600: one frame short, neither speaks.
TEST(Stage6Script, TheOpeningAndTheConvoyLinesWaitTheirFullTime) {
    // These cases sit on the limits themselves. Both timers must go past their value, unlike stage
    // 4's start line, which already plays when it reaches 600.
    test::run_handler_cases<Stage6, &MissionSystems::stage6_trigger>({
        {"180 frames: no opening line yet", 0x12E6B8,
         [](RunS& r) {
             r.set(30);
             r.r.world.frame_delta = 1;
             // 179 + 1 = 180, which is not past 180.
             r.m.write16(0x3A847E, 179);
         },
         [](RunS& r) {
             EXPECT_EQ(r.m.read16(0x3A847E), 180u);
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(30));
         }},
        {"move timer at 600: the convoy still waits", 0x12EA48,
         [](RunS& r) {
             // 599 + 1 = 600: the trigger stays set and group 8 stays in waiting.
             r.timing(50, 0x3A8494, 599);
             r.rec(8).set<std::uint8_t>(squad_group::kWaiting, 1);
         },
         [](RunS& r) {
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_TRUE(r.flag(50));
             EXPECT_EQ(r.rec(8).u8(squad_group::kWaiting), 1u);
         }},
    });
}

// The routine counts the active members of the three player groups and compares the count with the
// required number. Any loss decides the outcome; the message is left out only when the downed
// member is number 0 of the squad the player has selected.
TEST(Stage66Script, MemberDownOfTheSelectedSquadsLeaderOpensNoMessageButLoses) {
    struct Case {
        const char* name;
        int group, member;
        std::uint8_t message;
    };
    for (const Case c : {Case{"the selected squad's member 0: no message", 1, 0, 0xFF},
                         Case{"another member: message 6", 1, 2, 6}, Case{"another squad's member 0", 2, 0, 6}}) {
        SCOPED_TRACE(c.name);
        Stage66 s;
        // Nine required members are three groups of three, so a single one down is already a loss.
        s.b.put16(kMembersRequired, 9).put16(ee_sound::kSelectedSquad, 1);
        RunS run(s);
        for (int g = 0; g < 3; ++g)
            for (int m = 0; m < 3; ++m) test::set_member(run.r.world, g, m, 2);
        // This must come after the loop, which would make the member active again. It leaves eight
        // active and records 10/1 as the attacker.
        test::set_member(run.r.world, c.group, c.member, 1, 10, 1);
        for (int n : {0, 1, 2}) run.set(n);
        run.ms.stage66_trigger(0x12F8B8);
        EXPECT_EQ(run.m.read16(kMembersActive), 8u);
        // 0xFF stands for no message. The outcome, the units and the phase are the same with and
        // without one.
        EXPECT_EQ(run.result_message(), c.message);
        // The casts are needed because brace initialisation does not allow an int variable to
        // narrow to a byte.
        EXPECT_EQ(run.result_units(), (std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(c.group),
                                                                   static_cast<std::uint8_t>(c.member), 10, 1}));
        EXPECT_EQ(run.m.read8(kOutcomeDecided), 1u);
        EXPECT_EQ(run.flags(), std::vector<int>{3});
        EXPECT_EQ(run.m.read16(kScriptPhase), 99u);
        EXPECT_EQ(run.m.read16(kSubStep), 0u);
    }
    // An empty slot after the downed member is no downed member: the inactive one is named.
    {
        Stage66 s;
        s.b.put16(kMembersRequired, 9).put16(ee_sound::kSelectedSquad, 0);
        RunS run(s);
        for (int g = 0; g < 3; ++g)
            for (int m = 0; m < 3; ++m) test::set_member(run.r.world, g, m, 2);
        test::set_member(run.r.world, 1, 2, 1, 10, 1);
        // State 0 is an empty slot. It lowers the count to 7 but comes after the downed member in
        // the scan, so naming it would give 2/2 and 11/0 instead of 1/2 and 10/1.
        test::set_member(run.r.world, 2, 2, 0, 11, 0);
        run.ms.stage66_trigger(0x12F8B8);
        EXPECT_EQ(run.m.read16(kMembersActive), 7u);
        EXPECT_EQ(run.result_units(), (std::array<std::uint8_t, 4>{1, 2, 10, 1}));
        EXPECT_EQ(run.result_message(), 6u);
        EXPECT_EQ(run.m.read8(kOutcomeDecided), 1u);
    }
    // All there: nothing; one more active than expected ends the mission as well.
    for (const int active : {2, 3}) {
        SCOPED_TRACE(active);
        Stage66 s;
        // The count is tested for being different, not for being lower. With two required, two
        // active members change nothing, but three end the mission just as a loss would.
        s.b.put16(kMembersRequired, 2);
        RunS run(s);
        test::set_member(run.r.world, 0, 0, 2);
        test::set_member(run.r.world, 2, 2, 2);
        if (active == 3) test::set_member(run.r.world, 1, 1, 2);
        run.ms.stage66_trigger(0x12F8B8);
        EXPECT_EQ(run.m.read8(kOutcomeDecided), active == 3 ? 1u : 0u);
        EXPECT_EQ(run.m.read16(kScriptPhase), active == 3 ? 99u : 1u);
        EXPECT_EQ(run.m.read16(kMembersActive), static_cast<std::uint16_t>(active));
    }
}

// The stage is cleared either way; the player's counters decide only the bonus, 0x3FF or nothing.
TEST(Stage66Script, ClearedWithAndWithoutThePlayerCounters) {
    for (const bool counted : {false, true}) {
        Stage66 s;
        RunS run(s);
        // Six entries in each of three blocks, 36 apart, are zeroed first, so that a value already
        // there cannot earn the bonus.
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t i = 0; i < 6; ++i) test::tally_of(run.r.world).at(0x10 + 36 * k + i) = 0;
        // One entry is enough: 0x14 + 72 is the fifth of the six in the last block, so the check
        // has to reach past the first block and the first entry.
        if (counted) test::tally_of(run.r.world).at(0x14 + 36 * 2) = 1;
        for (int n : {0, 1, 2, 3, 4}) run.set(n);
        run.ms.stage66_trigger(0x12F7B8);
        EXPECT_EQ(run.bonus(), counted ? 0x3FFu : 0u);
        // Triggers 0 to 4 are all cleared and, unlike the wins in stages 5 and 6, trigger 5 is not
        // set: the script goes straight to phase 99.
        EXPECT_EQ(run.flags(), std::vector<int>{});
        EXPECT_EQ(run.m.read16(kScriptPhase), 99u);
        EXPECT_EQ(run.result_message(), 10u);
        // No single unit brought this result about, so all four bytes are 255.
        EXPECT_EQ(run.result_units(), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
        EXPECT_EQ(run.m.read8(kObjectiveDone), 1u);
    }
    Stage66 s;
    RunS run(s);
    // This address is 4 past the handled 0x12F7B8. It must be reported and not taken for its
    // neighbour.
    run.ms.stage66_trigger(0x12F7BC);
    EXPECT_EQ(run.r.not_ported("stage 0x42 trigger 0x0012F7BC not ported"), 1u);
}

// Two separate jobs of the script are covered: in the play phase it clears the loss marks of the
// enemy groups, and at mission start it reports group words it has no handler for.
TEST(Stage66Script, PlayClearsTheEnemyLossMarksAndStartReportsItsGroupWords) {
    Stage66 s;
    s.b.put32(kTable66 + 0xF8 + 4 * 4, 0x12F900);
    s.b.put32(msgee::kClockFrames, 36030);
    RunS run(s);
    // Group 7 is the last one on the player's side, 8 the first enemy and 11 the last of the
    // twelve groups, so both ends of the cleared range are covered.
    for (int g : {7, 8, 11})
        for (int m = 0; m < 3; ++m) run.byte(g, m, squad_member::kLossCounted, 1);
    run.ms.stage66_script();
    for (int g : {8, 11})
        for (int m = 0; m < 3; ++m) EXPECT_EQ(run.rec(g).u8(m * SquadAiRecord::kMemberSize + squad_member::kLossCounted), 0u);
    EXPECT_EQ(run.rec(7).u8(squad_member::kLossCounted), 1u) << "player side untouched";
    EXPECT_EQ(run.r.not_ported("stage 0x42 group handler 0x0012F900 not ported"), 0u) << "reported at start only";
    // Other phases leave the marks.
    run.byte(8, 0, squad_member::kLossCounted, 1);
    // Group 8's mark was set again just before, so a clearing in phase 99 would show.
    run.m.write16(kScriptPhase, 99);
    run.ms.stage66_script();
    EXPECT_EQ(run.rec(8).u8(squad_member::kLossCounted), 1u);
    // The phase is still 99, so the report and the halt hang on the start flag alone. The count
    // goes from 0 to exactly 1.
    run.m.write8(squad_ee::kMissionStart, 1);
    run.ms.stage66_script();
    EXPECT_EQ(run.r.not_ported("stage 0x42 group handler 0x0012F900 not ported"), 1u);
    EXPECT_EQ(run.m.read8(squad_ee::kAllHalted), 1u);
}

}  // namespace
}  // namespace mr

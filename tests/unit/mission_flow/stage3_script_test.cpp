// Stage 3's own script: the retreat, the win by emptied groups, the boss (group 24) handler with
// fewer groups than it needs, the placements and releases, and every trigger address it knows.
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

// Checks the stage 3 script by building a mission state, calling a trigger routine, a group
// handler or a whole script pass, and comparing the triggers, group records, route points and
// outcome bytes that result. Stage3 images hold the state at start-up and runs built from them
// take later changes. Several routines keep a word between passes, such as the retreat order or
// the boss's hold at its route point, so the order of calls within a test matters.
constexpr std::uint32_t kTable3 = 0x3069C8;

// The default of 26 records includes the boss, group 24. Smaller counts are passed where a test
// wants fewer enemy groups or no boss at all.
struct Stage3 : test::StageScriptImage {
    explicit Stage3(std::int16_t groups = 26) : StageScriptImage(0x03, kTable3, groups) {}
};
using Run3 = test::StageScriptRun;

// Members lie one after another at the start of a group record, so member 2's field is at 2 *
// kMemberSize + field. For member 0 this is the plain field offset, which is why some checks use
// the field constant alone.
std::size_t member_field(int m, std::size_t field) { return static_cast<std::size_t>(m) * SquadAiRecord::kMemberSize + field; }

// The retreat is a latch. Group 9's leader going down sets the word at 0x3A83F8, and from then on
// the work is repeated on each pass without asking the first condition again, until a mission
// start clears the word.
TEST(Stage3Script, RetreatKeepsClearingItsTriggersAndOringEveryPass) {
    Stage3 s(12);
    Run3 run(s);
    test::set_member(run.r.world, 9, 0, 2);  // group 9's leader still up: no retreat
    run.set(35);
    run.ms.stage3_trigger(0x12B310);
    EXPECT_EQ(run.m.read32(0x3A83F8), 0u);
    EXPECT_TRUE(run.flag(35));
    EXPECT_EQ(run.bonus(), 0u);
    // Group 9's leader down: line 21 orders the retreat.
    test::set_member(run.r.world, 9, 0, 1);
    run.ms.stage3_trigger(0x12B310);
    EXPECT_EQ(run.line(), 21u);
    EXPECT_EQ(run.m.read32(0x3A83F8), 1u);
    // With 12 records the enemy side is groups 8 to 11. All three members of each group get job 8,
    // the one that the boss cases call withdraw, and the group's two hold bytes are cleared.
    for (int g = 8; g < 12; ++g) {
        for (int m = 0; m < 3; ++m) EXPECT_EQ(run.rec(g).u8(member_field(m, squad_member::kBehaviour)), 8u) << g;
        EXPECT_EQ(run.rec(g).u8(0xB5E), 0u);
        EXPECT_EQ(run.rec(g).u8(squad_group::kFlag2000Off), 0u);
    }
    // Group 7 is the last one below the enemy range, so it catches a loop that starts one group
    // too early.
    EXPECT_EQ(run.rec(7).u8(squad_member::kBehaviour), 0u) << "player-side groups untouched";
    // Once ordered, later passes clear the triggers and set the jobs again even with group 9 back
    // up and the radio refusing.
    test::set_member(run.r.world, 9, 0, 2);
    run.radio_busy();
    // Empties the tally so that the 0x0F read below can come only from the later pass.
    test::tally_of(run.r.world)[0] = 0;
    // Triggers 35, 51, 52, 53 and 41 must be cleared again by the pass. Trigger 40 is set beside
    // them to show that the clearing is selective.
    for (int n : {35, 51, 52, 53, 41, 40}) run.set(n);
    // Undoes part of the retreat in group 10. If the orders were given once and not repeated,
    // these two values would survive the next pass.
    run.rec(10).set<std::uint8_t>(member_field(1, squad_member::kBehaviour), 0);
    run.rec(10).set<std::uint8_t>(0xB5E, 4);
    run.ms.stage3_trigger(0x12B310);
    EXPECT_EQ(run.flags(), std::vector<int>{40});
    EXPECT_EQ(run.bonus(), 0x0Fu);
    EXPECT_EQ(run.rec(10).u8(member_field(1, squad_member::kBehaviour)), 8u);
    EXPECT_EQ(run.rec(10).u8(0xB5E), 0u);
    // The start pass resets the order.
    run.m.write8(squad_ee::kMissionStart, 1);
    run.ms.stage3_trigger(0x12B310);
    EXPECT_EQ(run.m.read32(0x3A83F8), 0u);
}

TEST(Stage3Script, WinByEmptiedGroupOrAtOnceWithEightGroupsOrFewer) {
    // There are two ways to win: no enemy left active at all, or one enemy group at route point 0
    // that has lost a member. Trigger 35 closes the second way.
    struct Case {
        const char* name;
        std::int16_t groups;
        std::function<void(Run3&)> setup;
        bool won;
    };
    const Case cases[] = {
        {"8 groups: no enemy at all", 8, [](Run3&) {}, true},
        {"an enemy active elsewhere, group 10 at point 0 emptied", 12,
         [](Run3& r) {
             test::set_member(r.r.world, 11, 0, 2);
             // State 1 is a member that was there and is now inactive. Members that were not set
             // up do not count as such, which is why the case without this line does not win.
             test::set_member(r.r.world, 10, 2, 1);
             r.r.world.current_route_point.at(10) = 0;
         },
         true},
        {"emptied group not at point 0", 12,
         [](Run3& r) {
             test::set_member(r.r.world, 11, 0, 2);
             test::set_member(r.r.world, 10, 2, 1);
             r.r.world.current_route_point.at(10) = 2;
         },
         false},
        {"group at point 0 with no inactive member", 12,
         [](Run3& r) {
             test::set_member(r.r.world, 11, 0, 2);
             r.r.world.current_route_point.at(10) = 0;
         },
         false},
        {"trigger 35 set: only an empty enemy side wins", 12,
         [](Run3& r) {
             r.set(35);
             // Group 11 stays active so that the empty-side win cannot apply. Group 10 meets the
             // second condition in full, so trigger 35 is what prevents the win.
             test::set_member(r.r.world, 11, 0, 2);
             test::set_member(r.r.world, 10, 2, 1);
             r.r.world.current_route_point.at(10) = 0;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage3 s(c.groups);
        Run3 run(s);
        // Moves all groups away from point 0 first. Otherwise a group that the case does not
        // mention could meet the condition by its default value.
        for (auto& p : run.r.world.current_route_point) p = 1;
        c.setup(run);
        // Running triggers are set so that the win has something to clear. Trigger 1 stands for
        // them in the check: it is gone after a win and still set otherwise.
        for (int n : {0, 1, 2, 4}) run.set(n);
        run.ms.stage3_trigger(0x12BF78);
        EXPECT_EQ(run.m.read8(kObjectiveDone), c.won ? 1u : 0u);
        EXPECT_EQ(run.m.read16(kScriptPhase), c.won ? 99u : 1u);
        EXPECT_EQ(run.flag(1), !c.won);
    }
}

TEST(Stage3Script, BossHandlerInA20GroupMissionChangesNothingAndRaisesNothing) {
    Stage3 s(20);
    // The boss handler works on group 24 whichever group lists it. Listing it under group 2 makes
    // the scan reach it in a mission that has no such record.
    s.b.put32(kTable3 + 0xF8 + 4 * 2, 0x12C518);
    Run3 run(s);
    // Makes sure that the premise holds: route points are stored for existing groups, so an access
    // to entry 24 would be out of range here.
    ASSERT_LT(run.r.world.current_route_point.size(), 25u);
    const std::vector<std::int16_t> points = run.r.world.current_route_point;
    run.m.write32(0x3A841C, 0);
    EXPECT_NO_THROW(run.r.sim.run_group_handlers());
    EXPECT_EQ(run.m.read32(0x3A841C), 0u);
    EXPECT_EQ(run.r.world.current_route_point, points);
    // The handler address is a known one, so it must not be reported either. Doing nothing is the
    // right result for a mission without group 24.
    EXPECT_TRUE(run.r.sim.reports().empty());
}

TEST(Stage3Script, BossEngagesATargetInReachOnceGroup9IsDown) {
    // Engaging, job 1, needs three things at once: the boss at point 0, a target in a player group
    // and a distance below the reach. Distance 5 with reach 6 engages and 6 with 6 does not. In
    // the other rows both checked members get the withdraw job 8.
    struct Case {
        const char* name;
        std::int16_t route_point;
        std::uint8_t target_group;
        std::int16_t distance, reach;
        std::uint8_t job0, job1;  // members 0 and 1's job bytes after
        std::int16_t point_after;
    };
    const Case cases[] = {
        {"at point 0, target in reach: jobs 1", 0, 1, 5, 6, 1, 1, 0},
        {"target out of reach: withdraw", 0, 1, 6, 6, 8, 8, 0},
        {"no target: withdraw", 0, 0xFF, 0, 6, 8, 8, 0},
        {"target beyond the player groups: withdraw", 0, 7, 0, 6, 8, 8, 0},
        {"not at point 0: withdraw, the point stays", 3, 1, 5, 6, 8, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage3 s;
        // Group 9 is not set up in this run, so its leader counts as down, which is the condition
        // for the boss to act at all.
        Run3 run(s);
        run.r.world.current_route_point.at(24) = c.route_point;
        run.rec(24).set<std::uint8_t>(squad_group::kLeader, 0);
        run.byte(24, 0, squad_member::kTargetGroup, c.target_group);
        run.byte(24, 0, squad_member::kTargetMember, 2);
        // Target groups 7 and 0xFF get no distance entry, because the handler must reject them
        // before distance matters.
        if (c.target_group < 3) run.distance(24, c.target_group, 2, c.distance);
        run.rec(24).set<std::int16_t>(squad_member::kRange, c.reach);
        // Job state 5 is reset to 0 when the boss engages, while other states are kept. Member 2
        // starts with 4 to show the second half of that rule.
        run.byte(24, 0, squad_member::kJobState, 5);
        run.byte(24, 2, squad_member::kJobState, 4);
        run.ms.stage3_group_handler(0x12C518);
        EXPECT_EQ(run.rec(24).u8(member_field(0, squad_member::kBehaviour)), c.job0);
        EXPECT_EQ(run.rec(24).u8(member_field(1, squad_member::kBehaviour)), c.job1);
        EXPECT_EQ(run.r.world.current_route_point.at(24), c.point_after);
        // The word records that the boss has been at point 0. It stays 0 in the row at point 3,
        // and so that route point is left alone.
        EXPECT_EQ(run.m.read32(0x3A841C), c.route_point == 0 ? 1u : 0u);
        if (c.job0 == 1) {
            EXPECT_EQ(run.rec(24).u8(member_field(0, squad_member::kJobState)), 0u) << "5 becomes 0";
            EXPECT_EQ(run.rec(24).u8(member_field(2, squad_member::kJobState)), 4u);
        }
    }
    // Group 9's leader up: nothing but the held route point.
    Stage3 s;
    Run3 run(s);
    test::set_member(run.r.world, 9, 0, 2);
    // With the word already at 1, the handler pulls the route point from 4 back to 0. This happens
    // even while group 9's leader is up and the jobs are not touched.
    run.m.write32(0x3A841C, 1);
    run.r.world.current_route_point.at(24) = 4;
    run.ms.stage3_group_handler(0x12C518);
    EXPECT_EQ(run.r.world.current_route_point.at(24), 0);
    EXPECT_EQ(run.rec(24).u8(squad_member::kBehaviour), 0u);
}

TEST(Stage3Script, GroupHandlersPlaceAtStartAndRelease) {
    Stage3 s;
    // Pairs of listing group and handler word. Entries 0 to 5 and 10 place groups, entries 6 to 9
    // release waiting groups, and the last word is 4 past the boss handler and belongs to no
    // routine.
    const std::pair<std::uint32_t, std::uint32_t> words[] = {
        {0, 0x12C458}, {1, 0x12C478}, {2, 0x12C498}, {3, 0x12C4B8}, {4, 0x12C4D8}, {5, 0x12C4F8}, {6, 0x12C390},
        {7, 0x12C3E0}, {8, 0x12C408}, {9, 0x12C430}, {10, 0x12C358}, {11, 0x12C51C},
    };
    for (const auto& [g, w] : words) s.b.put32(kTable3 + 0xF8 + 4 * g, w);
    s.b.put8(squad_ee::kMissionStart, 1);
    Run3 run(s);
    std::vector<std::string> placed;
    // Replaces the placement routine with a recorder that writes group@point. This shows the order
    // of the calls as well as their arguments, without moving anything.
    run.r.sim.routines.place_group_at_route_point = [&](Simulation&, std::int32_t g, std::int32_t p) {
        placed.push_back(std::to_string(g) + "@" + std::to_string(p));
    };
    // Puts the five groups on hold so that a release shows as a change from 1 to 0.
    for (int g : {4, 10, 11, 17, 18}) run.rec(g).set<std::uint8_t>(squad_group::kWaiting, 1);
    run.rec(10).set<std::uint8_t>(squad_group::kFlag2000Off, 1);
    run.set(31);  // no release while 31 is set
    run.ms.stage3_groups();
    // The order follows the listing groups, not the groups placed. Entry 0 places group 12, and
    // group 10 comes last because its word sits in entry 10.
    EXPECT_EQ(placed, (std::vector<std::string>{"12@2", "13@3", "14@1", "15@1", "22@2", "23@1", "10@3"}));
    EXPECT_EQ(run.rec(10).u8(squad_group::kWaiting), 0u) << "group 10's start clears its hold";
    EXPECT_EQ(run.rec(10).u8(squad_group::kFlag2000Off), 0u);
    EXPECT_EQ(run.rec(11).u8(squad_group::kWaiting), 1u);
    // Group 4's release hangs on group 16's leader and not on trigger 31, so it happens in this
    // first pass while group 11 is still held.
    EXPECT_EQ(run.rec(4).u8(squad_group::kWaiting), 0u) << "group 16's leader is not active";
    EXPECT_EQ(run.r.not_ported("stage 3 group handler 0x0012C51C not ported"), 1u);
    // Later passes place nothing and release while 31 is clear.
    run.m.write8(squad_ee::kMissionStart, 0);
    // Trigger 31 was the one thing holding groups 11, 17 and 18. Clearing it lets the next pass
    // release them, with no new placement since the start flag is down.
    run.ms.clear_trigger(31);
    placed.clear();
    run.ms.stage3_groups();
    EXPECT_TRUE(placed.empty());
    for (int g : {11, 17, 18}) EXPECT_EQ(run.rec(g).u8(squad_group::kWaiting), 0u) << g;
}

TEST(Stage3Script, OpeningStartsTheClockWithPlayAndReleasesTheHoldAtStep3) {
    Stage3 s;
    // Starts at step 2 of the opening with the halt still on. The window, camera blend and flash
    // values are set so that, together with mode 3, the step can go on and start play.
    s.b.put16(kScriptPhase, 0).put16(kSubStep, 2).put8(squad_ee::kAllHalted, 1);
    s.b.put8(msgee::kClockEnabled, 1).put32(msgee::kClockLimit, 60000);
    s.b.put8(kWindowState, 0).put_float(msgee::kCameraBlend, 1.0f).put16(kFlashState, 0);
    Run3 run(s);
    run.r.mode(3);
    run.ms.stage3_script();
    // An assertion, because the rest of the test builds on step 3 having been reached. The same
    // pass starts the clock and loads the 120-frame wait.
    ASSERT_EQ(run.m.read16(kSubStep), 3u) << "play started";
    EXPECT_EQ(run.m.read32(0x3A8414), 120u);
    EXPECT_EQ(run.m.read8(msgee::kClockStarted), 1u);
    run.r.mode(5);
    run.m.write16(kSubStep, 3);
    // Skips the wait so that the next pass gets to the line. The full wait has its own test.
    run.m.write32(0x3A8414, 0);
    run.radio_busy();
    run.ms.stage3_script();
    // The halt must be lifted before the radio is asked. If it waited for the line, a busy radio
    // would keep the units frozen.
    EXPECT_EQ(run.m.read8(squad_ee::kAllHalted), 0u) << "released while the line waits";
    EXPECT_EQ(run.m.read16(kSubStep), 3u);
    run.radio_free();
    // Puts the halt back by hand so that later passes can be told apart: the one after this sees
    // it at step 3, and the final one must leave it at 1.
    run.m.write8(squad_ee::kAllHalted, 1);
    run.ms.stage3_script();
    EXPECT_EQ(run.line(), 41u);
    run.m.write8(squad_ee::kAllHalted, 1);
    run.ms.stage3_script();
    EXPECT_EQ(run.m.read16(kScriptPhase), 1u);
    EXPECT_EQ(run.m.read8(squad_ee::kAllHalted), 1u) << "the end leaves the hold alone";
    // The end of the opening arms these triggers for normal play, in the same pass that moves the
    // script to phase 1.
    for (int n : {30, 31, 33, 34, 35, 36, 45, 50, 57, 60}) EXPECT_TRUE(run.flag(n)) << n;
}

// After play starts the opening waits its full 120 frames, counted down by the frame step, before
// its last line: with a step of 1 the line comes on the 120th pass and not before.
TEST(Stage3Script, TheOpeningWaitAfterPlayRunsItsFull120Frames) {
    Stage3 s;
    s.b.put16(kScriptPhase, 0).put16(kSubStep, 3).put32(0x3A8414, 120);
    Run3 run(s);
    run.r.world.frame_delta = 1;
    // Runs 119 passes, which take the wait from 120 down to 1. The step is asserted inside the
    // loop so that a wait ending early names its pass.
    for (int pass = 1; pass < 120; ++pass) {
        run.ms.stage3_script();
        ASSERT_EQ(run.m.read16(kSubStep), 3u) << "pass " << pass;
    }
    EXPECT_EQ(run.m.read32(0x3A8414), 1u);
    EXPECT_EQ(run.line(), 0xFFFFu) << "the last line waits for the end of the wait";
    // The 120th pass counts 1 down to 0 and speaks in that same pass; no extra pass lies between
    // the end of the wait and the line.
    run.ms.stage3_script();
    EXPECT_EQ(run.line(), 41u);
    EXPECT_EQ(run.m.read16(kSubStep), 4u);
}

TEST(Stage3Script, StartSetsTriggers31And60) {
    Stage3 s;
    // The start word is set to a value other than 0 so that the 0 checked below shows that the
    // start pass reset it.
    s.b.put8(squad_ee::kMissionStart, 1).put16(kScriptStartWord, 5);
    Run3 run(s);
    // A fixed random value makes the countdown predictable. For 11 the random part is 2 steps of
    // 60 frames, so the expected total is 3600 + 120 = 3720.
    run.r.sim.routines.squad_random7 = [](Simulation&) { return 11; };
    // Trigger routines sit at the head of the table, one word per trigger, so this is the slot of
    // trigger 41. The countdown is loaded on the start pass although this test does not set
    // trigger 41.
    run.m.write32(kTable3 + 4 * 41, 0x12B4F8);
    run.ms.stage3_script();
    EXPECT_TRUE(run.flag(31));
    EXPECT_TRUE(run.flag(60));
    EXPECT_EQ(run.m.read16(kScriptStartWord), 0u);
    EXPECT_EQ(run.m.read32(0x3A8400), 3600u + 60u * 2u) << "countdown from R = 11";
}

TEST(Stage3Script, Triggers) {
    test::run_handler_cases<Stage3, &MissionSystems::stage3_trigger>({
        {"a player near group 24: trigger 60 and its hold cleared", 0x12AD68,
         [](Run3& r) {
             r.set(60);
             // A distance of 59 is near enough, and the later case with 60 is not. Group 24's hold
             // is released together with the trigger, so both are checked.
             r.near(24, 1, 1, 59);
             r.rec(24).set<std::uint8_t>(squad_group::kWaiting, 1);
         },
         [](Run3& r) {
             EXPECT_FALSE(r.flag(60));
             EXPECT_EQ(r.rec(24).u8(squad_group::kWaiting), 0u);
         }},
        {"a player south of z 219", 0x12AD68,
         [](Run3& r) {
             r.set(60);
             test::set_member(r.r.world, 0, 1, 2);
             r.cell(0, 1, 0, 220);
         },
         [](Run3& r) { EXPECT_FALSE(r.flag(60)); }},
        {"nobody near", 0x12AD68,
         [](Run3& r) {
             r.set(60);
             // Group 9 has a player close by, but nearness is measured from group 24, so this must
             // not clear trigger 60.
             r.near(9, 1, 1, 40);
             r.distance(24, 1, 1, 60);
         },
         [](Run3& r) { EXPECT_TRUE(r.flag(60)); }},
        {"a leader reaches group 3: group 3 speaks 4", 0x12AE98,
         [](Run3& r) {
             r.set(30);
             test::set_member(r.r.world, 9, 0, 2);
             test::set_member(r.r.world, 3, 0, 2);
             // Group 2 is led by member 1 here, and that member is the active one. The routine has
             // to follow the leader field and not assume member 0.
             r.rec(2).set<std::uint8_t>(squad_group::kLeader, 1);
             test::set_member(r.r.world, 2, 1, 2);
             // Gives 9 for any pair of members, so the result depends on which leaders are up and
             // not on where they stand.
             r.r.sim.routines.squad_cell_distance = [](Simulation&, std::int32_t, std::int32_t, std::int32_t,
                                                       std::int32_t) { return 9; };
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 4u);
             EXPECT_EQ(r.speaker(), 3u);
             EXPECT_FALSE(r.flag(30));
         }},
        {"group 9's leader down: trigger 30 cleared silently", 0x12AE98, [](Run3& r) { r.set(30); },
         [](Run3& r) {
             EXPECT_FALSE(r.flag(30));
             EXPECT_EQ(r.line(), 0xFFFFu);
         }},
        {"deep east: line 5", 0x12B070,
         [](Run3& r) {
             r.set(31);
             test::set_member(r.r.world, 2, 2, 2);
             r.cell(2, 2, 221, 136);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 5u);
             EXPECT_FALSE(r.flag(31));
         }},
        {"groups 4 and 5 down: the last with an attacker gives the units", 0x12B150,
         [](Run3& r) {
             r.set(33);
             // The last two arguments are the attacker's group and member. Group 5's member 2 is
             // down without an attacker and is passed over, so member 0 of group 5, brought down
             // by member 1 of group 10, is the last valid entry.
             test::set_member(r.r.world, 4, 1, 1, 9, 2);
             test::set_member(r.r.world, 5, 0, 1, 10, 1);
             test::set_member(r.r.world, 5, 2, 1);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 8u);
             EXPECT_FALSE(r.flag(33));
             EXPECT_EQ(r.result_units(), (std::array<std::uint8_t, 4>{10, 1, 5, 0}));
             EXPECT_EQ(r.m.read8(kOutcomeDecided), 1u);
         }},
        {"group 3's leader down: message 4", 0x12B280, [](Run3& r) { r.set(34); },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 10u);
             // Here the first pair names the lost leader itself, member 0 of group 3, and the
             // second pair is empty.
             EXPECT_EQ(r.result_units(), (std::array<std::uint8_t, 4>{3, 0, 255, 255}));
             EXPECT_EQ(r.result_message(), 4u);
             EXPECT_EQ(r.m.read8(kOutcomeDecided), 1u);
         }},
        {"second wave with trigger 30: 27", 0x12B448,
         [](Run3& r) {
             r.set(30);
             r.set(40);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 27u);
             EXPECT_FALSE(r.flag(40));
             EXPECT_TRUE(r.flag(41));
         }},
        {"second wave without: 25", 0x12B448, [](Run3&) {}, [](Run3& r) { EXPECT_EQ(r.line(), 25u); }},
        {"countdown reaches 0: line 23", 0x12B4F8,
         [](Run3& r) {
             r.set(41);
             r.r.world.frame_delta = 2;
             // A step of 2 takes the countdown from 2 to exactly 0, which already counts as run
             // out.
             r.m.write32(0x3A8400, 2);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 23u);
             EXPECT_FALSE(r.flag(41));
         }},
        {"group 6 up, 10 and 16 down: line 12, 45 to 46, group 10 marked", 0x12B5B0,
         [](Run3& r) {
             r.set(45);
             // Groups 10 and 16 are left unset and so count as down. Group 6 has to be up for the
             // line, which the selected squad speaks.
             test::set_member(r.r.world, 6, 0, 2);
             r.m.write16(ee_sound::kSelectedSquad, 1);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 12u);
             EXPECT_EQ(r.speaker(), 1u);
             EXPECT_FALSE(r.flag(45));
             EXPECT_TRUE(r.flag(46));
             EXPECT_EQ(r.rec(10).u8(squad_group::kFlag2000Off), 1u);
         }},
        {"group 6 held 1800 frames: line 14", 0x12B6C8,
         [](Run3& r) {
             // 1799 plus one frame reaches 1800. Group 6 is held up by member 2 alone, so any
             // active member will do, not just the leader.
             r.timing(46, 0x3A8404, 1799);
             test::set_member(r.r.world, 6, 2, 2);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 14u);
             EXPECT_FALSE(r.flag(46));
         }},
        {"few players left while 60 is set: nothing", 0x12B798,
         [](Run3& r) {
             r.set(36);
             r.set(60);
             r.m.write16(0x3A84D8, 20);
         },
         [](Run3& r) { EXPECT_TRUE(r.flag(36)); }},
        {"more players: line 29", 0x12B798,
         [](Run3& r) {
             r.set(36);
             r.set(60);
             r.m.write16(0x3A84D8, 21);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 29u);
             EXPECT_FALSE(r.flag(36));
         }},
        {"boss targets a player: line 32 even when refused", 0x12B820,
         [](Run3& r) {
             r.set(50);
             r.byte(24, 0, squad_member::kTargetGroup, 2);
             // The routine does not wait for the radio. It clears trigger 50 and sets the word at
             // 0x3A8408 even though the line is refused, so the line is not tried again.
             r.radio_busy();
         },
         [](Run3& r) {
             EXPECT_EQ(r.m.read32(0x3A8408), 1u);
             EXPECT_FALSE(r.flag(50));
         }},
        {"boss target 26..39 away: line 33", 0x12B890,
         [](Run3& r) {
             r.set(51);
             r.byte(24, 0, squad_member::kTargetGroup, 1);
             r.byte(24, 0, squad_member::kTargetMember, 2);
             // 39 is the upper edge of the range and still counts; the next case uses 40 and must
             // keep trigger 51.
             r.distance(24, 1, 2, 39);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 33u);
             EXPECT_FALSE(r.flag(51));
         }},
        {"boss target 40 away: nothing", 0x12B890,
         [](Run3& r) {
             r.set(51);
             r.byte(24, 0, squad_member::kTargetGroup, 1);
             r.distance(24, 1, 0, 40);
         },
         [](Run3& r) { EXPECT_TRUE(r.flag(51)); }},
        {"boss has an enemy in range: line 34", 0x12B910,
         [](Run3& r) {
             r.set(52);
             r.byte(24, 0, squad_member::kEnemyInRange, 1);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 34u);
             EXPECT_FALSE(r.flag(52));
         }},
        {"boss attacked: line 35", 0x12B968,
         [](Run3& r) {
             r.set(53);
             // Group 0 is a real attacker. This guards against reading a zero as no attacker.
             r.byte(24, 0, squad_member::kAttackerGroup, 0);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 35u);
             EXPECT_FALSE(r.flag(53));
         }},
        {"boss within 7 of an active target: line 36", 0x12B9C0,
         [](Run3& r) {
             r.set(54);
             r.byte(24, 0, squad_member::kTargetGroup, 0);
             r.byte(24, 0, squad_member::kTargetMember, 1);
             // The distance of 7 is the edge of the range and is included. The target member has
             // to be active as well.
             r.near(24, 0, 1, 7);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 36u);
             EXPECT_FALSE(r.flag(54));
         }},
        {"boss withdrawing with HP: line 37", 0x12BA60,
         [](Run3& r) {
             r.set(55);
             r.byte(24, 0, squad_member::kBehaviour, 8);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 37u);
             EXPECT_FALSE(r.flag(55));
         }},
        {"boss down: line 38 and 0xF0", 0x12BAC8,
         [](Run3& r) {
             r.set(56);
             // Zero hit points count as down even though the member's record still exists.
             r.byte(24, 0, squad_member::kHp, 0);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 38u);
             EXPECT_FALSE(r.flag(56));
             EXPECT_EQ(r.bonus(), 0xF0u);
         }},
        {"boss gone 120 frames with 35 set: line 39 and 0x300", 0x12BB30,
         [](Run3& r) {
             r.set(35);
             // 119 plus one frame completes the wait of 120. Trigger 35 is set beside 57 because
             // this line belongs to the case where both are set.
             r.timing(57, 0x3A8410, 119);
         },
         [](Run3& r) {
             EXPECT_EQ(r.line(), 39u);
             EXPECT_FALSE(r.flag(57));
             EXPECT_EQ(r.bonus(), 0x300u);
         }},
        {"loss confirmed", 0x12C1B0, [](Run3& r) { r.m.write8(kOutcomeDecided, 1); },
         [](Run3& r) {
             EXPECT_TRUE(r.flag(3));
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
         }},
        {"an address next to a handled one is reported", 0x12C1B4, [](Run3&) {},
         [](Run3& r) { EXPECT_EQ(r.r.not_ported("stage 3 trigger 0x0012C1B4 not ported"), 1u); }},
    });
}

// One frame short of their waits the hold line (1800 frames of group 6) and the boss line (past
// 119 frames) say nothing and keep their triggers.
TEST(Stage3Script, TheHoldAndBossLinesWaitTheirFullTime) {
    struct Short {
        const char* name;
        std::uint32_t routine;
        std::function<void(Run3&)> setup;
        int trigger;
    };
    const Short cases[] = {
        {"group 6 held 1799 frames", 0x12B6C8,
         [](Run3& r) {
             r.set(46);
             // 1798 plus the step of one is 1799, a frame below the limit. Group 6 is up, so time
             // is the only condition not met.
             r.m.write32(0x3A8404, 1798);
             test::set_member(r.r.world, 6, 2, 2);
         },
         46},
        {"boss gone 119 frames", 0x12BB30,
         [](Run3& r) {
             r.set(35);
             r.set(57);
             // 118 becomes 119 in this pass. Trigger 35 is set as in the passing case, which
             // leaves the short wait as the reason for the silence.
             r.m.write32(0x3A8410, 118);
         },
         57},
    };
    for (const Short& c : cases) {
        SCOPED_TRACE(c.name);
        Stage3 s;
        Run3 run(s);
        // Set before the case's setup because these cases write the timer words directly; the step
        // of one frame is what makes the numbers above exact.
        run.r.world.frame_delta = 1;
        c.setup(run);
        run.ms.stage3_trigger(c.routine);
        EXPECT_EQ(run.line(), 0xFFFFu);
        EXPECT_TRUE(run.flag(c.trigger));
    }
}

}  // namespace
}  // namespace mr

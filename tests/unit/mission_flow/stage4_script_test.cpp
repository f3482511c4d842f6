// Stage 4's own script: the progress of the player groups and the releases it drives, the
// placement rows, the timed lines and every trigger address it knows.
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/flow/stage_script_kit.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/mission_flow/stage_script_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace mr {
namespace {

using namespace flow_ee;

// Trigger n's routine word sits at the table's base + 4 * n, and group g's handler word at + 0xF8
// + 4 * g. Trigger 40's word is therefore at 0x306E38 and group 2's at 0x306E98. A test that
// patches a word must use the right half, because the same number names both a trigger and a
// group.
constexpr std::uint32_t kTable4 = 0x306D98;
// The front is one 16-bit word shared by the player groups. The advance flags are 16-bit words
// too, and group 1's lies at kAdvance + 2.
constexpr std::uint32_t kFront = 0x3A8452, kAdvance = 0x3A8458;

// Values that must be there from the start go into the image through s.b before the run is built
// from it. Later changes go through run.m. The group count has to cover the highest group a test
// touches, such as group 33 in the trigger cases.
struct Stage4 : test::StageScriptImage {
    explicit Stage4(std::int16_t groups = 34) : StageScriptImage(0x04, kTable4, groups) {}
};
using Run4 = test::StageScriptRun;

// A handler word is looked up by the group that lists it, but the routine acts on a group of its
// own. Of the thirteen words here ten place a group, two do nothing and one, group 5's, is
// reported. The placed groups are 20 to 30, none of which lists a word.
TEST(Stage4Script, PlacementRowsPlaceTheirOwnGroupWhicheverGroupListsThem) {
    Stage4 s;
    const std::pair<std::uint32_t, std::uint32_t> words[] = {
        {2, 0x12D8C8}, {3, 0x12D8E8}, {4, 0x12D908}, {6, 0x12D928}, {7, 0x12D948},
        {9, 0x12D968}, {10, 0x12D988}, {11, 0x12D9A8}, {12, 0x12D9C8}, {13, 0x12D9E8},
        {14, 0x12DA10}, {15, 0x12DA18}, {5, 0x12D820},
    };
    // For g = 2 this writes 0x306D98 + 0xF8 + 8 = 0x306E98.
    for (const auto& [g, w] : words) s.b.put32(kTable4 + 0xF8 + 4 * g, w);
    s.b.put8(squad_ee::kMissionStart, 1);
    Run4 run(s);
    std::vector<std::string> placed;
    // Replacing the routine records the calls instead of moving units. The lambda holds a
    // reference to placed, which therefore has to stay in scope for both passes.
    run.r.sim.routines.place_group_at_route_point = [&](Simulation&, std::int32_t g, std::int32_t p) {
        placed.push_back(std::to_string(g) + "@" + std::to_string(p));
    };
    run.ms.stage4_groups();
    // The whole vector is compared, so a wrong order, a second placement of the same group or an
    // extra one fails as well as a wrong route point.
    EXPECT_EQ(placed, (std::vector<std::string>{"20@4", "21@4", "22@5", "23@7", "24@5", "26@4", "27@4", "28@4",
                                                "29@4", "30@6"}));
    EXPECT_EQ(run.r.not_ported("stage 4 group handler 0x0012D820 (group 5) not ported"), 1u);
    EXPECT_EQ(run.r.sim.reports().size(), 1u) << "0x12DA10 and 0x12DA18 do nothing";
    // Dropping the start flag must come with emptying the record, or the ten placements of the
    // first pass would still be there and hide the result of the second.
    run.m.write8(squad_ee::kMissionStart, 0);
    placed.clear();
    run.ms.stage4_groups();
    EXPECT_TRUE(placed.empty()) << "only at mission start";
}

// The flag has two thresholds: a member past 179 sets it, it is cleared when no active member is
// past 100, and in between it keeps its value. The gap stops it from flickering when a group moves
// about near one line.
TEST(Stage4Script, ProgressKeepsTheAdvanceFlagBetweenCellZ101And179) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> z;  // active members' cell z
        std::uint16_t before, after;
    };
    // The furthest member decides. In {179, 60} the 179 is past 100, so the 60 does not clear the
    // flag, yet it is not past 179, so nothing sets it either.
    const Case cases[] = {
        {"front past 179: set", {120, 180}, 0, 1},
        {"between 101 and 179: kept set", {101, 179}, 1, 1},
        {"between 101 and 179: kept clear", {150}, 0, 0},
        {"179 is not past: kept clear", {179, 60}, 0, 0},
        {"none past 100: cleared", {100, 20}, 1, 0},
        {"no active member: cleared", {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage4 s;
        Run4 run(s);
        // An empty z list runs this loop zero times and leaves group 1 without an active member,
        // which is the last case.
        for (std::size_t m = 0; m < c.z.size(); ++m) {
            test::set_member(run.r.world, 1, static_cast<int>(m), 2);
            run.cell(1, static_cast<int>(m), 0, c.z[m]);
        }
        // The old value is written beforehand because a kept flag can be told from a set or
        // cleared one only by where it started.
        run.m.write16(kAdvance + 2, c.before);
        run.ms.stage4_progress(1);
        EXPECT_EQ(run.m.read16(kAdvance + 2), c.after);
        EXPECT_EQ(run.m.read16(kScriptStartWord), c.after) << "any advance flag";
    }
}

// The front becomes the larger of its old value and the smallest z among the group's active
// members. Here the members stand at 80 and 60, so the nearest gives 60, which beats the old 50.
TEST(Stage4Script, ProgressRaisesTheFurthestFrontToTheNearestMember) {
    Stage4 s;
    Run4 run(s);
    test::set_member(run.r.world, 2, 0, 2);
    test::set_member(run.r.world, 2, 1, 2);
    // State 1 is not active. If this member's z of 10 counted, the nearest would be 10 and the
    // front would stay at 50.
    test::set_member(run.r.world, 2, 2, 1);
    run.cell(2, 0, 0, 80);
    run.cell(2, 1, 0, 60);
    run.cell(2, 2, 0, 10);  // inactive
    run.m.write16(kFront, 50);
    run.ms.stage4_progress(2);
    EXPECT_EQ(run.m.read16(kFront), 60u);
    // The nearest member is now at 40, below the stored 60, so the word must stay.
    run.cell(2, 1, 0, 40);
    run.ms.stage4_progress(2);
    EXPECT_EQ(run.m.read16(kFront), 60u) << "never lowered";
    // A withdrawing leader counts as no front: 999.
    run.rec(2).set<std::uint8_t>(squad_group::kLeader, 0);
    // The leader index points at member 0, and it is that member's behaviour that counts. The 999
    // goes through the same raising rule: it is above 60, so it replaces it.
    run.byte(2, 0, squad_member::kBehaviour, 8);
    run.ms.stage4_progress(2);
    EXPECT_EQ(run.m.read16(kFront), 999u);
    // Player group 3 does not exist for the progress.
    run.m.write16(kFront, 5);
    // The front was lowered to 5 by hand, so a raise by this call would show. The player groups
    // are 0 to 2.
    run.ms.stage4_progress(3);
    EXPECT_EQ(run.m.read16(kFront), 5u);
}

// The front is raised and then compared in one pass over the group words. Both release checks act
// on the group their address stands for, not on the group whose slot holds it.
TEST(Stage4Script, ReleaseChecksAndProgressHandlersByAddress) {
    Stage4 s;
    s.b.put32(kTable4 + 0xF8 + 4 * 20, 0x12D8B8);  // release check of group 4, listed by group 20
    s.b.put32(kTable4 + 0xF8 + 4 * 21, 0x12D8C0);  // of group 5
    // Slot 19 comes before 20 and 21, so the front is already 80 when the two checks read it.
    // Listed after them, it would leave them comparing against the initial 0.
    s.b.put32(kTable4 + 0xF8 + 4 * 19, 0x12D810);  // progress of player group 1, scanned first
    // The thresholds are 16-bit words picked by the group's route extra value. Group 4 has 3 and
    // reads 70 at 0x3A8466; group 5 has 4 and reads 90 at 0x3A8468.
    s.b.put16(0x3A8460 + 2 * 3, 70).put16(0x3A8460 + 2 * 4, 90);
    Run4 run(s);
    for (int g : {4, 5}) {
        // The leader index and the active member agree on member 1, so both groups have a leader
        // who is up while they wait.
        run.rec(g).set<std::uint8_t>(squad_group::kLeader, 1);
        test::set_member(run.r.world, g, 1, 2);
        run.rec(g).set<std::uint8_t>(squad_group::kWaiting, 1);
    }
    run.rec(4).set<std::int8_t>(squad_group::kRouteExtra, 3);
    run.rec(5).set<std::int8_t>(squad_group::kRouteExtra, 4);
    test::set_member(run.r.world, 1, 0, 2);
    run.cell(1, 0, 0, 80);
    run.m.write16(kFront, 0);
    run.ms.stage4_groups();
    EXPECT_EQ(run.m.read16(kFront), 80u);
    EXPECT_EQ(run.rec(4).u8(squad_group::kWaiting), 0u) << "threshold 70 below the front";
    EXPECT_EQ(run.rec(5).u8(squad_group::kWaiting), 1u) << "threshold 90 not yet";
}

// The timer is zeroed at mission start, grows by the frame delta while its trigger is set, and
// fires once it is past 10799. With a delta of 1 that is the 10800th pass.
TEST(Stage4Script, Slot0TimedLineFires10800FramesAfterItsTrigger) {
    Stage4 s;
    s.b.put32(kTable4 + 4 * 40, 0x12CCB8).put8(squad_ee::kMissionStart, 1).put32(0x3A842C, 500);
    s.b.put32(msgee::kClockFrames, 36030);
    Run4 run(s);
    run.r.world.frame_delta = 1;
    // The start pass clears the stale 500 although trigger 40 is not set yet. Left in place, it
    // would make the line fire 500 frames early.
    run.ms.stage4_trigger(0x12CCB8);
    EXPECT_EQ(run.m.read32(0x3A842C), 0u);
    run.m.write8(squad_ee::kMissionStart, 0);
    run.set(40);
    // After 10799 passes the timer equals its limit, which is not past it, so there is no line and
    // the trigger stays set.
    for (int i = 0; i < 10799; ++i) run.ms.stage4_trigger(0x12CCB8);
    EXPECT_TRUE(run.flag(40));
    EXPECT_EQ(run.line(), 0xFFFFu);
    // The timer reaches 10800. The line is accepted, trigger 40 is cleared and 41 takes over,
    // which is how the timed lines follow one another.
    run.ms.stage4_trigger(0x12CCB8);
    EXPECT_EQ(run.line(), 7u) << "line choice word clear: the first line";
    EXPECT_FALSE(run.flag(40));
    EXPECT_TRUE(run.flag(41));
    // With the line choice word set, the second line.
    Stage4 s2;
    s2.b.put32(0x3A8420, 1).put32(0x3A8430, 1800);
    Run4 r2(s2);
    r2.set(41);
    r2.ms.stage4_trigger(0x12CD48);
    EXPECT_EQ(r2.line(), 10u);
    EXPECT_TRUE(r2.flag(42));
}

TEST(Stage4Script, EachTimedLineFiresOnceItsTimerPassesItsLimit) {
    struct Case {
        std::uint32_t routine;
        int trigger, slot;
        // The limit is the largest timer value that does not fire yet.
        std::int32_t limit;
        std::uint16_t line;  // the first line; the second is one more
    };
    // Slot n's timer is the 32-bit word at 0x3A842C + 4 * n, up to 0x3A843C for slot 4. The first
    // lines are two apart, since the number after each belongs to the second choice.
    const Case cases[] = {{0x12CCB8, 40, 0, 10799, 7}, {0x12CD48, 41, 1, 1799, 9}, {0x12CDD8, 42, 2, 1199, 11},
                          {0x12CE68, 43, 3, 1199, 13}, {0x12CEF8, 44, 4, 2399, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        Stage4 s;
        // Starting 3 below the limit with a delta of 3 lands exactly on it in the first pass. For
        // slot 0 the timer goes 10796, 10799, 10802, and the line comes with the last value. It
        // also shows that the delta is added, not 1 per call.
        s.b.put32(0x3A842C + 4 * static_cast<std::uint32_t>(c.slot), static_cast<std::uint32_t>(c.limit - 3));
        Run4 run(s);
        run.r.world.frame_delta = 3;
        run.set(c.trigger);
        run.ms.stage4_trigger(c.routine);
        EXPECT_EQ(run.m.read32(0x3A842C + 4 * static_cast<std::uint32_t>(c.slot)), static_cast<std::uint32_t>(c.limit));
        EXPECT_EQ(run.line(), 0xFFFFu) << "at its limit: not yet";
        EXPECT_TRUE(run.flag(c.trigger));
        run.ms.stage4_trigger(c.routine);
        EXPECT_EQ(run.line(), c.line);
        EXPECT_FALSE(run.flag(c.trigger));
        EXPECT_TRUE(run.flag(c.trigger + 1));
    }
}

TEST(Stage4Script, StartWork) {
    Stage4 s;
    // The words are filled with 7 so that the start pass has something to clear.
    s.b.put8(squad_ee::kMissionStart, 1).put16(kFront, 7).put16(0x3A8454, 7).put16(kScriptStartWord, 7);
    Run4 run(s);
    run.ms.stage4_script();
    EXPECT_EQ(run.m.read32(0x3A8420), 1u);
    EXPECT_EQ(run.m.read16(kFront), 0u);
    EXPECT_EQ(run.m.read16(0x3A8454), 0u);
    EXPECT_EQ(run.m.read16(kScriptStartWord), 0u);
    EXPECT_EQ(run.m.read8(squad_ee::kAllHalted), 1u);
}

// In phase 99 at sub-step 7, the line depends on whether group 9's member 0 is still up: 17 if so,
// 22 if not.
TEST(Stage4Script, EndingVictoryLine) {
    for (const bool up : {true, false}) {
        Stage4 s;
        s.b.put16(kScriptPhase, 99).put16(kSubStep, 7).put32(stage_kit::kVoiceVariant, 1);
        Run4 run(s);
        if (up) test::set_member(run.r.world, 9, 0, 2);
        run.ms.stage4_script();
        EXPECT_EQ(run.line(), up ? 17u : 22u);
    }
}

// The setup of each case runs before the routine and the check after it. A case names a routine by
// address and calls it directly, so no table word is needed.
TEST(Stage4Script, Triggers) {
    test::run_handler_cases<Stage4, &MissionSystems::stage4_trigger>({
        {"600 frames: line 2, then the five triggers", 0x12C820,
         [](Run4& r) {
             // The pass adds one frame, so 599 becomes 600, and that is enough: this line fires on
             // reaching 600, while the timed lines have to go past their limits.
             r.timing(31, 0x3A8424, 599);
             r.m.write32(0x3A8420, 1);
         },
         [](Run4& r) {
             EXPECT_EQ(r.line(), 2u);
             EXPECT_EQ(r.flags(), (std::vector<int>{32, 33, 34, 36, 40}));
         }},
        {"line 2 refused: retried", 0x12C820,
         [](Run4& r) {
             r.set(31);
             r.m.write32(0x3A8424, 600);
             r.m.write32(0x3A8420, 1);
             // A refused line must leave trigger 31 set and start none of the five that follow;
             // otherwise the line would be lost instead of tried again on the next pass.
             r.radio_busy();
         },
         [](Run4& r) { EXPECT_EQ(r.flags(), std::vector<int>{31}); }},
        {"without the line choice: no line", 0x12C820,
         [](Run4& r) {
             // With the choice word clear, trigger 31 is still used up although nothing is said.
             r.set(31);
             r.m.write32(0x3A8424, 600);
         },
         [](Run4& r) {
             EXPECT_EQ(r.line(), 0xFFFFu);
             EXPECT_FALSE(r.flag(31));
         }},
        {"0x12C8E8 does nothing", 0x12C8E8, [](Run4& r) { r.set(38); },
         [](Run4& r) {
             EXPECT_EQ(r.flags(), std::vector<int>{38});
             EXPECT_TRUE(r.r.sim.reports().empty());
         }},
        {"0x12C970 does nothing", 0x12C970, [](Run4&) {},
         [](Run4& r) { EXPECT_TRUE(r.r.sim.reports().empty()); }},
        {"0x12CCB0 does nothing", 0x12CCB0, [](Run4&) {},
         [](Run4& r) { EXPECT_TRUE(r.r.sim.reports().empty()); }},
        {"32 and 33 clear: line 24", 0x12C9F0, [](Run4& r) { r.set(37); },
         [](Run4& r) {
             EXPECT_EQ(r.line(), 24u);
             EXPECT_FALSE(r.flag(37));
         }},
        {"32 set: nothing", 0x12C9F0,
         [](Run4& r) {
             r.set(37);
             r.set(32);
         },
         [](Run4& r) { EXPECT_TRUE(r.flag(37)); }},
        {"enemy in the west window: line 19, 34 to 35", 0x12CA48,
         [](Run4& r) {
             r.set(34);
             test::set_member(r.r.world, 12, 1, 2);
             // The window test works on the offset from x 76, here 58, which still counts. The
             // enemy is member 1, so it need not be member 0 that enters.
             r.cell(12, 1, 76 + 58, 44);
         },
         [](Run4& r) {
             EXPECT_EQ(r.line(), 19u);
             EXPECT_EQ(r.flags(), std::vector<int>{35});
         }},
        {"enemy left of the window (x 75 wraps): nothing", 0x12CA48,
         [](Run4& r) {
             r.set(34);
             test::set_member(r.r.world, 12, 1, 2);
             // 75 - 76 is -1, which as an unsigned value is huge and falls outside the window, so
             // one comparison covers both edges.
             r.cell(12, 1, 75, 10);
         },
         [](Run4& r) {
             EXPECT_EQ(r.m.read16(0x3A8428), 0u);
             EXPECT_TRUE(r.flag(34));
         }},
        {"enemy in the east window: line 21, the outcome", 0x12CB88,
         [](Run4& r) {
             r.set(35);
             test::set_member(r.r.world, 8, 0, 2);
             r.cell(8, 0, 96, 29);
         },
         [](Run4& r) {
             EXPECT_EQ(r.line(), 21u);
             EXPECT_FALSE(r.flag(35));
             EXPECT_EQ(r.m.read8(kOutcomeDecided), 1u);
         }},
        {"slot 2 past 1199: line 11, 42 to 43", 0x12CDD8, [](Run4& r) { r.timing(42, 0x3A8434, 1199); },
         [](Run4& r) {
             EXPECT_EQ(r.line(), 11u);
             EXPECT_EQ(r.flags(), std::vector<int>{43});
         }},
        {"slot 3 past 1199: line 13", 0x12CE68,
         [](Run4& r) {
             r.set(43);
             r.m.write32(0x3A8438, 1200);
         },
         [](Run4& r) { EXPECT_EQ(r.flags(), std::vector<int>{44}); }},
        {"slot 4 past 2399: line 15", 0x12CEF8,
         [](Run4& r) {
             r.set(44);
             r.m.write32(0x3A843C, 2400);
         },
         [](Run4& r) {
             EXPECT_EQ(r.line(), 15u);
             EXPECT_EQ(r.flags(), std::vector<int>{45});
         }},
        {"held 14400 frames: won", 0x12CF88,
         [](Run4& r) {
             // The hold adds one frame to 14399 and wins at 14400. Winning clears 0, 1, 2 and 45
             // and leaves 5 alone set.
             for (int n : {0, 1, 2, 45}) r.set(n);
             r.r.world.frame_delta = 1;
             r.m.write32(0x3A8440, 14399);
         },
         [](Run4& r) {
             EXPECT_EQ(r.flags(), std::vector<int>{5});
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
         }},
        {"guards down: 0x300 and W", 0x12D308, [](Run4& r) { r.set(5); },
         [](Run4& r) {
             EXPECT_EQ(r.bonus(), 0x300u);
             EXPECT_FALSE(r.flag(5));
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
         }},
        {"a guard up: W without the bits", 0x12D308, [](Run4& r) { test::set_member(r.r.world, 33, 0, 2); },
         [](Run4& r) {
             // Member 0 of group 33 being up costs the bonus bits, but the script still goes to
             // phase 99.
             EXPECT_EQ(r.bonus(), 0u);
             EXPECT_EQ(r.m.read16(kScriptPhase), 99u);
         }},
        {"group 9's leader down: won, fallback pair", 0x12D398,
         [](Run4& r) {
             // No attacker is recorded for group 9, so the pair kept in these two bytes is named
             // instead. The result units read attacker 4/2, then victim 9/0.
             r.m.write8(0x3A8450, 4);
             r.m.write8(0x3A8451, 2);
         },
         [](Run4& r) {
             EXPECT_TRUE(r.flag(5));
             EXPECT_EQ(r.bonus(), 0xFFu);
             EXPECT_EQ(r.result_units(), (std::array<std::uint8_t, 4>{4, 2, 9, 0}));
             EXPECT_EQ(r.result_message(), 8u);
             EXPECT_EQ(r.m.read8(kObjectiveDone), 1u);
         }},
        {"group 9's leader up: nothing", 0x12D398, [](Run4& r) { test::set_member(r.r.world, 9, 0, 2); },
         [](Run4& r) { EXPECT_EQ(r.m.read8(kObjectiveDone), 0u); }},
        {"loss confirmed", 0x12D478, [](Run4& r) { r.m.write8(kOutcomeDecided, 1); },
         [](Run4& r) { EXPECT_TRUE(r.flag(3)); }},
        {"an address next to a handled one is reported", 0x12D47C, [](Run4&) {},
         [](Run4& r) { EXPECT_EQ(r.r.not_ported("stage 4 trigger 0x0012D47C not ported"), 1u); }},
    });
}

// One frame short of 600 frames the start line waits, and of 14400 frames the hold is not won.
TEST(Stage4Script, TheStartLineAndTheHoldWaitTheirFullTime) {
    {
        Stage4 s;
        Run4 run(s);
        // One pass makes this 599, one short of 600, even though the choice word would allow the
        // line.
        run.timing(31, 0x3A8424, 598);
        run.m.write32(0x3A8420, 1);
        run.ms.stage4_trigger(0x12C820);
        EXPECT_EQ(run.line(), 0xFFFFu);
        EXPECT_EQ(run.flags(), std::vector<int>{31});
    }
    Stage4 s;
    Run4 run(s);
    run.r.world.frame_delta = 1;
    for (int n : {0, 1, 2, 45}) run.set(n);
    // 14398 becomes 14399, so the four triggers must survive and the objective stays open.
    run.m.write32(0x3A8440, 14398);
    run.ms.stage4_trigger(0x12CF88);
    EXPECT_EQ(run.flags(), (std::vector<int>{0, 1, 2, 45}));
    EXPECT_EQ(run.m.read8(kObjectiveDone), 0u);
}

}  // namespace
}  // namespace mr

// The unit loop: turns and their roll-back, the stale incoming-shot links, state 21's scale, and
// the generator's draw count beside the seed.
#include "game/machine/simulation.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_stages.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mr {
namespace {

using namespace unit_field;
using test::flag_bit;
using test::UnitRig;

constexpr std::uint32_t kFreeWord = 0x270000;  // an EE word outside every typed record
// The movement step of a moving class-1 unit with a model asks for map object damage (recorded by
// the rig below): a sign that the per-unit steps ran.
constexpr const char* kStepsRan = "fixture map object damage";

bool has_report(const Simulation& sim, const std::string& tail) {
    return std::any_of(sim.reports().begin(), sim.reports().end(), [&](const std::string& r) {
        return r.size() >= tail.size() && r.compare(r.size() - tail.size(), tail.size(), tail) == 0;
    });
}

// A motion start that changes other records, the generator, the sound list, a hit counter and EE,
// and then reports: what a handler that runs into an untranslated path may have done by then.
void start_motion_that_reports(UnitRig& rig) {
    rig.sim->routines.start_motion = [&rig](Simulation& sim, std::int32_t unit, std::uint32_t, std::int32_t) {
        rig.unit(1).set<float>(kX, 999.0f);
        rig.command(1).set<std::int16_t>(command_field::kOrderKind, 8);
        rig.unit(unit).set<std::int16_t>(kSubState, 4);
        sim.seed = sim.seed * 7 + 5;
        ++sim.draw_count;
        sim.sound_requests.push_back(SoundRequest{});
        sim.count_hit("fixture hit");
        sim.memory().write32(kFreeWord, 0xABCD);
        sim.report_not_ported("fixture report", unit);
        return 1;
    };
}

UnitRig moving_class1_rig() {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_word(b, 0, type_param::kMoveClass, 1);
    });
    rig.sim->routines.damage_map_object = [](Simulation& sim, std::int32_t) { sim.count_hit(kStepsRan); };
    return rig;
}

TEST(UnitLoopRollBack, AReportingHandlerKeepsNoChangeOfAnyUnitButTheReportHitsDrawsAndEeWrites) {
    UnitRig rig = moving_class1_rig();
    rig.place(0, 3, 100.0f, 100.0f);  // standing, sub-state 0: starts motion 4
    rig.give_model(0);
    rig.unit(0).set<float>(kSpeed, 1.0f);
    start_motion_that_reports(rig);
    const UnitRecord unit0 = rig.unit(0);
    const UnitRecord unit1 = rig.unit(1);
    const CommandRecord command1 = rig.command(1);
    const std::uint32_t seed = rig.sim->seed;

    rig.run_loop();

    EXPECT_EQ(rig.unit(0).bytes, unit0.bytes);  // also no emitter written
    EXPECT_EQ(rig.unit(1).bytes, unit1.bytes);
    EXPECT_EQ(rig.command(1).bytes, command1.bytes);
    EXPECT_EQ(rig.sim->seed, seed);
    EXPECT_EQ(rig.sim->draw_count, 1u);
    EXPECT_TRUE(rig.sim->sound_requests.empty());
    EXPECT_EQ(rig.hits("fixture hit"), 1u);
    EXPECT_EQ(rig.sim->read32(kFreeWord), 0xABCDu);
    EXPECT_TRUE(has_report(*rig.sim, "unit 0: fixture report"));
    // No per-unit step ran after the handler reported.
    EXPECT_EQ(rig.hits(kStepsRan), 0u);
}

TEST(UnitLoopRollBack, AKeptTurnWritesTheEmitterAndRunsTheSteps) {
    UnitRig rig = moving_class1_rig();
    rig.place(0, 3, 100.0f, 120.0f);
    rig.give_model(0);
    rig.unit(0).set<float>(kSpeed, 1.0f);
    rig.run_loop();
    const UnitRecord& r = rig.unit(0);
    EXPECT_TRUE(rig.sim->reports().empty());
    EXPECT_EQ(r.s16(kSubState), 1);  // the stand's motion started
    EXPECT_LT(r.f32(kX), 100.0f);    // stepped toward waypoint 0 at (0, 0)
    EXPECT_EQ(r.f32(kEmitter + 0), r.f32(kX));
    EXPECT_EQ(r.f32(kEmitter + 4), r.f32(kY));
    EXPECT_EQ(r.f32(kEmitter + 8), r.f32(kZ));
    EXPECT_EQ(r.f32(kEmitter + 12), 1.0f);
    EXPECT_EQ(rig.hits(kStepsRan), 1u);
    EXPECT_EQ(rig.hits("FUN_00183920 effect handles"), 1u);
}

TEST(UnitLoopRollBack, AReportFromALaterStepRollsTheTurnBack) {
    // A walking class-1 type with a model damages map objects in its movement step, after the
    // handler; a report there undoes the whole turn.
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_word(b, 0, type_param::kMoveClass, 1);
    });
    rig.place(0, 3, 100.0f, 100.0f);
    rig.give_model(0);
    rig.unit(0).set<std::int16_t>(kSubState, 1);
    rig.unit(0).set<float>(kSpeed, 1.0f);
    rig.unit(0).set<float>(kWaypointX, 150.0f);
    rig.unit(0).set<float>(kWaypointZ, 100.0f);
    int damage_calls = 0;
    rig.sim->routines.damage_map_object = [&](Simulation& sim, std::int32_t) {
        ++damage_calls;
        sim.report_not_ported("fixture damage", 0);
    };
    const UnitRecord before = rig.unit(0);

    rig.run_loop();

    EXPECT_EQ(damage_calls, 1);
    EXPECT_EQ(rig.unit(0).bytes, before.bytes);  // sub-state 2 and the step undone
    EXPECT_TRUE(has_report(*rig.sim, "unit 0: fixture damage"));
}

TEST(UnitLoopRollBack, AReportingTurnIsRolledBackAfterTheListIsFull) {
    UnitRig rig;
    for (std::size_t i = 0; i < kMaxReports; ++i) rig.sim->report_not_ported("earlier", -1);
    rig.place(0, 3, 100.0f, 100.0f);
    rig.give_model(0);
    start_motion_that_reports(rig);
    const UnitRecord unit1 = rig.unit(1);

    rig.run_loop();

    EXPECT_EQ(rig.sim->reports().size(), kMaxReports);
    EXPECT_EQ(rig.sim->report_count(), kMaxReports + 1);
    EXPECT_EQ(rig.unit(1).bytes, unit1.bytes);
    EXPECT_EQ(rig.unit(0).s16(kSubState), 0);
    EXPECT_TRUE(rig.sim->sound_requests.empty());
}

TEST(UnitLoopRollBack, AnInactiveUnitWhoseOrdersReportGetsNoHandlerAndNoRollBack) {
    UnitRig rig;
    // State 0 with a reset pending (order kind 2, aux -3) and flag B bit 45: the orders report.
    rig.unit(0).set<std::uint64_t>(kFlagsB, std::uint64_t{1} << 45);
    rig.command(0).set<std::int16_t>(command_field::kOrderKind, 2);
    rig.aux(0).set<std::int16_t>(aux_field::kStatus, -3);
    // The unit's turn changes nothing before the report; a unit after it is kept as usual.
    rig.place(1, 3, 60.0f, 60.0f);

    rig.run_loop();

    EXPECT_TRUE(has_report(*rig.sim, "unit 0: FUN_00190d88 reset (command 2, aux -3)"));
    EXPECT_FALSE(has_report(*rig.sim, "unit 0: unit state 0 handler"));
    EXPECT_EQ(rig.sim->reports().size(), 1u);
    EXPECT_EQ(rig.unit(0).f32(kEmitter + 12), 0.0f);  // the turn ended before the emitter
    EXPECT_EQ(rig.unit(1).f32(kEmitter + 12), 1.0f);
}

TEST(UnitLoopRollBack, TheNextUnitStartsFromTheRestoredRecords) {
    UnitRig rig;
    rig.place(0, 3, 100.0f, 100.0f);
    rig.give_model(0);
    start_motion_that_reports(rig);
    rig.place(1, 3, 200.0f, 200.0f);
    std::vector<float> seen_x;
    const auto reporting = rig.sim->routines.start_motion;
    rig.sim->routines.start_motion = [&](Simulation& sim, std::int32_t unit, std::uint32_t i,
                                         std::int32_t m) {
        if (unit == 0) return reporting(sim, unit, i, m);
        seen_x.push_back(rig.unit(1).f32(kX));
        return 1;
    };
    rig.give_model(1);

    rig.run_loop();

    ASSERT_EQ(seen_x.size(), 1u);
    EXPECT_EQ(seen_x[0], 200.0f);  // not the 999 unit 0's turn wrote
    EXPECT_EQ(rig.unit(1).s16(kSubState), 1);
}

TEST(UnitLoopStates, StateWithoutAHandlerReportsAndStateTwentyOneEasesItsScale) {
    struct Case {
        std::int16_t state;
        float scale;
        float scale_after;
        const char* report;  // null: none
        std::int32_t motion;  // the motion started, -1 none
    };
    const Case cases[] = {
        {21, 0.5f, 0.6f, nullptr, -1},
        {21, -1.0f, 2.0f, nullptr, -1},
        {21, 1.5f, 1.4f, nullptr, -1},
        {21, 1.0f, 1.0f, nullptr, 19},  // settled: the stand-up's first motion
        {2, 1.0f, 1.0f, "unit 0: unit state 2 handler", -1},
        {76, 1.0f, 1.0f, "unit 0: unit state 76 handler", -1},
        {90, 1.0f, 1.0f, "unit 0: unit state 90 handler", -1},
        {53, 1.0f, 1.0f, "unit 0: unit state 53 handler", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.scale);
        UnitRig rig;  // frame step 2
        rig.place(0, c.state, 100.0f, 100.0f);
        rig.give_model(0);
        rig.unit(0).set<float>(kScale, c.scale);
        rig.run_loop();
        EXPECT_NEAR(rig.unit(0).f32(kScale), c.scale_after, 1e-6f);
        if (c.report != nullptr) {
            EXPECT_TRUE(has_report(*rig.sim, c.report));
        } else {
            EXPECT_TRUE(rig.sim->reports().empty());
            EXPECT_EQ(rig.unit(0).s16(kState), c.state);
        }
        bool started = false;
        for (const auto& [unit, motion] : rig.motions) started = started || (unit == 0 && motion == c.motion);
        EXPECT_EQ(started, c.motion >= 0);
    }
}

// The dispatch table of action states, every row: one unit in each state from 1 to 79 and one in
// state 90, all in one loop. A state of a row reaches its handler (whatever that handler then
// reports); a state without one reports "unit state N handler".
TEST(UnitLoopStates, EveryStateOfTheDispatchTableReachesItsHandler) {
    const struct {
        const char* handler;
        std::vector<std::int16_t> states;
    } rows[] = {
        {"place", {1, 22}},
        {"stand", {3}},
        {"step move", {4, 5, 6, 7}},
        {"move", {8}},
        {"action", {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 74, 75, 77}},
        {"stance", {20, 66}},
        {"scale, then stand up", {21}},
        {"stand up", {67}},
        {"wreck", {68, 69, 70, 71, 72, 73}},
        {"turn-about jump", {23, 24, 25}},
        {"knocked down", {26}},
        {"stagger", {27, 28}},
        {"destroyed", {31, 32, 33, 34, 37}},
        {"melee knockout", {35, 36}},
        {"wreck wait", {38}},
        {"hit reaction", {39, 40, 41}},
        {"hit reaction stance", {42, 43, 44}},
        {"chain caught", {45, 46, 47}},
        {"removed", {52}},
        {"melee struck", {54}},
        {"fire stance", {55, 56, 57}},
        {"melee strike", {58, 61, 62}},
        {"melee recover", {59}},
        {"melee held", {60}},
        {"melee pounce", {64}},
        {"melee rush", {65}},
    };
    std::vector<const char*> handler_of(91, nullptr);
    for (const auto& row : rows)
        for (const std::int16_t s : row.states) handler_of[static_cast<std::size_t>(s)] = row.handler;
    std::vector<std::int16_t> states;
    for (std::int16_t s = 1; s <= 79; ++s) states.push_back(s);
    states.push_back(90);

    UnitRig rig(static_cast<std::int16_t>(states.size()));
    for (std::size_t i = 0; i < states.size(); ++i) {
        const int unit = static_cast<int>(i);
        rig.place(unit, states[i], 100.0f + 50.0f * static_cast<float>(i % 8),
                  100.0f + 50.0f * static_cast<float>(i / 8));
    }
    rig.run_loop();
    for (std::size_t i = 0; i < states.size(); ++i) {
        const std::int16_t s = states[i];
        const char* handler = handler_of[static_cast<std::size_t>(s)];
        SCOPED_TRACE(testing::Message() << "state " << s << ": " << (handler != nullptr ? handler : "none"));
        const std::string report =
            "unit " + std::to_string(i) + ": unit state " + std::to_string(s) + " handler";
        EXPECT_EQ(has_report(*rig.sim, report), handler == nullptr);
    }
}

// States 31..34 are a destruction on the ground and 37 one afloat: after its collapse a unit
// destroyed afloat and still off the ground keeps its vertical motion (flag B bit 41) and falls and
// spins; one destroyed on the ground loses it and is held on the ground (bit 32).
TEST(UnitLoopStates, StateThirtySevenIsTheDestructionAfloat) {
    const struct {
        std::int16_t state;
        bool falls;
    } cases[] = {{31, false}, {34, false}, {37, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        UnitRig rig;
        rig.place(0, c.state, 100.0f, 100.0f);
        rig.unit(0).set<std::int16_t>(kSubState, 1);  // past its collapse, burning or falling
        rig.unit(0).set<std::uint64_t>(kFlagsB, flag_bit(41));
        rig.unit(0).set<float>(kY, -100.0f);  // off the ground (at -50 on this map): the fall goes on
        const float yaw = rig.unit(0).f32(kYaw);
        rig.run_loop();
        EXPECT_FALSE(has_report(*rig.sim, "unit 0: unit state " + std::to_string(c.state) + " handler"));
        const std::uint64_t flags = rig.unit(0).get<std::uint64_t>(kFlagsB);
        EXPECT_EQ((flags & flag_bit(41)) != 0, c.falls);
        EXPECT_EQ((flags & flag_bit(32)) != 0, !c.falls);
        EXPECT_EQ(rig.unit(0).f32(kYaw) != yaw, c.falls) << "the falling spin";
    }
}

TEST(UnitLoopShotLinks, AnIdleAttackerChannelClearsBothWordsBeforeAnyUnitMoves) {
    UnitRig rig;
    const std::uint32_t channels = rig.builder.shot_channel_table(0);
    rig.sim->memory().write16(channels + 4 * shot_channel::kSize + shot_channel::kState, 2);  // busy
    rig.unit(2).set<std::int16_t>(kShotAttacker, 1);  // channel 1 idle
    rig.unit(2).set<std::int16_t>(kShotThreat, 3);
    rig.unit(3).set<std::int16_t>(kShotAttacker, 4);
    rig.unit(3).set<std::int16_t>(kShotThreat, 5);
    rig.place(0, 3, 100.0f, 100.0f);
    rig.give_model(0);
    std::vector<std::int16_t> seen;
    rig.sim->routines.start_motion = [&](Simulation&, std::int32_t, std::uint32_t, std::int32_t) {
        seen = {rig.unit(2).s16(kShotAttacker), rig.unit(2).s16(kShotThreat), rig.unit(3).s16(kShotAttacker)};
        return 1;
    };

    rig.run_loop();

    EXPECT_EQ(seen, (std::vector<std::int16_t>{-1, -1, 4}));
    EXPECT_EQ(rig.unit(3).s16(kShotThreat), 5);
}

TEST(UnitLoopGenerator, EveryDrawCountsAndTheFrameStepsTheGeneratorToo) {
    UnitRig rig;
    UnitSystems units(*rig.sim);
    rig.sim->seed = 1;
    EXPECT_EQ(units.draw(), 12u);
    EXPECT_EQ(units.draw(), 89u);
    EXPECT_EQ(rig.sim->seed, 89u);
    EXPECT_EQ(rig.sim->draw_count, 2u);
    rig.sim->seed = 0xFFFFFFFF;
    EXPECT_EQ(units.draw(), 0xFFFFFFFEu);  // 32-bit wrap
    rig.sim->routines.mission_frame = [](Simulation&) { return 0u; };
    rig.sim->frame();
    EXPECT_EQ(rig.sim->draw_count, 4u);
    EXPECT_EQ(rig.sim->seed, 0xFFFFFFFEu * 7 + 5);
}

}  // namespace
}  // namespace mr

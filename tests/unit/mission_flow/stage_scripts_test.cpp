// The stage script dispatch, the common mission script's pass over the common trigger table, and
// the common triggers.
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/mission_flow/flow_rig.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

using namespace flow_ee;
using test::FlowRig;
using test::MissionFlowLayout;
using test::MissionImageBuilder;

// Words that the common trigger code recognises and has handlers for. A test selects a handler by
// storing one in a table slot or passing it to common_trigger; an unknown word such as 0x00ABCDEF
// ends as a "not ported" report that names the word.
constexpr std::uint32_t kWin = 0x130508, kObjective = 0x1305E0, kLoss = 0x131528, kTimeUp = 0x131588;

std::uint64_t reported(const FlowRig& r, const std::string& text) { return r.not_ported(text); }

// Image for the script tests. It starts in script phase 1, where the pass walks the trigger table;
// phase 0 runs the opening step and 99 the end sequence. Table words 0 to 60 are zeroed, so the
// slots a test fills through word() are the ones that can act. Make such edits before constructing
// the FlowRig from b.
struct ScriptRig {
    MissionImageBuilder b;
    MissionFlowLayout layout;
    explicit ScriptRig(std::uint8_t stage = 0x20) {
        b.group_count(10);
        layout = test::prepare_mission_flow(b);
        test::results_fixture(b, layout);
        b.put8(kStage, stage).put16(kScriptPhase, 1);
        for (std::uint32_t n = 0; n < 61; ++n) b.put32(kCommonTriggerTable + 4 * n, 0);
    }
    // Returns the rig so that calls can be chained. n is not range-checked: the constructor
    // cleared slots 0 to 60, and a larger n writes past them.
    ScriptRig& word(int n, std::uint32_t routine) {
        b.put32(kCommonTriggerTable + 4 * static_cast<std::uint32_t>(n), routine);
        return *this;
    }
};

// Lists the nonzero flag bytes in ascending order, so a test compares the whole set at once and
// also catches a flag that changed by mistake.
std::vector<int> set_flags(FlowRig& r) {
    std::vector<int> v;
    for (std::uint32_t n = 0; n < 63; ++n)
        if (r.mem().read8(kTriggers + n) != 0) v.push_back(static_cast<int>(n));
    return v;
}

// Slot 20 holds an unknown word with its flag set, so the count of its reports tells whether
// run_mission_script reached the common pass. Stage 0x16 shows that the variant matters: variant 0
// does not reach that pass, variant 1 does.
TEST(StageScripts, Dispatch) {
    struct Case {
        std::uint8_t stage, variant;
        std::string script_report, group_report;  // empty: none
        bool common;
    };
    const std::string s = " mission script (FUN_00143560) not ported", g = " mission script (FUN_001435f8) not ported";
    const Case cases[] = {
        {0, 0, "stage 0" + s, "stage 0" + g, false},
        {1, 0, "", "", false},
        {2, 1, "", "", false},
        {3, 0, "", "", false},
        {4, 0, "", "", false},
        {5, 0, "", "", false},
        {6, 1, "", "", false},
        {0x16, 0, "", "", false},
        {0x16, 1, "", "", true},
        {0x17, 0, "", "", false},
        {0x42, 0, "", "", false},
        {7, 0, "", "", true},
        {0x15, 1, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.stage});
        ScriptRig rig(c.stage);
        rig.b.put8(kStageVariant, c.variant);
        rig.word(20, 0x00ABCDEF);
        rig.b.put8(kTriggers + 20, 1);
        FlowRig r(rig.b);
        r.sim.run_mission_script();
        const std::string common = "mission trigger 0x00ABCDEF not ported";
        EXPECT_EQ(reported(r, common), c.common ? 1u : 0u) << "the common script ran";
        if (!c.script_report.empty()) {
            EXPECT_EQ(reported(r, c.script_report), 1u);
        }
        // The total is compared and not one text, so any report from a group handler fails the
        // cases that expect silence.
        const std::size_t before = r.sim.reports().size();
        r.sim.run_group_handlers();
        if (c.group_report.empty()) {
            EXPECT_EQ(r.sim.reports().size(), before) << "no group handlers";
        } else {
            EXPECT_EQ(reported(r, c.group_report), 1u);
        }
    }
}

TEST(StageScripts, StageTables) {
    EXPECT_EQ(stage_trigger_table(0x01)->address, 0x305AB0u);
    EXPECT_EQ(stage_trigger_table(0x42)->address, 0x307908u);
    EXPECT_EQ(stage_trigger_table(0x04)->address, 0x306D98u);
    EXPECT_FALSE(stage_trigger_table(0x07).has_value());
    ScriptRig rig;
    // Group word 3 of stage 0x17 lies at 0x3066F0 + 12. With the group words 0xF8 past the table's
    // start, that table begins at 0x3065F8.
    rig.b.put32(0x3066F0 + 4 * 3, 0x150000);
    FlowRig r(rig.b);
    SimMemory m = r.mem();
    EXPECT_EQ(stage_trigger_table(0x17)->group_word(m, 3), 0x150000u) << "group words at +0xF8";
}

TEST(StageScripts, UnknownWordReportedOnEveryPassWhileSet) {
    ScriptRig rig;
    rig.word(30, 0x00123456);
    rig.b.put8(kTriggers + 30, 1);
    FlowRig r(rig.b);
    MissionSystems ms(r.sim);
    ms.common_mission_script();
    ms.common_mission_script();
    EXPECT_EQ(reported(r, "mission trigger 0x00123456 not ported"), 2u);
    ms.clear_trigger(30);
    ms.common_mission_script();
    EXPECT_EQ(reported(r, "mission trigger 0x00123456 not ported"), 2u);
}

// At the mission start the pass runs the words in slots 10, 40 and 45 although their flags are
// clear. Slot 45 holds the time-up routine, whose effect lands on trigger 4 and not on the slot it
// was run from.
TEST(StageScripts, FirstPassRunsEveryWordOnce) {
    ScriptRig rig;
    rig.word(10, 0x00200000).word(40, 0x00300000).word(45, kTimeUp);
    // 0xFFFF makes a clear of just one byte of the start word visible, and kAllHalted begins at 0
    // so that the pass has to raise it.
    rig.b.put8(squad_ee::kMissionStart, 1).put16(kScriptStartWord, 0xFFFF).put8(squad_ee::kAllHalted, 0);
    rig.b.put8(kTriggers + 4, 1).put8(kTriggers + 4 + 63, 1);
    FlowRig r(rig.b);
    MissionSystems ms(r.sim);
    ms.common_mission_script();
    EXPECT_EQ(reported(r, "mission trigger 0x00200000 not ported"), 1u);
    EXPECT_EQ(reported(r, "mission trigger 0x00300000 not ported"), 1u);
    EXPECT_EQ(r.mem().read8(squad_ee::kAllHalted), 1u);
    EXPECT_EQ(r.mem().read16(kScriptStartWord), 0u) << "both bytes";
    EXPECT_EQ(r.mem().read8(kTriggers + 4), 0u) << "the time-up handler clears its trigger even at the start";
    EXPECT_EQ(r.mem().read8(kTriggers + 4 + 63), 0u);
    EXPECT_EQ(r.mem().read16(kScriptPhase), 1u);
}

// The pass goes up the slots and reads each flag as it gets there. With the objective check in
// slot 2, trigger 5 is raised before slot 5 is reached, giving 1 report and then 2; from slot 6 it
// comes too late for that pass, giving 0 and then 1.
TEST(StageScripts, FlagSetDuringThePass) {
    struct Case {
        int objective_word, unknown_word;
        std::uint64_t after_first, after_second;
    };
    // The objective check (no enemy left: a win) sets trigger 5.
    const Case cases[] = {{2, 5, 1, 2}, {6, 5, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objective_word);
        ScriptRig rig;
        rig.word(c.objective_word, kObjective).word(c.unknown_word, 0x00777777);
        rig.b.put8(kTriggers + static_cast<std::uint32_t>(c.objective_word), 1);
        FlowRig r(rig.b);
        test::clear_squads(r.world);
        test::tally_of(r.world).assign(180, 0);
        MissionSystems ms(r.sim);
        ms.common_mission_script();
        EXPECT_EQ(reported(r, "mission trigger 0x00777777 not ported"), c.after_first);
        EXPECT_EQ(r.mem().read8(kObjectiveDone), 1u);
        ms.common_mission_script();
        EXPECT_EQ(reported(r, "mission trigger 0x00777777 not ported"), c.after_second);
    }
}

// Phase 0 does two things in one pass: it raises triggers 0, 1 and 2, and it runs the opening
// step, which replaces the empty radio request 0xFFFF with message 1 and moves the sub-step from 0
// to 1.
TEST(StageScripts, OpeningPhaseSetsTheStandingTriggers) {
    ScriptRig rig;
    test::radio_table(rig.b, rig.layout, 2, {1, 1});
    rig.b.put16(kScriptPhase, 0).put16(kSubStep, 0).put16(kRadioRequest, 0xFFFF);
    FlowRig r(rig.b);
    r.mode(3);
    MissionSystems(r.sim).common_mission_script();
    EXPECT_EQ(set_flags(r), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(r.mem().read16(kRadioRequest), 1u) << "the opening step ran";
    EXPECT_EQ(r.mem().read16(kSubStep), 1u);
}

// Phase 99 is what a win or a loss leaves in kScriptPhase (see CommonTriggers). From sub-step 0 in
// mode 5, one pass moves the mission to mode 15.
TEST(StageScripts, EndPhaseRunsTheEndSequence) {
    ScriptRig rig;
    rig.b.put16(kScriptPhase, 99).put16(kSubStep, 0);
    FlowRig r(rig.b);
    r.mode(5);
    MissionSystems(r.sim).common_mission_script();
    EXPECT_EQ(r.sim.mission_mode, 15u);
    EXPECT_EQ(r.mem().read16(kSubStep), 1u);
}

// Every case starts with triggers 0 to 5 set and lists those still set afterwards. Time up in an
// open mission clears 0, 1, 2 and 4; types 8 and 9 make it a win with bonus 0x3FF, type 2 a loss.
// With no limit, at the mission start or once won, it clears trigger 4 alone. A win is refused
// once a loss is decided, and a loss needs that decision and no earlier win; a refused call
// changes nothing checked here.
TEST(StageScripts, CommonTriggers) {
    struct Case {
        const char* name;
        std::uint32_t routine;
        std::uint8_t mode;
        std::int32_t limit;
        std::int16_t type;
        std::uint8_t start, decided, done;
        // After:
        std::vector<int> flags;  // of flags 0..5, all set before
        std::int16_t phase, sub;
        std::uint8_t decided_after, done_after;
        std::uint32_t bonus;
        std::uint8_t message;  // result index, 255 none
    };
    const Case cases[] = {
        {"time up without a limit", kTimeUp, 5, 0, 2, 0, 0, 0, {0, 1, 2, 3, 5}, 1, 4, 0, 0, 0, 255},
        {"time up, keep the escorts", kTimeUp, 5, 90, 8, 0, 0, 0, {3, 5}, 1, 4, 0, 1, 0x3FF, 255},
        {"time up, keep the members", kTimeUp, 5, 90, 9, 0, 0, 0, {3, 5}, 1, 4, 0, 1, 0x3FF, 255},
        {"time up, a lost mission", kTimeUp, 5, 90, 2, 0, 0, 0, {3, 5}, 99, 0, 1, 0, 0, 2},
        {"time up once won", kTimeUp, 5, 90, 2, 0, 0, 1, {0, 1, 2, 3, 5}, 1, 4, 0, 1, 0, 255},
        {"time up at the start", kTimeUp, 5, 90, 2, 1, 0, 0, {0, 1, 2, 3, 5}, 1, 4, 0, 0, 0, 255},
        {"win in play", kWin, 5, 0, 2, 0, 0, 0, {0, 1, 2, 3, 4}, 99, 7, 0, 1, 0, 255},
        {"win outside play", kWin, 4, 0, 2, 0, 0, 0, {0, 1, 2, 3, 4}, 99, 6, 0, 1, 0, 255},
        {"win once lost", kWin, 5, 0, 2, 0, 1, 0, {0, 1, 2, 3, 4, 5}, 1, 4, 1, 0, 0, 255},
        {"loss confirmed", kLoss, 5, 0, 2, 0, 1, 0, {3, 4, 5}, 99, 0, 1, 0, 0, 255},
        {"loss not decided", kLoss, 5, 0, 2, 0, 0, 0, {0, 1, 2, 3, 4, 5}, 1, 4, 0, 0, 0, 255},
        {"loss after the win", kLoss, 5, 0, 2, 0, 1, 1, {0, 1, 2, 3, 4, 5}, 1, 4, 1, 1, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRig rig;
        rig.b.put32(kTimeLimit, static_cast<std::uint32_t>(c.limit)).put16(kObjectiveType, static_cast<std::uint16_t>(c.type));
        rig.b.put8(squad_ee::kMissionStart, c.start).put8(kOutcomeDecided, c.decided).put8(kObjectiveDone, c.done);
        // Sub-step 4 and result 255 are values the handlers do not produce in these cases, so an
        // untouched field can be told from a written one: a win gives sub-step 7 in mode 5 and 6
        // in mode 4, a loss gives 0.
        rig.b.put16(kSubStep, 4).put8(kResultIndex, 255);
        for (std::uint32_t n = 0; n < 6; ++n) rig.b.put8(kTriggers + n, 1);
        FlowRig r(rig.b);
        test::tally_of(r.world).assign(180, 0);
        r.mode(c.mode);
        MissionSystems(r.sim).common_trigger(c.routine);
        EXPECT_EQ(set_flags(r), c.flags);
        EXPECT_EQ(static_cast<std::int16_t>(r.mem().read16(kScriptPhase)), c.phase);
        EXPECT_EQ(static_cast<std::int16_t>(r.mem().read16(kSubStep)), c.sub);
        EXPECT_EQ(r.mem().read8(kOutcomeDecided), c.decided_after);
        EXPECT_EQ(r.mem().read8(kObjectiveDone), c.done_after);
        const auto& t = test::tally_of(r.world);
        // The bonus is the tally's first halfword, low byte first: 0xFF and 0x03 make 0x3FF.
        EXPECT_EQ(static_cast<std::uint32_t>(t[0] | t[1] << 8), c.bonus);
        EXPECT_EQ(r.mem().read8(kResultIndex), c.message);
        if (c.message == 2) {
            for (std::uint32_t i = 0; i < 2; ++i) {
                EXPECT_EQ(r.mem().read8(kResultUnit1 + i), 0xFFu);
                EXPECT_EQ(r.mem().read8(kResultUnit2 + i), 0xFFu);
            }
        }
    }
}

}  // namespace
}  // namespace mr

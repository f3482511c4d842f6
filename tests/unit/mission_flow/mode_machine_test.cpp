// The mission frame and the mode machine: when the tick is held, the exit codes, the roads of a
// cleared, failed, quit and restarted mission, and the modes' own edge cases.
#include "tests/support/error_text.hpp"
#include "tests/unit/mission_flow/flow_rig.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace mr {
namespace {

using namespace flow_ee;
using test::FlowRig;
using test::MissionFlowLayout;
using test::MissionImageBuilder;

// The end cameras place the camera by a point of the focused unit: without a model instance the
// point's height comes from the unit's type parameters, not from bones the fixture never built.
void no_unit_models(FlowRig& r) {
    for (UnitRecord& u : r.world.units) u.set<std::uint32_t>(0x18, 0);
}

struct ModeRig {
    MissionImageBuilder b;
    MissionFlowLayout layout = test::prepare_mission_flow(b);
};

// The pause menu resumes at once and the exit prompt answers its second answer.
void menus_answer_at_once(FlowRig& r) {
    r.sim.routines.pause_menu = [](Simulation&, std::uint8_t form) { return static_cast<std::uint8_t>(form == 2 ? 2 : 1); };
}

TEST(MissionFrame, TheTickIsHeldInSixWindowStatesOnly) {
    ModeRig setup;
    setup.b.frame_delta(1);
    // The message window states play the radio script.
    test::radio_table(setup.b, setup.layout, 1, {1});
    FlowRig r(setup.b);
    menus_answer_at_once(r);
    const std::set<int> held = {2, 6, 11, 14, 17, 18};
    for (int state = 0; state < 256; ++state) {
        SCOPED_TRACE(state);
        r.mode(5);
        r.mem().write8(kWindowState, static_cast<std::uint32_t>(state));
        r.recorder.calls.clear();
        EXPECT_EQ(r.sim.frame(), 0u);
        EXPECT_EQ(r.ticked(), held.count(state) == 0);
    }
}

TEST(MissionFrame, TheExitFrameHoldsTheTickAndReturnsTheRequest) {
    struct Case {
        std::uint8_t mode;
        std::uint8_t request;
    };
    for (const Case c : {Case{30, 4}, Case{30, 5}, Case{38, 1}, Case{30, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.request);
        ModeRig setup;
        FlowRig r(setup.b);
        r.mode(c.mode);
        SimMemory m = r.mem();
        m.write8(kExitRequest, c.request);
        // Faded to black and covered: the fade to black has ended.
        m.write_float(0x3A81FC, 128.0f);
        m.write16(0x3A82A2, 3);
        EXPECT_EQ(r.sim.frame(), c.request);
        EXPECT_FALSE(r.ticked());
        // A restart is reported once and leaves no exit code behind.
        EXPECT_EQ(r.mem().read32(kExitCode), c.request == 2 ? 0u : c.request);
    }
}

TEST(MissionFrame, ModeThirtyEightHoldsTheTickWhileItWaits) {
    ModeRig setup;
    FlowRig r(setup.b);
    r.mode(38);  // no fade has ended: it waits
    EXPECT_EQ(r.sim.frame(), 0u);
    EXPECT_FALSE(r.ticked());
    r.mode(37);
    r.recorder.calls.clear();
    EXPECT_EQ(r.sim.frame(), 0u);
    EXPECT_TRUE(r.ticked());
}

// Drives frames from a mode, as the stage scripts do stepping the ending modes 9 and 18, until the
// mission ends; the modes it passed through, in order, and its exit code.
struct Road {
    std::vector<int> modes;
    std::uint32_t exit = 0;
};

Road drive(FlowRig& r, std::uint8_t start) {
    Road road;
    r.mode(start);
    for (int frame = 0; frame < 5000 && road.exit == 0; ++frame) {
        const int m = r.sim.mission_mode;
        if (road.modes.empty() || road.modes.back() != m) road.modes.push_back(m);
        if ((m == 9 || m == 18) && MissionSystems(r.sim).ending_mode_step() == 1)
            road.modes.push_back(r.sim.mission_mode);
        road.exit = r.sim.frame();
    }
    return road;
}

TEST(ModeMachine, TheRoadsOfAnEndedMission) {
    struct Case {
        const char* name;
        std::uint8_t start;
        std::uint16_t mission;
        bool epilogue;
        std::vector<int> modes;
        std::uint32_t exit;
    };
    const Case cases[] = {
        {"cleared, no epilogue", 6, 5, false, {6, 7, 8, 9, 10, 11, 13, 14, 30}, 4},
        {"cleared, epilogue", 6, 30, true, {6, 7, 8, 9, 10, 11, 12, 29, 31, 32, 33, 34, 35, 37, 38}, 4},
        {"cleared, special epilogue", 6, 22, true, {6, 7, 8, 9, 10, 11, 13, 14, 31, 32, 33, 36, 37, 38}, 4},
        {"cleared, epilogue of part 2", 6, 45, true, {6, 7, 8, 9, 10, 11, 12, 29, 30}, 4},
        {"failed", 15, 5, false, {15, 16, 17, 18, 19, 30}, 5},
        {"quit", 23, 5, false, {23, 24, 25, 29, 30}, 1},
        {"restart", 26, 5, false, {26, 27, 28, 29, 30}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionImageBuilder b;
        const MissionFlowLayout layout = test::prepare_mission_flow(b, c.mission);
        if (c.epilogue) b.put8(layout.stage_flag, 1);
        b.frame_delta(1).focused_unit(1);
        FlowRig r(b);
        no_unit_models(r);
        menus_answer_at_once(r);
        r.world.units[1].set<std::int8_t>(0x84, 20);  // the focused unit lives
        const Road road = drive(r, c.start);
        EXPECT_EQ(road.modes, c.modes);
        EXPECT_EQ(road.exit, c.exit);
        EXPECT_EQ(r.mem().read32(kExitCode), c.exit == 2 ? 0u : c.exit);
        EXPECT_EQ(r.mem().read8(0x3A9412), r.sim.mission_mode) << "the EE mirror of the mode";
    }
}

TEST(ModeMachine, ModeOneWaitsForAFullyBlendedCamera) {
    ModeRig setup;
    FlowRig r(setup.b);
    r.mode(1);
    r.mem().write_float(kCameraBlend, 0.999f);
    r.sim.frame();
    EXPECT_EQ(r.sim.mission_mode, 1);
    r.mem().write_float(kCameraBlend, 1.0f);
    r.sim.frame();
    EXPECT_EQ(r.sim.mission_mode, 2);
    EXPECT_EQ(r.mem().read16(0x3A82A2), 2u) << "the fade from black of campaign part 0";
}

TEST(ModeMachine, ModeEightAsksTheRadioByRank) {
    struct Case {
        std::int16_t rank;
        std::int16_t message;
    };
    for (const Case c : {Case{0, 2}, Case{-5, 2}, Case{5, 7}, Case{9, 7}, Case{2, 4}}) {
        SCOPED_TRACE(c.rank);
        MissionImageBuilder b;
        const MissionFlowLayout layout = test::prepare_mission_flow(b, 60);  // campaign part 3
        test::radio_table(b, layout, 8, std::vector<std::uint16_t>(8, 1));
        b.put16(layout.results + 0x24, static_cast<std::uint16_t>(c.rank)).put16(kRadioRequest, 0xFFFF);
        FlowRig r(b);
        r.mode(8);
        r.sim.frame();
        EXPECT_EQ(r.sim.mission_mode, 9);
        EXPECT_EQ(static_cast<std::int16_t>(r.mem().read16(kRadioRequest)), c.message);
    }
}

TEST(ModeMachine, ModeTwentyIsReportedEveryFrame) {
    ModeRig setup;
    FlowRig r(setup.b);
    r.mode(20);
    for (int i = 0; i < 3; ++i) r.sim.frame();
    EXPECT_EQ(r.sim.mission_mode, 20);
    EXPECT_EQ(r.sim.not_ported_by_text().at("mode 0x14: mission flow state not ported"), 3u);
}

TEST(ModeMachine, ABadFocusedUnitInModeSixteenNamesTheModeMachine) {
    ModeRig setup;
    setup.b.focused_unit(300);
    FlowRig r(setup.b);
    r.mode(16);
    EXPECT_EQ(test::error_text<std::out_of_range>([&] { r.sim.frame(); }),
              "mode_machine: invalid vector subscript");
}

TEST(ModeMachine, ModeSixteenTakesTheHpBranchUnlessItWaits) {
    ModeRig setup;
    setup.b.focused_unit(2);
    FlowRig r(setup.b);
    no_unit_models(r);
    UnitRecord& unit = r.world.units[2];
    unit.set<std::int8_t>(0x84, 0);
    unit.set<std::uint32_t>(0x90, 1u << 9);  // still falling: waits
    r.mode(16);
    r.sim.frame();
    EXPECT_EQ(r.sim.mission_mode, 16);
    unit.set<std::uint32_t>(0x90, 0);
    r.world.aux[2].set<std::int16_t>(0x32, 4);
    r.sim.frame();
    EXPECT_EQ(r.sim.mission_mode, 17);
    EXPECT_EQ(r.mem().read32(kEndFocusKind), 1u);
    EXPECT_EQ(r.mem().read32(kEndFocusUnit), 4u);
    EXPECT_EQ(r.mem().read16(kEndCountdown), 120u);
    EXPECT_EQ(r.world.focused_unit, 4) << "the end camera looks at the end focus unit";

    // A living focused unit: the countdown and the end camera all the same.
    r.world.units[2].set<std::int8_t>(0x84, 9);
    r.mem().write32(kEndFocusKind, 0);
    r.mode(16);
    r.mem().write16(kEndCountdown, 0);
    r.sim.frame();
    EXPECT_EQ(r.sim.mission_mode, 17);
    EXPECT_EQ(r.mem().read16(kEndCountdown), 120u);
}

TEST(ModeMachine, PhaseCampaignPartAndEndVariant) {
    ModeRig setup;
    FlowRig r(setup.b);
    const std::pair<int, int> phases[] = {{14, 0}, {15, 1}, {17, 1}, {18, 2}, {19, 3}, {20, 4},
                                          {29, 4}, {30, 4}, {37, 4}, {38, 0}};
    for (const auto& [mode, phase] : phases) {
        r.mode(static_cast<std::uint8_t>(mode));
        EXPECT_EQ(r.sim.mission_phase(), phase) << mode;
    }
    const std::pair<int, int> parts[] = {{0, 0}, {1, 0}, {20, 0}, {21, 1}, {40, 1}, {41, 2},
                                         {50, 2}, {51, 3}, {99, 3}, {100, 0}};
    for (const auto& [mission, part] : parts) {
        r.mem().write16(kEeStageNumber, static_cast<std::uint32_t>(mission));
        EXPECT_EQ(r.sim.campaign_part(), part) << mission;
    }
    r.mem().write16(kEeStageNumber, 22);
    EXPECT_EQ(r.sim.end_variant(), 0) << "no epilogue";
    r.mem().write8(setup.layout.stage_flag, 1);
    EXPECT_EQ(r.sim.end_variant(), 2);
    EXPECT_EQ(MissionSystems(r.sim).end_variant(false), 1);
    r.mem().write16(kEeStageNumber, 23);
    EXPECT_EQ(r.sim.end_variant(), 1);
}

TEST(ModeMachine, TryStartPlayNeedsAQuietScreen) {
    ModeRig setup;
    FlowRig r(setup.b);
    r.mode(3);
    r.mem().write_float(kCameraBlend, 0.5f);
    EXPECT_FALSE(MissionSystems(r.sim).try_start_play());
    EXPECT_EQ(r.sim.mission_mode, 3);
    r.mem().write_float(kCameraBlend, 1.5f);
    EXPECT_TRUE(MissionSystems(r.sim).try_start_play());
    EXPECT_EQ(r.sim.mission_mode, 4);
    EXPECT_EQ(r.mem().read16(kBannerKind), 1u);
    EXPECT_EQ(r.mem().read8(kWindowState), 12u);
}

}  // namespace
}  // namespace mr

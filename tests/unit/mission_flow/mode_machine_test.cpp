// The mission frame and the mode machine: when the tick is held, the exit codes, the roads of a
// cleared, failed, quit and restarted mission, and the modes' own edge cases.
#include "game/machine/sim_stages.hpp"
#include "game/mission/flow/epilogue.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "tests/support/error_text.hpp"
#include "tests/unit/mission_flow/flow_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
    // Zero is written to every record in the rig's world, so this has to run after the FlowRig is
    // built. A test that wants one unit to keep a model instance sets that unit's word 0x18 again
    // afterwards.
    for (UnitRecord& u : r.world.units) u.set<std::uint32_t>(0x18, 0);
}

// A camera on a unit with a model instance asks the unit's type for the bone of a point: the unit
// tables with point tables that name no bone, so the height comes from the type parameters too.
void boneless_unit_types(MissionImageBuilder& b) {
    // This edits the image builder, so it has to run before the FlowRig is built from it. The
    // tables are laid out first and then all 16 words of each type's point table are overwritten
    // with 0xFFFFFFFF, which is -1 when read as signed.
    b.unit_tables();
    for (int t = 0; t < MissionImageBuilder::kUnitTypes; ++t)
        for (std::uint32_t i = 0; i < 16; ++i) b.put32(b.unit_point_table(t) + 4 * i, 0xFFFFFFFFu);
}

// The plain setup for tests that do not care which mission is loaded. The order of the members
// matters: they are initialized as declared, and layout's initializer already works on b, so b
// must stay first. Tests that need a given mission call prepare_mission_flow themselves.
struct ModeRig {
    MissionImageBuilder b;
    MissionFlowLayout layout = test::prepare_mission_flow(b);
};

// The pause menu resumes at once and the exit prompt answers its second answer.
void menus_answer_at_once(FlowRig& r) {
    // Form 2 is the exit prompt and gets answer 2; each other form gets 1. Without these stubs a
    // window state that opens a menu would depend on whatever routine the rig installs.
    r.sim.routines.pause_menu = [](Simulation&, std::uint8_t form) { return static_cast<std::uint8_t>(form == 2 ? 2 : 1); };
}

// Runs one frame for each value the window state byte can hold, so a state that newly holds the
// tick, or no longer does, is caught wherever it lies in 0..255. A held tick is no exit: the frame
// still returns 0.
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
        // The mode is set again for each state because the frame before may have changed it, and
        // the recorded calls are cleared so that ticked() speaks for this frame alone.
        r.mode(5);
        r.mem().write8(kWindowState, static_cast<std::uint32_t>(state));
        r.recorder.calls.clear();
        EXPECT_EQ(r.sim.frame(), 0u);
        EXPECT_EQ(r.ticked(), held.count(state) == 0);
    }
}

// Covers both modes that end the mission, 30 and 38. With the fade already over, a single frame
// must return the pending request as its own result and skip the tick.
TEST(MissionFrame, TheExitFrameHoldsTheTickAndReturnsTheRequest) {
    struct Case {
        std::uint8_t mode;
        std::uint8_t request;
    };
    for (const Case c : {Case{30, 4}, Case{30, 5}, Case{38, 1}, Case{30, 2}}) {
        // Mode and request are folded into one number for the trace: mode 30 with request 4 shows
        // as 304, mode 38 with request 1 as 381.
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

// One frame is run from each starting mode, and the requests of kind kSoundPadMotors are counted:
// two when the pad is stopped, none when the motors are left alone.
TEST(MissionFrame, ThePadStopsVibratingOutsidePlayAndTheFailureCamera) {
    // The mode after the frame's step: play (5) and the failure's camera (15..17) keep the motors.
    for (const std::uint8_t mode : {3, 5, 6, 9, 15, 16, 17, 18}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ModeRig setup;
        setup.b.focused_unit(0);
        FlowRig r(setup.b);
        no_unit_models(r);
        r.world.units[0].set<std::int8_t>(0x84, 10);
        r.mode(mode);
        r.mem().write16(kEndCountdown, 5);
        // Requests queued while the rig was set up would be counted with those of the frame, so
        // the list is emptied just before it.
        r.sim.sound_requests.clear();
        r.sim.frame();
        const auto motors = std::count_if(r.sim.sound_requests.begin(), r.sim.sound_requests.end(),
                                          [](const SoundRequest& q) { return q.kind == kSoundPadMotors; });
        // The expectation follows the mode after the frame, not the starting one, because the step
        // may move on. A start in 17 that ended in 18 would have to show two motor requests,
        // although 17 itself keeps the motors.
        const std::uint8_t now = r.sim.mission_mode;
        const bool keeps = now == 5 || (now >= 15 && now <= 17);
        EXPECT_EQ(motors, keeps ? 0 : 2) << "mode now " << int{now};
    }
}

// Both frames return 0, so the return value cannot tell a held tick from a running one; only
// ticked() shows that mode 38 holds it and mode 37 does not.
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

// Returns once a frame gives a nonzero exit code. The limit of 5000 frames keeps a mission that
// never ends from hanging the test: the road then comes back with exit 0, which matches no
// expected case.
Road drive(FlowRig& r, std::uint8_t start) {
    Road road;
    r.mode(start);
    for (int frame = 0; frame < 5000 && road.exit == 0; ++frame) {
        const int m = r.sim.mission_mode;
        // A mode is noted at the start of a frame and only when it differs from the last one
        // noted, so a mode that lasts many frames appears once.
        if (road.modes.empty() || road.modes.back() != m) road.modes.push_back(m);
        // The frame below steps the machine again and may leave the new mode at once, so it is
        // noted here. After 9 has stepped to 10, for example, the frame could already reach 11 and
        // 10 would be missing from the road. If 10 lasts longer, the check above keeps it from
        // being noted twice.
        if ((m == 9 || m == 18) && MissionSystems(r.sim).ending_mode_step() == 1)
            road.modes.push_back(r.sim.mission_mode);
        // The code is taken from the frame's return value and not from kExitCode, because a
        // restart returns 2 while that word stays 0.
        road.exit = r.sim.frame();
    }
    return road;
}

// Each case enters at the head of a road, 6 cleared, 15 failed, 23 quit or 26 restart, and
// compares the whole list of modes, so an added, skipped or reordered mode fails the test.
TEST(ModeMachine, TheRoadsOfAnEndedMission) {
    struct Case {
        const char* name;
        std::uint8_t start;
        std::uint16_t mission;
        bool epilogue;
        std::vector<int> modes;
        std::uint32_t exit;
        std::uint8_t prompt = 2;  // the failure prompt's answer: 2 gives up, 3 retries
    };
    // Missions 30, 22 and 45 all have the epilogue flag set but take different roads. Mission 30
    // goes through 12 and 29 to the epilogue from 31 on, mission 22 through 13 and 14 and later 36
    // in place of 34 and 35, and mission 45, in campaign part 2, ends at 30 without entering 31. A
    // retry at the failure prompt walks the same modes as giving up and differs only in the exit
    // code, 2 in place of 5.
    const Case cases[] = {
        {"cleared, no epilogue", 6, 5, false, {6, 7, 8, 9, 10, 11, 13, 14, 30}, 4},
        {"cleared, epilogue", 6, 30, true, {6, 7, 8, 9, 10, 11, 12, 29, 31, 32, 33, 34, 35, 37, 38}, 4},
        {"cleared, special epilogue", 6, 22, true, {6, 7, 8, 9, 10, 11, 13, 14, 31, 32, 33, 36, 37, 38}, 4},
        {"cleared, epilogue of part 2", 6, 45, true, {6, 7, 8, 9, 10, 11, 12, 29, 30}, 4},
        {"failed", 15, 5, false, {15, 16, 17, 18, 19, 30}, 5},
        {"failed, retried at the prompt", 15, 5, false, {15, 16, 17, 18, 19, 30}, 2, 3},
        {"quit", 23, 5, false, {23, 24, 25, 29, 30}, 1},
        {"restart", 26, 5, false, {26, 27, 28, 29, 30}, 2},
        // Only a cleared mission plays the stage's epilogue.
        {"quit, epilogue", 23, 30, true, {23, 24, 25, 29, 30}, 1},
        {"restart, epilogue", 26, 30, true, {26, 27, 28, 29, 30}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionImageBuilder b;
        const MissionFlowLayout layout = test::prepare_mission_flow(b, c.mission);
        if (c.epilogue) b.put8(layout.stage_flag, 1);
        b.frame_delta(1).focused_unit(1);
        FlowRig r(b);
        no_unit_models(r);
        // A capture list cannot name a member such as c.prompt directly, so the answer is copied
        // to a local and captured by value.
        const std::uint8_t prompt = c.prompt;
        r.sim.routines.pause_menu = [prompt](Simulation&, std::uint8_t form) {
            return static_cast<std::uint8_t>(form == 2 ? prompt : 1);
        };
        r.world.units[1].set<std::int8_t>(0x84, 20);  // the focused unit lives
        const Road road = drive(r, c.start);
        EXPECT_EQ(road.modes, c.modes);
        EXPECT_EQ(road.exit, c.exit);
        EXPECT_EQ(r.mem().read32(kExitCode), c.exit == 2 ? 0u : c.exit);
        EXPECT_EQ(r.mem().read8(0x3A9412), r.sim.mission_mode) << "the EE mirror of the mode";
    }
}

// The threshold is tested from both sides: a blend of 0.999 leaves the mode at 1 after a frame,
// and exactly 1.0 is enough to move on to 2.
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

// The expected messages fit a rank held to 0..5 plus 2: rank -5 counts as 0 and asks for 2, rank 9
// counts as 5 and asks for 7, and rank 2 asks for 4. With an epilogue the same rank 2 asks for
// nothing, yet the mode still moves on to 9.
TEST(ModeMachine, ModeEightAsksTheRadioByRank) {
    struct Case {
        std::int16_t rank;
        std::int16_t message;  // -1: none asked
        bool epilogue;         // the stage has an epilogue: its own road asks nothing here
    };
    for (const Case c : {Case{0, 2, false}, Case{-5, 2, false}, Case{5, 7, false}, Case{9, 7, false}, Case{2, 4, false},
                         Case{2, -1, true}}) {
        SCOPED_TRACE(testing::Message() << c.rank << (c.epilogue ? ", epilogue" : ""));
        MissionImageBuilder b;
        const MissionFlowLayout layout = test::prepare_mission_flow(b, 60);  // campaign part 3
        if (c.epilogue) b.put8(layout.stage_flag, 1);
        test::radio_table(b, layout, 8, std::vector<std::uint16_t>(8, 1));
        // The request starts as 0xFFFF, which reads as -1 once cast to a signed 16-bit value, so
        // an expected -1 means the mode left the request untouched.
        b.put16(layout.results + 0x24, static_cast<std::uint16_t>(c.rank)).put16(kRadioRequest, 0xFFFF);
        FlowRig r(b);
        r.mode(8);
        r.sim.frame();
        EXPECT_EQ(r.sim.mission_mode, 9);
        EXPECT_EQ(static_cast<std::int16_t>(r.mem().read16(kRadioRequest)), c.message);
    }
}

// Mode 20 (0x14) neither advances nor throws. Each frame adds one to the count kept under its
// report text, so three frames give 3; at() throws if the text was never reported, which fails the
// test as well.
TEST(ModeMachine, ModeTwentyIsReportedEveryFrame) {
    ModeRig setup;
    FlowRig r(setup.b);
    r.mode(20);
    for (int i = 0; i < 3; ++i) r.sim.frame();
    EXPECT_EQ(r.sim.mission_mode, 20);
    EXPECT_EQ(r.sim.not_ported_by_text().at("mode 0x14: mission flow state not ported"), 3u);
}

// Unit 300 lies beyond the unit records, so the lookup throws std::out_of_range. The text is
// compared in full because its prefix is what tells which part of the frame failed.
TEST(ModeMachine, ABadFocusedUnitInModeSixteenNamesTheModeMachine) {
    ModeRig setup;
    setup.b.focused_unit(300);
    FlowRig r(setup.b);
    r.mode(16);
    EXPECT_EQ(test::error_text<std::out_of_range>([&] { r.sim.frame(); }),
              "mode_machine: invalid vector subscript");
}

// Starts with a focused unit at 0 hit points. While bit 9 of its word 0x90 is set the mode stays
// at 16; once the bit is cleared, the next frame goes to 17.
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
    // The 4 stored in the unit's aux record at 0x32 comes back below as the end focus unit, with
    // kind 1, and the end camera then moves the focus from unit 2 to unit 4.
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
    // The pairs sit on the edges of the ranges: 14 is still phase 0, 15 and 17 are phase 1, 18 and
    // 19 have a phase of their own, 20 to 37 give 4, and 38 falls back to 0.
    const std::pair<int, int> phases[] = {{14, 0}, {15, 1}, {17, 1}, {18, 2}, {19, 3}, {20, 4},
                                          {29, 4}, {30, 4}, {37, 4}, {38, 0}};
    for (const auto& [mode, phase] : phases) {
        r.mode(static_cast<std::uint8_t>(mode));
        EXPECT_EQ(r.sim.mission_phase(), phase) << mode;
    }
    // Each part is checked at its first and last mission: 1..20, 21..40, 41..50 and 51..99 give
    // parts 0 to 3, while 0 and 100 fall back to part 0. The other tests rely on this split when
    // they pick missions 5, 25, 45 and 60 to stand for parts 0, 1, 2 and 3.
    const std::pair<int, int> parts[] = {{0, 0}, {1, 0}, {20, 0}, {21, 1}, {40, 1}, {41, 2},
                                         {50, 2}, {51, 3}, {99, 3}, {100, 0}};
    for (const auto& [mission, part] : parts) {
        r.mem().write16(kEeStageNumber, static_cast<std::uint32_t>(mission));
        EXPECT_EQ(r.sim.campaign_part(), part) << mission;
    }
    // The variant is 0 without the stage flag, 1 for an ordinary epilogue and 2 for the special
    // missions 6, 22 and 27. Passing false makes special mission 22 answer 1 like an ordinary one.
    r.mem().write16(kEeStageNumber, 22);
    EXPECT_EQ(r.sim.end_variant(), 0) << "no epilogue";
    r.mem().write8(setup.layout.stage_flag, 1);
    EXPECT_EQ(r.sim.end_variant(), 2);
    EXPECT_EQ(MissionSystems(r.sim).end_variant(false), 1);
    r.mem().write16(kEeStageNumber, 23);
    EXPECT_EQ(r.sim.end_variant(), 1);
    for (const std::uint16_t special : {6, 27}) {
        r.mem().write16(kEeStageNumber, special);
        EXPECT_EQ(r.sim.end_variant(), 2) << special;
    }
}

// A refused start returns false and leaves the mode at 3. An accepted one moves to 4 and opens
// banner 1 in window state 12, which is not one of the states that hold the tick. A blend above
// 1.0 passes too.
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

// One step of the mode machine (with its music cues), without the frame around it.
void step(FlowRig& r) {
    // The MissionSystems object can be a temporary because the results are read back from r.sim
    // and its memory. Since no frame runs around the step, tests using it check kExitRequest and
    // not a returned exit code.
    MissionSystems ms(r.sim);
    mode_machine(ms);
}

// Event step 4 is the long opening and 8 the other one. Missions 5 and 25 with bit 0 of the
// campaign flags clear get 4 and set the bit; mission 5 with the bit already set gets 8. Missions
// 45 and 60 get 8 and never set it, and an unrelated bit such as 0x40 is kept.
TEST(ModeMachine, ModeZeroPlaysTheLongOpeningOnceInTheFirstTwoParts) {
    struct Case {
        std::uint16_t mission;
        std::uint32_t flags_before;
        std::uint32_t event_step, flags_after;
    };
    const Case cases[] = {{5, 0, 4, 1}, {5, 1, 8, 1}, {25, 0, 4, 1}, {45, 0, 8, 0}, {60, 0, 8, 0}, {60, 0x40, 8, 0x40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mission " << c.mission << ", flags " << c.flags_before);
        MissionImageBuilder b;
        test::prepare_mission_flow(b, c.mission);
        // The exit request starts at 4, as if left by an earlier cleared mission, so that the 0
        // expected below proves that mode 0 clears it.
        b.put32(kCampaignFlags, c.flags_before).put8(kExitRequest, 4);
        FlowRig r(b);
        r.mode(0);
        step(r);
        EXPECT_EQ(r.sim.mission_mode, 1);
        EXPECT_EQ(r.mem().read32(kEventStep), c.event_step);
        EXPECT_EQ(r.mem().read32(kCampaignFlags), c.flags_after);
        EXPECT_EQ(r.mem().read8(kExitRequest), 0u) << "a new mission requests no exit";
    }
}

// The countdown counts as signed: -4 is stored as 0xFFFC, which would be a large positive number
// if read unsigned, yet it passes straight to 16. With 1 or 300 the step only sets the countdown
// to 0 and stays, so leaving takes one more step. The failure request 5 is present in both cases.
TEST(ModeMachine, ModeFifteenFirstZeroesAPositiveCountdown) {
    const std::pair<std::int16_t, std::uint8_t> cases[] = {{1, 15}, {300, 15}, {0, 16}, {-4, 16}};
    for (const auto& [countdown, next] : cases) {
        SCOPED_TRACE(countdown);
        ModeRig setup;
        setup.b.focused_unit(0);
        FlowRig r(setup.b);
        no_unit_models(r);
        r.world.units[0].set<std::int8_t>(0x84, 10);
        r.mode(15);
        r.mem().write16(kEndCountdown, static_cast<std::uint16_t>(countdown));
        step(r);
        EXPECT_EQ(r.sim.mission_mode, next);
        EXPECT_EQ(r.mem().read8(kExitRequest), 5u);
        if (next == 15) {
            EXPECT_EQ(r.mem().read16(kEndCountdown), 0u);
        }
    }
}

TEST(ModeMachine, TheClearWaitsForItsBannerBeforeTheResultsAndTheEpilogue) {
    MissionImageBuilder b;
    const MissionFlowLayout layout = test::prepare_mission_flow(b, 30);
    b.put8(layout.stage_flag, 1).frame_delta(1);
    FlowRig r(b);
    // Mode 11 of a stage with an epilogue: banner 2, then mode 12 with 45 frames to count.
    r.mode(11);
    r.mem().write16(kEndCountdown, 0);
    step(r);
    EXPECT_EQ(r.sim.mission_mode, 12);
    EXPECT_EQ(r.mem().read16(kEndCountdown), 45u);
    // Sixty steps are more than the 45 on the countdown, so an unchanged 45 proves that the count
    // is frozen while the banner step is nonzero.
    r.mem().write16(kBannerStep, 1);
    for (int i = 0; i < 60; ++i) step(r);
    EXPECT_EQ(r.sim.mission_mode, 12) << "the banner still shows";
    EXPECT_EQ(r.mem().read16(kEndCountdown), 45u);
    r.mem().write16(kBannerStep, 0);
    // With a frame delta of 1, 45 steps bring the countdown from 45 to 0 while the mode is still
    // 12; only the following step finds it at 0 and moves to 29.
    for (int i = 0; i < 45; ++i) step(r);
    EXPECT_EQ(r.sim.mission_mode, 12);
    step(r);
    EXPECT_EQ(r.sim.mission_mode, 29);
    // The results screen opens only once the banner has gone.
    r.mode(13);
    r.mem().write16(kBannerStep, 1);
    for (int i = 0; i < 200; ++i) step(r);
    EXPECT_EQ(r.sim.mission_mode, 13);
    r.mem().write16(kBannerStep, 0);
    // The loop stops as soon as mode 13 is left, so that mode 14 is not stepped itself before it
    // is checked. The bound of 200 keeps a stuck mode from looping forever.
    for (int i = 0; i < 200 && r.sim.mission_mode == 13; ++i) step(r);
    EXPECT_EQ(r.sim.mission_mode, 14);
}

// The flag word starts at 2 to show that other bits survive: a cleared mission gives 2 | 8 = 10
// within the same step that makes the request, while a failed or quit one leaves 2.
TEST(ModeMachine, TheFlagWordMarksAClearedMissionAfterEveryStep) {
    // Modes 6, 15 and 23 leave the exit requests 4 (cleared), 5 (failed) and 1 (quit).
    const std::pair<std::uint8_t, std::uint32_t> cases[] = {{6, 8}, {15, 0}, {23, 0}};
    for (const auto& [mode, bit] : cases) {
        SCOPED_TRACE(int{mode});
        ModeRig setup;
        setup.b.focused_unit(0);
        FlowRig r(setup.b);
        no_unit_models(r);
        r.mode(mode);
        r.mem().write32(kMissionFlags, 2);
        step(r);
        EXPECT_EQ(r.mem().read32(kMissionFlags), 2u | bit);
    }
}

// Quitting shows banner 5 in mission 5 but none in mission 45, while a restart shows banner 6 in
// both. Window state 12 is opened only together with a banner.
TEST(ModeMachine, TheQuitAndRestartBanners) {
    struct Case {
        std::uint8_t mode;
        std::uint16_t mission;
        std::uint16_t banner;  // 0: none
    };
    for (const Case c : {Case{24, 5, 5}, Case{24, 45, 0}, Case{27, 5, 6}, Case{27, 45, 6}}) {
        SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << ", mission " << c.mission);
        MissionImageBuilder b;
        test::prepare_mission_flow(b, c.mission);
        FlowRig r(b);
        r.mode(c.mode);
        step(r);
        EXPECT_EQ(r.sim.mission_mode, c.mode + 1);
        EXPECT_EQ(r.mem().read16(kBannerKind), c.banner);
        EXPECT_EQ(r.mem().read8(kWindowState), c.banner != 0 ? 12u : 0u);
        // The road goes on to the fade once the banner has gone.
        r.mem().write16(kBannerStep, 1);
        // The wait looks at the banner step alone: even the quit of mission 45, which opened no
        // banner, stays where it is while the step is 1.
        step(r);
        EXPECT_EQ(r.sim.mission_mode, c.mode + 1);
        r.mem().write16(kBannerStep, 0);
        step(r);
        EXPECT_EQ(r.sim.mission_mode, 29);
    }
}

TEST(ModeMachine, PlayBeginsWhenTheOpeningBannerHasEnded) {
    ModeRig setup;
    setup.b.unit_count(6);
    FlowRig r(setup.b);
    // The limit is given in seconds and kept in frames, 60 to a second, so 90 reads back as 5400
    // at the end of the test.
    MissionSystems(r.sim).set_time_limit(90);
    constexpr std::uint64_t kDriven = 1ull << 42, kHeld = 1ull << 43;
    // All units start with both bits and a low bit set. The step that begins play must clear bit
    // 43 alone, so bit 42 and the low bit show that the rest of the word is kept.
    for (UnitRecord& u : r.world.units) u.set<std::uint64_t>(0x88, kDriven | kHeld | 1);
    r.mode(4);
    r.mem().write16(kBannerStep, 3);
    step(r);
    EXPECT_EQ(r.sim.mission_mode, 4) << "the banner still shows";
    EXPECT_EQ(r.world.units[5].get<std::uint64_t>(0x88), kDriven | kHeld | 1);
    EXPECT_EQ(r.mem().read8(kClockStarted), 0u);
    r.mem().write16(kBannerStep, 0);
    // Set to 1 so that the 0 expected after the step proves that the event state was reset and had
    // not merely been 0 all along.
    r.mem().write32(kEventState, 1);
    step(r);
    EXPECT_EQ(r.sim.mission_mode, 5);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(r.world.units[i].get<std::uint64_t>(0x88), kDriven | 1) << "unit " << i << " no longer held";
    EXPECT_EQ(r.mem().read32(kEventState), 0u);
    EXPECT_EQ(static_cast<std::int32_t>(r.mem().read32(kEventStep)), -1);
    EXPECT_EQ(r.mem().read16(kEndCountdown), 300u);
    EXPECT_EQ(r.mem().read8(kClockStarted), 1u) << "the clock starts with play";
    EXPECT_EQ(r.mem().read8(kClockRunning), 1u);
    EXPECT_EQ(r.mem().read32(kClockFrames), 5400u);
}

// Mode 7 moves on to 8 with 300 on the countdown in all four cases; only the camera part depends
// on the end focus. It needs an index inside the units and hit points above 0.
TEST(ModeMachine, ModeSevenTurnsTheCameraToALivingEndFocus) {
    struct Case {
        const char* name;
        std::int32_t unit;
        std::int8_t hp;
        bool camera;
    };
    const Case cases[] = {
        {"unit 4 lives", 4, 10, true},
        {"unit 4 is down", 4, 0, false},
        {"no end focus", -1, 10, false},
        {"beyond the units", 9, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModeRig setup;
        // Nine units make 8 the last valid index and 9 the first one beyond. In the cases with -1
        // and 9, unit 4 has 10 hit points, so its health is not what keeps the camera still.
        setup.b.unit_count(9).focused_unit(1);
        FlowRig r(setup.b);
        no_unit_models(r);
        r.world.units[4].set<std::int8_t>(0x84, c.hp);
        r.mode(7);
        SimMemory m = r.mem();
        m.write32(kEndFocusUnit, static_cast<std::uint32_t>(c.unit));
        // The distance of 5 and the HUD byte of 0 are starting values the end camera does not use
        // itself; when they are unchanged after the step, the camera was not touched.
        m.write_float(camera_ee::kDistance, 5.0f);
        m.write8(kHudHide, 0);
        step(r);
        EXPECT_EQ(r.sim.mission_mode, 8);
        EXPECT_EQ(m.read16(kEndCountdown), 300u);
        EXPECT_EQ(r.world.focused_unit, c.camera ? 4 : 1);
        EXPECT_EQ(m.read_float(camera_ee::kDistance), c.camera ? 28.0f : 5.0f);
        EXPECT_EQ(m.read8(kHudHide), c.camera ? 7u : 0u);
    }
}

// For kinds 1 and 3 the distance follows the body class of the unit looked at: class 3 stands at
// 48, classes 1 and 2 at 28. end_camera is called directly, so no mode step takes part.
TEST(ModeMachine, TheEndCameraStandsFartherFromALargeUnit) {
    struct Case {
        std::uint32_t kind;
        std::uint32_t body_class;
        std::uint16_t focused;
        float distance;
    };
    // Kind 3 (any unit) on unit 4; kind 1 on a living unit 4; kind 2 cuts to the second unit 5.
    // Kind 2's camera mode 9 places its own distance.
    const Case cases[] = {{3, 3, 4, 48.0f}, {3, 2, 4, 28.0f}, {3, 1, 4, 28.0f}, {1, 3, 4, 48.0f}, {2, 3, 5, 30.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", class " << c.body_class);
        ModeRig setup;
        setup.b.unit_count(9).focused_unit(1);
        boneless_unit_types(setup.b);
        FlowRig r(setup.b);
        no_unit_models(r);
        SimMemory m = r.mem();
        // Unit 4's type entry names a body record of the case's class.
        const std::uint32_t body = setup.layout.texts + 0x1000;
        // The address of the type entry is the start of table 0, plus 4, plus the type number
        // times the entry size. The entry's first word is pointed at the body record, whose class
        // lies at 0x64.
        const auto type = static_cast<std::uint32_t>(r.world.units[4].s16(sim_ee::kUnitType));
        m.write32(r.sim.start_tables[0] + 4 + type * sim_ee::kUnitTypeSize, body);
        m.write32(body + 0x64, c.body_class);
        r.world.units[4].set<std::int8_t>(0x84, 10);
        // no_unit_models cleared this word for all units, so unit 5 alone gets a model instance
        // again. A camera on it then asks for bones, which is why boneless_unit_types was applied
        // to the image first.
        r.world.units[5].set<std::uint32_t>(0x18, 0x1C80000);
        m.write32(kEndFocusKind, c.kind);
        m.write32(kEndFocusUnit, 4);
        m.write16(kSecondFocus, 5);
        m.write_float(camera_ee::kDistance, 5.0f);
        MissionSystems(r.sim).end_camera();
        EXPECT_EQ(r.world.focused_unit, c.focused);
        EXPECT_EQ(m.read_float(camera_ee::kDistance), c.distance);
    }
}

// The focused unit (1), the end focus (4) and the second focus (5) all differ, so the final focus
// tells which of them mode 15 used. A countdown of 0 lets it go to 16 in a single step.
TEST(ModeMachine, ModeFifteenCutsToTheSecondUnitOfAKindTwoEnd) {
    for (const std::uint32_t kind : {2u, 1u, 3u}) {
        SCOPED_TRACE(kind);
        ModeRig setup;
        setup.b.unit_count(9).focused_unit(1);
        boneless_unit_types(setup.b);
        FlowRig r(setup.b);
        no_unit_models(r);
        r.world.units[5].set<std::uint32_t>(0x18, 0x1C80000);
        r.world.units[4].set<std::int8_t>(0x84, 10);
        r.mode(15);
        SimMemory m = r.mem();
        m.write16(kEndCountdown, 0);
        m.write32(kEndFocusKind, kind);
        m.write32(kEndFocusUnit, 4);
        m.write16(kSecondFocus, 5);
        step(r);
        EXPECT_EQ(r.sim.mission_mode, 16);
        EXPECT_EQ(m.read8(kExitRequest), 5u);
        EXPECT_EQ(r.world.focused_unit, kind == 2 ? 5 : 1) << "only kind 2 moves the camera in mode 15";
    }
}

// The angle lies between -4 and 0 in steps of 0.5. Seed 74898 becomes 74898 x 7 + 5 = 524291 =
// 0x00080003, whose upper half is 8, and (8 - 8) x 0.5 = 0. These values are exact in a float, so
// a plain equality check is enough.
TEST(ModeMachine, RandomAngleDrawsOnceAndScalesTheImageDouble) {
    struct Case {
        std::uint32_t seed;
        float angle;  // ((the new seed >> 16) mod 9 - 8) x 0.5
    };
    // New seeds 0x00080003 (8), 0x8CF71B37 (36087, 6 mod 9) and 5 (0).
    const Case cases[] = {{74898, 0.0f}, {0xCAFEBABE, -1.0f}, {0, -4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        ModeRig setup;
        const std::uint32_t factor = setup.layout.texts + 0x2000;
        setup.b.put32(factor, 0).put32(factor + 4, 0x3FE00000);  // 0.5, low word first
        FlowRig r(setup.b);
        r.sim.seed = c.seed;
        const std::uint32_t draws = r.sim.draw_count;
        EXPECT_EQ(MissionSystems(r.sim).random_angle(factor), c.angle);
        // The product wraps modulo 2 to the 32nd, as for 0xCAFEBABE. The draw count must rise by
        // one only, since a second draw would shift each later random result.
        EXPECT_EQ(r.sim.seed, c.seed * 7 + 5);
        EXPECT_EQ(r.sim.draw_count, draws + 1);
    }
}

TEST(ModeMachine, ModeElevenStartsTheClearMusic) {
    struct Case {
        const char* name;
        std::uint16_t mission;
        std::int16_t rank;
        std::uint8_t round;
        std::int32_t track;
        std::uint32_t repeat = 0;  // the stream flag the track is queued with
    };
    // In part 3, rank 0 has a track of its own, ranks 1 and 3 share one, and ranks 4 and -1 share
    // another. Mission 22 chooses by the round and mission 27 has its own track; that one alone
    // expects a stream flag of 1.
    const Case cases[] = {
        {"campaign part 3, rank 0", 60, 0, 0, 36},   {"campaign part 3, rank 1", 60, 1, 0, 26},
        {"campaign part 3, rank 3", 60, 3, 0, 26},   {"campaign part 3, rank 4", 60, 4, 0, 28},
        {"campaign part 3, rank -1", 60, -1, 0, 28}, {"mission 22, first round", 22, 0, 0, 28},
        {"mission 22, later round", 22, 0, 1, 25}, {"mission 5, rank 4", 5, 4, 0, 25},
        {"mission 27, its own streamed track", 27, 0, 0, 0x1062, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionImageBuilder b;
        const MissionFlowLayout layout = test::prepare_mission_flow(b, c.mission);
        // The count is one more than 0x1062, the highest track number in the cases, so that this
        // number still has an entry.
        test::music_tracks(b, 0x1063);
        b.put16(layout.results + 0x24, static_cast<std::uint16_t>(c.rank)).put8(kEeRoundNumber, c.round);
        // Both words start as -1, so no track counts as playing and a request cannot be ignored as
        // already running. With a frame delta of 2, a single step takes the countdown from 2 to 0.
        b.put32(kBgmTrack, 0xFFFFFFFFu).put32(kBgmTrack + 4, 0xFFFFFFFFu).frame_delta(2);
        FlowRig r(b);
        r.mode(11);
        r.mem().write16(kEndCountdown, 2);
        step(r);
        EXPECT_EQ(r.sim.mission_mode, 11) << "the countdown runs first";
        EXPECT_EQ(r.mem().read16(kEndCountdown), 0u);
        EXPECT_EQ(static_cast<std::int32_t>(r.mem().read32(kBgmTrack)), -1);
        step(r);
        EXPECT_EQ(r.sim.mission_mode, 13);
        EXPECT_EQ(r.mem().read16(kBannerKind), 2u);
        EXPECT_EQ(r.mem().read8(kWindowState), 12u);
        EXPECT_EQ(static_cast<std::int32_t>(r.mem().read32(kBgmTrack)), c.track);
        EXPECT_EQ(sound_stream_status(r.sim, c.track), 1);
        // The track waits in the stream queue with its stream flag.
        std::uint32_t node = 0;
        // Looks for the first queue node whose first word is nonzero and whose second holds the
        // track number. An address of 0 stands for not found, which is why the check after the
        // loop has to stop the test before node + 16 is read.
        for (std::uint32_t k = 0; k < ee_sound::kQueueNodeCount && node == 0; ++k) {
            const std::uint32_t at = ee_sound::kQueueNodes + ee_sound::kQueueNodeSize * k;
            if (r.mem().read32(at) != 0 && r.mem().read32(at + 4) == static_cast<std::uint32_t>(c.track)) node = at;
        }
        ASSERT_NE(node, 0u);
        EXPECT_EQ(r.mem().read32(node + 16), c.repeat);
    }
}

// The clock's own banner and track need two things: no frames left, with a negative count treated
// like 0, and exactly the value 1 in bits 22 and 23 of the HUD word. The values 2 and 3 there give
// the ordinary failure, and the low bits, 0xFF in one case, do not matter.
TEST(ModeMachine, AFailureByTheClockShowsItsOwnBannerAndMusic) {
    struct Case {
        const char* name;
        std::int32_t frames;  // the clock's frames left
        std::uint32_t hud;    // the HUD word at 0x313608
        std::uint16_t banner;
        std::int32_t track;
    };
    const Case cases[] = {
        {"time ran out, clock failure", 0, 1u << 22, 4, 34},
        {"time ran out below zero", -2, (1u << 22) | 0xFF, 4, 34},
        {"time left", 60, 1u << 22, 3, 27},
        {"time ran out, other failure", 0, 2u << 22, 3, 27},
        {"time ran out, both bits", 0, 3u << 22, 3, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModeRig setup;
        test::music_tracks(setup.b, 40);
        setup.b.put32(kBgmTrack, 0xFFFFFFFFu).put32(msgee::kHudFlags, c.hud);
        FlowRig r(setup.b);
        r.mem().write32(kClockFrames, static_cast<std::uint32_t>(c.frames));
        r.mode(18);
        // An open window blocks the step: it returns 0 and the mode stays at 18. Once the window
        // state is 0, the same call returns 1, moves to 19 and opens window state 15.
        r.mem().write8(kWindowState, 2);
        EXPECT_EQ(MissionSystems(r.sim).ending_mode_step(), 0) << "a window is open";
        EXPECT_EQ(r.sim.mission_mode, 18);
        r.mem().write8(kWindowState, 0);
        EXPECT_EQ(MissionSystems(r.sim).ending_mode_step(), 1);
        EXPECT_EQ(r.sim.mission_mode, 19);
        EXPECT_EQ(r.mem().read16(kBannerKind), c.banner);
        EXPECT_EQ(static_cast<std::int32_t>(r.mem().read32(kBgmTrack)), c.track);
        EXPECT_EQ(r.mem().read8(kWindowState), 15u);
    }
}

// While the scene runs, only button bit 0x0800 ends the wait; 0x0400 does not. Ordinary epilogues
// go on to 34 and special ones to 36. Track 9 starts only when an ordinary epilogue is skipped, so
// one that ended by itself leaves the track at -1.
TEST(ModeMachine, ModeThirtyThreeWaitsForTheSkipButtonWhileTheEpilogueRuns) {
    struct Case {
        const char* name;
        std::uint16_t mission;  // 30: an ordinary epilogue; 22: a special one
        bool running;
        std::uint16_t pad;
        std::uint8_t mode;
        std::int32_t track;
    };
    const Case cases[] = {
        {"running, not pressed", 30, true, 0x0400, 33, -1},
        {"running, skipped", 30, true, 0x0800, 34, 9},
        {"running, special, skipped", 22, true, 0x0800, 36, -1},
        {"ended", 30, false, 0, 34, -1},
        {"ended, special", 22, false, 0, 36, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionImageBuilder b;
        const MissionFlowLayout layout = test::prepare_mission_flow(b, c.mission);
        b.put8(layout.stage_flag, 1).put32(kBgmTrack, 0xFFFFFFFFu);
        test::music_tracks(b, 40);
        FlowRig r(b);
        // The scene is taken by reference, so the values set here are those the mode machine finds
        // on its next step. A state of 1 means running and 0 ended; started is 1 in both cases.
        EpilogueScene& scene = epilogue_scene(r.sim);
        scene.started = 1;
        scene.state = c.running ? 1 : 0;
        r.mode(33);
        r.mem().write16(kPad0Buttons, c.pad);
        step(r);
        EXPECT_EQ(r.sim.mission_mode, c.mode);
        EXPECT_EQ(static_cast<std::int32_t>(r.mem().read32(kBgmTrack)), c.track);
    }
}

// Mode 37 ends the mission once the screen has faded out and no stream plays any more, so the
// epilogue's last music is not cut off.
TEST(ModeMachine, ModeThirtySevenWaitsForTheLastStream) {
    ModeRig setup;
    test::music_tracks(setup.b, 8);
    setup.b.frame_delta(1);
    FlowRig r(setup.b);
    MissionSystems ms(r.sim);
    // The stream and the fade are both started before mode 37 is entered, so the mode has two
    // things to wait for.
    ASSERT_TRUE(sound_music_start(r.sim, 5, 0));
    ms.screen_fade(1, 1);
    r.mode(37);
    // The fade is run to its end first, leaving the stream as the only thing that can hold the
    // mode during the five frames that follow.
    for (int i = 0; i < 300 && !ms.fade_done(1); ++i) r.sim.frame();
    ASSERT_TRUE(ms.fade_done(1));
    for (int i = 0; i < 5; ++i) r.sim.frame();
    EXPECT_EQ(r.sim.mission_mode, 37) << "a stream still plays";
    sound_stream_stop_all(r.sim, 0);
    // Stops on leaving mode 37, so that mode 38 does not run a frame of its own before it is
    // checked.
    for (int i = 0; i < 5 && r.sim.mission_mode == 37; ++i) r.sim.frame();
    EXPECT_EQ(r.sim.mission_mode, 38);
}

TEST(ModeMachine, AskingForThePlayingTrackLeavesItAlone) {
    ModeRig setup;
    test::music_tracks(setup.b, 8);
    setup.b.put32(kBgmTrack, 0xFFFFFFFFu);
    FlowRig r(setup.b);
    MissionSystems ms(r.sim);
    // The track is the second argument; the fourth ends up in kBgmState and the fifth in
    // kBgmCooldown. The repeated request below passes 7 and 10, so finding 5 and 90 afterwards
    // shows that it was ignored as a whole, not merely kept from restarting the stream.
    ms.bgm_start(0, 3, 0, 5, 90);
    ASSERT_EQ(r.mem().read32(kBgmTrack), 3u);
    const std::size_t requests = r.sim.sound_requests.size();
    ms.bgm_start(0, 3, 1, 7, 10);
    EXPECT_EQ(r.sim.sound_requests.size(), requests) << "no stop, no new start";
    EXPECT_EQ(r.mem().read32(kBgmState), 5u);
    EXPECT_EQ(r.mem().read32(kBgmCooldown), 90u);
    EXPECT_EQ(sound_stream_status(r.sim, 3), 1);
    // Another track replaces it: the old one stops, the new one starts with its values.
    ms.bgm_start(0, 4, 0, 7, 10);
    EXPECT_EQ(sound_stream_status(r.sim, 3), 0);
    EXPECT_EQ(sound_stream_status(r.sim, 4), 1);
    EXPECT_EQ(r.mem().read32(kBgmState), 7u);
    EXPECT_EQ(r.mem().read32(kBgmCooldown), 10u);
}

}  // namespace
}  // namespace mr

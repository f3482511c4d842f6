// The window machine, the mission's fades and screen transitions, banners and the backdrop.
#include "game/gfx/ee_draw_state.hpp"
#include "game/frontend/campaign.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/mission/units/aim_joints.hpp"
#include "tests/support/fnv_hasher.hpp"
#include "tests/unit/mission_flow/flow_rig.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace mr {
namespace {

using namespace flow_ee;
using test::FlowRig;
using test::MissionFlowLayout;
using test::MissionImageBuilder;

// Fade channel 1 and transition slot 1.
constexpr std::uint32_t kFadeFrames1 = kEeFadeFrames + 2;
// Levels and steps take four bytes per channel, so channel 1 sits 4 bytes in, while the halfword
// frame counts and kinds put it 2 bytes in.
constexpr std::uint32_t kFadeLevel1 = kEeFadeLevel + 4;
constexpr std::uint32_t kFadeStep1 = kEeFadeStep + 4;
constexpr std::uint32_t kSlotFrames1 = screen_fx::kTransitionFrames + 2;
constexpr std::uint32_t kSlotKind1 = screen_fx::kTransitionKind + 2;

struct Screens : ::testing::Test {
    MissionImageBuilder b;
    MissionFlowLayout layout = test::prepare_mission_flow(b);
    std::uint32_t sprite_items(FlowRig& r) { return r.mem().read32(kSpriteCount); }
};

// One window machine step as the mission frame runs it.
void window_step(FlowRig& r) {
    UiSystems ui(r.sim);
    window_machine(ui);
}

// The pause menu answers `answer` when it is asked in `form` (0: the pause menu, 2: the exit prompt).
void menu_answers(FlowRig& r, std::uint8_t form, std::uint8_t answer) {
    // The form is checked inside the callback. If the window does not ask the menu, this check
    // does not run, so a test also has to look at the resulting state.
    r.sim.routines.pause_menu = [form, answer](Simulation&, std::uint8_t asked) {
        EXPECT_EQ(asked, form);
        return answer;
    };
}

// The first step opens the pause window, from state 1 to 2, and the second gets answer 1 and
// closes it at once. What follows depends on the radio request: none (0xFFFF) gives state 0, and
// request 3 goes on to state 7 in mode 5 but is passed over in mode 3.
TEST_F(Screens, ResumeClosesInTheSameStep) {
    struct Case {
        std::uint8_t mode;
        std::uint16_t request;
        std::uint8_t after;
    };
    for (const Case c : {Case{5, 0xFFFF, 0}, Case{5, 3, 7}, Case{3, 3, 0}}) {
        FlowRig r(b);
        r.sim.routines.pause_menu = [](Simulation&, std::uint8_t) { return std::uint8_t{1}; };  // resume
        r.mode(c.mode);
        r.mem().write16(kRadioRequest, c.request);
        // With 3 here the menu's answer is acted on; ThePauseMenuWaitsForThePad stores 2, and the
        // window then stays open.
        r.mem().write64(0x3AA220, 3);
        r.mem().write8(kWindowState, 1);
        window_step(r);
        EXPECT_EQ(r.mem().read8(kWindowState), 2u);
        EXPECT_EQ(r.mem().read8(0x2C1310), 1u) << "the sound paused";
        EXPECT_EQ(sprite_items(r), 1u) << "the veil";
        // Rectangles start 64 bytes into the buffer with red, green, blue and alpha, one byte
        // each, so + 3 is the alpha.
        EXPECT_EQ(r.mem().read8(layout.sprite_buffer + 64 + 3), 56u) << "the pause menu's veil alpha";
        window_step(r);  // the pause menu resumes
        EXPECT_EQ(r.mem().read8(kWindowState), c.after);
        EXPECT_EQ(r.mem().read8(0x2C1310), 0u) << "the sound resumed";
        EXPECT_EQ(r.mem().read8(kEeFailureCount), 0u);
    }
}

TEST_F(Screens, PauseWaitsForFadeChannelZero) {
    FlowRig r(b);
    r.mem().write8(kWindowState, 1);
    r.mem().write16(0x3A8210, 5);
    window_step(r);
    EXPECT_EQ(r.mem().read8(kWindowState), 1u);
}

// Answer 2 ends in mode 23 and answer 3 in mode 26, each adding one to a low failure counter. The
// edges are answer 0x12, which leaves a counter of 100 as it is, and a counter of 0xF0, which
// becomes 0 and not 0xF1.
TEST_F(Screens, QuitAndRestartRaiseTheFailureCounter) {
    struct Case {
        std::uint8_t choice;
        std::uint8_t mode;
        std::uint8_t before;
        std::uint8_t after;
    };
    for (const Case c : {Case{2, 23, 0, 1}, Case{3, 26, 7, 8}, Case{0x12, 23, 100, 100}, Case{2, 23, 0xF0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.before));
        FlowRig r(b);
        r.mode(5);
        menu_answers(r, 0, c.choice);
        r.mem().write8(kEeFailureCount, c.before);
        r.mem().write64(0x3AA220, 3);
        r.mem().write8(kWindowState, 2);
        window_step(r);
        EXPECT_EQ(r.sim.mission_mode, c.mode);
        EXPECT_EQ(r.mem().read8(kEeFailureCount), c.after);
        EXPECT_EQ(r.mem().read8(kWindowState), 0u) << "closed in the same step";
    }
}

TEST_F(Screens, ThePauseMenuWaitsForThePad) {
    FlowRig r(b);
    r.mode(5);
    r.sim.routines.pause_menu = [](Simulation&, std::uint8_t) { return std::uint8_t{2}; };
    r.mem().write64(0x3AA220, 2);
    r.mem().write8(kWindowState, 2);
    window_step(r);
    EXPECT_EQ(r.mem().read8(kWindowState), 2u);
    EXPECT_EQ(r.sim.mission_mode, 5);
}

// radio_request puts the window in state 4, and two steps bring it to the state of the message's
// kind: kind 1 to state 6, kind 2 to 8, kind 3 to 7. Of the three, kind 1 alone draws a veil and
// holds the game, which shows as a frame that does not tick.
TEST_F(Screens, RadioWindowsByKind) {
    test::radio_table(b, layout, 3, {1, 2, 3});
    b.put16(kRadioRequest, 0xFFFF);
    struct Case {
        std::int32_t message;
        std::uint8_t shown;
        bool held;
        std::uint32_t veil;
    };
    for (const Case c : {Case{1, 6, true, 1}, Case{2, 8, false, 0}, Case{3, 7, false, 0}}) {
        SCOPED_TRACE(c.message);
        FlowRig r(b);
        r.mode(5);
        EXPECT_EQ(MissionSystems(r.sim).radio_request(c.message, 0), 1);
        window_step(r);  // 4 -> 5
        window_step(r);  // 5 -> 6, 7 or 8
        EXPECT_EQ(r.mem().read8(kWindowState), c.shown);
        EXPECT_EQ(sprite_items(r), c.veil);
        if (c.veil != 0) {
            const std::uint32_t rect = layout.sprite_buffer + 64;
            EXPECT_EQ(r.mem().read8(rect + 3), 16u) << "the radio veil's alpha";
            EXPECT_EQ(r.mem().read8(rect), 1u);
        }
        r.recorder.calls.clear();
        r.mem().write32(kSpriteCount, 0);
        EXPECT_EQ(r.sim.frame(), 0u);  // the message has no steps: it ends at once
        EXPECT_EQ(r.ticked(), !c.held);
        EXPECT_EQ(r.mem().read16(kRadioRequest), 0xFFFFu);
        EXPECT_EQ(r.mem().read8(kWindowState), 0u);
    }
}

// The held radio window (kind 1, state 6) and the kind-2 one (state 8) run the message's script
// with the clock flag, so a running mission clock stops while the message is up; the kind-3
// window (state 7) leaves the clock running.
TEST_F(Screens, RadioWindowsStopTheClockByKind) {
    test::radio_table(b, layout, 3, {1, 2, 3});
    // Without this the messages have no steps and end in their first frame, as in
    // RadioWindowsByKind, before the clock could be checked.
    test::radio_messages_stay(b, layout, 3);
    b.put16(kRadioRequest, 0xFFFF);
    b.put8(msgee::kClockRunning, 1).put8(msgee::kClockEnabled, 1).put8(msgee::kClockStarted, 1);
    for (const auto& [message, shown, stopped] : {std::tuple{1, 6, 1u}, std::tuple{2, 8, 1u}, std::tuple{3, 7, 0u}}) {
        SCOPED_TRACE(message);
        FlowRig r(b);
        r.mode(5);
        EXPECT_EQ(MissionSystems(r.sim).radio_request(message, 0), 1);
        window_step(r);  // 4 -> 5
        window_step(r);  // 5 -> 6, 7 or 8
        window_step(r);  // the message's first frame
        window_step(r);
        EXPECT_EQ(r.mem().read8(kWindowState), shown) << "the message is still up";
        EXPECT_EQ(r.mem().read8(msgee::kClockStopped), stopped);
    }
}

// The announcement is state 5 with a timer of 60. Each step takes off the frame delta, so it lasts
// 60 steps at a delta of 1 and 30 at a delta of 2. The value 4 in kRadioKind carries the pulse
// beside the kind.
TEST_F(Screens, ARadioMessageWithItsPulseAnnouncesItselfFor60Frames) {
    test::radio_table(b, layout, 1, {1});
    b.put8(layout.radio + 0x4824 + 1, 1);  // message 1's play flags: the pulse
    b.put16(kRadioRequest, 0xFFFF).put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 200);
    for (const std::uint32_t delta : {1u, 2u}) {
        SCOPED_TRACE(delta);
        b.frame_delta(delta);
        FlowRig r(b);
        r.mode(5);
        ASSERT_EQ(MissionSystems(r.sim).radio_request(1, 0), 1);
        EXPECT_EQ(r.mem().read16(kRadioKind) & 4u, 4u);
        const std::size_t sounds = r.sim.sound_requests.size();
        window_step(r);  // 4 -> 5
        EXPECT_EQ(r.mem().read16(kWindowTimer), 60u);
        EXPECT_EQ(r.sim.sound_requests.size(), sounds + 1) << "sound 30";
        int announce = 0;
        while (r.mem().read8(kWindowState) == 5 && announce < 200) {
            window_step(r);
            ++announce;
        }
        EXPECT_EQ(announce, static_cast<int>(60 / delta));
        EXPECT_EQ(r.mem().read8(kWindowState), 6u) << "a kind-1 message holds the game";
    }
}

// A window that holds the game asks for a capture of the frame behind it (the backdrop it shows);
// the steps that only move on do not. Message 1 is of kind 1 (held), message 2 of kind 2.
TEST_F(Screens, WindowsThatHoldTheGameCaptureTheFrame) {
    test::radio_table(b, layout, 2, {1, 2});
    // This is the value a capture request stores, so 0x1234 in kCaptureRequest proves that it was
    // copied and not just a flag raised. Slot byte 1 addresses the request to transition slot 1;
    // TransitionSlotsServeTheCaptureRequests shows how it is served.
    b.put32(kCaptureValue, 0x1234);
    struct Case {
        std::uint8_t from;
        std::int16_t message;  // 0: none
        std::uint8_t to;
        bool captured;
    };
    for (const Case c : {Case{1, 0, 2, true}, Case{12, 0, 13, false}, Case{13, 0, 14, true}, Case{15, 0, 16, false},
                         Case{16, 0, 17, true}, Case{5, 1, 6, true}, Case{5, 2, 8, false}}) {
        SCOPED_TRACE(static_cast<int>(c.from));
        FlowRig r(b);
        r.mode(5);
        r.mem().write16(kRadioRequest, 0xFFFF);
        if (c.message != 0) {
            ASSERT_EQ(MissionSystems(r.sim).radio_request(c.message, 0), 1);
        }
        // Written after radio_request, which starts the window itself; this jumps straight to the
        // state under test, past the announcement.
        r.mem().write8(kWindowState, c.from);
        window_step(r);
        EXPECT_EQ(r.mem().read8(kWindowState), c.to);
        EXPECT_EQ(r.mem().read8(kCaptureSlot), c.captured ? 1u : 0u);
        EXPECT_EQ(r.mem().read32(kCaptureRequest), c.captured ? 0x1234u : 0u);
    }
}

TEST_F(Screens, ThePauseMenuOpensWithItsSoundAndItsCampaignForm) {
    b.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 200);
    // Both ends of the campaign range are inclusive: missions 41 and 50 ask in form 1, while 12
    // and 51 ask in form 0.
    for (const std::uint16_t mission : {12, 41, 50, 51}) {
        SCOPED_TRACE(mission);
        FlowRig r(b);
        r.mode(5);
        r.mem().write16(kEeStageNumber, mission);
        std::vector<std::uint8_t> forms;
        r.sim.routines.pause_menu = [&](Simulation&, std::uint8_t form) {
            forms.push_back(form);
            return std::uint8_t{255};
        };
        r.mem().write8(kWindowState, 1);
        const std::size_t sounds = r.sim.sound_requests.size();
        window_step(r);
        ASSERT_EQ(r.sim.sound_requests.size(), sounds + 1);
        EXPECT_EQ(r.sim.sound_requests.back().id, 90u);
        window_step(r);
        EXPECT_EQ(forms, std::vector<std::uint8_t>{mission >= 41 && mission <= 50 ? std::uint8_t{1} : std::uint8_t{0}});
    }
}

// The start banner holds the game and closes through the closing states, resuming the sound;
// the failure banner goes on to the retry prompt, whose two answers end the mission.
TEST_F(Screens, BannerWindowsAndTheRetryPrompt) {
    for (const std::uint8_t from : {12, 15}) {
        SCOPED_TRACE(static_cast<int>(from));
        FlowRig r(b);
        r.mode(5);
        // No message may be pending, or a closing window would go on to the radio state, as in
        // ResumeClosesInTheSameStep, and not to 0.
        r.mem().write16(kRadioRequest, 0xFFFF);
        r.mem().write8(kWindowState, from);
        r.mem().write8(0x2C1310, 1);
        std::vector<std::uint8_t> states;
        for (int i = 0; i < 3; ++i) {
            window_step(r);
            states.push_back(r.mem().read8(kWindowState));
        }
        if (from == 12) {
            EXPECT_EQ(states, (std::vector<std::uint8_t>{13, 14, 0}));
            EXPECT_EQ(r.mem().read8(0x2C1310), 0u) << "the sound resumed";
        } else {
            EXPECT_EQ(states, (std::vector<std::uint8_t>{16, 17, 18}));
            EXPECT_EQ(r.mem().read8(0x2C1310), 1u);
        }
    }
    struct Answer {
        std::uint8_t result;
        std::uint8_t exit;
        std::uint8_t state;
    };
    // Answer 2 leaves exit request 5 and answer 3 leaves exit request 2, both closing the prompt.
    // 1 and 255 are no choice here, so the prompt stays in state 18 with no exit request. In the
    // pause menu 1 means resume, so the two forms read the same answer differently.
    for (const Answer a : {Answer{2, 5, 0}, Answer{3, 2, 0}, Answer{1, 0, 18}, Answer{255, 0, 18}}) {
        SCOPED_TRACE(static_cast<int>(a.result));
        FlowRig r(b);
        r.mode(17);
        menu_answers(r, 2, a.result);
        r.mem().write8(kWindowState, 18);
        window_step(r);
        EXPECT_EQ(r.mem().read8(kExitRequest), a.exit);
        EXPECT_EQ(r.mem().read8(kWindowState), a.state);
    }
}

// The list takes 105 rectangles. At 104 the veil gets the last place and the write cursor moves on
// by its 32 bytes; at 105 the veil is dropped, and the window keeps its state either way.
TEST_F(Screens, NoVeilOnAFullSpriteList) {
    for (const std::uint32_t items : {104u, 105u}) {
        SCOPED_TRACE(items);
        FlowRig r(b);
        r.sim.routines.pause_menu = [](Simulation&, std::uint8_t) { return std::uint8_t{255}; };
        r.mem().write8(kWindowState, 18);
        r.mem().write32(kSpriteCount, items);
        window_step(r);
        EXPECT_EQ(r.mem().read8(kWindowState), 18u);
        EXPECT_EQ(sprite_items(r), 105u);
        EXPECT_EQ(r.mem().read32(layout.sprite_list + 4), layout.sprite_buffer + 64 + (items == 104 ? 32u : 0u));
        if (items == 104) {
            EXPECT_EQ(r.mem().read8(layout.sprite_buffer + 64 + 3), 56u) << "the retry prompt's veil alpha";
        }
    }
}

// Direction 1 darkens from level 0 over 60 frames, direction 0 clears from 128 over 30. The slot
// runs for the same number of frames, with an odd kind for a covering slide and an even one for an
// uncovering slide. Style and mission choose the kind: style 1 uses 5 and 8 where style 0 uses 3
// and 2, mission 45 darkens with 7 and mission 60 clears with 6.
TEST_F(Screens, ScreenFadeFramesAndKinds) {
    struct Case {
        std::int32_t direction;
        std::int32_t style;
        std::uint16_t mission;
        std::uint16_t frames;
        std::uint16_t kind;
        float level;
    };
    const Case cases[] = {
        {1, 0, 5, 60, 3, 0.0f},  {0, 0, 5, 30, 2, 128.0f}, {0, 1, 5, 30, 8, 128.0f},
        {1, 1, 5, 60, 5, 0.0f},  {1, 0, 45, 60, 7, 0.0f},  {0, 0, 60, 30, 6, 128.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction * 100 + c.style * 10 + c.mission);
        // The mission number goes in when the image is prepared, so each case needs its own
        // builder instead of the fixture's b.
        MissionImageBuilder mb;
        test::prepare_mission_flow(mb, c.mission);
        FlowRig r(mb);
        UiSystems(r.sim).screen_fade(c.direction, c.style);
        EXPECT_EQ(r.mem().read16(kFadeFrames1), c.frames);
        EXPECT_EQ(r.mem().read16(kSlotFrames1), c.frames);
        EXPECT_EQ(r.mem().read16(kSlotKind1), c.kind);
        EXPECT_EQ(r.mem().read_float(kFadeLevel1), c.level);
    }
    FlowRig r(b);
    UiSystems(r.sim).screen_fade(1, 3);
    EXPECT_EQ(r.sim.not_ported_by_text().count("FUN_00175910 fade parameters outside the original's cases"), 1u);
    EXPECT_EQ(r.mem().read16(kSlotKind1), 0u);
}

// Style 2 takes its length from the image's two factors (to black, from black); direction -1
// only starts the one-frame uncovering slide.
TEST_F(Screens, SlowAndImmediateScreenFades) {
    struct Case {
        std::int32_t direction;
        std::uint16_t fade_frames;
        std::uint16_t slot_frames;
        std::uint16_t kind;
    };
    b.put32(0x3A772C, 0x3FC00000).put32(0x3A7728, 0x3F000000);  // 1.5 and 0.5
    // Both lengths come from 30 frames: 30 x 1.5 = 45 to black and 30 x 0.5 = 15 from black.
    // Direction -1 leaves the fade channel at 0 frames and uses the slot alone.
    for (const Case c : {Case{1, 45, 45, 1}, Case{0, 15, 15, 4}, Case{-1, 0, 1, 2}}) {
        SCOPED_TRACE(c.direction);
        FlowRig r(b);
        UiSystems(r.sim).screen_fade(c.direction, 2);
        EXPECT_EQ(r.mem().read16(kFadeFrames1), c.fade_frames);
        EXPECT_EQ(r.mem().read16(kSlotFrames1), c.slot_frames);
        EXPECT_EQ(r.mem().read16(kSlotKind1), c.kind);
    }
}

// Each slot serves the capture request addressed to it: the Simulation's flag for the frame,
// the request's value taken back and its slot byte set to 2 (served).
TEST_F(Screens, TransitionSlotsServeTheCaptureRequests) {
    struct Case {
        std::uint8_t slot;       // the request's slot byte
        std::uint32_t value;     // the request's value
        std::int32_t stepped;    // the slot stepped
        bool served;
    };
    // A request is served when its slot byte equals the slot stepped and its value is not 0. The
    // last two cases fail one condition each: value 0 asks for nothing, and slot byte 2 marks a
    // request already served.
    for (const Case c : {Case{1, 7, 1, true}, Case{1, 7, 0, false}, Case{0, 7, 0, true}, Case{1, 0, 1, false},
                         Case{2, 7, 1, false}}) {
        SCOPED_TRACE(c.slot * 100 + c.stepped * 10 + (c.value != 0));
        for (const int which : {0, 1}) {
            SCOPED_TRACE(which);
            FlowRig r(b);
            SimMemory m = r.mem();
            m.write8(which == 0 ? kCaptureSlot : kCapture2Slot, c.slot);
            // 9 matches neither slot, so the other request cannot be served by accident and its
            // flag must stay 0.
            m.write8(which == 0 ? kCapture2Slot : kCaptureSlot, 9);  // the other request idle
            m.write32(which == 0 ? kCaptureRequest : kCapture2Request, c.value);
            m.write8(kCapture2Byte, 1);
            r.sim.frame_flags = {};
            UiSystems(r.sim).transition_step(c.stepped);
            EXPECT_EQ(r.sim.frame_flags[which], c.served ? 1 : 0);
            EXPECT_EQ(r.sim.frame_flags[1 - which], 0);
            EXPECT_EQ(m.read8(which == 0 ? kCaptureSlot : kCapture2Slot), c.served ? 2u : c.slot);
            EXPECT_EQ(m.read32(which == 0 ? kCaptureRequest : kCapture2Request), c.served ? 0u : c.value);
            EXPECT_EQ(m.read8(kCapture2Byte), which == 1 && c.served ? 0u : 1u);
        }
    }
    FlowRig r(b);
    // A nonzero callback word is reported on each transition step, whichever of the two slots is
    // stepped, hence 2.
    r.mem().write32(kFrameCallback, 0x123450);
    UiSystems(r.sim).transition_step(0);
    UiSystems(r.sim).transition_step(1);
    EXPECT_EQ(r.not_ported("FUN_001207e8 frame callback 0x003A82B0"), 2u);
}

TEST_F(Screens, FadeRunsToItsTargetAndFadeDone) {
    FlowRig r(b);
    UiSystems(r.sim).screen_fade(1, 0);
    EXPECT_FALSE(UiSystems(r.sim).fade_done(1));
    // 60 frames bring the level to exactly 128 and satisfy fade_done while the raster is still in
    // line mode 1. The covered mode 0x100 appears one frame later, so code that waits on fade_done
    // acts before it.
    for (int i = 0; i < 60; ++i) r.sim.frame();
    EXPECT_EQ(r.mem().read_float(kFadeLevel1), 128.0f);
    EXPECT_TRUE(UiSystems(r.sim).fade_done(1));
    EXPECT_EQ(r.sim.raster_modes[1], 1) << "the last line step";
    r.sim.frame();
    EXPECT_EQ(r.sim.raster_modes[1], 0x100) << "covered";
    EXPECT_EQ(r.mem().read_float(kFadeLevel1), 128.0f) << "kept at the target";

    UiSystems(r.sim).screen_fade(0, 0);
    // One frame short of the 30 that clearing takes, to pin the exact frame on which fade_done
    // changes.
    for (int i = 0; i < 29; ++i) r.sim.frame();
    EXPECT_FALSE(UiSystems(r.sim).fade_done(0));
    r.sim.frame();
    EXPECT_TRUE(UiSystems(r.sim).fade_done(0));
}

// To black is done with no fade frames left, level 128 and a covering kind. From black needs no
// frames left in the channel or the slot, a level of exactly 0 (0.5 is too much) and a kind that
// does not cover. Direction -1 counts as done even while the fade and the slide still run.
TEST_F(Screens, FadeDoneNeedsAClearScreenOrACoveringTransition) {
    struct Case {
        const char* name;
        std::int32_t direction;
        std::uint16_t fade_frames;
        float level;
        std::uint16_t slot_frames, kind;
        bool done;
    };
    const Case cases[] = {
        {"from black: clear, no transition", 0, 0, 0.0f, 0, 0, true},
        {"from black: a trace of dark", 0, 0, 0.5f, 0, 0, false},
        {"from black: a frame to go", 0, 1, 0.0f, 0, 0, false},
        {"from black: an uncovering slide ended", 0, 0, 0.0f, 0, 2, true},
        {"from black: the slide still runs", 0, 0, 0.0f, 3, 2, false},
        {"from black: a covering slide ended", 0, 0, 0.0f, 0, 3, false},
        {"to black: dark and covered", 1, 0, 128.0f, 0, 3, true},
        {"to black: dark, uncovering slide", 1, 0, 128.0f, 0, 2, false},
        {"to black: dark, no slide", 1, 0, 128.0f, 0, 0, false},
        {"to black: clear, covered", 1, 0, 0.0f, 0, 3, false},
        {"to black: still fading", 1, 2, 100.0f, 0, 3, false},
        {"any other direction", -1, 2, 100.0f, 3, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig r(b);
        SimMemory m = r.mem();
        m.write16(kFadeFrames1, c.fade_frames);
        m.write_float(kFadeLevel1, c.level);
        m.write16(kSlotFrames1, c.slot_frames);
        m.write16(kSlotKind1, c.kind);
        EXPECT_EQ(UiSystems(r.sim).fade_done(c.direction), c.done);
    }
}

// With its frames at 0 the slot shows its end state: the odd kinds up to 7 leave mode 0x100, while
// the even kinds, 12 among them, leave 0.
TEST_F(Screens, AnEndedTransitionShowsCoveredOnlyForACoveringKind) {
    for (const std::uint16_t kind : {1, 2, 3, 4, 5, 6, 7, 8, 12}) {
        SCOPED_TRACE(kind);
        FlowRig r(b);
        r.mem().write16(kSlotKind1, kind);
        r.mem().write16(kSlotFrames1, 0);
        UiSystems(r.sim).transition_step(1);
        const bool covers = kind <= 8 && kind % 2 == 1;  // the fixture's kinds 1, 3, 5, 7
        EXPECT_EQ(r.sim.raster_modes[1], covers ? 0x100 : 0);
    }
}

TEST_F(Screens, ScreenTransitionKinds) {
    FlowRig r(b);
    UiSystems ui(r.sim);
    // Kind 25 is stored as 20 and still gets its 12 frames, with one report for a kind above 8.
    // Kind -3 becomes 0, which also drops the 12 frames asked for, so no slide is left to run.
    ui.screen_transition(12, 25, 1);
    EXPECT_EQ(r.mem().read16(kSlotKind1), 20u);
    EXPECT_EQ(r.mem().read16(kSlotFrames1), 12u);
    EXPECT_EQ(r.hits("screen transition effect kind above 8 (table 0x002F0C80)"), 1u);
    ui.screen_transition(12, -3, 1);
    EXPECT_EQ(r.mem().read16(kSlotKind1), 0u);
    EXPECT_EQ(r.mem().read16(kSlotFrames1), 0u);
}

TEST_F(Screens, ALineSlideLandsOnItsBounds) {
    b.put32(0x3A7FCC, 700);  // more lines than a slide moves
    FlowRig r(b);
    struct Case {
        std::int32_t kind;
        std::int16_t bound;
        bool high;
    };
    // A slide of one frame ends in its first step, so each line must already hold the end offset.
    // Kinds 1 and 3 use the low halfword of a raster word, 5 and 7 the high one, with +640 for 1
    // and 5 and -640 for 3 and 7.
    for (const Case c : {Case{1, 640, false}, Case{3, -640, false}, Case{5, 640, true}, Case{7, -640, true}}) {
        SCOPED_TRACE(c.kind);
        UiSystems(r.sim).screen_transition(1, c.kind, 0);
        EXPECT_EQ(r.sim.transition.positions.size(), 640u);
        UiSystems(r.sim).transition_step(0);
        for (std::size_t i = 0; i < 640; ++i) {
            const std::uint32_t w = r.sim.raster_table[i];
            ASSERT_EQ(static_cast<std::int16_t>(c.high ? w >> 16 : w), c.bound) << i;
        }
        EXPECT_EQ(r.sim.raster_modes[0], 1u);
    }
}

// The offsets of a 60-frame slide, as a hash: the same bits natively and under Wine.
TEST_F(Screens, SixtyFrameSlideIsBitExact) {
    // The seed fixes the random part of the slide, so the hash over all 60 raster tables repeats.
    // A change in rounding, in the order of random draws or in the table's size would alter it.
    b.rng_seed(0x2468ACE1);
    FlowRig r(b);
    UiSystems(r.sim).screen_transition(60, 2, 1);
    test::FnvHasher hash;
    for (int frame = 0; frame < 60; ++frame) {
        UiSystems(r.sim).transition_step(1);
        hash.update(r.sim.raster_table.data(), r.sim.raster_table.size() * sizeof(std::uint32_t));
    }
    EXPECT_EQ(hash.finish_hex(), "846ca12fee3f0ae9");
}

// A banner covers the screen with 13 x 8 = 104 cells. 104 distinct values from 0 to 103 can only
// be a permutation, so no cell is revealed twice or left out.
TEST_F(Screens, BannerRevealOrderIsAPermutation) {
    FlowRig r(b);
    MissionSystems(r.sim).show_banner(1);
    MissionSystems(r.sim).show_banner(3);
    EXPECT_EQ(r.mem().read16(kBannerKind), 1u) << "one banner at a time";
    const std::uint32_t draws = r.sim.draw_count;
    UiSystems(r.sim).banner();
    EXPECT_EQ(r.sim.draw_count, draws + 104) << "one draw per cell";
    std::set<int> cells;
    for (std::uint32_t i = 0; i < 104; ++i)
        cells.insert(static_cast<std::int16_t>(r.mem().read16(layout.reveal_order + 2 * i)));
    EXPECT_EQ(cells.size(), 104u);
    EXPECT_EQ(*cells.begin(), 0);
    EXPECT_EQ(*cells.rbegin(), 103);
    EXPECT_NE(r.mem().read16(layout.reveal_order), 0u) << "the first pick is after cell 0";
    EXPECT_EQ(r.mem().read16(kBannerStep), 2u);
}

// Calls of UiSystems::banner from show_banner to the end, by step.
std::map<int, int> banner_calls(MissionImageBuilder b, std::uint16_t kind, std::uint32_t delta, bool epilogue) {
    // The builder came in by value, so this frame delta does not reach the caller's image, and
    // calls with another delta can follow.
    b.frame_delta(delta);
    FlowRig r(b);
    if (epilogue) {
        r.mem().write8(r.mem().read32(kStageIndex) + 16, 1);
        r.mem().write16(kEeStageNumber, 30);
    }
    MissionSystems(r.sim).show_banner(kind);
    std::map<int, int> calls;
    for (int i = 0; i < 5000; ++i) {
        // Read before the call, so a call counts for the step it starts in, even when it moves on
        // to the next one.
        const int step = r.mem().read16(kBannerStep);
        if (step == 0) break;
        ++calls[step];
        // A new frame's sprite list, as effects_begin leaves it.
        r.mem().write32(kSpriteCount, 0);
        // The list's first word is its buffer, and the cursor in the next word goes back to 64
        // bytes past the buffer's start. Without this the rectangles of many calls would pile up
        // behind each other.
        r.mem().write32(r.mem().read32(kSpriteList) + 4, r.mem().read32(r.mem().read32(kSpriteList)) + 64);
        UiSystems(r.sim).banner();
    }
    return calls;
}

TEST_F(Screens, BannerCellsCoverTheScreenAndAllLightUp) {
    FlowRig r(b);
    MissionSystems(r.sim).show_banner(1);
    UiSystems(r.sim).banner();
    // A 640 x 448 screen: cells 640 / 13 + 1 = 50 wide and 448 / 8 + 1 = 57 high.
    const std::uint32_t xs = r.mem().read32(0x3A94D8), ys = r.mem().read32(0x3A94DC);
    // Cell n stands in column n % 13 and row n / 13. Cell 103 is column 12, row 7, which gives 12
    // x 50 = 600 and 7 x 57 = 399.
    const std::tuple<std::uint32_t, std::uint16_t, std::uint16_t> cells[] = {
        {0, 0, 0}, {1, 50, 0}, {12, 600, 0}, {13, 0, 57}, {103, 600, 399}};
    for (const auto& [n, x, y] : cells) {
        EXPECT_EQ(r.mem().read16(xs + 2 * n), x) << n;
        EXPECT_EQ(r.mem().read16(ys + 2 * n), y) << n;
    }
    // The reveal: every cell lights (its state goes past 1), each flash inside its cell, with a
    // random colour of red and blue up to 64 and green up to 128.
    int max_r = 0, max_g = 0, max_b = 0, rects = 0;
    for (int call = 0; call < 40 && r.mem().read16(kBannerStep) == 2; ++call) {
        r.mem().write32(kSpriteCount, 0);
        r.mem().write32(layout.sprite_list + 4, layout.sprite_buffer + 64);
        UiSystems(r.sim).banner();
        const std::uint32_t count = r.mem().read32(kSpriteCount);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t rect = layout.sprite_buffer + 64 + 32 * i;
            if (r.mem().read8(rect + 3) == 48) continue;  // a covered cell's veil
            max_r = std::max<int>(max_r, r.mem().read8(rect));
            max_g = std::max<int>(max_g, r.mem().read8(rect + 1));
            max_b = std::max<int>(max_b, r.mem().read8(rect + 2));
            ++rects;
        }
    }
    EXPECT_EQ(r.mem().read16(kBannerStep), 3u);
    for (std::uint32_t n = 0; n < 104; ++n) EXPECT_GE(r.mem().read16(layout.cell_state + 2 * n), 2u) << n;
    // Over 200 flashes make the maxima below meaningful, and green going past 64 shows that its
    // range really is wider than that of red and blue.
    EXPECT_GT(rects, 200);
    EXPECT_LE(max_r, 64);
    EXPECT_LE(max_b, 64);
    EXPECT_GT(max_g, 64);
    EXPECT_LE(max_g, 128);
}

TEST_F(Screens, BannerHoldByKindAndFrameDelta) {
    EXPECT_EQ(banner_calls(b, 2, 1, true)[4], 380);
    EXPECT_EQ(banner_calls(b, 2, 1, false)[4], 150);
    const std::map<int, int> one = banner_calls(b, 3, 1, false);
    const std::map<int, int> two = banner_calls(b, 3, 2, false);
    EXPECT_EQ(one.at(2), 35);
    EXPECT_EQ(two.at(2), 35) << "the reveal does not follow the frame delta";
    // Steps 3 and 4 do follow the delta: 32 calls become 16, and 315 become 158, because 157.5
    // rounds up to a whole call.
    EXPECT_EQ(one.at(3), 32);
    EXPECT_EQ(two.at(3), 16);
    EXPECT_EQ(one.at(4), 315);
    EXPECT_EQ(two.at(4), 158);
    // The fade-out starts in the call after the hold's last: alpha 128 falls by 2 x delta a call.
    // Meanwhile the even cells close (48 frames), then the odd ones; the banner ends in the call
    // after cell 1 has closed: 97 calls at a frame delta of 1, 49 at 2.
    EXPECT_EQ(one.at(5), 64);
    EXPECT_EQ(one.at(6), 33);
    EXPECT_EQ(two.at(5), 32);
    EXPECT_EQ(two.at(6), 17);
}

TEST_F(Screens, BannerKindOutsideTheTable) {
    FlowRig r(b);
    // Kind and step are written directly, past show_banner, to bring kind 7 into banner(). That
    // call is reported and returns 1; kind 0 returns 0 and ends the banner by clearing the step.
    r.mem().write16(kBannerKind, 7);
    r.mem().write16(kBannerStep, 1);
    EXPECT_EQ(UiSystems(r.sim).banner(), 1u);
    EXPECT_EQ(r.sim.not_ported_by_text().at("FUN_0017af38 banner kind outside 0..6"), 1u);
    r.mem().write16(kBannerKind, 0);
    EXPECT_EQ(UiSystems(r.sim).banner(), 0u);
    EXPECT_EQ(r.mem().read16(kBannerStep), 0u);
}

// Banner kind k shows slot 21 + k's picture at half scale, black and opaque, and queues it on
// layer 1 with its upload block and the HUD's GS state while it fades in, holds and fades out.
TEST_F(Screens, BannerShowsItsSlotsPictureOnLayerOne) {
    for (const std::uint16_t kind : {1, 6}) {
        SCOPED_TRACE(kind);
        FlowRig r(b);
        SimMemory m = r.mem();
        // Kind 1 uses slot 22 and kind 6 uses slot 27. Sprite records are 64 bytes apart and
        // upload blocks 16, so slot 22's block is at 0x1C23000 + 0x160.
        const std::uint32_t slot = 21u + kind;
        const std::uint32_t sprite = layout.sprites + 64 * slot;
        MissionSystems(r.sim).show_banner(kind);
        UiSystems(r.sim).banner();
        EXPECT_EQ(m.read_float(sprite + 40), 0.5f);
        EXPECT_EQ(m.read_float(sprite + 44), 0.5f);
        EXPECT_EQ(m.read32(sprite + 52), 0x80000000u) << "black, alpha 128";
        EXPECT_EQ(m.read_float(sprite - 64 + 40), 0.0f) << "the slot before is untouched";
        int calls = 0;
        while (m.read16(kBannerStep) != 3 && calls++ < 100) UiSystems(r.sim).banner();
        ASSERT_EQ(m.read16(kBannerStep), 3u);
        // Emptied so that the three entries checked below come from a single call, the first one
        // in step 3.
        m.write16(0x3A80FA, 0);
        UiSystems(r.sim).banner();
        ASSERT_EQ(m.read16(0x3A80FA), 3u);
        const std::uint32_t layer1 = layout.queues + 0x1000;
        EXPECT_EQ(m.read32(layer1), 0x1C23000u + 16 * slot) << "the slot's upload block";
        EXPECT_EQ(m.read32(layer1 + 8), 0x1C24100u) << "the HUD's GS state packet";
        EXPECT_EQ(m.read32(layer1 + 16), sprite);
        EXPECT_EQ(m.read8(layer1 + 16 + 6), 1u);
        EXPECT_EQ(m.read16(0x3A80F8), 0u) << "nothing on layer 0";
    }
}

// The reveal's cell rectangles go into the sprite list only while it has room.
TEST_F(Screens, BannerCellsNeedRoomInTheSpriteList) {
    // At 104 items a single rectangle still fits and at 105 none does, so both cases end at the
    // limit of 105.
    for (const std::uint32_t items : {104u, 105u}) {
        SCOPED_TRACE(items);
        FlowRig r(b);
        MissionSystems(r.sim).show_banner(1);
        UiSystems(r.sim).banner();  // set-up: three cells revealed
        r.mem().write32(kSpriteCount, items);
        UiSystems(r.sim).banner();
        EXPECT_EQ(r.mem().read32(kSpriteCount), 105u);
    }
}

// A window that holds the game queues the backdrop and asks for the frame behind it on slot 0.
TEST_F(Screens, TheQueuedBackdropAsksForAFrameCapture) {
    test::background_record(b, layout, 100, 32, 0, 0);
    // Slot 2 and byte 1 differ from what the request writes, so each 0 below proves a write: the
    // request goes to transition slot 0, and the second request's byte is cleared.
    b.put32(kCaptureValue, 0x5678).put8(kCapture2Slot, 2).put8(kCapture2Byte, 1);
    FlowRig r(b);
    r.mem().write8(kWindowState, 11);
    window_step(r);
    EXPECT_EQ(r.mem().read32(kCapture2Request), 0x5678u);
    EXPECT_EQ(r.mem().read8(kCapture2Slot), 0u);
    EXPECT_EQ(r.mem().read8(kCapture2Byte), 0u);
    EXPECT_EQ(r.mem().read16(0x3A80F8), 7u) << "seven entries on layer 0";
}

TEST_F(Screens, BackdropScrollsAndFollowsTheCamera) {
    test::background_record(b, layout, 100, 32, 1590, 20);
    FlowRig r(b);
    // Positions are in sixteenths of a pixel, so a band 100 wide wraps at 1600. The camera's 480
    // is added after that wrap: 10 + 480 = 490, and the far edge is 490 + 1600 = 2090. The height
    // gives 32 x 16 = 512.
    UiSystems(r.sim).backdrop_draw(16 * 30, 0, 0);
    const std::uint32_t band = layout.background + 0x500;
    EXPECT_EQ(r.mem().read16(layout.background + 36), 10u) << "1610 wrapped by 1600";
    EXPECT_EQ(r.mem().read16(band + 32), 490u);
    EXPECT_EQ(r.mem().read16(band + 36), 2090u);
    EXPECT_EQ(r.mem().read16(band + 38), 512u);
    EXPECT_EQ(r.mem().read16(0x3A80F8), 7u) << "seven entries on layer 0";

    // This second draw scrolls on by 20, from 10 to 30. 30 - 480 is negative and gets 2048 added,
    // which is 16 x 128, with 128 the next power of two above 100; the result is 1598.
    UiSystems(r.sim).backdrop_draw(-16 * 30, 0, 0);
    EXPECT_EQ(r.mem().read16(band + 32), static_cast<std::uint16_t>(30 - 480 + 2048));
}

TEST_F(Screens, BackdropScrollWrapsAtOneWidthAndTheTextureAtAPowerOfTwo) {
    struct Case {
        const char* name;
        std::uint16_t width;
        std::int16_t scroll, speed, offset;
        std::int16_t position, u;
    };
    // Two wraps are at work. The stored scroll wraps at 16 x width: 1590 + 10 becomes 0 and 5 - 10
    // becomes 1595. The texture coordinate wraps at 16 times the next power of two: for width 128
    // that is 2048, so 2080 becomes 32 and -16 becomes 2032, while width 129 wraps at 4096 and
    // keeps 2080.
    const Case cases[] = {
        {"the scroll reaches one width", 100, 1590, 10, 0, 0, 0},
        {"just short of one width", 100, 1589, 10, 0, 1599, 1599},
        {"below zero", 100, 5, -10, 0, 1595, 1595},
        {"a power-of-two width wraps the texture at itself", 128, 0, 0, 16 * 130, 0, 32},
        {"a width above a power of two wraps at the next", 129, 0, 0, 16 * 130, 0, 2080},
        {"a negative offset", 128, 0, 0, -16, 0, 2032},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::background_record(b, layout, c.width, 32, c.scroll, c.speed);
        FlowRig r(b);
        UiSystems(r.sim).backdrop_draw(c.offset, 0, 0);
        const std::uint32_t band = layout.background + 0x500;
        EXPECT_EQ(static_cast<std::int16_t>(r.mem().read16(layout.background + 36)), c.position);
        EXPECT_EQ(static_cast<std::int16_t>(r.mem().read16(band + 32)), c.u);
        // The far edge is derived from the wrapped near edge and not wrapped itself, so the band
        // keeps its full width.
        EXPECT_EQ(static_cast<std::int16_t>(r.mem().read16(band + 36)), c.u + 16 * c.width);
    }
}

TEST_F(Screens, BackdropUpdateFollowsTheCameraTurnAndTilt) {
    test::background_record(b, layout, 100, 32, 0, 0);
    b.put32(0x3A770C, 0x40A00000);  // 5.0: five band widths per 5 radians
    b.put32(0x310A00, 0x3E99999A);  // yaw 0.3
    b.put32(0x3109FC, 0x3DCCCCCD);  // pitch 0.1
    FlowRig r(b);
    r.sim.backdrop_update();
    // The stored offsets are whole pixels, and the band takes them in sixteenths: 30 x 16 = 480
    // across and 40 x 16 = 640 down. Added to 3072, the latter puts the first line at 3712.
    EXPECT_EQ(r.mem().read32(0x3A8850), 30u);
    EXPECT_EQ(r.mem().read32(0x3A8854), 40u);
    const std::uint32_t band = layout.background + 0x500;
    EXPECT_EQ(r.mem().read16(band + 32), 480u);
    EXPECT_EQ(r.mem().read16(band + 22), 640u + 3072u) << "the band's line: tilt plus (224 - 32) x 16";
    // Band records are 64 bytes apart and 16 units make one line, so the second record's line is
    // one less than the first's, and the third's is 31 less.
    EXPECT_EQ(r.mem().read16(band + 64 + 22), 640u + 3072u - 16u);
    EXPECT_EQ(r.mem().read16(band + 128 + 22), 640u + 3072u - 16u * 32u + 16u);
    EXPECT_EQ(r.mem().read16(band + 20), 320u * 16u);
}

// An offset that saturates (no yaw scale in the image, or a pitch far out) goes over in sixteenths
// with its low halfword kept, as the console's 32-bit multiply leaves it: 0x7FFFFFFF x 16 is -16.
TEST_F(Screens, BackdropUpdateWrapsASaturatedOffset) {
    struct Case {
        const char* name;
        float yaw_scale, pitch;
        std::uint32_t offset_x, offset_y;
        std::uint16_t band_u, band_line;
    };
    const std::uint16_t base = 3072;  // (224 - 32) x 16
    // In 32 bits, 0x7FFFFFFF x 16 leaves 0xFFFFFFF0, or -16. Across, that wraps at 2048 to 2032;
    // down, it is added to 3072 and gives 3056. The other axis keeps its usual 30 or 40, so one
    // saturated offset does not disturb the other.
    const Case cases[] = {
        {"no yaw scale", 0.0f, 0.1f, 0x7FFFFFFFu, 40u, 2048 - 16, static_cast<std::uint16_t>(640 + base)},
        {"pitch far out", 5.0f, 1e10f, 30u, 0x7FFFFFFFu, 480, static_cast<std::uint16_t>(base - 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::background_record(b, layout, 100, 32, 0, 0);
        b.put_float(flow_ee::kBandYawScale, c.yaw_scale);
        b.put_float(aim_ee::kCameraYaw, 0.3f);
        b.put_float(flow_ee::kViewPitch, c.pitch);
        FlowRig r(b);
        r.sim.backdrop_update();
        EXPECT_EQ(r.mem().read32(flow_ee::kBandOffsetX), c.offset_x);
        EXPECT_EQ(r.mem().read32(flow_ee::kBandOffsetY), c.offset_y);
        const std::uint32_t band = layout.background + 0x500;
        EXPECT_EQ(r.mem().read16(band + 32), c.band_u);
        EXPECT_EQ(r.mem().read16(band + 22), c.band_line);
    }
}

}  // namespace
}  // namespace mr

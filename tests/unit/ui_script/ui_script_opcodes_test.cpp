// The UI script instructions over both memories: each case sets a scene up, runs an instruction's
// handler or whole frames of a step, and checks the work area, the sprites and the sounds.
#include "game/mission/flow/story_scene_ee.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/unit/mission_hud/ui_rigs.hpp"
#include "tests/unit/ui_script/ui_script_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

namespace mr {
namespace {

using test::MsgArea;
using test::MsgAreaSpec;
using test::MsgCode;
using test::MsgScriptBuilder;
using test::MsgScriptEntry;
using test::UiPuts;

// Where the cases place a lone instruction: past the script, inside the area's scratch.
constexpr std::uint32_t kInstruction = 0x9800;

template <class Rig>
struct Opcodes : ::testing::Test {};
TYPED_TEST_SUITE(Opcodes, test::UiRigs, test::UiRigName);

// A HUD-script scene (kind 4) whose entry 0 has one step of `code` (behind a priority prefix).
struct Scene {
    UiPuts puts;
    MsgArea a;
    explicit Scene(const MsgCode& code = MsgCode().end(), std::int32_t text_lines = 0) {
        MsgAreaSpec spec;
        spec.kind = msgkind::kHudScript;
        spec.base = test::kMsgArea1;
        spec.text_lines = text_lines;
        spec.script = MsgScriptBuilder().entry(MsgScriptEntry().priority(0).step(code)).build();
        a = test::msg_area(puts, spec);
        test::msg_faces(puts);
        puts.put32(kEeFrameStep, 1);
    }
    // A lone instruction's words at the area's scratch; returns its address.
    std::uint32_t place(const MsgCode& code) {
        const std::uint32_t at = a.area + kInstruction;
        for (std::size_t i = 0; i < code.code().size(); ++i) puts.put32(at + 4 * static_cast<std::uint32_t>(i), code.code()[i]);
        return at;
    }
    template <class Rig>
    std::int16_t s16(Rig& r, std::uint32_t field) {
        return static_cast<std::int16_t>(r.mem().read16(a.area + field));
    }
};

template <class Rig>
std::size_t sounds_of(Rig& r, std::uint32_t id) {
    std::size_t n = 0;
    for (const SoundRequest& s : r.sounds()) n += s.id == id ? 1 : 0;
    return n;
}

TYPED_TEST(Opcodes, AnimationAndFrameTable) {
    {
        SCOPED_TRACE("ticks 0 stores 1");
        Scene s;
        const std::uint32_t at = s.place(MsgCode().op("anim", {0, 0, 0, 4, 0, 3, 0}));
        TypeParam r(s.puts);
        test::with_player(r, s.a.area, [&](auto& p) { p.op_anim(at); });
        EXPECT_EQ(s.s16(r, msgwa::kAnimTicks + 6), 1);
        EXPECT_EQ(s.s16(r, msgwa::kAnimCount + 6), 4);
    }
    struct Entry {
        std::int32_t slot, frame;
        std::uint32_t written;  // the field that takes 77, or 0 for none
    };
    for (const Entry e : {Entry{9, 255, msgwa::kFrameTable + 512 * 9 + 2 * 255}, Entry{10, 0, 0}, Entry{0, 256, 0},
                          Entry{-1, 0, 0}}) {
        SCOPED_TRACE(e.slot * 1000 + e.frame);
        Scene s;
        const std::uint32_t at = s.place(MsgCode().op("frame_entry", {77, e.frame, e.slot}));
        TypeParam r(s.puts);
        test::with_player(r, s.a.area, [&](auto& p) { p.op_frame_entry(at); });
        // Slot 10 would be the animation frames; frame 256 of slot 0 the first of slot 1.
        for (const std::uint32_t f : {msgwa::kFrameTable + 512 * 9 + 2 * 255, msgwa::kAnimFrame, msgwa::kFrameTable + 512,
                                      msgwa::kFrameTable - 2})
            EXPECT_EQ(s.s16(r, f), f == e.written ? 77 : 0) << f;
    }
}

TYPED_TEST(Opcodes, AnAnimationWrapsAfterItsLastFrame) {
    // Three frames, one tick each at D = 1: the timer counts 0, 1, 2 and the frame moves on when
    // the ticks (1) are below it, so each frame shows for three calls; after frame 2 comes 0.
    Scene s(MsgCode().op("anim", {0, 0, 0, 3, 1, 2, 0}).end());
    TypeParam r(s.puts);
    std::vector<std::int16_t> frames;
    for (int k = 0; k < 12; ++k) {
        test::scene_frame(r, s.a.area, 0);
        frames.push_back(s.s16(r, msgwa::kAnimFrame + 4));
    }
    EXPECT_EQ(frames, (std::vector<std::int16_t>{0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0, 1}));
}

TYPED_TEST(Opcodes, ADelayedSpriteShowsOnceItsDelayIsPassed) {
    // Sprite 3 of object 0 delayed by `delay` ticks in slot 2: the ticks count by D after each
    // frame's code; the sprite shows from the frame after the one in which they pass the delay.
    struct Case {
        std::uint32_t frame_step;
        std::int32_t delay;
        int first_shown;  // the frame (from 1) in which the sprite is first queued
    };
    for (const Case c : {Case{1, 3, 5}, Case{2, 4, 4}, Case{2, 3, 3}}) {
        SCOPED_TRACE(c.delay);
        Scene s(MsgCode().op("delayed_sprite", {40, 50, 0, 3, 0, 0, 0, c.delay, 2}).end());
        TypeParam r(s.puts);
        if constexpr (std::is_same_v<TypeParam, test::MissionUiRig>) r.world.frame_delta = c.frame_step;
        else r.mem().write32(kEeFrameStep, c.frame_step);
        int first = 0;
        for (int frame = 1; frame <= 8 && first == 0; ++frame) {
            r.mem().write16(kDrawQueueCounts + 2, 0);
            test::scene_frame(r, s.a.area, 0);
            const std::uint32_t list = r.mem().read32(kDrawQueueArrays + 4);
            for (std::uint32_t i = 0; i < r.mem().read16(kDrawQueueCounts + 2); ++i)
                if (r.mem().read32(list + 8 * i) == s.a.sprite(0, 3)) first = frame;
        }
        EXPECT_EQ(first, c.first_shown);
    }
}

TYPED_TEST(Opcodes, TextGrowsInAlongTheTableOrBackwardsFromRowEleven) {
    // Grow table row i (from -8) is {0.1 (i + 1), 0.2 (i + 1)}; the grow counter starts at 0 and
    // grows by D after each frame's code. Mode 1 takes row c, mode 2 row 11 - c.
    struct Case {
        std::int32_t mode;
        std::vector<float> x_scales;
    };
    const Case cases[] = {{1, {0.1f, 0.2f, 0.3f}}, {2, {1.2f, 1.1f, 1.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Scene s(MsgCode().op("text", {40, 50, 0, 3, c.mode, 0, 0}).end());
        for (std::int32_t i = -8; i < 20; ++i)
            s.puts.put_float(msgee::kGrowTable + static_cast<std::uint32_t>(8 * i), 0.1f * static_cast<float>(i + 1))
                .put_float(msgee::kGrowTable + static_cast<std::uint32_t>(8 * i + 4), 0.2f * static_cast<float>(i + 1));
        TypeParam r(s.puts);
        for (const float x : c.x_scales) {
            test::scene_frame(r, s.a.area, 0);
            EXPECT_FLOAT_EQ(r.mem().read_float(s.a.sprite(0, 3) + kSpriteScaleX), x);
        }
    }
}

TYPED_TEST(Opcodes, ATextsVoiceConditionShowsItBeforeOrAfterTheVoice) {
    // Condition 1: hidden once the voice has ended (state 4); condition 2: hidden until then.
    struct Case {
        std::int32_t condition;
        std::int16_t voice;
        bool shown;
    };
    for (const Case c : {Case{1, 2, true}, Case{1, 4, false}, Case{2, 0, false}, Case{2, 1, false}, Case{2, 2, false},
                         Case{2, 4, true}, Case{0, 2, true}}) {
        SCOPED_TRACE(c.condition * 10 + c.voice);
        Scene s;
        s.puts.put16(s.a.area + msgwa::kVoiceState, static_cast<std::uint16_t>(c.voice));
        const std::uint32_t at = s.place(MsgCode().op("text", {40, 50, 0, 3, 0, 0, c.condition}));
        TypeParam r(s.puts);
        test::with_player(r, s.a.area, [&](auto& p) { p.op_text(at); });
        EXPECT_EQ(r.mem().read16(kDrawQueueCounts + 2) != 0, c.shown);
    }
}

TYPED_TEST(Opcodes, PaletteRotation) {
    struct Case {
        std::int32_t first, last;
        std::uint32_t expected[16];
    };
    const Case cases[] = {
        {-3, 20, {115, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114}},
        {5, 2, {100, 101, 102, 103, 104, 102, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Scene s;
        // Set 1's second texture record holds the palette.
        const std::uint32_t bank0 = s.a.area + 0xC000, bank1 = bank0 + 0x100;
        s.puts.put32(s.a.set(1) + 24, bank0).put32(bank0 + 12, bank1 - bank0);
        std::uint32_t palette[16];
        for (std::uint32_t i = 0; i < 16; ++i) palette[i] = 100 + i;
        s.puts.bank_palette(bank1, 32, palette);
        s.puts.put16(s.a.area + msgwa::kWaitState + 2 * 4, 2);  // palette slot 4 is due
        const std::uint32_t at = s.place(MsgCode().op("clut", {c.first, c.last, 7, 1, 1, 4}));
        TypeParam r(s.puts);
        test::with_player(r, s.a.area, [&](auto& p) { p.op_clut(at); });
        for (std::uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(r.mem().read32(bank1 + 16 + 32 + 4 * i), c.expected[i]) << i;
            EXPECT_EQ(r.mem().read32(0x1EE47D0 + 4 * i), c.expected[i]) << i;
        }
        EXPECT_EQ(s.s16(r, msgwa::kWaitState + 8), 1) << "armed again";
        EXPECT_EQ(s.s16(r, msgwa::kWaitLimit + 8), 7);
    }
}

// Opcode 7 in mode 0 shows the line at once, in full colour, at its x and y.
TYPED_TEST(Opcodes, AShownTextLineStandsAtItsPlace) {
    Scene s(MsgCode().op("text_line", {40, 50, 2, 0}).end(), 4);
    TypeParam r(s.puts);
    test::scene_frame(r, s.a.area, 0);
    const std::uint32_t sprite = s.a.text_sprite(2);
    EXPECT_EQ(r.mem().read16(sprite + kSpriteX), 40u * 16);
    EXPECT_EQ(r.mem().read16(sprite + kSpriteY), 50u * 16);
    EXPECT_EQ(r.mem().read32(sprite + kSpriteColour), 0x80808080u);
}

TYPED_TEST(Opcodes, CrossFadeOfATextLine) {
    Scene s(MsgCode().op("text_line", {40, 50, 2, 1}).end(), 4);
    TypeParam r(s.puts);
    const std::uint32_t sprite = s.a.text_sprite(2);
    const std::int32_t alphas[] = {0, 20, 40, 60, 80, 100, 128, 128};
    const std::int32_t progress[] = {20, 40, 60, 80, 100, 120, 120, 120};
    for (std::size_t i = 0; i < std::size(alphas); ++i) {
        SCOPED_TRACE(i);
        test::scene_frame(r, s.a.area, 0);
        EXPECT_EQ(r.mem().read8(sprite + kSpriteColour + 3), alphas[i]);
        EXPECT_EQ(r.mem().read16(s.a.text + 112), progress[i]);
        EXPECT_EQ(r.mem().read16(sprite + kSpriteX), 40u * 16);
    }
}

TYPED_TEST(Opcodes, ScrolledText) {
    // A window 100 high: the offset grows by 3 a frame until it would pass the window; holding
    // decide once the offset is past 10 makes it 5.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        Scene s(MsgCode().op("scroll_text", {10, 100, 300, 200, 1, 0, 2}).end(), 4);
        TypeParam r(s.puts);
        std::int32_t expected = 0;
        for (int frame = 0; frame < 40; ++frame) {
            if (held) r.mem().write16(kPadWorkAreaSecond + pad_area::kHeld, 0x40);
            test::scene_frame(r, s.a.area, 0);
            const std::int32_t step = held && expected > 10 ? 5 : 3;
            if (100 >= 200 - expected - step) {
                expected = 100;
            } else {
                expected += step;
            }
            EXPECT_EQ(s.s16(r, msgwa::kScrollOffset + 4), expected) << frame;
            EXPECT_EQ(s.s16(r, msgwa::kScrollState), expected == 100 ? 4 : 1) << frame;
        }
        // The scissor packet holds the window.
        EXPECT_EQ(r.mem().read32(s.a.scissor + 32), 10u | 300u << 16);
        EXPECT_EQ(r.mem().read32(s.a.scissor + 36), 100u | 200u << 16);
    }
}

TYPED_TEST(Opcodes, WaitCounterAndOnceAStepSound) {
    {
        Scene s;
        const std::uint32_t at = s.place(MsgCode().op("wait_mode", {70000}));
        TypeParam r(s.puts);
        test::with_player(r, s.a.area, [&](auto& p) { p.op_wait_mode(at); });
        EXPECT_EQ(s.s16(r, msgwa::kWaitMode), 0x7FFF);
    }
    {
        Scene s(MsgCode().op("sound", {61, -1, 0}).end());
        TypeParam r(s.puts);
        for (int frame = 0; frame < 4; ++frame) test::scene_frame(r, s.a.area, 0);
        EXPECT_EQ(sounds_of(r, 61), 1u) << "one sound in the step, though its code ran four times";
    }
}

TYPED_TEST(Opcodes, SteppedFade) {
    // Base 0 to target 128, 4 ticks a step at D = 1, no loop: 2 in the first frame, 4 in the
    // seventh, then 2 more every fifth frame.
    Scene s(MsgCode().op("fade", {0, 128, 4, 0, 3, 0, 1}).end());
    TypeParam r(s.puts);
    const std::uint32_t sprite = s.a.sprite(0, 3);
    for (int frame = 1; frame <= 22; ++frame) {
        test::scene_frame(r, s.a.area, 0);
        const int expected = frame < 7 ? 2 : 4 + 2 * ((frame - 7) / 5);
        EXPECT_EQ(r.mem().read8(sprite + kSpriteColour + 3), expected) << frame;
    }
}

TYPED_TEST(Opcodes, CameraOnASquadWithoutMembersEndsTheStep) {
    Scene s;
    const std::uint32_t at = s.place(MsgCode().op("camera", {0, 0, 1, 2, 3, 4, 5}));
    TypeParam r(s.puts);
    // The front end has no squads; the mission's squad 0 has lost its members.
    if constexpr (std::is_same_v<TypeParam, test::MissionUiRig>) r.world.groups[0].template set<std::int16_t>(0, 0);
    test::with_player(r, s.a.area, [&](auto& p) { p.op_camera(at); });
    EXPECT_EQ(s.s16(r, msgwa::kResult), 4);
    EXPECT_EQ(r.mem().read32(s.a.area + msgwa::kFlags) & msgflag::kCameraRan, 0u);
}

TEST(OpcodesInAMission, CameraShotOnceAStepOutsideTheFrontEnd) {
    struct Case {
        std::uint32_t flags;  // the work area's
        bool shot;
    };
    for (const Case c : {Case{0, true}, Case{msgflag::kCameraRan, false}, Case{1, false}}) {
        SCOPED_TRACE(c.flags);
        Scene s;
        s.puts.put32(s.a.area + msgwa::kFlags, c.flags);
        s.puts.put16(mr::story_ee::kSavedUnit, 0xFFFF);  // no focus saved yet
        const std::uint32_t at = s.place(MsgCode().op("camera", {0, 0, 1, 2, 3, 4, 5}));
        test::MissionUiRig r(s.puts);
        r.world.focused_unit = 4;
        r.world.groups[0].set<std::int16_t>(0, 3);    // squad 0 has members
        r.world.units[0].set<std::uint16_t>(470, 1);  // its current member: 1
        std::vector<std::vector<std::int32_t>> shots;
        r.sim.routines.script_camera_shot = [&](Simulation&, float x, std::int32_t g, std::int32_t m,
                                                std::int32_t keep, std::int32_t type, std::int32_t pitch,
                                                std::int32_t height) {
            shots.push_back({static_cast<std::int32_t>(x), g, m, keep, type, pitch, height});
        };
        test::with_player(r, s.a.area, [&](auto& p) { p.op_camera(at); });
        // The shot saves the focus first (the story scenes put it back afterwards), then asks for
        // the shot on squad 0's current member with the instruction's words.
        EXPECT_EQ(r.mem().read16(mr::story_ee::kSavedUnit), c.shot ? 4u : 0xFFFFu);
        if (c.shot) {
            // The distance from +28, squad 0, its member 1, then the words at +12 .. +24 in order.
            ASSERT_EQ(shots.size(), 1u);
            EXPECT_EQ(shots[0], (std::vector<std::int32_t>{5, 0, 1, 1, 2, 3, 4}));
        } else {
            EXPECT_TRUE(shots.empty());
        }
        EXPECT_EQ(s.s16(r, msgwa::kResult), 0);
        EXPECT_EQ((r.mem().read32(s.a.area + msgwa::kFlags) & msgflag::kCameraRan) != 0, c.shot || c.flags == msgflag::kCameraRan);
    }
}

// Opcode 31 gives a saved camera focus back to the mission: its operand keeps the HUD shown (else
// the HUD hides); a script outside a mission (the flags' low byte) leaves the focus alone.
TEST(OpcodesInAMission, FocusRestoreKeepsOrHidesTheHud) {
    struct Case {
        const char* name;
        std::uint32_t flags;  // the work area's
        std::int32_t keep_hud;
        std::uint16_t focused;
        std::uint8_t hud_hide;
    };
    for (const Case& c : {Case{"keep the HUD", 0, 1, 4, 0}, Case{"hide the HUD", 0, 0, 4, 6},
                          Case{"outside a mission", 1, 1, 7, 9}}) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.puts.put32(s.a.area + msgwa::kFlags, c.flags);
        s.puts.put16(mr::story_ee::kSavedUnit, 4).put16(mr::story_ee::kSavedMode, 0xFFFF).put8(msgee::kHudHideByte, 9);
        const std::uint32_t at = s.place(MsgCode().op("nop", {c.keep_hud}));
        test::MissionUiRig r(s.puts);
        r.world.focused_unit = 7;
        test::with_player(r, s.a.area, [&](auto& p) { p.op_focus(at); });
        EXPECT_EQ(r.world.focused_unit, c.focused);
        EXPECT_EQ(r.mem().read8(msgee::kHudHideByte), c.hud_hide);
    }
}

TYPED_TEST(Opcodes, ClockInstructionActsInTheStepsFirstFrameOnly) {
    Scene s(MsgCode().op("clock", {3, -1}).end());
    s.puts.put8(0x340C05, 1).put8(0x340C06, 0).put32(0x3A8BA8, 12345);
    TypeParam r(s.puts);
    test::scene_frame(r, s.a.area, 0);
    EXPECT_EQ(r.mem().read8(0x340C06), 1u);
    EXPECT_EQ(r.mem().read32(0x340BF8), 123u * 60);
    EXPECT_EQ(r.mem().read64(0x313608) & 0xC00000, 0x400000u);
    r.mem().write8(0x340C06, 0);
    test::scene_frame(r, s.a.area, 0);
    EXPECT_EQ(r.mem().read8(0x340C06), 0u) << "the step's code had reached its end once";
}

TEST(OpcodesInAMission, UnportedInstructionsAreReportedAndSkipped) {
    Scene s(MsgCode().op("op20").op("sound", {61, -1, 0}).end());
    test::MissionUiRig r(s.puts);
    EXPECT_EQ(test::scene_frame(r, s.a.area, 0), 1);
    ASSERT_EQ(r.sim.reports().size(), 1u);
    EXPECT_EQ(r.sim.reports()[0], "tick 0 unit -1: UI script opcode 20 (FUN_001dd8d0) not ported");
    EXPECT_EQ(sounds_of(r, 61), 1u) << "the step went on past it";
}

}  // namespace
}  // namespace mr

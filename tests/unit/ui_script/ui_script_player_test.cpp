// The UI script player: the two script slots of a mission (the window's takeover of the HUD
// script, the interlock), the frame's edge cases over both memories (the front end's player and
// the mission's run the same steps), and the EE fault text of the mission's entries.
#include "game/machine/sim_stages.hpp"
#include "game/mission/flow/story_scene_ee.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/unit/mission_hud/ui_rigs.hpp"
#include "tests/unit/ui_script/ui_script_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace mr {
namespace {

using test::MsgAreaSpec;
using test::MsgCode;
using test::MsgScriptBuilder;
using test::MsgScriptEntry;
using test::UiPuts;
using test::UiScriptRig;

constexpr std::uint32_t kInterlock = 0x3A8D2E;
constexpr std::uint32_t kQueueCount1 = kDrawQueueCounts + 2;

// `entries` entries of two steps each that run on and on. (A priority prefix keeps the first step
// table word from reading as a prefix: a table word of 24 would be taken for one.)
std::vector<std::uint8_t> holding_script(int entries) {
    MsgScriptBuilder b;
    for (int i = 0; i < entries; ++i)
        b.entry(MsgScriptEntry().priority(0).step(MsgCode().end()).step(MsgCode().end()));
    return b.build();
}

MsgAreaSpec hud_spec(std::vector<std::uint8_t> script) {
    MsgAreaSpec s;
    s.kind = msgkind::kHudScript;
    s.script = std::move(script);
    return s;
}

MsgAreaSpec radio_spec(std::vector<std::uint8_t> script) {
    MsgAreaSpec s;
    s.kind = msgkind::kRadio;
    s.script = std::move(script);
    return s;
}

// ---- The slots of a mission

TEST(UiScriptSlots, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(UiScriptRig&)> set_up;  // on the puts, before the mission is built
        std::function<void(UiScriptRig&)> check;
    };
    const std::vector<Case> cases = {
        {"bit 15 clears slot 0's entry and runs nothing",
         [](UiScriptRig& s) { s.puts.put16(s.radio.area + msgwa::kCurrent, 0); },
         [](UiScriptRig& s) {
             EXPECT_EQ(s.window(0x8001, 1), 0);
             EXPECT_EQ(s.s16(s.radio.area, msgwa::kCurrent), -1);
             EXPECT_EQ(s.mem().read16(kQueueCount1), 0u) << "nothing was queued";
         }},
        {"the window takes over from a running HUD entry; the next HUD call ends it",
         [](UiScriptRig& s) {
             s.puts.put16(s.radio.area + msgwa::kCurrent, 0);
             s.puts.put16(s.hud.area + msgwa::kCurrent, 2).put16(s.hud.area + msgwa::kStep, 1);
             s.puts.put16(s.hud.area + msgwa::kWaitMode, 5).put32(s.hud.area + msgwa::kFlags, msgflag::kOpened);
         },
         [](UiScriptRig& s) {
             EXPECT_EQ(s.window(1, 0), 1) << "message 1 is entry 0, which goes on";
             EXPECT_EQ(s.mem().read8(kInterlock), 1u);
             EXPECT_EQ(s.s16(s.hud.area, msgwa::kCurrent), -1);
             EXPECT_EQ(s.s16(s.hud.area, msgwa::kStep), 0);
             EXPECT_EQ(s.s16(s.hud.area, msgwa::kWaitMode), 1) << "its step was closed";
             EXPECT_EQ(s.mem().read32(s.hud.area + msgwa::kFlags) & msgflag::kOpened, 0u);
             EXPECT_EQ(s.s16(s.radio.area, msgwa::kCurrent), 0);
             EXPECT_EQ(s.hud_entry(2, 0), 0);
             EXPECT_EQ(s.mem().read8(kInterlock), 0u);
             EXPECT_EQ(s.s16(s.hud.area, msgwa::kCurrent), -1);
             EXPECT_EQ(s.hud_entry(2, 0), 1) << "the interlock is spent: the HUD entry starts again";
             EXPECT_EQ(s.s16(s.hud.area, msgwa::kCurrent), 2);
         }},
        {"a radio message that comes in takes over from the HUD script from its second frame",
         [](UiScriptRig& s) { s.puts.put16(s.hud.area + msgwa::kCurrent, 2).put16(s.hud.area + msgwa::kStep, 1); },
         [](UiScriptRig& s) {
             EXPECT_EQ(s.window(1, 0), 1);
             EXPECT_EQ(s.mem().read8(kInterlock), 0u) << "slot 0 had no entry yet";
             EXPECT_EQ(s.s16(s.hud.area, msgwa::kCurrent), 2);
             EXPECT_EQ(s.s16(s.hud.area, msgwa::kStep), 1);
             EXPECT_EQ(s.window(1, 0), 1);
             EXPECT_EQ(s.mem().read8(kInterlock), 1u);
             EXPECT_EQ(s.s16(s.hud.area, msgwa::kCurrent), -1);
         }},
        {"without a running HUD entry the window leaves slot 1 and the interlock alone",
         [](UiScriptRig&) {},
         [](UiScriptRig& s) {
             EXPECT_EQ(s.window(2, 0), 1);
             EXPECT_EQ(s.s16(s.radio.area, msgwa::kCurrent), 1) << "message n is entry n - 1";
             EXPECT_EQ(s.mem().read8(kInterlock), 0u);
         }},
        {"bit 15 of the HUD request ends slot 1's entry",
         [](UiScriptRig& s) { s.puts.put16(s.hud.area + msgwa::kCurrent, 1).put8(kInterlock, 0); },
         [](UiScriptRig& s) {
             EXPECT_EQ(s.hud_entry(0x8000, 0), 0);
             EXPECT_EQ(s.s16(s.hud.area, msgwa::kCurrent), -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiScriptRig s(radio_spec(holding_script(3)), hud_spec(holding_script(3)));
        c.set_up(s);
        s.start();
        c.check(s);
    }
}

// The message-skip action in a mission: the pad's pressed word is latched into the game input and
// tested against the action's binding; a page of skip class 1 or 2 turns (two presses end a
// two-page message), class 0 or 3 does not, and a held modifier blocks a binding of mode 0.
TEST(UiScriptSlots, TheSkipButtonTurnsAPageOfSkipClassOneOrTwo) {
    constexpr std::uint16_t kSkip = 0x80;      // the action's button
    constexpr std::uint16_t kModifier = 0x100;  // modifier A's button
    struct Case {
        const char* name;
        bool radio;  // the window's slot, else the HUD script's
        std::uint16_t skip_class;
        std::uint16_t pressed, held;
        std::vector<std::int32_t> results;  // frames 2 and 3, the skip pressed in both
        std::vector<std::int16_t> steps;
    };
    const std::vector<Case> cases = {
        {"HUD script, class 1", false, 1, kSkip, 0, {1, 0}, {1, 0}},
        {"HUD script, class 2", false, 2, kSkip, 0, {1, 0}, {1, 0}},
        {"radio message, class 1", true, 1, kSkip, 0, {1, 0}, {1, 0}},
        {"class 3 is not skipped", false, 3, kSkip, 0, {1, 1}, {0, 0}},
        {"class 0 is not skipped", true, 0, kSkip, 0, {1, 1}, {0, 0}},
        {"another button", false, 1, 0x20, 0, {1, 1}, {0, 0}},
        {"a held modifier blocks the binding", false, 1, kSkip, kModifier, {1, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiScriptRig s(radio_spec(holding_script(2)), hud_spec(holding_script(2)));
        const std::uint32_t area = c.radio ? s.radio.area : s.hud.area;
        s.puts.put16(area + msgwa::kEntryKind, c.skip_class);
        s.puts.put16(ui_script_ee::kSkipBinding, 0).put16(ui_script_ee::kSkipBinding + input_ee::kBindingMaskOffset, kSkip);
        s.puts.put16(msgee::kAdvanceModifierA, kModifier).put16(msgee::kAdvanceModifierB, 0x200);
        s.start();
        auto frame = [&] { return c.radio ? s.window(1, 0) : s.hud_entry(0, 0); };
        EXPECT_EQ(frame(), 1) << "the first frame starts the entry";
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            SCOPED_TRACE(i);
            SimMemory m = s.mem();
            m.write16(kPadPressed, c.pressed);
            m.write16(kPadHeld, c.held | c.pressed);
            EXPECT_EQ(frame(), c.results[i]);
            EXPECT_EQ(s.s16(area, msgwa::kStep), c.steps[i]);
        }
    }
}

// The end of an entry gives the camera focus saved by its shot back: only a radio message does,
// with the HUD flags saved with it (none saved: the HUD shows), clearing the story sequence.
TEST(UiScriptSlots, ARadioMessageThatEndsGivesTheFocusBack) {
    struct Case {
        const char* name;
        bool radio;
        std::uint8_t saved_flags;
        std::uint16_t focused;
        std::uint8_t hud_flags;
        std::uint32_t event_state;
    };
    const std::vector<Case> cases = {
        {"radio message, HUD flags 2 saved", true, 2, 4, 2, 0},
        {"radio message, no HUD flags saved", true, 0xFF, 4, 0, 0},
        {"a HUD script keeps the shot's focus", false, 2, 7, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiScriptRig s(radio_spec(holding_script(1)), hud_spec(holding_script(1)));
        s.start();
        auto frame = [&] { return c.radio ? s.window(1, 0) : s.hud_entry(0, 0); };
        EXPECT_EQ(frame(), 1);
        // A shot of the running entry saved unit 4's focus and left the camera on unit 7.
        SimMemory m = s.mem();
        m.write16(story_ee::kSavedUnit, 4);
        m.write8(story_ee::kSavedHud, c.saved_flags);
        m.write8(msgee::kHudHideByte, 9);
        m.write32(kEventState, 1);
        s.rig->world.focused_unit = 7;
        m.write16(kPadPressed, pad_button::kStart);
        EXPECT_EQ(frame(), 0) << "START ends the entry";
        EXPECT_EQ(s.rig->world.focused_unit, c.focused);
        EXPECT_EQ(s.mem().read8(msgee::kHudHideByte), c.hud_flags);
        EXPECT_EQ(s.mem().read32(kEventState), c.event_state);
        EXPECT_EQ(s.mem().read16(story_ee::kSavedUnit), c.radio ? 0xFFFFu : 4u) << "the saved focus is forgotten";
    }
}

// Each frame names the speaker: the pilot of the sortie slot that the speaker word points at.
TEST(UiScriptSlots, TheSpeakerIsThePilotOfTheSpeakingSortieSlot) {
    for (const std::uint16_t slot : {0, 2}) {
        SCOPED_TRACE(slot);
        UiScriptRig s(radio_spec(holding_script(1)), hud_spec(holding_script(1)));
        s.puts.put16(msgee::kCurrentSlot, slot);
        s.puts.put8(msgee::kSortiePilot, 11).put8(msgee::kSortiePilot + 1, 12).put8(msgee::kSortiePilot + 2, 13);
        s.start();
        EXPECT_EQ(s.window(1, 0), 1);
        EXPECT_EQ(s.mem().read8(s.radio.area + msgwa::kSpeakerPilot), 11u + slot);
        EXPECT_EQ(s.hud_entry(0, 0), 1);
        EXPECT_EQ(s.mem().read8(s.hud.area + msgwa::kSpeakerPilot), 11u + slot);
    }
}

TEST(UiScriptSlots, AFaultInsideAnInstructionNamesTheAreaAndTheInstruction) {
    MsgScriptBuilder b;
    b.entry(MsgScriptEntry().step(MsgCode().op("text", {10, 20, 0, 1, 0, 0, 0}).end()));
    MsgAreaSpec spec = radio_spec(b.build());
    UiScriptRig s(spec, hud_spec({}));
    // The message objects' word points below EE RAM's first mapped page: the text's set is read there.
    s.puts.put32(s.radio.area + msgwa::kObjects, 0x100);
    s.start();
    try {
        s.window(1, 0);
        FAIL() << "no fault";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "msg frame (db " + std::to_string(s.radio.area) +
                                             ", stage op_text): sim memory access outside EE RAM: 0x0000012C (4 bytes)");
    }
}

// ---- The frame's steps over both memories

template <class Rig>
struct SharedSteps : ::testing::Test {};
TYPED_TEST_SUITE(SharedSteps, test::UiRigs, test::UiRigName);

// A HUD script scene at kMsgArea1 (kind 4: the face sets are drawn, no radio steps) over the rig.
struct SceneCase {
    const char* name;
    std::vector<std::uint8_t> script;
    std::int32_t frame_delta = 1;
    std::function<void(UiPuts&, const test::MsgArea&)> set_up;
    // Frames of entry `entry`: the results and a word of the area after each.
    std::int16_t entry = 0;
    std::uint32_t watched = 0;
    std::vector<std::int32_t> results;
    std::vector<std::int16_t> watched_after;
};

template <class Rig>
void run_scene_case(const SceneCase& c) {
    SCOPED_TRACE(c.name);
    UiPuts puts;
    MsgAreaSpec spec = hud_spec(c.script);
    spec.base = test::kMsgArea1;
    const test::MsgArea a = test::msg_area(puts, spec);
    test::msg_faces(puts);
    puts.put32(kEeFrameStep, static_cast<std::uint32_t>(c.frame_delta));
    if (c.set_up) c.set_up(puts, a);
    Rig rig(puts);
    // The front end keeps its frame-step word itself; a mission has it in the World, from the image.
    if constexpr (std::is_same_v<Rig, test::FrontUiRig>)
        rig.mem().write32(kEeFrameStep, static_cast<std::uint32_t>(c.frame_delta));
    for (std::size_t i = 0; i < c.results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(test::scene_frame(rig, a.area, c.entry), c.results[i]);
        EXPECT_EQ(static_cast<std::int16_t>(rig.mem().read16(a.area + c.watched)), c.watched_after[i]);
    }
}

std::vector<std::uint8_t> one_step(const MsgCode& code, std::optional<std::uint32_t> wait = {}) {
    MsgScriptEntry e;
    if (wait) e.wait(*wait);
    return MsgScriptBuilder().entry(e.step(code)).build();
}

TYPED_TEST(SharedSteps, EdgeCasesOfTheFrame) {
    const MsgCode next_step = MsgCode().op("wait_mode", {-4}).op("wait", {0, 0}).end();
    const MsgCode animation = MsgCode().op("anim", {0, 0, 0, 4, 5, 0, 0}).end();
    const MsgCode short_animation = MsgCode().op("anim", {0, 0, 0, 4, 2, 0, 0}).end();
    auto priorities = [](std::int16_t running, std::int16_t asked) {
        return [running, asked](UiPuts& p, const test::MsgArea& a) {
            p.put16(a.area + msgwa::kPriority + 2, static_cast<std::uint16_t>(running));
            p.put16(a.area + msgwa::kPriority + 6, static_cast<std::uint16_t>(asked));
            p.put16(a.area + msgwa::kCurrent, 1).put16(a.area + msgwa::kStep, 1);
        };
    };
    auto ended_with = [](std::int16_t choice) {
        return [choice](UiPuts& p, const test::MsgArea& a) {
            p.put16(a.area + msgwa::kCurrent, 0).put16(a.area + msgwa::kResult, 3);
            p.put16(a.area + msgwa::kChoice, static_cast<std::uint16_t>(choice));
        };
    };
    auto start_pressed = [](std::int16_t skip_class) {
        return [skip_class](UiPuts& p, const test::MsgArea& a) {
            p.put16(a.area + msgwa::kCurrent, 0).put16(a.area + msgwa::kEntryKind, static_cast<std::uint16_t>(skip_class));
            p.put16(kPadPressed, 0x800);
        };
    };
    const std::vector<SceneCase> cases = {
        {"priority 5 leaves the priority-7 entry running", holding_script(4), 1, priorities(7, 5), 3,
         msgwa::kCurrent, {1}, {1}},
        {"priority 7 replaces it at step 0", holding_script(4), 1, priorities(7, 7), 3, msgwa::kStep, {1}, {0}},
        {"a step table word 13 for step 2 ends the entry after its second step",
         MsgScriptBuilder().entry(MsgScriptEntry().priority(0).step(next_step).step(next_step)).build(), 1, nullptr, 0,
         msgwa::kCurrent, {1, 1, 0}, {0, 0, -1}},
        {"result 3 with answer 2 gives 512", holding_script(1), 1, ended_with(2), 0, msgwa::kCurrent, {512}, {-1}},
        {"result 3 with answer 0 gives 0", holding_script(1), 1, ended_with(0), 0, msgwa::kCurrent, {0}, {-1}},
        {"START ends an entry of skip class 1", holding_script(1), 1, start_pressed(1), 0, msgwa::kCurrent, {0},
         {-1}},
        {"START leaves an entry of skip class 3", holding_script(1), 1, start_pressed(3), 0, msgwa::kCurrent, {1},
         {0}},
        {"delta 2, 5 ticks a frame: the animation advances on every fourth call", one_step(animation), 2, nullptr,
         0, msgwa::kAnimFrame, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 1, 2}},
        {"delta 0 divides as 1", one_step(short_animation), 0, nullptr, 0, msgwa::kAnimFrame, {1, 1, 1, 1},
         {0, 0, 0, 1}},
        {"prefix 11 of 40000 gives 0x7FFF", one_step(MsgCode().end(), 40000), 1, nullptr, 0, msgwa::kWaitMode, {1},
         {0x7FFF}},
        {"prefix 11 of -2 gives -2", one_step(MsgCode().end(), 0xFFFFFFFEu), 1, nullptr, 0, msgwa::kWaitMode, {1},
         {-2}},
    };
    for (const SceneCase& c : cases) run_scene_case<TypeParam>(c);
}

// Face row 0 cycles its palette when the frame stamp modulo (period + 1) is 0; each cycle also
// leaves the palette at EE 0x1EE47D0.
TYPED_TEST(SharedSteps, FacePaletteCyclesByTheFrameStamp) {
    constexpr std::uint32_t kCopy = 0x1EE47D0;
    for (const std::uint8_t period : {0, 3}) {
        SCOPED_TRACE(static_cast<int>(period));
        UiPuts puts;
        const test::MsgArea a = test::msg_area(puts, hud_spec(holding_script(1)));
        const test::MsgFaces f = test::msg_faces(puts);
        const std::uint32_t bank = f.sets + 0x9000;
        puts.put32(f.set(0) + 24, bank);
        std::uint32_t palette[16];
        for (std::uint32_t i = 0; i < 16; ++i) palette[i] = 100 + i;
        puts.bank_palette(bank, 16, palette);
        const std::uint32_t row = f.layout + 0x100;
        puts.put16(row + 4, 1).put8(row + 16, 2).put8(row + 17, period);
        TypeParam rig(puts);
        for (std::uint32_t stamp = 1; stamp <= 8; ++stamp) {
            SCOPED_TRACE(stamp);
            auto m = rig.mem();
            m.write32(kEeFrameCounter, stamp);
            m.write32(kCopy + 4, 0);
            test::scene_frame(rig, a.area, 0);
            const bool cycled = period == 0 || stamp % 4 == 0;
            EXPECT_EQ(rig.mem().read32(kCopy + 4) != 0, cycled);
        }
    }
}

}  // namespace
}  // namespace mr

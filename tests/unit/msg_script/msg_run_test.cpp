// The message player's run step over assembled scripts: prefixes, step tables, the walk through a
// step's code by instruction size, the codes that end a step, and the small instructions.
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_script.hpp"

#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_fixture.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using mr::MsgPlayer;
using mr::test::MsgCode;
using mr::test::MsgScene;
using mr::test::MsgSceneSpec;
using mr::test::MsgScriptBuilder;
using mr::test::MsgScriptEntry;
namespace msgwa = mr::msgwa;
namespace msgee = mr::msgee;

// A scene of the given kind whose entry 0 has these steps (and no prefixes unless given).
MsgSceneSpec one_entry(std::vector<std::vector<std::uint32_t>> steps, MsgScriptEntry entry = {},
                       std::uint8_t kind = mr::msgkind::kOther) {
    entry.steps = std::move(steps);
    MsgSceneSpec spec;
    spec.kind = kind;
    spec.script = MsgScriptBuilder().entry(std::move(entry)).build();
    return spec;
}

// Runs entry 0 of the scene once as its current entry at the given step.
std::int32_t run_at(const MsgScene& s, std::int16_t step = 0) {
    s.set16(msgwa::kCurrent, 0);
    s.set16(msgwa::kStep, step);
    return s.player().run(0);
}

TEST(MsgRun, PrefixesAreSkippedAndAppliedInEveryFrame) {
    MsgScriptEntry e;
    e.wait_mode = 0xFFFFFFFBu;  // -5
    e.kind = {{3, 0}};
    e.flags = {{0, 1, 0}};
    e.clock = {{7, 7}};
    e.priority(9);
    MsgScene s(one_entry({MsgCode().op("sound", {40, -1}).end()}, e));
    EXPECT_EQ(run_at(s), 1);
    EXPECT_EQ(s.sounds(), std::vector<std::uint32_t>{40});
    EXPECT_EQ(s.s16(msgwa::kWaitMode), -5);
    EXPECT_EQ(s.u8(msgwa::kClockRequest), 4);
    EXPECT_NE(s.boot().read32(s.area + msgwa::kFlags) & mr::msgflag::kFrameEnded, 0u);

    mr::test::MsgScriptLayout layout;
    MsgScriptBuilder().entry(e).build(&layout);
    EXPECT_EQ(s.player().step_table(0), s.script + layout.step_table[0]);
}

TEST(MsgRun, WaitModeOperandsAreClampedAsHalfwords) {
    struct Case {
        std::uint32_t operand;
        std::int16_t wait_mode;
    };
    for (const Case c : {Case{0x12345, 0x7FFF}, Case{0xFFFFFFFFu, -1}, Case{0x7FFF, 0x7FFF}, Case{0x8000, 0x7FFF},
                         Case{120, 120}, Case{0x80000005u, 5}}) {
        MsgScene s(one_entry({MsgCode().op("wait_mode", {static_cast<std::int32_t>(c.operand)}).end()}));
        run_at(s);
        EXPECT_EQ(s.s16(msgwa::kWaitMode), c.wait_mode) << std::hex << c.operand;
        MsgScriptEntry prefix;
        prefix.wait_mode = c.operand;
        MsgScene p(one_entry({MsgCode().end()}, prefix));
        run_at(p);
        EXPECT_EQ(p.s16(msgwa::kWaitMode), c.wait_mode) << "prefix " << std::hex << c.operand;
    }
}

TEST(MsgRun, TheStopCodeEndsWithoutAStepChange) {
    MsgScene s(one_entry({MsgCode().end()}));
    EXPECT_EQ(run_at(s, 1), 0);
    EXPECT_EQ(s.s16(msgwa::kStep), 1);
    EXPECT_EQ(s.s16(msgwa::kCurrent), 0);
}

TEST(MsgRun, CodesThatMayNotStandInStepCodeEndTheStep) {
    for (const std::uint32_t op : {0u, 32u, 0xFFFFFFFFu, 13u, 14u, 15u, 24u, 27u}) {
        MsgScene s(one_entry({MsgCode().op("sound", {41, -1}).words({op, 0, 0, 0}).op("sound", {42, -1}).end()}));
        s.set16(msgwa::kWaitMode, 30);
        EXPECT_EQ(run_at(s), 0) << op;
        EXPECT_EQ(s.sounds(), std::vector<std::uint32_t>{41}) << op;
        EXPECT_EQ(s.s16(msgwa::kStep), 1) << op;  // closed: the next step
        EXPECT_EQ(s.s16(msgwa::kWaitMode), 1) << op;
    }
}

TEST(MsgRun, UnavailableOpcodesAreNotedOnceAndSteppedOver) {
    // Operands that would be instructions if the walk did not step over the whole instruction.
    MsgScene s(one_entry({MsgCode()
                              .op("op20", {16, 43, -1, 12})
                              .op("op22", {0})
                              .op("op20")
                              .op("op23", {0})
                              .op("op28", {12})
                              .op("sound", {44, -1})
                              .end()}));
    EXPECT_EQ(run_at(s), 1);
    EXPECT_EQ(run_at(s), 1);
    const std::vector<std::string> expected = {"UI script opcode 20 (FUN_001dd8d0) not ported",
                                               "UI script opcode 22 (FUN_001dd8d0) not ported",
                                               "UI script opcode 23 (FUN_001dd8d0) not ported",
                                               "UI script opcode 28 (FUN_001dd8d0) not ported"};
    EXPECT_EQ(s.game().notes(), expected);
    EXPECT_EQ(s.sounds(), std::vector<std::uint32_t>{44});
}

TEST(MsgRun, EveryInstructionIsSteppedOverByItsSize) {
    // Every instruction of step code with operands 0, then a sound: the sound plays only when the
    // walk stepped over each instruction by its size (a short step lands on a 0 operand, which
    // ends the step).
    MsgCode code;
    for (const char* name : {"text", "anim", "frame_entry", "clut", "panel", "tracks", "text_line", "scroll_text",
                             "voice", "choice", "wait_mode", "fade", "wait", "voice_pilot", "delayed_sprite",
                             "colour_reset", "clock", "voice_squad", "nop"}) {
        code.op(name);
    }
    code.op("sound", {45, -1}).end();
    MsgScene s(one_entry({code}, {}, mr::msgkind::kBriefing));
    EXPECT_EQ(run_at(s), 1);
    ASSERT_FALSE(s.sounds().empty());
    EXPECT_EQ(s.sounds().back(), 45u);
    EXPECT_EQ(s.s16(msgwa::kStep), 0);
}

TEST(MsgRunMend, AStepWithoutItsEndOfFrameInstructionEndsAfter4096Instructions) {
    // 4,095 no-operations, a sound and the end: the sound is the 4,096th instruction and plays.
    MsgScene ok(one_entry({MsgCode().nops(4095).op("sound", {46, -1}).end()}));
    EXPECT_EQ(run_at(ok), 1);
    EXPECT_EQ(ok.sounds(), std::vector<std::uint32_t>{46});
    // One more no-operation: the step ends before the sound, as an invalid opcode ends it.
    MsgScene cut(one_entry({MsgCode().nops(4096).op("sound", {46, -1}).end()}));
    EXPECT_EQ(run_at(cut), 0);
    EXPECT_TRUE(cut.sounds().empty());
    EXPECT_EQ(cut.s16(msgwa::kStep), 1);
}

TEST(MsgRun, FrameTableEntries) {
    struct Case {
        std::int32_t column, row;
        bool written;
    };
    for (const Case c : {Case{0, 0, true}, Case{255, 9, true}, Case{256, 0, false}, Case{0, 10, false},
                         Case{-1, 0, false}, Case{0, -1, false}}) {
        MsgScene s(one_entry({MsgCode().op("frame_entry", {0x10007, c.column, c.row}).end()}));
        s.set16(msgwa::kCurrent, 0);
        const auto before = mr::test::ee_bytes(s.boot(), s.area, msgwa::kSize);
        run_at(s);
        auto after = mr::test::ee_bytes(s.boot(), s.area, msgwa::kSize);
        if (c.written) {
            const std::uint32_t at = msgwa::kFrameTable + 512 * static_cast<std::uint32_t>(c.row) +
                                     2 * static_cast<std::uint32_t>(c.column);
            EXPECT_EQ(s.s16(at), 7) << c.column << " " << c.row;
            after[at] = before[at];
        }
        // Nothing else changed but the run step's own flag word and wait mode.
        for (std::uint32_t i = 0; i < 4; ++i) after[msgwa::kFlags + i] = before[msgwa::kFlags + i];
        EXPECT_EQ(after, before) << c.column << " " << c.row;
    }
}

TEST(MsgRunMend, OperandsOutsideTheirRangesWriteNothing) {
    // Every instruction with a slot, row or object operand past its table; nothing of the work
    // area but the run step's flags may change, nor any sprite record of the scene's sets.
    const MsgCode code = MsgCode()
                             .op("text", {0, 0, 3, 0})
                             .op("anim", {0, 0, 0, 1, 1, 10})
                             .op("frame_entry", {1, 0, 10})
                             .op("clut", {0, 15, 1, 0, 0, 10})
                             .op("scroll_text", {0, 0, 10, 10, 0, 0, 10})
                             .op("sound", {47, 3, 10})
                             .op("fade", {0, 100, 1, 0, 0, 0, 10})
                             .op("delayed_sprite", {0, 0, 0, 0, 0, 0, 0, 5, 10})
                             .op("colour_reset", {3, 0})
                             .op("colour_reset", {0, 4})
                             .op("fade", {0, 100, 1, 0, 9, 0, 0})
                             .end();
    MsgScene s(one_entry({code}));
    s.set16(msgwa::kCurrent, 0);
    const auto area_before = mr::test::ee_bytes(s.boot(), s.area, msgwa::kSize);
    const std::uint32_t sprites = s.boot().read32(s.object(0) + 28);
    const auto sprites_before = mr::test::ee_bytes(s.boot(), sprites, 3 * 4 * 56 + 256);
    EXPECT_EQ(run_at(s), 1);
    auto area_after = mr::test::ee_bytes(s.boot(), s.area, msgwa::kSize);
    for (std::uint32_t i = 0; i < 4; ++i) area_after[msgwa::kFlags + i] = area_before[msgwa::kFlags + i];
    EXPECT_EQ(area_after, area_before);
    EXPECT_EQ(mr::test::ee_bytes(s.boot(), sprites, 3 * 4 * 56 + 256), sprites_before);
    EXPECT_TRUE(s.sounds().empty());
}

TEST(MsgRun, ColourReset) {
    MsgScene s(one_entry({MsgCode().op("colour_reset", {2, 3}).end()}));
    const std::uint32_t record = s.sprite(s.object(2), 3);
    s.boot().write32(record + 52, 0x11223344);
    run_at(s);
    EXPECT_EQ(s.boot().read32(record + 52), 0x80808080u);
}

struct ClockCase {
    const char* what;
    std::int32_t a, b;
    bool after_first_frame;
    std::uint8_t request;     // clock_request after the instruction (starts at 9)
    std::uint8_t stopped;     // the clock's stopped byte (starts at 0, the clock enabled and running)
    std::uint8_t started;     // (starts at 1 unless said)
    bool hud_bits;            // bit 22 set and bit 23 cleared
    std::uint8_t start_started = 1;
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.what; }
class MsgRunClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(MsgRunClock, StopResumeStartNowOrAtTheStepsEnd) {
    const ClockCase& c = GetParam();
    MsgScene s(one_entry({MsgCode().op("clock", {c.a, c.b}).end()}));
    s.set8(msgwa::kClockRequest, 9);
    s.boot().write8(msgee::kClockEnabled, 1);
    s.boot().write8(msgee::kClockRunning, 1);
    s.boot().write8(msgee::kClockStarted, c.start_started);
    s.boot().write8(msgee::kClockStopped, c.a == 2 ? 1 : 0);
    s.boot().write32(msgee::kHudFlags, 0x00800000);
    if (c.after_first_frame) s.boot().write32(s.area + msgwa::kFlags, mr::msgflag::kFrameEnded);
    run_at(s);
    EXPECT_EQ(s.u8(msgwa::kClockRequest), c.request);
    EXPECT_EQ(s.boot().read8(msgee::kClockStopped), c.stopped);
    EXPECT_EQ(s.boot().read8(msgee::kClockStarted), c.started);
    EXPECT_EQ(s.boot().read32(msgee::kHudFlags), c.hud_bits ? 0x00400000u : 0x00800000u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MsgRunClock,
    ::testing::Values(ClockCase{"stop now", 1, 1, false, 9, 1, 1, false},
                      ClockCase{"stop at the end", 1, -2, false, 1, 0, 1, false},
                      ClockCase{"stop, other b", 1, 0, false, 9, 0, 1, false},
                      ClockCase{"resume now", 2, -1, false, 9, 0, 1, false},
                      ClockCase{"resume at the end", 2, -2, false, 2, 1, 1, false},
                      ClockCase{"start now", 3, -1, false, 9, 0, 1, true, 0},
                      ClockCase{"start at the end", 3, -2, false, 3, 0, 0, true, 0},
                      ClockCase{"start, other b", 3, 5, false, 9, 0, 0, false, 0},
                      ClockCase{"other a", 4, 1, false, 0, 0, 1, false},
                      ClockCase{"not after the first frame", 1, 1, true, 9, 0, 1, false}));

}  // namespace

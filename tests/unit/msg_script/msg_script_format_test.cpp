#include "game/frontend/msg_script.hpp"

#include "tests/support/le_bytes.hpp"
#include "tests/support/msg_code_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

using mr::msg_op_words;
using mr::test::msg_opcode;

// The size table as the script format lists it, opcodes 0 to 32.
TEST(MsgOpWords, EveryOpcodeHasTheFormatsSize) {
    constexpr std::uint32_t kExpected[33] = {
        0,                                                // 0: not an instruction
        8, 8, 4, 7, 9, 8, 5, 8, 3, 12, 2, 0, 0, 0, 0, 4,  // 1..16
        8, 3, 8, 8, 12, 14, 6, 0, 10, 3, 0, 2, 3, 22, 2,  // 17..31
        0,                                                // 32: past the table
    };
    for (std::uint32_t op = 0; op <= 32; ++op) {
        EXPECT_EQ(msg_op_words(op), kExpected[op]) << "opcode " << op;
    }
    EXPECT_EQ(msg_op_words(0xFFFFFFFFu), 0u);
}

// The step-code assembler keeps its own sizes; for every opcode that stands in step code they
// agree with the players' table, so assembled code is walked instruction by instruction.
TEST(MsgOpWords, TheAssemblersSizesAgreeForStepCode) {
    constexpr std::string_view kCodeOps[] = {
        "text",   "anim",  "frame_entry", "clut", "panel", "tracks",         "text_line",    "scroll_text",
        "voice",  "choice", "wait_mode",  "sound", "fade", "wait",           "camera",       "op20",
        "voice_pilot", "op22", "op23",    "op28", "delayed_sprite", "colour_reset", "clock", "voice_squad",
        "nop",
    };
    for (std::string_view name : kCodeOps) {
        const auto op = msg_opcode(name);
        EXPECT_EQ(msg_op_words(op.number), op.words) << name;
    }
}

TEST(MsgCodeBuilder, InstructionsAreFilledToTheirSize) {
    const std::vector<std::uint32_t> code = mr::test::MsgCode().op("voice", {3}).op("wait", {-1, 7}).end();
    const std::vector<std::uint32_t> expected = {9, 3, 0, 18, 0xFFFFFFFFu, 7, 12};
    EXPECT_EQ(code, expected);
    EXPECT_THROW(mr::test::MsgCode().op("voice", {1, 2, 3}), std::invalid_argument);
    EXPECT_THROW(msg_opcode("jump"), std::invalid_argument);
}

}  // namespace

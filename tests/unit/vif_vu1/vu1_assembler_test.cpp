// The micro-assembler fixture: encodings as the VU1 documents them, labels and its own errors.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/vu1_assembler.hpp"

namespace {

using mr::test::vu_lower;
using mr::test::vu_upper;

// The expected words are spelled out rather than computed, so a mistake in the assembler cannot
// hide in them. For ADD.xyzw vf1, vf2, vf3 the fields are 0xF << 21, 3 << 16, 2 << 11, 1 << 6 and
// opcode 0x28, together 0x01E31068.
TEST(Vu1Assembler, Encodings) {
    struct Row {
        std::uint32_t word;
        std::uint32_t expected;
    };
    for (const Row r : {
             Row{vu_upper("NOP"), 0x000002FF},
             Row{vu_upper("NOP[E]"), 0x400002FF},
             Row{vu_upper("ADD.xyzw vf1, vf2, vf3"), 0x01E31068},
             Row{vu_upper("MULAx.xyzw ACC, vf1, vf2x"), 0x01E209BC},
             Row{vu_upper("MADDw.xyz vf4, vf5, vf0w"), 0x01C0290B},
             Row{vu_upper("FTOI4.xyzw vf6, vf7"), 0x01E6397D},
             Row{vu_upper("MULq.xyz vf8, vf8, Q"), 0x01C0421C},
             Row{vu_upper("OPMSUB.xyz vf9, vf10, vf11"), 0x01CB526E},
             Row{vu_lower("NOP"), 0x8000033C},
             Row{vu_lower("WAITQ"), 0x800003BF},
             Row{vu_lower("LQ.xyzw vf1, 2(vi3)"), 0x01E11802},
             Row{vu_lower("SQ.xyzw vf4, -1(vi5)"), 0x03E527FF},
             Row{vu_lower("DIV Q, vf1x, vf2w"), 0x81820BBC},
             Row{vu_lower("IADDIU vi1, vi2, 0x7FFF"), 0x11E117FF},
             Row{vu_lower("IBNE vi1, vi2, -3"), 0x520117FD},
             Row{vu_lower("XGKICK vi4"), 0x800026FC},
         })
        EXPECT_EQ(r.word, r.expected) << std::hex << r.word;
}

TEST(Vu1Assembler, LabelsResolveToOffsetsFromTheFollowingPair) {
    mr::test::VuAssembler a;
    // "end" stands after the last pair, at index 3, so the branch in pair 0 gets 3 - 1 = 2. The
    // one in pair 2 goes back to 0: 0 - 3 = -3, or 0x7FD in 11 bits.
    a.label("top").pair("NOP", "B end").pair("NOP", "NOP").pair("NOP", "IBEQ vi1, vi0, top").label("end");
    const auto pairs = a.pairs();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(static_cast<std::uint32_t>(pairs[0]) & 0x7FF, 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(pairs[2]) & 0x7FF, 0x7FDu);  // -3
    const auto bytes = a.bytes();
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(pairs[0]));  // lower word first
    EXPECT_EQ(bytes[4], 0xFF);                                 // then the upper NOP
}

TEST(Vu1Assembler, RefusesWhatItCannotEncode) {
    for (const char* upper : {"FOO vf1, vf2, vf3", "ADD.xyzq vf1, vf2, vf3", "ADD vf1, vf2",
                              "MAXq vf1, vf2, Q", "ADDA vf1, vf2, vf3"})
        EXPECT_THROW(vu_upper(upper), std::invalid_argument) << upper;
    // Several cases sit just past a limit: 0x8000 needs 16 bits where 15 fit, 16 exceeds a signed
    // 5-bit value, 1024 a signed 11-bit one, and the integer registers end at vi15.
    for (const char* lower : {"LQ vf1, 2(vf3)", "IADDIU vi1, vi2, 0x8000", "IADDI vi1, vi2, 16", "B 1024",
                              "NOP[E]", "IADD vi16, vi0, vi0"})
        EXPECT_THROW(vu_lower(lower), std::invalid_argument) << lower;
    mr::test::VuAssembler a;
    // Adding the pair must succeed, since a label may be defined later. The unknown name is
    // refused only when pairs() resolves the branches.
    a.pair("NOP", "B nowhere");
    EXPECT_THROW(a.pairs(), std::invalid_argument);
}

}  // namespace

/*
 * Runs small assembled microprograms on VU1 and checks the registers, data memory, flags, Q and
 * executed-pair counts they leave behind. A test sets up a fresh Vif1Vu1, assembles a program,
 * hands both to the fixture's run and reads the results from the same object. run picks the
 * interpreter from the test parameter, so the parameterised tests hold for the decoded interpreter
 * and for the raw one alike. A program has to reach a pair with the E bit, after which one more
 * pair runs; without it the run raises an error. Plain tests cover that error, whose text differs
 * between the two, and the fields of a decoded pair.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/support/error_text.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::Vif1Vu1;
using mr::test::bits;
using mr::test::error_text;
using mr::test::from_bits;
using mr::test::qf;
using mr::test::VuAssembler;

// Bit patterns of the largest finite float and its negative, which a division by zero leaves in Q
// where IEEE arithmetic would give an infinity or a NaN.
constexpr std::uint32_t kMaxFloat = 0x7F7FFFFF;
constexpr std::uint32_t kMinusMaxFloat = 0xFF7FFFFF;

// Every timing rule holds alike for the decoded interpreter and the one that reads micro memory.
enum class Runner { decoded, raw };

class Interpreters : public ::testing::TestWithParam<Runner> {
protected:
    // Returns the triangles the run hands back, which the tests here ignore. Errors are thrown to
    // the caller, and RefusalsNameTheInstruction depends on that.
    std::vector<mr::GsTriangle> run(Vif1Vu1& vu, const VuAssembler& a, std::uint32_t start = 0) {
        return GetParam() == Runner::decoded ? mr::test::run_decoded(vu, a, start)
                                             : mr::test::run_raw(vu, a, start);
    }
};
INSTANTIATE_TEST_SUITE_P(Both, Interpreters, ::testing::Values(Runner::decoded, Runner::raw),
                         [](const auto& info) { return info.param == Runner::decoded ? "decoded" : "raw"; });

// Returns the assembler it was given, so calls can be chained onto it. With n = 0 it adds nothing,
// which the WAITQ test uses.
VuAssembler& nops(VuAssembler& a, int n) {
    for (int k = 0; k < n; ++k) a.pair("NOP", "NOP");
    return a;
}

// DIV issued at cycle 10; the pairs at cycles 11..17 copy Q into vf3..vf9.
TEST_P(Interpreters, DivResultAppearsSevenCyclesLater) {
    Vif1Vu1 vu;
    vu.q = 5.0f;
    vu.vf[1] = qf(1.0f, 0, 0, 0);
    vu.vf[2] = qf(4.0f, 0, 0, 0);
    VuAssembler a;
    nops(a, 10).pair("NOP", "DIV Q, vf1x, vf2x");
    // With the DIV at cycle 10, vf r is written at cycle r + 8: vf3 at 11 and vf9 at 17, the first
    // that is seven cycles on.
    for (int r = 3; r <= 9; ++r) a.pair("ADDq.x vf" + std::to_string(r) + ", vf0, Q", "NOP");
    a.pair("NOP[E]", "NOP").pair("NOP", "NOP");
    run(vu, a);
    for (int r = 3; r <= 8; ++r) EXPECT_EQ(vu.vf[r].f(0), 5.0f) << "cycle " << r + 8;
    EXPECT_EQ(vu.vf[9].f(0), 0.25f) << "cycle 17";
    EXPECT_EQ(vu.q, 0.25f);
}

// A WAITQ pair sees the pending quotient in its own upper instruction and resumes at the ready
// cycle: the flags set at cycle 11 are visible to the pair after the WAITQ exactly when that pair
// runs at cycle 15 or later, that is when max(12, DIV cycle + 7) + 1 >= 15.
TEST_P(Interpreters, WaitqStallsUntilTheQuotientIsReady) {
    struct Row {
        int div_cycle;
        bool flags_seen;
    };
    // DIV at 10 is ready at 17, so the FMAND runs at 18 and sees the flags. DIV at 7 is ready at
    // 14 and the FMAND runs at 15, just in time. DIV at 6 gives 13 and 14, one cycle too early.
    for (const Row row : {Row{10, true}, Row{7, true}, Row{6, false}}) {
        Vif1Vu1 vu;
        vu.q = 5.0f;
        vu.vf[1] = qf(1.0f, 0, 0, 0);
        vu.vf[2] = qf(4.0f, 0, 0, 0);
        vu.vi[2] = 0xFFFF;
        VuAssembler a;
        nops(a, row.div_cycle).pair("NOP", "DIV Q, vf1x, vf2x");
        // Fills up to cycle 10 wherever the DIV was put, so the SUB stays at cycle 11 in all three
        // rows and the stall is the one thing that changes.
        nops(a, 10 - row.div_cycle);
        a.pair("SUB.x vf4, vf0, vf0", "NOP")      // cycle 11: Zx
            .pair("ADDq.x vf3, vf0, Q", "WAITQ")  // cycle 12, stalls
            .pair("NOP", "FMAND vi1, vi2")
            .pair("NOP[E]", "NOP")
            .pair("NOP", "NOP");
        run(vu, a);
        EXPECT_EQ(vu.vf[3].f(0), 0.25f) << row.div_cycle;
        // vf0 - vf0 = 0 in x gives Zx, 0x08. When the FMAND comes too early it gets the flags from
        // before the run, which are 0.
        EXPECT_EQ(vu.vi[1], row.flags_seen ? 0x08 : 0x00) << row.div_cycle;
    }
}

// FMAND at cycle c sees the flags of an instruction at c - 4, not of one at c - 3.
TEST_P(Interpreters, MacFlagsAreSeenFourCyclesLate) {
    for (const int gap : {3, 4, 5}) {
        Vif1Vu1 vu;
        vu.mac_flags = 0x0F;  // committed before the run
        vu.vi[2] = 0xFFFF;
        vu.vf[1] = qf(-2.0f, 1.0f, 0, 0);
        VuAssembler a;
        a.pair("ADD.xy vf3, vf1, vf0", "NOP");  // flags: Sx (0x80)
        // The ADD is at cycle 0 and gap - 1 NOPs follow, so the FMAND runs at cycle gap exactly.
        nops(a, gap - 1).pair("NOP", "FMAND vi1, vi2").pair("NOP[E]", "NOP").pair("NOP", "NOP");
        run(vu, a);
        EXPECT_EQ(vu.vi[1], gap >= 4 ? 0x80 : 0x0F) << "gap " << gap;
        EXPECT_EQ(vu.mac_flags, 0x80) << "the run commits its newest flags";
    }
}

// Four results in one instruction: -0 sets the zero and the sign flag together, 2 sets none, -3
// sets the sign and 0 the zero. The full mask replaces the old 0x1234 completely.
TEST_P(Interpreters, MacFlagsOfZeroAndSignedResults) {
    Vif1Vu1 vu;
    vu.mac_flags = 0x1234;
    vu.vf[1] = qf(-0.0f, 2.0f, -3.0f, 0.0f);
    vu.vf[2] = qf(1.0f, 1.0f, 1.0f, 1.0f);
    VuAssembler a;
    a.pair("MUL.xyzw vf3, vf1, vf2", "NOP");  // -0, 2, -3, 0
    a.pair("MAX.xyzw vf4, vf1, vf2[E]", "NOP");
    a.pair("NOP", "NOP");
    run(vu, a);
    // Zx Sx (-0), Sz, Zw; MAX leaves the flags alone.
    EXPECT_EQ(vu.mac_flags, 0x80 | 0x20 | 0x08 | 0x01);
}

// The one arithmetic instruction is a MAX in the E bit's slot, which makes no flag entry. With
// nothing to commit, all sixteen bits of the old value stay.
TEST_P(Interpreters, RunWithoutFlagSettingKeepsCommittedFlags) {
    Vif1Vu1 vu;
    vu.mac_flags = 0x1234;
    VuAssembler a;
    a.pair("NOP[E]", "NOP").pair("MAX.x vf3, vf0, vf0", "NOP");
    run(vu, a);
    EXPECT_EQ(vu.mac_flags, 0x1234);
}

// The branch stands in the E bit's slot. It executes, which makes two pairs, but the program ends
// before its target, so neither vi2 nor vi3 is written.
TEST_P(Interpreters, EBitEndsAfterOneMorePairWithoutTakingItsBranch) {
    Vif1Vu1 vu;
    VuAssembler a;
    a.pair("NOP[E]", "IADDIU vi1, vi0, 1")
        .pair("NOP", "B there")
        .pair("NOP", "IADDIU vi2, vi0, 2")
        .label("there")
        .pair("NOP", "IADDIU vi3, vi0, 3")
        .pair("NOP[E]", "NOP")
        .pair("NOP", "NOP");
    run(vu, a);
    EXPECT_EQ(vu.vi[1], 1);
    EXPECT_EQ(vu.vi[2], 0);
    EXPECT_EQ(vu.vi[3], 0);
    EXPECT_EQ(vu.stats.micro_instructions, 2u);
}

// A branch in another's slot: pair 1 runs as the slot of pair 0 and jumps in turn, so one pair at
// the first target runs as its slot before control reaches the second. The order is 0, 1, 3, 5, 6,
// five pairs.
TEST_P(Interpreters, BranchRunsItsDelaySlot) {
    Vif1Vu1 vu;
    VuAssembler a;
    a.pair("NOP", "B one")                   // 0
        .pair("NOP", "B two")                // 1: delay slot of the first, itself a branch
        .pair("NOP", "IADDIU vi5, vi0, 99")  // 2: never runs
        .label("one")
        .pair("NOP", "IADDIU vi1, vi0, 1")   // 3: runs once, as the second branch's slot
        .pair("NOP", "IADDIU vi6, vi0, 99")  // 4: never runs
        .label("two")
        .pair("NOP[E]", "IADDIU vi2, vi0, 2")  // 5
        .pair("NOP", "IADDIU vi3, vi0, 3");    // 6: the E bit's slot
    run(vu, a);
    EXPECT_EQ(vu.vi[1], 1);
    EXPECT_EQ(vu.vi[2], 2);
    EXPECT_EQ(vu.vi[3], 3);
    EXPECT_EQ(vu.vi[5], 0);
    EXPECT_EQ(vu.vi[6], 0);
    EXPECT_EQ(vu.stats.micro_instructions, 5u);
}

TEST_P(Interpreters, LinksJumpsAndConditionalBranches) {
    Vif1Vu1 vu;
    vu.vi[4] = 0xFFFF;  // -1
    VuAssembler a;
    // BAL at pair 0 links to the pair after its delay slot, 2, counted in pairs and not in bytes.
    // JR goes back there with that number, after its own slot at pair 10 has run.
    a.pair("NOP", "BAL vi15, sub")           // 0: vi15 = 2
        .pair("NOP", "NOP")                  // 1
        .pair("NOP", "IBLTZ vi4, neg")       // 2 (return point)
        .pair("NOP", "NOP")                  // 3
        .pair("NOP", "IADDIU vi7, vi0, 99")  // 4: skipped
        .label("neg")
        .pair("NOP", "IBEQ vi1, vi0, 0")  // 5: vi1 == 5 != 0: not taken
        .pair("NOP[E]", "NOP")            // 6
        .pair("NOP", "NOP")               // 7
        .label("sub")
        .pair("NOP", "IADDIU vi1, vi0, 5")  // 8
        .pair("NOP", "JR vi15")             // 9
        .pair("NOP", "NOP");                // 10
    run(vu, a);
    EXPECT_EQ(vu.vi[15], 2);
    EXPECT_EQ(vu.vi[1], 5);
    EXPECT_EQ(vu.vi[7], 0);
    EXPECT_EQ(vu.stats.micro_instructions, 10u);  // 0 1 8 9 10 2 3 5 6 7
}

// The decoded run knows where the upload ends and stops after its three pairs. The raw one keeps
// going through micro memory until its limit of 0x400000 pairs, about 4.2 million. Each has its
// own Vif1Vu1, so the counts don't mix.
TEST(Vu1Interpreter, ThreePairsWithoutEndBitRunPastTheCode) {
    VuAssembler a;
    nops(a, 3);
    Vif1Vu1 decoded;
    EXPECT_EQ(error_text([&] { mr::test::run_decoded(decoded, a); }),
              "VU1: program ran past its uploaded code");
    EXPECT_EQ(decoded.stats.micro_instructions, 3u);
    Vif1Vu1 raw;
    EXPECT_EQ(error_text([&] { mr::test::run_raw(raw, a); }), "VU1: program did not end");
    EXPECT_EQ(raw.stats.micro_instructions, 0x400000u);
}

TEST_P(Interpreters, DivisionByZeroGivesSignedLargestFloat) {
    struct Row {
        float a, b;
        std::uint32_t q;
    };
    // The quotient is negative when the signs of the operands differ, zeros included: -0 / -0
    // gives the positive value. The last row, 1 / 4, shows that an ordinary division is left
    // alone.
    for (const Row row :
         {Row{1.0f, -0.0f, kMinusMaxFloat}, Row{-0.0f, -0.0f, kMaxFloat}, Row{1.0f, 0.0f, kMaxFloat},
          Row{-2.0f, 0.0f, kMinusMaxFloat}, Row{1.0f, 4.0f, bits(0.25f)}}) {
        Vif1Vu1 vu;
        vu.vf[1] = qf(0, row.a, 0, 0);
        vu.vf[2] = qf(0, 0, 0, row.b);
        VuAssembler a;
        // The DIV uses lane y over lane w, with the other lanes zero, so a wrong lane choice
        // shows. Just two pairs run, far fewer than seven cycles, so Q is filled at the end of the
        // run.
        a.pair("NOP[E]", "DIV Q, vf1y, vf2w").pair("NOP", "NOP");
        run(vu, a);
        EXPECT_EQ(bits(vu.q), row.q) << row.a << " / " << row.b;  // a pending result ends in Q
        EXPECT_EQ(bits(mr::vu_divide(row.a, row.b)), row.q);
    }
}

// SQRT of -16 gives 4. RSQRT gives -16 / sqrt(4) = -8: the absolute value is taken of the divisor,
// and the dividend keeps its sign.
TEST_P(Interpreters, SquareRootsTakeTheAbsoluteValue) {
    Vif1Vu1 vu;
    vu.vf[1] = qf(-16.0f, 0, 0, 0);
    vu.vf[2] = qf(0, -4.0f, 0, 0);
    VuAssembler a;
    // The last pair here reads Q and issues the next operation at once. Its ADDq still gets 4,
    // because the RSQRT result is not ready in the pair that starts it.
    a.pair("NOP", "SQRT Q, vf1x").pair("NOP", "WAITQ").pair("ADDq.x vf3, vf0, Q", "RSQRT Q, vf1x, vf2y");
    a.pair("NOP", "WAITQ").pair("ADDq.x vf4, vf0, Q[E]", "NOP").pair("NOP", "NOP");
    run(vu, a);
    EXPECT_EQ(vu.vf[3].f(0), 4.0f);
    EXPECT_EQ(vu.vf[4].f(0), -8.0f);
}

TEST_P(Interpreters, FloatToIntegerSaturates) {
    struct Row {
        const char* op;
        float in;
        std::uint32_t out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The digits after FTOI are the fraction bits: 0.5 x 4096 = 2048 for FTOI12, -1.9375 x 16 =
    // -31 = 0xFFFFFFE1 for FTOI4. 2147483520 is the largest float below 2^31 and converts exactly;
    // 2^31 itself saturates. A NaN of either sign gives 0.
    for (const Row row :
         {Row{"FTOI4", 1.0e9f, 0x7FFFFFFF}, Row{"FTOI4", nan, 0}, Row{"FTOI4", -1.9375f, 0xFFFFFFE1},
          Row{"FTOI0", -3.0e9f, 0x80000000}, Row{"FTOI12", 0.5f, 2048}, Row{"FTOI15", 1.0f, 32768},
          Row{"FTOI0", 2147483520.0f, 2147483520u}, Row{"FTOI0", 2147483648.0f, 0x7FFFFFFF},
          Row{"FTOI0", std::numeric_limits<float>::infinity(), 0x7FFFFFFF},
          Row{"FTOI0", -std::numeric_limits<float>::infinity(), 0x80000000}, Row{"FTOI4", -nan, 0}}) {
        Vif1Vu1 vu;
        vu.vf[1] = qf(0, 0, row.in, 0);
        VuAssembler a;
        a.pair(std::string(row.op) + ".z vf2, vf1[E]", "NOP").pair("NOP", "NOP");
        run(vu, a);
        EXPECT_EQ(vu.vf[2].w[2], row.out) << row.op << " " << row.in;
    }
}

TEST_P(Interpreters, IntegerToFloatScales) {
    Vif1Vu1 vu;
    // Raw integers, not floats. ITOF4 divides by 16, so -32 and 16 become -2 and 1; ITOF12 divides
    // by 4096; ITOF0 leaves 3 as it is. Three partial masks fill vf2 between them.
    vu.vf[1].w = {static_cast<std::uint32_t>(-32), 16, 4096, 3};
    VuAssembler a;
    a.pair("ITOF4.xy vf2, vf1", "NOP").pair("ITOF12.z vf2, vf1", "NOP").pair("ITOF0.w vf2, vf1[E]", "NOP");
    a.pair("NOP", "NOP");
    run(vu, a);
    EXPECT_EQ(vu.vf[2].f(0), -2.0f);
    EXPECT_EQ(vu.vf[2].f(1), 1.0f);
    EXPECT_EQ(vu.vf[2].f(2), 1.0f);
    EXPECT_EQ(vu.vf[2].f(3), 3.0f);
}

TEST_P(Interpreters, ArithmeticRoundsTowardZero) {
    Vif1Vu1 vu;
    vu.vf[1] = qf(1.0f, 1.0f, -1.0f, 3.0f);
    // Floats just above 1 are 2^-23 apart, so the addend is three quarters of a step. Truncation
    // drops it and leaves 1.0. The negative lane shows that the rounding goes toward zero and not
    // downward, which would give the next value below -1.
    vu.vf[2] = qf(from_bits(0x33C00000), 0, from_bits(0xB3C00000), 0);  // 1.5 x 2^-24
    VuAssembler a;
    a.pair("ADD.xz vf3, vf1, vf2", "NOP")
        .loi("MULi.w vf4, vf1, I", 0.0f)       // the pair's own I word is loaded after its upper read I
        .pair("MULi.w vf5, vf1, I[E]", "NOP")  // sees the new I
        .pair("NOP", "NOP");
    vu.i = 2.0f;
    run(vu, a);
    EXPECT_EQ(bits(vu.vf[3].f(0)), 0x3F800000u);  // round to nearest would give 0x3F800001
    EXPECT_EQ(bits(vu.vf[3].f(2)), 0xBF800000u);
    EXPECT_EQ(vu.vf[4].f(3), 6.0f);
    EXPECT_EQ(vu.i, 0.0f);
    EXPECT_EQ(vu.vf[5].f(3), 0.0f);
}

// The upper mask is x alone, yet the MOVE loses in all lanes: x is 1 + 1 = 2, and y, z and w keep
// their old 7 and do not take 20, 30 and 40.
TEST_P(Interpreters, UpperResultWinsOverALowerWriteOfTheSameRegister) {
    Vif1Vu1 vu;
    vu.vf[1] = qf(1, 2, 3, 4);
    vu.vf[2] = qf(10, 20, 30, 40);
    vu.vf[3] = qf(7, 7, 7, 7);
    VuAssembler a;
    a.pair("ADD.x vf3, vf1, vf1", "MOVE.xyzw vf3, vf2").pair("NOP[E]", "NOP").pair("NOP", "NOP");
    run(vu, a);
    EXPECT_EQ(vu.vf[3], qf(2, 7, 7, 7));
}

// vf0 is the constant (0, 0, 0, 1) and vi0 is 0. A write that got through would leave (0, 0, 0, 2)
// from the ADD, 9s from the load at 4 + 1 = 5, or 4 + 3 = 7 in vi0.
TEST_P(Interpreters, RegisterZeroIsNeverWritten) {
    Vif1Vu1 vu;
    vu.data[5] = qf(9, 9, 9, 9);
    vu.vi[1] = 4;
    vu.vi[2] = 3;
    VuAssembler a;
    a.pair("ADD.xyzw vf0, vf0, vf0", "LQ.xyzw vf0, 1(vi1)")
        .pair("NOP[E]", "IADD vi0, vi1, vi2")
        .pair("NOP", "NOP");
    run(vu, a);
    EXPECT_EQ(vu.vf[0], qf(0, 0, 0, 1));
    EXPECT_EQ(vu.vi[0], 0);
}

TEST_P(Interpreters, LoadsStoresAndAddressWrap) {
    Vif1Vu1 vu;
    vu.data[1023] = qf(1, 2, 3, 4);
    vu.data[0] = qf(5, 6, 0, 8);
    // Set as raw bits after the float lanes. ILW takes the low sixteen bits, 0xFFF9, and drops the
    // 1 above them; MFIR later extends the sign to 0xFFFFFFF9.
    vu.data[0].w[2] = 0x0001FFF9;
    vu.vi[1] = 1023;
    vu.vi[2] = 10;
    vu.vf[7] = qf(-1, -2, -3, -4);
    VuAssembler a;
    // The address wraps at 1,024 but the register does not: vi1 goes on to 1024, the next load
    // turns that into quadword 0, and ISW stores the unwrapped 1024. SQD decrements first, so it
    // stores at 9.
    a.pair("NOP", "LQI.xyzw vf1, (vi1++)")   // from 1023, vi1 = 1024
        .pair("NOP", "LQ.yw vf2, 0(vi1)")    // 1024 wraps to 0
        .pair("NOP", "SQ.xz vf7, -11(vi2)")  // 10 - 11 wraps to 1023
        .pair("NOP", "SQD.xyzw vf7, (--vi2)")
        .pair("NOP", "ILW.z vi3, 0(vi0)")
        .pair("NOP", "ISW.yw vi1, 3(vi0)")
        .pair("NOP", "MR32.xyzw vf4, vf1")
        .pair("NOP[E]", "MFIR.x vf5, vi3")
        .pair("NOP", "MTIR vi4, vf5x");
    run(vu, a);
    EXPECT_EQ(vu.vf[1], qf(1, 2, 3, 4));
    EXPECT_EQ(vu.vf[2], qf(0, 6, 0, 8));
    EXPECT_EQ(vu.vi[1], 1024);
    EXPECT_EQ(vu.data[1023], qf(-1, 2, -3, 4));
    EXPECT_EQ(vu.vi[2], 9);
    EXPECT_EQ(vu.data[9], qf(-1, -2, -3, -4));
    EXPECT_EQ(vu.vi[3], 0xFFF9);
    EXPECT_EQ(vu.data[3].w[1], 1024u);
    EXPECT_EQ(vu.data[3].w[3], 1024u);
    EXPECT_EQ(vu.vf[4], qf(2, 3, 4, 1));
    EXPECT_EQ(vu.vf[5].w[0], 0xFFFFFFF9u);  // sign-extended
    EXPECT_EQ(vu.vi[4], 0xFFF9);            // the previous pair's write is visible
}

TEST_P(Interpreters, IntegerArithmeticWrapsAtSixteenBits) {
    Vif1Vu1 vu;
    vu.vi[1] = 0xFFFF;
    vu.vi[2] = 0x0F0F;
    VuAssembler a;
    // Each case has its number: 0x0F0F - 16 = 0x0EFF, 0x0F0F | 1 stays 0x0F0F, and 0 - 0x0F0F
    // wraps to 0xF0F1. 0x7FFF is the largest value the 15-bit immediate can hold.
    a.pair("NOP", "IADDIU vi3, vi1, 2")     // 1
        .pair("NOP", "ISUBIU vi4, vi0, 1")  // 0xFFFF
        .pair("NOP", "IADDI vi5, vi2, -16")
        .pair("NOP", "IAND vi6, vi1, vi2")
        .pair("NOP", "IOR vi7, vi2, vi3")
        .pair("NOP", "ISUB vi8, vi0, vi2")
        .pair("NOP", "XTOP vi9")
        .pair("NOP[E]", "IADDIU vi10, vi0, 0x7FFF")
        .pair("NOP", "XITOP vi11");
    vu.top = 0x1234;
    // Nonzero beforehand, so that the 0 expected at the end proves XITOP wrote the register.
    vu.vi[11] = 5;
    run(vu, a);
    EXPECT_EQ(vu.vi[3], 1);
    EXPECT_EQ(vu.vi[4], 0xFFFF);
    EXPECT_EQ(vu.vi[5], 0x0EFF);
    EXPECT_EQ(vu.vi[6], 0x0F0F);
    EXPECT_EQ(vu.vi[7], 0x0F0F);
    EXPECT_EQ(vu.vi[8], 0xF0F1);
    EXPECT_EQ(vu.vi[9], 0x1234);
    EXPECT_EQ(vu.vi[10], 0x7FFF);
    EXPECT_EQ(vu.vi[11], 0);
}

TEST_P(Interpreters, AccumulatorAndOuterProduct) {
    Vif1Vu1 vu;
    vu.vf[1] = qf(1, 2, 3, 4);
    vu.vf[2] = qf(5, 6, 7, 8);
    // The 99 in w shows that OPMSUB leaves this lane alone even though the instruction is written
    // with xyzw.
    vu.vf[9] = qf(0, 0, 0, 99);
    VuAssembler a;
    // The accumulator carries over from pair to pair, so the order matters. MADDy adds to MULAx's
    // (5, 10, 15, 20), OPMULA then replaces x, y and z, and MSUBAw subtracts vf1 x 8 from what is
    // left, including the 20 kept in w.
    a.pair("MULAx.xyzw ACC, vf1, vf2x", "NOP")     // 5 10 15 20
        .pair("MADDy.xyzw vf3, vf1, vf2y", "NOP")  // + 6 12 18 24
        .pair("OPMULA.xyzw ACC, vf1, vf2", "NOP")  // y z - z y ... (w not written)
        .pair("OPMSUB.xyzw vf9, vf2, vf1", "NOP")
        .pair("MSUBAw.xyzw ACC, vf1, vf2w", "NOP")
        .pair("MINIi.xyzw vf4, vf1, I[E]", "NOP")
        .pair("ABS.xyzw vf5, vf9", "NOP");
    vu.i = 2.5f;
    run(vu, a);
    EXPECT_EQ(vu.vf[3], qf(11, 22, 33, 44));
    // OPMULA: ACC = (7 x 2, 5 x 3, 6 x 1, w kept 20); OPMSUB with fs vf2, ft vf1:
    // (14 - 3 x 6, 15 - 1 x 7, 6 - 2 x 5, w kept 99).
    EXPECT_EQ(vu.vf[9], qf(-4, 8, -4, 99));
    EXPECT_EQ(vu.acc, qf(14 - 8, 15 - 16, 6 - 24, 20 - 32));
    EXPECT_EQ(vu.vf[4], qf(1, 2, 2.5f, 2.5f));
    EXPECT_EQ(vu.vf[5], qf(4, 8, 4, 99));
}

TEST_P(Interpreters, MaxAndMiniTakeTheOtherOperandOfANaN) {
    Vif1Vu1 vu;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The zeros come in both orders, -0 with +0 and +0 with -0. MAX gives +0 and MINI -0 each
    // time, so the answer does not hang on operand order. The lanes are compared as bits, since
    // the two zeros are equal as floats.
    vu.vf[1] = qf(nan, 3, -0.0f, 0.0f);
    vu.vf[2] = qf(1, nan, 0.0f, -0.0f);
    VuAssembler a;
    a.pair("MAX.xyzw vf3, vf1, vf2", "NOP").pair("MINI.xyzw vf4, vf1, vf2[E]", "NOP").pair("NOP", "NOP");
    run(vu, a);
    EXPECT_EQ(vu.vf[3].w, (std::array<std::uint32_t, 4>{bits(1), bits(3), 0, 0}));
    EXPECT_EQ(vu.vf[4].w, (std::array<std::uint32_t, 4>{bits(1), bits(3), 0x80000000u, 0x80000000u}));
}

TEST_P(Interpreters, MaxAndMiniOfTwoNaNsGiveTheFirstAndOrderInfinities) {
    Vif1Vu1 vu;
    // The NaNs differ in payload and sign, so the result tells which operand was taken. For MAX
    // and MINI alike it is the first, bit for bit. The middle lanes check that infinities order
    // like ordinary numbers.
    vu.vf[1].w = {0x7FC00001u, 0xFF800000u, 0x7F800000u, 0xFFC00002u};  // NaN, -inf, +inf, -NaN
    vu.vf[2].w = {0xFFC00003u, 0x7F800000u, bits(-5), 0x7FC00004u};    // -NaN, +inf, -5, NaN
    VuAssembler a;
    a.pair("MAX.xyzw vf3, vf1, vf2", "NOP").pair("MINI.xyzw vf4, vf1, vf2[E]", "NOP").pair("NOP", "NOP");
    run(vu, a);
    EXPECT_EQ(vu.vf[3].w, (std::array<std::uint32_t, 4>{0x7FC00001u, 0x7F800000u, 0x7F800000u, 0xFFC00002u}));
    EXPECT_EQ(vu.vf[4].w, (std::array<std::uint32_t, 4>{0x7FC00001u, 0xFF800000u, bits(-5), 0xFFC00002u}));
}

TEST_P(Interpreters, RefusalsNameTheInstruction) {
    struct Row {
        std::uint64_t pair;
        const char* text;
    };
    // The upper instruction is the high 32 bits of a pair and the lower the low 32. Rows that test
    // a bad lower instruction need a valid upper one, because a bad upper is reported first, as
    // the last row shows.
    const std::uint64_t upper_nop = std::uint64_t{mr::test::vu_upper("NOP")} << 32;
    for (const Row row :
         {Row{std::uint64_t{0x30} << 32 | mr::test::vu_lower("NOP"), "VU1: upper opcode not implemented"},
          Row{mr::test::vu_pair("CLIP.xyz vf1, vf2", "NOP"), "VU1: CLIP not implemented"},
          Row{upper_nop | mr::test::vu_lower("FCSET 0"), "VU1: lower opcode 22000000 not implemented"},
          Row{upper_nop | mr::test::vu_lower("MFP.x vf1, P"), "VU1: lower opcode 8101067C not implemented"},
          Row{std::uint64_t{0x30} << 32 | mr::test::vu_lower("FCSET 0"),
              "VU1: upper opcode not implemented"}}) {
        Vif1Vu1 vu;
        VuAssembler a;
        // A good pair comes ahead of the bad one. The decoded interpreter has to run it as well,
        // so a bad pair is refused when it is reached and not for the whole program beforehand.
        a.pair("NOP", "IADDIU vi1, vi0, 1").raw(row.pair).pair("NOP[E]", "NOP").pair("NOP", "NOP");
        EXPECT_EQ(error_text([&] { run(vu, a); }), row.text);
        EXPECT_EQ(vu.vi[1], 1) << "the pairs before the refused one keep their effect";
    }
}

// The decoded record of a pair carries the fields the executor reads.
TEST(Vu1Decode, FieldsOfTheRecord) {
    using mr::decode_vu_pair;
    const auto iaddiu = decode_vu_pair(mr::test::vu_pair("NOP", "IADDIU vi3, vi2, 0x7ABC"));
    EXPECT_EQ(iaddiu.lower, Vif1Vu1::kIaddiu);
    EXPECT_EQ(iaddiu.imm, 0x7ABC);
    EXPECT_EQ(iaddiu.upper, Vif1Vu1::kUpNone);
    // 255 means the upper half writes no vector register, which goes with kUpNone for a NOP.
    EXPECT_EQ(iaddiu.destination, 255);
    const auto iaddi = decode_vu_pair(mr::test::vu_pair("NOP", "IADDI vi3, vi2, -5"));
    EXPECT_EQ(iaddi.imm, -5);
    // Here the upper half targets ACC, recorded as destination 32, one past vf31. The mask has x
    // as 8 and z as 2, so xz is 0xA; broadcast 3 is lane w; and the first component of ILW.zw is
    // z, 2.
    const auto lq = decode_vu_pair(mr::test::vu_pair("MULAw.xz ACC, vf4, vf5w[E]", "ILW.zw vi1, -7(vi2)"));
    EXPECT_EQ(lq.imm11, -7);
    EXPECT_EQ(lq.first_component, 2);
    EXPECT_EQ(lq.upper, Vif1Vu1::kUpMul);
    EXPECT_EQ(lq.operand, 1);
    EXPECT_EQ(lq.broadcast, 3);
    EXPECT_EQ(lq.destination, 32);
    EXPECT_EQ(lq.writes_acc, 1);
    EXPECT_EQ(lq.sets_mac, 1);
    EXPECT_EQ(lq.e_bit, 1);
    EXPECT_EQ(lq.upper_mask, 0xA);
    const auto ftoi = decode_vu_pair(mr::test::vu_pair("FTOI12.xyzw vf6, vf7", "DIV Q, vf1z, vf2w"));
    EXPECT_EQ(ftoi.upper, Vif1Vu1::kUpFtoi);
    // 4096 is 2^12, for FTOI12's twelve fraction bits. fsf and ftf number the lanes of the DIV
    // from x = 0, so z is 2 and w is 3.
    EXPECT_EQ(ftoi.scale, 4096.0f);
    EXPECT_EQ(ftoi.destination, 6);
    EXPECT_EQ(ftoi.sets_mac, 0);
    EXPECT_EQ(ftoi.fsf, 2);
    EXPECT_EQ(ftoi.ftf, 3);
    const auto loi =
        decode_vu_pair(std::uint64_t{0x80000000u | mr::test::vu_upper("NOP")} << 32 | 0x40490FDB);
    EXPECT_EQ(loi.lower, Vif1Vu1::kLoi);
    EXPECT_EQ(loi.lower_word, 0x40490FDBu);
}

}  // namespace

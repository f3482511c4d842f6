// The execution kit of the native VU1 programs against the interpreter: each case is a tiny
// microprogram and its kit-built counterpart, run in check mode, plus the values the case is about.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "game/gfx/vu1_programs/vu1_exec.hpp"
#include "tests/support/vu1_check_harness.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::GsTriangle;
using mr::Vif1Vu1;
using mr::test::bits;
using mr::test::from_bits;
using mr::test::qf;
using mr::test::VuAssembler;
namespace vu = mr::vu;

using Native = bool (*)(Vif1Vu1&, std::uint32_t, std::uint32_t, std::vector<GsTriangle>&);

// Pairs whose only instruction is lower: the counterpart does it between begin and end.
#define PAIR(body) \
    x.begin();     \
    body;          \
    x.end()

// One microprogram and its native counterpart. AgreesWithTheInterpreter binds the two, lets
// prepare set the inputs, runs the check and then calls expect, so a new case needs the same
// instructions in program and native, pair for pair.
struct Case {
    // Becomes part of the test's name, so it must be unique in the list and hold nothing but
    // letters, digits and underscores.
    const char* name;
    VuAssembler program;
    // A plain function pointer, so the lambda given here cannot capture: its inputs come through
    // the Vif1Vu1. It returns false to decline a start.
    Native native;
    // Sets registers, flags and data memory on a fresh Vif1Vu1. What a case leaves alone keeps its
    // initial value; the delay-slot case counts on vi2 starting at 0.
    std::function<void(Vif1Vu1&)> prepare;
    // Checks values worked out by hand. Agreement between the two sides alone would also hold if
    // both made the same mistake.
    std::function<void(const Vif1Vu1&)> expect;
    // Pairs executed, not pairs assembled: a loop body counts once per pass, a skipped pair not at
    // all, and the cycles a WAITQ waits add nothing.
    std::uint32_t pairs;
};

// Each run ends with a pair that carries the E bit and one more pair. Both belong to the count in
// the last field, so the native side has to go through that second pair before it calls finish.
std::vector<Case> cases() {
    std::vector<Case> c;

    // vf1 - vf2 = (-1, 2, 0, -2): Sx Sw Zz; vf2 - vf1: Sy Zz. FMAND three cycles after an entry sees
    // the one before it (the committed flag before the run's first), four cycles after the new one.
    c.push_back({"FmandSeesFlagsFourCyclesOn",
                 VuAssembler()
                     .pair("SUB.xyzw vf4, vf1, vf2", "NOP")
                     .pair("NOP", "NOP")
                     .pair("NOP", "NOP")
                     .pair("NOP", "FMAND vi1, vi15")
                     .pair("SUB.xyzw vf5, vf2, vf1", "FMAND vi2, vi15")
                     .pair("NOP", "NOP")
                     .pair("NOP", "NOP")
                     .pair("NOP", "FMAND vi3, vi15")
                     .pair("NOP[E]", "FMAND vi4, vi15")
                     .pair("NOP", "NOP"),
                 +[](Vif1Vu1& v, std::uint32_t start, std::uint32_t, std::vector<GsTriangle>&) {
                     // The refusal comes before Exec is built and before anything is written.
                     // DeclinesAnyOtherStart relies on this: after a false return the registers,
                     // memory and triangle list must be as they were.
                     if (!vu::starts_program(start)) return false;
                     vu::Exec x(v);
                     x.begin();
                     // Cycle 0 records Sx Sw Zz, which is 0x92. No pair of this program stalls, so
                     // the number of pairs from here to an fmand is also its distance in cycles.
                     x.vf_mac<vu::kXyzw>(4, vu::sub(x.vf[1], x.vf[2]));
                     x.end();
                     // The empty pairs compute nothing but have to stay: they are part of the
                     // count, and they put the first FMAND at cycle 3 and the second at cycle 4.
                     x.nop_pair();
                     x.nop_pair();
                     PAIR(x.set_vi(1, x.fmand(x.vi[15])));
                     x.begin();
                     // Cycle 4 uses both halves of the pair. The difference is taken before the
                     // FMAND writes its register, and the flags are entered after it has read, so
                     // vi2 gets 0x92 from cycle 0 and not this pair's own 0x42.
                     const __m128 u = vu::sub(x.vf[2], x.vf[1]);
                     x.set_vi(2, x.fmand(x.vi[15]));
                     x.vf_mac<vu::kXyzw>(5, u);
                     x.end();
                     x.nop_pair();
                     x.nop_pair();
                     PAIR(x.set_vi(3, x.fmand(x.vi[15])));
                     PAIR(x.set_vi(4, x.fmand(x.vi[15])));
                     x.nop_pair();
                     // Comes after the E bit's slot. The newest entry, 0x42, is then the committed
                     // flag in mac_flags.
                     x.finish();
                     return true;
                 },
                 [](Vif1Vu1& v) {
                     v.vf[1] = qf(1, 4, 3, 1);
                     v.vf[2] = qf(2, 2, 3, 3);
                     // FMAND ands the flags with this register, and 0xFF lets all eight bits
                     // through. The committed 0x0F differs from both 0x92 and 0x42, so a read that
                     // is one cycle off shows up.
                     v.vi[15] = 0xFF;
                     v.mac_flags = 0x0F;
                 },
                 [](const Vif1Vu1& v) {
                     EXPECT_EQ(v.vi[1], 0x0F) << "three cycles after the first entry: the committed flag";
                     EXPECT_EQ(v.vi[2], 0x80 | 0x10 | 0x02) << "four cycles after: Sx Sw Zz";
                     EXPECT_EQ(v.vi[3], 0x92) << "three cycles after the second entry: the first";
                     EXPECT_EQ(v.vi[4], 0x40 | 0x02) << "four cycles after: Sy Zz";
                     EXPECT_EQ(v.mac_flags, 0x42);
                 },
                 10});

    // The last MAC entry has mask y: the committed flag keeps only the y lane's bits.
    c.push_back({"PartialMaskLeavesItsLanesOnly",
                 VuAssembler()
                     .pair("SUB.xyzw vf4, vf1, vf2", "NOP")
                     .pair("SUB.y vf5, vf0, vf2[E]", "NOP")
                     .pair("NOP", "NOP"),
                 +[](Vif1Vu1& v, std::uint32_t start, std::uint32_t, std::vector<GsTriangle>&) {
                     if (!vu::starts_program(start)) return false;
                     vu::Exec x(v);
                     x.begin();
                     x.vf_mac<vu::kXyzw>(4, vu::sub(x.vf[1], x.vf[2]));
                     x.end();
                     x.begin();
                     // In y, 0 - 2 = -2 sets Sy, 0x40. The SUB before it gave (3, 2, 6, -2) and
                     // with it Sw, 0x10. That bit must not survive, because the newest entry
                     // replaces the whole flag value and is not merged lane by lane.
                     x.vf_mac<vu::kY>(5, vu::sub(x.vf[0], x.vf[2]));
                     x.end();
                     x.nop_pair();
                     x.finish();
                     return true;
                 },
                 [](Vif1Vu1& v) {
                     v.vf[1] = qf(1, 4, 3, 1);
                     v.vf[2] = qf(-2, 2, -3, 3);
                     // Fills vf5 so that the lanes outside the mask can be checked too: x, z and w
                     // stay 7 while y becomes -2.
                     v.vf[5] = qf(7, 7, 7, 7);
                 },
                 [](const Vif1Vu1& v) {
                     EXPECT_EQ(v.mac_flags, 0x40);
                     EXPECT_EQ(v.vf[5], qf(7, -2, 7, 7));
                 },
                 3});

    // No MAC-setting instruction: the committed flag stays.
    c.push_back({"NoMacEntryKeepsTheFlag",
                 VuAssembler().pair("MAXx.xyzw vf4, vf1, vf2x[E]", "NOP").pair("NOP", "NOP"),
                 +[](Vif1Vu1& v, std::uint32_t start, std::uint32_t, std::vector<GsTriangle>&) {
                     if (!vu::starts_program(start)) return false;
                     vu::Exec x(v);
                     x.begin();
                     // vf_put writes the register without a flag entry, where vf_mac makes one.
                     // MAX sets no flags, so vf_mac here would replace the committed 0xA5 at the
                     // end of the run.
                     x.vf_put<vu::kXyzw>(4, vu::vmax(x.vf[1], vu::bcast(x.vf[2], vu::kLaneX)));
                     x.end();
                     x.nop_pair();
                     x.finish();
                     return true;
                 },
                 [](Vif1Vu1& v) {
                     v.mac_flags = 0xA5;
                     // Against the broadcast 2 the lanes give max(1, 2) = 2, 2 for the NaN,
                     // max(-3, 2) = 2 and max(9, 2) = 9.
                     v.vf[1] = qf(1, std::numeric_limits<float>::quiet_NaN(), -3, 9);
                     v.vf[2] = qf(2, 0, 0, 0);
                 },
                 [](const Vif1Vu1& v) {
                     EXPECT_EQ(v.mac_flags, 0xA5);
                     EXPECT_EQ(v.vf[4], qf(2, 2, 2, 9)) << "maxNum: a NaN gives the other operand";
                 },
                 2});

    // Q one to six cycles after a DIV is the old one, seven on the new one; WAITQ hands the new one
    // to its own pair's upper instruction; a DIV still pending at the end lands in Q.
    {
        VuAssembler a;
        a.pair("NOP", "DIV Q, vf1x, vf2x");
        // With the DIV at cycle 0, vf k is written at cycle k - 4: vf5 to vf10 cover cycles 1 to 6
        // and vf11 is cycle 7. The x lane of vf0 is 0, so each ADDq copies Q unchanged.
        for (int k = 5; k <= 11; ++k) a.pair("ADDq.x vf" + std::to_string(k) + ", vf0, Q", "NOP");
        a.pair("NOP", "DIV Q, vf1y, vf2y")
            .pair("ADDq.x vf12, vf0, Q", "WAITQ")
            .pair("ADDq.x vf13, vf0, Q", "NOP");
        a.pair("NOP[E]", "DIV Q, vf1z, vf2z").pair("NOP", "NOP");
        c.push_back({"QTimingAndWaitq", a,
                     +[](Vif1Vu1& v, std::uint32_t start, std::uint32_t, std::vector<GsTriangle>&) {
                         if (!vu::starts_program(start)) return false;
                         vu::Exec x(v);
                         PAIR(x.div(vu::lane(x.vf[1], 0), vu::lane(x.vf[2], 0)));
                         // One ADDq pair. q() has to be called inside the pair, because its answer
                         // depends on the cycle: still 5 at cycle 6, 0.25 at cycle 7.
                         const auto q_into = [&x](int reg) {
                             x.begin();
                             x.vf_mac<vu::kX>(reg, vu::add(x.vf[0], _mm_set1_ps(x.q())));
                             x.end();
                         };
                         for (int k = 5; k <= 11; ++k) q_into(k);
                         PAIR(x.div(vu::lane(x.vf[1], 1), vu::lane(x.vf[2], 1)));
                         // Takes the place of begin and waits for the pending quotient first, so
                         // q() in this pair already gives 3 / 2 = 1.5. With a plain begin, one
                         // cycle after the DIV, it would still give 0.25.
                         x.begin_waitq();
                         x.vf_mac<vu::kX>(12, vu::add(x.vf[0], _mm_set1_ps(x.q())));
                         x.end();
                         q_into(13);
                         // 8 / 2 = 4 is issued in the E bit's pair with one pair left to run, far
                         // short of seven cycles, so it is finish that has to bring it into Q.
                         PAIR(x.div(vu::lane(x.vf[1], 2), vu::lane(x.vf[2], 2)));
                         x.nop_pair();
                         x.finish();
                         return true;
                     },
                     [](Vif1Vu1& v) {
                         // An old Q that equals none of the quotients 0.25, 1.5 and 4, so a value
                         // read too early cannot pass for a new one.
                         v.q = 5;
                         v.vf[1] = qf(1, 3, 8, 0);
                         v.vf[2] = qf(4, 2, 2, 0);
                     },
                     [](const Vif1Vu1& v) {
                         for (int k = 5; k <= 10; ++k) EXPECT_EQ(v.vf[k].f(0), 5.0f) << k - 4 << " cycles on";
                         EXPECT_EQ(v.vf[11].f(0), 0.25f) << "seven cycles on";
                         EXPECT_EQ(v.vf[12].f(0), 1.5f) << "WAITQ's own pair sees the new Q";
                         EXPECT_EQ(v.vf[13].f(0), 1.5f);
                         EXPECT_EQ(v.q, 4.0f) << "the DIV pending at the end lands";
                     },
                     13});
    }

    // DIV and RSQRT by a zero of either sign: the largest float, signed by the operands' signs (the
    // root of a zero is +0).
    {
        VuAssembler a;
        // Entry k is followed by a WAITQ pair that copies Q into vf(5 + k). The native calls below
        // must keep this order, or results end up in the wrong registers.
        const char* divs[] = {"DIV Q, vf1x, vf2x", "DIV Q, vf1x, vf2y", "RSQRT Q, vf1z, vf2y",
                              "RSQRT Q, vf1y, vf2x"};
        for (int k = 0; k < 4; ++k)
            a.pair("NOP", divs[k]).pair("ADDq.x vf" + std::to_string(5 + k) + ", vf0, Q", "WAITQ");
        a.pair("NOP[E]", "NOP").pair("NOP", "NOP");
        c.push_back({"DivisionByZero", a,
                     +[](Vif1Vu1& v, std::uint32_t start, std::uint32_t, std::vector<GsTriangle>&) {
                         if (!vu::starts_program(start)) return false;
                         vu::Exec x(v);
                         // Waits for the quotient just issued and copies it out through the zero
                         // in vf0's x lane. Each result needs a register of its own, because the
                         // next DIV or RSQRT replaces Q.
                         const auto into = [&x](int reg) {
                             x.begin_waitq();
                             x.vf_mac<vu::kX>(reg, vu::add(x.vf[0], _mm_set1_ps(x.q())));
                             x.end();
                         };
                         PAIR(x.div(vu::lane(x.vf[1], 0), vu::lane(x.vf[2], 0)));
                         into(5);
                         PAIR(x.div(vu::lane(x.vf[1], 0), vu::lane(x.vf[2], 1)));
                         into(6);
                         // -3 over the root of -0. The root drops the divisor's sign, so the minus
                         // comes from -3 alone, whereas 1 / -0 above takes its minus from the
                         // divisor.
                         PAIR(x.rsqrt(vu::lane(x.vf[1], 2), vu::lane(x.vf[2], 1)));
                         into(7);
                         PAIR(x.rsqrt(vu::lane(x.vf[1], 1), vu::lane(x.vf[2], 0)));
                         into(8);
                         x.nop_pair();
                         x.nop_pair();
                         x.finish();
                         return true;
                     },
                     [](Vif1Vu1& v) {
                         v.vf[1] = qf(1, -2, -3, 0);
                         v.vf[2] = qf(0.0f, -0.0f, 0, 0);
                     },
                     [](const Vif1Vu1& v) {
                         // Compared as bits: 0x7F7FFFFF is the largest finite float, one step
                         // below infinity, and 0xFF7FFFFF is its negative.
                         EXPECT_EQ(v.vf[5].w[0], 0x7F7FFFFFu) << "1 / +0";
                         EXPECT_EQ(v.vf[6].w[0], 0xFF7FFFFFu) << "1 / -0";
                         EXPECT_EQ(v.vf[7].w[0], 0xFF7FFFFFu) << "rsqrt(-3, -0): the root of -0 is +0";
                         EXPECT_EQ(v.vf[8].w[0], 0xFF7FFFFFu) << "rsqrt(-2, +0)";
                     },
                     10});
    }

    // FTOI4 saturates, gives 0 for a NaN and truncates toward zero.
    c.push_back(
        {"Ftoi4Bounds", VuAssembler().pair("FTOI4.xyzw vf5, vf1[E]", "NOP").pair("NOP", "NOP"),
         +[](Vif1Vu1& v, std::uint32_t start, std::uint32_t, std::vector<GsTriangle>&) {
             if (!vu::starts_program(start)) return false;
             vu::Exec x(v);
             x.begin();
             // FTOI4 keeps four fraction bits, hence the factor 16. 2e9 x 16 = 3.2e10 lies beyond
             // 32 bits and gives the largest integer, -2e9 the smallest, and -1.9375 x 16 = -31.
             // The conversion sets no flags, so it goes through vf_put.
             x.vf_put<vu::kXyzw>(5, vu::ftoi(x.vf[1], 16.0f));
             x.end();
             x.nop_pair();
             x.finish();
             return true;
         },
         [](Vif1Vu1& v) { v.vf[1] = qf(2.0e9f, std::numeric_limits<float>::quiet_NaN(), -1.9375f, -2.0e9f); },
         [](const Vif1Vu1& v) {
             EXPECT_EQ(v.vf[5].w[0], 0x7FFFFFFFu);
             EXPECT_EQ(v.vf[5].w[1], 0u);
             EXPECT_EQ(static_cast<std::int32_t>(v.vf[5].w[2]), -31);
             EXPECT_EQ(v.vf[5].w[3], 0x80000000u);
         },
         2});

    // Addresses wrap at 1,024 quadwords, VI arithmetic at 16 bits; a lower load into the upper
    // destination loses to the upper result, in all four lanes.
    c.push_back({"WrapsAndALoadUnderTheUpperResult",
                 VuAssembler()
                     .pair("NOP", "ISUBIU vi2, vi0, 1")
                     .pair("NOP", "LQ.xyzw vf6, 10(vi1)")
                     .pair("NOP", "IADDIU vi3, vi2, 2")
                     .pair("NOP", "SQI.xyzw vf6, (vi4++)")
                     .pair("ADD.xy vf3, vf1, vf2[E]", "LQ.xyzw vf3, 0(vi3)")
                     .pair("NOP", "NOP"),
                 +[](Vif1Vu1& v, std::uint32_t start, std::uint32_t, std::vector<GsTriangle>&) {
                     if (!vu::starts_program(start)) return false;
                     vu::Exec x(v);
                     // 0 - 1 must be cut to 0xFFFF in the register. The IADDIU two pairs later
                     // adds 2 to it and gets 1, the address of the last load.
                     PAIR(x.set_vi(2, x.vi[0] - 1u));
                     PAIR(x.lq<vu::kXyzw>(6, x.vi[1] + 10u));
                     PAIR(x.set_vi(3, x.vi[2] + 2u));
                     // SQI stores at the old address and increments afterwards, so the store comes
                     // first. Both statements sit in one PAIR because they are one instruction.
                     // The low ten bits of 0xFFFF address 1023, and the increment wraps to 0.
                     PAIR(x.sq<vu::kXyzw>(6, x.vi[4]); x.set_vi(4, x.vi[4] + 1u));
                     x.begin();
                     // The sum, with vf3's old z and w, is taken before the load fills vf3 with
                     // -1, and land writes it back afterwards. A vf_mac after the load would leave
                     // -1 in z and w instead of 9 and 10; one before it would be overwritten by
                     // the load.
                     const auto u = x.vf_mac_early<vu::kX | vu::kY>(3, vu::add(x.vf[1], x.vf[2]));
                     x.lq<vu::kXyzw>(3, x.vi[3]);
                     x.land(u);
                     x.end();
                     x.nop_pair();
                     x.finish();
                     return true;
                 },
                 [](Vif1Vu1& v) {
                     v.vi[1] = 1020;
                     v.vi[4] = 0xFFFF;
                     v.data[6] = qf(6, 6, 6, 6);
                     // What the losing load reads. No expected lane of vf3 is -1, so any lane the
                     // load wins shows.
                     v.data[1] = qf(-1, -1, -1, -1);
                     v.vf[1] = qf(1, 2, 3, 4);
                     v.vf[2] = qf(10, 20, 30, 40);
                     v.vf[3] = qf(7, 8, 9, 10);
                 },
                 [](const Vif1Vu1& v) {
                     EXPECT_EQ(v.vf[6], qf(6, 6, 6, 6)) << "1020 + 10 wraps to 6";
                     EXPECT_EQ(v.vi[3], 1) << "0xFFFF + 2 wraps to 1";
                     EXPECT_EQ(v.data[1023], qf(6, 6, 6, 6)) << "VI 0xFFFF addresses 1023";
                     EXPECT_EQ(v.vi[4], 0);
                     EXPECT_EQ(v.vf[3], qf(11, 22, 9, 10)) << "the upper result and its old lanes";
                 },
                 6});

    // Every executed pair counts: the branch's delay slot, a loop's slots and the E bit's slot; the
    // pair skipped by the branch does not.
    c.push_back({"PairsWithDelaySlotsAndTheEBit",
                 VuAssembler()
                     .pair("NOP", "IADDIU vi1, vi0, 3")
                     .label("loop")
                     .pair("NOP", "ISUBIU vi1, vi1, 1")
                     .pair("NOP", "IBNE vi1, vi0, loop")
                     .pair("NOP", "IADDIU vi2, vi2, 1")
                     .pair("NOP", "B done")
                     .pair("NOP", "IADDIU vi3, vi0, 5")
                     .pair("NOP", "IADDIU vi3, vi0, 9")
                     .label("done")
                     .pair("NOP[E]", "IADDIU vi4, vi0, 1")
                     .pair("NOP", "IADDIU vi5, vi0, 1")
                     .pair("NOP", "IADDIU vi6, vi0, 1"),
                 +[](Vif1Vu1& v, std::uint32_t start, std::uint32_t, std::vector<GsTriangle>&) {
                     if (!vu::starts_program(start)) return false;
                     vu::Exec x(v);
                     PAIR(x.set_vi(1, 3));
                     // Three passes, with vi1 at 2, 1 and 0 after the decrement. The test sits at
                     // the bottom, so the body runs before the first comparison.
                     do {
                         PAIR(x.set_vi(1, x.vi[1] - 1u));
                         // IBNE decides before its delay slot runs, so the answer is kept here and
                         // acted on after the slot. Leaving at once would lose the last pass's
                         // slot: vi2 would end at 2 and the count would be one short.
                         const bool again = x.vi[1] != x.vi[0];
                         x.nop_pair();
                         PAIR(x.set_vi(2, x.vi[2] + 1u));
                         if (!again) break;
                     } while (true);
                     // Stands for the B pair, which writes nothing but is counted. Its slot
                     // follows and sets vi3 to 5; the jumped-over pair with 9 has no counterpart,
                     // since it would add one to the count.
                     x.nop_pair();
                     PAIR(x.set_vi(3, 5));
                     PAIR(x.set_vi(4, 1));
                     PAIR(x.set_vi(5, 1));
                     x.finish();
                     return true;
                 },
                 [](Vif1Vu1&) {},
                 [](const Vif1Vu1& v) {
                     EXPECT_EQ(v.vi[2], 3) << "the loop's delay slot ran each time";
                     EXPECT_EQ(v.vi[3], 5);
                     EXPECT_EQ(v.vi[5], 1) << "the E bit's slot ran";
                     EXPECT_EQ(v.vi[6], 0) << "the pair after the slot did not";
                 },
                 1 + 3 * 3 + 2 + 2});
    return c;
}

// gtest finds this by argument-dependent lookup when it prints a parameter. Without it a failing
// case would be shown as a dump of the struct's bytes.
void PrintTo(const Case& k, std::ostream* os) { *os << k.name; }

class ExecCase : public testing::TestWithParam<Case> {};

TEST_P(ExecCase, AgreesWithTheInterpreter) {
    const Case& k = GetParam();
    // VU1's micro memory holds 2,048 pairs, so 0x800 comes round to pair 0 and must be accepted
    // just like 0. Each start gets a fresh Vif1Vu1, because the run before has changed registers
    // and memory.
    for (const std::uint32_t start : {0u, 0x800u}) {
        Vif1Vu1 v;
        mr::test::bind_translation(v, k.program, k.native, 9);
        k.prepare(v);
        const auto run = mr::test::check_mscal(v, 9, start, 16);
        // An ASSERT leaves the test here, so registers and counts of a failed run are not checked
        // on top of its error.
        ASSERT_EQ(run.error, "") << "start " << start;
        EXPECT_TRUE(run.translated) << "start " << start << " is the first pair: the native code runs it";
        EXPECT_EQ(run.pairs, k.pairs);
        k.expect(v);
    }
}

// Start 1 declines: the interpreter runs from pair 1 instead and the native code changes nothing.
TEST_P(ExecCase, DeclinesAnyOtherStart) {
    const Case& k = GetParam();
    Vif1Vu1 v;
    k.prepare(v);
    // Copied after prepare, so that it holds the inputs too. The empty list passed to compare
    // stands for no triangles; a native function that writes or draws before it checks the start
    // fails there.
    const Vif1Vu1 before = v;
    std::vector<GsTriangle> out;
    EXPECT_FALSE(k.native(v, 1, 0, out));
    EXPECT_NO_THROW(Vif1Vu1::compare(v, before, {}, out));
}

INSTANTIATE_TEST_SUITE_P(Kit, ExecCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Random runs of MAC-setting steps with partial masks, FMANDs, DIVs and WAITQs against the
// interpreter: the kit keeps the ring as its newest four entries, which must answer every FMAND
// (and the end) as vu1_flags_at over the full ring does.
struct RingStep {
    int kind;       // 0 NOP, 1 SUB into vf4 + reg, 2 FMAND into vi1 + reg, 3 DIV, 4 MULq with WAITQ
    unsigned mask;  // of the SUB
    // 0 to 4, added to a base: SUB writes vf4 to vf8 and FMAND vi1 to vi5. This keeps clear of the
    // inputs vf1 to vf3, of vf9, which MULq writes, and of the FMAND mask in vi15.
    int reg;
};
// The steps of the current round. Native is a plain function pointer and cannot carry them, so
// they pass through this global; it must describe the same steps as the program that is bound.
std::vector<RingStep> g_ring_steps;

// The mask is a template argument, so a mask known only at run time has to be turned into one of
// these instantiations by the switch in ring_native.
template <unsigned Mask>
void ring_sub(vu::Exec& x, int d) {
    x.vf_mac<Mask>(d, vu::sub(x.vf[1], x.vf[2]));
}

// Replays g_ring_steps through the kit, one pair per step, then adds the two closing pairs. It is
// the counterpart of whichever program RandomFlagTrafficAgrees has just assembled.
bool ring_native(Vif1Vu1& v, std::uint32_t start, std::uint32_t, std::vector<GsTriangle>&) {
    if (!vu::starts_program(start)) return false;
    vu::Exec x(v);
    for (const RingStep& s : g_ring_steps) {
        // Handled ahead of the others because a WAITQ pair opens with begin_waitq; going on to the
        // begin below would open a second pair for the same step. MULq also makes a flag entry, at
        // a cycle that depends on the stall.
        if (s.kind == 4) {
            x.begin_waitq();
            x.vf_mac<vu::kXyzw>(9, vu::mul(x.vf[3], _mm_set1_ps(x.q())));
            x.end();
            continue;
        }
        x.begin();
        switch (s.kind) {
            case 1:
                switch (s.mask) {
                    case vu::kXyzw:
                        ring_sub<vu::kXyzw>(x, 4 + s.reg);
                        break;
                    case vu::kXyw:
                        ring_sub<vu::kXyw>(x, 4 + s.reg);
                        break;
                    case vu::kZ:
                        ring_sub<vu::kZ>(x, 4 + s.reg);
                        break;
                    // The test draws from four masks, so this is kW. A further mask needs its own
                    // case here, or it would silently run as w.
                    default:
                        ring_sub<vu::kW>(x, 4 + s.reg);
                        break;
                }
                break;
            case 2:
                x.set_vi(1 + s.reg, x.fmand(x.vi[15]));
                break;
            case 3:
                x.div(vu::lane(x.vf[1], vu::kLaneX), vu::lane(x.vf[2], vu::kLaneY));
                break;
            default:
                break;
        }
        x.end();
    }
    // The pair with the E bit and its slot. They also let time pass before the end, so a quotient
    // may become ready in them or still be pending at finish.
    x.nop_pair();
    x.nop_pair();
    x.finish();
    return true;
}

TEST(ExecRing, RandomFlagTrafficAgrees) {
    // The fixed seed gives the same step sequences in each run, so the round number in a failure
    // message is enough to find the program again.
    std::mt19937 rng(13102);
    // A small set, so that equal operands and signed zeros come up often: 1 - 1 sets a zero flag
    // and -3 - 2 a sign flag. Zeros in vf2's y lane also make the DIV divide by zero.
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, -3.0f};
    // Runs parallel to mask_names: one index picks the constant for the native step and the suffix
    // for the assembler, so the two lists must keep the same order.
    const unsigned masks[] = {vu::kXyzw, vu::kXyw, vu::kZ, vu::kW};
    const char* mask_names[] = {"xyzw", "xyw", "z", "w"};
    for (int round = 0; round < 200; ++round) {
        g_ring_steps.clear();
        VuAssembler a;
        const int n = 5 + static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) {
            // Braces evaluate from left to right, so kind is drawn before reg. The mask stays 0
            // unless the step is a SUB, which fills it in before the step is stored.
            RingStep s{static_cast<int>(rng() % 5), 0, static_cast<int>(rng() % 5)};
            if (s.kind == 0) a.pair("NOP", "NOP");
            if (s.kind == 1) {
                const std::size_t m = rng() % 4;
                s.mask = masks[m];
                a.pair("SUB." + std::string(mask_names[m]) + " vf" + std::to_string(4 + s.reg) + ", vf1, vf2",
                       "NOP");
            }
            if (s.kind == 2) a.pair("NOP", "FMAND vi" + std::to_string(1 + s.reg) + ", vi15");
            if (s.kind == 3) a.pair("NOP", "DIV Q, vf1x, vf2y");
            if (s.kind == 4) a.pair("MULq.xyzw vf9, vf3, Q", "WAITQ");
            g_ring_steps.push_back(s);
        }
        a.pair("NOP[E]", "NOP").pair("NOP", "NOP");
        Vif1Vu1 v;
        mr::test::bind_translation(v, a, ring_native, 9);
        auto pick = [&] { return values[rng() % std::size(values)]; };
        v.vf[1] = qf(pick(), pick(), pick(), pick());
        v.vf[2] = qf(pick(), pick(), pick(), pick());
        v.vf[3] = qf(pick(), pick(), pick(), pick());
        v.vi[15] = 0xFF;
        // Random committed flags, so an FMAND in the first cycles, before any entry is four cycles
        // old, has a value worth comparing.
        v.mac_flags = static_cast<std::uint16_t>(rng() & 0xFF);
        const auto run = mr::test::check_mscal(v, 9, 0, 16);
        ASSERT_EQ(run.error, "") << "round " << round;
        // n steps plus the two closing pairs. A WAITQ moves the clock on but still counts as one
        // pair.
        EXPECT_EQ(run.pairs, static_cast<std::uint32_t>(n + 2));
    }
}

// The one-instruction MAX against +0 and MINI against an ordinary I give the bits of the general
// maxNum and minNum for every kind of operand (the general forms are the interpreter's, and are
// checked against the instruction's rules with its tests); MINI against a NaN or zero I takes the
// general form.
TEST(ExecOps, ShortMaxAndMinEqualTheGeneralForms) {
    // Signed zeros, subnormals, infinities, quiet and signalling NaNs and ordinary values. The
    // loop loads four at a time, so the length must stay a multiple of four.
    const std::uint32_t kinds[] = {
        0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x00000001, 0x80000001, 0x7F800000, 0xFF800000,
        0x7FC00000, 0xFFC00000, 0x7F800001, 0x7FFFFFFF, 0x437F0000, 0x43800000, 0xC3960000, 0x7F7FFFFF};
    const std::uint32_t ceilings[] = {0x437F0000, 0xBF800000, 0x7F800000, 0xFF800000, 0x00000001,
                                      0x00000000, 0x80000000, 0x7FC00000, 0xFFC00001};
    // Takes the lanes out as integers. Compared as floats, a NaN would differ from itself and -0
    // would equal +0, which hides the very cases tested here.
    auto lanes = [](__m128 v) {
        alignas(16) std::uint32_t w[4];
        _mm_store_ps(reinterpret_cast<float*>(w), v);
        return std::vector<std::uint32_t>(w, w + 4);
    };
    for (std::size_t k = 0; k < std::size(kinds); k += 4) {
        const __m128 a = _mm_castsi128_ps(_mm_setr_epi32(static_cast<int>(kinds[k]), static_cast<int>(kinds[k + 1]),
                                                         static_cast<int>(kinds[k + 2]),
                                                         static_cast<int>(kinds[k + 3])));
        // The second operand is the first turned by one lane: (a, b, c, d) becomes (b, c, d, a).
        // Each kind is thus tried in two different lanes.
        for (const __m128 operand : {a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 3, 2, 1))}) {
            EXPECT_EQ(lanes(vu::vmax_zero(operand)), lanes(vu::vmax(operand, _mm_setzero_ps()))) << "kinds " << k;
            for (const std::uint32_t c : ceilings)
                EXPECT_EQ(lanes(vu::vmin_ordinary(operand, from_bits(c))),
                          lanes(vu::vmin(operand, _mm_set1_ps(from_bits(c)))))
                    << "kinds " << k << " ceiling " << std::hex << c;
        }
    }
}

}  // namespace

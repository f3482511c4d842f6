// The decoded interpreter computes a pair's MAC flags only where they can be seen. What it leaves
// must not change: seeded programs full of flag-setting pairs, flag reads at every distance, WAITQ
// stalls, a loop and an E bit give the same state through the decoded interpreter as through the
// one that decodes micro memory (which computes every flag).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::Vif1Vu1;
using mr::test::qf;
using mr::test::VuAssembler;

std::string vf(int r) { return "vf" + std::to_string(r); }

// One pair of a random program: a flag-setting upper instruction or a NOP; a flag read (folded
// into VI06 so that every read counts, not only the last), a division, a WAITQ or a NOP.
void random_pair(VuAssembler& a, std::mt19937& rng, bool allow_reads = true) {
    static const char* const kUpper[] = {"ADD", "SUB", "MUL"};
    static const char* const kMasks[] = {"x", "y", "z", "w", "xy", "zw", "xyzw", "xz"};
    std::string upper = "NOP";
    if (rng() % 5 < 3)
        upper = std::string(kUpper[rng() % 3]) + "." + kMasks[rng() % 8] + " " + vf(3 + int(rng() % 5)) + ", " +
                vf(1 + int(rng() % 2)) + ", " + vf(1 + int(rng() % 8));
    std::string lower = "NOP";
    switch (rng() % 10) {
        case 0:
        case 1:
            if (allow_reads) lower = "FMAND vi1, vi15";
            break;
        case 2:
            if (allow_reads) lower = rng() % 2 ? "FMOR vi1, vi0" : "FMEQ vi1, vi7";
            break;
        case 3:
            lower = "DIV Q, vf1x, vf2y";
            break;
        case 4:
            lower = "WAITQ";
            break;
        case 5:
        case 6:
            lower = "IADD vi6, vi6, vi1";  // VI06 = VI06 + VI01, then doubled below
            break;
        case 7:
            lower = "IADD vi6, vi6, vi6";
            break;
        default:
            break;
    }
    a.pair(upper, lower);
}

VuAssembler random_program(std::uint32_t seed) {
    std::mt19937 rng(seed);
    VuAssembler a;
    a.pair("NOP", "IADDIU vi5, vi0, 3");
    for (int k = 0; k < 6; ++k) random_pair(a, rng);
    a.label("loop");
    for (int k = 0; k < 14; ++k) random_pair(a, rng);
    a.pair("NOP", "IADDI vi5, vi5, -1");
    random_pair(a, rng, false);
    a.pair("NOP", "IBNE vi5, vi0, loop");
    random_pair(a, rng);  // delay slot
    for (int k = 0; k < 5; ++k) random_pair(a, rng);
    a.pair("SUB.xy vf3, vf1, vf2[E]", "NOP");
    random_pair(a, rng);  // the E bit's delay slot
    return a;
}

Vif1Vu1 inputs(std::uint32_t seed) {
    std::mt19937 rng(seed * 7 + 1);
    Vif1Vu1 vu;
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, -3.0f, 1e-30f, 4.0f};
    for (int r = 1; r <= 8; ++r)
        vu.vf[r] = qf(values[rng() % 8], values[rng() % 8], values[rng() % 8], values[rng() % 8]);
    vu.vi[15] = 0xFFFF;
    vu.vi[7] = 0x80;
    vu.mac_flags = 0x0C;
    return vu;
}

TEST(Vu1MacLiveness, DecodedRunsLeaveWhatEveryFlagComputedLeaves) {
    int dead = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const VuAssembler program = random_program(seed);
        Vif1Vu1 decoded = inputs(seed);
        Vif1Vu1 raw = decoded;
        mr::test::run_decoded(decoded, program);
        mr::test::run_raw(raw, program);
        ASSERT_EQ(decoded.vi, raw.vi) << "seed " << seed;
        ASSERT_EQ(decoded.mac_flags, raw.mac_flags) << "seed " << seed;
        ASSERT_EQ(decoded.vf, raw.vf) << "seed " << seed;
        ASSERT_EQ(decoded.stats, raw.stats) << "seed " << seed;
        for (const Vif1Vu1::VuOp& op : mr::decode_vu_program(program.bytes())) dead += op.sets_mac && !op.mac_live;
    }
    EXPECT_GT(dead, 300) << "flags that nothing can see are left out";
}

// Which setters a straight run keeps: the four pairs before a read and the newest setter four or
// more pairs before it; the last setter before the end.
TEST(Vu1MacLiveness, SettersHiddenFromEveryReaderAreLeftOut) {
    VuAssembler a;
    a.pair("ADD.x vf3, vf1, vf2", "NOP")  // 0: hidden by pair 1 from the read at 5
        .pair("ADD.x vf3, vf1, vf2", "NOP")  // 1: four pairs before the read
        .pair("ADD.x vf3, vf1, vf2", "NOP")  // 2: seen after a stall
        .pair("NOP", "NOP")
        .pair("ADD.x vf3, vf1, vf2", "NOP")  // 4: seen after a stall
        .pair("NOP", "FMAND vi1, vi2")       // 5
        .pair("ADD.x vf3, vf1, vf2", "NOP")  // 6: hidden by pair 7 at the end
        .pair("ADD.x vf3, vf1, vf2[E]", "NOP")  // 7: the newest at the end
        .pair("NOP", "NOP");
    const auto ops = mr::decode_vu_program(a.bytes());
    const int expected[] = {0, 1, 1, 0, 1, 0, 0, 1, 0};
    for (std::size_t p = 0; p < ops.size(); ++p) EXPECT_EQ(ops[p].mac_live, expected[p]) << "pair " << p;
    EXPECT_EQ(mr::decode_vu_pair(a.pairs()[0]).mac_live, 1) << "a pair decoded alone keeps its flags";
}

}  // namespace

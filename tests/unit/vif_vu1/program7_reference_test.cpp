// The native program 7 against the same steps run by the interpreter, on random batches: data
// memory, the carried colour and every kicked triangle must agree bit for bit.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/vu1_reference_programs.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::GsTriangle;
using mr::Vif1Vu1;
using mr::test::bits;
using mr::test::qf;

// Draws its values from one engine seeded in the constructor, so a seed identifies a batch. Adding
// or moving a draw changes the values that follow it.
class Batch {
public:
    explicit Batch(std::uint32_t seed) : rng_(seed) {}

    Vif1Vu1 make() {
        Vif1Vu1 vu;
        vu.top = pick(0, 1) ? 16 : 520;
        // A transform with perspective, light rows and colours, bounds and scales.
        for (int r = 1; r <= 12; ++r) vu.vf[r] = qf(f(-1, 1), f(-1, 1), f(-1, 1), f(-0.004f, 0.004f));
        // Replaces the loop's value for this column. W is then 2 to 6 plus at most 0.004 x (700 +
        // 700 + 300) = 6.8 either way, so it can fall below zero or pass the far limit of 6 to 12.
        vu.vf[4] = qf(f(-50, 50), f(-50, 50), f(0, 100), f(2, 6));
        for (int r = 9; r <= 12; ++r) vu.vf[r] = qf(f(0, 200), f(0, 200), f(0, 200), 0);
        vu.vf[19] = qf(0, 0, 0, f(-20, 40));
        vu.vf[26] = qf(f(0, 255), f(0, 255), f(0, 255), f(0, 255));
        vu.data[12] = qf(f(-900, -300), f(-900, -300), 0, f(0, 1));
        vu.data[13] = qf(f(300, 900), f(300, 900), 0, f(6, 12));
        vu.data[15] = qf(0, 0, f(0, 255), f(-500, 500));
        // 22 triangles take 1 + 22 x 11 = 243 quadwords, which ends before the output at TOP +
        // 252; 23 would take 254 and run into it.
        const std::uint32_t n = pick(0, 22);
        vu.data[vu.top].w =
            mr::test::GifTag{.nloop = n, .pre = true, .prim = 0x3B, .regs = {0xF, 2, 1, 4, 2, 1, 4, 2, 1, 4}}
                .qword();
        for (std::uint32_t t = 0; t < n; ++t) {
            const std::uint32_t rec = vu.top + 1 + 11 * t;
            for (std::uint32_t k = 0; k < 3; ++k) {
                vu.data[(rec + k) % 1024] = qf(f(-700, 700), f(-700, 700), f(-300, 300), 0);
                vu.data[(rec + 3 + k) % 1024] = qf(f(-1, 1), f(-1, 1), f(-1, 1), 0);
                vu.data[(rec + 8 + k) % 1024] = qf(f(0, 4), f(0, 4), f(0.5f, 2), 0);
            }
            // Must follow the loop, whose position write puts 0 in this word. The low half is the
            // unlit flag, 1 in about a third of the records; the upper half varies, and both
            // runners must treat it alike.
            vu.data[(rec + 1) % 1024].w[3] =
                pick(0, 2) == 0 ? 0x10000u * pick(1, 3) + 1 : 0x10000u * pick(0, 3);
            vu.data[(rec + 6) % 1024] = qf(f(0, 2), f(0, 2), f(0, 2), f(0, 128));
            vu.data[(rec + 7) % 1024].w = {t, pick(0, 1000), 0, 0};
        }
        return vu;
    }

private:
    float f(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    std::uint32_t pick(std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng_);
    }
    std::mt19937 rng_;
};

TEST(Program7Reference, NativeAndInterpretedAgree) {
    const auto program = mr::decode_vu_program(mr::test::program7_reference().bytes());
    std::uint32_t kept = 0, read = 0, bounds = 0, back = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        Batch batch(seed);
        Vif1Vu1 native = batch.make();
        Vif1Vu1 interpreted = native;
        std::vector<GsTriangle> native_out, interpreted_out;
        {
            // Both runs need the same float mode, or rounding and denormals could make them
            // differ.
            mr::EeFpuScope ee;
            Vif1Vu1::run_program7(native, 3, native_out);
            Vif1Vu1::run_decoded(interpreted, program, 0, 3, interpreted_out);
        }
        // Comparing words rather than floats keeps -0 apart from +0 and lets identical NaNs match.
        for (std::size_t q = 0; q < 1024; ++q)
            ASSERT_EQ(native.data[q].w, interpreted.data[q].w) << "seed " << seed << " quadword " << q;
        ASSERT_EQ(native.vf[26].w, interpreted.vf[26].w) << "seed " << seed;
        ASSERT_EQ(native_out.size(), interpreted_out.size()) << "seed " << seed;
        for (std::size_t t = 0; t < native_out.size(); ++t)
            ASSERT_EQ(std::memcmp(&native_out[t].v, &interpreted_out[t].v, sizeof native_out[t].v), 0)
                << "seed " << seed;
        kept += static_cast<std::uint32_t>(native_out.size());
        read += native.stats.p7_read;
        bounds += native.stats.p7_bounds_rejected;
        back += native.stats.p7_back_facing;
    }
    // The batches exercise every path.
    EXPECT_GT(kept, 500u);
    EXPECT_GT(bounds, 200u);
    EXPECT_GT(back, 500u);
    // A triangle that was read must end in exactly one of the three outcomes.
    EXPECT_EQ(kept + bounds + back, read);
}

}  // namespace

// The batched reciprocals of the projection and the primitive writers against one nearest-rounded
// division per value: the same bits, the same exception flags, and the mode in force unchanged.
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "tests/support/float_patterns.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mr {
namespace {

constexpr std::uint32_t kFlags = 0x3F;

// One value as the batch must give it: a zero of either sign is the largest finite float of that
// sign, anything else 1 / w rounded to nearest.
std::uint32_t one_reciprocal(std::uint32_t w) {
    if (w == 0u) return 0x7F7FFFFFu;
    if (w == 0x80000000u) return 0xFF7FFFFFu;
    return eefp::bits(ee_div(1.0f, eefp::from_bits(w)));
}

TEST(EffectReciprocals, MatchOneNearestDivisionPerValue) {
    const std::uint32_t entry = _mm_getcsr();
    EeFpuScope fpu;
    const std::uint32_t csr = _mm_getcsr() & ~kFlags;
    test::FloatPatterns patterns(4242);
    // Every tail length of the four-wide steps, and the projection's full batch.
    const std::size_t lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 64};
    for (int round = 0; round < 20000; ++round) {
        const std::size_t n = lengths[static_cast<std::size_t>(round) % std::size(lengths)];
        std::vector<float> w(n), r(n + 1, eefp::from_bits(0x12345678u));
        std::vector<std::uint32_t> want(n);
        for (std::size_t k = 0; k < n; ++k) w[k] = eefp::from_bits(patterns.any());
        _mm_setcsr(csr);
        for (std::size_t k = 0; k < n; ++k) want[k] = one_reciprocal(eefp::bits(w[k]));
        const std::uint32_t want_flags = _mm_getcsr() & kFlags;
        _mm_setcsr(csr);
        reciprocals_nearest(w.data(), r.data(), n);
        const std::uint32_t after = _mm_getcsr();
        ASSERT_EQ(after & kFlags, want_flags) << "n " << n << " round " << round;
        ASSERT_EQ(after & ~kFlags, csr) << "the mode in force comes back";
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(eefp::bits(r[k]), want[k])
                << std::hex << "w 0x" << eefp::bits(w[k]) << std::dec << " lane " << k;
        ASSERT_EQ(eefp::bits(r[n]), 0x12345678u) << "nothing written past the end";
    }
    _mm_setcsr((_mm_getcsr() & ~kFlags) | (entry & kFlags));
}

}  // namespace
}  // namespace mr

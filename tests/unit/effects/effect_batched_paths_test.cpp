// The batched inner workings of the effect routines against the same work done one point at a time:
// the projection through camera-facing matrices at given places against the matrices themselves,
// and the batched quotients (one divisor or one per value) against one nearest-rounded division each.
#include "game/machine/ee_float.hpp"
#include "tests/support/effect_kind_rig.hpp"
#include "tests/support/float_patterns.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mr {
namespace {

using test::EffectKindRig;

TEST(BillboardProjection, MatchesProjectingThroughTheMatricesThemselves) {
    EffectKindRig k;
    // Places on and off the screen, behind the camera and past the far depth; points repeated in
    // runs (whose shared sums are kept) and changing at every point.
    std::vector<fx::Vec4> places, points;
    for (int i = 0; i < 150; ++i) {
        const float f = static_cast<float>(i);
        places.push_back({f * 3.0f - 200.0f, 40.0f - f, i % 13 == 0 ? -5.0f : (i % 29 == 0 ? 2000.0f : 10.0f + f), 1});
        points.push_back(i < 70 ? fx::Vec4{0.5f, -0.5f, 0, 1} : fx::Vec4{f * 0.01f, 1.0f, 0.25f, i % 2 ? 1.0f : 0.5f});
    }
    for (const std::uint8_t far_third : {0, 1}) {
        std::vector<fx::Mat4> matrices;
        for (const fx::Vec4& p : places) matrices.push_back(k.fx.billboard_matrix(p[0], p[1], p[2]));
        std::vector<const fx::Mat4*> by;
        for (const fx::Mat4& m : matrices) by.push_back(&m);
        std::vector<Projected> want(points.size()), got(points.size());
        std::vector<std::uint8_t> want_each(points.size()), got_each(points.size());
        const std::uint8_t want_flags = k.fx.project_points_each(by, points, want, far_third, want_each);
        const std::uint8_t got_flags = k.fx.project_billboarded(places, points, got, far_third, got_each);
        EXPECT_EQ(got, want);
        EXPECT_EQ(got_each, want_each);
        EXPECT_EQ(got_flags, want_flags);
        EXPECT_EQ(want_flags, kProjectDepthOut | kProjectScreenOut);  // both kinds of cull are in the case
    }
}

constexpr std::uint32_t kDivisionFlags = 0x3F;

// One batch (a[k] / b[k] into r by `batch`) against one ee_div each from the mode csr: the same
// bits, the same exception flags, the mode in force back and nothing written past the end.
template <class Batch>
void expect_one_division_each(std::uint32_t csr, const std::vector<float>& a, const std::vector<float>& b,
                              Batch batch) {
    const std::size_t n = a.size();
    std::vector<float> r(n + 1, eefp::from_bits(0x12345678u));
    std::vector<std::uint32_t> want(n);
    _mm_setcsr(csr);
    for (std::size_t k = 0; k < n; ++k) want[k] = eefp::bits(ee_div(a[k], b[k]));
    const std::uint32_t want_flags = _mm_getcsr() & kDivisionFlags;
    _mm_setcsr(csr);
    batch(r.data());
    const std::uint32_t after = _mm_getcsr();
    ASSERT_EQ(after & kDivisionFlags, want_flags) << "n " << n;
    ASSERT_EQ(after & ~kDivisionFlags, csr) << "the mode in force comes back";
    for (std::size_t k = 0; k < n; ++k)
        ASSERT_EQ(eefp::bits(r[k]), want[k]) << std::hex << "a 0x" << eefp::bits(a[k]) << " b 0x" << eefp::bits(b[k]);
    ASSERT_EQ(eefp::bits(r[n]), 0x12345678u) << "nothing written past the end";
}

TEST(BatchedQuotients, MatchOneNearestDivisionPerValue) {
    const std::uint32_t entry = _mm_getcsr();
    EeFpuScope fpu;
    const std::uint32_t csr = _mm_getcsr() & ~kDivisionFlags;
    test::FloatPatterns patterns(977);
    const std::size_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 14, 50};
    for (int round = 0; round < 20000; ++round) {
        const std::size_t n = lengths[static_cast<std::size_t>(round) % std::size(lengths)];
        const float b = eefp::from_bits(round % 5 == 0 ? patterns.any() : patterns.partner(patterns.any()));
        std::vector<float> a(n);
        for (std::size_t k = 0; k < n; ++k) a[k] = eefp::from_bits(patterns.any());
        expect_one_division_each(csr, a, std::vector<float>(n, b),
                                 [&](float* r) { quotients_nearest(a.data(), b, r, n); });
        ASSERT_FALSE(HasFatalFailure()) << "round " << round;
    }
    _mm_setcsr((_mm_getcsr() & ~kDivisionFlags) | (entry & kDivisionFlags));
}

// The same with a divisor of its own per value: divisors near their dividends' exponents or far from
// them, zeros, infinities and NaNs among both.
TEST(BatchedQuotients, OwnDivisorsMatchOneNearestDivisionPerValue) {
    const std::uint32_t entry = _mm_getcsr();
    EeFpuScope fpu;
    const std::uint32_t csr = _mm_getcsr() & ~kDivisionFlags;
    test::FloatPatterns patterns(4111);
    const std::size_t lengths[] = {1, 3, 4, 5, 8, 11};
    for (int round = 0; round < 20000; ++round) {
        const std::size_t n = lengths[static_cast<std::size_t>(round) % std::size(lengths)];
        std::vector<float> a(n), b(n);
        for (std::size_t k = 0; k < n; ++k) {
            a[k] = eefp::from_bits(patterns.any());
            b[k] = eefp::from_bits(patterns.next_raw() % 3 == 0 ? patterns.any() : patterns.partner(eefp::bits(a[k])));
        }
        expect_one_division_each(csr, a, b, [&](float* r) { quotients_nearest(a.data(), b.data(), r, n); });
        ASSERT_FALSE(HasFatalFailure()) << "round " << round;
    }
    _mm_setcsr((_mm_getcsr() & ~kDivisionFlags) | (entry & kDivisionFlags));
}

}  // namespace
}  // namespace mr

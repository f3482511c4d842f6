// Bit-exact checks of the EE arithmetic and conversions. Every expected pattern below is worked
// out by hand from IEEE single/double layouts, the EE alignment rule and the rounding mode named
// beside it; none is taken from running the code.
#include "game/machine/ee_float.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "tests/unit/ee_float/scope_results.hpp"
#include "tests/support/float_patterns.hpp"
#include "tests/unit/ee_float/soft_float.hpp"

namespace mr {
namespace {

float F(std::uint32_t u) { return eefp::from_bits(u); }
std::uint32_t U(float f) { return eefp::bits(f); }
double D(std::uint64_t u) {
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
std::uint64_t UD(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
// Keeps test inputs away from compile-time evaluation.
template <class T>
T opaque(T v) {
    volatile T x = v;
    return x;
}

enum class Op { Add, Sub, Div, DivSafe };

struct FloatCase {
    Op op;
    std::uint32_t a, b, want;
    const char* why;
};

const FloatCase kFloatCases[] = {
    // ee_add: the documented edge cases of the EE addition.
    {Op::Add, 0x3F800000, 0x33800000, 0x3F800000, "1 + 2^-24: d = 24, sum 1+2^-24 chopped to 1"},
    {Op::Add, 0x3F800000, 0xB0800000, 0x3F800000, "1 - 2^-30: d = 30 >= 25, y becomes -0"},
    {Op::Add, 0x3F800000, 0xB3800080, 0x3F7FFFFF,
     "1 - (2^-24 + 2^-40): d = 24 clears y's low 23 bits -> 1 - 2^-24 = 0x3F7FFFFF exactly"},
    {Op::Add, 0x40400000, 0x30800000, 0x40400000, "3 + 2^-30: d >= 25, exactly 3"},
    // d = 2: the smaller operand loses its lowest bit, so 1 - (0.25 + 2^-25) is exactly 0.75
    // (a plain chopped sum would give 0.75 - 2^-24 = 0x3F3FFFFF).
    {Op::Add, 0x3F800000, 0xBE800001, 0x3F400000, "1 - (0.25 + 2^-25), d = 2"},
    // d = 1 keeps every bit; the sum 1.5 + 1.5 ulp is chopped to 1.5 + 1 ulp (nearest: +2 ulp).
    {Op::Add, 0x3F800000, 0x3F000003, 0x3FC00001, "1 + (0.5 + 3*2^-24), d = 1, toward zero"},
    {Op::Add, 0x3F000003, 0x3F800000, 0x3FC00001, "operands swapped: same sum"},
    {Op::Add, 0x3F800000, 0x00000001, 0x3F800000, "x + denormal is x + 0"},
    {Op::Add, 0x00000001, 0x3F800000, 0x3F800000, "denormal + x is x + 0"},
    {Op::Add, 0x80000000, 0x00000000, 0x00000000, "-0 + +0 = +0"},
    {Op::Add, 0x80000000, 0x80000000, 0x00000000, "-0 + -0: y's exponent 0 -> x + (+0) = +0"},
    {Op::Add, 0x80000001, 0x00000000, 0x00000000, "-denormal reads as -0; -0 + +0 = +0"},
    {Op::Add, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, "overflow chopped to the largest float"},
    {Op::Add, 0x7F800000, 0x3F800000, 0x7F800000, "inf + 1: d >= 25, inf + 0"},
    {Op::Add, 0x00800001, 0x80800000, 0x00000000, "2^-126(1+2^-23) - 2^-126 = 2^-149 flushed to +0"},
    {Op::Sub, 0x40A00000, 0x40A00000, 0x00000000, "5 - 5 = +0"},
    {Op::Sub, 0x3F800000, 0x30800000, 0x3F800000, "1 - 2^-30 through ee_sub"},
    {Op::Sub, 0x3F800000, 0x3E800001, 0x3F400000, "1 - (0.25 + 2^-25) through ee_sub"},
    {Op::Sub, 0x00000000, 0x00000000, 0x00000000, "+0 - +0 = +0"},
    // ee_div: rounded to nearest even inside the chopping scope.
    {Op::Div, 0x3F800000, 0x40400000, 0x3EAAAAAB, "1/3 = 0x3EAAAAAA.AA.. -> nearest 0x3EAAAAAB"},
    {Op::Div, 0x40000000, 0x40400000, 0x3F2AAAAB, "2/3, nearest rounds up"},
    {Op::Div, 0x3F800000, 0x41200000, 0x3DCCCCCD, "1/10 = 0x3DCCCCCC.CC.. -> 0x3DCCCCCD"},
    {Op::Div, 0x3F800000, 0x00000000, 0x7F800000, "1/+0 = +inf"},
    {Op::Div, 0xBF800000, 0x00000000, 0xFF800000, "-1/+0 = -inf"},
    {Op::Div, 0x3F800000, 0x80000000, 0xFF800000, "1/-0 = -inf"},
    {Op::Div, 0x00000000, 0x00000000, 0xFFC00000, "0/0: the SSE default NaN"},
    {Op::Div, 0x3F800000, 0x00000001, 0x7F800000, "1/denormal: the divisor reads as +0"},
    {Op::Div, 0x00800000, 0x40800000, 0x00000000, "2^-126 / 4 = 2^-128 flushed to +0"},
    {Op::Div, 0x80800000, 0x40800000, 0x80000000, "-2^-126 / 4 flushed to -0"},
    {Op::DivSafe, 0x3F800000, 0x00000000, 0x7F7FFFFF, "1/+0 -> +largest"},
    {Op::DivSafe, 0xBF800000, 0x00000000, 0xFF7FFFFF, "-1/+0 -> -largest"},
    {Op::DivSafe, 0x3F800000, 0x80000000, 0xFF7FFFFF, "1/-0 -> -largest"},
    {Op::DivSafe, 0x00000000, 0x00000000, 0x7F7FFFFF, "+0/+0 -> +largest"},
    {Op::DivSafe, 0x80000000, 0x80000000, 0x7F7FFFFF, "-0/-0 -> +largest (signs cancel)"},
    {Op::DivSafe, 0x3F800000, 0x80000001, 0xFF7FFFFF, "a -denormal divisor compares equal to 0"},
    {Op::DivSafe, 0x3F800000, 0x40400000, 0x3EAAAAAB, "non-zero divisor: ee_div"},
};

float run(const FloatCase& c) {
    const float a = opaque(F(c.a)), b = opaque(F(c.b));
    switch (c.op) {
        case Op::Add:
            return ee_add(a, b);
        case Op::Sub:
            return ee_sub(a, b);
        case Op::Div:
            return ee_div(a, b);
        case Op::DivSafe:
            return ee_div_safe(a, b);
    }
    return 0.0f;
}

TEST(EeFloat, ArithmeticBitPatternsInEeMode) {
    EeFpuScope scope;
    for (const FloatCase& c : kFloatCases) {
        EXPECT_EQ(U(run(c)), c.want) << std::hex << "a=0x" << c.a << " b=0x" << c.b << ": " << c.why;
    }
}

TEST(EeFloat, NanOperandsStayNan) {
    EeFpuScope scope;
    EXPECT_TRUE(std::isnan(ee_add(opaque(std::numeric_limits<float>::quiet_NaN()), 1.0f)));
    EXPECT_TRUE(std::isnan(ee_sub(1.0f, opaque(std::numeric_limits<float>::quiet_NaN()))));
    EXPECT_TRUE(std::isnan(ee_div_safe(1.0f, opaque(std::numeric_limits<float>::quiet_NaN()))));
}

TEST(EeFloat, PlainAdditionDiffersWhereTheEeAlignmentMatters) {
    // The reason for ee_add: the host's own chopped sum keeps the bits the EE drops.
    EeFpuScope scope;
    EXPECT_EQ(U(eefp::addss(opaque(1.0f), opaque(F(0xB0800000)))), 0x3F7FFFFFu);
    EXPECT_EQ(U(eefp::addss(opaque(1.0f), opaque(F(0xB3800080)))), 0x3F7FFFFEu);
    EXPECT_EQ(U(eefp::divss(opaque(1.0f), opaque(3.0f))), 0x3EAAAAAAu);
}

// Random operands against the integer model of soft_float.hpp: exponent differences of 0..30
// (every alignment case), both signs, zeros and denormals among them.
TEST(EeFloat, AdditionAndDivisionMatchTheIntegerModel) {
    EeFpuScope scope;
    std::uint32_t seed = 2024;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t r1 = next(), r2 = next(), r3 = next();
        const std::uint32_t ea = 1 + r1 % 254;
        std::int32_t eb = static_cast<std::int32_t>(ea) - static_cast<std::int32_t>(r2 % 31);
        if (r3 % 16 == 0) eb = 0;  // zero or denormal
        if (eb < 0) eb = 0;
        const std::uint32_t a = (r1 & 0x80000000u) | ea << 23 | (r2 >> 9);
        const std::uint32_t b = (r2 & 0x80000000u) | static_cast<std::uint32_t>(eb) << 23 | (r3 >> 9);
        const auto [x, y] = (r3 & 1) ? std::pair{a, b} : std::pair{b, a};
        ASSERT_EQ(U(ee_add(opaque(F(x)), opaque(F(y)))), test::sf_bits(test::sf_ee_add(F(x), F(y))))
            << std::hex << "ee_add 0x" << x << " 0x" << y;
        ASSERT_EQ(U(ee_sub(opaque(F(x)), opaque(F(y)))),
                  test::sf_bits(test::sf_ee_add(F(x), F(y ^ 0x80000000u))))
            << std::hex << "ee_sub 0x" << x << " 0x" << y;
        if (((y >> 23) & 0xFF) != 0 && ((x >> 23) & 0xFF) < 254) {
            ASSERT_EQ(U(ee_div(opaque(F(x)), opaque(F(y)))),
                      test::sf_bits(test::sf_div(F(x), F(y), test::Round::Nearest)))
                << std::hex << "ee_div 0x" << x << " 0x" << y;
        }
    }
}

struct DoubleCase {
    double (*fn)(double, double);
    std::uint64_t a, b, want;
    const char* why;
};

TEST(EeFloat, DoubleStepsRoundToNearestInEeMode) {
    const DoubleCase cases[] = {
        // 1 + 2^-53 + 2^-54 = 1 + 0.75 ulp: nearest 1 + 2^-52 (chopped: 1).
        {ee_dadd, 0x3FF0000000000000, 0x3CA8000000000000, 0x3FF0000000000001, "dadd 1 + 1.5*2^-53"},
        // 1 - 2^-54 = 1 - half an ulp below 1: the tie goes to the even 1.0 (chopped: 1 - 2^-53).
        {ee_dsub, 0x3FF0000000000000, 0x3C90000000000000, 0x3FF0000000000000, "dsub 1 - 2^-54"},
        // 0.1 * 3: mantissa 0x1999999999999A * 3 = 0x4CCCCCCCCCCCCE, two bits (binary 10, a tie)
        // drop; the tie goes to the even 0x...34 (chopped: 0x...33).
        {ee_dmul, 0x3FB999999999999A, 0x4008000000000000, 0x3FD3333333333334, "dmul 0.1 * 3"},
        // 1/10 = 0x3FB9999999999999.99..: nearest 0x...9A (chopped 0x...99).
        {ee_ddiv, 0x3FF0000000000000, 0x4024000000000000, 0x3FB999999999999A, "ddiv 1/10"},
    };
    EeFpuScope scope;
    for (const DoubleCase& c : cases) {
        EXPECT_EQ(UD(c.fn(opaque(D(c.a)), opaque(D(c.b)))), c.want) << c.why;
    }
    // 0.1 as a double is 0x3DCCCCCC.CCCCCCD in float bits: nearest 0x3DCCCCCD.
    EXPECT_EQ(U(ee_d2f(opaque(0.1))), 0x3DCCCCCDu);
    EXPECT_EQ(U(ee_d2f(opaque(-0.1))), 0xBDCCCCCDu);
    // 2^-130 is below the float range: flushed to zero.
    EXPECT_EQ(U(ee_d2f(opaque(std::ldexp(1.0, -130)))), 0x00000000u);
    // The chopping mode is back after each of them.
    EXPECT_EQ(_mm_getcsr() & eefp::kModeMask, eefp::kEeMode);
    EXPECT_EQ(U(eefp::divss(opaque(1.0f), opaque(3.0f))), 0x3EAAAAAAu);
}

TEST(EeFloat, ConversionsTruncateAndSaturate) {
    struct F2i {
        std::uint32_t x;
        std::int32_t sat, fixed4;
    };
    const F2i f2i[] = {
        {0x7FC00000, 0, 0},                              // NaN
        {0x4F32D05E, 2147483647, 2147483647},            // 3.0e9
        {0xCF32D05E, -2147483647 - 1, -2147483647 - 1},  // -3.0e9
        {0xBFF33333, -1, -30},                           // -1.9: -30.4 truncates to -30
        {0x3FF33333, 1, 30},                             // 1.9
        {0x3FC00000, 1, 24},                             // 1.5
        {0xBCF5C28F, 0, 0},                              // -0.03: -0.48 truncates to 0
        {0x3D800000, 0, 1},                              // 1/16
        {0xBD800000, 0, -1},                             // -1/16
        {0x3D7FFFFF, 0, 0},                              // just below 1/16: x16 = 0x3F7FFFFF
        {0x4EFFFFFF, 2147483520, 2147483647},            // largest float below 2^31
        {0x4F000000, 2147483647, 2147483647},            // 2^31
        {0xCF000000, -2147483647 - 1, -2147483647 - 1},  // -2^31
        {0x4D000000, 134217728, 2147483647},             // 2^27: x16 = 2^31
        {0x7F7FFFFF, 2147483647, 2147483647},            // largest: x16 chops to largest, not inf
        {0x7F800000, 2147483647, 2147483647},            // +inf
        {0xFF800000, -2147483647 - 1, -2147483647 - 1},  // -inf
        {0x80000000, 0, 0},                              // -0
        {0x00000001, 0, 0},                              // denormal
    };
    EeFpuScope scope;
    for (const F2i& c : f2i) {
        EXPECT_EQ(f2i_sat(opaque(F(c.x))), c.sat) << std::hex << "f2i_sat 0x" << c.x;
        EXPECT_EQ(f2i_fixed4(opaque(F(c.x))), c.fixed4) << std::hex << "f2i_fixed4 0x" << c.x;
    }
    struct D2i {
        double x;
        std::int32_t want;
    };
    const D2i d2i[] = {
        {2147483646.9, 2147483646},
        {2147483647.0, 2147483647},
        {2147483647.5, 2147483647},
        {1e300, 2147483647},
        {-2147483647.9, -2147483647},
        {-2147483648.0, -2147483647 - 1},
        {-2147483648.9, -2147483647 - 1},
        {-1e300, -2147483647 - 1},
        {-0.0, 0},
        {-0.999, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 2147483647},
    };
    for (const D2i& c : d2i) EXPECT_EQ(d2i_sat(opaque(c.x)), c.want) << "d2i_sat " << c.x;
}

// Saves and restores the whole MXCSR around a test that changes it.
class MxcsrGuard {
public:
    MxcsrGuard() : saved_(_mm_getcsr()) {}
    ~MxcsrGuard() { _mm_setcsr(saved_); }

private:
    std::uint32_t saved_;
};

TEST(EeFpuScope, SetsTheEeModeAndRestoresThePreviousOne) {
    MxcsrGuard guard;
    // Previous modes to come back to: each rounding mode, with and without the denormal bits.
    const std::uint32_t previous[] = {0x0000,          0x2000, 0x4000,         0x6000,
                                      0x8000 | 0x2000, 0x0040, 0x8040 | 0x4000};
    for (std::uint32_t mode : previous) {
        _mm_setcsr((_mm_getcsr() & ~eefp::kModeMask) | mode);
        const std::uint32_t other = _mm_getcsr() & ~eefp::kModeMask & ~0x3Fu;  // masks, not flags
        {
            EeFpuScope scope;
            EXPECT_EQ(_mm_getcsr() & eefp::kModeMask, eefp::kEeMode);
            EXPECT_EQ(scope.saved_control_word() & eefp::kModeMask, mode);
            // Chopping: 1 - 2^-30 plainly gives the float just below 1.
            EXPECT_EQ(U(eefp::addss(opaque(1.0f), opaque(F(0xB0800000)))), 0x3F7FFFFFu);
            {
                EeFpuScope nested;
                EXPECT_EQ(_mm_getcsr() & eefp::kModeMask, eefp::kEeMode);
            }
            EXPECT_EQ(_mm_getcsr() & eefp::kModeMask, eefp::kEeMode);
        }
        EXPECT_EQ(_mm_getcsr() & eefp::kModeMask, mode) << std::hex << mode;
        EXPECT_EQ(_mm_getcsr() & ~eefp::kModeMask & ~0x3Fu, other);
    }
}

// Operations made inside a scope and read only after it has ended keep the EE mode's rounding and
// flushing, although the restored mode here rounds to nearest and keeps denormals: each of them is
// pinned inside the scope. The operations are compiled with optimisation (scope_results.cpp).
TEST(EeFpuScope, OperationsInsideItKeepTheEeModeWhenReadAfterIt) {
    MxcsrGuard guard;
    _mm_setcsr((_mm_getcsr() & ~eefp::kModeMask) | eefp::kRoundNear);
    const test::ScopeResults r = test::ee_operations_in_a_scope();
    EXPECT_EQ(_mm_getcsr() & eefp::kModeMask, eefp::kRoundNear);
    const struct {
        float got;
        std::uint32_t want;
        const char* why;
    } cases[] = {
        {r.quotient, 0x3EAAAAAA, "1/3 = 0x3EAAAAAA.AA..: chopped (nearest 0x3EAAAAAB)"},
        {r.product, 0x3E999999, "0x3DCCCCCD x 3 = 0x3E999999 + 0.75 ulp: chopped (nearest 0x3E99999A)"},
        {r.sum, 0x3FC00001, "1 + (0.5 + 3*2^-24) = 1.5 + 1.5 ulp: chopped (nearest 1.5 + 2 ulp)"},
        {r.converted, 0x4EFFFFFF, "2^31 - 1: chopped to 2^31 - 128 (nearest 2^31)"},
        {r.flushed_result, 0x00000000, "2^-127 is denormal: flushed (else 0x00400000)"},
        {r.flushed_input, 0x00000000, "2^-149 reads as zero (else 2^-126 = 0x00800000)"},
    };
    for (const auto& c : cases) EXPECT_EQ(U(c.got), c.want) << std::hex << c.why;
}

TEST(EeFpuScope, RestoresWhenAnExceptionLeavesIt) {
    MxcsrGuard guard;
    _mm_setcsr((_mm_getcsr() & ~eefp::kModeMask) | 0x2000);  // round down, no flushing
    try {
        EeFpuScope scope;
        EXPECT_EQ(_mm_getcsr() & eefp::kModeMask, eefp::kEeMode);
        throw std::out_of_range("EE read out of range");
    } catch (const std::out_of_range&) {
        EXPECT_EQ(_mm_getcsr() & eefp::kModeMask, 0x2000u);
    }
    // Round down makes 1 - 2^-30 the float below 1 as well, but -1 + 2^-30 goes away from zero.
    EXPECT_EQ(U(eefp::addss(opaque(-1.0f), opaque(F(0x30800000)))), 0xBF800000u);
}

TEST(EeFloat, OutsideTheScopeTheModeInForceApplies) {
    MxcsrGuard guard;
    _mm_setcsr((_mm_getcsr() & ~eefp::kModeMask) | eefp::kRoundNear);
    // d = 1: 1 + (0.5 + 3*2^-24) = 1.5 + 1.5 ulp, nearest even: 1.5 + 2 ulp.
    EXPECT_EQ(U(ee_add(opaque(1.0f), opaque(F(0x3F000003)))), 0x3FC00002u);
    // No flushing: 2^-126 (1 + 2^-23) - 2^-126 = 2^-149, the smallest denormal.
    EXPECT_EQ(U(ee_add(opaque(F(0x00800001)), opaque(F(0x80800000)))), 0x00000001u);
    EXPECT_EQ(_mm_getcsr() & eefp::kModeMask, eefp::kRoundNear);
}

// The four-lane product and EE sum against four scalar ones, in the EE mode and in a plain nearest
// mode without flushing: every lane the same bits, and the same exception flags raised.
TEST(EeFloat, FourLaneProductAndSumMatchTheScalarOnes) {
    MxcsrGuard guard;
    constexpr std::uint32_t kFlags = 0x3F;
    const std::uint32_t modes[] = {eefp::kEeMode, eefp::kRoundNear};
    test::FloatPatterns patterns(77);
    for (const std::uint32_t mode : modes) {
        const std::uint32_t csr = (_mm_getcsr() & ~(eefp::kModeMask | kFlags)) | mode;
        for (int i = 0; i < 100000; ++i) {
            alignas(16) std::uint32_t a[4], b[4], scalar_sum[4], scalar_product[4], sum[4], product[4];
            for (int k = 0; k < 4; ++k) {
                a[k] = patterns.any();
                b[k] = patterns.partner(a[k]);
                if (patterns.next_raw() % 2 == 0) std::swap(a[k], b[k]);
            }
            _mm_setcsr(csr);
            for (int k = 0; k < 4; ++k) scalar_sum[k] = U(ee_add(opaque(F(a[k])), opaque(F(b[k]))));
            const std::uint32_t scalar_sum_flags = _mm_getcsr() & kFlags;
            _mm_setcsr(csr);
            for (int k = 0; k < 4; ++k) scalar_product[k] = U(eefp::mulss(opaque(F(a[k])), opaque(F(b[k]))));
            const std::uint32_t scalar_product_flags = _mm_getcsr() & kFlags;
            const __m128 va = _mm_load_ps(reinterpret_cast<const float*>(a));
            const __m128 vb = _mm_load_ps(reinterpret_cast<const float*>(b));
            _mm_setcsr(csr);
            _mm_store_ps(reinterpret_cast<float*>(sum), ee_add4(va, vb));
            const std::uint32_t sum_flags = _mm_getcsr() & kFlags;
            _mm_setcsr(csr);
            _mm_store_ps(reinterpret_cast<float*>(product), eefp::mulps(va, vb));
            const std::uint32_t product_flags = _mm_getcsr() & kFlags;
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(sum[k], scalar_sum[k]) << std::hex << "mode 0x" << mode << " ee_add 0x" << a[k] << " 0x" << b[k];
                ASSERT_EQ(product[k], scalar_product[k])
                    << std::hex << "mode 0x" << mode << " mulss 0x" << a[k] << " 0x" << b[k];
            }
            ASSERT_EQ(sum_flags, scalar_sum_flags) << std::hex << "mode 0x" << mode << " sum flags";
            ASSERT_EQ(product_flags, scalar_product_flags) << std::hex << "mode 0x" << mode << " product flags";
        }
    }
}

// The four-lane 12.4 conversion against the scalar one: NaNs, infinities, denormals and values
// around +-2^27 (which times 16 reach the saturation at 2^31) among the inputs; the same words and
// the same exception flags, in the EE mode and in a plain nearest mode without flushing.
TEST(EeFloat, FourLaneFixedPointConversionMatchesTheScalarOne) {
    MxcsrGuard guard;
    constexpr std::uint32_t kFlags = 0x3F;
    const std::uint32_t modes[] = {eefp::kEeMode, eefp::kRoundNear};
    test::FloatPatterns patterns(31);
    for (const std::uint32_t mode : modes) {
        const std::uint32_t csr = (_mm_getcsr() & ~(eefp::kModeMask | kFlags)) | mode;
        for (int i = 0; i < 100000; ++i) {
            alignas(16) std::uint32_t x[4];
            alignas(16) std::int32_t scalar[4], packed[4];
            for (int k = 0; k < 4; ++k) {
                const std::uint32_t r = patterns.next_raw();
                x[k] = r % 3 == 0 ? (r & 0x80000000u) | ((150 + r % 9) << 23) | (patterns.next_raw() & 0x7FFFFFu)
                                  : patterns.any();
            }
            _mm_setcsr(csr);
            for (int k = 0; k < 4; ++k) scalar[k] = f2i_fixed4(opaque(F(x[k])));
            const std::uint32_t scalar_flags = _mm_getcsr() & kFlags;
            const __m128 v = _mm_load_ps(reinterpret_cast<const float*>(x));
            _mm_setcsr(csr);
            _mm_store_si128(reinterpret_cast<__m128i*>(packed), f2i_fixed4x4(v));
            const std::uint32_t packed_flags = _mm_getcsr() & kFlags;
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(packed[k], scalar[k]) << std::hex << "mode 0x" << mode << " x 0x" << x[k];
            ASSERT_EQ(packed_flags, scalar_flags) << std::hex << "mode 0x" << mode << " x 0x" << x[0] << " 0x"
                                                  << x[1] << " 0x" << x[2] << " 0x" << x[3];
        }
    }
}

// The four-lane integer conversion against the scalar one: integers beyond 2^24 (which round, so
// the mode shows) and small ones; the same bits and the same flags in both modes.
TEST(EeFloat, FourLaneIntegerConversionMatchesTheScalarOne) {
    MxcsrGuard guard;
    constexpr std::uint32_t kFlags = 0x3F;
    const std::uint32_t modes[] = {eefp::kEeMode, eefp::kRoundNear};
    test::FloatPatterns patterns(4321);
    for (const std::uint32_t mode : modes) {
        const std::uint32_t csr = (_mm_getcsr() & ~(eefp::kModeMask | kFlags)) | mode;
        bool rounded = false;
        for (int i = 0; i < 100000; ++i) {
            alignas(16) std::int32_t x[4];
            alignas(16) std::uint32_t scalar[4], packed[4];
            for (std::int32_t& v : x) {
                const std::uint32_t r = patterns.next_raw();
                v = static_cast<std::int32_t>(r % 3 == 0 ? r % 4096 : r);
            }
            _mm_setcsr(csr);
            for (int k = 0; k < 4; ++k) scalar[k] = U(eefp::cvtsi2ss(x[k]));
            const std::uint32_t scalar_flags = _mm_getcsr() & kFlags;
            _mm_setcsr(csr);
            _mm_store_ps(reinterpret_cast<float*>(packed),
                         eefp::cvtdq2ps(_mm_load_si128(reinterpret_cast<const __m128i*>(x))));
            const std::uint32_t packed_flags = _mm_getcsr() & kFlags;
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(packed[k], scalar[k]) << std::hex << "mode 0x" << mode << " x 0x" << x[k];
            ASSERT_EQ(packed_flags, scalar_flags) << std::hex << "mode 0x" << mode;
            rounded = rounded || (scalar_flags & 0x20) != 0;
        }
        EXPECT_TRUE(rounded) << "inexact conversions are among the cases";
    }
}

// The packed row-vector product against the scalar sums it stands for, column by column: the same
// bits in every column (operand order included: NaN payloads and the alignment of each sum) and
// the same flags, in the EE mode.
TEST(EeFloat, RowTimesMatrixMatchesTheScalarSums) {
    MxcsrGuard guard;
    constexpr std::uint32_t kFlags = 0x3F;
    const std::uint32_t csr = (_mm_getcsr() & ~(eefp::kModeMask | kFlags)) | eefp::kEeMode;
    test::FloatPatterns patterns(909);
    for (int i = 0; i < 50000; ++i) {
        float v[4], m[16];
        for (float& x : v) x = F(patterns.any());
        for (float& x : m) x = F(patterns.partner(U(v[0])));
        std::uint32_t want[4], got[4];
        _mm_setcsr(csr);
        for (int c = 0; c < 4; ++c) {
            const float first = ee_add(ee_add(eefp::mulss(v[0], m[c]), eefp::mulss(v[1], m[4 + c])),
                                       eefp::mulss(v[2], m[8 + c]));
            want[c] = U(ee_add(eefp::mulss(v[3], m[12 + c]), first));
        }
        const std::uint32_t want_flags = _mm_getcsr() & kFlags;
        _mm_setcsr(csr);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(got), _mm_castps_si128(ee_row_times_matrix(v, m)));
        ASSERT_EQ(_mm_getcsr() & kFlags, want_flags) << "round " << i;
        for (int c = 0; c < 4; ++c) ASSERT_EQ(got[c], want[c]) << "round " << i << " column " << c;
    }
}

}  // namespace
}  // namespace mr

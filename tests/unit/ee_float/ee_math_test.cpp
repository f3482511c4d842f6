// The maths library against references that share no code with it:
// - inside the console library's range, the reduction and kernels are evaluated again in the
//   integer soft-float model of soft_float.hpp (EE sums, chopped products, nearest quotients), with
//   every constant written as its bit pattern; results must agree bit for bit;
// - large arguments are checked against sine, cosine and remainders computed to 300 bits with
//   mpmath (values listed in the table, with n the nearest integer to x / (pi/2));
// - the remaining edge values are derived by hand in the comments beside them.
#include "game/machine/ee_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <limits>
#include <stdexcept>

#include "game/machine/ee_float.hpp"
#include "tests/unit/ee_float/soft_float.hpp"

namespace mr {
namespace {

using test::Chop;
using test::Ee;

float F(std::uint32_t u) { return eefp::from_bits(u); }
std::uint32_t U(float f) { return eefp::bits(f); }
template <class T>
T opaque(T v) {
    volatile T x = v;
    return x;
}

// --- reference library (the published fdlibm float algorithms, in the soft-float model) ---------

Ee B(std::uint32_t u) { return Ee::bits(u); }

Ee ref_kernel_sin(Ee x, Ee y, int iy) {
    const Ee S1 = B(0xBE2AAAAB), S2 = B(0x3C088889), S3 = B(0xB9500D01), S4 = B(0x3638EF1B),
             S5 = B(0xB2D72F34), S6 = B(0x2F2EC9D3), half = B(0x3F000000);
    if ((x.u() & 0x7FFFFFFF) < 0x32000000) return x;
    const Ee z = x * x, v = z * x;
    const Ee r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    if (iy == 0) return x + v * (S1 + z * r);
    return x - ((z * (half * y - v * r) - y) - v * S1);
}

Ee ref_kernel_cos(Ee x, Ee y) {
    const Ee C1 = B(0x3D2AAAAB), C2 = B(0xBAB60B61), C3 = B(0x37D00D01), C4 = B(0xB493F27C),
             C5 = B(0x310F74F6), C6 = B(0xAD47D74E), one = B(0x3F800000), half = B(0x3F000000);
    const std::uint32_t ix = x.u() & 0x7FFFFFFF;
    if (ix < 0x32000000) return one;
    const Ee z = x * x;
    const Ee r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    if (ix < 0x3E99999A) return one - (half * z - (z * r - x * y));
    const Ee qx = ix > 0x3F480000 ? B(0x3E900000) : B(ix - 0x01000000);
    const Ee hz = half * z - qx;
    const Ee a = one - qx;
    return a - (hz - (z * r - x * y));
}

Ee ref_kernel_tan(Ee x, Ee y, int k) {
    static const std::uint32_t T[13] = {0x3EAAAAAB, 0x3E088889, 0x3D5D0DD1, 0x3CB327A4, 0x3C11371F,
                                        0x3B6B6916, 0x3ABEDE48, 0x3A1A26C8, 0x398137B9, 0x38A3F445,
                                        0x3895C07A, 0xB79BAE5F, 0x37D95384};
    const Ee one = B(0x3F800000);
    const std::int32_t hx = static_cast<std::int32_t>(x.u());
    const std::int32_t ix = hx & 0x7FFFFFFF;
    if (ix < 0x31800000) {
        if ((ix | (k + 1)) == 0) return test::ee_div_ref(one, B(x.u() & 0x7FFFFFFF));
        return k == 1 ? x : test::ee_div_ref(-one, x);
    }
    const bool big = ix >= 0x3F2CA140;
    if (big) {
        if (hx < 0) {
            x = -x;
            y = -y;
        }
        x = (B(0x3F490FDA) - x) + (B(0x33222168) - y);
        y = B(0);
    }
    Ee z = x * x, w = z * z;
    Ee r = B(T[1]) + w * (B(T[3]) + w * (B(T[5]) + w * (B(T[7]) + w * (B(T[9]) + w * B(T[11])))));
    Ee v = z * (B(T[2]) + w * (B(T[4]) + w * (B(T[6]) + w * (B(T[8]) + w * (B(T[10]) + w * B(T[12]))))));
    Ee s = z * x;
    r = y + z * (s * (r + v) + y);
    r = r + B(T[0]) * s;
    w = x + r;
    if (big) {
        v = Ee(float(k));
        const Ee t = x - (test::ee_div_ref(w * w, w + v) - r);
        return Ee(float(1 - ((hx >> 30) & 2))) * (v - (t + t));
    }
    if (k == 1) return w;
    z = B(w.u() & 0xFFFFF000);
    v = r - (z - x);
    const Ee a = test::ee_div_ref(-one, w);
    const Ee t = B(a.u() & 0xFFFFF000);
    s = one + t * z;
    return t + a * (s + t * v);
}

int ref_rem_pio2(Ee x, Ee y[2]) {
    static const std::uint32_t hw[32] = {
        0x3fc90f00, 0x40490f00, 0x4096cb00, 0x40c90f00, 0x40fb5300, 0x4116cb00, 0x412fed00, 0x41490f00,
        0x41623100, 0x417b5300, 0x418a3a00, 0x4196cb00, 0x41a35c00, 0x41afed00, 0x41bc7e00, 0x41c90f00,
        0x41d5a000, 0x41e23100, 0x41eec200, 0x41fb5300, 0x4203f200, 0x420a3a00, 0x42108300, 0x4216cb00,
        0x421d1400, 0x42235c00, 0x4229a500, 0x422fed00, 0x42363600, 0x423c7e00, 0x4242c700, 0x42490f00};
    const Ee p1 = B(0x3FC90F80), p1t = B(0x37354443), p2 = B(0x37354400), p2t = B(0x2E85A308),
             p3 = B(0x2E85A300), p3t = B(0x248D3132);
    const std::uint32_t hx = x.u(), ix = hx & 0x7FFFFFFF;
    const bool neg = (hx >> 31) != 0;
    if (ix <= 0x3F490FD8) {
        y[0] = x;
        y[1] = B(0);
        return 0;
    }
    if (ix < 0x4016CBE4) {
        const bool near = (ix & 0xFFFFFFF0) == 0x3FC90FD0;
        const Ee a = near ? p2 : p1t;
        Ee z = neg ? x + p1 : x - p1;
        if (near) z = neg ? z + p2 : z - p2;
        const Ee b = near ? p2t : p1t;
        (void)a;
        y[0] = neg ? z + b : z - b;
        y[1] = neg ? (z - y[0]) + b : (z - y[0]) - b;
        return neg ? -1 : 1;
    }
    EXPECT_LE(ix, 0x43490F80u) << "reference covers the medium range only";
    const Ee t0 = B(ix);
    const int n = static_cast<int>((t0 * B(0x3F22F984) + B(0x3F000000)).v);  // truncation
    const Ee fn = Ee(float(n));
    Ee r = t0 - fn * p1;
    Ee w = fn * p1t;
    y[0] = r - w;
    if (!(n < 32 && (ix & 0xFFFFFF00) != hw[n - 1])) {
        const int j = static_cast<int>(ix >> 23);
        if (j - static_cast<int>((y[0].u() >> 23) & 0xFF) > 8) {
            Ee t = r;
            w = fn * p2;
            r = t - w;
            w = fn * p2t - ((t - r) - w);
            y[0] = r - w;
            if (j - static_cast<int>((y[0].u() >> 23) & 0xFF) > 25) {
                t = r;
                w = fn * p3;
                r = t - w;
                w = fn * p3t - ((t - r) - w);
                y[0] = r - w;
            }
        }
    }
    y[1] = (r - y[0]) - w;
    if (neg) {
        y[0] = -y[0];
        y[1] = -y[1];
        return -n;
    }
    return n;
}

Ee ref_sin(Ee x) {
    if ((x.u() & 0x7FFFFFFF) <= 0x3F490FD8) return ref_kernel_sin(x, B(0), 0);
    Ee y[2] = {B(0), B(0)};
    switch (ref_rem_pio2(x, y) & 3) {
        case 0:
            return ref_kernel_sin(y[0], y[1], 1);
        case 1:
            return ref_kernel_cos(y[0], y[1]);
        case 2:
            return -ref_kernel_sin(y[0], y[1], 1);
        default:
            return -ref_kernel_cos(y[0], y[1]);
    }
}
Ee ref_cos(Ee x) {
    if ((x.u() & 0x7FFFFFFF) <= 0x3F490FD8) return ref_kernel_cos(x, B(0));
    Ee y[2] = {B(0), B(0)};
    switch (ref_rem_pio2(x, y) & 3) {
        case 0:
            return ref_kernel_cos(y[0], y[1]);
        case 1:
            return -ref_kernel_sin(y[0], y[1], 1);
        case 2:
            return -ref_kernel_cos(y[0], y[1]);
        default:
            return ref_kernel_sin(y[0], y[1], 1);
    }
}
Ee ref_tan(Ee x) {
    if ((x.u() & 0x7FFFFFFF) <= 0x3F490FDA) return ref_kernel_tan(x, B(0), 1);
    Ee y[2] = {B(0), B(0)};
    const int n = ref_rem_pio2(x, y);
    return ref_kernel_tan(y[0], y[1], 1 - ((n & 1) << 1));
}

// atanf in plain chopped arithmetic.
Chop ref_atan(Chop x) {
    auto C = [](std::uint32_t u) { return Chop::bits(u); };
    const std::uint32_t hi[4] = {0x3EED6338, 0x3F490FDA, 0x3F7B985E, 0x3FC90FDA};
    const std::uint32_t lo[4] = {0x31AC3769, 0x33222168, 0x33140FB4, 0x33A22168};
    const std::uint32_t aT[11] = {0x3EAAAAAB, 0xBE4CCCCD, 0x3E124925, 0xBDE38E38, 0x3DBA2E6E, 0xBD9D8795,
                                  0x3D886B35, 0xBD6EF16B, 0x3D4BDA59, 0xBD15A221, 0x3C8569D7};
    const std::uint32_t hx = x.u(), ix = hx & 0x7FFFFFFF;
    const Chop one = C(0x3F800000), two = C(0x40000000), onehalf = C(0x3FC00000);
    int id;
    if (ix >= 0x50800000) {
        const Chop z = C(hi[3]) + C(lo[3]);
        return (hx >> 31) ? -z : z;
    }
    if (ix < 0x3EE00000) {
        if (ix < 0x31000000) return x;
        id = -1;
    } else {
        x = C(ix);
        if (ix < 0x3F980000) {
            if (ix < 0x3F300000) {
                id = 0;
                x = (two * x - one) / (two + x);
            } else {
                id = 1;
                x = (x - one) / (x + one);
            }
        } else if (ix < 0x401C0000) {
            id = 2;
            x = (x - onehalf) / (one + onehalf * x);
        } else {
            id = 3;
            x = -one / x;
        }
    }
    const Chop z = x * x, w = z * z;
    const Chop s1 =
        z * (C(aT[0]) + w * (C(aT[2]) + w * (C(aT[4]) + w * (C(aT[6]) + w * (C(aT[8]) + w * C(aT[10]))))));
    const Chop s2 = w * (C(aT[1]) + w * (C(aT[3]) + w * (C(aT[5]) + w * (C(aT[7]) + w * C(aT[9])))));
    if (id < 0) return x - x * (s1 + s2);
    const Chop r = C(hi[id]) - ((x * (s1 + s2) - C(lo[id])) - x);
    return (hx >> 31) ? -r : r;
}

// atan2 for finite, non-zero operands other than x = 1, as the game's routine defines it.
Ee ref_atan2(Ee y, Ee x) {
    const std::uint32_t hx = x.u(), hy = y.u();
    const int m = static_cast<int>(((hx >> 31) << 1) | (hy >> 31));
    const int k = (static_cast<int>(hy & 0x7FFFFFFF) - static_cast<int>(hx & 0x7FFFFFFF)) >> 23;
    Ee z = B(0);
    if (k > 60) {
        z = B(0x3FC90FDC);
    } else if ((hx >> 31) && k < -60) {
        z = B(0);
    } else {
        z = Ee(ref_atan(Chop::bits(test::ee_div_ref(y, x).u() & 0x7FFFFFFF)).v);
    }
    const Ee pi = B(0x40490FDA), pi_lo = B(0x34222168);
    switch (m) {
        case 0:
            return z;
        case 1:
            return -z;
        case 2:
            return pi - (z - pi_lo);
        default:
            return (z - pi_lo) - pi;
    }
}

// Edge arguments of the reduction and the kernels.
const std::uint32_t kEdgeArgs[] = {
    0x3F490FD8,              // largest argument taken by the kernels directly (sin, cos)
    0x3F490FD9,              // smallest one reduced
    0x3F490FDA,              // largest taken directly by tan
    0x3F490FDB,              // pi/4 rounded up: reduced by tan as well
    0x3E999999, 0x3E99999A,  // cos kernel: |x| < 0.3 switch
    0x3F480000, 0x3F480001,  // cos kernel: qx = x/4 or 0.28125
    0x3F2CA13F, 0x3F2CA140,  // tan kernel: pi/4 - x branch
    0x31FFFFFF, 0x32000000,  // sin/cos kernels: tiny arguments
    0x317FFFFF, 0x31800000,  // tan kernel: tiny arguments
    0x3FC90FCF, 0x3FC90FD0, 0x3FC90FDB, 0x3FC90FDF, 0x3FC90FE0,  // pi/2: the extra-bits branch
    0x4016CBE3, 0x4016CBE4,  // end of the one-step case, start of the medium case
    0x40490FDB, 0x4096CBE4, 0x40C90FDB, 0x40FB53D1, 0x41490FDB,  // pi, 3pi/2, 2pi, 5pi/2, 4pi
    0x4116CBE4, 0x42490FDB, 0x4242C7A4,                          // 3pi, 16pi, 31pi/2 (npio2 table entries)
    0x42C90FDB, 0x43160000, 0x43480000,                          // 32pi (past the table), 150, 200
    0x43490F80,                                                  // largest medium argument (2^7 pi/2)
    0x3F800000, 0x40000000, 0x40400000, 0x40A00000, 0x41200000, 0x42C80000,  // 1, 2, 3, 5, 10, 100
};

TEST(EeMath, TrigMatchesTheReferenceAtReductionAndKernelEdges) {
    EeFpuScope scope;
    for (std::uint32_t u : kEdgeArgs) {
        for (std::uint32_t sign : {0u, 0x80000000u}) {
            const float x = opaque(F(u | sign));
            const Ee rx = B(u | sign);
            EXPECT_EQ(U(ee_sinf(x)), ref_sin(rx).u()) << std::hex << "sin 0x" << (u | sign);
            EXPECT_EQ(U(ee_cosf(x)), ref_cos(rx).u()) << std::hex << "cos 0x" << (u | sign);
            EXPECT_EQ(U(ee_tanf(x)), ref_tan(rx).u()) << std::hex << "tan 0x" << (u | sign);
            float y[2];
            Ee ry[2] = {B(0), B(0)};
            EXPECT_EQ(rem_pio2f(x, y), ref_rem_pio2(rx, ry)) << std::hex << "n 0x" << (u | sign);
            EXPECT_EQ(U(y[0]), ry[0].u()) << std::hex << "y0 0x" << (u | sign);
            EXPECT_EQ(U(y[1]), ry[1].u()) << std::hex << "y1 0x" << (u | sign);
        }
    }
}

TEST(EeMath, TrigMatchesTheReferenceAcrossTheLibraryRange) {
    EeFpuScope scope;
    std::uint32_t seed = 12345;
    int mismatches = 0;
    for (int i = 0; i < 20000 && mismatches < 5; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Bit patterns spread over [2^-30, 2^7 pi/2], both signs.
        const std::uint32_t mag = 0x30800000u + (seed >> 8) % (0x43490F80u - 0x30800000u + 1);
        const std::uint32_t u = mag | (seed & 1u) << 31;
        const float x = opaque(F(u));
        const Ee rx = B(u);
        const bool ok = U(ee_sinf(x)) == ref_sin(rx).u() && U(ee_cosf(x)) == ref_cos(rx).u() &&
                        U(ee_tanf(x)) == ref_tan(rx).u();
        if (!ok) {
            ++mismatches;
            ADD_FAILURE() << std::hex << "argument 0x" << u;
        }
    }
}

TEST(EeMath, KernelsMatchTheReferenceWithTails) {
    // The kernels on [-pi/4, pi/4] with a tail y of about an ulp of x, both tangent forms.
    EeFpuScope scope;
    std::uint32_t seed = 4242;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t ux = (0x38000000u + (seed >> 8) % (0x3F490FDAu - 0x38000000u)) | (seed & 1u)
                                                                                                 << 31;
        seed = seed * 1664525u + 1013904223u;
        // y: x's exponent minus 24..31, either sign.
        const std::uint32_t ey = ((ux >> 23) & 0xFF) - 24 - (seed >> 29);
        const std::uint32_t uy = (ey << 23) | ((seed >> 5) & 0x7FFFFF) | (seed & 1u) << 31;
        const float x = opaque(F(ux)), y = opaque(F(uy));
        ASSERT_EQ(U(ee_kernel_sinf(x, y, 1)), ref_kernel_sin(B(ux), B(uy), 1).u())
            << std::hex << ux << " " << uy;
        ASSERT_EQ(U(ee_kernel_sinf(x, y, 0)), ref_kernel_sin(B(ux), B(uy), 0).u()) << std::hex << ux;
        ASSERT_EQ(U(ee_kernel_cosf(x, y)), ref_kernel_cos(B(ux), B(uy)).u()) << std::hex << ux << " " << uy;
        ASSERT_EQ(U(ee_kernel_tanf(x, y, 1)), ref_kernel_tan(B(ux), B(uy), 1).u())
            << std::hex << ux << " " << uy;
        ASSERT_EQ(U(ee_kernel_tanf(x, y, -1)), ref_kernel_tan(B(ux), B(uy), -1).u())
            << std::hex << ux << " " << uy;
    }
}

TEST(EeMath, TrigSpecialValues) {
    EeFpuScope scope;
    EXPECT_EQ(U(ee_sinf(opaque(0.0f))), 0x00000000u);
    EXPECT_EQ(U(ee_sinf(opaque(-0.0f))), 0x80000000u);  // the kernel returns tiny x itself
    EXPECT_EQ(U(ee_cosf(opaque(-0.0f))), 0x3F800000u);
    EXPECT_EQ(U(ee_tanf(opaque(-0.0f))), 0x80000000u);
    EXPECT_EQ(U(ee_cosf(opaque(F(0x31000000)))), 0x3F800000u);  // 2^-29: cos is exactly 1
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(ee_sinf(opaque(inf))));
    EXPECT_TRUE(std::isnan(ee_cosf(opaque(-inf))));
    EXPECT_TRUE(std::isnan(ee_tanf(opaque(std::numeric_limits<float>::quiet_NaN()))));
    float y[2];
    EXPECT_EQ(rem_pio2f(opaque(inf), y), 0);
    EXPECT_TRUE(std::isnan(y[0]) && std::isnan(y[1]));
    EXPECT_NO_THROW(ee_sinf(opaque(200.0f)));
}

// Large arguments: quadrant, remainder and results against 300-bit values (mpmath).
struct LargeCase {
    std::uint32_t x;
    int quadrant;      // n & 3, n the nearest integer to x / (pi/2)
    double remainder;  // x - n pi/2
    double sin, cos, tan;
};
const LargeCase kLarge[] = {
    {0x43490F81, 0, -0.0013676959577047616, -0.0013676955313045623, 0.9999990647040294,
     -0.0013676968105058782},
    {0x43960000, 3, -0.022098417825254273, -0.9997558399011495, -0.022096619278683942, 45.244742070819356},
    {0xC3960000, 1, 0.022098417825254273, 0.9997558399011495, -0.022096619278683942, -45.244742070819356},
    // 40000 and 40000.5 sit in [2^15, 2^16), where the integer part ends exactly on a piece
    // boundary of the 2/pi table; the first has a fraction above one half.
    {0x471C4000, 1, -0.32846183204240873, 0.9465396567857337, 0.32258747361288764, 2.9342108240743503},
    {0x471C4080, 1, 0.17153816795759127, 0.985323370216686, -0.1706981432377969, -5.772314516884039},
    {0x47F12065, 3, 0.051758055100211514, -0.9986608508596387, 0.05173494911858269, -19.30340838976354},
    {0x49742400, 0, -0.35756416708573504, -0.34999350217129294, 0.9367521275331447, -0.373624453987599},
    {0x5D5E0B6B, 0, -0.21847166960960968, -0.21673787506214112, 0.9762298364184264, -0.22201521299257246},
    {0x5DC00000, 0, -0.10038733611979740, -0.10021881020078509, 0.9949654215508894, -0.1007259227607833},
    {0x7149F2CA, 3, -0.65808739123759871, -0.7911634385219837, -0.6116047854178966, 1.2935860826880194},
    {0x7F7FFFFF, 0, -0.54904932995745423, -0.5218765233336585, 0.8530210398303042, -0.6117979498342481},
};

// Distance in float steps from the reference rounded to nearest, whatever the mode in force.
long ulps(float got, double want) {
    return std::labs(static_cast<long>(static_cast<std::int32_t>(U(got)) -
                                       static_cast<std::int32_t>(U(ee_d2f(want)))));
}

TEST(EeMath, LargeArgumentsAreReducedFully) {
    EeFpuScope scope;
    for (const LargeCase& c : kLarge) {
        const float x = opaque(F(c.x));
        float y[2];
        int n = 0;
        ASSERT_NO_THROW(n = rem_pio2f(x, y)) << std::hex << c.x;
        EXPECT_EQ(n & 3, c.quadrant) << std::hex << c.x;
        const double r = ee_dadd(eefp::cvtss2sd(y[0]), eefp::cvtss2sd(y[1]));
        EXPECT_NEAR(r, c.remainder, std::fabs(c.remainder) * 1e-6) << std::hex << c.x;
        EXPECT_LE(ulps(ee_sinf(x), c.sin), 4) << std::hex << "sin 0x" << c.x;
        EXPECT_LE(ulps(ee_cosf(x), c.cos), 4) << std::hex << "cos 0x" << c.x;
        EXPECT_LE(ulps(ee_tanf(x), c.tan), 8) << std::hex << "tan 0x" << c.x;
    }
}

TEST(EeMath, AtanMatchesTheReference) {
    EeFpuScope scope;
    // Hand values: atan(1) = atanhi[1] + atanlo[1] = 0x3F490FDA + 3.8e-8, less than one step
    // (6.0e-8) at 0.785: chopped to 0x3F490FDA. atan(+-inf) = 0x3FC90FDA + 7.5e-8, one step being
    // 1.2e-7 there: 0x3FC90FDA.
    EXPECT_EQ(U(ee_atanf(opaque(1.0f))), 0x3F490FDAu);
    EXPECT_EQ(U(ee_atanf(opaque(std::numeric_limits<float>::infinity()))), 0x3FC90FDAu);
    EXPECT_EQ(U(ee_atanf(opaque(-std::numeric_limits<float>::infinity()))), 0xBFC90FDAu);
    EXPECT_EQ(U(ee_atanf(opaque(-0.0f))), 0x80000000u);
    EXPECT_EQ(U(ee_atanf(opaque(F(0x30000000)))), 0x30000000u);  // tiny: x itself
    const std::uint32_t edges[] = {0x3EDFFFFF, 0x3EE00000, 0x3F2FFFFF, 0x3F300000, 0x3F97FFFF,
                                   0x3F980000, 0x401BFFFF, 0x401C0000, 0x507FFFFF, 0x50800000,
                                   0x3F000000, 0x3FC00000, 0x41200000, 0x4CBEBC20};
    for (std::uint32_t u : edges) {
        for (std::uint32_t sign : {0u, 0x80000000u}) {
            EXPECT_EQ(U(ee_atanf(opaque(F(u | sign)))), ref_atan(Chop::bits(u | sign)).u())
                << std::hex << "atan 0x" << (u | sign);
        }
    }
    std::uint32_t seed = 777;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t u = (0x31000000u + (seed >> 8) % (0x50800000u - 0x31000000u)) | (seed & 1u) << 31;
        ASSERT_EQ(U(ee_atanf(opaque(F(u)))), ref_atan(Chop::bits(u)).u()) << std::hex << "atan 0x" << u;
    }
}

TEST(EeMath, Atan2SpecialCases) {
    EeFpuScope scope;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float y, x;
        std::uint32_t want;
    };
    const Case cases[] = {
        {-0.0f, -0.0f, 0x00000000},  // both zero: +0, not -pi
        {0.0f, -0.0f, 0x00000000},
        {-0.0f, 1.0f, 0x80000000},   // x = 1: atan(-0)
        {-0.0f, 2.0f, 0x80000000},   // y zero, m = 1: y
        {0.0f, -1.0f, 0x40490FDA},   // y zero, m = 2: the library's pi
        {-0.0f, -2.0f, 0xC0490FDA},  // m = 3
        {1.0f, 0.0f, 0x3FC90FDB},    // x zero: pi/2 by the sign of y
        {-1.0f, -0.0f, 0xBFC90FDB},
        {inf, inf, 0x3F490FDB},
        {-inf, inf, 0xBF490FDB},
        {inf, -inf, 0x4016CBE4},
        {-inf, -inf, 0xC016CBE4},
        {1.0f, inf, 0x00000000},
        {-1.0f, inf, 0x80000000},
        {1.0f, -inf, 0x40490FDA},
        {-1.0f, -inf, 0xC0490FDA},
        {inf, 5.0f, 0x3FC90FDB},
        {-inf, -5.0f, 0xBFC90FDB},
        {2.0f, 2.0f, 0x3F490FDA},  // ee_div gives 1, atan(1) as above
        // k > 60: the constant 0x3FC90FDC.
        {1e30f, 1e-30f, 0x3FC90FDC},
        // x < 0 and k < -60: z = 0; pi - (0 - pi_lo): pi_lo (exponent 104) against pi (128) keeps
        // only its leading bit, 2^-23, half a step of pi: chopped, the sum stays 0x40490FDA.
        {1e-30f, -1e30f, 0x40490FDA},
        {-1e-30f, -1e30f, 0xC0490FDA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U(ee_atan2f(opaque(c.y), opaque(c.x))), c.want) << c.y << ", " << c.x;
    }
    EXPECT_TRUE(std::isnan(ee_atan2f(opaque(std::numeric_limits<float>::quiet_NaN()), 1.0f)));
    EXPECT_TRUE(std::isnan(ee_atan2f(1.0f, opaque(std::numeric_limits<float>::quiet_NaN()))));
    // Finite operands in all four quadrants against the reference.
    std::uint32_t seed = 99;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t uy = (0x38000000u + (seed >> 9) % 0x0E000000u) | (seed & 1u) << 31;
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t ux = (0x38000000u + (seed >> 9) % 0x0E000000u) | (seed & 1u) << 31;
        if (ux == 0x3F800000u) continue;
        ASSERT_EQ(U(ee_atan2f(opaque(F(uy)), opaque(F(ux)))), ref_atan2(B(uy), B(ux)).u())
            << std::hex << "atan2 0x" << uy << " 0x" << ux;
    }
}

TEST(EeMath, AngleHelpers) {
    EeFpuScope scope;
    const float pi = F(0x40490FDB);
    EXPECT_EQ(U(wrap_angle(opaque(pi))), 0xC0490FDBu);  // pi - 2pi is exactly -pi
    EXPECT_EQ(U(wrap_angle(opaque(-pi))), 0xC0490FDBu);
    EXPECT_EQ(U(wrap_angle(opaque(1.0f))), 0x3F800000u);
    // Far outside a turn (and infinity) the wrap ends; infinity has no angle.
    const float far = wrap_angle(opaque(1e30f));
    EXPECT_TRUE(far >= -pi && far < pi);
    EXPECT_TRUE(std::isnan(wrap_angle(opaque(std::numeric_limits<float>::infinity()))));

    EXPECT_NEAR(angle_delta(3.0f, -3.0f), 0.2831853f, 1e-6f);  // through the seam
    EXPECT_EQ(angle_delta(opaque(1.0f), 2.0f), 1.0f);
    EXPECT_EQ(angle_compare(1.0f, 2.0f), -1);
    EXPECT_EQ(angle_compare(2.0f, 1.0f), 1);
    EXPECT_EQ(angle_compare(1.0f, 1.0f), 0);
    EXPECT_EQ(angle_compare(3.0f, -3.0f), -1);  // -3 seen from 3 is 3.28
    EXPECT_EQ(angle_compare(std::numeric_limits<float>::quiet_NaN(), 1.0f), -1);
    // -3 + 2pi = 3.28318548... is exact in float (0x40521FB6): the target, not wrapped.
    EXPECT_EQ(U(angle_step_toward(opaque(3.0f), -3.0f, 0.5f)), 0x40521FB6u);
    // 3 + 0.1 (0x3DCCCCCD) = 3.10000000149 chops to 0x40466666.
    EXPECT_EQ(U(angle_step_toward(opaque(3.0f), -3.0f, 0.1f)), 0x40466666u);
    EXPECT_EQ(angle_step_toward(opaque(1.0f), 2.0f, 0.25f), 1.25f);
    EXPECT_EQ(angle_step_toward(opaque(1.0f), 2.0f, 5.0f), 2.0f);
    EXPECT_EQ(angle_step_toward(opaque(2.0f), 1.0f, 0.25f), 1.75f);
    EXPECT_EQ(step_toward(5.0f, 2.0f, 1.0f), 4.0f);
    EXPECT_EQ(step_toward(2.0f, 5.0f, 10.0f), 5.0f);
    EXPECT_EQ(step_toward(5.0f, 5.0f, 1.0f), 5.0f);
}

TEST(EeMath, SinCosPolynomial) {
    EeFpuScope scope;
    float a = 0, b = 0, na = 0, nb = 0;
    ee_sincos(opaque(0.5f), 2.0f, a, b);
    ee_sincos(opaque(-0.5f), 2.0f, na, nb);
    EXPECT_NEAR(a, 1.7551651f, 2e-5f);
    EXPECT_NEAR(b, 0.9588511f, 2e-5f);
    // pi/2 - 0.5 and -0.5 + pi/2 are the same exact value, so the cosine is the same bits.
    EXPECT_EQ(U(na), U(a));
    EXPECT_EQ(U(nb), U(b) ^ 0x80000000u);
    for (float angle : {0.1f, 1.0f, 2.5f, 3.1f, -1.2f, -3.0f, 7.0f}) {
        ee_sincos(opaque(angle), 3.0f, a, b);
        EXPECT_NEAR(a, 3.0 * std::cos(angle), 1e-4) << angle;
        EXPECT_NEAR(b, 3.0 * std::sin(angle), 1e-3) << angle;
    }
}

// ee_sincos in the soft-float model: plain operations rounded toward zero, products left to right,
// the root rounded toward zero (the host's correctly rounded double root cut to 24 bits: a root of
// a float never lies so close to a float boundary that the double's rounding could cross it).
Chop ref_sqrt_chop(Chop x) {
    const double d = std::sqrt(static_cast<double>(x.v));
    if (d == 0.0) return Chop(0.0f);
    std::uint64_t b;
    std::memcpy(&b, &d, 8);
    const std::uint32_t exponent = static_cast<std::uint32_t>((b >> 52) & 0x7FF) - 1023 + 127;
    return Chop::bits(exponent << 23 | static_cast<std::uint32_t>((b >> 29) & 0x7FFFFF));
}

struct SinCosBits {
    std::uint32_t a, b;
};

SinCosBits ref_sincos(float angle_in, float radius_in) {
    const Chop pi = Chop::bits(0x40490FDB), two_pi = Chop::bits(0x40C90FDB), half_pi = Chop::bits(0x3FC90FDB);
    const Chop s1 = Chop::bits(0xBE2AAAA4), s2 = Chop::bits(0x3C08873E), s3 = Chop::bits(0xB94FB21F),
               s4 = Chop::bits(0x362E9C14);
    Chop angle = angle_in, radius = radius_in;
    while (angle.v < -pi.v) angle = angle + two_pi;
    while (angle.v >= pi.v) angle = angle - two_pi;
    const bool negative = angle.v < 0.0f;
    const Chop t = negative ? angle + half_pi : half_pi - angle;
    const Chop z = t * t;
    const Chop c = (((t * s1 * z + t) + t * s2 * z * z) + t * s3 * z * z * z) + t * s4 * z * z * z * z;
    Chop r = Chop(1.0f) - c * c;
    r = Chop::bits(r.u() & 0x7FFFFFFFu);
    Chop s = ref_sqrt_chop(r);
    s = negative ? Chop(0.0f) - s : s + Chop(0.0f);
    return {(c * radius).u(), (s * radius).u()};
}

// Exact bits: the points of the edge-case list (pinned, as the model gives them), and a sweep of
// angles across two turns on each side with several radii against the model.
TEST(EeMath, SinCosBitsMatchTheModel) {
    const SinCosBits at_half = ref_sincos(0.5f, 2.0f);
    EXPECT_EQ(at_half.a, 0x3FE0A93Fu);
    EXPECT_EQ(at_half.b, 0x3F757748u);
    const SinCosBits at_minus_half = ref_sincos(-0.5f, 2.0f);
    EXPECT_EQ(at_minus_half.a, 0x3FE0A93Fu);
    EXPECT_EQ(at_minus_half.b, 0xBF757748u);

    constexpr int kSteps = 12800;
    const float radii[] = {1.0f, 2.0f, 3.5f, 100.25f};
    std::vector<float> angles(kSteps);
    std::vector<SinCosBits> want(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        angles[i] = static_cast<float>(-7.0 + i * 0.0011);
        want[i] = ref_sincos(angles[i], radii[i % 4]);
    }
    EeFpuScope scope;
    int differing = 0;
    for (int i = 0; i < kSteps; ++i) {
        float a = 0, b = 0;
        ee_sincos(opaque(angles[i]), opaque(radii[i % 4]), a, b);
        if (U(a) != want[i].a || U(b) != want[i].b) {
            if (++differing <= 5) {
                ADD_FAILURE() << std::hex << "angle 0x" << U(angles[i]) << ": got 0x" << U(a) << " 0x" << U(b)
                              << ", want 0x" << want[i].a << " 0x" << want[i].b;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    float a = 0, b = 0;
    ee_sincos(opaque(0.5f), opaque(2.0f), a, b);
    EXPECT_EQ(U(a), at_half.a);
    EXPECT_EQ(U(b), at_half.b);
}

TEST(EeMath, DistanceAndHeading) {
    EeFpuScope scope;
    EXPECT_EQ(distance_2d(opaque(0.0f), 0.0f, 3.0f, 4.0f), 5.0f);
    EXPECT_EQ(heading_between(1.0f, 2.0f, 0.75f, 1.0f, 2.0f), 0.75f);
    EXPECT_EQ(U(heading_between(0.0f, 0.0f, 9.0f, -1.0f, 0.0f)), 0x40490FDBu);
    EXPECT_EQ(U(heading_between(0.0f, 0.0f, 9.0f, 0.0f, -2.0f)), 0xBFC90FDBu);
    EXPECT_EQ(U(heading_between(0.0f, 0.0f, 9.0f, 0.0f, 2.0f)), 0x3FC90FDBu);
    EXPECT_EQ(U(heading_between(0.0f, 0.0f, 9.0f, 2.0f, 0.0f)), 0x00000000u);
    EXPECT_EQ(U(heading_between(0.0f, 0.0f, 9.0f, 1.0f, 1.0f)), 0x3F490FDAu);  // atan(1), above
    EXPECT_EQ(U(heading_between(0.0f, 0.0f, 9.0f, 1.0f, -1.0f)), 0xBF490FDAu);
    // double pi - 0.78539812564849853516 = 2.35619452794129460, to nearest float 0x4016CBE4.
    EXPECT_EQ(U(heading_between(0.0f, 0.0f, 9.0f, -1.0f, 1.0f)), 0x4016CBE4u);
    EXPECT_EQ(U(heading_between(0.0f, 0.0f, 9.0f, -1.0f, -1.0f)), 0xC016CBE4u);

    // Whole units (10, 0) and (13, 4): d = 9 + 16 = 25 = 5 * 5, on the circle.
    EXPECT_EQ(U(compare_distance_int(10.9f, 0.0f, 13.2f, 4.0f, 5.0f)), 0x00000000u);
    EXPECT_EQ(compare_distance_int(-10.9f, 0.0f, -12.0f, 0.0f, 5.0f), -10.9f);  // d = 4, inside
    EXPECT_EQ(compare_distance_int(1.0f, 0.0f, 10.0f, 0.0f, 5.0f), -1.0f);      // d = 81, outside
    // Saturated coordinates subtract with 32-bit wrap: INT_MIN - INT_MAX = 1, so d = 1, inside.
    EXPECT_EQ(compare_distance_int(3e9f, 0.0f, -3e9f, 0.0f, 5.0f), 3e9f);
}

TEST(EeMath, Matrices) {
    EeFpuScope scope;
    const float eye[3] = {0.0f, 0.0f, -5.0f}, fwd[3] = {0.0f, 0.0f, 2.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    float m[16];
    mat4_look_at(m, eye, fwd, up);
    // s = up x f = (1, 0, 0), f normalised (0, 0, 1), v = f x s = (0, 1, 0); row 3 = -(eye . axis).
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], want[i]) << i;
    EXPECT_EQ(U(m[12]), 0u);  // 0 - (+0) is +0

    const float a[16] = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    const float b[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1};
    float out[16];
    mat4_mul(out, a, b);
    // Row 0: (1*2, 2*3, 0, 0); row 3: (3*2 + 1, 4*3 + 1, 5*4 + 1, 1).
    const float prod[16] = {2, 6, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 13, 21, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], prod[i]) << i;

    float c = 0, s = 0;
    ee_sincos(0.3f, 1.0f, c, s);
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mat4_rotate_x(out, id, 0.3f);
    EXPECT_EQ(out[5], c);
    EXPECT_EQ(out[6], s);
    EXPECT_EQ(out[9], -s);
    EXPECT_EQ(out[10], c);
    mat4_rotate_y(out, id, 0.3f);
    EXPECT_EQ(out[0], c);
    EXPECT_EQ(out[2], -s);
    EXPECT_EQ(out[8], s);
    EXPECT_EQ(out[10], c);
}

}  // namespace
}  // namespace mr

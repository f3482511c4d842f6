/*
 * Computes single-precision sines, cosines, tangents, arctangents, wrapped angles, distances and
 * 4x4 matrices whose last bits depend on the exact order of operations. ee_sinf, ee_cosf and
 * ee_tanf send small arguments straight to a kernel; larger ones go through rem_pio2f, which
 * returns a quadrant and a remainder in two floats, and the quadrant picks kernel and sign. The
 * angle helpers wrap their inputs first and then compare both ways round the circle, while the
 * rotation matrices take their terms from ee_sincos and finish in mat4_mul. There is no mutable
 * shared state, but regrouping a sum or product can change results.
 */
#include "game/machine/ee_math.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "game/machine/ee_float.hpp"

// The trigonometric routines follow the single-precision fdlibm routines the console game links
// (the Sun/Cygnus float conversions), with their float constants unchanged. In the kernels and the
// reduction every sum is the EE addition and every quotient the EE division; products are plain
// single-precision products, rounded in the mode in force (toward zero inside an EeFpuScope).

namespace mr {
namespace {

using eefp::bits;
using eefp::from_bits;

inline float add(float a, float b) { return ee_add(a, b); }
inline float sub(float a, float b) { return ee_sub(a, b); }
// Flips the sign bit without arithmetic, so nothing is rounded and zero changes sign too, which 0
// - a would not do.
inline float neg(float a) { return from_bits(bits(a) ^ 0x80000000u); }
inline float fabs_bits(float a) { return from_bits(bits(a) & 0x7FFFFFFFu); }

// Hides a value from constant folding, so that sums of constants are rounded at run time in the
// mode in force, as the console did.
inline float opaque(float x) {
    // The empty asm claims to read and write x in an SSE register, so the compiler must treat the
    // value as unknown afterwards and cannot fold a sum that uses it.
    asm("" : "+x"(x));
    return x;
}

// kPi lies just above pi and serves the wrapping helpers; kLibPi is the next float below it and
// serves ee_atan2f. Exchanging them changes the last bit of results and moves the wrap seam.
constexpr float kPi = 3.14159274101257324219f;      // 0x40490FDB
constexpr float kTwoPi = 6.28318548202514648438f;   // 0x40C90FDB
constexpr float kHalfPi = 1.57079637050628662109f;  // 0x3FC90FDB
constexpr float kLibPi = 3.14159250259399414062f;   // 0x40490FDA
constexpr double kPiDouble = 3.141592653589793;

// --- kernels -----------------------------------------------------------------------------------

constexpr float kHalf = 0.5f;
// Coefficients of the odd sine polynomial x + S1*x^3 + S2*x^5 and so on; S1 is close to -1/6.
constexpr float kS1 = -1.6666667163e-01f;  // 0xBE2AAAAB
constexpr float kS2 = 8.3333337680e-03f;   // 0x3C088889
constexpr float kS3 = -1.9841270114e-04f;  // 0xB9500D01
constexpr float kS4 = 2.7557314297e-06f;   // 0x3638EF1B
constexpr float kS5 = -2.5050759689e-08f;  // 0xB2D72F34
constexpr float kS6 = 1.5896910177e-10f;   // 0x2F2EC9D3

// Coefficients of the cosine polynomial after 1 - x^2/2, starting with the x^4 term; C1 is close
// to 1/24.
constexpr float kC1 = 4.1666667908e-02f;   // 0x3D2AAAAB
constexpr float kC2 = -1.3888889225e-03f;  // 0xBAB60B61
constexpr float kC3 = 2.4801587642e-05f;   // 0x37D00D01
constexpr float kC4 = -2.7557314297e-07f;  // 0xB493F27C
constexpr float kC5 = 2.0875723372e-09f;   // 0x310F74F6
constexpr float kC6 = -1.1359647598e-11f;  // 0xAD47D74E

// Head and tail of pi/4: their sum holds more digits than one float, which ee_kernel_tanf needs
// when it subtracts an argument close to pi/4.
constexpr float kPio4 = 7.8539812565e-01f;    // 0x3F490FDA
constexpr float kPio4Lo = 3.7748947079e-08f;  // 0x33222168
// Tangent coefficients from x^3 upward; ee_kernel_tanf sums odd and even indices as two separate
// polynomials in x^4.
constexpr float kT[13] = {
    3.3333334327e-01f, 1.3333334029e-01f,  5.3968254477e-02f, 2.1869488060e-02f, 8.8632395491e-03f,
    3.5920790397e-03f, 1.4562094584e-03f,  5.8804126456e-04f, 2.4646313977e-04f, 7.8179444245e-05f,
    7.1407252108e-05f, -1.8558637748e-05f, 2.5907305826e-05f,
};

// --- reduction -----------------------------------------------------------------------------------

constexpr float kInvPio2 = 6.3661980629e-01f;  // 0x3F22F984
// Heads and tails of pi/2. Each head ends in zero bits, so its product with a small quadrant count
// is exact: kPio2_1 has 17 significant bits, and a count up to 128 still fits in 24. Each name
// ending in t is what remains of pi/2 after the heads up to that step.
constexpr float kPio2_1 = 1.5707855225e+00f;   // 0x3FC90F80
constexpr float kPio2_1t = 1.0804334124e-05f;  // 0x37354443
constexpr float kPio2_2 = 1.0804273188e-05f;   // 0x37354400
constexpr float kPio2_2t = 6.0770999344e-11f;  // 0x2E85A308
constexpr float kPio2_3 = 6.0770943833e-11f;   // 0x2E85A300
constexpr float kPio2_3t = 6.1232342629e-17f;  // 0x248D3132

// Entry n - 1 holds the bits of n*pi/2 with the low byte cleared. rem_pio2f compares |x| with it
// to see whether the subtraction could cancel.
constexpr std::int32_t kNpio2Hw[32] = {
    0x3fc90f00, 0x40490f00, 0x4096cb00, 0x40c90f00, 0x40fb5300, 0x4116cb00, 0x412fed00, 0x41490f00,
    0x41623100, 0x417b5300, 0x418a3a00, 0x4196cb00, 0x41a35c00, 0x41afed00, 0x41bc7e00, 0x41c90f00,
    0x41d5a000, 0x41e23100, 0x41eec200, 0x41fb5300, 0x4203f200, 0x420a3a00, 0x42108300, 0x4216cb00,
    0x421d1400, 0x42235c00, 0x4229a500, 0x422fed00, 0x42363600, 0x423c7e00, 0x4242c700, 0x42490f00,
};

// 2/pi in 8-bit pieces, enough for every float exponent.
constexpr std::uint8_t kTwoOverPi[198] = {
    0xA2, 0xF9, 0x83, 0x6E, 0x4E, 0x44, 0x15, 0x29, 0xFC, 0x27, 0x57, 0xD1, 0xF5, 0x34, 0xDD, 0xC0, 0xDB,
    0x62, 0x95, 0x99, 0x3C, 0x43, 0x90, 0x41, 0xFE, 0x51, 0x63, 0xAB, 0xDE, 0xBB, 0xC5, 0x61, 0xB7, 0x24,
    0x6E, 0x3A, 0x42, 0x4D, 0xD2, 0xE0, 0x06, 0x49, 0x2E, 0xEA, 0x09, 0xD1, 0x92, 0x1C, 0xFE, 0x1D, 0xEB,
    0x1C, 0xB1, 0x29, 0xA7, 0x3E, 0xE8, 0x82, 0x35, 0xF5, 0x2E, 0xBB, 0x44, 0x84, 0xE9, 0x9C, 0x70, 0x26,
    0xB4, 0x5F, 0x7E, 0x41, 0x39, 0x91, 0xD6, 0x39, 0x83, 0x53, 0x39, 0xF4, 0x9C, 0x84, 0x5F, 0x8B, 0xBD,
    0xF9, 0x28, 0x3B, 0x1F, 0xF8, 0x97, 0xFF, 0xDE, 0x05, 0x98, 0x0F, 0xEF, 0x2F, 0x11, 0x8B, 0x5A, 0x0A,
    0x6D, 0x1F, 0x6D, 0x36, 0x7E, 0xCF, 0x27, 0xCB, 0x09, 0xB7, 0x4F, 0x46, 0x3F, 0x66, 0x9E, 0x5F, 0xEA,
    0x2D, 0x75, 0x27, 0xBA, 0xC7, 0xEB, 0xE5, 0xF1, 0x7B, 0x3D, 0x07, 0x39, 0xF7, 0x8A, 0x52, 0x92, 0xEA,
    0x6B, 0xFB, 0x5F, 0xB1, 0x1F, 0x8D, 0x5D, 0x08, 0x56, 0x03, 0x30, 0x46, 0xFC, 0x7B, 0x6B, 0xAB, 0xF0,
    0xCF, 0xBC, 0x20, 0x9A, 0xF4, 0x36, 0x1D, 0xA9, 0xE3, 0x91, 0x61, 0x5E, 0xE6, 0x1B, 0x08, 0x65, 0x99,
    0x85, 0x5F, 0x14, 0xA0, 0x68, 0x40, 0x8D, 0xFF, 0xD8, 0x80, 0x4D, 0x73, 0x27, 0x31, 0x06, 0x06, 0x15,
    0x56, 0xCA, 0x73, 0xA8, 0xC9, 0x60, 0xE2, 0x7B, 0xC0, 0x8C, 0x6B,
};

// pi/2 in pieces of 8 significant bits, so that products with 8-bit integers are exact.
constexpr float kPio2Pieces[11] = {
    1.5703125000e+00f, 4.5776367188e-04f, 2.5987625122e-05f, 7.5437128544e-08f,
    6.0026650317e-11f, 7.3896444519e-13f, 5.3845816694e-15f, 5.6378512969e-18f,
    8.3009228831e-20f, 3.2756352257e-22f, 6.3331015649e-25f,
};

constexpr float kTwo8 = 256.0f;
constexpr float kTwoN8 = 0.00390625f;

// Payne-Hanek reduction of the large arguments: x holds nx 8-bit pieces of |x| scaled by 2^-e0.
// Returns the quadrant (mod 8); y[0] + y[1] is the remainder.
int kernel_rem_pio2f_large(const float* x, float* y, int e0, int nx) {
    // Index of the last term in the first pass, so ten products are formed before deciding whether
    // more are needed.
    constexpr int jk = 9;  // terms of 2/pi for two-float precision
    constexpr int jp = jk;
    float f[24] = {}, fq[24] = {}, q[24] = {};
    std::int32_t iq[24] = {};

    const int jx = nx - 1;
    // Skips the leading pieces of 2/pi that could only add multiples of 8 to the quotient. For e0
    // = 20, jv = 17 / 8 = 2 and q0 = 20 - 24 = -4. Over the exponents rem_pio2f passes, q0 stays
    // between -8 and 2, which is why only 1 and 2 are handled as positive cases below.
    int jv = (e0 - 3) / 8;
    if (jv < 0) jv = 0;
    int q0 = e0 - 8 * (jv + 1);

    // Positions before the start of the table read as zero, so the convolution below needs no
    // special case for the first terms.
    for (int i = 0, j = jv - jx; i <= jx + jk; ++i, ++j) f[i] = j < 0 ? 0.0f : float(kTwoOverPi[j]);
    for (int i = 0; i <= jk; ++i) {
        float fw = 0.0f;
        // One digit of the long product |x| * 2/pi: factors whose indices add up to the same
        // position are summed together.
        for (int j = 0; j <= jx; ++j) fw = add(fw, x[j] * f[jx + i - j]);
        q[i] = fw;
    }

    int jz = jk;
    int n = 0;
    int ih = 0;
    float z = 0.0f;
    for (;;) {
        // Distill q[] into iq[] in reverse order.
        z = q[jz];
        for (int i = 0, j = jz; j > 0; ++i, --j) {
            // Keeps the low 8 bits in iq and carries the rest into the next higher term. With z =
            // 1000, fw is 3, iq gets 1000 - 768 = 232, and 3 is added to q[j - 1]. So iq[0] is the
            // least significant piece. q itself is left unchanged, which lets a later pass start
            // again from it.
            const float fw = float(static_cast<std::int32_t>(kTwoN8 * z));
            iq[i] = static_cast<std::int32_t>(sub(z, kTwo8 * fw));
            z = add(q[j - 1], fw);
        }
        z = std::ldexp(z, q0);
        // Only the quadrant modulo 8 is needed. For z = 21.5 this leaves 5.5, then n = 5 and the
        // fraction 0.5.
        z = sub(z, 8.0f * std::floor(z * 0.125f));  // drop multiples of 8
        n = static_cast<std::int32_t>(z);
        z = sub(z, float(n));
        // ih becomes nonzero when the fraction is at least one half, in which case the nearer
        // multiple of pi/2 is the next one.
        ih = 0;
        if (q0 > 0) {  // the integer part may sit in iq[jz-1]
            // The top q0 bits of this piece belong to the integer. With q0 = 2 and a piece of 229,
            // i = 3 goes to n, 37 stays, and ih = 37 >> 5 = 1 because 37/64 exceeds one half.
            const std::int32_t i = iq[jz - 1] >> (8 - q0);
            n += i;
            iq[jz - 1] -= i << (8 - q0);
            ih = iq[jz - 1] >> (7 - q0);
        } else if (q0 == 0) {
            ih = iq[jz - 1] >> 7;  // top bit of the 8-bit piece
        } else if (z >= 0.5f) {
            ih = 2;
        }

        if (ih > 0) {  // q > 0.5: take 1 - q and one more quadrant
            n += 1;
            // Subtracts the fraction from 1 in base 256, lowest piece first: zeros stay, the first
            // nonzero piece is taken from 0x100 and all later ones from 0xFF. Pieces 0, 0x30, 0x10
            // become 0, 0xD0, 0xEF.
            int carry = 0;
            for (int i = 0; i < jz; ++i) {
                const std::int32_t j = iq[i];
                if (carry == 0) {
                    if (j != 0) {
                        carry = 1;
                        iq[i] = 0x100 - j;
                    }
                } else {
                    iq[i] = 0xFF - j;
                }
            }
            // With q0 above zero the top piece has only 8 - q0 fraction bits, and the complement
            // has set the integer bits above them; they must be cleared again.
            if (q0 == 1) iq[jz - 1] &= 0x7F;
            if (q0 == 2) iq[jz - 1] &= 0x3F;
            if (ih == 2) {
                z = sub(1.0f, z);
                // The lower pieces borrowed one unit of their next higher place, which is worth
                // 2^q0 here.
                if (carry != 0) z = sub(z, std::ldexp(1.0f, q0));
            }
        }

        // Cancellation: fetch more terms of 2/pi and compute again.
        if (z == 0.0f) {
            // Checks the pieces added beyond the first jk. On the first pass there are none, so a
            // zero z then always leads to another pass with more terms.
            std::int32_t j = 0;
            for (int i = jz - 1; i >= jk; --i) j |= iq[i];
            if (j == 0) {
                // k ends as one more than the number of leading zero pieces, so every lost piece
                // is replaced by a new term.
                int k = 1;
                while (iq[jk - k] == 0) ++k;
                for (int i = jz + 1; i <= jz + k; ++i) {
                    f[jx + i] = float(kTwoOverPi[jv + i]);
                    float fw = 0.0f;
                    for (int jj = 0; jj <= jx; ++jj) fw = add(fw, x[jj] * f[jx + i - jj]);
                    q[i] = fw;
                }
                // The next pass rebuilds iq, n and ih from q, so the changes made to them in this
                // pass do not matter.
                jz += k;
                continue;
            }
        }
        break;
    }

    // Chop off zero terms, or split the last one.
    if (z == 0.0f) {
        // The integer position is empty, so the top index moves down past zero pieces, and the
        // exponent drops by 8 for each one.
        jz -= 1;
        q0 -= 8;
        while (iq[jz] == 0) {
            jz--;
            q0 -= 8;
        }
    } else {
        // Undoes the scaling by q0 so that the leftover fraction can be stored as the top integer
        // piece, or as two when it does not fit in 8 bits.
        z = std::ldexp(z, -q0);
        if (z >= kTwo8) {
            const float fw = float(static_cast<std::int32_t>(kTwoN8 * z));
            iq[jz] = static_cast<std::int32_t>(sub(z, kTwo8 * fw));
            jz += 1;
            q0 += 8;
            iq[jz] = static_cast<std::int32_t>(fw);
        } else {
            iq[jz] = static_cast<std::int32_t>(z);
        }
    }

    // Turns the integer pieces back into floats. The top piece has weight 2^q0 and each lower one
    // 1/256 of the piece above it.
    float fw = std::ldexp(1.0f, q0);
    for (int i = jz; i >= 0; --i) {
        q[i] = fw * float(iq[i]);
        fw *= kTwoN8;
    }
    // Multiplies the fraction by pi/2 piece by piece. fq[0] receives the most significant product,
    // and the bound on k keeps i + k from passing jz.
    for (int i = jz; i >= 0; --i) {
        float s = 0.0f;
        for (int k = 0; k <= jp && k <= jz - i; ++k) s = add(s, kPio2Pieces[k] * q[i + k]);
        fq[jz - i] = s;
    }
    // Adds from the smallest term to the largest so that the small ones are not lost.
    float s = 0.0f;
    for (int i = jz; i >= 0; --i) s = add(s, fq[i]);
    y[0] = ih == 0 ? s : neg(s);
    // Subtracting the rounded total from the largest term and adding the others again recovers
    // what y[0] lost; that is the tail y[1]. Both parts change sign when 1 - q was used.
    s = sub(fq[0], s);
    for (int i = 1; i <= jz; ++i) s = add(s, fq[i]);
    y[1] = ih == 0 ? s : neg(s);
    return n & 7;
}

// The opposite turn of b for a wrapped pair of different signs.
float opposite_turn(float a, float b) {
    // Callers pass only pairs of different signs, so a b of zero or more comes with a negative a
    // and gives b - 2pi. For a = -3 and b = 3 the result is about -3.283.
    if (b >= 0.0f) {
        const float t = kTwoPi - b;
        return a < 0.0f ? -t : t;
    }
    return b + kTwoPi;
}

// Both zeros count as positive here, so 0 and a positive angle have the same sign.
bool signs_differ(float a, float b) { return (a < 0.0f) != (b < 0.0f); }

}  // namespace

// --- library functions ---------------------------------------------------------------------------

float ee_kernel_sinf(float x, float y, int iy) {
    const std::uint32_t ix = bits(x) & 0x7FFFFFFFu;
    // The cast gives 0 for every x this small, so the exponent test alone decides; the cubic term
    // would be too small to matter.
    if (ix < 0x32000000u && static_cast<int>(x) == 0) return x;  // |x| < 2^-27
    const float z = x * x;
    const float v = z * x;
    const float r = add(kS2, z * add(kS3, z * add(kS4, z * add(kS5, z * kS6))));
    if (iy == 0) return add(x, v * add(kS1, z * r));
    // The tail enters as y * (1 - x^2/2), a first-order correction, since the slope of sine is
    // cosine.
    return sub(x, sub(sub(z * sub(kHalf * y, v * r), y), v * kS1));
}

// Cosine of x + y for |x| up to about pi/4. The tail enters as -x*y, because the slope of cosine
// near zero is about -x.
float ee_kernel_cosf(float x, float y) {
    const std::uint32_t ix = bits(x) & 0x7FFFFFFFu;
    if (ix < 0x32000000u && static_cast<int>(x) == 0) return 1.0f;
    const float z = x * x;
    const float r = z * add(kC1, z * add(kC2, z * add(kC3, z * add(kC4, z * add(kC5, z * kC6)))));
    if (ix < 0x3E99999Au) return sub(1.0f, sub(0.5f * z, sub(z * r, x * y)));    // |x| < 0.3
    // Taking 0x01000000 from the bits lowers the exponent by 2. qx is subtracted from both 1 and
    // x^2/2, which keeps hz small. For x = 0.5, qx = 0.125, hz = 0 and a = 0.875, leaving only the
    // higher terms to add.
    const float qx = ix > 0x3F480000u ? 0.28125f : from_bits(ix - 0x01000000u);  // x/4
    const float hz = sub(0.5f * z, qx);
    const float a = sub(1.0f, qx);
    return sub(a, sub(hz, sub(z * r, x * y)));
}

// Returns tan(x + y) for k = 1 and -1/tan(x + y) for k = -1; the second form serves odd quadrants.
// No other k is meaningful.
float ee_kernel_tanf(float x, float y, int k) {
    const std::int32_t hx = static_cast<std::int32_t>(bits(x));
    const std::int32_t ix = hx & 0x7FFFFFFF;
    if (ix < 0x31800000 && static_cast<int>(x) == 0) {  // |x| < 2^-28
        // The combined value is zero only for x of zero together with k = -1.
        if ((ix | (k + 1)) == 0) return ee_div(1.0f, fabs_bits(x));
        return k == 1 ? x : ee_div(-1.0f, x);
    }
    if (ix >= 0x3F2CA140) {  // |x| >= 0.6744: tan(pi/4 - |x|)
        if (hx < 0) {
            x = neg(x);
            y = neg(y);
        }
        const float z = sub(kPio4, x);
        const float w = sub(kPio4Lo, y);
        x = add(z, w);
        y = 0.0f;
    }
    float z = x * x;
    float w = z * z;
    // Two Horner chains in x^4, one for each half of the coefficients; merging them would change
    // the rounding.
    float r = add(kT[1], w * add(kT[3], w * add(kT[5], w * add(kT[7], w * add(kT[9], w * kT[11])))));
    float v = z * add(kT[2], w * add(kT[4], w * add(kT[6], w * add(kT[8], w * add(kT[10], w * kT[12])))));
    float s = z * x;
    r = add(y, z * add(s * add(r, v), y));
    r = add(r, kT[0] * s);
    w = add(x, r);
    if (ix >= 0x3F2CA140) {
        v = float(k);
        // With w = tan(pi/4 - |x|), t is w/(1 + w) for k = 1, and 1 - 2t equals (1 - w)/(1 + w) =
        // tan|x|. For k = -1 the same lines give -1/tan|x|.
        const float t = sub(x, sub(ee_div(w * w, add(w, v)), r));
        // The first factor is -1 for a negative x and 1 otherwise, which restores the sign removed
        // above.
        return float(1 - ((hx >> 30) & 2)) * sub(v, add(t, t));
    }
    if (k == 1) return w;
    // -1/(x + r) with the head of w split off for accuracy.
    z = from_bits(bits(w) & 0xFFFFF000u);
    // z + v equals x + r, with z holding the top 12 significant bits of w. t is cut the same way,
    // so t * z is exact and s measures the error of the rough reciprocal, which the last line
    // corrects.
    v = sub(r, sub(z, x));
    const float a = ee_div(-1.0f, w);
    const float t = from_bits(bits(a) & 0xFFFFF000u);
    s = add(1.0f, t * z);
    return add(t, a * add(s, t * v));
}

// Returns n and writes y so that x is about n*pi/2 + y[0] + y[1]. n is negative for a negative x
// and large arguments give it only modulo 8, so callers must use just its low bits; -1 & 3 is 3,
// the right quadrant.
int rem_pio2f(float x, float y[2]) {
    const std::int32_t hx = static_cast<std::int32_t>(bits(x));
    const std::int32_t ix = hx & 0x7FFFFFFF;
    if (ix <= 0x3F490FD8) {  // |x| <= pi/4
        y[0] = x;
        y[1] = 0.0f;
        return 0;
    }
    if (ix < 0x4016CBE4) {  // |x| < 3pi/4: one step of pi/2
        if (hx > 0) {
            float z = sub(x, kPio2_1);
            // When x shares its top 28 bits with pi/2, the subtraction cancels nearly everything
            // and one tail is too coarse, so a further piece of pi/2 is used.
            if ((ix & 0xFFFFFFF0) != 0x3FC90FD0) {
                y[0] = sub(z, kPio2_1t);
                // Repeats the subtraction against the rounded y[0] to catch the bits it dropped.
                y[1] = sub(sub(z, y[0]), kPio2_1t);
            } else {  // near pi/2: 24 more bits of pi/2
                z = sub(z, kPio2_2);
                y[0] = sub(z, kPio2_2t);
                y[1] = sub(sub(z, y[0]), kPio2_2t);
            }
            return 1;
        }
        float z = add(x, kPio2_1);
        if ((ix & 0xFFFFFFF0) != 0x3FC90FD0) {
            y[0] = add(z, kPio2_1t);
            y[1] = add(sub(z, y[0]), kPio2_1t);
        } else {
            z = add(z, kPio2_2);
            y[0] = add(z, kPio2_2t);
            y[1] = add(sub(z, y[0]), kPio2_2t);
        }
        return -1;
    }
    if (ix <= 0x43490F80) {  // |x| <= 2^7 pi/2: medium size
        const float t0 = fabs_bits(x);
        // Rounds to the nearest multiple of pi/2. For x = 5, 3.183 + 0.5 gives n = 3 and a
        // remainder of about 0.2876.
        const std::int32_t n = static_cast<std::int32_t>(add(t0 * kInvPio2, kHalf));
        const float fn = float(n);
        float r = sub(t0, fn * kPio2_1);
        float w = fn * kPio2_1t;  // first 1/2 ulp
        // n is at least 1 here, so the index is valid; the n < 32 test must come first to keep it
        // inside the table.
        if (n < 32 && (ix & static_cast<std::int32_t>(0xFFFFFF00)) != kNpio2Hw[n - 1]) {
            y[0] = sub(r, w);  // quick check: no cancellation
        } else {
            // Compares the exponents of x and y[0]. Their difference is about the number of bits
            // lost to cancellation; more than 8 calls for the second piece of pi/2, more than 25
            // for the third.
            const std::int32_t j = ix >> 23;
            y[0] = sub(r, w);
            std::int32_t i = j - static_cast<std::int32_t>((bits(y[0]) >> 23) & 0xFF);
            if (i > 8) {  // second iteration
                float t = r;
                w = fn * kPio2_2;
                r = sub(t, w);
                // Gathers the next tail minus the rounding error of the subtraction just made, so
                // that error is not lost.
                w = sub(fn * kPio2_2t, sub(sub(t, r), w));
                y[0] = sub(r, w);
                i = j - static_cast<std::int32_t>((bits(y[0]) >> 23) & 0xFF);
                if (i > 25) {  // third iteration
                    t = r;
                    w = fn * kPio2_3;
                    r = sub(t, w);
                    w = sub(fn * kPio2_3t, sub(sub(t, r), w));
                    y[0] = sub(r, w);
                }
            }
        }
        y[1] = sub(sub(r, y[0]), w);
        if (hx < 0) {
            y[0] = neg(y[0]);
            y[1] = neg(y[1]);
            return -n;
        }
        return n;
    }
    if (ix >= 0x7F800000) {  // infinity or NaN
        y[0] = y[1] = sub(x, x);
        return 0;
    }
    // Large arguments: split |x| into three 8-bit pieces scaled by 2^-e0.
    const int e0 = (ix >> 23) - 134;
    // Sets the exponent so that z lies in [128, 256); each truncation then takes 8 bits and the
    // 24-bit significand fills exactly three pieces. For x = 1000, e0 = 2, z = 250, and the zero
    // pieces are trimmed to leave nx = 1.
    float z = from_bits(static_cast<std::uint32_t>(ix - (e0 << 23)));
    float tx[3];
    for (int i = 0; i < 2; ++i) {
        tx[i] = float(static_cast<std::int32_t>(z));
        z = sub(z, tx[i]) * kTwo8;
    }
    tx[2] = z;
    int nx = 3;
    while (nx > 1 && tx[nx - 1] == 0.0f) nx--;
    const int n = kernel_rem_pio2f_large(tx, y, e0, nx);
    if (hx < 0) {
        y[0] = neg(y[0]);
        y[1] = neg(y[1]);
        return -n;
    }
    return n;
}

float ee_sinf(float x) {
    const std::uint32_t ix = bits(x) & 0x7FFFFFFFu;
    if (ix <= 0x3F490FD8u) return ee_kernel_sinf(x, 0.0f, 0);
    if (ix > 0x7F7FFFFFu) return sub(x, x);
    float y[2];
    const int n = rem_pio2f(x, y);
    // Each quadrant step turns sine into cosine and then flips the sign. For x = 5, n = 3 and the
    // remainder 0.2876 give -cos(0.2876), about -0.959.
    switch (n & 3) {
        case 0:
            return ee_kernel_sinf(y[0], y[1], 1);
        case 1:
            return ee_kernel_cosf(y[0], y[1]);
        case 2:
            return neg(ee_kernel_sinf(y[0], y[1], 1));
        default:
            return neg(ee_kernel_cosf(y[0], y[1]));
    }
}

float ee_cosf(float x) {
    const std::uint32_t ix = bits(x) & 0x7FFFFFFFu;
    if (ix <= 0x3F490FD8u) return ee_kernel_cosf(x, 0.0f);
    if (ix > 0x7F7FFFFFu) return sub(x, x);
    float y[2];
    const int n = rem_pio2f(x, y);
    // The same cycle one quarter turn ahead of the sine: cos(r + pi/2) is -sin(r).
    switch (n & 3) {
        case 0:
            return ee_kernel_cosf(y[0], y[1]);
        case 1:
            return neg(ee_kernel_sinf(y[0], y[1], 1));
        case 2:
            return neg(ee_kernel_cosf(y[0], y[1]));
        default:
            return ee_kernel_sinf(y[0], y[1], 1);
    }
}

float ee_tanf(float x) {
    const std::uint32_t ix = bits(x) & 0x7FFFFFFFu;
    if (ix <= 0x3F490FDAu) return ee_kernel_tanf(x, 0.0f, 1);
    if (ix > 0x7F7FFFFFu) return sub(x, x);
    float y[2];
    const int n = rem_pio2f(x, y);
    // An even n gives k = 1 and an odd n gives k = -1, since tan(r + pi/2) = -1/tan(r).
    return ee_kernel_tanf(y[0], y[1], 1 - ((n & 1) << 1));
}

float ee_atanf(float x) {
    // Arctangents of 0.5, 1, 1.5 and infinity as heads, with their tails in kAtanLo; id selects
    // the pair.
    static constexpr float kAtanHi[4] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f,
                                         1.5707962513e+00f};
    static constexpr float kAtanLo[4] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f,
                                         7.5497894159e-08f};
    static constexpr float kAt[11] = {
        3.3333334327e-01f, -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
        9.0908870101e-02f, -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
        4.9768779427e-02f, -3.6531571299e-02f, 1.6285819933e-02f,
    };
    const std::int32_t hx = static_cast<std::int32_t>(bits(x));
    const std::int32_t ix = hx & 0x7FFFFFFF;
    int id;
    if (ix >= 0x50800000) {                 // |x| >= 2^34
        if (ix > 0x7F800000) return x + x;  // NaN
        const float z = opaque(kAtanHi[3]) + opaque(kAtanLo[3]);
        // The negative limit is summed on its own, at run time, instead of negating z.
        return hx > 0 ? z : opaque(-kAtanHi[3]) - opaque(kAtanLo[3]);
    }
    if (ix < 0x3EE00000) {                                            // |x| < 0.4375
        if (ix < 0x31000000 && opaque(1.0e30f) + x > 1.0f) return x;  // |x| < 2^-29
        id = -1;
    } else {
        x = static_cast<float>(std::fabs(static_cast<double>(x)));
        if (ix < 0x3F980000) {      // |x| < 1.1875
            if (ix < 0x3F300000) {  // 7/16 <= |x| < 11/16
                id = 0;
                // This is (x - 0.5)/(1 + 0.5x) with both sides doubled, the tangent of the
                // difference between atan(x) and atan(0.5). The other branches do the same around
                // 1, 1.5 and infinity, so the polynomial sees only small values.
                x = (2.0f * x - 1.0f) / (2.0f + x);
            } else {  // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0f) / (x + 1.0f);
            }
        } else if (ix < 0x401C0000) {  // |x| < 2.4375
            id = 2;
            x = (x - 1.5f) / (1.0f + 1.5f * x);
        } else {  // 2.4375 <= |x| < 2^34
            id = 3;
            x = -1.0f / x;
        }
    }
    const float z = x * x;
    const float w = z * z;
    const float s1 = z * (kAt[0] + w * (kAt[2] + w * (kAt[4] + w * (kAt[6] + w * (kAt[8] + w * kAt[10])))));
    const float s2 = w * (kAt[1] + w * (kAt[3] + w * (kAt[5] + w * (kAt[7] + w * kAt[9]))));
    if (id < 0) return x - x * (s1 + s2);
    // Adds the arctangent at the chosen point back to that of the reduced x, small parts first.
    // For |x| = 1 the reduced x is 0 and the result is the stored pi/4.
    const float r = kAtanHi[id] - ((x * (s1 + s2) - kAtanLo[id]) - x);
    return hx < 0 ? -r : r;
}

float ee_atan2f(float y, float x) {
    const std::uint32_t hx = bits(x), hy = bits(y);
    const std::uint32_t ix = hx & 0x7FFFFFFFu, iy = hy & 0x7FFFFFFFu;
    // Two zeros give +0 whatever their signs, so this case must come before the sign table.
    if (ix == 0 && iy == 0) return 0.0f;
    if (ix > 0x7F800000u || iy > 0x7F800000u) return y + x;
    if (hx == 0x3F800000u) return ee_atanf(y);
    // Bit 1 is the sign of x and bit 0 the sign of y: 0 and 1 are the right half plane, 2 and 3
    // the left.
    const int m = static_cast<int>(((hx >> 31) << 1) | (hy >> 31));
    if (iy == 0) {
        switch (m) {
            case 0:
            case 1:
                return y;
            case 2:
                return kLibPi;
            default:
                return from_bits(0xC0490FDAu);
        }
    }
    if (ix == 0) return (hy >> 31) == 0 ? kHalfPi : from_bits(0xBFC90FDBu);
    if (ix == 0x7F800000u) {
        if (iy == 0x7F800000u) {
            // Both arguments infinite: the diagonals pi/4, -pi/4, 3pi/4 and -3pi/4, indexed by m.
            static constexpr std::uint32_t kBoth[4] = {0x3F490FDBu, 0xBF490FDBu, 0x4016CBE4u, 0xC016CBE4u};
            return from_bits(kBoth[m]);
        }
        static constexpr std::uint32_t kFinite[4] = {0x00000000u, 0x80000000u, 0x40490FDAu, 0xC0490FDAu};
        return from_bits(kFinite[m]);
    }
    if (iy == 0x7F800000u) return (hy >> 31) == 0 ? kHalfPi : from_bits(0xBFC90FDBu);
    // The difference of the bit patterns shifted down is roughly the exponent of y/x. Beyond 60
    // either way the quotient no longer affects the angle, and the division is skipped, except for
    // a tiny ratio with positive x.
    const std::int32_t k = (static_cast<std::int32_t>(iy) - static_cast<std::int32_t>(ix)) >> 23;
    float z;
    if (k > 60) {
        z = from_bits(0x3FC90FDCu);
    } else if ((hx >> 31) != 0 && k < -60) {
        z = 0.0f;
    } else {
        z = ee_atanf(static_cast<float>(std::fabs(static_cast<double>(ee_div(y, x)))));
    }
    // The part of pi missing from kLibPi. For y = 1 and x = -1, z is pi/4 and the result is kLibPi
    // - (z - pi_lo), about 2.356.
    const float pi_lo = from_bits(0x34222168u);
    switch (m) {
        case 0:
            return z;
        case 1:
            return neg(z);
        case 2:
            return sub(kLibPi, sub(z, pi_lo));
        default:
            return sub(sub(z, pi_lo), kLibPi);
    }
}

// --- the game's own routines ---------------------------------------------------------------------

float wrap_angle(float a) {
    if (!std::isfinite(a)) return a - a;  // NaN; the stepping below would never end
    // Far outside a turn, stepping by 2pi takes millions of steps (or none ever lands): take the
    // exact remainder first.
    if (std::fabs(a) >= 16777216.0f) a = std::fmod(a, kTwoPi);
    while (a < -kPi) a += kTwoPi;
    while (a >= kPi) a -= kTwoPi;
    return a;
}

// Same range as wrap_angle, but each step uses the EE addition or subtraction, so the last bits
// may differ.
float ee_wrap_angle(float a) {
    constexpr float kTurn = 6.2831855f;
    constexpr float kHalfTurn = 3.1415927f;
    if (!std::isfinite(a)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(a) >= 16777216.0f) a = std::fmod(a, kTurn);
    while (a < -kHalfTurn) a = ee_add(a, kTurn);
    while (a >= kHalfTurn) a = ee_sub(a, kTurn);
    return a;
}

// Writes radius*cos to a and radius*sin to b, in that order. Only the cosine comes from a
// polynomial; the sine is the square root of 1 - c^2 with the sign of the wrapped angle.
void ee_sincos(float angle, float radius, float& a, float& b) {
    static constexpr float kP1 = std::bit_cast<float>(0xBE2AAAA4u);  // -0.16666657
    static constexpr float kP2 = std::bit_cast<float>(0x3C08873Eu);  // 0.0083330255
    static constexpr float kP3 = std::bit_cast<float>(0xB94FB21Fu);  // -0.00019807414
    static constexpr float kP4 = std::bit_cast<float>(0x362E9C14u);  // 2.601887e-06
    angle = wrap_angle(angle);
    const bool negative = angle < 0.0f;
    // cos(angle) = sin(pi/2 - |angle|), by an odd polynomial.
    const float t = negative ? angle + kHalfPi : kHalfPi - angle;
    const float z = t * t;
    const float c = (((t * kP1 * z + t) + t * kP2 * z * z) + t * kP3 * z * z * z) + t * kP4 * z * z * z * z;
    // Rounding can push c slightly past 1, so the absolute value keeps the root's argument from
    // going negative.
    float s = eefp::sqrtss(static_cast<float>(std::fabs(static_cast<double>(1.0f - c * c))));
    // Subtracting from zero instead of negating avoids a negative zero when s is 0.
    s = negative ? 0.0f - s : s + 0.0f;
    a = c * radius;
    b = s * radius;
}

// Signed shorter turn from a to b. For a = 3 and b = -3 the direct difference is -6, but b + 2pi
// gives about 0.283, which is returned. On a tie the direct difference wins.
float angle_delta(float a, float b) {
    a = wrap_angle(a);
    b = wrap_angle(b);
    if (!signs_differ(a, b)) return b - a;
    const float d1 = b - a;
    const float d2 = opposite_turn(a, b) - a;
    return std::fabs(d2) < std::fabs(d1) ? d2 : d1;
}

// Orders two angles along the shorter way round: 1 when a is ahead of b, -1 when behind, 0 when
// equal. For a = 3 and b = -3, b counts as 3.283 and the result is -1.
int angle_compare(float a, float b) {
    a = wrap_angle(a);
    b = wrap_angle(b);
    if (signs_differ(a, b)) {
        const float b2 = opposite_turn(a, b);
        if (std::fabs(b2 - a) < std::fabs(b - a)) b = b2;
    }
    if (a == b) return 0;
    if (a > b) return 1;
    return -1;
}

// Moves a toward b by at most step, the shorter way round, and stops at b. step should not be
// negative, or a moves away. The result is not wrapped again: a = 3, b = -3, step = 1 returns
// about 3.283.
float angle_step_toward(float a, float b, float step) {
    a = wrap_angle(a);
    b = wrap_angle(b);
    if (signs_differ(a, b)) {
        const float b2 = opposite_turn(a, b);
        if (std::fabs(b - a) > std::fabs(b2 - a)) {  // across the seam is shorter
            if (a >= b2) {
                const float a2 = a - step;
                return b2 >= a2 ? b2 : a2;
            }
            const float a2 = a + step;
            return a2 >= b2 ? b2 : a2;
        }
    }
    if (a >= b) {
        const float a2 = a - step;
        return b > a2 ? b : a2;
    }
    const float a2 = a + step;
    return b < a2 ? b : a2;
}

// Plain numbers, no wrapping: the clamp prevents overshoot for a step of zero or more, so a = 1, b
// = 2, step = 3 gives 2.
float step_toward(float a, float b, float step) {
    if (a > b) {
        const float a2 = a - step;
        return b > a2 ? b : a2;
    }
    const float a2 = a + step;
    return b < a2 ? b : a2;
}

float distance_2d(float x1, float z1, float x2, float z2) {
    const float dz = z1 - z2;
    const float dx = x1 - x2;
    return eefp::sqrtss(dz * dz + dx * dx);
}

// Angle of the direction from point 1 to point 2, measured from +x toward +z. The fallback is
// returned when the points coincide, and the axis cases come first so that dz / dx never divides
// by zero.
float heading_between(float x1, float z1, float fallback, float x2, float z2) {
    const float dx = x2 - x1;
    const float dz = z2 - z1;
    if (dx == 0.0f && dz == 0.0f) return fallback;
    if (dx == 0.0f) return dz > 0.0f ? kHalfPi : -kHalfPi;
    if (dz == 0.0f) return dx > 0.0f ? 0.0f : kPi;
    const float a = ee_atanf(std::fabs(dz / dx));
    // The arctangent covers one quadrant and the signs of dx and dz place it. From (0, 0) to (-1,
    // 1), a is pi/4 and the result about 2.356; the subtraction is done in double and rounded once
    // to float.
    if (dz > 0.0f) return dx > 0.0f ? a : ee_d2f(ee_dsub(kPiDouble, static_cast<double>(a)));
    return dx > 0.0f ? -a : ee_d2f(ee_dsub(static_cast<double>(a), kPiDouble));
}

// Compares squared integer distance with r squared: 0 when equal, x1 when nearer, x1 with its sign
// flipped when farther. The sign therefore has meaning only together with that of x1. For (3, 0),
// (0, 0) and r = 5, 9 < 25 returns 3.
float compare_distance_int(float x1, float z1, float x2, float z2, float r) {
    const auto ix1 = static_cast<std::uint32_t>(f2i_sat(x1));
    const auto iz1 = static_cast<std::uint32_t>(f2i_sat(z1));
    const auto ix2 = static_cast<std::uint32_t>(f2i_sat(x2));
    const auto iz2 = static_cast<std::uint32_t>(f2i_sat(z2));
    const std::int32_t rr = f2i_sat(r * r);
    // 32-bit two's-complement arithmetic, wrapping as the console's does.
    auto abs32 = [](std::uint32_t v) { return static_cast<std::int32_t>(v) < 0 ? 0u - v : v; };
    const std::uint32_t dz = abs32(iz2 - iz1);
    const std::uint32_t dx = abs32(ix2 - ix1);
    // Squares and sum are formed unsigned, where overflow is defined to wrap, and only the final
    // value is read as signed.
    const auto d = static_cast<std::int32_t>(dz * dz + dx * dx);
    if (d == rr) return 0.0f;
    return d < rr ? x1 : neg(x1);
}

// Builds a view matrix for row vectors: side, up and forward axes fill the columns and the
// translation sits in the last row. f_in must be nonzero and not parallel to u, otherwise an axis
// has zero length. eye is read after out has been partly written, so the two must not overlap.
float* mat4_look_at(float out[16], const float eye[3], const float f_in[3], const float u[3]) {
    float f[3] = {f_in[0], f_in[1], f_in[2]};
    float s[3] = {f[2] * u[1] - f[1] * u[2], f[0] * u[2] - f[2] * u[0], f[1] * u[0] - f[0] * u[1]};
    const float sn = 1.0f / eefp::sqrtss((s[0] * s[0] + s[1] * s[1]) + s[2] * s[2]);
    for (float& c : s) c = c * sn;
    const float fn = 1.0f / eefp::sqrtss((f[0] * f[0] + f[1] * f[1]) + f[2] * f[2]);
    for (float& c : f) c = c * fn;
    // No normalising is needed: f and s are already unit length and perpendicular, so their cross
    // product is too.
    const float v[3] = {f[1] * s[2] - f[2] * s[1], f[2] * s[0] - f[0] * s[2], f[0] * s[1] - f[1] * s[0]};
    for (int i = 0; i < 3; ++i) {
        out[4 * i + 0] = s[i];
        out[4 * i + 1] = v[i];
        out[4 * i + 2] = f[i];
        out[4 * i + 3] = 0.0f;
    }
    // Minus the eye's projection on each axis, which moves the eye to the origin of the view.
    out[12] = 0.0f - ((eye[0] * s[0] + eye[1] * s[1]) + eye[2] * s[2]);
    out[13] = 0.0f - ((eye[0] * v[0] + eye[1] * v[1]) + eye[2] * v[2]);
    out[14] = 0.0f - ((eye[0] * f[0] + eye[1] * f[1]) + eye[2] * f[2]);
    out[15] = 1.0f;
    return out;
}

// Row-major product a * b. out is cleared before the inputs are read, so it must not be the same
// array as a or b.
float* mat4_mul(float out[16], const float a[16], const float b[16]) {
    for (int i = 0; i < 16; ++i) out[i] = 0.0f;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out[4 * i + j] = ((a[4 * i + 0] * b[0 + j] + a[4 * i + 1] * b[4 + j]) + a[4 * i + 2] * b[8 + j]) +
                             a[4 * i + 3] * b[12 + j];
        }
    }
    return out;
}

namespace {
// Multiplies in by a rotation on the right, so for row vectors the rotation acts after in. The
// array in must be separate from out, as mat4_mul requires.
float* rotate(float out[16], const float in[16], float angle, bool about_x) {
    float c = 0.0f, s = 0.0f;
    ee_sincos(angle, 1.0f, c, s);
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (about_x) {
        // Positive angles turn +y toward +z here; in the other branch they turn +x toward -z.
        r[5] = c;
        r[6] = s;
        r[9] = neg(s);
        r[10] = c;
    } else {
        r[0] = c;
        r[2] = neg(s);
        r[8] = s;
        r[10] = c;
    }
    return mat4_mul(out, in, r);
}
}  // namespace

float* mat4_rotate_x(float out[16], const float in[16], float angle) { return rotate(out, in, angle, true); }
float* mat4_rotate_y(float out[16], const float in[16], float angle) { return rotate(out, in, angle, false); }

}  // namespace mr

// The console main processor's (EE) single-precision behaviour on the host: a scope that switches
// the SSE control register (MXCSR) to rounding toward zero with denormals flushed, the EE addition
// with its coarse operand alignment, divisions and double steps rounded to nearest, and
// saturating float-to-integer conversions.
//
// Every result that depends on the rounding mode is computed by one SSE instruction in an asm
// statement, so the compiler can neither fold it at compile time (under its own round-to-nearest)
// nor move it across a change of MXCSR.
#pragma once

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace mr {

namespace eefp {

// MXCSR fields.
inline constexpr std::uint32_t kRoundMask = 0x6000;  // RC, bits 13..14
inline constexpr std::uint32_t kRoundNear = 0x0000;
inline constexpr std::uint32_t kRoundChop = 0x6000;         // toward zero
inline constexpr std::uint32_t kFlushZero = 0x8000;         // FTZ: denormal results become zero
inline constexpr std::uint32_t kDenormalsAreZero = 0x0040;  // DAZ: denormal operands read as zero
inline constexpr std::uint32_t kDenormalMask = kFlushZero | kDenormalsAreZero;
inline constexpr std::uint32_t kModeMask = kRoundMask | kDenormalMask;
inline constexpr std::uint32_t kEeMode = kRoundChop | kFlushZero | kDenormalsAreZero;

inline std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float from_bits(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// One SSE operation in the mode in force, ordered against every MXCSR change.
inline float addss(float a, float b) {
    asm volatile("addss %1, %0" : "+x"(a) : "x"(b));
    return a;
}
inline float mulss(float a, float b) {
    asm volatile("mulss %1, %0" : "+x"(a) : "x"(b));
    return a;
}
inline float divss(float a, float b) {
    asm volatile("divss %1, %0" : "+x"(a) : "x"(b));
    return a;
}
inline float sqrtss(float a) {
    asm volatile("sqrtss %0, %0" : "+x"(a));
    return a;
}
// A float widened to double: exact, but a denormal reads as zero in the EE mode.
inline double cvtss2sd(float a) {
    double r;
    asm volatile("cvtss2sd %1, %0" : "=x"(r) : "x"(a));
    return r;
}
// A 32-bit integer as a float, rounded in the mode in force (exact below 2^24 in magnitude).
inline float cvtsi2ss(std::int32_t i) {
    float r;
    asm volatile("cvtsi2ssl %1, %0" : "=x"(r) : "r"(i));
    return r;
}
// A 64-bit integer as a float, rounded in the mode in force.
inline float cvtsi2ss64(std::int64_t i) {
    float r;
    asm volatile("cvtsi2ssq %1, %0" : "=x"(r) : "r"(i));
    return r;
}
// One operation rounded to nearest, whatever the mode in force: the rounding bits are switched,
// the instruction runs and the previous rounding bits come back, all in one asm statement so that
// no other computation can be scheduled into the nearest-rounding window. The denormal bits stay.
#define MR_EE_NEAREST(insn)                                            \
    "stmxcsr %[saved]\n\t"                                             \
    "movl %[saved], %[t]\n\t"                                          \
    "andl $-24577, %[t]\n\t" /* clear RC (0x6000): round to nearest */ \
    "movl %[t], %[tmp]\n\t"                                            \
    "ldmxcsr %[tmp]\n\t" insn                                          \
    "\n\t"                                                             \
    "stmxcsr %[tmp]\n\t" /* keep the flags the operation raised */     \
    "movl %[tmp], %[t]\n\t"                                            \
    "andl $-24577, %[t]\n\t"                                           \
    "movl %[saved], %[u]\n\t"                                          \
    "andl $24576, %[u]\n\t"                                            \
    "orl %[u], %[t]\n\t"                                               \
    "movl %[t], %[tmp]\n\t"                                            \
    "ldmxcsr %[tmp]"

#define MR_EE_NEAREST_CLOBBERS [saved] "=m"(saved), [tmp] "=m"(tmp), [t] "=&r"(t), [u] "=&r"(u)

inline float divss_nearest(float a, float b) {
    std::uint32_t saved, tmp, t, u;
    asm volatile(MR_EE_NEAREST("divss %[b], %[a]") : [a] "+x"(a), MR_EE_NEAREST_CLOBBERS : [b] "x"(b));
    return a;
}
inline double addsd_nearest(double a, double b) {
    std::uint32_t saved, tmp, t, u;
    asm volatile(MR_EE_NEAREST("addsd %[b], %[a]") : [a] "+x"(a), MR_EE_NEAREST_CLOBBERS : [b] "x"(b));
    return a;
}
inline double subsd_nearest(double a, double b) {
    std::uint32_t saved, tmp, t, u;
    asm volatile(MR_EE_NEAREST("subsd %[b], %[a]") : [a] "+x"(a), MR_EE_NEAREST_CLOBBERS : [b] "x"(b));
    return a;
}
inline double mulsd_nearest(double a, double b) {
    std::uint32_t saved, tmp, t, u;
    asm volatile(MR_EE_NEAREST("mulsd %[b], %[a]") : [a] "+x"(a), MR_EE_NEAREST_CLOBBERS : [b] "x"(b));
    return a;
}
inline double divsd_nearest(double a, double b) {
    std::uint32_t saved, tmp, t, u;
    asm volatile(MR_EE_NEAREST("divsd %[b], %[a]") : [a] "+x"(a), MR_EE_NEAREST_CLOBBERS : [b] "x"(b));
    return a;
}
inline float cvtsd2ss_nearest(double a) {
    std::uint32_t saved, tmp, t, u;
    float r;
    asm volatile(MR_EE_NEAREST("cvtsd2ss %[a], %[r]") : [r] "=&x"(r), MR_EE_NEAREST_CLOBBERS : [a] "x"(a));
    return r;
}

#undef MR_EE_NEAREST_CLOBBERS
#undef MR_EE_NEAREST

}  // namespace eefp

// Switches this thread to the EE mode (round toward zero, denormals flushed on input and output)
// and restores the previous rounding and denormal bits when it ends, also by an exception.
// The other MXCSR bits (exception masks, sticky flags) are left as they are then.
//
// The switches are asm statements, but no asm statement stops the compiler from moving register
// arithmetic across it: a plain product, sum, quotient or conversion written inside the scope may
// be computed before the scope starts or after it ends (GCC moves a quotient whose result is read
// only after the scope past the restore). Inside a scope, every operation whose result depends on
// the mode therefore goes through the one-asm-statement operations above (eefp::mulss and the
// others) or ee_add, ee_div and their siblings below, which hold their operands and results and
// stay in order with the switches. Comparisons, loads, stores and bit operations may stay plain.
// The text "EeFpuScope" in the switches marks them in an assembly listing for
// scripts/ee_mode_check.py, which lists plain mode-dependent instructions in a function that
// makes a scope.
class EeFpuScope {
public:
    EeFpuScope() {
        std::uint32_t tmp, t;
        asm volatile(
            "stmxcsr %[saved]\n\t"
            "movl %[saved], %[t]\n\t"
            "andl %[keep], %[t]\n\t"
            "orl %[ee], %[t]\n\t"
            "cmpl %[saved], %[t]\n\t" /* already in the mode (a nested scope): no load */
            "je 1f\n\t"
            "movl %[t], %[tmp]\n\t"
            "ldmxcsr %[tmp] # EeFpuScope: EE mode on\n"
            "1:"
            : [saved] "=m"(saved_), [tmp] "=m"(tmp), [t] "=&r"(t)
            : [keep] "ri"(~eefp::kModeMask), [ee] "ri"(eefp::kEeMode)
            : "memory", "cc");
    }
    ~EeFpuScope() {
        std::uint32_t tmp, t, u;
        asm volatile(
            "stmxcsr %[tmp]\n\t"
            "movl %[tmp], %[t]\n\t"
            "andl %[keep], %[t]\n\t"
            "movl %[saved], %[u]\n\t"
            "andl %[mode], %[u]\n\t"
            "orl %[u], %[t]\n\t"
            "cmpl %[tmp], %[t]\n\t" /* the mode is unchanged: no load */
            "je 1f\n\t"
            "movl %[t], %[tmp]\n\t"
            "ldmxcsr %[tmp] # EeFpuScope: mode restored\n"
            "1:"
            : [tmp] "=m"(tmp), [t] "=&r"(t), [u] "=&r"(u)
            : [saved] "m"(saved_), [keep] "ri"(~eefp::kModeMask), [mode] "ri"(eefp::kModeMask)
            : "memory", "cc");
    }
    EeFpuScope(const EeFpuScope&) = delete;
    EeFpuScope& operator=(const EeFpuScope&) = delete;

    std::uint32_t saved_control_word() const { return saved_; }

private:
    std::uint32_t saved_;
};

// The EE addition: the operand with the smaller exponent loses the bits below one guard bit past
// the larger operand's precision before the (single, mode-rounded) host addition.
inline float ee_add(float a, float b) {
    const std::uint32_t ua = eefp::bits(a);
    const std::uint32_t ub = eefp::bits(b);
    const std::uint32_t ea = (ua >> 23) & 0xFF;
    const std::uint32_t eb = (ub >> 23) & 0xFF;
    std::uint32_t ux = ua, uy = ub, ex = ea, ey = eb;
    if (ea < eb) {
        ux = ub;
        uy = ua;
        ex = eb;
        ey = ea;
    }
    if (ey == 0) return eefp::addss(eefp::from_bits(ux), 0.0f);
    const std::uint32_t d = ex - ey;
    if (d >= 25) {
        uy &= 0x80000000u;
    } else if (d >= 2) {
        uy &= ~0u << (d - 1);
    }
    return eefp::addss(eefp::from_bits(ux), eefp::from_bits(uy));
}

// Four lanes of eefp::mulss / ee_add at once, each lane the same bits (and flags) as the scalar
// operation on it: the packed instructions round and flush lane by lane as the scalar ones do, the
// first operand stays the destination (a NaN in both keeps the first one's payload), and the
// alignment masks are integer work. Only the product and the sum are asm statements.
namespace eefp {
inline __m128 mulps(__m128 a, __m128 b) {
    asm volatile("mulps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
inline __m128 addps(__m128 a, __m128 b) {
    asm volatile("addps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
// cvtsi2ss of four lanes, each rounded in the mode in force as the scalar conversion rounds it.
inline __m128 cvtdq2ps(__m128i i) {
    __m128 r;
    asm volatile("cvtdq2ps %1, %0" : "=x"(r) : "x"(i));
    return r;
}
}  // namespace eefp

inline __m128 ee_add4(__m128 a, __m128 b) {
    const __m128i ua = _mm_castps_si128(a);
    const __m128i ub = _mm_castps_si128(b);
    // Exponent fields in place (bits 23..30): their difference is the alignment distance times
    // 2^23, and its sign says which operand is x (the larger exponent; a tie keeps the order).
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i ea = _mm_and_si128(ua, exponent);
    const __m128i eb = _mm_and_si128(ub, exponent);
    const __m128i diff = _mm_sub_epi32(ea, eb);
    const __m128i swap = _mm_srai_epi32(diff, 31);
    const __m128i exchange = _mm_and_si128(_mm_xor_si128(ua, ub), swap);
    const __m128i ux = _mm_xor_si128(ua, exchange);
    const __m128i uy = _mm_xor_si128(ub, exchange);
    const __m128i d = _mm_sub_epi32(_mm_xor_si128(diff, swap), swap);
    // The kept bits of y are ~0 << k: k = 0 for d below 2, d - 1 for d in 2..24, and 31 (the sign
    // alone) from 25 on. With c = k + 1 in the exponent field, c = max(min(d, 32), 1 or 32 past
    // 24); the 16-bit min and max compare the upper halves (the lower halves are zero, the upper
    // ones non-negative). -(2^k) as a float (exact, no flags: -2^31 fits) truncates to the mask.
    const __m128i beyond = _mm_cmpgt_epi32(d, _mm_set1_epi32(24 << 23));
    const __m128i floor = _mm_add_epi32(_mm_and_si128(beyond, _mm_set1_epi32(31 << 23)), _mm_set1_epi32(1 << 23));
    const __m128i c = _mm_max_epi16(_mm_min_epi16(d, _mm_set1_epi32(32 << 23)), floor);
    const __m128i mask =
        _mm_cvttps_epi32(_mm_castsi128_ps(_mm_add_epi32(c, _mm_set1_epi32(static_cast<int>(0xBF000000u)))));
    // A zero (or denormal) y, the smaller exponent field zero, is added as +0.
    const __m128i y_zero = _mm_cmpeq_epi32(_mm_min_epi16(ea, eb), _mm_setzero_si128());
    return eefp::addps(_mm_castsi128_ps(ux), _mm_castsi128_ps(_mm_andnot_si128(y_zero, _mm_and_si128(uy, mask))));
}

// The row vector v times the 4x4 matrix m (16 floats, row after row), all four columns at once:
// lane c is ee_add(ee_add(v0 m[c], v1 m[4+c]), v2 m[8+c]), then ee_add(v3 m[12+c], that).
inline __m128 ee_row_times_matrix(const float* v, const float* m) {
    const __m128 first = ee_add4(ee_add4(eefp::mulps(_mm_set1_ps(v[0]), _mm_loadu_ps(m)),
                                         eefp::mulps(_mm_set1_ps(v[1]), _mm_loadu_ps(m + 4))),
                                 eefp::mulps(_mm_set1_ps(v[2]), _mm_loadu_ps(m + 8)));
    return ee_add4(eefp::mulps(_mm_set1_ps(v[3]), _mm_loadu_ps(m + 12)), first);
}

// The EE negation: the sign bit flipped, nothing else (a NaN or denormal keeps its other bits).
inline float ee_neg(float a) { return eefp::from_bits(eefp::bits(a) ^ 0x80000000u); }
inline float ee_sub(float a, float b) { return ee_add(a, ee_neg(b)); }

// a / b rounded to nearest (the EE divider rounds to nearest whatever the mode).
inline float ee_div(float a, float b) { return eefp::divss_nearest(a, b); }

// ee_div, except that a zero divisor gives the largest finite float signed by the operands.
inline float ee_div_safe(float a, float b) {
    if (b == 0.0f) {
        const std::uint32_t sign = (eefp::bits(a) ^ eefp::bits(b)) & 0x80000000u;
        return eefp::from_bits(0x7F7FFFFFu | sign);
    }
    return ee_div(a, b);
}

// One double operation, or one conversion to float, rounded to nearest.
double ee_dadd(double a, double b);
double ee_dsub(double a, double b);
double ee_dmul(double a, double b);
double ee_ddiv(double a, double b);
float ee_d2f(double x);

// Truncating conversions with saturation; NaN gives 0.
std::int32_t d2i_sat(double x);

inline std::int32_t f2i_sat(float x) {
    if (x != x) return 0;
    if (x >= 2147483648.0f) return 2147483647;
    if (x <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(x);
}

// 12.4 fixed point: f2i_sat of x * 16, the product rounded in the mode in force.
inline std::int32_t f2i_fixed4(float x) { return f2i_sat(eefp::mulss(x, 16.0f)); }

// f2i_fixed4 of four lanes. The range tests are integer tests on the bits, and a lane at or beyond
// 2^31 in magnitude (NaN among them) is saturated without reaching the conversion, so the packed
// conversion raises only what the scalar one raises on the lanes it converts. The product has
// quietened any signalling NaN, as the scalar product does before the scalar tests.
inline __m128i f2i_fixed4x4(__m128 x) {
    const __m128i u = _mm_castps_si128(eefp::mulps(x, _mm_set1_ps(16.0f)));
    const __m128i magnitude = _mm_and_si128(u, _mm_set1_epi32(0x7FFFFFFF));
    const __m128i nan = _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x7F800000));
    const __m128i beyond = _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x4EFFFFFF));  // |x| >= 2^31
    const __m128i inside = _mm_cvttps_epi32(_mm_castsi128_ps(_mm_andnot_si128(beyond, u)));
    // 0x7FFFFFFF for a positive lane, 0x80000000 for a negative one.
    const __m128i saturated = _mm_xor_si128(_mm_set1_epi32(0x7FFFFFFF), _mm_srai_epi32(u, 31));
    return _mm_andnot_si128(nan, _mm_or_si128(_mm_and_si128(beyond, saturated), _mm_andnot_si128(beyond, inside)));
}

}  // namespace mr

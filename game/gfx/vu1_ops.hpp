#pragma once
// Lane-wise VU1 arithmetic on SSE registers, shared by the interpreters, the native program 7 and
// the translated programs so that all compute the same bits. Each operation is one SSE instruction (or a fixed sequence) on
// run-time values, rounded in the mode in force (the caller's EE mode); nothing is fused.

#include <cstdint>
#include <emmintrin.h>

#include "game/gfx/vif1_vu1.hpp"

namespace mr::vu {

inline __m128 load(const Vif1Vu1::Qword& q) {
    return _mm_load_ps(reinterpret_cast<const float*>(q.w.data()));
}
inline void store(Vif1Vu1::Qword& q, __m128 v) { _mm_store_ps(reinterpret_cast<float*>(q.w.data()), v); }

// All-ones lanes for a destination mask (bit 3 x, bit 2 y, bit 1 z, bit 0 w).
inline __m128 lane_mask(unsigned mask) {
    return _mm_castsi128_ps(_mm_set_epi32(-static_cast<int>(mask & 1), -static_cast<int>((mask >> 1) & 1),
                                          -static_cast<int>((mask >> 2) & 1),
                                          -static_cast<int>((mask >> 3) & 1)));
}
// The same from a table: one load, for masks known only at run time.
struct LaneMasks {
    alignas(16) std::uint32_t m[16][4];
    constexpr LaneMasks() : m{} {
        for (unsigned k = 0; k < 16; ++k)
            for (unsigned c = 0; c < 4; ++c) m[k][c] = (k >> (3 - c)) & 1 ? 0xFFFFFFFFu : 0;
    }
};
inline constexpr LaneMasks kLaneMasks;
inline __m128 lanes(unsigned mask) { return _mm_load_ps(reinterpret_cast<const float*>(kLaneMasks.m[mask & 15])); }

inline __m128 select(__m128 m, __m128 if_set, __m128 if_clear) {
    return _mm_or_ps(_mm_and_ps(m, if_set), _mm_andnot_ps(m, if_clear));
}

// The arithmetic of the upper instructions, a = VF[fs], b = the ft operand (a register, one broadcast
// lane, Q or I), acc = ACC. The operand order is part of the result: with two NaN operands x86
// returns the first one. The compiler treats addition and multiplication as commutative and may
// swap intrinsic operands, so those are asm statements with the order written out (never volatile:
// they are pure within the mode in force). The source operand may stay in memory ("xm": an __m128
// there is 16-byte aligned, as the SSE forms need), which spares a load into a register where
// the compiler has spilled a value, such as the matrices the translations hold for a whole run.
inline __m128 add(__m128 a, __m128 b) {
    asm("addps %1, %0" : "+x"(b) : "xm"(a));
    return b;
}
inline __m128 sub(__m128 a, __m128 b) {
    asm("subps %1, %0" : "+x"(a) : "xm"(b));
    return a;
}
inline __m128 mul(__m128 a, __m128 b) {
    asm("mulps %1, %0" : "+x"(b) : "xm"(a));
    return b;
}
// ACC + a b and ACC - a b: the product is rounded first.
inline __m128 madd(__m128 acc, __m128 a, __m128 b) {
    asm("mulps %1, %0" : "+x"(a) : "xm"(b));
    asm("addps %1, %0" : "+x"(a) : "xm"(acc));
    return a;
}
inline __m128 msub(__m128 acc, __m128 a, __m128 b) {
    asm("mulps %1, %0" : "+x"(a) : "xm"(b));
    asm("subps %1, %0" : "+x"(acc) : "xm"(a));
    return acc;
}
// OPMULA's product: x = b.z a.y, y = b.x a.z, z = b.y a.x (w is not written by either form).
inline __m128 outer(__m128 a, __m128 b) {
    __m128 p = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    asm("mulps %1, %0" : "+x"(p) : "xm"(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1))));
    return p;
}
inline __m128 opmsub(__m128 acc, __m128 a, __m128 b) { return sub(acc, outer(a, b)); }

// maxNum and minNum: a NaN operand gives the other operand (b's NaN loses first); of two zeros the
// maximum is +0 and the minimum -0.
// maxps(x, y) gives y where either is NaN or both are zeros, so with m1 = maxps(a, b) and
// m2 = maxps(b, a): where b is NaN m2 is a; where only a is NaN m1 is b (m1 AND all-ones); else
// m1 AND m2 is the larger one, +0 of two zeros (OR and -0 for the minimum).
inline __m128 vmax(__m128 a, __m128 b) {
    const __m128 m1 = _mm_max_ps(a, b), m2 = _mm_max_ps(b, a);
    const __m128 r = _mm_and_ps(m1, _mm_or_ps(m2, _mm_cmpunord_ps(a, a)));
    return select(_mm_cmpunord_ps(b, b), m2, r);
}
inline __m128 vmin(__m128 a, __m128 b) {
    const __m128 m1 = _mm_min_ps(a, b), m2 = _mm_min_ps(b, a);
    const __m128 r = _mm_or_ps(m1, _mm_andnot_ps(_mm_cmpunord_ps(a, a), m2));
    return select(_mm_cmpunord_ps(b, b), m2, r);
}

// The two forms the model programs use, one instruction each. MAX against VF00.x: maxNum against
// +0, which maxps gives as it is, since where a is NaN or both are zeros it returns its second
// operand, the +0. MINI against I when I is neither NaN nor a zero: minps then returns its second
// operand only where a is NaN, as minNum does (with b = +0, minps(-0, +0) would give +0, not -0).
inline __m128 vmax_zero(__m128 a) { return _mm_max_ps(a, _mm_setzero_ps()); }
inline __m128 vmin_ordinary(__m128 a, float b) {
    const __m128 bv = _mm_set1_ps(b);
    if (b == b && b != 0.0f) [[likely]]
        return _mm_min_ps(a, bv);
    return vmin(a, bv);
}

// FTOI: v = scale x a; NaN 0, v >= 2^31 0x7FFFFFFF, v <= -2^31 0x80000000, else truncated.
inline __m128 ftoi(__m128 a, float scale) {
    const __m128 v = _mm_mul_ps(_mm_set1_ps(scale), a);
    __m128i r = _mm_cvttps_epi32(v);  // 0x80000000 for NaN and out of range
    // Where v >= 2^31 the conversion gave 0x80000000: flipping every bit makes it 0x7FFFFFFF.
    const __m128 high = _mm_cmpge_ps(v, _mm_set1_ps(2147483648.0f));
    r = _mm_xor_si128(r, _mm_castps_si128(high));
    const __m128 ordered = _mm_cmpord_ps(v, v);
    return _mm_and_ps(ordered, _mm_castsi128_ps(r));
}

// ITOF: scale x (the lane's bits as a signed integer, converted).
inline __m128 itof(__m128 a, float scale) {
    return _mm_mul_ps(_mm_set1_ps(scale), _mm_cvtepi32_ps(_mm_castps_si128(a)));
}

// The root of SQRT and RSQRT: of the magnitude, rounded in the mode in force.
inline float sqrt_abs(float a) {
    __m128 v = _mm_and_ps(_mm_set_ss(a), _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    asm volatile("sqrtss %0, %0" : "+x"(v));
    return _mm_cvtss_f32(v);
}

inline __m128 abs(__m128 a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }

// MAC flags of a result for the lanes of mask: Z (bits 3..0) and S (bits 7..4), x in the high bit.
inline std::uint16_t mac_flags(__m128 r, unsigned mask) {
    // movemask puts lane 0 in bit 0; the flag layout has x in bit 3, so the lanes are reversed first.
    const __m128 reversed = _mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 1, 2, 3));
    const unsigned zero = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(reversed, _mm_setzero_ps())));
    const unsigned sign = static_cast<unsigned>(_mm_movemask_ps(reversed));
    return static_cast<std::uint16_t>((zero | sign << 4) & (mask | mask << 4));
}

}  // namespace mr::vu

// A slow integer model of single-precision arithmetic for the maths tests: exact sums, products
// and quotients rounded toward zero or to nearest even, denormal operands read as zero and denormal
// results flushed, plus the EE operand alignment. It shares no code with the host arithmetic under
// test, which runs on SSE under MXCSR control.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

namespace mr::test {

enum class Round { Chop, Nearest };

inline std::uint32_t sf_bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float sf_float(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

namespace sfdetail {
using u128 = unsigned __int128;
using i128 = __int128;

inline int top_bit(u128 v) {
    int p = -1;
    while (v != 0) {
        v >>= 1;
        ++p;
    }
    return p;
}

// Packs sign * (mag + sticky) * 2^(e - 150) into a float with 24-bit significand.
inline std::uint32_t pack(bool neg, u128 mag, int e, bool sticky, Round mode) {
    const std::uint32_t sign = neg ? 0x80000000u : 0u;
    if (mag == 0) return sign;
    const int p = top_bit(mag);
    std::uint64_t m;
    int E;
    bool guard = false, lower = sticky;
    if (p > 23) {
        const int s = p - 23;
        m = static_cast<std::uint64_t>(mag >> s);
        guard = ((mag >> (s - 1)) & 1) != 0;
        if (s > 1 && (mag & ((u128(1) << (s - 1)) - 1)) != 0) lower = true;
        E = e + s;
    } else {
        m = static_cast<std::uint64_t>(mag << (23 - p));
        E = e - (23 - p);
    }
    if (mode == Round::Nearest && guard && (lower || (m & 1))) {
        ++m;
        if (m == (1u << 24)) {
            m >>= 1;
            ++E;
        }
    }
    if (E <= 0) return sign;  // flushed
    if (E >= 255) return sign | (mode == Round::Chop ? 0x7F7FFFFFu : 0x7F800000u);
    return sign | (static_cast<std::uint32_t>(E) << 23) | (static_cast<std::uint32_t>(m) & 0x7FFFFFu);
}

struct Parts {
    bool neg;
    int e;  // biased exponent, 0 for zero (denormals read as zero)
    std::uint64_t m;
};
inline Parts parts(std::uint32_t u) {
    Parts p{(u >> 31) != 0, static_cast<int>((u >> 23) & 0xFF), 0};
    if (p.e != 0) p.m = (u & 0x7FFFFFu) | 0x800000u;
    return p;
}
}  // namespace sfdetail

inline float sf_add(float a, float b, Round mode) {
    using namespace sfdetail;
    Parts x = parts(sf_bits(a)), y = parts(sf_bits(b));
    if (x.e < y.e) std::swap(x, y);
    if (y.e == 0) {
        if (x.e == 0) return sf_float(x.neg && y.neg ? 0x80000000u : 0u);
        return sf_float((x.neg ? 0x80000000u : 0u) | (static_cast<std::uint32_t>(x.e) << 23) |
                        static_cast<std::uint32_t>(x.m & 0x7FFFFF));
    }
    int d = x.e - y.e;
    i128 X, Y;
    int scale;
    if (d <= 40) {
        X = i128(x.m) << d;
        Y = i128(y.m);
        scale = y.e;
    } else {  // y lies wholly below every bit that can matter: keep it as a sticky unit
        X = i128(x.m) << 40;
        Y = 1;
        scale = x.e - 40;
    }
    const i128 sum = (x.neg ? -X : X) + (y.neg ? -Y : Y);
    if (sum == 0) return 0.0f;
    const bool neg = sum < 0;
    return sf_float(pack(neg, static_cast<u128>(neg ? -sum : sum), scale, false, mode));
}

inline float sf_mul(float a, float b, Round mode) {
    using namespace sfdetail;
    const Parts x = parts(sf_bits(a)), y = parts(sf_bits(b));
    const bool neg = x.neg != y.neg;
    if (x.e == 0 || y.e == 0) return sf_float(neg ? 0x80000000u : 0u);
    return sf_float(pack(neg, u128(x.m) * y.m, x.e + y.e - 150, false, mode));
}

inline float sf_div(float a, float b, Round mode) {
    using namespace sfdetail;
    const Parts x = parts(sf_bits(a)), y = parts(sf_bits(b));
    const bool neg = x.neg != y.neg;
    if (x.e == 0) return sf_float(neg ? 0x80000000u : 0u);
    if (y.e == 0) return sf_float((neg ? 0x80000000u : 0u) | 0x7F800000u);
    const u128 num = u128(x.m) << 60;
    return sf_float(pack(neg, num / y.m, x.e - y.e + 90, num % y.m != 0, mode));
}

// The EE addition as defined: align, then one chopped sum.
inline float sf_ee_add(float a, float b) {
    const std::uint32_t ua = sf_bits(a), ub = sf_bits(b);
    const int ea = (ua >> 23) & 0xFF, eb = (ub >> 23) & 0xFF;
    std::uint32_t x = ua, y = ub;
    if (ea < eb) std::swap(x, y);
    const int ex = (x >> 23) & 0xFF, ey = (y >> 23) & 0xFF;
    if (ey == 0) {
        y = 0;
    } else if (ex - ey >= 25) {
        y &= 0x80000000u;
    } else if (ex - ey >= 2) {
        y &= ~0u << (ex - ey - 1);
    }
    return sf_add(sf_float(x), sf_float(y), Round::Chop);
}

// Arithmetic in the EE mode as the maths library uses it: EE sums, chopped products, nearest
// quotients (ee_div) or chopped ones (plain division).
struct Ee {
    float v;
    Ee(float f) : v(f) {}  // NOLINT(google-explicit-constructor)
    static Ee bits(std::uint32_t u) { return Ee(sf_float(u)); }
    std::uint32_t u() const { return sf_bits(v); }
};
inline Ee operator+(Ee a, Ee b) { return sf_ee_add(a.v, b.v); }
inline Ee operator-(Ee a) { return sf_float(sf_bits(a.v) ^ 0x80000000u); }
inline Ee operator-(Ee a, Ee b) { return sf_ee_add(a.v, (-b).v); }
inline Ee operator*(Ee a, Ee b) { return sf_mul(a.v, b.v, Round::Chop); }
inline Ee ee_div_ref(Ee a, Ee b) { return sf_div(a.v, b.v, Round::Nearest); }

// Plain single-precision arithmetic rounded toward zero.
struct Chop {
    float v;
    Chop(float f) : v(f) {}  // NOLINT(google-explicit-constructor)
    static Chop bits(std::uint32_t u) { return Chop(sf_float(u)); }
    std::uint32_t u() const { return sf_bits(v); }
};
inline Chop operator+(Chop a, Chop b) { return sf_add(a.v, b.v, Round::Chop); }
inline Chop operator-(Chop a) { return sf_float(sf_bits(a.v) ^ 0x80000000u); }
inline Chop operator-(Chop a, Chop b) { return sf_add(a.v, (-b).v, Round::Chop); }
inline Chop operator*(Chop a, Chop b) { return sf_mul(a.v, b.v, Round::Chop); }
inline Chop operator/(Chop a, Chop b) { return sf_div(a.v, b.v, Round::Chop); }

}  // namespace mr::test

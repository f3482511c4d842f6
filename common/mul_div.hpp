#pragma once
// Integer scaling as the system's MulDiv does it, for DPI-scaled layouts measured off Windows too.

#include <cstdlib>

namespace mr {

// a x b / c in 64 bits, rounding halves away from zero. -1 when c is 0.
inline int mul_div(int a, int b, int c) {
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const long long ap = std::llabs(p), ac = std::llabs(static_cast<long long>(c));
    const long long q = (ap + ac / 2) / ac;
    return static_cast<int>(negative ? -q : q);
}

}  // namespace mr

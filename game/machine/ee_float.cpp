/*
 * Forwards each double step to its nearest-rounding helper and narrows doubles to 32-bit integers.
 */
#include "game/machine/ee_float.hpp"

namespace mr {

double ee_dadd(double a, double b) { return eefp::addsd_nearest(a, b); }

double ee_dsub(double a, double b) { return eefp::subsd_nearest(a, b); }

double ee_dmul(double a, double b) { return eefp::mulsd_nearest(a, b); }

double ee_ddiv(double a, double b) { return eefp::divsd_nearest(a, b); }

float ee_d2f(double x) { return eefp::cvtsd2ss_nearest(x); }

std::int32_t d2i_sat(double x) {
    if (x != x) return 0;
    // Values at or past either limit must return before the cast, which is undefined beyond them.
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(x);
}

}  // namespace mr

/*
 * Runs double-precision arithmetic and the narrowing to float inside eefp::round_nearest, and
 * converts doubles to integers with saturation.
 */
#include "game/host/ee_float.hpp"

namespace mr {

double ee_dadd(double a, double b) {
  return eefp::round_nearest([=] { return eefp::addsd(a, b); });
}

double ee_dsub(double a, double b) {
  return eefp::round_nearest([=] { return eefp::subsd(a, b); });
}

double ee_dmul(double a, double b) {
  return eefp::round_nearest([=] { return eefp::mulsd(a, b); });
}

double ee_ddiv(double a, double b) {
  return eefp::round_nearest([=] { return eefp::divsd(a, b); });
}

float ee_d2f(double x) {
  return eefp::round_nearest([=] { return eefp::cvtsd2ss(x); });
}

// NaN gives 0 and values outside the int32 range give its nearer end, because casting them would
// be undefined; -2.7 truncates to -2.
std::int32_t d2i_sat(double x) {
  if (x != x) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(x);
}

}  // namespace mr

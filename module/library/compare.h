// Comparisons within an absolute tolerance. Every comparison in which a floating-point number
// takes part goes through these, so that rounding noise never decides a trade.
#ifndef BRINDLEMOXIE_MODULE_LIBRARY_COMPARE_H_
#define BRINDLEMOXIE_MODULE_LIBRARY_COMPARE_H_

#include <cstdint>

namespace brindlemoxie {

// Absolute, not scaled by the operands: prices near 1e9 are a neighbouring double apart.
inline constexpr double kTolerance = 1e-7;

// The tolerance is used here and in IsLessEqualDifference alone. A NaN makes both false.
constexpr bool IsZero(double x) { return -kTolerance < x && x < kTolerance; }
constexpr bool IsNegative(double x) { return x < -kTolerance; }

constexpr bool IsEqual(double a, double b) { return IsZero(a - b); }
constexpr bool IsEqual(std::int32_t i, double b) { return IsZero(static_cast<double>(i) - b); }
constexpr bool IsLess(double a, double b) { return IsNegative(a - b); }
constexpr bool IsLess(std::int32_t i, double b) { return IsNegative(static_cast<double>(i) - b); }
// IsEqual || IsLess in one test of the difference, without a branch: below the tolerance, but
// not at exactly minus the tolerance, which neither takes.
constexpr bool IsLessEqualDifference(double d) {
  return static_cast<bool>((d < kTolerance) & (d != -kTolerance));
}
constexpr bool IsLessEqual(double a, double b) { return IsLessEqualDifference(a - b); }
constexpr bool IsLessEqual(std::int32_t i, double b) {
  return IsLessEqualDifference(static_cast<double>(i) - b);
}
constexpr bool IsGreater(double a, double b) { return !IsLessEqual(a, b); }
constexpr bool IsGreaterEqual(double a, double b) { return !IsLess(a, b); }
constexpr bool IsNotEqual(double a, double b) { return !IsEqual(a, b); }

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_LIBRARY_COMPARE_H_

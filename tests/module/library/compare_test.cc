/*
 * Checks the tolerance comparisons through the difference d = a - b, with a tolerance of 1e-7 on
 * either side. ExpectRow runs the six two-argument functions on one pair and holds the answers
 * against a Row, so a case in the table only has to name the zone its difference falls into. The
 * later tests cover the rounding of d, the one-argument IsZero and IsNegative, integer left
 * operands, and values compared with themselves. No state passes between the tests, so their order
 * is free.
 */
#include "module/library/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The truth of every comparison for one difference a - b, one row of the comparison table.
struct Row {
  // The rows below keep four relations: lessEqual is less or equal, greater negates lessEqual,
  // greaterEqual negates less, and notEqual negates equal. A new row has to keep them too.
  bool equal;
  bool less;
  bool lessEqual;
  bool greater;
  bool greaterEqual;
  bool notEqual;
};
constexpr Row kBelow{false, true, true, false, false, true};         // d < -1e-7
// At this bound d is neither less nor equal, so lessEqual is false and greater is true although a
// lies below b.
constexpr Row kAtLowerBound{false, false, false, true, true, true};  // d = -1e-7 exactly
constexpr Row kWithin{true, false, true, false, true, false};        // -1e-7 < d < 1e-7
constexpr Row kAbove{false, false, false, true, true, true};         // d >= 1e-7
// NaN fails both the less and the equal test, so the negated answers come out true and the row
// equals kAbove.
constexpr Row kNotANumber{false, false, false, true, true, true};

struct Case {
  double a;
  double b;
  Row row;
};

void ExpectRow(double a, double b, const Row& row) {
  SCOPED_TRACE(testing::Message() << "a " << test::Describe(a) << ", b " << test::Describe(b));
  EXPECT_EQ(IsEqual(a, b), row.equal);
  EXPECT_EQ(IsLess(a, b), row.less);
  EXPECT_EQ(IsLessEqual(a, b), row.lessEqual);
  EXPECT_EQ(IsGreater(a, b), row.greater);
  EXPECT_EQ(IsGreaterEqual(a, b), row.greaterEqual);
  EXPECT_EQ(IsNotEqual(a, b), row.notEqual);
}

TEST(Compare, EveryFunctionFollowsTheTableOfTheDifference) {
  // One representable step to either side of a bound is the tightest probe there is: it tells <
  // from <= and would show a bound that moved by a single bit.
  const double below = std::nextafter(-1e-7, -kInf);
  const double justInsideLow = std::nextafter(-1e-7, 0.0);
  const double justInsideHigh = std::nextafter(1e-7, 0.0);
  const double justAbove = std::nextafter(1e-7, kInf);
  const Case cases[] = {
      // Differences built against 0, so that d is exactly a.
      {-1.0, 0.0, kBelow},
      {below, 0.0, kBelow},
      {-1e-7, 0.0, kAtLowerBound},
      {justInsideLow, 0.0, kWithin},
      {-5e-8, 0.0, kWithin},
      {-0.0, 0.0, kWithin},
      {0.0, 0.0, kWithin},
      {5e-8, 0.0, kWithin},
      {justInsideHigh, 0.0, kWithin},
      {1e-7, 0.0, kAbove},
      {justAbove, 0.0, kAbove},
      {1.0, 0.0, kAbove},
      // The same boundaries with the difference taken the other way.
      {0.0, 1e-7, kAtLowerBound},
      {0.0, -1e-7, kAbove},
      {0.0, justInsideHigh, kWithin},
      // Infinite differences fall into the outer rows; undefined ones into the last.
      {-kInf, 0.0, kBelow},
      {0.0, kInf, kBelow},
      {kInf, 0.0, kAbove},
      {1e308, -1e308, kAbove},
      {-1e308, 1e308, kBelow},
      {kInf, kInf, kNotANumber},
      {-kInf, -kInf, kNotANumber},
      {kNaN, 0.0, kNotANumber},
      {0.0, kNaN, kNotANumber},
      {kNaN, kNaN, kNotANumber},
      // The edge cases of ordinary prices.
      {1.0, 1.0 + 5e-8, kWithin},
      {1.0 + 5e-8, 1.0, kWithin},
      {100.25, 100.25, kWithin},
      // Near 1e9 two neighbouring doubles are 1.19e-7 apart: never equal.
      {1e9, std::nextafter(1e9, kInf), kBelow},
      {std::nextafter(1e9, kInf), 1e9, kAbove},
  };
  for (const Case& c : cases) ExpectRow(c.a, c.b, c.row);
}

TEST(Compare, TheDifferenceIsRoundedToDoubleBeforeItIsTested) {
  // Exactly, a - b lies a hair below 1e-7; rounded to double it is 1e-7 and no longer equal.
  const double ulp = std::ldexp(1.0, -76);
  // 1e-7 lies between 2^-24 and 2^-23, where neighbouring doubles are 2^-76 apart. The test stops
  // here if that spacing does not hold, since a and b are built from it.
  ASSERT_EQ(std::nextafter(1e-7, 0.0), 1e-7 - ulp);
  const double a = 1e-7 - ulp;
  // This makes a - b equal to 1e-7 minus half a step plus 2^-100. The tiny extra term puts it just
  // past the midpoint, so it rounds up to 1e-7 without depending on how a tie is broken.
  const double b = -(ulp / 2 + std::ldexp(1.0, -100));
  ASSERT_EQ(a - b, 1e-7);
  ExpectRow(a, b, kAbove);
}

TEST(Compare, ZeroAndNegativeExcludeTheirBounds) {
  EXPECT_FALSE(IsZero(1e-7));
  EXPECT_FALSE(IsZero(-1e-7));
  EXPECT_TRUE(IsZero(std::nextafter(1e-7, 0.0)));
  EXPECT_TRUE(IsZero(std::nextafter(-1e-7, 0.0)));
  EXPECT_TRUE(IsZero(-0.0));
  EXPECT_FALSE(IsZero(kNaN));
  EXPECT_FALSE(IsZero(kInf));

  // Exactly -1e-7 is neither zero nor negative, because both functions leave the bound out.
  EXPECT_FALSE(IsNegative(-1e-7));
  EXPECT_TRUE(IsNegative(std::nextafter(-1e-7, -kInf)));
  EXPECT_FALSE(IsNegative(0.0));
  EXPECT_FALSE(IsNegative(-5e-8));
  EXPECT_TRUE(IsNegative(-kInf));
  EXPECT_FALSE(IsNegative(kNaN));
}

// Here d is i - b. Each int32 value has an exact double, so 16777217 against 16777216.0 gives d =
// 1 and INT32_MAX against 2147483646.0 gives 1 as well, neither of them 0.
TEST(Compare, IntegerFormsConvertTheIntegerExactly) {
  struct IntCase {
    std::int32_t i;
    double b;
    bool equal;
    bool less;
    bool lessEqual;
  };
  const IntCase cases[] = {
      {0, 0.0, true, false, true},
      {0, 5e-8, true, false, true},
      {0, -5e-8, true, false, true},
      {0, 1e-7, false, false, false},  // d = -1e-7 exactly
      {0, -1e-7, false, false, false},
      {0, std::nextafter(1e-7, 1.0), false, true, true},
      {19, 19.0, true, false, true},
      {20, 19.0, false, false, false},
      {18, 19.0, false, true, true},
      {2, 4.0, false, true, true},
      {1, 0.5, false, false, false},
      {4, 4.0, true, false, true},
      {-1, -1.0, true, false, true},
      // A float conversion would turn 16777217 into 16777216.
      {16777217, 16777216.0, false, false, false},
      {16777217, 16777217.0, true, false, true},
      {INT32_MAX, 2147483647.0, true, false, true},
      {INT32_MAX, 2147483646.0, false, false, false},
      {INT32_MIN, -2147483648.0, true, false, true},
      {INT32_MIN, -2147483647.0, false, true, true},
      {0, kInf, false, true, true},
      {0, -kInf, false, false, false},
      {0, kNaN, false, false, false},
      {5, kNaN, false, false, false},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "i " << c.i << ", b " << test::Describe(c.b));
    EXPECT_EQ(IsEqual(c.i, c.b), c.equal);
    EXPECT_EQ(IsLess(c.i, c.b), c.less);
    EXPECT_EQ(IsLessEqual(c.i, c.b), c.lessEqual);
  }
}

// For a finite x, x - x is exactly 0, from the smallest denormal to the largest double. An
// infinity would not fit this list: inf - inf is NaN, which counts as not equal.
TEST(Compare, NotEqualIsFalseForEveryFiniteValueAgainstItself) {
  for (const double x : {0.0, -0.0, 1e-300, -1e-7, 1e-7, 3.14159, -2.5e9, 1.7976931348623157e308,
                         std::numeric_limits<double>::denorm_min()}) {
    SCOPED_TRACE(test::Describe(x));
    EXPECT_FALSE(IsNotEqual(x, x));
    EXPECT_TRUE(IsNotEqual(x, kNaN));
    EXPECT_TRUE(IsNotEqual(kNaN, x));
  }
}

}  // namespace
}  // namespace brindlemoxie

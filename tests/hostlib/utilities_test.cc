// Text, IntPart, IIF, IIFString and InvalidNumeric: the values the system stores, compares and
// writes to the chart.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hostlib/host.h"
#include "tests/hostlib/host_fixture.h"

namespace brindlemoxie::host {
namespace {

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TextCase {
  double x;
  const char* text;
};

// Each case goes through FormatNumber, Text and AppendNumber, so the three must agree to the last
// character. The layout depends on the magnitude alone: -1e-4 stays fixed just as 1e-4 does, and a
// minus sign is only put in front.
TEST(TextTest, WritesTheShortestTextWithoutExponentInsideTheFixedRange) {
  const TextCase cases[] = {
      {3852, "3852"},
      {0.5, "0.5"},
      {1000000, "1000000"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {4123.45, "4123.45"},
      {1234567.125, "1234567.125"},
      // The edges of the fixed range: 1e-4 is inside, 1e16 outside.
      {1e-4, "0.0001"},
      {-1e-4, "-0.0001"},
      {0.00012345678901234567, "0.00012345678901234567"},
      {9.999999999999999e-5, "9.999999999999999e-05"},
      {9999999999999998, "9999999999999998"},
      {1e16, "1e+16"},
      {-1e16, "-1e+16"},
      {1.2345678901234568e17, "1.2345678901234568e+17"},
      {1e-5, "1e-05"},
      {kMax, "1.7976931348623157e+308"},
      {-kMax, "-1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      // Zero is outside the plain range, like every other magnitude below 1e-4.
      {0.0, "0"},
      {-0.0, "-0"},
      {kNaN, "nan"},
      {-kNaN, "-nan"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  TestHost host({DayBar(20240102, 1, 1, 1, 1)});
  for (const TextCase& c : cases) {
    // Comparing text keeps apart what comparing numbers can't: 0.0 == -0.0 is true, and a NaN
    // equals nothing, not even itself.
    EXPECT_EQ(FormatNumber(c.x), c.text) << "x = " << c.x;
    EXPECT_EQ(host.funcs().Text(c.x), c.text) << "x = " << c.x;
    // The string starts non-empty to show that AppendNumber adds at the end and keeps what is
    // already there.
    std::string appended = "x=";
    AppendNumber(appended, c.x);
    EXPECT_EQ(appended, std::string("x=") + c.text);
  }
}

TEST(TextTest, ReadsBackAsTheSameDouble) {
  std::vector<double> values = {1.0 / 3, 2.0 / 3 * 1e-4, 123456.789e3,  7e15 + 1,
                                0.1 * 3, 4e-300,         6.02214076e23, 1e-4 * (1 + 1e-15)};
  // Steps of 7.3 from 1e-6 to 1e18 give 28 values that cross both edges of the fixed range, with
  // ever different digits.
  for (double x = 1e-6; x < 1e18; x *= 7.3) values.push_back(x);
  for (const double x : values) {
    for (const double signedX : {x, -x}) {
      const std::string text = FormatNumber(signedX);
      double back = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
      ASSERT_EQ(error, std::errc()) << text;
      // std::from_chars reports success even when it stops early, so the end pointer must also
      // show that the whole text was read.
      EXPECT_EQ(end, text.data() + text.size()) << text;
      // This is exact equality with no tolerance: one digit too few in the text could read back as
      // a neighbouring double.
      EXPECT_EQ(back, signedX) << text;
      const double magnitude = std::fabs(signedX);
      const bool fixed = magnitude >= 1e-4 && magnitude < 1e16;
      EXPECT_EQ(text.find('e') == std::string::npos, fixed) << text;
    }
  }
}

// Numbers with few decimals take a shorter way to the same text as std::to_chars.
TEST(TextTest, FewDecimalsGiveTheSameTextAsTheGeneralForm) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // The list has values on both sides of 2^32 = 4294967296, and values with four places next to
  // ones with five, such as 9.9999 and 10.00005.
  std::vector<double> values = {0.0001,           0.00015,
                                0.0009999,        0.5,
                                0.9999,           1,
                                9.9999,           10.00005,
                                4294967295.0,     4294967295.9999,
                                4294967296.0,     4294967296.5,
                                4294967295.99995, 123.45675,
                                1e15 + 0.5};
  for (int i = 0; i < 200000; ++i) {
    // The whole number can pass 2^32, and the scale runs from 1 to 100000. For example, 1234567
    // with scale 1000 gives 1234.567.
    const auto whole = static_cast<double>(random() % 5000000000ULL);
    const double scale = std::pow(10.0, static_cast<double>(random() % 6));
    values.push_back(whole / scale);                         // a few places, or more
    // One step up to the next double turns a short decimal into one that usually needs 16 or 17
    // digits, though the two values are almost equal.
    values.push_back(std::nextafter(whole / scale, 1e300));  // a neighbour of one
    // The shift leaves 53 random bits, and 0x1p-53 brings them into [0, 1) before scaling.
    values.push_back(static_cast<double>(random() >> 11) * 0x1p-53 * scale);  // any digits
  }
  for (const double x : values) {
    for (const double signedX : {x, -x}) {
      char expected[64];
      const double magnitude = std::fabs(signedX);
      // The format is named because std::to_chars without one picks the shorter layout, which
      // would turn 1000000 into 1e+06.
      const auto format = magnitude >= 1e-4 && magnitude < 1e16 ? std::chars_format::fixed
                                                                : std::chars_format::scientific;
      const auto result = std::to_chars(expected, expected + sizeof expected, signedX, format);
      // std::to_chars writes no terminating zero, so the expected string ends at result.ptr.
      // ASSERT stops at the first mismatch rather than reporting up to 1.2 million, and hexfloat
      // shows the exact bits of the value.
      ASSERT_EQ(FormatNumber(signedX), std::string(expected, result.ptr))
          << std::hexfloat << signedX;
    }
  }
}

// The shortest form with many digits, in every binary exponent of the plain range, against
// std::to_chars: whole numbers past 2^53, places after up to three zeros, digits that round.
TEST(TextTest, ManyDigitsGiveTheSameTextAsTheGeneralForm) {
  std::mt19937_64 random(11);
  std::vector<double> values = {9007199254740992.0,     9007199254740994.0, 9999999999999998.0,
                                4294967296.0 * 3 + 0.5, 0.1 + 0.2,          1e15 + 0.25,
                                1e-4 * 3 + 1e-20,       2.0 / 3 * 1e-3,     123456789.98765432};
  // 2^-14 is about 6.1e-5 and 2^53 about 9.0e15, so the exponents reach slightly past both edges
  // of the fixed range.
  for (int exponent = -14; exponent <= 53; ++exponent) {
    for (int i = 0; i < 3000; ++i) {
      // The 52 random bits fill the fraction, giving a mantissa in [1, 2); ldexp then changes only
      // the exponent.
      const double mantissa = 1.0 + static_cast<double>(random() >> 12) * 0x1p-52;
      values.push_back(std::ldexp(mantissa, exponent));
      // These are the power of two itself (i = 0) and the 2999 doubles right above it, one step
      // apart.
      values.push_back(std::ldexp(1.0, exponent) * (1 + static_cast<double>(i) * 0x1p-52));
    }
  }
  for (const double x : values) {
    for (const double signedX : {x, -x}) {
      // Values that the outer exponents put outside the fixed range are skipped, since the
      // expected text below is always in fixed form.
      if (!(std::fabs(signedX) >= 1e-4 && std::fabs(signedX) < 1e16)) continue;
      char expected[64];
      const auto result =
          std::to_chars(expected, expected + sizeof expected, signedX, std::chars_format::fixed);
      std::string appended = "=";
      AppendNumber(appended, signedX);
      ASSERT_EQ(appended, "=" + std::string(expected, result.ptr)) << std::hexfloat << signedX;
    }
  }
}

// Truncation differs from rounding down for negatives: -3.7 gives -3, not -4. Beyond the int32
// range the result must stick at the nearest limit, because a plain C++ cast is undefined there;
// NaN gives 0.
TEST(IntPartTest, TruncatesTowardZeroAndSaturates) {
  constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
  const struct {
    double x;
    std::int32_t expected;
  } cases[] = {
      {3.7, 3},
      {-3.7, -3},
      {-0.5, 0},
      {7.0, 7},
      {kNaN, 0},
      {2147483646.9, 2147483646},
      {2147483647.5, kHighest},
      {3e9, kHighest},
      {kInf, kHighest},
      {-2147483647.9, -2147483647},
      {-2147483648.9, kLowest},
      {-3e9, kLowest},
      {-kInf, kLowest},
  };
  TestHost host({DayBar(20240102, 1, 1, 1, 1)});
  for (const auto& c : cases) EXPECT_EQ(host.funcs().IntPart(c.x), c.expected) << c.x;
}

TEST(UtilitiesTest, ChooseAndMarkerValues) {
  TestHost host({DayBar(20240102, 1, 1, 1, 1)});
  CSystemFuncs& funcs = host.funcs();
  EXPECT_EQ(funcs.IIF(true, 1.5, -2), 1.5);
  EXPECT_EQ(funcs.IIF(false, 1.5, -2), -2);
  EXPECT_EQ(funcs.IIFString(true, "True", "False"), "True");
  EXPECT_EQ(funcs.IIFString(false, "True", "False"), "False");
  // The marker is an ordinary finite double, so it can be found with ==. A NaN would fail the
  // comparison with itself below.
  EXPECT_EQ(funcs.InvalidNumeric(), kMax);
  EXPECT_EQ(funcs.InvalidNumeric(), funcs.InvalidNumeric());
}

}  // namespace
}  // namespace brindlemoxie::host

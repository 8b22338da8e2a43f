/*
 * Pins down ExpAverage as previous + 2 / (length + 1) * (price - previous), with bar 0 taking the
 * price as it is. AverageOn moves the harness to a bar, hands the price over as a series and
 * returns the new average, while the harness keeps the history between calls. Calls that build on
 * each other therefore share one harness and run in bar order, and a fresh harness starts a new
 * history. Most checks also read the "/v1" series under the call-site key, where the running
 * average is stored.
 */
#include "module/library/exp_average.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::HostHarness;
using test::StoredValues;

// ExpAverage on `bar` as the rules call it: the input handed over in an argument series.
double AverageOn(HostHarness& harness, std::int32_t bar, double price, double length,
                 const char* key = "/s9", const char* inputKey = "/s11") {
  // The bar is set before the input series is built, so that the price and the average both belong
  // to it.
  harness.SetBar(bar);
  const NumericSeries input(price, SeriesKey(inputKey), harness.data(), false);
  return ExpAverage(harness.funcs(), SeriesKey(key), input, length);
}

// Bar 0 takes no part in the smoothing, so even a length of -1, which makes length + 1 zero, or of
// NaN leaves the price untouched.
TEST(ExpAverage, OnTheFirstBarIsThePriceWhateverTheLength) {
  const double lengths[] = {0.0,  1.0,  19.0,  2.5,
                            -1.0, -3.0, 1e300, std::numeric_limits<double>::quiet_NaN()};
  for (const double length : lengths) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    HostHarness harness(5);
    EXPECT_SAME_DOUBLE(12.375, AverageOn(harness, 0, 12.375, length));
    EXPECT_SAME_DOUBLES(std::vector<double>{12.375}, StoredValues(harness.block(), "/s9/v1"));
  }
}

TEST(ExpAverage, SmoothsThePreviousAverageTowardsThePrice) {
  struct Case {
    double length;
    double previous;
    double price;
    double average;
  };
  // Length 19 gives 10 + 0.1 * (20 - 10) = 11. Length 0 overshoots to 10 + 2 * (12 - 10) = 14, and
  // length -3 has the factor 2 / -2 = -1, which moves away from the price to 8.
  const Case cases[] = {
      {19.0, 10.0, 20.0, 11.0},  // factor 0.1
      {0.0, 10.0, 12.0, 14.0},   // factor 2: past the price
      {1.0, 10.0, 12.0, 12.0},   // factor 1: the price
      {3.0, 10.0, 12.0, 11.0},   // factor 0.5
      {-3.0, 10.0, 12.0, 8.0},   // factor -1
      {19.0, 20.0, 10.0, 19.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "length " << c.length << ", previous " << c.previous << ", price " << c.price);
    HostHarness harness(5);
    // Bar 0 stores its price unchanged, which plants the chosen previous average for bar 1.
    AverageOn(harness, 0, c.previous, c.length);
    EXPECT_SAME_DOUBLE(c.average, AverageOn(harness, 1, c.price, c.length));
    EXPECT_SAME_DOUBLES((std::vector<double>{c.previous, c.average}),
                        StoredValues(harness.block(), "/s9/v1"));
  }
}

// The difference between price and average is exactly 0 here, so no factor can bring in a rounding
// error, even over 40 bars.
TEST(ExpAverage, AConstantInputGivesThatValueOnEveryBar) {
  for (const double length : {19.0, 2.5, 1.0, 0.5, 55.0}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    HostHarness harness(40);
    for (std::int32_t bar = 0; bar < 40; ++bar) {
      EXPECT_SAME_DOUBLE(3.7, AverageOn(harness, bar, 3.7, length)) << "bar " << bar;
    }
  }
}

// Being on bar 0 makes the price the start, not being the first call. On bar 3 the previous
// average reads as 0, so the result is 0 + 0.1 * 20 = 2.
TEST(ExpAverage, AFirstCallAfterTheFirstBarClimbsFromZero) {
  HostHarness harness(10);
  EXPECT_SAME_DOUBLE(2.0, AverageOn(harness, 3, 20.0, 19.0));
  EXPECT_SAME_DOUBLES((std::vector<double>{0.0, 0.0, 0.0, 2.0}),
                      StoredValues(harness.block(), "/s9/v1"));
  const double next = AverageOn(harness, 4, 20.0, 19.0);
  EXPECT_SAME_DOUBLE(2.0 + 2.0 / 20.0 * (20.0 - 2.0), next);
  EXPECT_LT(next, 20.0);
}

// Length 3 has the factor 0.5. Bars 3 to 5 repeat the 14 of bar 2, so bar 6 gets 14 + 0.5 * (20 -
// 14) = 17.
TEST(ExpAverage, SkippedBarsKeepTheLastAverageAndTheNextCallGoesOnFromIt) {
  HostHarness harness(10);
  AverageOn(harness, 0, 10.0, 3.0);
  AverageOn(harness, 1, 14.0, 3.0);  // 12
  AverageOn(harness, 2, 16.0, 3.0);  // 14
  EXPECT_SAME_DOUBLE(17.0, AverageOn(harness, 6, 20.0, 3.0));
  EXPECT_SAME_DOUBLES((std::vector<double>{10.0, 12.0, 14.0, 14.0, 14.0, 14.0, 17.0}),
                      StoredValues(harness.block(), "/s9/v1"));
}

// Here length + 1 is 0 and the factor undefined, yet the price becomes the average. The next call
// smooths from it: 5.25 + 0.5 * (8.25 - 5.25) = 6.75.
TEST(ExpAverage, ALengthOfMinusOneGivesThePrice) {
  HostHarness harness(10);
  AverageOn(harness, 0, 10.0, 3.0);
  AverageOn(harness, 1, 14.0, 3.0);
  EXPECT_SAME_DOUBLE(5.25, AverageOn(harness, 2, 5.25, -1.0));
  EXPECT_SAME_DOUBLES((std::vector<double>{10.0, 12.0, 5.25}),
                      StoredValues(harness.block(), "/s9/v1"));
  EXPECT_SAME_DOUBLE(6.75, AverageOn(harness, 3, 8.25, 3.0));
}

TEST(ExpAverage, KeepsItsAverageUnderTheKeyAndAsksTheHostOnlyForTheBar) {
  HostHarness harness(6);
  for (std::int32_t bar = 0; bar < 6; ++bar) {
    harness.ClearTrace();
    AverageOn(harness, bar, 10.0 + bar, 3.0, "/s9");
    EXPECT_EQ(harness.TraceOps(), std::vector<std::string>{"CurrentBar"}) << "bar " << bar;
    EXPECT_EQ(harness.trace().at(0).bar, bar);
    // A second call site runs between the calls of the first with its own keys and length; shared
    // state would show in the averages of "/s9/v1" below.
    AverageOn(harness, bar, 100.0 - bar, 19.0, "/other", "/otherInput");
  }

  EXPECT_EQ(test::RegisteredKeys(harness.block()),
            (std::vector<std::string>{"/other/v1", "/otherInput", "/s11", "/s9/v1"}));
  // Slots follow the order of registration: the input series is built before ExpAverage registers
  // its own, so it takes slot 0.
  EXPECT_EQ(test::RegisteredSlot(harness.block(), "/s11"), std::int16_t{0});
  EXPECT_EQ(test::RegisteredSlot(harness.block(), "/s9/v1"), std::int16_t{1});
  EXPECT_SAME_DOUBLES((std::vector<double>{10.0, 10.5, 11.25, 12.125, 13.0625, 14.03125}),
                      StoredValues(harness.block(), "/s9/v1"));
  EXPECT_SAME_DOUBLE(100.0, StoredValues(harness.block(), "/other/v1").at(0));
  // No call reads a bar before the first, so no missing history is recorded.
  EXPECT_EQ(harness.block().historyDeficit, 0);
  EXPECT_EQ(harness.block().historyShort, 0);
}

}  // namespace
}  // namespace brindlemoxie

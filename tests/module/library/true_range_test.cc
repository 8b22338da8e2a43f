/*
 * Checks the true high, true low and true range of a bar, and the tolerant maximum and minimum,
 * comparing results to the last bit. TwoBars sets a previous close against the current bar's
 * range, and kPriceCases places that close on, near and beyond the bar's edges. The recorded host
 * calls are checked against ExtremeCalls, so the order and number of price reads are fixed along
 * with the values.
 */
#include "module/library/true_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::HostHarness;
using test::MakeBar;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bar 0 closes at `previousClose`; bar 1, the current bar, spans `low` to `high`.
std::vector<BarRecord> TwoBars(double previousClose, double high, double low) {
  // Bar 1 closes on its high, so reading its close in place of bar 0's would show in the gap
  // cases.
  return {
      MakeBar(20240102, 0, previousClose, previousClose + 1.0, previousClose - 1.0, previousClose),
      MakeBar(20240103, 0, low, high, low, high)};
}

struct PriceCase {
  const char* what;
  double previousClose;
  double high;
  double low;
  double trueHigh;
  double trueLow;
};

// Within the tolerance the bar's own price wins: a close of 11.00000005 over a high of 11.0 gives
// 11.0. The cases at exactly 1e-7 put the bar's price at 0.0, where the difference from the close
// is exact; near 11.0 it would be rounded. std::nextafter then gives the first double past the
// limit.
const PriceCase kPriceCases[] = {
    {"gap up", 10.0, 12.0, 11.0, 12.0, 10.0},
    {"gap down", 12.0, 11.0, 10.0, 12.0, 10.0},
    {"inside", 10.5, 11.0, 10.0, 11.0, 10.0},
    {"close a hair above the high", 11.0 + 5e-8, 11.0, 10.0, 11.0, 10.0},
    {"close a hair below the low", 10.0 - 5e-8, 11.0, 10.0, 11.0, 10.0},
    {"close on the high", 11.0, 11.0, 10.0, 11.0, 10.0},
    {"close on the low", 10.0, 11.0, 10.0, 11.0, 10.0},
    // A high exactly 1e-7 below the close still counts as reaching it; a low exactly 1e-7
    // below the close does not count as reaching it.
    {"high 1e-7 below the close", 1e-7, 0.0, -1.0, 0.0, -1.0},
    {"high beyond 1e-7 below the close", std::nextafter(1e-7, kInf), 0.0, -1.0,
     std::nextafter(1e-7, kInf), -1.0},
    {"low 1e-7 below the close", 1e-7, 2.0, 0.0, 2.0, 1e-7},
    {"low beyond 1e-7 below the close", std::nextafter(1e-7, kInf), 2.0, 0.0, 2.0, 0.0},
    {"low 1e-7 above the close", -1e-7, 2.0, 0.0, 2.0, -1e-7},
    {"high 1e-7 above the close", -1e-7, 0.0, -1.0, 0.0, -1.0},
};

// The host calls of TrueHigh (or TrueLow with "Low"): the previous close twice, the bar's own
// price, and that price once more when it wins.
std::vector<std::string> ExtremeCalls(const char* price, bool priceWins) {
  std::vector<std::string> ops{"Close", "Close", price};
  if (priceWins) ops.emplace_back(price);
  return ops;
}

TEST(TrueRange, TrueHighAndTrueLowTakeTheBarsPriceOnATie) {
  for (const PriceCase& c : kPriceCases) {
    SCOPED_TRACE(c.what);
    HostHarness harness(TwoBars(c.previousClose, c.high, c.low));
    // The previous close exists only from bar 1 on.
    harness.SetBar(1);

    EXPECT_SAME_DOUBLE(c.trueHigh, TrueHigh(harness.funcs(), SeriesKey("/k")));
    // The winner is read off the expected value: in "gap up" it is the high, giving four calls, in
    // "gap down" the close, giving three. When high and close have the same bits the value cannot
    // tell them apart, so the call list is not checked.
    const bool highWins = test::DoubleBits(c.trueHigh) == test::DoubleBits(c.high) &&
                          test::DoubleBits(c.high) != test::DoubleBits(c.previousClose);
    if (test::DoubleBits(c.high) != test::DoubleBits(c.previousClose)) {
      EXPECT_EQ(harness.TraceOps(), ExtremeCalls("High", highWins));
    }
    for (const auto& call : harness.trace()) {
      EXPECT_EQ(call.bar, std::string(call.op) == "Close" ? 0 : 1) << call.op;
      EXPECT_EQ(call.dataIndex, 0);
    }
    // TraceOps returns everything since the last clear, so TrueHigh's calls must go before TrueLow
    // is checked.
    harness.ClearTrace();

    EXPECT_SAME_DOUBLE(c.trueLow, TrueLow(harness.funcs(), SeriesKey("/k")));
    const bool lowWins = test::DoubleBits(c.trueLow) == test::DoubleBits(c.low);
    if (test::DoubleBits(c.low) != test::DoubleBits(c.previousClose)) {
      EXPECT_EQ(harness.TraceOps(), ExtremeCalls("Low", lowWins));
    }
    harness.ClearTrace();

    EXPECT_SAME_DOUBLE(c.trueHigh - c.trueLow, TrueRange(harness.funcs(), SeriesKey("/k")));
    EXPECT_EQ(harness.block().currentBar, 1);
    EXPECT_EQ(harness.block().historyDeficit, 0);
  }
}

// With a previous close of 10.5 both of the bar's prices win, so the list is CurrentBar, Close,
// Close, Low, Low, Close, Close, High, High. A close of 9.0 drops the second Low, and 12.0 the
// second High.
TEST(TrueRange, AfterTheFirstBarAsksTrueLowFirstThenTrueHigh) {
  struct Case {
    double previousClose;
    bool lowWins;
    bool highWins;
  };
  for (const Case& c : {Case{10.5, true, true}, Case{9.0, false, true}, Case{12.0, true, false}}) {
    SCOPED_TRACE(testing::Message() << "previous close " << c.previousClose);
    HostHarness harness(TwoBars(c.previousClose, 11.0, 10.0));
    harness.SetBar(1);
    TrueRange(harness.funcs(), SeriesKey("/k"));

    std::vector<std::string> expected{"CurrentBar"};
    for (const std::string& op : ExtremeCalls("Low", c.lowWins)) expected.push_back(op);
    for (const std::string& op : ExtremeCalls("High", c.highWins)) expected.push_back(op);
    EXPECT_EQ(harness.TraceOps(), expected);
    EXPECT_TRUE(harness.block().registry.empty());
  }
}

// TrueRange asks for the bar index first and on bar 0 never reads a close, so no missing history
// is recorded. Bar 1 has other prices, which would show a read of the wrong bar.
TEST(TrueRange, OnTheFirstBarIsHighMinusLowWithoutThePreviousClose) {
  std::vector<BarRecord> bars{MakeBar(20240102, 0, 101.0, 105.0, 100.0, 104.0),
                              MakeBar(20240103, 0, 1.0, 2.0, 0.5, 1.5)};
  HostHarness harness(bars);
  harness.SetBar(0);

  EXPECT_SAME_DOUBLE(5.0, TrueRange(harness.funcs(), SeriesKey("/k")));
  EXPECT_EQ(harness.TraceOps(), (std::vector<std::string>{"CurrentBar", "High", "Low"}));
  EXPECT_EQ(harness.block().historyDeficit, 0);
  EXPECT_EQ(harness.block().historyShort, 0);
  EXPECT_TRUE(harness.block().registry.empty());
}

// Called directly, the two functions have no such check. Their read one bar back lands on bar 0
// itself, whose close of 104.0 lies inside the range and changes neither result, but the block
// records one bar of missing history.
TEST(TrueRange, TrueHighAndTrueLowOnTheFirstBarReadBarZerosClose) {
  std::vector<BarRecord> bars{MakeBar(20240102, 0, 101.0, 105.0, 100.0, 104.0)};
  HostHarness harness(bars);

  EXPECT_SAME_DOUBLE(105.0, TrueHigh(harness.funcs(), SeriesKey("/k")));
  EXPECT_SAME_DOUBLE(100.0, TrueLow(harness.funcs(), SeriesKey("/k")));
  for (const auto& call : harness.trace()) EXPECT_EQ(call.bar, 0) << call.op;
  EXPECT_EQ(harness.block().historyDeficit, 1);
  EXPECT_EQ(harness.block().historyShort, 1);
  EXPECT_EQ(harness.block().currentBar, 0);
}

TEST(TrueRange, MaxOfAndMinOfGiveTheSecondArgumentUnlessTheFirstWinsByTheTolerance) {
  struct Case {
    double a;
    double b;
    double max;
    double min;
  };
  // Between 5.0 and 5.0 + 5e-8 neither wins, so maximum and minimum both give the second argument.
  // The zeros behave alike, and only the sign bit shows which argument came back.
  const Case cases[] = {
      {7.0, 3.0, 7.0, 3.0},
      {3.0, 7.0, 7.0, 3.0},
      {5.0, 5.0 + 5e-8, 5.0 + 5e-8, 5.0 + 5e-8},
      {5.0 + 5e-8, 5.0, 5.0, 5.0},
      {-0.0, 0.0, 0.0, 0.0},
      {0.0, -0.0, -0.0, -0.0},
      // Exactly the tolerance apart: a difference of -1e-7 is "greater" and not "less".
      {1e-7, 0.0, 1e-7, 0.0},
      {0.0, 1e-7, 0.0, 1e-7},
      {std::nextafter(1e-7, kInf), 0.0, std::nextafter(1e-7, kInf), 0.0},
      {0.0, std::nextafter(1e-7, kInf), std::nextafter(1e-7, kInf), 0.0},
      {kInf, -kInf, kInf, -kInf},
      {-kInf, kInf, kInf, -kInf},
      // A NaN anywhere makes the first argument "greater" and never "less".
      {kNaN, 1.0, kNaN, 1.0},
      {1.0, kNaN, 1.0, kNaN},
  };
  HostHarness harness(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "a " << test::Describe(c.a) << ", b " << test::Describe(c.b));
    // Comparing bits lets a NaN match itself and keeps -0.0 apart from 0.0, neither of which ==
    // would do.
    EXPECT_SAME_DOUBLE(c.max, MaxOf(harness.funcs(), SeriesKey("/k"), c.a, c.b));
    EXPECT_SAME_DOUBLE(c.min, MinOf(harness.funcs(), SeriesKey("/k"), c.a, c.b));
  }
  // Both functions work on their arguments alone and make no host call.
  EXPECT_TRUE(harness.trace().empty());
}

}  // namespace
}  // namespace brindlemoxie

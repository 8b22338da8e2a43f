// HighestFC, LowestFC and ExpAverage over a few thousand generated bars, against the obvious
// computations of the same numbers: a scan of the window and the recurrence written out.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "module/library/exp_average.h"
#include "module/library/highest_lowest.h"
#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::HostHarness;
using test::StoredValues;

constexpr std::size_t kBars = 3000;

// Prices on a grid of quarters, so that ties are frequent and distinct prices lie far beyond
// the tolerance apart. The engine's output is fixed by the standard, unlike its distributions.
std::vector<double> QuarterPrices(std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<double> prices;
  for (std::size_t i = 0; i < kBars; ++i)
    prices.push_back(static_cast<double>(engine() % 41) * 0.25);
  return prices;
}

// Prices with no short binary form, so that every step of the average rounds.
std::vector<double> RoundingPrices(std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<double> prices;
  double level = 3000.0;
  for (std::size_t i = 0; i < kBars; ++i) {
    level += (static_cast<double>(engine() % 2001) - 1000.0) * 0.013;
    prices.push_back(level);
  }
  return prices;
}

struct Extreme {
  std::vector<double> values;
  std::vector<double> ages;
};

// The extreme of each bar's window, the most recent bar winning a tie. A whole length's window
// is the last `length` bars; for any other length the window stops sliding after the first
// bars (its extreme expires only at a whole age), so it reaches back to the first bar.
Extreme ScanWindows(const std::vector<double>& prices, double length, bool whole, bool high) {
  Extreme extreme;
  for (std::size_t bar = 0; bar < prices.size(); ++bar) {
    const auto span = static_cast<std::size_t>(length) - 1;
    const std::size_t first = whole && bar > span ? bar - span : 0;
    std::size_t best = bar;
    for (std::size_t i = bar; i-- > first;) {
      if (high ? prices[i] > prices[best] : prices[i] < prices[best]) best = i;
    }
    extreme.values.push_back(prices[best]);
    extreme.ages.push_back(static_cast<double>(bar - best));
  }
  return extreme;
}

std::vector<double> Recurrence(const std::vector<double>& prices, double length) {
  const double factor = 2.0 / (length + 1.0);
  std::vector<double> averages{prices.front()};
  for (std::size_t bar = 1; bar < prices.size(); ++bar) {
    const double previous = averages.back();
    averages.push_back(previous + factor * (prices[bar] - previous));
  }
  return averages;
}

// Runs the three call sites on the bars in `schedule` order, the input handed over in an
// argument series as the rules do, and gives each bar's last results.
struct Results {
  std::vector<double> highest;
  std::vector<double> lowest;
  std::vector<double> average;
};

Results RunSchedule(HostHarness& harness, const std::vector<double>& prices, double length,
                    const std::vector<std::int32_t>& schedule) {
  Results results{std::vector<double>(prices.size()), std::vector<double>(prices.size()),
                  std::vector<double>(prices.size())};
  for (const std::int32_t bar : schedule) {
    harness.SetBar(bar);
    const auto at = static_cast<std::size_t>(bar);
    const NumericSeries input(prices[at], SeriesKey("/input"), harness.data(), false);
    results.highest[at] = HighestFC(harness.funcs(), SeriesKey("/high"), input, length);
    results.lowest[at] = LowestFC(harness.funcs(), SeriesKey("/low"), input, length);
    results.average[at] = ExpAverage(harness.funcs(), SeriesKey("/average"), input, length);
  }
  return results;
}

std::vector<std::int32_t> EveryBar() {
  std::vector<std::int32_t> schedule;
  for (std::size_t bar = 0; bar < kBars; ++bar) schedule.push_back(static_cast<std::int32_t>(bar));
  return schedule;
}

// Chunks of `size` bars, each call after the first starting with the previous call's last bar
// again, as the host's calls of Execute do when it leaves the current bar index alone.
std::vector<std::int32_t> Chunks(std::size_t size) {
  std::vector<std::int32_t> schedule;
  for (std::size_t start = 0; start < kBars; start += size) {
    if (start > 0) schedule.push_back(static_cast<std::int32_t>(start - 1));
    for (std::size_t bar = start; bar < start + size && bar < kBars; ++bar) {
      schedule.push_back(static_cast<std::int32_t>(bar));
    }
  }
  return schedule;
}

struct Length {
  double length;
  bool whole;
  std::int32_t scanBound;  // bars before the current one a full scan reads
};

const Length kLengths[] = {{1, true, 0},      {2, true, 1},      {3, true, 2},    {10, true, 9},
                           {20, true, 19},    {55, true, 54},    {2.5, false, 2}, {20.4, false, 19},
                           {20.5, false, 20}, {20.6, false, 20}, {7.25, false, 6}};

// `extremes`: whether the prices lie on a grid, where a plain scan with exact comparisons finds
// what the tolerant ones find; off the grid two prices may differ by mere rounding.
void ExpectMatchesReference(const std::vector<double>& prices,
                            const std::vector<std::int32_t>& schedule, bool extremes) {
  for (const Length& l : kLengths) {
    SCOPED_TRACE(testing::Message() << "length " << l.length);
    HostHarness harness(kBars);
    harness.StopTrace();
    const Results results = RunSchedule(harness, prices, l.length, schedule);

    if (extremes) {
      const Extreme highest = ScanWindows(prices, l.length, l.whole, true);
      const Extreme lowest = ScanWindows(prices, l.length, l.whole, false);
      EXPECT_SAME_DOUBLES(highest.values, results.highest);
      EXPECT_SAME_DOUBLES(highest.values, StoredValues(harness.block(), "/high/f_HighestFC,1/v1"));
      EXPECT_SAME_DOUBLES(highest.ages, StoredValues(harness.block(), "/high/f_HighestFC,1/v2"));
      EXPECT_SAME_DOUBLES(lowest.values, results.lowest);
      EXPECT_SAME_DOUBLES(lowest.values, StoredValues(harness.block(), "/low/f_LowestFC,1/v1"));
      EXPECT_SAME_DOUBLES(lowest.ages, StoredValues(harness.block(), "/low/f_LowestFC,1/v2"));
    }

    const std::vector<double> averages = Recurrence(prices, l.length);
    EXPECT_SAME_DOUBLES(averages, results.average);
    EXPECT_SAME_DOUBLES(averages, StoredValues(harness.block(), "/average/v1"));

    EXPECT_EQ(harness.block().historyDeficit, l.scanBound);
  }
}

TEST(Reference, QuarterPricesBarByBar) {
  ExpectMatchesReference(QuarterPrices(20240105), EveryBar(), true);
}

TEST(Reference, RoundingPricesBarByBar) {
  ExpectMatchesReference(RoundingPrices(7), EveryBar(), false);
}

TEST(Reference, QuarterPricesInChunksThatRerunTheirLastBar) {
  ExpectMatchesReference(QuarterPrices(99), Chunks(37), true);
}

}  // namespace
}  // namespace brindlemoxie

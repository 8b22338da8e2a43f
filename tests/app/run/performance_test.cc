// The daily figures on small equity series worked out by hand (docs/statistics.md).
#include "app/run/performance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace brindlemoxie::app {
namespace {

std::vector<DayEquity> Days(std::initializer_list<double> equities) {
  std::vector<DayEquity> days;
  std::int32_t day = 20240101;
  for (const double equity : equities) days.push_back({day++, equity});
  return days;
}

PerformanceOptions FourDaysAYear() {
  PerformanceOptions options;
  options.daysPerYear = 4;  // √A = 2, so that the hand figures stay short
  return options;
}

// 100 → 200, 100, 100, 400: returns 1, -0.5, 0 (a day with no change), 3.
TEST(Performance, EveryFigureOfASeriesThatRecovers) {
  const std::vector<DayEquity> days = Days({200, 100, 100, 400});
  const Performance p = ComputePerformance(100, days, FourDaysAYear());
  EXPECT_EQ(p.days, 4);
  EXPECT_EQ(*p.totalReturn, 3);
  EXPECT_EQ(*p.cagr, 3);  // 4^(4/4) - 1
  // mean 0.875; squared deviations 0.015625 + 1.890625 + 0.765625 + 4.515625 = 7.1875
  const double deviation = std::sqrt(7.1875 / 3);
  EXPECT_EQ(*p.annualVolatility, deviation * 2);
  EXPECT_EQ(*p.sharpe, 0.875 / deviation * 2);
  // D = √(0.25 / 4) = 0.25
  EXPECT_EQ(*p.sortino, 0.875 / 0.25 * 2);
  EXPECT_EQ(p.maxDrawdown->depth, 0.5);
  EXPECT_EQ(p.maxDrawdown->peakDay, 20240101);
  EXPECT_EQ(p.maxDrawdown->troughDay, 20240102);  // the first of the two equal troughs
  EXPECT_EQ(p.maxDrawdown->recoveryDay, 20240104);
  EXPECT_EQ(p.maxDrawdownMoney->depth, 100);
  EXPECT_EQ(*p.calmar, 6);
  EXPECT_EQ(*p.ulcerIndex, std::sqrt(5000.0 / 4));
  EXPECT_EQ(p.longestDrawdown.days, 3);
  EXPECT_EQ(p.longestDrawdown.peakDay, 20240101);
  EXPECT_EQ(p.longestDrawdown.endDay, 20240104);
  EXPECT_TRUE(p.longestDrawdown.recovered);
  EXPECT_EQ(p.bestDay->value, 3);
  EXPECT_EQ(p.bestDay->day, 20240104);
  EXPECT_EQ(p.worstDay->value, -0.5);
  EXPECT_EQ(p.worstDay->day, 20240102);
  EXPECT_EQ(*p.shareOfDaysUp, 0.5);
}

// 100 → 50, 1000, 800, 900, 950: the deepest fall in percent is from the capital, the deepest
// in money from the later peak, which is never regained.
TEST(Performance, DrawdownsInMoneyAndPercentAreTheirOwnEpisodes) {
  const Performance p = ComputePerformance(100, Days({50, 1000, 800, 900, 950}), {});
  EXPECT_EQ(p.maxDrawdown->depth, 0.5);
  EXPECT_EQ(p.maxDrawdown->peakDay, 0);  // the initial capital
  EXPECT_EQ(p.maxDrawdown->troughDay, 20240101);
  EXPECT_EQ(p.maxDrawdown->recoveryDay, 20240102);
  EXPECT_EQ(p.maxDrawdownMoney->depth, 200);
  EXPECT_EQ(p.maxDrawdownMoney->peakDay, 20240102);
  EXPECT_EQ(p.maxDrawdownMoney->troughDay, 20240103);
  EXPECT_EQ(p.maxDrawdownMoney->recoveryDay, 0);
  EXPECT_EQ(p.longestDrawdown.days, 3);  // the 2 days from the capital are shorter
  EXPECT_EQ(p.longestDrawdown.peakDay, 20240102);
  EXPECT_EQ(p.longestDrawdown.endDay, 20240105);
  EXPECT_FALSE(p.longestDrawdown.recovered);
}

TEST(Performance, OneDayHasNoDeviation) {
  const Performance p = ComputePerformance(100, Days({150}), FourDaysAYear());
  EXPECT_EQ(*p.totalReturn, 0.5);
  EXPECT_EQ(*p.cagr, 4.0625);  // 1.5^4 - 1
  EXPECT_FALSE(p.annualVolatility);
  EXPECT_FALSE(p.sharpe);
  EXPECT_FALSE(p.sortino);  // no day below the risk-free rate: D = 0
  EXPECT_EQ(p.maxDrawdown->depth, 0);
  EXPECT_FALSE(p.calmar);
  EXPECT_EQ(*p.ulcerIndex, 0);
  EXPECT_EQ(p.longestDrawdown.days, 0);
  EXPECT_EQ(*p.shareOfDaysUp, 1);
}

// 100 → 50, 0, 0: the third day's return is 0 / 0, so every figure of the returns is empty.
TEST(Performance, AnEquityThatReachesZero) {
  const Performance p = ComputePerformance(100, Days({50, 0, 0}), {});
  EXPECT_EQ(*p.totalReturn, -1);
  EXPECT_EQ(*p.cagr, -1);
  EXPECT_EQ(p.maxDrawdown->depth, 1);
  EXPECT_EQ(p.maxDrawdown->troughDay, 20240102);
  EXPECT_EQ(*p.calmar, -1);
  EXPECT_EQ(*p.ulcerIndex, std::sqrt(22500.0 / 3));
  EXPECT_FALSE(p.annualVolatility);
  EXPECT_FALSE(p.sharpe);
  EXPECT_FALSE(p.sortino);
  EXPECT_FALSE(p.bestDay);
  EXPECT_FALSE(p.shareOfDaysUp);
  const std::vector<std::optional<double>> returns = DailyReturns(100, Days({50, 0, 0}));
  EXPECT_EQ(*returns[1], -1);
  EXPECT_FALSE(returns[2]);
}

TEST(Performance, NoDaysNoFigures) {
  const Performance p = ComputePerformance(100, {}, {});
  EXPECT_FALSE(p.totalReturn);
  EXPECT_FALSE(p.cagr);
  EXPECT_FALSE(p.maxDrawdown);
  EXPECT_EQ(p.longestDrawdown.days, 0);
  EXPECT_TRUE(p.months.empty());
}

// A risk-free rate of 2^A - 1 a year is 1 a day, so every excess return is r - 1.
TEST(Performance, TheRiskFreeRateComesOffEveryDay) {
  PerformanceOptions options = FourDaysAYear();
  options.riskFree = 15;  // (1 + 15)^(1/4) - 1 = 1
  const Performance p = ComputePerformance(100, Days({200, 100, 100, 400}), options);
  // excess: 0, -1.5, -1, 2; mean -0.125; D = √((2.25 + 1) / 4)
  EXPECT_EQ(*p.sharpe, -0.125 / std::sqrt(7.1875 / 3) * 2);
  EXPECT_EQ(*p.sortino, -0.125 / std::sqrt(3.25 / 4) * 2);
}

TEST(Performance, MonthsAndYearsCloseOnTheirLastDay) {
  const std::vector<DayEquity> days = {
      {20231228, 120}, {20231229, 150}, {20240102, 75}, {20240131, 300}, {20240201, 600}};
  const Performance p = ComputePerformance(100, days, {});
  ASSERT_EQ(p.months.size(), 3u);
  EXPECT_EQ(p.months[0].period, 202312);
  EXPECT_EQ(*p.months[0].value, 0.5);
  EXPECT_EQ(p.months[1].period, 202401);
  EXPECT_EQ(*p.months[1].value, 1);
  EXPECT_EQ(*p.months[2].value, 1);
  ASSERT_EQ(p.years.size(), 2u);
  EXPECT_EQ(p.years[0].period, 2023);
  EXPECT_EQ(*p.years[0].value, 0.5);
  EXPECT_EQ(p.years[1].period, 2024);
  EXPECT_EQ(*p.years[1].value, 3);
}

}  // namespace
}  // namespace brindlemoxie::app

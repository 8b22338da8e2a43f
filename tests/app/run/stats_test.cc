/*
 * Feeds hand-made equity, trade and order records to a StatsAccumulator and checks the figures its
 * Result returns. The accumulator is built from the starting capital, which is the base for
 * profit, return and the first peak. The three kinds of record feed separate figures, so a test
 * adds just the kind it is about. Equity records go in by date, since drawdown depends on their
 * order.
 */
#include "app/run/stats.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

namespace brindlemoxie::app {
namespace {

host::EquityRecord Equity(std::int32_t date, double equity) {
  host::EquityRecord record;
  record.date = date;
  record.equity = equity;
  return record;
}

host::TradeRecord Trade(double profit) {
  host::TradeRecord trade;
  trade.profit = profit;
  return trade;
}

host::OrderRecord Order(bool filled, std::string_view reason) {
  host::OrderRecord order;
  order.filled = filled;
  order.reason = reason;
  return order;
}

// With no trades there is nothing to divide by, so win rate and profit factor are empty optionals
// and not 0.
TEST(Stats, WithoutBarsTheCapitalStands) {
  const RunStatistics stats = StatsAccumulator(1000).Result();
  EXPECT_EQ(stats.bars, 0);
  EXPECT_EQ(stats.finalEquity, 1000);
  EXPECT_EQ(stats.netProfit, 0);
  EXPECT_EQ(stats.maxDrawdown, 0);
  EXPECT_FALSE(stats.winRatePercent.has_value());
  EXPECT_FALSE(stats.profitFactor.has_value());
}

// The deepest fall in money and the deepest in percent come from different peaks.
TEST(Stats, DrawdownInMoneyAndPercentFromTheirOwnPeaks) {
  StatsAccumulator accumulator(100);
  std::int32_t date = 20240101;
  for (const double equity : {100.0, 50.0, 120.0, 1000.0, 800.0, 900.0}) {
    accumulator.AddEquity(Equity(date++, equity));
  }
  const RunStatistics stats = accumulator.Result();
  EXPECT_EQ(stats.bars, 6);
  EXPECT_EQ(stats.firstDate, 20240101);
  EXPECT_EQ(stats.lastDate, 20240106);
  // The fall from 1000 to 800 is the largest in money, 200, but only 20 percent of its peak. The
  // early fall from 100 to 50 is just 50 in money, yet 50 percent.
  EXPECT_DOUBLE_EQ(stats.maxDrawdown, 200);
  EXPECT_DOUBLE_EQ(stats.maxDrawdownPercent, 50);
  EXPECT_DOUBLE_EQ(stats.finalEquity, 900);
  EXPECT_DOUBLE_EQ(stats.netProfit, 800);
  EXPECT_DOUBLE_EQ(stats.returnPercent, 800);
}

// Equity never rises above its own first record by more than 5, and never falls after it. The
// drawdown of 10 appears only because the capital of 100 counts as the peak before the first
// record.
TEST(Stats, ALossFromTheStartCountsFromTheCapital) {
  StatsAccumulator accumulator(100);
  accumulator.AddEquity(Equity(20240101, 90));
  accumulator.AddEquity(Equity(20240102, 95));
  const RunStatistics stats = accumulator.Result();
  EXPECT_DOUBLE_EQ(stats.maxDrawdown, 10);
  EXPECT_DOUBLE_EQ(stats.maxDrawdownPercent, 10);
  EXPECT_DOUBLE_EQ(stats.returnPercent, -5);
}

TEST(Stats, TradesGiveWinRateAndProfitFactor) {
  StatsAccumulator accumulator(100);
  for (const double profit : {10.0, -5.0, 0.0, 20.0, -15.0}) accumulator.AddTrade(Trade(profit));
  const RunStatistics stats = accumulator.Result();
  EXPECT_EQ(stats.trades, 5);
  EXPECT_EQ(stats.winningTrades, 2);
  EXPECT_EQ(stats.losingTrades, 2);
  EXPECT_DOUBLE_EQ(stats.grossProfit, 30);
  EXPECT_DOUBLE_EQ(stats.grossLoss, 20);
  // The trade with zero profit is neither a win nor a loss but still counts in the total, so the
  // rate is 2 of 5. The factor is 30 / 20.
  EXPECT_DOUBLE_EQ(*stats.winRatePercent, 40);
  EXPECT_DOUBLE_EQ(*stats.profitFactor, 1.5);
}

TEST(Stats, NoProfitFactorWithoutALoss) {
  StatsAccumulator accumulator(100);
  accumulator.AddTrade(Trade(3));
  const RunStatistics stats = accumulator.Result();
  EXPECT_DOUBLE_EQ(*stats.winRatePercent, 100);
  EXPECT_FALSE(stats.profitFactor.has_value());
}

TEST(Stats, RejectedOrdersByReason) {
  StatsAccumulator accumulator(100);
  accumulator.AddOrder(Order(true, ""));
  // A filled order may carry a reason too. It counts as sent but must stay out of the rejections,
  // which go by the filled flag.
  accumulator.AddOrder(Order(true, "gap"));
  accumulator.AddOrder(Order(false, "margin"));
  accumulator.AddOrder(Order(false, "price"));
  accumulator.AddOrder(Order(false, "margin"));
  const RunStatistics stats = accumulator.Result();
  EXPECT_EQ(stats.ordersSent, 5);
  EXPECT_EQ(stats.ordersRejected, 3);
  const decltype(stats.rejectedByReason) expected = {{"margin", 2}, {"price", 1}};
  EXPECT_EQ(stats.rejectedByReason, expected);
}

}  // namespace
}  // namespace brindlemoxie::app

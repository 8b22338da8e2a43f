#include "app/run/stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brindlemoxie::app {
namespace {

struct Order {
  bool filled;
  std::string reason;
};

struct Case {
  const char* what;
  double capital;
  std::vector<double> equity;   // at the closes of bars dated 2024-01-01, 2024-01-02, ...
  std::vector<double> profits;  // of the trades, in order
  std::vector<Order> orders;
  RunStatistics expected;
};

// Each case names only the figures it moves; the others keep their zero values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const Case kCases[] = {
    {"without bars the capital stands",
     1000,
     {},
     {},
     {},
     {.initialCapital = 1000, .finalEquity = 1000}},
    // The deepest fall in money and the deepest in percent come from different peaks.
    {"drawdown in money and percent from their own peaks",
     100,
     {100, 50, 120, 1000, 800, 900},
     {},
     {},
     {.initialCapital = 100,
      .bars = 6,
      .firstDate = 20240101,
      .lastDate = 20240106,
      .finalEquity = 900,
      .netProfit = 800,
      .returnPercent = 800,
      .maxDrawdown = 200,
      .maxDrawdownPercent = 50}},
    {"a loss from the start counts from the capital",
     100,
     {90, 95},
     {},
     {},
     {.initialCapital = 100,
      .bars = 2,
      .firstDate = 20240101,
      .lastDate = 20240102,
      .finalEquity = 95,
      .netProfit = -5,
      .returnPercent = -5,
      .maxDrawdown = 10,
      .maxDrawdownPercent = 10}},
    {"trades give the win rate and the profit factor; a trade at zero neither wins nor loses",
     100,
     {},
     {10, -5, 0, 20, -15},
     {},
     {.initialCapital = 100,
      .finalEquity = 100,
      .trades = 5,
      .winningTrades = 2,
      .losingTrades = 2,
      .grossProfit = 30,
      .grossLoss = 20,
      .winRatePercent = 40,
      .profitFactor = 1.5}},
    {"no profit factor without a loss",
     100,
     {},
     {3},
     {},
     {.initialCapital = 100,
      .finalEquity = 100,
      .trades = 1,
      .winningTrades = 1,
      .grossProfit = 3,
      .winRatePercent = 100}},
    {"rejected orders by reason, \"other\" without one; filled ones, at the open or not, are none",
     100,
     {},
     {},
     {{true, ""},
      {true, "gap"},
      {false, "margin"},
      {false, "price"},
      {false, "margin"},
      {false, ""}},
     {.initialCapital = 100,
      .finalEquity = 100,
      .ordersSent = 6,
      .ordersRejected = 4,
      .rejectedByReason = {{"margin", 2}, {"other", 1}, {"price", 1}}}},
};
#pragma GCC diagnostic pop

TEST(Stats, OfWhatTheHostReported) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    StatsAccumulator accumulator(c.capital);
    std::int32_t date = 20240101;
    for (const double equity : c.equity) {
      host::EquityRecord record;
      record.date = date++;
      record.equity = equity;
      accumulator.AddEquity(record);
    }
    for (const double profit : c.profits) {
      host::TradeRecord trade;
      trade.profit = profit;
      accumulator.AddTrade(trade);
    }
    for (const Order& order : c.orders) {
      host::OrderRecord record;
      record.filled = order.filled;
      record.reason = order.reason;
      accumulator.AddOrder(record);
    }
    const RunStatistics got = accumulator.Result();
    const RunStatistics& want = c.expected;

    EXPECT_EQ(got.initialCapital, want.initialCapital);
    EXPECT_EQ(got.bars, want.bars);
    EXPECT_EQ(got.firstDate, want.firstDate);
    EXPECT_EQ(got.lastDate, want.lastDate);
    EXPECT_EQ(got.finalEquity, want.finalEquity);
    EXPECT_EQ(got.netProfit, want.netProfit);
    EXPECT_EQ(got.returnPercent, want.returnPercent);
    EXPECT_EQ(got.maxDrawdown, want.maxDrawdown);
    EXPECT_EQ(got.maxDrawdownPercent, want.maxDrawdownPercent);
    EXPECT_EQ(got.trades, want.trades);
    EXPECT_EQ(got.winningTrades, want.winningTrades);
    EXPECT_EQ(got.losingTrades, want.losingTrades);
    EXPECT_EQ(got.grossProfit, want.grossProfit);
    EXPECT_EQ(got.grossLoss, want.grossLoss);
    EXPECT_EQ(got.winRatePercent, want.winRatePercent);
    EXPECT_EQ(got.profitFactor, want.profitFactor);
    EXPECT_EQ(got.ordersSent, want.ordersSent);
    EXPECT_EQ(got.ordersRejected, want.ordersRejected);
    EXPECT_EQ(got.rejectedByReason, want.rejectedByReason);
  }
}

}  // namespace
}  // namespace brindlemoxie::app

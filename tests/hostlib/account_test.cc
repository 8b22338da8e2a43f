// Charts on one account, and the unit limits, on hand-checked fixtures. Every chart trades an
// instrument of 10 per point without commission on the bar open 100, high 105, low 95,
// close 102, so one lot held there carries 102 of margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hostlib/host.h"
#include "tests/hostlib/host_fixture.h"

namespace brindlemoxie::host {
namespace {

HostConfig TenPerPoint(double capital) {
  HostConfig config;
  config.initialCapital = capital;
  config.instrument.priceScale = 1;
  config.instrument.contractUnit = 10;
  return config;
}

std::vector<BarRecord> OneBar() { return {DayBar(20240102, 100, 105, 95, 102)}; }

// Two charts on one account of `capital`, each at its one bar.
struct TwoCharts {
  explicit TwoCharts(const HostConfig& config)
      : account(config.initialCapital), a(OneBar(), config), b(OneBar(), config) {
    a.state().JoinAccount(&account, &a.block());
    b.state().JoinAccount(&account, &b.block());
    a.At(0);
    b.At(0);
  }
  Account account;
  TestHost a;
  TestHost b;
};

TEST(SharedAccountTest, EveryChartSeesTheWholeAccount) {
  TwoCharts charts(TenPerPoint(100000));
  ASSERT_TRUE(charts.a.funcs().Buy(2, 101));
  // While the moment runs, chart a's lots are marked at its fill 101: margin 2 × 101 = 202.
  EXPECT_EQ(charts.b.funcs().Portfolio_UsedMargin(), 202);
  EXPECT_EQ(charts.b.funcs().Portfolio_CurrentCapital(), 100000 - 202);
  ASSERT_TRUE(charts.b.funcs().SellShort(1, 99));
  // Chart b's lot at its fill 99: margin 99; each chart's own figures stay its own.
  EXPECT_EQ(charts.a.funcs().Portfolio_CurrentCapital(), 100000 - 301);
  // After the moment every chart is marked at its close 102: a +20, b −30.
  EXPECT_EQ(charts.account.Equity(), 99990);
  EXPECT_EQ(charts.account.UsedMargin(), 306);
  EXPECT_EQ(charts.a.state().Equity(charts.a.block()), 100020);
  EXPECT_EQ(charts.b.state().UsedMargin(charts.b.block()), 102);
}

// Capital 2000; chart a holds 1 lot bought at 101 (margin 101 while the moment runs). Chart b
// may add lots while 2000 covers the margin of all: 18 lots need 101 + 1836 = 1937, 19 need
// 2039. Alone, 19 lots would need 1938 of its 2000.
TEST(SharedAccountTest, TheMarginCheckCountsEveryChart) {
  for (const double lots : {18.0, 19.0}) {
    TwoCharts charts(TenPerPoint(2000));
    ASSERT_TRUE(charts.a.funcs().Buy(1, 101));
    EXPECT_EQ(charts.b.funcs().Buy(lots, 102), lots == 18) << lots;
    EXPECT_EQ(charts.b.events.orders.back().reason, lots == 18 ? "" : "margin") << lots;
  }
  TestHost alone(OneBar(), TenPerPoint(2000));
  EXPECT_TRUE(alone.At(0).funcs().Buy(19, 102));
}

BarRecord Stamped(std::int32_t hhmmss, double open, double close) {
  BarRecord bar =
      DayBar(20240102, open, std::max(open, close) + 5, std::min(open, close) - 5, close);
  bar.time = hhmmss;
  return bar;
}

// While the charts run at a moment, a chart with a bar there is marked at that bar's latest
// fill or its open, one without at its newest close; after the moment, every chart at its
// close. Account 10000; chart a has bars at 09:00 and 09:10, chart b at 09:00, 09:05, 09:10.
TEST(SharedAccountTest, ChartsAreMarkedAtTheMomentsPricesKnownSoFar) {
  Account account(10000);
  TestHost a({}, TenPerPoint(10000));
  TestHost b({}, TenPerPoint(10000));
  a.state().JoinAccount(&account, &a.block());
  b.state().JoinAccount(&account, &b.block());
  const auto arrive = [](TestHost& chart, const BarRecord& bar) {
    chart.streams()[0].bars.push_back(bar);
    chart.At(static_cast<std::int32_t>(chart.streams()[0].bars.size() - 1));
  };

  // 09:00: a buys 2 at 100; b, after it, sees a margin of 200.
  arrive(a, Stamped(90000, 100, 100));
  arrive(b, Stamped(90000, 50, 50));
  ASSERT_TRUE(a.funcs().Buy(2, 100));
  EXPECT_EQ(b.funcs().Portfolio_CurrentCapital(), 9800);
  // 09:05: a has no bar, its lots stay at its close 100.
  arrive(b, Stamped(90500, 50, 50));
  EXPECT_EQ(b.funcs().Portfolio_CurrentCapital(), 9800);
  // 09:10: a's bar opens at 110 and closes at 120. Before a fills there, it is marked at its
  // open: 10000 + 10 × 2 × 10 = 10200, margin 2 × 110 = 220.
  arrive(a, Stamped(91000, 110, 120));
  arrive(b, Stamped(91000, 50, 50));
  EXPECT_EQ(b.funcs().Portfolio_CurrentCapital(), 10200 - 220);
  // a buys 1 more at 115: marked there, 10000 + 15 × 2 × 10 = 10300, margin 3 × 115 = 345.
  ASSERT_TRUE(a.funcs().Buy(1, 115));
  EXPECT_EQ(b.funcs().Portfolio_CurrentCapital(), 10300 - 345);
  // After the moment: a at its close 120, 10000 + 400 + 50 = 10450, margin 360.
  EXPECT_EQ(account.Equity(), 10450);
  EXPECT_EQ(account.UsedMargin(), 360);
}

struct LimitStep {
  char chart;  // 'a' or 'b'
  OrderOp op;
  std::string_view reason;  // "" for a fill
};

// Each row a chart's order in turn; at most 2 units a chart and 3 on the account.
TEST(UnitLimitTest, OpeningAndAddingStopAtTheLimitsClosingNever) {
  const LimitStep steps[] = {
      {'a', OrderOp::kBuy, ""},        {'a', OrderOp::kBuy, ""},
      {'a', OrderOp::kBuy, "limit"},    // a holds 2
      {'a', OrderOp::kSellShort, ""},   // a reversal holds one unit after it
      {'a', OrderOp::kSellShort, ""},   // a holds 2 again
      {'b', OrderOp::kBuy, ""},         // 3 on the account
      {'b', OrderOp::kBuy, "limit"},    // the account holds 3
      {'a', OrderOp::kBuyToCover, ""},  // closing is never limited
      {'b', OrderOp::kBuy, ""},         // a is flat: b holds 2
      {'b', OrderOp::kBuy, "limit"},    // b holds 2
      {'b', OrderOp::kSell, ""},
  };
  HostConfig config = TenPerPoint(100000);
  config.maxUnitsPerChart = 2;
  config.maxUnitsTotal = 3;
  TwoCharts charts(config);
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    TestHost& host = steps[i].chart == 'a' ? charts.a : charts.b;
    CSystemFuncs& f = host.funcs();
    const bool buys = steps[i].op == OrderOp::kBuy || steps[i].op == OrderOp::kBuyToCover;
    const double price = buys ? 103 : 99;
    switch (steps[i].op) {
      case OrderOp::kBuy:
        f.Buy(1, price);
        break;
      case OrderOp::kSellShort:
        f.SellShort(1, price);
        break;
      case OrderOp::kSell:
        f.Sell(0, price);
        break;
      case OrderOp::kBuyToCover:
        f.BuyToCover(0, price);
        break;
    }
    EXPECT_EQ(host.events.orders.back().reason, steps[i].reason) << "step " << i;
  }
  EXPECT_EQ(charts.account.Units(), 0);
}

// Without an account the total counts the chart's own units; 0 is no limit.
TEST(UnitLimitTest, OneChartAlone) {
  struct Case {
    std::int32_t perChart;
    std::int32_t total;
    int filled;  // of five Buy orders
  };
  const Case cases[] = {{0, 0, 5}, {3, 0, 3}, {0, 2, 2}, {4, 1, 1}};
  for (const Case& c : cases) {
    HostConfig config = TenPerPoint(100000);
    config.maxUnitsPerChart = c.perChart;
    config.maxUnitsTotal = c.total;
    TestHost host(OneBar(), config);
    host.At(0);
    int filled = 0;
    for (int i = 0; i < 5; ++i) filled += host.funcs().Buy(1, 103) ? 1 : 0;
    EXPECT_EQ(filled, c.filled) << c.perChart << " " << c.total;
    EXPECT_EQ(host.state().Units(), c.filled);
    EXPECT_EQ(host.events.orders.back().reason, c.filled == 5 ? "" : "limit");
  }
}

}  // namespace
}  // namespace brindlemoxie::host

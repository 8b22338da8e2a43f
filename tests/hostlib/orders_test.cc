// The account and the order book: fills, marks, slippage, commission, rejections, reversals,
// partial closes, round trips and the two fill modes, on small hand-checked fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/host.h"
#include "tests/hostlib/host_fixture.h"

namespace brindlemoxie::host {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

//            date      open high  low close
std::vector<BarRecord> FiveBars() {
  return {DayBar(20240102, 100, 105, 95, 102), DayBar(20240103, 103, 110, 101, 108),
          DayBar(20240104, 107, 109, 100, 101), DayBar(20240105, 100, 104, 96, 97),
          DayBar(20240108, 94, 99, 90, 92)};
}

// One lot is worth 10 × price; a price step is 1; 2 money of commission per lot.
HostConfig TenPerPoint() {
  HostConfig config;
  config.initialCapital = 100000;
  config.instrument.minMove = 1;
  config.instrument.priceScale = 1;
  config.instrument.contractUnit = 10;
  config.instrument.bigPointValue = 1;
  config.instrument.marginRatio = 0.1;
  config.instrument.commissionPerLot = 2;
  return config;
}

void ExpectOrder(const OrderRecord& order, OrderOp op, bool filled, double filledLots,
                 double fillPrice, std::string_view reason) {
  EXPECT_EQ(order.op, op);
  EXPECT_EQ(order.filled, filled);
  EXPECT_EQ(order.filledLots, filledLots);
  EXPECT_EQ(order.fillPrice, filled ? fillPrice : 0);
  EXPECT_EQ(order.reason, reason);
}

// The account through a long trade with an add and a partial close, a reversal to short, and a
// whole close. Capital 100000, one lot = 10 per point, commission 2 per lot. While a bar runs
// the lots are marked at its latest fill; its equity row marks them at its close.
TEST(AccountTest, FollowsTheFillsThroughAReversal) {
  TestHost host(FiveBars(), TenPerPoint());
  CSystemFuncs& funcs = host.funcs();

  // Bar 0 (close 102): Buy 2 at 101. Commission 2 × 2 = 4.
  //   marked at the fill: equity = 100000 − 4 = 99996, margin = 2 × 101 × 10 × 0.1 = 202
  //   row at the close: equity = 100000 − 4 + (102 − 101) × 2 × 10 = 100016, margin 204
  EXPECT_TRUE(host.At(0).funcs().Buy(2, 101));
  EXPECT_EQ(funcs.MarketPosition(), 1);
  EXPECT_EQ(funcs.Portfolio_UsedMargin(), 202);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 99996 - 202);
  funcs.BarCheckout();

  // Bar 1 (open 103, close 108): before its first fill the lots are marked at its open.
  //   equity = 100000 − 4 + (103 − 101) × 2 × 10 = 100036, margin 2 × 103 = 206
  // Buy 1 more at 109 (commission 2); lots [2 @ 101, 1 @ 109], marked at 109:
  //   equity = 100000 − 6 + (109 − 101) × 2 × 10 = 100154, margin 3 × 109 = 327
  //   row: equity = 100000 − 6 + (108 − 101) × 2 × 10 + (108 − 109) × 10 = 100124, margin 324
  host.At(1);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100036 - 206);
  EXPECT_TRUE(funcs.Buy(1, 109));
  EXPECT_EQ(funcs.Portfolio_UsedMargin(), 327);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100154 - 327);
  funcs.BarCheckout();

  // Bar 2 (open 107, close 101): Sell 2 at 104 closes the oldest lots, 2 @ 101 (last in, first
  // out would close 1 @ 109 and 1 @ 101 for −20 instead).
  //   realised = (104 − 101) × 2 × 10 = 60; commission 4, 10 in all
  //   at the fill: equity = 100000 + 60 − 10 + (104 − 109) × 10 = 100000, margin 104
  //   row: equity = 100000 + 60 − 10 + (101 − 109) × 10 = 99970, margin 101
  EXPECT_TRUE(host.At(2).funcs().Sell(2, 104));
  EXPECT_EQ(funcs.MarketPosition(), 1);
  EXPECT_EQ(funcs.Portfolio_UsedMargin(), 104);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100000 - 104);
  funcs.BarCheckout();

  // Bar 3 (close 97): SellShort 2 at 98 while long 1: covers 1 @ 109 at 98, then opens 2 short.
  //   realised += (98 − 109) × 1 × 10 = −110, so −50; commission 2 + 4, 16 in all
  //   at the fill: equity = 100000 − 50 − 16 = 99934, margin 2 × 98 = 196
  //   row: equity = 99934 + (98 − 97) × 2 × 10 = 99954, margin 194
  EXPECT_TRUE(host.At(3).funcs().SellShort(2, 98));
  EXPECT_EQ(funcs.MarketPosition(), -1);
  EXPECT_EQ(funcs.Portfolio_UsedMargin(), 196);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 99934 - 196);
  funcs.BarCheckout();

  // Bar 4 (open 94): BuyToCover 0 at 95 covers the whole short.
  //   realised += (98 − 95) × 2 × 10 = 60, so 10; commission 4, 20 in all
  //   equity = 100000 + 10 − 20 = 99990, flat, no margin
  EXPECT_TRUE(host.At(4).funcs().BuyToCover(0, 95));
  EXPECT_EQ(funcs.MarketPosition(), 0);
  EXPECT_EQ(funcs.Portfolio_UsedMargin(), 0);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 99990);
  funcs.BarCheckout();

  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 5u);
  ExpectOrder(orders[0], OrderOp::kBuy, true, 2, 101, "");
  ExpectOrder(orders[1], OrderOp::kBuy, true, 1, 109, "");
  ExpectOrder(orders[2], OrderOp::kSell, true, 2, 104, "");
  ExpectOrder(orders[3], OrderOp::kSellShort, true, 2, 98, "");   // the lots opened
  ExpectOrder(orders[4], OrderOp::kBuyToCover, true, 2, 95, "");  // the lots closed
  EXPECT_EQ(orders[3].bar, 3);
  EXPECT_EQ(orders[3].date, 20240105);
  EXPECT_EQ(orders[4].lots, 0);
  EXPECT_EQ(orders[4].price, 95);

  // Trade 1, long: entries 2 @ 101 + 1 @ 109, exits 2 @ 104 + 1 @ 98, at most 3 lots.
  //   entry = 311 / 3, exit = 306 / 3 = 102; gross 60 − 110 = −50; commission 4 + 2 + 4 + 2 = 12
  // Trade 2, short: 2 @ 98 to 2 @ 95; gross 60; commission 4 + 4 = 8.
  const std::vector<TradeRecord>& trades = host.events.trades;
  ASSERT_EQ(trades.size(), 2u);
  EXPECT_EQ(trades[0].side, 1);
  EXPECT_EQ(trades[0].entryBar, 0);
  EXPECT_EQ(trades[0].entryDate, 20240102);
  EXPECT_EQ(trades[0].exitBar, 3);
  EXPECT_EQ(trades[0].exitDate, 20240105);
  EXPECT_EQ(trades[0].lots, 3);
  EXPECT_EQ(trades[0].entryPrice, 311.0 / 3);
  EXPECT_EQ(trades[0].exitPrice, 102);
  EXPECT_EQ(trades[0].commission, 12);
  EXPECT_EQ(trades[0].profit, -62);
  EXPECT_EQ(trades[1].side, -1);
  EXPECT_EQ(trades[1].entryBar, 3);
  EXPECT_EQ(trades[1].exitBar, 4);
  EXPECT_EQ(trades[1].exitDate, 20240108);
  EXPECT_EQ(trades[1].lots, 2);
  EXPECT_EQ(trades[1].entryPrice, 98);
  EXPECT_EQ(trades[1].exitPrice, 95);
  EXPECT_EQ(trades[1].commission, 8);
  EXPECT_EQ(trades[1].profit, 52);

  // The account at each checkout, at the bar's close.
  const std::vector<EquityRecord>& equity = host.events.equity;
  ASSERT_EQ(equity.size(), 5u);
  const double positions[] = {2, 3, 1, -2, 0};
  const double equities[] = {100016, 100124, 99970, 99954, 99990};
  const double margins[] = {204, 324, 101, 194, 0};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(equity[i].bar, static_cast<std::int32_t>(i));
    EXPECT_EQ(equity[i].close, FiveBars()[i].close);
    EXPECT_EQ(equity[i].position, positions[i]) << i;
    EXPECT_EQ(equity[i].equity, equities[i]) << i;
    EXPECT_EQ(equity[i].usedMargin, margins[i]) << i;
  }
  EXPECT_EQ(host.state().Position(), 0);
  EXPECT_EQ(host.state().Equity(host.block()), 99990);
  EXPECT_EQ(host.state().UsedMargin(host.block()), 0);
  EXPECT_EQ(host.state().ordersSent(), 5);
  EXPECT_EQ(host.state().ordersRejected(), 0);
}

TEST(AccountTest, StartsAtTheInitialCapital) {
  TestHost host(FiveBars(), TenPerPoint());
  EXPECT_EQ(host.funcs().Portfolio_CurrentCapital(), 100000);
  EXPECT_EQ(host.funcs().Portfolio_UsedMargin(), 0);
  EXPECT_EQ(host.funcs().MarketPosition(), 0);
}

// Buy while short covers the whole short first; a Sell or BuyToCover for more lots than held
// closes what is held; a close inside one fill's lots leaves the rest of them open.
TEST(AccountTest, ReversesAndClosesAtMostThePosition) {
  HostConfig config = TenPerPoint();
  config.instrument.commissionPerLot = 0;
  TestHost host(FiveBars(), config);
  CSystemFuncs& funcs = host.funcs();
  ASSERT_TRUE(host.At(0).funcs().SellShort(3, 100));
  ASSERT_TRUE(funcs.BuyToCover(1, 101));  // realised (100 − 101) × 1 × 10 = −10; 2 @ 100 left
  ASSERT_TRUE(funcs.Buy(1, 104));         // realised (100 − 104) × 2 × 10 = −80; 1 long @ 104
  EXPECT_EQ(host.state().Position(), 1);
  // Close 102: equity = 100000 − 10 − 80 + (102 − 104) × 1 × 10 = 99890
  EXPECT_EQ(host.state().Equity(host.block()), 99890);
  ASSERT_TRUE(funcs.Sell(5, 96));  // realised (96 − 104) × 10 = −80: equity 99830
  EXPECT_EQ(host.state().Position(), 0);
  EXPECT_EQ(host.state().Equity(host.block()), 99830);

  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 4u);
  EXPECT_EQ(orders[1].filledLots, 1);
  EXPECT_EQ(orders[2].filledLots, 1);  // opened; the 2 covered lots are not counted
  EXPECT_EQ(orders[3].filledLots, 1);  // at most the position
  const std::vector<TradeRecord>& trades = host.events.trades;
  ASSERT_EQ(trades.size(), 2u);
  // Short: 3 @ 100 out at 1 @ 101 + 2 @ 104, so exit = 309 / 3 = 103; profit −10 − 80 = −90.
  EXPECT_EQ(trades[0].side, -1);
  EXPECT_EQ(trades[0].lots, 3);
  EXPECT_EQ(trades[0].exitPrice, 103);
  EXPECT_EQ(trades[0].profit, -90);
  EXPECT_EQ(trades[1].side, 1);
  EXPECT_EQ(trades[1].entryPrice, 104);
  EXPECT_EQ(trades[1].exitPrice, 96);
  EXPECT_EQ(trades[1].profit, -80);
}

// Slippage of 2 steps of 0.5 moves every fill 1 against the trader, from the grid price at or
// beyond the order's; commission by rate is the rate times the traded value. The rate is
// 2^-10, so that every figure is exact.
TEST(FillTest, SlippageAndCommissionByRate) {
  HostConfig config = TenPerPoint();
  config.instrument.priceScale = 0.5;
  config.slippageTicks = 2;
  config.instrument.commissionPerLot = 0;
  config.instrument.commissionRate = 0.0009765625;
  TestHost host(FiveBars(), config);
  CSystemFuncs& funcs = host.funcs();
  // Buy 2 at 101.2: up to 101.5 (203 steps), 2 steps more: 102.5.
  //   commission 2 × 102.5 × 10 / 1024 = 2.001953125
  ASSERT_TRUE(host.At(0).funcs().Buy(2, 101.2));
  // Sell 0 at 99.8: down to 99.5, 2 steps less: 98.5.
  //   commission 2 × 98.5 × 10 / 1024 = 1.923828125; realised (98.5 − 102.5) × 2 × 10 = −80
  ASSERT_TRUE(funcs.Sell(0, 99.8));
  // SellShort 1 above the open 100 gaps: the open, less the slippage: 99.
  //   commission 1 × 99 × 10 / 1024 = 0.966796875
  ASSERT_TRUE(funcs.SellShort(1, 106));
  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 3u);
  ExpectOrder(orders[0], OrderOp::kBuy, true, 2, 102.5, "");
  ExpectOrder(orders[1], OrderOp::kSell, true, 2, 98.5, "");
  ExpectOrder(orders[2], OrderOp::kSellShort, true, 1, 99, "gap");
  ASSERT_EQ(host.events.trades.size(), 1u);
  EXPECT_EQ(host.events.trades[0].commission, 3.92578125);
  EXPECT_EQ(host.events.trades[0].profit, -83.92578125);
  // Short 1 @ 99 at the close 102: −30.
  //   equity = 100000 − 80 − (3.92578125 + 0.966796875) − 30 = 99885.107421875
  EXPECT_EQ(host.state().Equity(host.block()), 99885.107421875);
}

// Each fill reports what it cost: its commission, a reversal's cover and opening together, and
// its slippage in money, lots × the price moved × 10 a point.
TEST(FillTest, EveryFillReportsItsCommissionAndSlippage) {
  HostConfig config = TenPerPoint();
  config.instrument.priceScale = 0.5;
  config.slippageTicks = 2;
  TestHost host(FiveBars(), config);
  CSystemFuncs& funcs = host.funcs();
  ASSERT_TRUE(host.At(0).funcs().Buy(2, 101));  // 102
  ASSERT_TRUE(funcs.SellShort(1, 106));         // covers 2 and opens 1 at the open 100, less 1
  ASSERT_FALSE(funcs.Sell(0, 100));             // no long position
  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(orders[0].basePrice, 101);
  EXPECT_EQ(orders[0].commission, 4);
  EXPECT_EQ(orders[0].slippage, 20);
  EXPECT_EQ(orders[1].basePrice, 100);
  EXPECT_EQ(orders[1].commission, 4 + 2);
  EXPECT_EQ(orders[1].slippage, 30);
  EXPECT_EQ(orders[2].commission, 0);
  EXPECT_EQ(orders[2].slippage, 0);
}

// Every order is a stop resting from the open: one whose price the open is already past fills
// at the open (gap), one the bar never reaches is rejected. Bar 0: open 100, high 105, low 95;
// a price step of 1, so the fills go to whole prices.
TEST(FillTest, StopsTheOpenIsPastFillAtTheOpenAndUnreachedOnesAreRejected) {
  const struct {
    OrderOp op;
    double price;
    bool filled;
    double fillPrice;
    std::string_view reason;
  } cases[] = {
      {OrderOp::kBuy, 94, true, 100, "gap"},  // below the whole bar
      {OrderOp::kBuy, 99, true, 100, "gap"},  // in the bar's range, but below its open
      {OrderOp::kBuy, 100 - 2e-7, true, 100, "gap"},
      {OrderOp::kBuy, 100 - 5e-8, true, 100, ""},  // within the tolerance of the open
      {OrderOp::kBuy, 100, true, 100, ""},
      {OrderOp::kBuy, 101.5, true, 102, ""},  // between two grid prices: the higher
      {OrderOp::kBuy, 105, true, 105, ""},
      {OrderOp::kBuy, 105 + 5e-8, true, 105, ""},
      {OrderOp::kBuy, 105 + 2e-7, false, 0, "price"},
      {OrderOp::kSellShort, 106, true, 100, "gap"},
      {OrderOp::kSellShort, 101, true, 100, "gap"},
      {OrderOp::kSellShort, 100 + 5e-8, true, 100, ""},
      {OrderOp::kSellShort, 98.5, true, 98, ""},  // the lower
      {OrderOp::kSellShort, 95, true, 95, ""},
      {OrderOp::kSellShort, 95 - 5e-8, true, 95, ""},
      {OrderOp::kSellShort, 95 - 2e-7, false, 0, "price"},
      {OrderOp::kBuy, kNaN, false, 0, "price"},
      {OrderOp::kSellShort, kInf, false, 0, "price"},
  };
  for (const auto& c : cases) {
    TestHost host(FiveBars(), TenPerPoint());
    CSystemFuncs& funcs = host.funcs();
    EXPECT_EQ(Send(funcs, c.op, 1, c.price), c.filled) << OrderOpName(c.op) << " " << c.price;
    ASSERT_EQ(host.events.orders.size(), 1u);
    ExpectOrder(host.events.orders[0], c.op, c.filled, c.filled ? 1 : 0, c.fillPrice, c.reason);
    EXPECT_EQ(funcs.MarketPosition(), c.filled ? (c.op == OrderOp::kBuy ? 1 : -1) : 0);
  }
}

// A protective stop the market opens through closes the position at the open, never at the
// better stop level, whether orders fill at once or at checkout. Long 2 from 101: the next bar
// opens at 96 below the stop at 97 (its range 90 to 99 holds the stop). Short 2 from 99: the
// next bar opens at 104 above the stop at 103.
TEST(FillTest, AProtectiveStopTheBarOpensThroughFillsAtTheOpen) {
  const std::vector<BarRecord> falling = {DayBar(20240102, 100, 105, 95, 102),
                                          DayBar(20240103, 96, 99, 90, 92)};
  const std::vector<BarRecord> rising = {DayBar(20240102, 100, 105, 95, 98),
                                         DayBar(20240103, 104, 110, 101, 108)};
  for (const FillMode fill : {FillMode::kImmediate, FillMode::kCheckout}) {
    for (const int side : {1, -1}) {
      SCOPED_TRACE(std::string(fill == FillMode::kImmediate ? "immediate " : "checkout ") +
                   (side > 0 ? "long" : "short"));
      HostConfig config = TenPerPoint();
      config.fill = fill;
      TestHost host(side > 0 ? falling : rising, config);
      CSystemFuncs& funcs = host.funcs();
      EXPECT_TRUE(side > 0 ? host.At(0).funcs().Buy(2, 101) : host.At(0).funcs().SellShort(2, 99));
      funcs.BarCheckout();
      EXPECT_TRUE(side > 0 ? host.At(1).funcs().Sell(0, 97)
                           : host.At(1).funcs().BuyToCover(0, 103));
      funcs.BarCheckout();

      const std::vector<OrderRecord>& orders = host.events.orders;
      ASSERT_EQ(orders.size(), 2u);
      ExpectOrder(orders[1], side > 0 ? OrderOp::kSell : OrderOp::kBuyToCover, true, 2,
                  side > 0 ? 96 : 104, "gap");
      // (96 − 101) × 2 × 10 = −100 long, (99 − 104) × 2 × 10 = −100 short; commission 8.
      ASSERT_EQ(host.events.trades.size(), 1u);
      EXPECT_EQ(host.events.trades[0].exitPrice, side > 0 ? 96 : 104);
      EXPECT_EQ(host.events.trades[0].profit, -108);
      EXPECT_EQ(host.state().Equity(host.block()), 100000 - 108);
    }
  }
}

// The closing orders gap and miss the same way: a Sell above the high fills at the open, a
// BuyToCover below the low too.
TEST(FillTest, ClosingStopsGapToo) {
  TestHost host(FiveBars(), TenPerPoint());
  CSystemFuncs& funcs = host.funcs();
  ASSERT_TRUE(host.At(0).funcs().Buy(1, 100));
  EXPECT_FALSE(funcs.Sell(0, 94));  // below the low 95: never reached, still long
  EXPECT_EQ(funcs.MarketPosition(), 1);
  EXPECT_TRUE(funcs.Sell(0, 107));  // above the high 105: fills at the open 100
  ASSERT_TRUE(funcs.SellShort(1, 100));
  EXPECT_FALSE(funcs.BuyToCover(0, 106));
  EXPECT_TRUE(funcs.BuyToCover(0, 90));
  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 6u);
  ExpectOrder(orders[1], OrderOp::kSell, false, 0, 0, "price");
  ExpectOrder(orders[2], OrderOp::kSell, true, 1, 100, "gap");
  ExpectOrder(orders[4], OrderOp::kBuyToCover, false, 0, 0, "price");
  ExpectOrder(orders[5], OrderOp::kBuyToCover, true, 1, 100, "gap");
  EXPECT_EQ(host.state().ordersRejected(), 2);
}

// Sizing on a bar reads the account as it stands when the next order could fill: the bar's
// open before its first fill, then its latest fill; never the close it has not reached yet.
// Long 2 from 101 on bar 1 (open 103, close 108), commission 2 a lot.
TEST(MarkTest, TheAccountWhileABarRunsSeesItsOpenThenItsLatestFill) {
  TestHost host(FiveBars(), TenPerPoint());
  CSystemFuncs& funcs = host.funcs();
  ASSERT_TRUE(host.At(0).funcs().Buy(2, 101));
  funcs.BarCheckout();

  // At the open: equity 100000 − 4 + (103 − 101) × 2 × 10 = 100036, margin 2 × 103 = 206.
  // (At the close it would read 100136 − 216.)
  host.At(1);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100036 - 206);
  EXPECT_EQ(funcs.Portfolio_UsedMargin(), 206);
  // Sell 1 at 102: realised 10, commission 6 in all; 1 @ 101 left, marked at 102:
  //   equity 100000 + 10 − 6 + 10 = 100014, margin 102.
  ASSERT_TRUE(funcs.Sell(1, 102));
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100014 - 102);
  // A rejected order leaves the mark where it was.
  EXPECT_FALSE(funcs.Buy(1, 111));
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100014 - 102);
  // The row after the bar: at the close 108, equity 100000 + 10 − 6 + 70 = 100074.
  funcs.BarCheckout();
  ASSERT_EQ(host.events.equity.size(), 2u);
  EXPECT_EQ(host.events.equity[1].equity, 100074);
  EXPECT_EQ(host.events.equity[1].usedMargin, 108);
  // The next bar starts again at its own open, 107: 100000 + 4 + 60 = 100064 less 107.
  EXPECT_EQ(host.At(2).funcs().Portfolio_CurrentCapital(), 100064 - 107);
}

// In checkout mode nothing fills while the module runs, so the bar's open is its mark all
// through; the fills at checkout mark it at the latest of them.
TEST(MarkTest, AtCheckoutTheOpenStaysTheMarkUntilTheFills) {
  HostConfig config = TenPerPoint();
  config.fill = FillMode::kCheckout;
  TestHost host(FiveBars(), config);
  CSystemFuncs& funcs = host.funcs();
  ASSERT_TRUE(host.At(0).funcs().Buy(2, 101));
  funcs.BarCheckout();
  host.At(1);
  ASSERT_TRUE(funcs.Buy(1, 109));
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100036 - 206);  // as above, at the open 103
  funcs.BarCheckout();
  // Filled at 109: 100000 − 6 + (109 − 101) × 2 × 10 = 100154, margin 327.
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100154 - 327);
}

TEST(RejectionTest, LotsThatAreNotAWholeNumberOrTooFew) {
  const struct {
    OrderOp op;
    double lots;
  } cases[] = {
      {OrderOp::kBuy, 0},       {OrderOp::kBuy, 1.5},       {OrderOp::kBuy, -1},
      {OrderOp::kBuy, kNaN},    {OrderOp::kBuy, kInf},      {OrderOp::kSellShort, 0.5},
      {OrderOp::kSellShort, 0}, {OrderOp::kSell, -1},       {OrderOp::kSell, 1.5},
      {OrderOp::kSell, kNaN},   {OrderOp::kBuyToCover, -2}, {OrderOp::kBuyToCover, 0.25},
  };
  for (const auto& c : cases) {
    TestHost host(FiveBars(), TenPerPoint());
    CSystemFuncs& funcs = host.funcs();
    // A position to close, so that only the lots can be wrong.
    if (c.op == OrderOp::kSell) {
      ASSERT_TRUE(funcs.Buy(1, 100));
    } else if (c.op == OrderOp::kBuyToCover) {
      ASSERT_TRUE(funcs.SellShort(1, 100));
    }
    const std::size_t before = host.events.orders.size();
    EXPECT_FALSE(Send(funcs, c.op, c.lots, 100)) << OrderOpName(c.op) << " " << c.lots;
    ASSERT_EQ(host.events.orders.size(), before + 1);
    EXPECT_EQ(host.events.orders.back().reason, "lots") << OrderOpName(c.op) << " " << c.lots;
  }
}

TEST(RejectionTest, ClosingWithoutThatPosition) {
  TestHost host(FiveBars(), TenPerPoint());
  CSystemFuncs& funcs = host.funcs();
  EXPECT_FALSE(funcs.Sell(0, 100));        // flat
  EXPECT_FALSE(funcs.BuyToCover(0, 100));  // flat
  ASSERT_TRUE(funcs.Buy(1, 100));
  EXPECT_FALSE(funcs.BuyToCover(0, 100));  // long
  ASSERT_TRUE(funcs.Sell(0, 100));
  ASSERT_TRUE(funcs.SellShort(1, 100));
  EXPECT_FALSE(funcs.Sell(1, 100));  // short
  EXPECT_EQ(funcs.MarketPosition(), -1);
  // The lots and the price are checked before the position.
  EXPECT_FALSE(funcs.Sell(0.5, 100));
  EXPECT_FALSE(funcs.Sell(0, 50));
  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 9u);
  const std::string_view reasons[] = {"position", "position", "",     "position", "",
                                      "",         "position", "lots", "price"};
  for (std::size_t i = 0; i < orders.size(); ++i) EXPECT_EQ(orders[i].reason, reasons[i]) << i;
  EXPECT_EQ(host.state().ordersSent(), 9);
  EXPECT_EQ(host.state().ordersRejected(), 6);
}

// The margin check looks at the account right after the fill, its lots marked at that fill's
// grid price before slippage. Capital 1020 buys exactly 10 lots at 102: margin
// 10 × 102 × 10 × 0.1 = 1020, equity 1020, so nothing is left but nothing is missing. With a
// step of slippage, 10 lots bought at 100 fill at 101 and are marked at 100: equity
// 1100 − 10 × 10 = 1000 against a margin of 1000.
TEST(RejectionTest, MarginWhenTheFillWouldLeaveLessThanNothing) {
  const struct {
    double capital;
    std::int32_t slippage;
    double price;
    bool marginCheck;
    bool filled;
  } cases[] = {
      {1020, 0, 102, true, true}, {1019.99, 0, 102, true, false}, {1019.99, 0, 102, false, true},
      {1100, 1, 100, true, true}, {1099.99, 1, 100, true, false},
  };
  for (const auto& c : cases) {
    HostConfig config = TenPerPoint();
    config.initialCapital = c.capital;
    config.instrument.commissionPerLot = 0;
    config.marginCheck = c.marginCheck;
    config.slippageTicks = c.slippage;
    TestHost host(FiveBars(), config);
    EXPECT_EQ(host.funcs().Buy(10, c.price), c.filled) << c.capital << " " << c.marginCheck;
    EXPECT_EQ(host.events.orders[0].reason, c.filled ? "" : "margin");
    EXPECT_EQ(host.funcs().MarketPosition(), c.filled ? 1 : 0);
  }
}

// Capital 1120, short 5 at 100 (margin 500). A Buy of 10 at 102 that reverses realises
// (100 − 102) × 5 × 10 = −100 and needs margin for the 10 lots held after it: 1020 of 1020.
// A Buy of 11 needs 1122 and is refused whole: the short stays open.
TEST(RejectionTest, MarginOfAReversalCountsTheLotsHeldAfterIt) {
  HostConfig config = TenPerPoint();
  config.initialCapital = 1120;
  config.instrument.commissionPerLot = 0;
  for (const double lots : {10.0, 11.0}) {
    TestHost host(FiveBars(), config);
    CSystemFuncs& funcs = host.funcs();
    ASSERT_TRUE(funcs.SellShort(5, 100));
    EXPECT_EQ(funcs.Buy(lots, 102), lots == 10);
    EXPECT_EQ(host.state().Position(), lots == 10 ? 10 : -5);
    EXPECT_EQ(host.events.orders[1].reason, lots == 10 ? "" : "margin");
    EXPECT_EQ(host.events.trades.size(), lots == 10 ? 1u : 0u);
    // The refused reversal leaves the account as it was: short 5 marked at 100.
    if (lots == 11) {
      EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 1120 - 500);
    }
  }
}

// Commission enters the margin check, and the lots are marked at the fill, not the close: with
// 4 per lot, 10 lots at 101 on capital 1020 leave 1020 − 40 = 980 against 1010 of margin,
// though the close 102 would mark them 100 higher; 9 lots leave 984 against 909.
TEST(RejectionTest, MarginCountsCommissionAndMarksAtTheFill) {
  HostConfig config = TenPerPoint();
  config.initialCapital = 1020;
  config.instrument.commissionPerLot = 4;
  TestHost host(FiveBars(), config);
  EXPECT_FALSE(host.funcs().Buy(10, 101));
  EXPECT_TRUE(host.funcs().Buy(9, 101));
  // One more at 101: 1020 − 40 = 980 against 1010 again.
  EXPECT_FALSE(host.funcs().Buy(1, 101));
}

// At checkout, orders queue: MarketPosition and the account see them only after BarCheckout,
// where they fill in call order and are reported, rejected ones included, in that order.
TEST(CheckoutTest, OrdersFillAtBarCheckoutInCallOrder) {
  HostConfig config = TenPerPoint();
  config.fill = FillMode::kCheckout;
  config.instrument.commissionPerLot = 0;
  TestHost host(FiveBars(), config);
  CSystemFuncs& funcs = host.funcs();

  EXPECT_TRUE(host.At(0).funcs().Buy(2, 101));
  EXPECT_EQ(funcs.MarketPosition(), 0);
  EXPECT_FALSE(funcs.Buy(1.5, 101));  // lots: refused at once
  EXPECT_TRUE(funcs.Sell(0, 100));    // no position yet, but the Buy before it fills first
  EXPECT_TRUE(funcs.SellShort(1, 99));
  EXPECT_EQ(funcs.MarketPosition(), 0);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100000);
  EXPECT_TRUE(host.events.orders.empty());
  funcs.BarCheckout();

  // Buy 2 @ 101, Sell 2 @ 100 (realised −20), SellShort 1 @ 99 at the close 102: −30.
  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 4u);
  ExpectOrder(orders[0], OrderOp::kBuy, true, 2, 101, "");
  ExpectOrder(orders[1], OrderOp::kBuy, false, 0, 0, "lots");
  ExpectOrder(orders[2], OrderOp::kSell, true, 2, 100, "");
  ExpectOrder(orders[3], OrderOp::kSellShort, true, 1, 99, "");
  EXPECT_EQ(funcs.MarketPosition(), -1);
  ASSERT_EQ(host.events.equity.size(), 1u);
  EXPECT_EQ(host.events.equity[0].position, -1);
  EXPECT_EQ(host.events.equity[0].equity, 99950);
  EXPECT_EQ(host.events.equity[0].usedMargin, 102);
  ASSERT_EQ(host.events.trades.size(), 1u);
  EXPECT_EQ(host.events.trades[0].exitBar, 0);

  // Bar 1 (open 103): a BuyToCover and a second one; the second finds no short left.
  EXPECT_TRUE(host.At(1).funcs().BuyToCover(0, 103));
  EXPECT_TRUE(funcs.BuyToCover(0, 103));
  EXPECT_EQ(funcs.MarketPosition(), -1);
  funcs.BarCheckout();
  ASSERT_EQ(orders.size(), 6u);
  ExpectOrder(orders[4], OrderOp::kBuyToCover, true, 1, 103, "");
  ExpectOrder(orders[5], OrderOp::kBuyToCover, false, 0, 0, "position");
  EXPECT_EQ(orders[4].bar, 1);
  EXPECT_EQ(funcs.MarketPosition(), 0);
  EXPECT_EQ(host.state().ordersSent(), 6);
  EXPECT_EQ(host.state().ordersRejected(), 2);
}

TEST(CheckoutTest, GapAndPriceAreJudgedOnTheBarTheOrderWasSentOn) {
  HostConfig config = TenPerPoint();
  config.fill = FillMode::kCheckout;
  TestHost host(FiveBars(), config);
  EXPECT_FALSE(host.At(0).funcs().Buy(1, 106));  // above bar 0's high 105
  EXPECT_TRUE(host.funcs().Buy(1, 90));          // below its open 100: the open
  host.funcs().BarCheckout();
  ASSERT_EQ(host.events.orders.size(), 2u);
  ExpectOrder(host.events.orders[0], OrderOp::kBuy, false, 0, 0, "price");
  ExpectOrder(host.events.orders[1], OrderOp::kBuy, true, 1, 100, "gap");
}

// Automatic warm-up: an order is refused while its bar's index is below the block's largest
// history deficit as it stands when the order is sent, before any other check.
TEST(WarmUpTest, AutoFollowsTheBlocksDeficitWhenTheOrderIsSent) {
  TestHost host(FiveBars(), TenPerPoint());
  CSystemFuncs& funcs = host.funcs();
  host.block().historyDeficit = 3;
  EXPECT_FALSE(host.At(2).funcs().Buy(1, 103));
  EXPECT_FALSE(funcs.Buy(1.5, kNaN));  // warm-up comes first
  EXPECT_TRUE(host.At(3).funcs().Buy(1, 100));
  host.block().historyDeficit = 5;  // a later read reached further back
  EXPECT_FALSE(host.At(4).funcs().Sell(0, 95));
  EXPECT_EQ(funcs.MarketPosition(), 1);
  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 4u);
  ExpectOrder(orders[0], OrderOp::kBuy, false, 0, 0, "warm-up");
  ExpectOrder(orders[1], OrderOp::kBuy, false, 0, 0, "warm-up");
  ExpectOrder(orders[2], OrderOp::kBuy, true, 1, 100, "");
  ExpectOrder(orders[3], OrderOp::kSell, false, 0, 0, "warm-up");
}

// A fixed warm-up refuses the bars below it whatever the block says; 0 refuses none.
TEST(WarmUpTest, AFixedNumberOfBarsOrNone) {
  const struct {
    std::int32_t warmUp;
    std::int32_t deficit;
    int firstFilled;  // of a Buy on each bar
  } cases[] = {{0, 4, 0}, {2, 4, 2}, {kWarmUpAuto, 4, 4}, {kWarmUpAuto, 0, 0}, {7, 0, 5}};
  for (const auto& c : cases) {
    HostConfig config = TenPerPoint();
    config.warmUp = c.warmUp;
    TestHost host(FiveBars(), config);
    host.block().historyDeficit = c.deficit;
    int first = 5;
    for (std::int32_t bar = 4; bar >= 0; --bar) {
      if (host.At(bar).funcs().Buy(1, FiveBars()[static_cast<std::size_t>(bar)].open)) first = bar;
    }
    EXPECT_EQ(first, c.firstFilled) << c.warmUp << " " << c.deficit;
  }
}

// In checkout mode a warm-up refusal is made when the order is sent, as for its lots.
TEST(WarmUpTest, AtCheckoutTheOrderIsRefusedWhenSent) {
  HostConfig config = TenPerPoint();
  config.fill = FillMode::kCheckout;
  config.warmUp = 1;
  TestHost host(FiveBars(), config);
  EXPECT_FALSE(host.At(0).funcs().Buy(1, 100));
  host.funcs().BarCheckout();
  ASSERT_EQ(host.events.orders.size(), 1u);
  EXPECT_EQ(host.events.orders[0].reason, "warm-up");
}

// A lot opened and closed on the same trading day pays the close-today commission on its
// close. On an exchange with a night session the Monday 21:00 bar belongs to Tuesday's trading
// day, so a lot bought there and sold on Tuesday morning closes today; one bought on Tuesday
// morning and sold on Tuesday night does not. Ordinary: 2 a lot; close-today: 6 a lot and
// 2^-10 of the value. Every bar opens at 100, one lot is worth 1000.
TEST(CloseTodayTest, ALotOpenedAndClosedOnOneTradingDayPaysTheCloseTodayCommission) {
  const struct {
    std::int32_t date;
    std::int32_t time;
  } stamps[] = {{20240304, 210000}, {20240305, 90000}, {20240305, 210000}, {20240306, 90000}};
  std::vector<BarRecord> bars;
  for (const auto& stamp : stamps) {
    bars.push_back(DayBar(stamp.date, 100, 101, 99, 100));
    bars.back().time = stamp.time;
  }
  const std::vector<std::int32_t> days = {20240305, 20240305, 20240306, 20240306};
  HostConfig config = TenPerPoint();
  config.instrument.closeTodayCommissionPerLot = 6;
  config.instrument.closeTodayCommissionRate = 0.0009765625;
  const double closeToday = 6 + 1000 * 0.0009765625;  // 6.9765625 a lot

  for (const bool night : {true, false}) {
    SCOPED_TRACE(night ? "trading days" : "calendar dates");
    TestHost host(bars, config);
    if (night) host.state().SetTradingDays(days);
    ASSERT_TRUE(host.At(0).funcs().Buy(2, 100));   // Monday night: 4
    ASSERT_TRUE(host.At(1).funcs().Sell(1, 100));  // Tuesday morning
    ASSERT_TRUE(host.At(2).funcs().Buy(1, 100));   // Tuesday night: 2
    // Wednesday morning: the lot from Monday night at 2, the one from Tuesday night as today's
    // (in calendar dates both were opened on an earlier date).
    ASSERT_TRUE(host.At(3).funcs().Sell(0, 100));
    ASSERT_EQ(host.events.trades.size(), 1u);
    const double closes = night ? closeToday + (2 + closeToday) : 2 + (2 + 2);
    EXPECT_EQ(host.events.trades[0].commission, 4 + 2 + closes);
    EXPECT_EQ(host.state().Equity(host.block()), 100000 - (4 + 2 + closes));
  }
}

// Without a close-today pair the close pays the ordinary commission.
TEST(CloseTodayTest, DefaultsToTheOrdinaryCommission) {
  TestHost host(FiveBars(), TenPerPoint());
  ASSERT_TRUE(host.At(0).funcs().Buy(3, 100));
  ASSERT_TRUE(host.funcs().Sell(0, 100));
  EXPECT_EQ(host.events.trades[0].commission, 12);
}

// The volume cap: with a share of 0.5 the fills of one bar take at most ⌊0.5 × volume⌋ lots,
// over all of that bar's orders. A reversal covers first and opens with what is left.
TEST(VolumeCapTest, AReversalCoversFirstAndOpensWithWhatIsLeft) {
  std::vector<BarRecord> bars = FiveBars();
  const double volumes[] = {20, 9, 3, 0, 20};
  for (std::size_t i = 0; i < bars.size(); ++i) bars[i].volume = volumes[i];
  HostConfig config = TenPerPoint();
  config.instrument.commissionPerLot = 0;
  config.maxVolumeShare = 0.5;
  TestHost host(bars, config);
  CSystemFuncs& funcs = host.funcs();

  ASSERT_TRUE(host.At(0).funcs().SellShort(3, 100));  // 3 of 10
  funcs.BarCheckout();
  // Bar 1, 4 lots: the Buy of 5 covers the 3 short and opens 1; a second Buy finds none left.
  EXPECT_TRUE(host.At(1).funcs().Buy(5, 103));
  EXPECT_EQ(host.state().Position(), 1);
  EXPECT_FALSE(funcs.Buy(1, 104));
  funcs.BarCheckout();
  // Bar 2, 1 lot: a SellShort of 2 that would reverse the long 1 only covers it.
  EXPECT_TRUE(host.At(2).funcs().SellShort(2, 107));
  EXPECT_EQ(host.state().Position(), 0);
  funcs.BarCheckout();
  // Bar 3, no volume: nothing fills.
  EXPECT_FALSE(host.At(3).funcs().Buy(1, 100));

  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 5u);
  ExpectOrder(orders[0], OrderOp::kSellShort, true, 3, 100, "");
  ExpectOrder(orders[1], OrderOp::kBuy, true, 1, 103, "volume");
  ExpectOrder(orders[2], OrderOp::kBuy, false, 0, 0, "volume");
  ExpectOrder(orders[3], OrderOp::kSellShort, true, 0, 107, "volume");
  ExpectOrder(orders[4], OrderOp::kBuy, false, 0, 0, "volume");
  // Short 3 from 100 to 103, long 1 from 103 to 107.
  ASSERT_EQ(host.events.trades.size(), 2u);
  EXPECT_EQ(host.events.trades[0].profit, -90);
  EXPECT_EQ(host.events.trades[1].profit, 40);
}

// The volume check comes before the margin check, which judges the lots that remain; a
// closing order is cut short like any other.
TEST(VolumeCapTest, TheMarginCheckJudgesTheLotsThatRemain) {
  std::vector<BarRecord> bars = FiveBars();
  for (BarRecord& bar : bars) bar.volume = 8;
  HostConfig config = TenPerPoint();
  config.initialCapital = 500;
  config.instrument.commissionPerLot = 0;
  config.maxVolumeShare = 0.5;
  TestHost host(bars, config);
  // 10 lots at 100 need 1000 of margin; the 4 that the cap leaves need 400 of the 500.
  EXPECT_TRUE(host.At(0).funcs().Buy(10, 100));
  EXPECT_EQ(host.state().Position(), 4);
  host.funcs().BarCheckout();
  host.At(1);
  EXPECT_TRUE(host.funcs().Buy(1, 103));
  EXPECT_TRUE(host.funcs().Sell(0, 103));  // 3 of the 5 held
  EXPECT_EQ(host.state().Position(), 2);
  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 3u);
  ExpectOrder(orders[0], OrderOp::kBuy, true, 4, 100, "volume");
  ExpectOrder(orders[2], OrderOp::kSell, true, 3, 103, "volume");
}

TEST(MarketPositionTest, TheOverrideAnswersInsteadOfThePosition) {
  TestHost host(FiveBars(), TenPerPoint());
  host.state().marketPositionOverride = 2;
  EXPECT_EQ(host.funcs().MarketPosition(), 2);
  ASSERT_TRUE(host.funcs().Buy(1, 100));
  EXPECT_EQ(host.funcs().MarketPosition(), 2);
  host.state().marketPositionOverride.reset();
  EXPECT_EQ(host.funcs().MarketPosition(), 1);
}

}  // namespace
}  // namespace brindlemoxie::host

// The account and the order book: fills, slippage, commission, rejections, reversals, partial
// closes, round trips and the two fill modes, on small hand-checked fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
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
          DayBar(20240108, 98, 99, 90, 92)};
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

bool Send(CSystemFuncs& funcs, OrderOp op, double lots, double price) {
  switch (op) {
    case OrderOp::kBuy:
      return funcs.Buy(lots, price);
    case OrderOp::kSellShort:
      return funcs.SellShort(lots, price);
    case OrderOp::kSell:
      return funcs.Sell(lots, price);
    case OrderOp::kBuyToCover:
      return funcs.BuyToCover(lots, price);
  }
  return false;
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
// whole close. Capital 100000, one lot = 10 per point, commission 2 per lot.
TEST(AccountTest, FollowsTheFillsThroughAReversal) {
  TestHost host(FiveBars(), TenPerPoint());
  CSystemFuncs& funcs = host.funcs();

  // Bar 0 (close 102): Buy 2 at 101. Commission 2 × 2 = 4.
  //   equity = 100000 − 4 + (102 − 101) × 2 × 10 = 100016
  //   margin = 2 × 102 × 10 × 0.1 = 204; capital = 100016 − 204 = 99812
  EXPECT_TRUE(host.At(0).funcs().Buy(2, 101));
  EXPECT_EQ(funcs.MarketPosition(), 1);
  EXPECT_EQ(funcs.Portfolio_UsedMargin(), 204);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 99812);
  funcs.BarCheckout();

  // Bar 1 (close 108): Buy 1 more at 109 (commission 2); lots [2 @ 101, 1 @ 109].
  //   equity = 100000 − 6 + (108 − 101) × 2 × 10 + (108 − 109) × 1 × 10 = 100124
  //   margin = 3 × 108 × 10 × 0.1 = 324
  EXPECT_TRUE(host.At(1).funcs().Buy(1, 109));
  EXPECT_EQ(funcs.Portfolio_UsedMargin(), 324);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100124 - 324);
  funcs.BarCheckout();

  // Bar 2 (close 101): Sell 2 at 104 closes the oldest lots, 2 @ 101 (last in, first out would
  // close 1 @ 109 and 1 @ 101 for −20 instead).
  //   realised = (104 − 101) × 2 × 10 = 60; commission 4, 10 in all
  //   equity = 100000 + 60 − 10 + (101 − 109) × 1 × 10 = 99970; margin = 1 × 101 = 101
  EXPECT_TRUE(host.At(2).funcs().Sell(2, 104));
  EXPECT_EQ(funcs.MarketPosition(), 1);
  EXPECT_EQ(funcs.Portfolio_UsedMargin(), 101);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 99970 - 101);
  funcs.BarCheckout();

  // Bar 3 (close 97): SellShort 2 at 98 while long 1: covers 1 @ 109 at 98, then opens 2 short.
  //   realised += (98 − 109) × 1 × 10 = −110, so −50; commission 2 + 4, 16 in all
  //   equity = 100000 − 50 − 16 + (98 − 97) × 2 × 10 = 99954; margin = 2 × 97 = 194
  EXPECT_TRUE(host.At(3).funcs().SellShort(2, 98));
  EXPECT_EQ(funcs.MarketPosition(), -1);
  EXPECT_EQ(funcs.Portfolio_UsedMargin(), 194);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 99954 - 194);
  funcs.BarCheckout();

  // Bar 4 (close 92): BuyToCover 0 at 95 covers the whole short.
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

  // The account at each checkout: position and equity as above.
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
  ASSERT_TRUE(funcs.BuyToCover(1, 99));  // realised (100 − 99) × 1 × 10 = 10; 2 @ 100 left
  ASSERT_TRUE(funcs.Buy(1, 104));        // realised (100 − 104) × 2 × 10 = −80; 1 long @ 104
  EXPECT_EQ(host.state().Position(), 1);
  // Close 102: equity = 100000 + 10 − 80 + (102 − 104) × 1 × 10 = 99910
  EXPECT_EQ(host.state().Equity(host.block()), 99910);
  ASSERT_TRUE(funcs.Sell(5, 96));  // realised (96 − 104) × 10 = −80: equity 99850
  EXPECT_EQ(host.state().Position(), 0);
  EXPECT_EQ(host.state().Equity(host.block()), 99850);

  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 4u);
  EXPECT_EQ(orders[1].filledLots, 1);
  EXPECT_EQ(orders[2].filledLots, 1);  // opened; the 2 covered lots are not counted
  EXPECT_EQ(orders[3].filledLots, 1);  // at most the position
  const std::vector<TradeRecord>& trades = host.events.trades;
  ASSERT_EQ(trades.size(), 2u);
  // Short: 3 @ 100 out at 1 @ 99 + 2 @ 104, so exit = 307 / 3; profit 10 − 80 = −70.
  EXPECT_EQ(trades[0].side, -1);
  EXPECT_EQ(trades[0].lots, 3);
  EXPECT_EQ(trades[0].exitPrice, 307.0 / 3);
  EXPECT_EQ(trades[0].profit, -70);
  EXPECT_EQ(trades[1].side, 1);
  EXPECT_EQ(trades[1].entryPrice, 104);
  EXPECT_EQ(trades[1].exitPrice, 96);
  EXPECT_EQ(trades[1].profit, -80);
}

// Slippage of 2 steps of 0.5 moves every fill 1 against the trader; commission by rate is the
// rate times the traded value.
TEST(FillTest, SlippageAndCommissionByRate) {
  HostConfig config = TenPerPoint();
  config.instrument.priceScale = 0.5;
  config.slippageTicks = 2;
  config.instrument.commissionPerLot = 0;
  config.instrument.commissionRate = 0.0005;
  TestHost host(FiveBars(), config);
  CSystemFuncs& funcs = host.funcs();
  // Buy 2 at 101 fills at 102: commission 2 × 102 × 10 × 0.0005 = 1.02.
  ASSERT_TRUE(host.At(0).funcs().Buy(2, 101));
  // Sell 0 at 104 fills at 103: commission 2 × 103 × 10 × 0.0005 = 1.03; realised 2 × 10 = 20.
  ASSERT_TRUE(funcs.Sell(0, 104));
  // SellShort 1 above the bar (106 > high 105) gaps: the open 100, less the slippage: 99.
  ASSERT_TRUE(funcs.SellShort(1, 106));
  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 3u);
  ExpectOrder(orders[0], OrderOp::kBuy, true, 2, 102, "");
  ExpectOrder(orders[1], OrderOp::kSell, true, 2, 103, "");
  ExpectOrder(orders[2], OrderOp::kSellShort, true, 1, 99, "gap");
  ASSERT_EQ(host.events.trades.size(), 1u);
  EXPECT_DOUBLE_EQ(host.events.trades[0].commission, 1.02 + 1.03);
  EXPECT_DOUBLE_EQ(host.events.trades[0].profit, 20 - 1.02 - 1.03);
  // Short 1 @ 99 marked at 102: −30; its commission 1 × 99 × 10 × 0.0005 = 0.495.
  EXPECT_DOUBLE_EQ(host.state().Equity(host.block()), 100000 + 20 - 1.02 - 1.03 - 0.495 - 30);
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

// A stop order the bar opened beyond fills at the open; one the bar never reached is rejected.
// Bar 0: open 100, high 105, low 95.
TEST(FillTest, GapFillsAtTheOpenAndUnreachedPricesAreRejected) {
  const struct {
    OrderOp op;
    double price;
    bool filled;
    double fillPrice;
    std::string_view reason;
  } cases[] = {
      {OrderOp::kBuy, 94, true, 100, "gap"},
      {OrderOp::kBuy, 95 - 2e-7, true, 100, "gap"},
      {OrderOp::kBuy, 95 - 5e-8, true, 95 - 5e-8, ""},  // within the tolerance of the low
      {OrderOp::kBuy, 95, true, 95, ""},
      {OrderOp::kBuy, 105, true, 105, ""},
      {OrderOp::kBuy, 105 + 5e-8, true, 105 + 5e-8, ""},
      {OrderOp::kBuy, 105 + 2e-7, false, 0, "price"},
      {OrderOp::kSellShort, 106, true, 100, "gap"},
      {OrderOp::kSellShort, 105 + 5e-8, true, 105 + 5e-8, ""},
      {OrderOp::kSellShort, 95, true, 95, ""},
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

// The closing orders gap and miss the same way: a Sell above the high fills at the open, a
// BuyToCover below the low too (the protective stop a gap went through).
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

// Capital 1020 buys exactly 10 lots at 102 on a bar closing at 102: margin 10 × 102 × 10 × 0.1
// = 1020, equity 1020, so nothing is left but nothing is missing.
TEST(RejectionTest, MarginWhenTheFillWouldLeaveLessThanNothing) {
  const struct {
    double capital;
    bool marginCheck;
    bool filled;
  } cases[] = {{1020, true, true}, {1019.99, true, false}, {1019.99, false, true}};
  for (const auto& c : cases) {
    HostConfig config = TenPerPoint();
    config.initialCapital = c.capital;
    config.instrument.commissionPerLot = 0;
    config.marginCheck = c.marginCheck;
    TestHost host(FiveBars(), config);
    EXPECT_EQ(host.funcs().Buy(10, 102), c.filled) << c.capital << " " << c.marginCheck;
    EXPECT_EQ(host.events.orders[0].reason, c.filled ? "" : "margin");
    EXPECT_EQ(host.funcs().MarketPosition(), c.filled ? 1 : 0);
  }
}

// Capital 1100, short 5 at 102 (margin 510). A Buy of 10 that reverses needs margin for 10 lots
// only, 1020; a Buy of 11 needs 1122 and is refused whole: the short stays open.
TEST(RejectionTest, MarginOfAReversalCountsTheLotsHeldAfterIt) {
  HostConfig config = TenPerPoint();
  config.initialCapital = 1100;
  config.instrument.commissionPerLot = 0;
  for (const double lots : {10.0, 11.0}) {
    TestHost host(FiveBars(), config);
    CSystemFuncs& funcs = host.funcs();
    ASSERT_TRUE(funcs.SellShort(5, 102));
    EXPECT_EQ(funcs.Buy(lots, 102), lots == 10);
    EXPECT_EQ(host.state().Position(), lots == 10 ? 10 : -5);
    EXPECT_EQ(host.events.orders[1].reason, lots == 10 ? "" : "margin");
  }
}

// Commission and the fill price enter the margin check: with 4 per lot, 10 lots at 102 on
// capital 1020 leave 1020 − 40 < 1020 of margin; bought at 101 they are marked 100 higher at the
// close and pass again: 1020 − 40 + 100 = 1080 ≥ 1020.
TEST(RejectionTest, MarginCountsCommissionAndTheMarkToTheClose) {
  HostConfig config = TenPerPoint();
  config.initialCapital = 1020;
  config.instrument.commissionPerLot = 4;
  TestHost host(FiveBars(), config);
  EXPECT_FALSE(host.funcs().Buy(10, 102));
  EXPECT_TRUE(host.funcs().Buy(10, 101));
  // Adding lots to a position is checked the same way: 1 more needs 102 more margin.
  EXPECT_FALSE(host.funcs().Buy(1, 102));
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
  EXPECT_TRUE(funcs.SellShort(1, 104));
  EXPECT_EQ(funcs.MarketPosition(), 0);
  EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 100000);
  EXPECT_TRUE(host.events.orders.empty());
  funcs.BarCheckout();

  // Buy 2 @ 101, Sell 2 @ 100 (realised −20), SellShort 1 @ 104 marked at 102: +20.
  const std::vector<OrderRecord>& orders = host.events.orders;
  ASSERT_EQ(orders.size(), 4u);
  ExpectOrder(orders[0], OrderOp::kBuy, true, 2, 101, "");
  ExpectOrder(orders[1], OrderOp::kBuy, false, 0, 0, "lots");
  ExpectOrder(orders[2], OrderOp::kSell, true, 2, 100, "");
  ExpectOrder(orders[3], OrderOp::kSellShort, true, 1, 104, "");
  EXPECT_EQ(funcs.MarketPosition(), -1);
  ASSERT_EQ(host.events.equity.size(), 1u);
  EXPECT_EQ(host.events.equity[0].position, -1);
  EXPECT_EQ(host.events.equity[0].equity, 100000);
  EXPECT_EQ(host.events.equity[0].usedMargin, 102);
  ASSERT_EQ(host.events.trades.size(), 1u);
  EXPECT_EQ(host.events.trades[0].exitBar, 0);

  // Bar 1 (low 101): a BuyToCover and a second one; the second finds no short left.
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
  EXPECT_TRUE(host.funcs().Buy(1, 90));          // below its low 95: the open 100
  host.funcs().BarCheckout();
  ASSERT_EQ(host.events.orders.size(), 2u);
  ExpectOrder(host.events.orders[0], OrderOp::kBuy, false, 0, 0, "price");
  ExpectOrder(host.events.orders[1], OrderOp::kBuy, true, 1, 100, "gap");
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

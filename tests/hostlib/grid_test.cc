// The price grid: fills go to whole price steps, against the trader, and a grid price is the
// double the exchange's decimal reads as.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "hostlib/host.h"
#include "tests/hostlib/host_fixture.h"

namespace brindlemoxie::host {
namespace {

Instrument Step(std::int32_t minMove, double priceScale) {
  Instrument instrument;
  instrument.minMove = minMove;
  instrument.priceScale = priceScale;
  return instrument;
}

// A step of 0.2 (min-move 2, price-scale 0.1) and a tick of slippage, on the bar open 3815,
// high 3820, low 3810. A buy goes up to the next grid price and a tick beyond, a sell down:
//   Buy 3815.95: 19079.75 steps, up to 19080 (3816), one more: 19081 steps, 3816.2
//   Buy 3816.2: on the grid at 19081 steps, one more: 3816.4
//   BuyToCover 3815.1: 19075.5 steps, up to 19076, one more: 3815.4
//   SellShort 3814.9: 19074.5 steps, down to 19074, one less: 19073 steps, 3814.6
//   Sell 3810.05: 19050.25 steps, down to 19050, one less: 3809.8
// 19081 × 0.2 would be 3816.2000000000003 and 19073 × 0.2 3814.6000000000004; the grid's
// 38162 / 10 and 38146 / 10 are the doubles nearest the decimals.
TEST(GridTest, AnOffGridStopWithSlippageOnAStepOfTwoTenths) {
  const struct {
    OrderOp op;
    double price;
    std::int32_t slippage;
    double fill;
    std::string_view text;
    double mark;  // the grid price before slippage
  } cases[] = {
      {OrderOp::kBuy, 3815.95, 1, 3816.2, "3816.2", 3816},
      {OrderOp::kBuy, 3816.2, 1, 3816.4, "3816.4", 3816.2},
      {OrderOp::kBuy, 3816.2, 0, 3816.2, "3816.2", 3816.2},
      {OrderOp::kBuy, 3815.1, 0, 3815.2, "3815.2", 3815.2},
      {OrderOp::kBuyToCover, 3815.1, 1, 3815.4, "3815.4", 3815.2},
      {OrderOp::kSellShort, 3814.9, 1, 3814.6, "3814.6", 3814.8},
      {OrderOp::kSellShort, 3814.9, 0, 3814.8, "3814.8", 3814.8},
      {OrderOp::kSell, 3810.05, 1, 3809.8, "3809.8", 3810},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(OrderOpName(c.op)) + " " + FormatNumber(c.price) + " slippage " +
                 std::to_string(c.slippage));
    HostConfig config;
    config.instrument = Step(2, 0.1);
    config.instrument.contractUnit = 10;
    config.instrument.marginRatio = 0.125;
    config.slippageTicks = c.slippage;
    config.marginCheck = false;
    TestHost host({DayBar(20240102, 3815, 3820, 3810, 3818)}, config);
    CSystemFuncs& funcs = host.funcs();
    // A position for the closing orders to close, opened at the open.
    if (c.op == OrderOp::kSell) {
      ASSERT_TRUE(funcs.Buy(1, 3815));
    } else if (c.op == OrderOp::kBuyToCover) {
      ASSERT_TRUE(funcs.SellShort(1, 3815));
    }
    const bool buys = c.op == OrderOp::kBuy || c.op == OrderOp::kBuyToCover;
    const bool opens = c.op == OrderOp::kBuy || c.op == OrderOp::kSellShort;
    ASSERT_TRUE(Send(funcs, c.op, opens ? 1 : 0, c.price));
    const OrderRecord& order = host.events.orders.back();
    EXPECT_EQ(order.fillPrice, c.fill);
    EXPECT_EQ(FormatNumber(order.fillPrice), c.text);
    EXPECT_EQ(order.reason, "");
    // An opening order's lot is marked at the grid price before the slippage: one lot at m
    // carries m × 10 × 0.125 of margin.
    if (opens) {
      EXPECT_EQ(funcs.Portfolio_UsedMargin(), c.mark * 10 * 0.125);
      const double open = (c.mark - c.fill) * 10 * (buys ? 1 : -1);
      EXPECT_EQ(funcs.Portfolio_CurrentCapital(), 1000000 + open - c.mark * 10 * 0.125);
    }
  }
}

// Grid prices as the exchange writes them: where the price scale is a power of ten, k steps
// are (k × min-move) / 10^d, the division of two whole numbers; elsewhere k × step.
TEST(GridTest, GridPricesPrintAsTheExchangeWritesThem) {
  const struct {
    std::int32_t minMove;
    double priceScale;
    double steps;
    std::string_view text;
  } cases[] = {
      {1, 0.01, 381580, "3815.8"},
      {2, 0.1, 19079, "3815.8"},
      {2, 0.1, 19081, "3816.2"},
      {5, 0.01, 76316, "3815.8"},
      {1, 0.001, 3815801, "3815.801"},
      {1, 1, 3852, "3852"},
      {10, 1, 385, "3850"},
      {1, 0.0001, 70123, "7.0123"},
      {1, 0.01, -1234, "-12.34"},
      {1, 0.01, 0, "0"},
      {1, 0.2, 19081, "3816.2000000000003"},  // a scale that is no power of ten: k × step
  };
  for (const auto& c : cases) {
    const PriceGrid grid(Step(c.minMove, c.priceScale));
    ASSERT_TRUE(grid.valid());
    EXPECT_EQ(FormatNumber(grid.Price(c.steps)), c.text)
        << c.minMove << " × " << c.priceScale << " × " << c.steps;
  }
  // A scale within 1e-9 of a power of ten counts as that power.
  EXPECT_EQ(FormatNumber(PriceGrid(Step(1, 0.0100000000001)).Price(381580)), "3815.8");
}

// A price within 1e-7 of a grid price is on the grid: buys and sells take it as it is.
TEST(GridTest, APriceOnTheGridStaysWhereItIs) {
  const PriceGrid grid(Step(1, 0.01));
  const struct {
    double price;
    double up;
    double down;
    bool holds;
  } cases[] = {
      {3815.8, 381580, 381580, true},         {3815.8 + 5e-8, 381580, 381580, true},
      {3815.8 - 5e-8, 381580, 381580, true},  {3815.805, 381581, 381580, false},
      {3815.8 + 2e-7, 381581, 381580, false}, {-0.03, -3, -3, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grid.StepsUp(c.price), c.up) << c.price;
    EXPECT_EQ(grid.StepsDown(c.price), c.down) << c.price;
    EXPECT_EQ(grid.Holds(c.price), c.holds) << c.price;
  }
}

// Without a positive step there is no grid: fills stay at the order's price.
TEST(GridTest, WithoutAStepFillsStayAtTheOrdersPrice) {
  EXPECT_FALSE(PriceGrid(Step(0, 0.01)).valid());
  EXPECT_TRUE(PriceGrid(Step(0, 0.01)).Holds(3815.805));
  HostConfig config;
  config.instrument = Step(0, 0.01);
  config.slippageTicks = 3;
  TestHost host({DayBar(20240102, 100, 105, 95, 102)}, config);
  ASSERT_TRUE(host.funcs().Buy(1, 101.234));
  EXPECT_EQ(host.events.orders.back().fillPrice, 101.234);
}

}  // namespace
}  // namespace brindlemoxie::host

/*
 * Feeds hand-made equity, order and trade records to StatsAccumulator and compares its figures
 * with values worked out by hand. The first part runs a table of cases through the accumulator and
 * reads the plain totals from Result. The second part gives it the bars, and where needed the
 * trading days and the instrument, before the first record, then reads calendar returns, details
 * of each trade and the position still open from Figures. The records go in by bar, as a run would
 * produce them. The last test skips the accumulator and hands finished trade details straight to
 * ComputeTradeFigures.
 */
#include "app/run/stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brindlemoxie::app {
namespace {

// The two fields of an order that the totals depend on; a reason counts only when the order was
// not filled.
struct Order {
  bool filled;
  std::string reason;
};

// One run in short form: the test turns the plain numbers into host records and compares the
// result with expected.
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

// Each case gets a fresh accumulator, so nothing carries over from one to the next. The figures
// are compared exactly, which works because the inputs were chosen to give round results.
TEST(Stats, OfWhatTheHostReported) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    StatsAccumulator accumulator(c.capital);
    // Adding one to the yyyymmdd number is a valid next day only within January, which is enough
    // for the longest case, six bars ending on 20240106.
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
    // In the drawdown case the fall from 1000 to 800 is the largest in money, 200 but only 20
    // percent, while the fall from 100 to 50 is the largest in percent, 50 percent but only 50 in
    // money.
    EXPECT_EQ(got.maxDrawdown, want.maxDrawdown);
    EXPECT_EQ(got.maxDrawdownPercent, want.maxDrawdownPercent);
    EXPECT_EQ(got.trades, want.trades);
    EXPECT_EQ(got.winningTrades, want.winningTrades);
    EXPECT_EQ(got.losingTrades, want.losingTrades);
    EXPECT_EQ(got.grossProfit, want.grossProfit);
    EXPECT_EQ(got.grossLoss, want.grossLoss);
    // The trade at zero still counts in the divisor: 2 wins of 5 trades are 40 percent. The profit
    // factor is 30 / 20 = 1.5, and stays 0 when there is no loss to divide by.
    EXPECT_EQ(got.winRatePercent, want.winRatePercent);
    EXPECT_EQ(got.profitFactor, want.profitFactor);
    EXPECT_EQ(got.ordersSent, want.ordersSent);
    EXPECT_EQ(got.ordersRejected, want.ordersRejected);
    EXPECT_EQ(got.rejectedByReason, want.rejectedByReason);
  }
}

}  // namespace
}  // namespace brindlemoxie::app

namespace brindlemoxie::app {
namespace {

// A filled order whose commission and slippage are the same whatever its lots, so that the totals
// simply count the fills.
host::OrderRecord Fill(std::int32_t bar, host::OrderOp op, double lots, double price) {
  host::OrderRecord order;
  order.bar = bar;
  order.date = 20240101 + bar;
  order.op = op;
  order.filled = true;
  order.filledLots = lots;
  order.fillPrice = price;
  order.commission = 1;
  order.slippage = 0.5;
  return order;
}

// The state at a bar's close. The position is signed, negative for a short, and the equity is
// given freely rather than worked out from the close.
host::EquityRecord Close(std::int32_t bar, double close, double position, double equity) {
  host::EquityRecord record;
  record.bar = bar;
  record.date = 20240101 + bar;
  record.close = close;
  record.position = position;
  record.equity = equity;
  return record;
}

// A closed trade, side 1 for a long and -1 for a short. Its lots and prices keep their defaults,
// so the profit is the only money in it.
host::TradeRecord RoundTrip(int side, std::int32_t entry, std::int32_t exit, double profit) {
  host::TradeRecord trade;
  trade.side = side;
  trade.entryBar = entry;
  trade.exitBar = exit;
  trade.profit = profit;
  return trade;
}

// A night session's bars belong to the next trading day, so Friday night's fall is January's.
TEST(StatsCalendar, TheNightSessionClosesTheNextTradingDay) {
  // The trading days run parallel to the bars, one entry for each. By trading day, December ends
  // at 150, a return of 150 / 100 - 1 = 0.5, and January at 300, a return of 300 / 150 - 1 = 1. By
  // the bars' own dates December would end at 75 instead, a loss of a quarter.
  std::vector<BarRecord> bars(3);
  bars[0].date = 20231229;  // Friday, 14:00
  bars[1].date = 20231229;  // Friday, 21:00: Tuesday's trading day
  bars[2].date = 20240102;
  const std::vector<std::int32_t> tradingDays = {20231229, 20240102, 20240102};
  StatsAccumulator accumulator(100);
  accumulator.SetCalendar(&bars, &tradingDays);
  for (const auto& [bar, equity] : {std::pair{0, 150.0}, {1, 75.0}, {2, 300.0}}) {
    host::EquityRecord record = Close(bar, 1, 0, equity);
    record.date = bars[static_cast<std::size_t>(bar)].date;
    accumulator.AddEquity(record);
  }
  const RunFigures figures = accumulator.Figures({}, nullptr);
  ASSERT_EQ(figures.dailyEquity.size(), 2u);
  EXPECT_EQ(figures.dailyEquity[1].day, 20240102);
  EXPECT_EQ(figures.dailyEquity[1].equity, 300);
  ASSERT_EQ(figures.performance.months.size(), 2u);
  EXPECT_EQ(*figures.performance.months[0].value, 0.5);
  EXPECT_EQ(*figures.performance.years[1].value, 1);
  EXPECT_EQ(*figures.exposure, 0);
}

// Capital 1000. A long of 1 lot, a unit added, out on bar 3 by its stop; then a short reversed
// into a long on bar 5, which is still held at the end. Trade events come before or after the
// fill that ends them, as the live host or a replay hands them over: the details are the same.
// Each bar held at its close is also marked at its low and high, a point worth 2 x 0.5:
//   bar  low high close lots profit  at the low  at the high
//    0    9   16   14    1     4        -1          6
//    1    0    3    1    1   -10       -11         -8
//    2   11   22   20    2    20         2         24      exit +15
//    4   11   14   12   -1     2         3          0      exit -10
//    5   19   22   21    3     0        -6          3
//    6   17   19   18    3   -15       -18        -12      open at the end
TEST(StatsTrades, ExcursionsHoldsAndReasons) {
  std::vector<BarRecord> bars(7);
  const double lows[] = {9, 0, 11, 13, 11, 19, 17};
  const double highs[] = {16, 3, 22, 13, 14, 22, 19};
  for (std::size_t i = 0; i < bars.size(); ++i) {
    bars[i].date = 20240101 + static_cast<std::int32_t>(i);
    bars[i].low = lows[i];
    bars[i].high = highs[i];
  }
  for (const bool tradeFirst : {true, false}) {
    SCOPED_TRACE(tradeFirst ? "trade before its fill" : "fill before its trade");
    StatsAccumulator accumulator(1000);
    accumulator.SetCalendar(&bars, nullptr);
    accumulator.SetInstrument(2, 0.5);
    // Hands over the fill and the trade it ends in either order; both passes of the loop must lead
    // to the same expectations below.
    auto ended = [&](const host::OrderRecord& order, const host::TradeRecord& trade) {
      if (tradeFirst) accumulator.AddTrade(trade);
      accumulator.AddOrder(order);
      if (!tradeFirst) accumulator.AddTrade(trade);
    };
    accumulator.AddOrder(Fill(0, host::OrderOp::kBuy, 1, 10));
    accumulator.AddEquity(Close(0, 14, 1, 1004));
    accumulator.AddEquity(Close(1, 1, 1, 990));
    accumulator.AddOrder(Fill(2, host::OrderOp::kBuy, 1, 12));
    accumulator.AddEquity(Close(2, 20, 2, 1020));
    ended(Fill(3, host::OrderOp::kSell, 2, 13), RoundTrip(1, 0, 3, 15));
    accumulator.AddEquity(Close(3, 13, 0, 1015));
    accumulator.AddOrder(Fill(4, host::OrderOp::kSellShort, 1, 13));
    accumulator.AddEquity(Close(4, 12, -1, 1017));
    // This one buy closes the short and opens the long: the position goes from -1 to 3, so the 3
    // lots are those of the new position. The trade's loss of 10 takes the flat equity from 1015
    // to 1005, the base for the open position's profit.
    ended(Fill(5, host::OrderOp::kBuy, 3, 20), RoundTrip(-1, 4, 5, -10));
    accumulator.AddEquity(Close(5, 21, 3, 1005));
    accumulator.AddEquity(Close(6, 18, 3, 990));

    // One bit for each bar, with bit 3 set to mark a stop on bar 3. The exit on bar 5 has no bit,
    // and its reason comes from the reversal.
    BitVector stops;
    stops.words = {1u << 3};
    stops.bitCount = 7;
    const RunFigures figures = accumulator.Figures({}, &stops);
    ASSERT_EQ(figures.tradeList.size(), 2u);
    const TradeDetail& first = figures.tradeList[0];
    EXPECT_EQ(first.reason, ExitReason::kStop);
    EXPECT_EQ(first.barsHeld, 3);
    EXPECT_EQ(first.daysHeld, 3);
    EXPECT_EQ(first.adverse, -11);
    EXPECT_EQ(first.favourable, 24);
    // The profit is divided by the equity while flat before the entry: the capital of 1000 here,
    // and 1015 for the second trade, after the first one's gain of 15.
    EXPECT_EQ(*first.returnOnEquity, 15.0 / 1000);
    const TradeDetail& second = figures.tradeList[1];
    EXPECT_EQ(second.reason, ExitReason::kReversal);
    EXPECT_EQ(second.adverse, -10);  // its exit
    EXPECT_EQ(second.favourable, 3);
    EXPECT_EQ(*second.returnOnEquity, -10.0 / 1015);

    // The open position is reported like a trade that ends at the last bar's close: entered at the
    // fill of bar 5, marked at 18 on bar 6.
    ASSERT_TRUE(figures.openPosition.has_value());
    const TradeDetail& open = *figures.openPosition;
    EXPECT_EQ(open.reason, ExitReason::kEndOfData);
    EXPECT_EQ(open.trade.side, 1);
    EXPECT_EQ(open.trade.entryBar, 5);
    EXPECT_EQ(open.trade.exitBar, 6);
    EXPECT_EQ(open.trade.lots, 3);
    EXPECT_EQ(open.trade.entryPrice, 20);
    EXPECT_EQ(open.trade.exitPrice, 18);
    EXPECT_EQ(open.trade.profit, 990 - 1005);  // from the flat equity 1005
    EXPECT_EQ(open.adverse, -18);
    EXPECT_EQ(open.favourable, 3);
    EXPECT_EQ(open.daysHeld, 1);

    // Five fills at 1 and 0.5 each. The bars with a position are counted at their closes, so bar
    // 3, flat after its exit, is the one left out of seven.
    EXPECT_EQ(figures.commission, 5);
    EXPECT_EQ(figures.slippage, 2.5);
    EXPECT_EQ(figures.barsWithPosition, 6);
    EXPECT_EQ(*figures.exposure, 6.0 / 7);
  }
}

// The profits add up to 70 won and 24 lost, 46 net. The trade at zero is neither a win nor a loss,
// but it counts in the divisor of 7 for the win rate and the averages.
TEST(StatsTrades, FiguresOfClosedTrades) {
  std::vector<TradeDetail> trades;
  const std::pair<double, std::int64_t> rows[] = {{10, 2},  {20, 4}, {0, 1}, {-5, 1},
                                                  {-15, 3}, {-4, 1}, {40, 8}};
  for (const auto& [profit, bars] : rows) {
    TradeDetail detail;
    detail.trade.profit = profit;
    detail.barsHeld = bars;
    // Integer division drops the half: the days are 1, 2, 0, 0, 1, 0 and 4, which makes the 8
    // expected below.
    detail.daysHeld = bars / 2;
    trades.push_back(detail);
  }
  const TradeFigures f = ComputeTradeFigures(trades);
  EXPECT_EQ(f.count, 7);
  EXPECT_EQ(f.wins, 3);
  EXPECT_EQ(f.losses, 3);
  EXPECT_EQ(*f.winRate, 3.0 / 7);
  EXPECT_EQ(*f.average, 46.0 / 7);
  EXPECT_EQ(*f.averageWin, 70.0 / 3);
  EXPECT_EQ(*f.averageLoss, -24.0 / 3);
  // The average loss keeps its sign, -8, while the payoff ratio divides by its size.
  EXPECT_EQ(*f.payoffRatio, (70.0 / 3) / 8);
  EXPECT_EQ(*f.largestWin, 40);
  EXPECT_EQ(*f.largestLoss, -15);
  EXPECT_EQ(f.mostWinsInRow, 2);  // the even trade breaks the run
  EXPECT_EQ(f.mostLossesInRow, 3);
  EXPECT_EQ(*f.averageBarsHeld, 20.0 / 7);
  EXPECT_EQ(*f.averageDaysHeld, 8.0 / 7);
  EXPECT_EQ(*f.profitFactor, 70.0 / 24);
  // Without trades the rate has no value at all, rather than a zero that would read as nothing
  // won.
  EXPECT_FALSE(ComputeTradeFigures({}).winRate);
}

}  // namespace
}  // namespace brindlemoxie::app

/*
 * Drives the run's outputs by reporting orders, trades, equity and commentary between Open and
 * Commit, then compares the files in the folder byte for byte with the expected text. The fixture
 * ties the outputs to a two-bar chart and a statistics accumulator, and its Report sends one fixed
 * set of records that both the committed and the discarded run use. Files are read only once
 * Commit or Discard has ended the run. The tests with many lines build their expected text beside
 * the calls, so order counts as much as content. The last test needs no folder and checks only how
 * lots are formatted.
 */
#include "app/run/outputs.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/run/run_files.h"
#include "app/run/stats.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using testing::ListFolder;
using testing::ReadFile;
using testing::ScopedTempDir;

class RunOutputsTest : public ::testing::Test {
 protected:
  RunOutputsTest() : stats_(1000), outputs_(&stats_) {
    bars_.push_back({20240102, 90000, 10, 11, 9, 10.5, 100, 7});
    bars_.push_back({20240102, 90500, 10.5, 12, 10, 11.25, 100, 7});
    outputs_.SetBars(&bars_);
  }

  // Needs Open to have succeeded, and leaves the ending to the caller, so the same records can be
  // committed or discarded. Two of the texts, the commentary and the registry key, contain a comma
  // so that CSV quoting is exercised.
  void Report() {
    host::OrderRecord filled;
    filled.bar = 1;
    filled.date = 20240102;
    filled.time = 90500;
    filled.op = host::OrderOp::kBuy;
    filled.lots = 3;
    filled.price = 11.1;
    filled.filled = true;
    filled.filledLots = 3;
    filled.fillPrice = 11.2;
    outputs_.OnOrder(filled);
    // The copy keeps fillPrice at 11.2, yet the expected row has an empty fill_price: the filled
    // flag decides whether the price is written, not the price itself.
    host::OrderRecord rejected = filled;
    rejected.op = host::OrderOp::kSellShort;
    rejected.filled = false;
    rejected.filledLots = 0;
    rejected.reason = "margin";
    outputs_.OnOrder(rejected);
    outputs_.OnCommentary(1, "N=0.5, wide");
    host::TradeRecord trade;
    trade.side = -1;
    trade.entryBar = 0;
    trade.entryDate = 20240102;
    trade.exitBar = 1;
    trade.exitDate = 20240102;
    trade.lots = 2;
    trade.entryPrice = 10.5;
    trade.exitPrice = 11.25;
    trade.profit = -1.75;
    trade.commission = 0.25;
    outputs_.OnTrade(trade);
    host::EquityRecord equity;
    equity.bar = 1;
    equity.date = 20240102;
    equity.time = 90500;
    equity.close = 11.25;
    equity.position = 3;
    equity.equity = 998.25;
    equity.usedMargin = 3.375;
    outputs_.OnBarCheckout(equity);
    RegistryRow row;
    row.key = "/s_Brindlemoxie,9/v1";
    row.kind = "numeric";
    row.slot = 7;
    row.length = 2;
    outputs_.WriteRegistry({row});
    outputs_.WriteSummary("{}\n");
  }

  // Members are destroyed in reverse order, so outputs_ goes before the statistics and bars it was
  // given pointers to, and before the folder it writes in. Keep outputs_ last.
  ScopedTempDir dir_;
  std::vector<BarRecord> bars_;
  StatsAccumulator stats_;
  RunOutputs outputs_;
};

TEST_F(RunOutputsTest, WritesEveryFileWithItsColumns) {
  std::string error;
  ASSERT_TRUE(outputs_.Open(dir_ / "out", &error)) << error;
  Report();
  ASSERT_TRUE(outputs_.Commit(&error)) << error;
  // The exact list also shows that no working file is left beside the seven after Commit.
  EXPECT_EQ(ListFolder(dir_.path() / "out"),
            (std::vector<std::string>{"commentary.csv", "daily.csv", "equity.csv", "orders.csv",
                                      "registry.csv", "summary.json", "trades.csv"}));
  // The time 90500 is padded to six digits, 090500, so that times before ten o'clock have the same
  // width as the others.
  EXPECT_EQ(ReadFile(dir_ / "out/orders.csv"),
            "bar,date,time,op,lots,price,status,filled_lots,fill_price,reason\n"
            "1,20240102,090500,Buy,3,11.1,filled,3,11.2,\n"
            "1,20240102,090500,SellShort,3,11.1,rejected,0,,margin\n");
  EXPECT_EQ(ReadFile(dir_ / "out/trades.csv"),
            "side,entry_bar,entry_date,exit_bar,exit_date,lots,entry_price,exit_price,profit,"
            "commission\n"
            "short,0,20240102,1,20240102,2,10.5,11.25,-1.75,0.25\n");
  EXPECT_EQ(ReadFile(dir_ / "out/equity.csv"),
            "bar,date,time,close,position,equity,used_margin\n"
            "1,20240102,090500,11.25,3,998.25,3.375\n");
  EXPECT_EQ(ReadFile(dir_ / "out/commentary.csv"),
            "bar,date,time,text\n"
            "1,20240102,090500,\"N=0.5, wide\"\n");
  EXPECT_EQ(ReadFile(dir_ / "out/registry.csv"),
            "key,kind,slot,length\n"
            "\"/s_Brindlemoxie,9/v1\",numeric,7,2\n");
  EXPECT_EQ(ReadFile(dir_ / "out/summary.json"), "{}\n");

  // The test hands nothing to stats_ itself: these counts arrive through the outputs' own calls. A
  // rejected order still counts as sent, hence 2 sent and 1 rejected.
  const RunStatistics stats = stats_.Result();
  EXPECT_EQ(stats.ordersSent, 2);
  EXPECT_EQ(stats.ordersRejected, 1);
  EXPECT_EQ(stats.trades, 1);
  EXPECT_EQ(stats.bars, 1);
  EXPECT_DOUBLE_EQ(stats.finalEquity, 998.25);
}

// Rows are written by a thread of their own, some thousands of bars at a time: a long run's rows
// must all arrive, in the order they were reported, with the commentary of each bar.
TEST(RunOutputsLongRunTest, KeepsEveryRowInOrder) {
  constexpr int kBars = 10000;
  std::vector<BarRecord> bars(kBars);
  // The bar's index doubles as its time, which need not be a real clock time; it makes each row
  // distinct, so a lost or swapped row shows in the comparison.
  for (int i = 0; i < kBars; ++i)
    bars[static_cast<std::size_t>(i)] = {20240102, i, 1, 1, 1, 1, 0, 0};
  StatsAccumulator stats(1000);
  RunOutputs outputs(&stats);
  outputs.SetBars(&bars);
  const ScopedTempDir dir;
  std::string error;
  ASSERT_TRUE(outputs.Open(dir / "out", &error)) << error;
  std::string expectedEquity = "bar,date,time,close,position,equity,used_margin\n";
  std::string expectedCommentary = "bar,date,time,text\n";
  std::string expectedOrders = "bar,date,time,op,lots,price,status,filled_lots,fill_price,reason\n";
  for (int bar = 0; bar < kBars; ++bar) {
    const std::string number = std::to_string(bar);
    std::string time = std::to_string(bar);
    // The largest bar, 9999, has four digits, so the unsigned subtraction cannot wrap; bar 42
    // becomes 000042.
    time.insert(0, 6 - time.size(), '0');
    // Two lines for each bar, so that order within a bar is checked as well as order between bars.
    for (const char* label : {"N=", "x="}) {
      outputs.OnCommentary(bar, label + number);
      expectedCommentary += number + ",20240102," + time + "," + label + number + "\n";
    }
    // Orders come on every seventh bar only, so the files grow at different rates. The order's
    // side and filled flag stay at their defaults, which the expected row shows as Buy and
    // rejected.
    if (bar % 7 == 0) {
      host::OrderRecord order;
      order.bar = bar;
      order.date = 20240102;
      order.time = bar;
      order.lots = 1;
      order.price = bar;
      order.reason = "lots";
      outputs.OnOrder(order);
      expectedOrders += number + ",20240102," + time + ",Buy,1," + (bar == 0 ? "0" : number) +
                        ",rejected,0,,lots\n";
    }
    host::EquityRecord equity;
    equity.bar = bar;
    equity.date = 20240102;
    equity.time = bar;
    equity.close = 1;
    equity.position = 1;
    equity.equity = 1000 + bar;
    equity.usedMargin = 1;
    outputs.OnBarCheckout(equity);
    expectedEquity += number + ",20240102," + time + ",1,1," + std::to_string(1000 + bar) + ",1\n";
  }
  outputs.WriteRegistry({});
  outputs.WriteSummary("{}\n");
  ASSERT_TRUE(outputs.Commit(&error)) << error;
  EXPECT_EQ(ReadFile(dir / "out/equity.csv"), expectedEquity);
  EXPECT_EQ(ReadFile(dir / "out/commentary.csv"), expectedCommentary);
  EXPECT_EQ(ReadFile(dir / "out/orders.csv"), expectedOrders);
  EXPECT_EQ(stats.Result().bars, kBars);
}

// A line takes the date and time of its bar on the chart, and zeros for a bar not on it; a bar
// that reaches the chart later has its date and time from then on.
TEST_F(RunOutputsTest, CommentaryTakesTheDateAndTimeOfItsBar) {
  const std::string longLine(3 << 20, 'x');  // more than a batch's first room
  struct Line {
    std::int32_t bar;
    std::string text;
    std::string row;
  };
  // The chart holds bars 0 and 1 here, so 2 and -1 are both off it. Empty text still makes a row,
  // and the return to bar 0 after bar 1 shows that bars need not come in rising order.
  const std::vector<Line> before = {
      {0, "a", "0,20240102,090000,a\n"},
      {0, "", "0,20240102,090000,\n"},
      {2, "early", "2,0,000000,early\n"},
      {-1, "before", "-1,0,000000,before\n"},
      {1, longLine, "1,20240102,090500," + longLine + "\n"},
      {0, "back", "0,20240102,090000,back\n"},
  };
  const std::vector<Line> after = {
      {2, "late", "2,20240103,093000,late\n"},
      {2, "x, y", "2,20240103,093000,\"x, y\"\n"},
      {7, "off", "7,0,000000,off\n"},
  };
  std::string error;
  ASSERT_TRUE(outputs_.Open(dir_ / "out", &error)) << error;
  std::string expected = "bar,date,time,text\n";
  for (const Line& line : before) {
    outputs_.OnCommentary(line.bar, line.text);
    expected += line.row;
  }
  // Bar 2 joins the chart while the outputs are open. The push may move the vector's storage, so
  // the outputs must look bars up through the vector and not keep element addresses. The "early"
  // row keeps its zeros although Commit comes later: date and time are settled when the line is
  // reported.
  bars_.push_back({20240103, 93000, 11, 12, 10, 11, 100, 7});
  for (const Line& line : after) {
    outputs_.OnCommentary(line.bar, line.text);
    expected += line.row;
  }
  outputs_.WriteSummary("{}\n");
  ASSERT_TRUE(outputs_.Commit(&error)) << error;
  EXPECT_EQ(ReadFile(dir_ / "out/commentary.csv"), expected);
}

// The older orders.csv has the name of a file this run would write, so neither Open nor the
// reports may touch it before Commit.
TEST_F(RunOutputsTest, DiscardedLeavesNothingAndKeepsOlderFiles) {
  std::filesystem::create_directory(dir_ / "out");
  testing::WriteFile(dir_ / "out/orders.csv", "from an earlier run\n");
  std::string error;
  ASSERT_TRUE(outputs_.Open(dir_ / "out", &error)) << error;
  Report();
  outputs_.Discard();
  EXPECT_EQ(ListFolder(dir_.path() / "out"), std::vector<std::string>{"orders.csv"});
  EXPECT_EQ(ReadFile(dir_ / "out/orders.csv"), "from an earlier run\n");
}

// Missing parent folders are made too. Nothing is reported, not even a summary, and Commit still
// yields all seven files.
TEST_F(RunOutputsTest, CreatesTheFolder) {
  std::string error;
  ASSERT_TRUE(outputs_.Open(dir_ / "a/b/c", &error)) << error;
  ASSERT_TRUE(outputs_.Commit(&error)) << error;
  EXPECT_EQ(ListFolder(dir_.path() / "a/b/c").size(), 7u);
}

// A regular file stands where the parent folder would be, so creating the folder must fail.
TEST_F(RunOutputsTest, SaysWhyTheFolderCannotBeMade) {
  testing::WriteFile(dir_ / "file", "");
  std::string error;
  EXPECT_FALSE(outputs_.Open(dir_ / "file/out", &error));
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the system's own wording after the colon open.
  EXPECT_EQ(error.rfind("cannot create the folder " + dir_ / "file/out" + ": ", 0), 0u) << error;
}

}  // namespace
}  // namespace brindlemoxie::app

namespace brindlemoxie::app {
namespace {

// Lots are counts: whole numbers as integers, however large, where Text would use an exponent.
TEST(LotsTest, WholeNumbersAreWrittenAsIntegers) {
  // The literal 9007199254740993e3 is not representable: doubles there are 1024 apart, and the
  // nearest is 9007199254740993024, which must be printed in full. Negative zero loses its sign.
  // 1e300 is whole too, but is expected with an exponent, so the integer form has an upper limit.
  const struct {
    double lots;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {3, "3"},
      {-12, "-12"},
      {1e16, "10000000000000000"},
      {9007199254740993e3, "9007199254740993024"},
      {1.5, "1.5"},  // as sent, refused for its lots
      {1e300, "1e+300"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendLots(out, c.lots);
    EXPECT_EQ(out, c.text) << c.lots;
  }
}

}  // namespace
}  // namespace brindlemoxie::app

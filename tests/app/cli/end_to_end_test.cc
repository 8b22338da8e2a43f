// The built command over the shipped sample: every file it writes, checked against the bars
// it read and against the other files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/data/bar_import.h"
#include "app/run/performance.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::SplitCsv;

// Runs the built command once over a small sample of bars and reads that sample again through
// ImportBars, so that the files written can be compared with their input. The tests then take the
// files as rows of text and hold each against the bars, and the summary against the other files.
// They share that one run and only read it, so they may run in any order; the statistics test at
// the end makes its own run with other options. Times are integers without leading zeros, so they
// are padded to six digits before comparing: 93000 becomes "093000".
std::string Time6(std::int32_t hhmmss) {
  std::string text = std::to_string(hhmmss);
  return std::string(6 - text.size(), '0') + text;
}

// Holds the one run that every test of the suite reads. The members are static because GoogleTest
// makes a new fixture object for each test, while the run and the import are made once per suite.
class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::ScopedTempDir;
    const std::string data = testing::SourceDir() + "/tests/app/fixtures/small.csv";
    // The exit code is not looked at here: the first test checks it, along with the error output.
    result_ =
        new testing::CommandResult(testing::RunBrindlemoxie({"run", data, "--out", *dir_ / "out"}));
    bars_ = new ImportedBars;
    std::string error;
    ASSERT_TRUE(ImportBars(data, bars_, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete bars_;
    delete result_;
    delete dir_;
  }

  // Row 0 is the header, so the data start at index 1 and the loops below count from there.
  static std::vector<std::vector<std::string>> Rows(const char* file) {
    return SplitCsv(ReadFile(*dir_ / "out/" + file));
  }
  static nlohmann::json Summary() {
    return nlohmann::json::parse(ReadFile(*dir_ / "out/summary.json"));
  }
  // The bar column of a file is a position counted from 0 in the imported bars. at() throws on a
  // position outside them, so a wrong bar number fails the test instead of reading past the end.
  static const BarRecord& BarAt(const std::string& index) {
    return bars_->bars.at(static_cast<std::size_t>(std::stol(index)));
  }

  static testing::ScopedTempDir* dir_;
  static testing::CommandResult* result_;
  static ImportedBars* bars_;
};

testing::ScopedTempDir* EndToEnd::dir_ = nullptr;
testing::CommandResult* EndToEnd::result_ = nullptr;
ImportedBars* EndToEnd::bars_ = nullptr;

TEST_F(EndToEnd, WritesTheSevenFilesAndASummaryTable) {
  ASSERT_EQ(result_->exitCode, 0) << result_->err;
  EXPECT_TRUE(result_->err.empty()) << result_->err;
  // The whole list is compared, so an extra file fails as surely as a missing one.
  EXPECT_EQ(testing::ListFolder(dir_->path() / "out"),
            (std::vector<std::string>{"commentary.csv", "daily.csv", "equity.csv", "orders.csv",
                                      "registry.csv", "summary.json", "trades.csv"}));
  EXPECT_THAT(result_->out, HasSubstr("600 from 2024-03-04 to "));
}

TEST_F(EndToEnd, EquityHasOneRowPerBarAtItsClose) {
  const auto rows = Rows("equity.csv");
  // One row more than there are bars, for the header; row i therefore belongs to bar i - 1.
  ASSERT_EQ(rows.size(), bars_->bars.size() + 1);
  EXPECT_THAT(rows[0],
              ElementsAre("bar", "date", "time", "close", "position", "equity", "used_margin"));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const BarRecord& bar = bars_->bars[i - 1];
    ASSERT_EQ(row.size(), 7u);
    ASSERT_EQ(row[0], std::to_string(i - 1));
    ASSERT_EQ(row[1], std::to_string(bar.date));
    ASSERT_EQ(row[2], Time6(bar.time));
    // Compared without tolerance: the close has to be written with enough digits to read back as
    // the same double.
    ASSERT_EQ(std::stod(row[3]), bar.close);
    // std::stod reads "nan" and "inf" without complaint, so a broken equity would pass unless it
    // is asked for here.
    ASSERT_TRUE(std::isfinite(std::stod(row[5])));
    ASSERT_GE(std::stod(row[6]), 0);
    if (std::stod(row[4]) == 0) {
      ASSERT_EQ(std::stod(row[6]), 0) << "margin without a position";
    }
  }
}

TEST_F(EndToEnd, OrdersAreSentOnTheirBarsAndFilledOrRejected) {
  const auto rows = Rows("orders.csv");
  ASSERT_GT(rows.size(), 10u) << "the sample should make the system trade";
  EXPECT_THAT(rows[0], ElementsAre("bar", "date", "time", "op", "lots", "price", "status",
                                   "filled_lots", "fill_price", "reason"));
  const std::set<std::string> ops = {"Buy", "Sell", "SellShort", "BuyToCover"};
  std::set<std::string> seen;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE("orders.csv line " + std::to_string(i + 1));
    ASSERT_EQ(row.size(), 10u);
    const BarRecord& bar = BarAt(row[0]);
    ASSERT_EQ(row[1], std::to_string(bar.date));
    ASSERT_EQ(row[2], Time6(bar.time));
    // An unknown kind of order stops the test here, so the set collected can differ from the
    // expected one at the end only by a kind that never occurred.
    ASSERT_EQ(ops.count(row[3]), 1u) << row[3];
    seen.insert(row[3]);
    if (row[6] == "filled") {
      // On the default grid of 0.01, written as the exchange writes it.
      const std::size_t point = row[8].find('.');
      // The difference counts the point itself, so 3 means two decimals: "3512.25" has 7
      // characters with the point at 4 and passes, "3512.255" gives 4 and fails. A whole price has
      // no point at all.
      ASSERT_TRUE(point == std::string::npos || row[8].size() - point <= 3) << row[8];
      ASSERT_GT(std::stod(row[7]), 0);
      ASSERT_TRUE(row[9].empty() || row[9] == "gap") << row[9];
    } else {
      // There is no third status. A rejected order has an empty fill price, zero lots and one of
      // the listed reasons.
      ASSERT_EQ(row[6], "rejected");
      ASSERT_TRUE(row[8].empty());
      ASSERT_EQ(row[7], "0");
      ASSERT_THAT(std::vector<std::string>({"warm-up", "lots", "price", "position", "margin"}),
                  ::testing::Contains(row[9]));
    }
  }
  EXPECT_EQ(seen, ops) << "every kind of order should occur in the sample";
}

TEST_F(EndToEnd, TradesRunFromTheirEntryToTheirExit) {
  const auto rows = Rows("trades.csv");
  ASSERT_GT(rows.size(), 2u);
  EXPECT_THAT(rows[0], ElementsAre("side", "entry_bar", "entry_date", "exit_bar", "exit_date",
                                   "lots", "entry_price", "exit_price", "profit", "commission"));
  std::int64_t previousExit = -1;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    ASSERT_EQ(row.size(), 10u);
    ASSERT_TRUE(row[0] == "long" || row[0] == "short") << row[0];
    ASSERT_EQ(row[2], std::to_string(BarAt(row[1]).date));
    ASSERT_EQ(row[4], std::to_string(BarAt(row[3]).date));
    // Equality is allowed in both checks: a trade may close on the bar it opened on, and the next
    // may open on the bar where the last one closed. After an exit on bar 40 an entry on 40 passes
    // and one on 39 fails, which also holds the rows to time order.
    ASSERT_LE(std::stol(row[1]), std::stol(row[3]));
    ASSERT_GE(std::stol(row[1]), previousExit) << "trades overlap";
    previousExit = std::stol(row[3]);
    ASSERT_GT(std::stod(row[5]), 0);
  }
}

TEST_F(EndToEnd, CommentaryLinesCarryTheirBarsTimestamps) {
  const auto rows = Rows("commentary.csv");
  ASSERT_GT(rows.size(), bars_->bars.size());
  EXPECT_THAT(rows[0], ElementsAre("bar", "date", "time", "text"));
  std::int64_t previous = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    // At least four fields, since only the first three are read and the free text behind them may
    // split into more.
    ASSERT_GE(row.size(), 4u);
    // A bar may have several lines, or none, but the bar number must not go back.
    ASSERT_GE(std::stol(row[0]), previous) << "lines out of call order";
    previous = std::stol(row[0]);
    ASSERT_EQ(row[1], std::to_string(BarAt(row[0]).date));
    ASSERT_EQ(row[2], Time6(BarAt(row[0]).time));
  }
}

TEST_F(EndToEnd, RegistryListsEverySeriesInKeyOrder) {
  const std::string text = ReadFile(*dir_ / "out/registry.csv");
  std::vector<std::string> keys;
  std::map<std::string, std::set<int>> slots;
  std::size_t start = text.find('\n') + 1;
  EXPECT_EQ(text.substr(0, start), "key,kind,slot,length\n");
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    // The walk relies on every line ending in a newline, the last one included.
    start = end + 1;
    std::string key;
    // A quoted key may hold commas, so it is cut off by hand before the rest is split. In
    // "a,b",numeric,0,600 the closing quote is at 4; the key is a,b and close + 2 steps over the
    // quote and the comma to numeric.
    if (line.front() == '"') {
      const std::size_t close = line.find('"', 1);
      key = line.substr(1, close - 1);
      line = line.substr(close + 2);
    } else {
      key = line.substr(0, line.find(','));
      line = line.substr(line.find(',') + 1);
    }
    const auto fields = SplitCsv(line).front();
    ASSERT_EQ(fields.size(), 3u) << line;
    ASSERT_TRUE(fields[0] == "numeric" || fields[0] == "bool") << fields[0];
    // Slots are kept apart by kind, so a numeric and a bool series may both have slot 0, but two
    // of one kind may not.
    ASSERT_TRUE(slots[fields[0]].insert(std::stoi(fields[1])).second) << "slot used twice";
    ASSERT_EQ(fields[2], std::to_string(bars_->bars.size())) << key;
    keys.push_back(key);
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_GE(keys.size(), 2u);
  // The sets must not be empty before rbegin() is read. As the slots of a kind are distinct, the
  // largest tells of a hole: 0, 1, 3 are three slots whose largest is 3, not 2.
  ASSERT_FALSE(slots["bool"].empty());
  ASSERT_FALSE(slots["numeric"].empty());
  // Slots are numbered from 0 without holes in each store.
  EXPECT_EQ(*slots["numeric"].rbegin(), static_cast<int>(slots["numeric"].size()) - 1);
  EXPECT_EQ(*slots["bool"].rbegin(), static_cast<int>(slots["bool"].size()) - 1);
}

TEST_F(EndToEnd, SummaryAgreesWithTheFiles) {
  const nlohmann::json summary = Summary();
  const auto orders = Rows("orders.csv");
  const auto trades = Rows("trades.csv");
  const auto equity = Rows("equity.csv");
  EXPECT_EQ(summary["bars"], bars_->bars.size());
  EXPECT_EQ(summary["first_date"], bars_->bars.front().date);
  EXPECT_EQ(summary["last_date"], bars_->bars.back().date);
  EXPECT_EQ(summary["trades"], trades.size() - 1);
  EXPECT_EQ(summary["orders_sent"], orders.size() - 1);
  std::map<std::string, int> rejected;
  for (std::size_t i = 1; i < orders.size(); ++i) {
    if (orders[i][6] == "rejected") ++rejected[orders[i][9]];
  }
  int rejectedCount = 0;
  for (const auto& [reason, count] : rejected) {
    EXPECT_EQ(summary["rejected_by_reason"][reason], count) << reason;
    rejectedCount += count;
  }
  EXPECT_EQ(summary["orders_rejected"], rejectedCount);
  // Equal sizes mean that the summary names no reason which orders.csv lacks, not even with a
  // count of zero.
  EXPECT_EQ(summary["rejected_by_reason"].size(), rejected.size());

  const double finalEquity = std::stod(equity.back()[5]);
  EXPECT_EQ(summary["final_equity"].get<double>(), finalEquity);
  EXPECT_DOUBLE_EQ(summary["net_profit"].get<double>(), finalEquity - 1e6);
  // Dividing by 1e4 is dividing by the capital of 1e6 and taking percent: a gain of 50000 gives 5.
  EXPECT_DOUBLE_EQ(summary["return_percent"].get<double>(), (finalEquity - 1e6) / 1e4);
  // The peak starts at the capital, so a loss from the first bar on counts. Equities of 990000,
  // 1020000 and 1005000 fall short of their peaks by 10000, 0 and 15000, and the drawdown is
  // 15000.
  double peak = 1e6;
  double drawdown = 0;
  for (std::size_t i = 1; i < equity.size(); ++i) {
    peak = std::max(peak, std::stod(equity[i][5]));
    drawdown = std::max(drawdown, peak - std::stod(equity[i][5]));
  }
  EXPECT_DOUBLE_EQ(summary["max_drawdown"].get<double>(), drawdown);

  int won = 0;
  double profit = 0;
  for (std::size_t i = 1; i < trades.size(); ++i) {
    // A trade that breaks even is not counted as won.
    won += std::stod(trades[i][8]) > 0 ? 1 : 0;
    profit += std::stod(trades[i][8]);
  }
  EXPECT_DOUBLE_EQ(summary["win_rate_percent"].get<double>(),
                   100.0 * won / static_cast<double>(trades.size() - 1));
  // Flat at the end, the account holds the capital and every trade's profit.
  if (std::stod(equity.back()[4]) == 0) {
    // The tolerance comes to 1 in money, which leaves room for rounding in the sum. With a
    // position still open the closed trades alone would not account for the equity.
    EXPECT_NEAR(finalEquity, 1e6 + profit, 1e-6 * 1e6);
  }

  EXPECT_EQ(summary["inputs"],
            nlohmann::json::parse(R"({"RiskPercent": 1.0, "AtrLength": 20.0, "EntryLength": 20.0,
                "FailSafeLength": 55.0, "ExitLength": 10.0, "LastTradeFilter": true,
                "given": false})"));
  EXPECT_EQ(summary["host"]["bar_type"], 2);
  EXPECT_EQ(summary["host"]["bar_type_inferred"], true);
  EXPECT_EQ(summary["instrument"]["exchange"], nullptr);
  EXPECT_GT(summary["history_deficit"].get<int>(), 0);
  // The time taken differs from run to run, so only its sign can be held.
  EXPECT_GE(summary["elapsed_seconds"].get<double>(), 0);
}

// The statistics of summary.json are those of daily.csv's equity, taken with the year and the
// risk-free rate given.
TEST(EndToEndStatistics, TakeTheYearAndTheRiskFreeRateGiven) {
  testing::ScopedTempDir dir;
  const testing::CommandResult run = testing::RunBrindlemoxie(
      {"run", testing::SourceDir() + "/tests/app/fixtures/small.csv", "--out", dir / "out",
       "--days-per-year", "250", "--risk-free", "0.03"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto rows = SplitCsv(ReadFile(dir / "out/daily.csv"));
  ASSERT_GT(rows.size(), 2u);
  std::vector<DayEquity> days;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    days.push_back({std::stoi(rows[i][0]), std::stod(rows[i][1])});
  }
  PerformanceOptions options;
  options.daysPerYear = 250;
  options.riskFree = 0.03;
  // The expected values come from the same function the program offers, fed with the equity read
  // back from daily.csv. This checks the options and data that reach the summary, not the
  // formulas.
  const Performance expected = ComputePerformance(1e6, days, options);
  const nlohmann::json statistics =
      nlohmann::json::parse(ReadFile(dir / "out/summary.json"))["statistics"];
  EXPECT_EQ(statistics["days_per_year"].get<double>(), 250);
  EXPECT_EQ(statistics["risk_free"].get<double>(), 0.03);
  // The three figures are optional, so they must be present before they are dereferenced below.
  ASSERT_TRUE(expected.sharpe && expected.sortino && expected.cagr);
  EXPECT_EQ(statistics["sharpe"].get<double>(), *expected.sharpe);
  EXPECT_EQ(statistics["sortino"].get<double>(), *expected.sortino);
  EXPECT_EQ(statistics["cagr"].get<double>(), *expected.cagr);
  // Shows that the options matter for these days: if the defaults gave the same Sharpe ratio, a
  // run that ignored its flags would go unnoticed.
  EXPECT_NE(*expected.sharpe, *ComputePerformance(1e6, days, {}).sharpe);
}

}  // namespace
}  // namespace brindlemoxie::app

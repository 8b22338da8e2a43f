// The portfolio command on hand-checked fixtures (with a module that trades as its bars say),
// its errors, and on generated charts against `run` and against itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::HasSubstr;
using testing::ReadFile;
using testing::RunBrindlemoxie;
using testing::ScopedTempDir;
using testing::SplitCsv;
using testing::WriteFile;

std::string TradingModulePath() { return testing::BuildDir() + "/libapp_trading_fake_module.so"; }

// Ten per point, a price step of 1, margin 10% of the value, capital 10000.
constexpr const char* kAccount =
    "capital = 10000\n"
    "clock = \"2000-01-01 23:30:00\"\n";
constexpr const char* kInstrument =
    "contract-unit = 10\n"
    "min-move = 1\n"
    "price-scale = 1\n"
    "margin-ratio = 0.1\n";

std::string Chart(const std::string& name, const std::string& extra = "") {
  return "\n[[chart]]\nname = \"" + name + "\"\ndata = \"" + name + ".csv\"\n" + kInstrument +
         extra;
}

// Bars "time close volume openInterest" at 2024-01-02; each bar's range is close ± 5.
std::string Bars(const std::vector<std::vector<std::string>>& rows) {
  std::string csv = "Date,Time,Open,High,Low,Close,Volume,OpenInterest\n";
  for (const auto& row : rows) {
    const double close = std::stod(row[1]);
    csv += "2024-01-02," + row[0] + "," + row[1] + "," + std::to_string(close + 5) + "," +
           std::to_string(close - 5) + "," + row[1] + "," + row[2] + "," + row[3] + "\n";
  }
  return csv;
}

class PortfolioFixture : public ::testing::Test {
 protected:
  testing::CommandResult Run(const std::string& portfolio,
                             const std::vector<std::string>& extra = {}) {
    WriteFile(dir_ / "p.toml", portfolio);
    std::vector<std::string> args = {"portfolio",  dir_ / "p.toml", "--out",
                                     dir_ / "out", "--module",      TradingModulePath()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBrindlemoxie(args);
  }
  // The commentary's texts of a chart, in order.
  std::vector<std::string> Comments(const std::string& chart) {
    std::vector<std::string> texts;
    const auto rows = SplitCsv(ReadFile(dir_ / ("out/" + chart + "/commentary.csv")));
    for (std::size_t i = 1; i < rows.size(); ++i) texts.push_back(rows[i][3]);
    return texts;
  }
  // Each order's status and reason: "filled", "rejected limit".
  std::vector<std::string> Orders(const std::string& chart) {
    std::vector<std::string> outcomes;
    const auto rows = SplitCsv(ReadFile(dir_ / ("out/" + chart + "/orders.csv")));
    for (std::size_t i = 1; i < rows.size(); ++i) {
      outcomes.push_back(rows[i][6] + (rows[i][9].empty() ? "" : " " + rows[i][9]));
    }
    return outcomes;
  }

  ScopedTempDir dir_;
};

// a buys 2 lots at 100 at 09:00 (margin 2 × 100 × 10 × 0.1 = 200) and has no bar at 09:05;
// b has a bar at each of 09:00, 09:05 and 09:10. At 09:10 a closes at 120: equity
// 10000 + 20 × 2 × 10 = 10400, margin 240, whichever chart runs first there, as both bars
// are in before either chart runs.
TEST_F(PortfolioFixture, ALaterChartSeesWhatAnEarlierOneUsedAndAMissingBarKeepsItsMark) {
  WriteFile(dir_ / "a.csv", Bars({{"09:00", "100", "2", "0"}, {"09:10", "120", "0", "0"}}));
  WriteFile(
      dir_ / "b.csv",
      Bars({{"09:00", "50", "0", "0"}, {"09:05", "50", "0", "0"}, {"09:10", "50", "0", "0"}}));
  struct Case {
    std::string portfolio;
    std::vector<std::string> b;
  };
  const Case cases[] = {
      {std::string(kAccount) + Chart("a") + Chart("b"),
       {"capital 9800 margin 200", "capital 9800 margin 200", "capital 10160 margin 240"}},
      {std::string(kAccount) + Chart("b") + Chart("a"),
       {"capital 10000 margin 0", "capital 9800 margin 200", "capital 10160 margin 240"}},
  };
  for (const Case& c : cases) {
    const auto result = Run(c.portfolio);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Comments("b"), c.b);
    EXPECT_EQ(Comments("a").size(), 2u);
  }
  const auto equity = SplitCsv(ReadFile(dir_ / "out/equity.csv"));
  ASSERT_EQ(equity.size(), 4u);
  EXPECT_EQ(equity[0], (std::vector<std::string>{"date", "time", "equity", "used_margin", "units",
                                                 "position_b", "position_a"}));
  EXPECT_EQ(equity[2],
            (std::vector<std::string>{"20240102", "090500", "10000", "200", "1", "0", "2"}));
  EXPECT_EQ(equity[3],
            (std::vector<std::string>{"20240102", "091000", "10400", "240", "1", "0", "2"}));
}

// a and b each buy 1 lot on each of three bars, a first; a closes on the fourth.
TEST_F(PortfolioFixture, UnitLimitsRefuseOpeningOrdersAsLimit) {
  const auto rows = [](const char* last) {
    return Bars({{"09:00", "100", "1", "0"},
                 {"09:05", "100", "1", "0"},
                 {"09:10", "100", "1", "0"},
                 {"09:15", "100", last, "1"}});
  };
  WriteFile(dir_ / "a.csv", rows("0"));
  WriteFile(dir_ / "b.csv", rows("1"));
  struct Case {
    std::string account;
    std::string bKeys;
    std::vector<std::string> a;
    std::vector<std::string> b;
  };
  const Case cases[] = {
      {"max-units-per-chart = 2\n",
       "",
       {"filled", "filled", "rejected limit", "filled"},
       {"filled", "filled", "rejected limit", "filled", "filled"}},
      // The total counts both charts; b's own key overrides the account's per-chart limit.
      {"max-units-total = 3\nmax-units-per-chart = 3\n",
       "max-units-per-chart = 1\n",
       {"filled", "filled", "rejected limit", "filled"},
       {"filled", "rejected limit", "rejected limit", "filled", "filled"}},
  };
  for (const Case& c : cases) {
    const auto result = Run(std::string(kAccount) + c.account + Chart("a") + Chart("b", c.bKeys));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Orders("a"), c.a) << c.account;
    EXPECT_EQ(Orders("b"), c.b) << c.account;
    EXPECT_THAT(result.out, HasSubstr("limit)"));
  }
}

TEST_F(PortfolioFixture, BadPortfoliosSayWhereAndWriteNothing) {
  WriteFile(dir_ / "a.csv", Bars({{"09:00", "100", "0", "0"}}));
  WriteFile(dir_ / "d.csv", "Date,Open,High,Low,Close\n2024-01-02,1,2,0.5,1.5\n");
  WriteFile(dir_ / "bad.csv",
            "Date,Time,Open,High,Low,Close\n2024-01-02,09:00,1,2,0.5,1.5\n"
            "2024-01-02,09:05,1,x,0.5,1.5\n");
  struct Case {
    std::string portfolio;
    std::string message;
  };
  const std::string a = Chart("a");
  const Case cases[] = {
      {std::string(kAccount) + "colour = 1\n" + a, "p.toml:3: unknown key 'colour'"},
      {std::string(kAccount) + a + "risk = 2\n", "p.toml:11: unknown key 'risk' in a chart"},
      {std::string(kAccount) + a + a, "p.toml:12: a second chart named 'a'"},
      {std::string(kAccount) + a + Chart("A"), "p.toml:12: a second chart named 'A'"},
      {std::string(kAccount) + "[[chart]]\nname = \"../x\"\ndata = \"a.csv\"\n",
       "p.toml:3: chart name '../x' may hold only"},
      {std::string(kAccount) + "[[chart]]\nname = \"equity.csv\"\ndata = \"a.csv\"\n",
       "is taken by the portfolio's own equity.csv"},
      {std::string(kAccount) + a + "capital = 5\n", "p.toml:11: capital is the account's"},
      {std::string(kAccount) + a + "commission-rate = -1\n",
       "p.toml:11: commission-rate must be a number of at least 0"},
      {std::string(kAccount) + "max-units-total = 0\n" + a, "max-units-total must be at least 1"},
      {std::string(kAccount) + Chart("missing"), "chart 'missing': "},
      {std::string(kAccount) + Chart("a", "instrument = \"none.toml\"\n"),
       "p.toml:11: instrument: " + (dir_ / "none.toml")},
      {std::string(kAccount) + Chart("bad"), "chart 'bad': " + (dir_ / "bad.csv") + ":3: "},
      {std::string(kAccount) + a + Chart("d"),
       "p.toml:12: chart 'd': the bars of " + (dir_ / "d.csv") + " have no time of day"},
      {std::string(kAccount) + a + "bar-time = \"15:00\"\n", "bar-time is given, but"},
      {std::string(kAccount), "no [[chart]] table"},
      {std::string(kAccount) + a + "price = \"close\"\n",
       "p.toml:11: price: 'close' is not one of last|bid|ask|mid"},
      {std::string(kAccount) + a + "resample = \"7q\"\n",
       "p.toml:4: --resample '7q' is not a period"},
  };
  for (const Case& c : cases) {
    const auto result = Run(c.portfolio);
    EXPECT_EQ(result.exitCode, 1) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out")) << c.message;
  }
}

// Outputs that cannot be written (a file stands where b's folder would go) leave nothing behind,
// not even the folders made for them.
TEST_F(PortfolioFixture, OutputsThatCannotBeWrittenLeaveNothing) {
  WriteFile(dir_ / "a.csv", Bars({{"09:00", "100", "1", "0"}}));
  WriteFile(dir_ / "b.csv", Bars({{"09:00", "100", "1", "0"}}));
  std::filesystem::create_directory(dir_ / "out");
  WriteFile(dir_ / "out/b", "");
  const auto result = Run(std::string(kAccount) + Chart("a") + Chart("b"));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_THAT(result.err, HasSubstr("out/b"));
  EXPECT_EQ(testing::ListFolder(dir_ / "out"), std::vector<std::string>{"b"});
}

// A daily file beside intraday ones runs once bar-time says when its bars close.
TEST_F(PortfolioFixture, BarTimePlacesDailyBarsAtTheirClose) {
  WriteFile(dir_ / "a.csv", Bars({{"09:00", "100", "0", "0"}, {"15:05", "100", "0", "0"}}));
  WriteFile(dir_ / "d.csv", "Date,Open,High,Low,Close,Volume\n2024-01-02,60,70,50,60,1\n");
  const auto result =
      Run(std::string(kAccount) + Chart("a") + Chart("d", "bar-time = \"15:00\"\n"));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto equity = SplitCsv(ReadFile(dir_ / "out/equity.csv"));
  ASSERT_EQ(equity.size(), 4u);
  EXPECT_EQ(equity[2][1], "150000");
  EXPECT_EQ(equity[2][6], "1");  // d bought its lot at 15:00
  EXPECT_EQ(SplitCsv(ReadFile(dir_ / "out/d/orders.csv"))[1][2], "150000");
}

}  // namespace
}  // namespace brindlemoxie::app

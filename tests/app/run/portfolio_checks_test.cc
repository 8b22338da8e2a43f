// What must hold of any portfolio, on the shipped and generated bars with the real module: one
// chart gives what run gives, the bytes do not depend on the threads, and the account's equity
// is the sum of the charts'.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using testing::ReadFile;
using testing::RunBrindlemoxie;
using testing::ScopedTempDir;
using testing::SplitCsv;
using testing::WriteFile;

// Outside every exchange's opening windows, so that every bar is run when it arrives.
constexpr const char* kClock = "2000-01-01 23:30:00";

constexpr const char* kRunFiles[] = {"orders.csv", "trades.csv", "equity.csv", "commentary.csv",
                                     "registry.csv"};

TEST(PortfolioCheck, OneChartGivesWhatRunGives) {
  struct Case {
    std::vector<std::string> options;  // of run
    std::string keys;                  // the same settings in the portfolio
    std::string chartKeys = "";        // and those that are the chart's
  };
  const Case cases[] = {
      {{}, ""},
      {{"--fill", "checkout", "--slippage-ticks", "2", "--capital", "300000"},
       "fill = \"checkout\"\nslippage-ticks = 2\ncapital = 300000\n"},
      {{"--max-units-per-chart", "2", "--max-units-total", "1", "--margin-check", "off"},
       "max-units-per-chart = 2\nmax-units-total = 1\nmargin-check = \"off\"\n"},
      {{"--resample", "15m", "--trading-day", "calendar"},
       "",
       "resample = \"15m\"\ntrading-day = \"calendar\"\n"},
  };
  const std::string data = testing::SourceDir() + "/tests/app/fixtures/small.csv";
  for (const Case& c : cases) {
    const ScopedTempDir dir;
    std::vector<std::string> run = {"run",     data,   "--out",           dir / "run",
                                    "--clock", kClock, "--contract-unit", "10"};
    run.insert(run.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunBrindlemoxie(run).exitCode, 0);
    WriteFile(dir / "p.toml", "clock = \"" + std::string(kClock) + "\"\n" + c.keys +
                                  "[[chart]]\nname = \"small\"\ncontract-unit = 10\ndata = \"" +
                                  data + "\"\n" + c.chartKeys);
    const auto result = RunBrindlemoxie({"portfolio", dir / "p.toml", "--out", dir / "p"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* file : kRunFiles) {
      EXPECT_EQ(ReadFile(dir / ("p/small/" + std::string(file))),
                ReadFile(dir / ("run/" + std::string(file))))
          << file << " " << c.keys;
    }
  }
}

// Three charts on different sessions: a commodity exchange's five-minute bars, the financial
// futures exchange's, and daily bars that close at 15:00.
class GeneratedPortfolio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScopedTempDir;
    const std::vector<std::vector<std::string>> files = {
        {"--bars", "1500", "--seed", "2", "--out", *dir_ / "cu.csv"},
        {"--bars", "1200", "--seed", "3", "--exchange", "中国金融期货交易所", "--min-move", "2",
         "--price-scale", "0.1", "--out", *dir_ / "if.csv"},
        {"--bars", "150", "--seed", "4", "--period", "1d", "--start", "2023-10-02", "--out",
         *dir_ / "rb.csv"},
    };
    for (std::vector<std::string> args : files) {
      args.insert(args.begin(), "generate");
      ASSERT_EQ(RunBrindlemoxie(args).exitCode, 0);
    }
    WriteFile(*dir_ / "p.toml",
              "capital = 2000000\nclock = \"" + std::string(kClock) +
                  "\"\nmax-units-total = 6\n"
                  "[[chart]]\nname = \"cu\"\ndata = \"cu.csv\"\ncontract-unit = 5\n"
                  "commission-per-lot = 3\n"
                  "[[chart]]\nname = \"if\"\ndata = \"if.csv\"\ncontract-unit = 300\n"
                  "min-move = 2\nprice-scale = 0.1\nmargin-ratio = 0.12\n"
                  "commission-rate = 0.000023\n"
                  "[[chart]]\nname = \"rb\"\ndata = \"rb.csv\"\nbar-time = \"15:00\"\n"
                  "contract-unit = 10\nentry-length = 10\n");
  }
  static void TearDownTestSuite() { delete dir_; }

  static testing::CommandResult Run(const std::string& out, const std::string& jobs) {
    return RunBrindlemoxie({"portfolio", *dir_ / "p.toml", "--out", *dir_ / out, "--jobs", jobs});
  }

  static ScopedTempDir* dir_;
};

ScopedTempDir* GeneratedPortfolio::dir_ = nullptr;

TEST_F(GeneratedPortfolio, TheSameBytesWhateverTheThreads) {
  for (const char* jobs : {"1", "3"}) {
    const auto result = Run(std::string("jobs") + jobs, jobs);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
  std::size_t files = 0;
  const std::filesystem::path one = dir_->path() / "jobs1";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(one)) {
    if (!entry.is_regular_file()) continue;
    const auto relative = std::filesystem::relative(entry.path(), one);
    EXPECT_EQ(ReadFile(entry.path().string()),
              ReadFile((dir_->path() / "jobs3" / relative).string()))
        << relative;
    ++files;
  }
  EXPECT_EQ(files, 4u + 3 * 7);
}

// The account's equity at each timestamp against each chart's own at its latest bar: capital
// plus every chart's profit, open and realised, less commission. The sums run in another order
// than the account's, hence the tolerance of a few units in the last place.
TEST_F(GeneratedPortfolio, EquityIsTheCapitalAndEveryChartsProfit) {
  const auto result = Run("check", "0");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const double capital = 2000000;
  struct Series {
    std::vector<std::vector<std::string>> rows;
    std::size_t next = 1;
    double profit = 0;  // own equity less the capital at the latest bar so far
  };
  std::vector<Series> charts;
  for (const char* name : {"cu", "if", "rb"}) {
    charts.push_back({SplitCsv(ReadFile(*dir_ / ("check/" + std::string(name) + "/equity.csv")))});
  }
  const auto account = SplitCsv(ReadFile(*dir_ / "check/equity.csv"));
  ASSERT_GT(account.size(), 1500u);
  std::size_t traded = 0;
  for (std::size_t i = 1; i < account.size(); ++i) {
    const std::string stamp = account[i][0] + account[i][1];
    double sum = 0;
    for (Series& chart : charts) {
      while (chart.next < chart.rows.size() &&
             chart.rows[chart.next][1] + chart.rows[chart.next][2] <= stamp) {
        chart.profit = std::stod(chart.rows[chart.next][5]) - capital;
        ++chart.next;
      }
      sum += chart.profit;
    }
    const double equity = std::stod(account[i][2]);
    ASSERT_NEAR(equity, capital + sum, 1e-9 * capital) << stamp;
    if (equity != capital) ++traded;
  }
  EXPECT_GT(traded, 1000u);
  for (const Series& chart : charts) EXPECT_EQ(chart.next, chart.rows.size());
}

}  // namespace
}  // namespace brindlemoxie::app

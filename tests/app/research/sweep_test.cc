// brindlemoxie sweep: the table it writes, the same whatever the number of threads and the same
// figures as a run; what it prints; and what it refuses.
#include "app/research/sweep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/jobs/sweep_command.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::RunBrindlemoxie;
using testing::ScopedTempDir;
using testing::SplitCsv;
using testing::WriteFile;

// Outside every session-opening window, so that the runs repeat exactly.
constexpr const char* kClock = "2000-01-01 23:30:00";

// The capital here is overridden: SweepArgs and the matching `run` both pass --capital 3000000,
// and the summary must then show 3000000, so this 2000000 is what a command line that failed to
// win over the file would leave behind.
constexpr const char* kInstrument =
    "contract-unit = 10\n"
    "margin-ratio = 0.12\n"
    "commission-per-lot = 3\n"
    "capital = 2000000\n";

// Positions of the cells in a split row of sweep.csv, from 0 for RiskPercent to 21 for
// orders_sha256. They must follow the header that the first test spells out; a column added to the
// table has to be added here at the same place, or the names after it read their neighbour's cell.
enum CsvColumn {
  kRiskPercent,
  kAtrLength,
  kEntryLength,
  kFailSafeLength,
  kExitLength,
  kLastTradeFilter,
  kFile,
  kNetProfit,
  kReturnPercent,
  kMaxDrawdown,
  kMaxDrawdownPercent,
  kTrades,
  kWinRatePercent,
  kProfitFactor,
  kFinalEquity,
  kCagr,
  kSharpe,
  kSortino,
  kCalmar,
  kMaxDrawdownDaily,
  kLongestDrawdownDays,
  kOrdersSha256,
};

// An empty cell reads as 0, because strtod returns 0 when it finds no number. Comparisons made
// through this function therefore cannot tell a missing figure from a zero one; SweepTable checks
// the empty cells as text instead.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The two data files and the instrument file are made once and shared by the tests of this
// fixture, which read them but do not change them. Each test sends its results to a folder of its
// own under dir_, so the tests do not depend on their order.
class Sweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScopedTempDir;
    small_ = new std::string(testing::SourceDir() + "/tests/app/fixtures/small.csv");
    minutes_ = new std::string(*dir_ / "minutes.csv");
    // The seed is fixed along with the number of bars and the period, as the tests below rely on
    // what this data yields: at least one trade, and enough different profits.
    const testing::CommandResult generated = RunBrindlemoxie(
        {"generate", "--bars", "800", "--period", "1m", "--seed", "7", "--out", *minutes_});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    WriteFile(*dir_ / "instrument.toml", kInstrument);
  }
  static void TearDownTestSuite() {
    delete minutes_;
    delete small_;
    delete dir_;
  }

  // A sweep of both files over 1 x 3 x 2 x 2 combinations, on an instrument from the file
  // and the command line, as `run` takes them.
  static std::vector<std::string> SweepArgs(const std::string& out, const std::string& jobs) {
    // clang-format off
    return {"sweep", *small_, *minutes_, "--out", out, "--jobs", jobs,
            "--risk-percent", "0.2", "--entry-length", "15:25:5", "--exit-length", "5,10",
            "--last-trade-filter", "true,false",
            "--clock", kClock, "--instrument", *dir_ / "instrument.toml", "--capital", "3000000"};
    // clang-format on
  }

  // Plain pointers, so that nothing is built before SetUpTestSuite runs and the objects are gone
  // once TearDownTestSuite has run, rather than at program exit.
  static ScopedTempDir* dir_;
  static std::string* small_;
  static std::string* minutes_;
};

ScopedTempDir* Sweep::dir_ = nullptr;
std::string* Sweep::small_ = nullptr;
std::string* Sweep::minutes_ = nullptr;

// One thread gives the reference table, and four threads must match it byte for byte, so neither
// the order in which runs finish nor the thread that takes them may show in the file.
TEST_F(Sweep, WritesTheSameTableWhateverTheNumberOfThreads) {
  const testing::CommandResult one = RunBrindlemoxie(SweepArgs(*dir_ / "one", "1"));
  const testing::CommandResult four = RunBrindlemoxie(SweepArgs(*dir_ / "four", "4"));
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_EQ(four.exitCode, 0) << four.err;
  EXPECT_EQ(one.err, "") << "no progress bar when standard error is not a terminal";
  const std::string table = ReadFile(*dir_ / "one/sweep.csv");
  EXPECT_EQ(ReadFile(*dir_ / "four/sweep.csv"), table);
  // The finished sweep leaves its table and nothing else in the folder.
  EXPECT_EQ(testing::ListFolder(dir_->path() / "four"), std::vector<std::string>{"sweep.csv"});

  const auto rows = SplitCsv(table);
  // One header, then 2 files by 12 combinations: 1 risk, 3 entry lengths (15:25:5 includes its
  // end, so 15, 20 and 25), 2 exit lengths and 2 filter settings, 25 rows in total.
  ASSERT_EQ(rows.size(), 1u + 2 * 12);
  // The names are compared as a whole and in order, which is also what ties the CsvColumn
  // positions to the real table.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"RiskPercent",
                                               "AtrLength",
                                               "EntryLength",
                                               "FailSafeLength",
                                               "ExitLength",
                                               "LastTradeFilter",
                                               "file",
                                               "net_profit",
                                               "return_percent",
                                               "max_drawdown",
                                               "max_drawdown_percent",
                                               "trades",
                                               "win_rate_percent",
                                               "profit_factor",
                                               "final_equity",
                                               "cagr",
                                               "sharpe",
                                               "sortino",
                                               "calmar",
                                               "max_drawdown_daily",
                                               "longest_drawdown_days",
                                               "orders_sha256"}));
  // File by file as given, then the combinations, the last input fastest.
  std::vector<std::string> order;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    EXPECT_EQ(row[kRiskPercent], "0.2");
    // No --failsafe-length is given, so this is the default, written out in the row although it
    // was not swept.
    EXPECT_EQ(row[kFailSafeLength], "55");
    // The paths are shortened to a letter so that the expected order can be written without the
    // temporary folder; a path that is neither file becomes "?" and fails the comparison.
    const std::string file = row[kFile] == *small_ ? "s" : row[kFile] == *minutes_ ? "m" : "?";
    order.push_back(file + "/" + row[kEntryLength] + "/" + row[kExitLength] + "/" +
                    row[kLastTradeFilter]);
  }
  EXPECT_THAT(order, ElementsAre("s/15/5/true", "s/15/5/false", "s/15/10/true", "s/15/10/false",
                                 "s/20/5/true", "s/20/5/false", "s/20/10/true", "s/20/10/false",
                                 "s/25/5/true", "s/25/5/false", "s/25/10/true", "s/25/10/false",
                                 "m/15/5/true", "m/15/5/false", "m/15/10/true", "m/15/10/false",
                                 "m/20/5/true", "m/20/5/false", "m/20/10/true", "m/20/10/false",
                                 "m/25/5/true", "m/25/5/false", "m/25/10/true", "m/25/10/false"));
  // The runs differ: a sweep that ran one combination everywhere would not.
  std::vector<std::string> profits;
  for (std::size_t i = 1; i < rows.size(); ++i) profits.push_back(rows[i][kNetProfit]);
  std::sort(profits.begin(), profits.end());
  // After the sort, unique moves the distinct profits to the front, and the distance to its end is
  // their number. One combination run everywhere would give at most 2, and one file used for both
  // at most 12, so more than 12 needs the inputs and the files both to take effect.
  EXPECT_GT(std::unique(profits.begin(), profits.end()) - profits.begin(), 12);
}

// The comparisons are exact, without a tolerance: the table and the JSON must both carry enough
// digits to read back as the same double, and the sweep must reach it by the same arithmetic as a
// run.
TEST_F(Sweep, RowHasTheFiguresOfARunWithTheSameInputs) {
  const testing::CommandResult sweep = RunBrindlemoxie(SweepArgs(*dir_ / "figures", "3"));
  ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
  const auto rows = SplitCsv(ReadFile(*dir_ / "figures/sweep.csv"));
  // The minute file, entry 20, exit 5, no filter: row 6 of that file's twelve.
  const auto& row = rows.at(1 + 12 + 5);
  // Index 1 + 12 + 5 skips the header and the small file's twelve rows, then five of the minute
  // file's: four for entry 15 and one for 20/5/true. These two checks stop the test if the order
  // changes, before figures of different combinations are compared.
  ASSERT_EQ(row[kFile], *minutes_);
  ASSERT_EQ(row[kEntryLength] + "/" + row[kExitLength] + "/" + row[kLastTradeFilter], "20/5/false");

  // The inputs that SweepArgs leaves out are left out here too, so both commands fall back on
  // their defaults; the AtrLength comparison below checks one of them.
  const testing::CommandResult run = RunBrindlemoxie(
      {"run", *minutes_, "--out", *dir_ / "run", "--risk-percent", "0.2", "--entry-length", "20",
       "--exit-length", "5", "--last-trade-filter", "false", "--clock", kClock, "--instrument",
       *dir_ / "instrument.toml", "--capital", "3000000"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json summary = nlohmann::json::parse(ReadFile(*dir_ / "run/summary.json"));
  // Without a trade most figures would be zero on both sides and agree whatever the sweep did.
  ASSERT_GT(summary["trades"].get<std::int64_t>(), 0);
  EXPECT_EQ(summary["account"]["initial_capital"].get<double>(), 3000000);
  EXPECT_EQ(Number(row[kAtrLength]), summary["inputs"]["AtrLength"].get<double>());
  EXPECT_EQ(Number(row[kNetProfit]), summary["net_profit"].get<double>());
  EXPECT_EQ(Number(row[kReturnPercent]), summary["return_percent"].get<double>());
  EXPECT_EQ(Number(row[kMaxDrawdown]), summary["max_drawdown"].get<double>());
  EXPECT_EQ(Number(row[kMaxDrawdownPercent]), summary["max_drawdown_percent"].get<double>());
  // Whole numbers go through stoll, which throws on an empty cell, where Number would quietly give
  // 0.
  EXPECT_EQ(std::stoll(row[kTrades]), summary["trades"].get<std::int64_t>());
  EXPECT_EQ(Number(row[kWinRatePercent]), summary["win_rate_percent"].get<double>());
  EXPECT_EQ(Number(row[kProfitFactor]), summary["profit_factor"].get<double>());
  EXPECT_EQ(Number(row[kFinalEquity]), summary["final_equity"].get<double>());
  // Equal hashes mean the same orders, which is stronger than equal totals: two different series
  // of orders could end on the same profit.
  EXPECT_EQ(row[kOrdersSha256], summary["sha256"]["orders"].get<std::string>());
  const nlohmann::json& statistics = summary["statistics"];
  EXPECT_EQ(Number(row[kCagr]), statistics["cagr"].get<double>());
  EXPECT_EQ(Number(row[kSharpe]), statistics["sharpe"].get<double>());
  EXPECT_EQ(Number(row[kSortino]), statistics["sortino"].get<double>());
  EXPECT_EQ(Number(row[kCalmar]), statistics["calmar"].get<double>());
  // This drawdown is a fraction taken from the daily statistics, and is a separate figure from
  // max_drawdown_percent compared above.
  EXPECT_EQ(Number(row[kMaxDrawdownDaily]), statistics["max_drawdown"]["fraction"].get<double>());
  EXPECT_EQ(std::stoll(row[kLongestDrawdownDays]),
            statistics["longest_drawdown"]["days"].get<std::int64_t>());
}

TEST_F(Sweep, PrintsTheTenBestRowsByNetProfit) {
  const testing::CommandResult sweep = RunBrindlemoxie(SweepArgs(*dir_ / "best", "2"));
  ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
  const auto rows = SplitCsv(ReadFile(*dir_ / "best/sweep.csv"));
  // Row numbers counted in the split file, where the header is 0, so the first combination is 1.
  // The printed table numbers its rows in the same way.
  std::vector<std::size_t> expected;
  for (std::size_t i = 1; i < rows.size(); ++i) expected.push_back(i);
  // A stable sort keeps rows of equal profit in file order, the rule BestRows follows, so a tie
  // cannot make this list differ from the printed one.
  std::stable_sort(expected.begin(), expected.end(), [&rows](std::size_t a, std::size_t b) {
    return Number(rows[a][kNetProfit]) > Number(rows[b][kNetProfit]);
  });
  expected.resize(10);

  // The table's lines after its header start with the row number.
  std::istringstream lines(sweep.out.substr(sweep.out.find("best 10 of 24")));
  std::string line;
  // Two lines are dropped, the title and the column names. After them stoul takes the number at
  // the start of a line and ignores the rest; it throws on a line without one, so the table has to
  // be the last thing printed.
  std::getline(lines, line);
  std::getline(lines, line);
  std::vector<std::size_t> printed;
  while (std::getline(lines, line)) printed.push_back(std::stoul(line));
  EXPECT_EQ(printed, expected) << sweep.out;
}

TEST(SweepTable, WritesNumbersAsTheHostDoesAndLeavesMissingFiguresEmpty) {
  // Left at its defaults apart from the equity, this row shows which figures are empty when unset
  // (win rate, profit factor, the ratios, the daily drawdown and the hash) and which are written
  // as 0 (profit, trades, days of drawdown).
  SweepRow flat;
  flat.stats.finalEquity = 1000000;
  SweepRow traded;
  // An index into the list of names given to SweepCsv, so 1 is "b,c.csv"; the comma in that name
  // is there to make the writer quote it.
  traded.file = 1;
  traded.inputs.RiskPercent = 0.5;
  traded.inputs.LastTradeFilter = false;
  traded.stats.netProfit = 1234.5;
  traded.stats.returnPercent = 0.12345;
  traded.stats.maxDrawdown = 100;
  traded.stats.maxDrawdownPercent = 0.01;
  traded.stats.trades = 3;
  // A value with no exact decimal form: it must come out as 33.333333333333336, with the digits
  // needed to read back as the same double and not rounded to a few places.
  traded.stats.winRatePercent = 100.0 / 3;
  traded.stats.profitFactor = 2.5;
  traded.stats.finalEquity = 1001234.5;
  traded.figures.cagr = 0.25;
  traded.figures.sharpe = 1.5;
  // sortino, between sharpe and this one, stays unset, so the expected line has an empty cell
  // between 1.5 and -0.5.
  traded.figures.calmar = -0.5;
  traded.figures.maxDrawdown = 0.125;
  traded.figures.longestDrawdown = 7;
  traded.ordersSha256 = "00ff";
  EXPECT_EQ(SweepCsv({flat, traded}, {"a.csv", "b,c.csv"}),
            "RiskPercent,AtrLength,EntryLength,FailSafeLength,ExitLength,LastTradeFilter,file,"
            "net_profit,return_percent,max_drawdown,max_drawdown_percent,trades,"
            "win_rate_percent,profit_factor,final_equity,cagr,sharpe,sortino,calmar,"
            "max_drawdown_daily,longest_drawdown_days,orders_sha256\n"
            "1,20,20,55,10,true,a.csv,0,0,0,0,0,,,1000000,,,,,,0,\n"
            "0.5,20,20,55,10,false,\"b,c.csv\",1234.5,0.12345,100,0.01,3,33.333333333333336,2.5,"
            "1001234.5,0.25,1.5,,-0.5,0.125,7,00ff\n");
}

TEST(SweepTable, BestRowsBreakTiesByRowOrder) {
  std::vector<SweepRow> rows(5);
  const double profits[] = {5, 7, -1, 7, 5};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].stats.netProfit = profits[i];
  // The 7s at 1 and 3 come first, then the 5s at 0 and 4, then -1. The results are indices from 0,
  // unlike the printed row numbers, and a limit of 10 on five rows gives back the five.
  EXPECT_THAT(BestRows(rows, 10), ElementsAre(1, 3, 0, 4, 2));
  EXPECT_THAT(BestRows(rows, 3), ElementsAre(1, 3, 0));
}

struct RefusedCase {
  // Also the last part of the test's name, so it must be unique and made of letters and digits, as
  // GoogleTest requires.
  const char* name;
  std::vector<std::string> options;  // after "sweep DATA --out DIR"
  // In the cases below 2 is a refused command line, 1 is bad data, and 3 is a module that cannot
  // be loaded or a run that failed.
  int exitCode;
  const char* message;  // the first line of standard error; '@' stands for the test's folder
};

// GoogleTest finds this by argument-dependent lookup and shows the case by its name in place of a
// dump of its bytes.
void PrintTo(const RefusedCase& testCase, std::ostream* os) { *os << testCase.name; }

class SweepRefuses : public ::testing::TestWithParam<RefusedCase> {
 protected:
  // Runs anew for each case, since GoogleTest builds a fixture object per test, so no case can see
  // an output folder that another one left.
  SweepRefuses() {
    WriteFile(dir_ / "good.csv",
              "Date,Time,Open,High,Low,Close,Volume\n"
              "2024-01-02,09:00,10,11,9,10,1\n"
              "2024-01-02,09:05,10,12,10,11,13\n");
    WriteFile(dir_ / "bad.csv",
              "Date,Time,Open,High,Low,Close\n"
              "2024-01-02,09:00,10,11,9,10\n"
              "2024-01-02,09:05,10,9,10,11\n");
  }

  ScopedTempDir dir_;
};

TEST_P(SweepRefuses, WithItsExitCodeAndWritesNothing) {
  std::vector<std::string> args = {"sweep", dir_ / "good.csv", "--out", dir_ / "out"};
  // Taken by value because placeholders are replaced: "@bad.csv" becomes that file's path in the
  // test's folder and FAKE the path of the fake module, neither of which is known when the cases
  // are listed.
  for (std::string option : GetParam().options) {
    if (option.starts_with("@")) option = dir_ / option.substr(1);
    if (option == "FAKE") option = testing::FakeModulePath();
    args.push_back(option);
  }
  const testing::CommandResult result = RunBrindlemoxie(args);
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
  std::string message = GetParam().message;
  // Just the first '@' is replaced, so a message can name one path. "@bad.csv:3" turns into the
  // folder, a slash and "bad.csv:3".
  if (const std::size_t at = message.find('@'); at != std::string::npos) {
    message.replace(at, 1, dir_.path().string() + "/");
  }
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')), message);
  EXPECT_EQ(result.out, "");
  // Even the folder must be absent, also when the failure comes late, as in RunFails, where a run
  // has already been tried.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

// Refusals of the command line begin with "brindlemoxie sweep:", later failures with
// "brindlemoxie:" alone. TooManyCombinations multiplies 1000 entry lengths by 1000 exit lengths by
// 2 filter settings, 2000000 against a limit of 1000000. The closing lambda names each test after
// its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SweepRefuses,
    ::testing::Values(
        RefusedCase{"BadRange",
                    {"--entry-length", "10:60:0"},
                    2,
                    "brindlemoxie sweep: --entry-length: the step of '10:60:0' must be above 0"},
        RefusedCase{"LengthBelowOne",
                    {"--exit-length", "0,5"},
                    2,
                    "brindlemoxie sweep: --exit-length: every value must be at least 1, not 0"},
        RefusedCase{
            "UnknownOption", {"--chart"}, 2, "brindlemoxie sweep: --chart is not an option"},
        RefusedCase{
            "NoThreads", {"--jobs", "0"}, 2, "brindlemoxie sweep: --jobs must be at least 1"},
        RefusedCase{"HostOptionAsInRun",
                    {"--fill", "later"},
                    2,
                    "brindlemoxie sweep: --fill must be immediate or checkout, not 'later'"},
        RefusedCase{"InstrumentAsInRun",
                    {"--margin-ratio", "-1"},
                    2,
                    "brindlemoxie sweep: margin-ratio must be a number of at least 0"},
        RefusedCase{"TooManyCombinations",
                    {"--entry-length", "1:1000:1", "--exit-length", "1:1000:1",
                     "--last-trade-filter", "true,false"},
                    2,
                    "brindlemoxie sweep: the lists make 2000000 combinations of the inputs, more "
                    "than the 1000000 allowed; shorten a list or lengthen a range's step"},
        RefusedCase{"BadDataInAnyFile",
                    {"@bad.csv", "--entry-length", "10,20"},
                    1,
                    "brindlemoxie: @bad.csv:3: high 9 is below low 10"},
        RefusedCase{"NoModule",
                    {"--module", "@none.so"},
                    3,
                    "brindlemoxie: cannot load the module @none.so: no such file"},
        RefusedCase{"RunFails",
                    {"--module", "FAKE", "--entry-length", "10,20"},
                    3,
                    "brindlemoxie: a run failed: std::bad_alloc"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return param.param.name; });

}  // namespace
}  // namespace brindlemoxie::app

// Walk-forward analysis: the objectives and the choice, a window's out-of-sample figures and
// the stitching; and the command against sweep and run over the same bars, the same bytes
// whatever the threads, no look-ahead, and what it refuses.
#include "app/research/walkforward.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/jobs/walkforward_command.h"
#include "app/run/performance.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::HasSubstr;
using testing::ReadFile;
using testing::RunBrindlemoxie;
using testing::ScopedTempDir;
using testing::SplitCsv;
using testing::WriteFile;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds the score of one run from the figures that the objectives read. The gross loss is given
// as a positive amount, as the profit factor divides by it directly: 30 over 12 is 2.5.
RunScore Score(std::int64_t orders, double returnPercent, double drawdownPercent,
               double grossProfit, double grossLoss) {
  RunScore score;
  // The number of orders does not enter an objective's value in these cases; ChooseCombination
  // uses it to tell a run that did nothing from one that traded.
  score.stats.ordersSent = orders;
  // One percent is worth 10000, as on a capital of 1000000, so a return of -2 gives the net profit
  // of -20000 expected below.
  score.stats.netProfit = returnPercent * 10000;
  score.stats.returnPercent = returnPercent;
  score.stats.maxDrawdownPercent = drawdownPercent;
  score.stats.grossProfit = grossProfit;
  score.stats.grossLoss = grossLoss;
  return score;
}

// A ratio whose denominator is zero must still give a value that can be ranked: infinity when
// there was a gain, 0 when there was nothing.
TEST(Objective, IsDefinedWhereADenominatorIsZero) {
  struct Case {
    const char* name;
    Objective objective;
    RunScore score;
    double expected;
  };
  using Maybe = std::optional<double>;
  constexpr Maybe no = std::nullopt;
  // The figures cagr, sharpe, sortino, calmar and the daily drawdown.
  auto figures = [](Maybe cagr, Maybe sharpe, Maybe sortino, Maybe calmar, Maybe drawdown) {
    // Two orders and zeros elsewhere, so the value can come from the statistics alone.
    RunScore score = Score(2, 0, 0, 0, 0);
    score.figures.cagr = cagr;
    score.figures.sharpe = sharpe;
    score.figures.sortino = sortino;
    score.figures.calmar = calmar;
    score.figures.maxDrawdown = drawdown;
    return score;
  };
  // The plain ratios are 12 / 4 = 3 and 30 / 12 = 2.5. An unset statistic counts as 0, except that
  // calmar also looks at the other two figures: with a daily drawdown of 0, a growth of 0.2 gives
  // infinity and a growth of 0 gives 0.
  const Case cases[] = {
      {"net profit", Objective::kNetProfit, Score(3, -2, 4, 0, 0), -20000},
      {"return over drawdown", Objective::kReturnOverDrawdown, Score(3, 12, 4, 0, 0), 3},
      {"gain without drawdown", Objective::kReturnOverDrawdown, Score(3, 12, 0, 0, 0), kInf},
      {"no trade, no drawdown", Objective::kReturnOverDrawdown, Score(0, 0, 0, 0, 0), 0},
      {"profit factor", Objective::kProfitFactor, Score(3, 1, 1, 30, 12), 2.5},
      {"no losing trade", Objective::kProfitFactor, Score(3, 1, 1, 30, 0), kInf},
      {"no closed trade", Objective::kProfitFactor, Score(3, 1, 1, 0, 0), 0},
      {"sharpe", Objective::kSharpe, figures(no, 1.5, no, no, no), 1.5},
      {"no daily change", Objective::kSharpe, figures(no, no, no, no, no), 0},
      {"cagr", Objective::kCagr, figures(-0.25, no, no, no, no), -0.25},
      {"no days", Objective::kCagr, figures(no, no, no, no, no), 0},
      {"sortino", Objective::kSortino, figures(no, no, 2, no, no), 2},
      {"no day below the rate", Objective::kSortino, figures(0.1, no, no, no, no), 0},
      {"calmar", Objective::kCalmar, figures(0.2, no, no, 0.8, 0.25), 0.8},
      {"growth without drawdown", Objective::kCalmar, figures(0.2, no, no, no, 0), kInf},
      {"nothing without drawdown", Objective::kCalmar, figures(0, no, no, no, 0), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ObjectiveValue(c.objective, c.score), c.expected) << c.name;
  }
}

// A name that ObjectiveName writes must be accepted by ParseObjective and give the same objective
// back. A new objective has to be added to this list by hand to be covered.
TEST(Objective, NamesReadBack) {
  for (const Objective objective :
       {Objective::kNetProfit, Objective::kReturnOverDrawdown, Objective::kProfitFactor,
        Objective::kSharpe, Objective::kCagr, Objective::kSortino, Objective::kCalmar}) {
    Objective read = Objective::kNetProfit;
    ASSERT_TRUE(ParseObjective(ObjectiveName(objective), &read));
    EXPECT_EQ(read, objective);
  }
  // Starts from a value other than the enum's usual default here, to show that a name that is
  // refused leaves the caller's variable as it was.
  Objective read = Objective::kSharpe;
  EXPECT_FALSE(ParseObjective("profit", &read));
  EXPECT_EQ(read, Objective::kSharpe);
}

// The choice is an index into the scores, in the order of the combinations. That order settles
// ties, so it has to be the same however the runs were spread over threads.
TEST(ChooseCombination, TakesTheHighestTheFirstOfEqualsAndRanksSilenceLast) {
  struct Case {
    const char* name;
    std::vector<RunScore> scores;
    std::size_t expected;
  };
  // In the third case the silent run has a profit of 0 and the other one of -50000, yet the loser
  // is chosen: a run without orders ranks below any that sent some. When there are only silent
  // runs, the first is taken.
  const Case cases[] = {
      {"highest", {Score(1, 1, 1, 0, 0), Score(1, 3, 1, 0, 0), Score(1, 2, 1, 0, 0)}, 1},
      {"first of equals", {Score(1, 1, 1, 0, 0), Score(1, 3, 1, 0, 0), Score(1, 3, 1, 0, 0)}, 1},
      {"no order below a loss", {Score(0, 0, 0, 0, 0), Score(1, -5, 9, 0, 0)}, 1},
      {"only silence", {Score(0, 0, 0, 0, 0), Score(0, 0, 0, 0, 0)}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseCombination(c.scores, Objective::kNetProfit), c.expected) << c.name;
  }
  // Infinities rank above every number.
  EXPECT_EQ(ChooseCombination(std::vector<RunScore>{Score(1, 50, 10, 0, 0), Score(1, 1, 0, 0, 0)},
                              Objective::kReturnOverDrawdown),
            1u);
}

host::EquityRecord Equity(std::int32_t bar, std::int32_t date, double equity) {
  host::EquityRecord record;
  record.bar = bar;
  record.date = date;
  record.equity = equity;
  return record;
}

// The run's bars counted on the file's trading days from the window's first bar: bar 1 is a
// night's, on the next day.
TEST(ScoreAccumulator, TakesTheLastCloseOfEachTradingDay) {
  // Indexed by the bar of the file. The run starts at file bar 2, so its bars 0 to 4 fall on
  // 20240102, 20240103, 20240103, 20240104 and 20240104.
  const std::vector<std::int32_t> days = {0, 0, 20240102, 20240103, 20240103, 20240104, 20240104};
  PerformanceOptions options;
  options.riskFree = 0.01;
  // The list is passed by address, so it must outlive the accumulator. The last argument, 2, is
  // added to a run's bar to find its day.
  ScoreAccumulator score(64, options, &days, 2);
  score.OnBarCheckout(Equity(0, 20240102, 1000));
  // Dated 20240102 but belonging to trading day 20240103. The 60 of the next bar replaces it as
  // that day's close; going by the bar's own date, 80 would wrongly become the close of 20240102.
  score.OnBarCheckout(Equity(1, 20240102, 80));
  score.OnBarCheckout(Equity(2, 20240103, 60));
  // A low in the middle of 20240104, replaced by the 75 that ends the day. Were it counted, the
  // drawdown below would be 0.993 rather than 0.94.
  score.OnBarCheckout(Equity(3, 20240103, 7));
  score.OnBarCheckout(Equity(4, 20240104, 75));
  const RunScore result = score.Result();
  EXPECT_EQ(result.stats.bars, 5);
  const std::vector<DayEquity> daily = {{20240102, 1000}, {20240103, 60}, {20240104, 75}};
  // The same function over the three daily closes gives the reference, with the same starting
  // equity of 64 and the same risk-free rate, so the test is about which closes are picked and not
  // about the formulas.
  const Performance expected = ComputePerformance(64, daily, options);
  EXPECT_EQ(result.figures.sharpe, expected.sharpe);
  EXPECT_EQ(result.figures.sortino, expected.sortino);
  EXPECT_EQ(result.figures.cagr, expected.cagr);
  EXPECT_EQ(result.figures.maxDrawdown, (1000.0 - 60) / 1000);
  // The 1000 of the first day is not reached again, and two days follow it.
  EXPECT_EQ(result.figures.longestDrawdown, 2);
  EXPECT_EQ(ObjectiveValue(Objective::kSharpe, result), *expected.sharpe);
}

TEST(OutOfSampleAccumulator, CountsFromTheCloseOfTheLastTrainingBar) {
  // The run starts at file bar 10 and its first two bars are training. Bars 0 and 1 therefore set
  // the starting point, and bars 2 to 4 are the test, numbered 12 to 14 in the file.
  OutOfSampleAccumulator oos(10, 2, {});
  const double equities[] = {100, 120, 90, 150, 135};
  for (std::int32_t bar = 0; bar < 5; ++bar) {
    oos.OnBarCheckout(Equity(bar, 20240101 + bar, equities[bar]));
  }
  // The trades share an entry during training, so the exit alone decides: an exit on bar 1 is left
  // out, exits on bars 2 and 4 count. A position carried over from training thus belongs to the
  // test window.
  for (const std::int32_t exit : {1, 2, 4}) {
    host::TradeRecord trade;
    trade.entryBar = 0;
    trade.exitBar = exit;
    oos.OnTrade(trade);
  }
  const OutOfSample result = oos.Result();
  // The close of bar 1. From it the profit is 135 - 120 = 15, or 12.5 percent; the 100 of bar 0
  // plays no part.
  EXPECT_EQ(result.startEquity, 120);
  EXPECT_EQ(result.netProfit, 15);
  EXPECT_EQ(result.returnPercent, 12.5);
  EXPECT_EQ(result.maxDrawdown, 30) << "from the training bar's close, a peak";
  // 30 / 120. The later fall from 150 to 135 is only 15, so the first one stands.
  EXPECT_EQ(result.maxDrawdownPercent, 25);
  EXPECT_EQ(result.trades, 2) << "a trade closed on the last training bar is not the window's";
  ASSERT_EQ(result.equity.size(), 3u);
  EXPECT_EQ(result.equity.front().bar, 12u);
  EXPECT_EQ(result.equity.back().equity, 135);
  // Its days, on the bars' dates here, count from the training close as E_0.
  ASSERT_EQ(result.days.size(), 3u);
  EXPECT_EQ(result.days.front().day, 20240103);
  // The daily statistics agree with the bars here, since there is one bar a day: 120 down to 90 is
  // a fraction of 0.25.
  EXPECT_EQ(result.figures.maxDrawdown, 0.25);
  EXPECT_EQ(result.figures.longestDrawdown, 2);
}

// Makes a window with just the parts that Stitch and WindowsCsv need. The equities must not be
// empty, because the last one is read for the day's close and for the net profit.
WalkForwardWindow Window(double start, std::vector<double> equities, double inSampleReturn) {
  WalkForwardWindow window;
  window.trainFirstDate = 20100101;
  window.trainLastDate = 20130101;
  window.inSample.stats.returnPercent = inSampleReturn;
  window.outOfSample.startEquity = start;
  for (std::size_t i = 0; i < equities.size(); ++i) {
    window.outOfSample.equity.push_back({i, 20130102, 0, equities[i]});
  }
  // The whole window counts as one day. The starting equity merely serves as a number for that
  // day, to tell the windows' days apart, and is not a date.
  window.outOfSample.days.push_back({static_cast<std::int32_t>(start), equities.back()});
  // The percentages of the out-of-sample part are left at 0, which is why the WindowsCsv test
  // expects 0 next to a profit of 100.
  window.outOfSample.netProfit = equities.back() - start;
  return window;
}

TEST(Stitch, CompoundsTheWindowsReturnsOnTheCapital) {
  WalkForwardResult result;
  // On a capital of 100 the first window gives 300 / 200 * 100 = 150 and 250 / 200 * 100 = 125.
  // The second goes on from 125: 40 / 80 * 125 = 62.5 and 60 / 80 * 125 = 93.75.
  result.windows = {Window(200, {300, 250}, 30), Window(80, {40, 60}, 10)};
  Stitch(100, {}, &result);
  std::vector<double> stitched;
  for (const EquityPoint& point : result.equity) stitched.push_back(point.equity);
  EXPECT_THAT(stitched, ::testing::ElementsAre(150, 125, 62.5, 93.75));
  EXPECT_EQ(result.netProfit, -6.25);
  EXPECT_EQ(result.returnPercent, -6.25);
  // From 150 in the first window to 62.5 in the second: the peak is carried across the join and
  // does not start again with each window.
  EXPECT_EQ(result.maxDrawdown, 87.5);
  // The first window gains 50 and the second loses 20, one of two.
  EXPECT_EQ(result.profitableWindowsPercent, 50);
  ASSERT_TRUE(result.efficiency.has_value());
  EXPECT_LT(*result.efficiency, 0) << "a loss out of sample after gains in sample";
  // A day a window here, each at its last stitched equity.
  ASSERT_EQ(result.days.size(), 2u);
  EXPECT_EQ(result.days[0].equity, 125);
  EXPECT_EQ(result.days[1].equity, 93.75);
  EXPECT_EQ(result.figures.maxDrawdown, (125 - 93.75) / 125);

  // In-sample returns of nothing, or a window that lost everything in sample, leave the
  // efficiency undefined.
  for (const double inSample : {0.0, -100.0}) {
    // The first turn gives both windows a return of 0, the second gives -100 and 30. The result
    // object is reused and still holds the efficiency found above, so Stitch has to clear it and
    // not merely leave it unset.
    result.windows = {Window(200, {300}, inSample), Window(80, {40}, inSample == 0 ? 0 : 30)};
    Stitch(100, {}, &result);
    EXPECT_FALSE(result.efficiency.has_value()) << inSample;
  }
}

TEST(WindowsCsv, WritesAnInfiniteObjectiveAsInfAndUndefinedStatisticsEmpty) {
  WalkForwardResult result;
  result.windows = {Window(200, {300}, 30)};
  // First training bar, first test bar, and the end, which is not included. In the row below they
  // become 9 - 5 = 4 training bars and 10 - 9 = 1 test bar.
  result.windows[0].bounds = {5, 9, 10};
  result.windows[0].objective = kInf;
  result.windows[0].outOfSample.trades = 2;
  result.windows[0].outOfSample.figures.sharpe = 0.5;
  result.windows[0].outOfSample.figures.longestDrawdown = 3;
  const std::string csv = WindowsCsv(result);
  // The inputs 1, 20, 20, 55, 10 and true are the defaults, as none was set. After the 2 trades,
  // the empty cells are cagr, sortino, calmar and the daily drawdown, around the sharpe of 0.5;
  // the days of drawdown are a count and have a value whenever the row is written.
  EXPECT_THAT(csv, HasSubstr("\n1,5,20100101,20130101,9,0,0,4,1,1,20,20,55,10,true,inf,0,100,"
                             "0,0,0,2,,0.5,,,,3\n"));
}

// Outside every session-opening window, so that the runs repeat exactly.
constexpr const char* kClock = "2000-01-01 23:30:00";

// Positions of the cells in a row of windows.csv, which must follow the order in which WindowsCsv
// writes them. The underlying type is std::size_t so that the names can be used directly as
// indices and listed in a loop over columns.
enum WindowsColumn : std::size_t {
  kWindow,
  kTrainFirstBar,
  kTrainFirstDate,
  kTrainLastDate,
  kTestFirstBar,
  kTestFirstDate,
  kTestLastDate,
  kTrainBars,
  kTestBars,
  kRiskPercent,
  kAtrLength,
  kEntryLength,
  kFailSafeLength,
  kExitLength,
  kLastTradeFilter,
  kObjective,
  kInSampleNetProfit,
  kOosNetProfit,
  kOosReturnPercent,
  kOosMaxDrawdown,
  kOosMaxDrawdownPercent,
  kOosTrades,
  kOosCagr,
  kOosSharpe,
  kOosSortino,
  kOosCalmar,
  kOosMaxDrawdownDaily,
  kOosLongestDrawdownDays,
};

// Empty text gives 0, and "inf", which windows.csv may hold as an objective, is read as infinity
// by strtod.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Data of 1000 daily bars is generated once and kept both as a file and as lines, so that tests
// can cut out the bars of a window and hand them to `sweep` or `run` as an independent check on
// `walkforward`.
class WalkForwardCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScopedTempDir;
    daily_ = new std::string(*dir_ / "daily.csv");
    const testing::CommandResult generated =
        RunBrindlemoxie({"generate", "--bars", "1000", "--period", "1d", "--seed", "3", "--start",
                         "2010-01-04", "--out", *daily_});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    std::istringstream lines(ReadFile(*daily_));
    lines_ = new std::vector<std::string>;
    for (std::string line; std::getline(lines, line);) lines_->push_back(line + "\n");
  }
  static void TearDownTestSuite() {
    delete lines_;
    delete daily_;
    delete dir_;
  }

  // Three entry lengths by two exit lengths, 6 combinations. Walks and the sweeps they are checked
  // against must both use this list, since its order decides which of two equal combinations is
  // taken.
  static std::vector<std::string> Grid() {
    return {"--entry-length", "10,20,30", "--exit-length", "5,10", "--clock", kClock};
  }

  static testing::CommandResult Run(const std::string& data, const std::string& out,
                                    std::vector<std::string> more) {
    std::vector<std::string> args = {"walkforward", data, "--out", out};
    for (const std::string& word : Grid()) args.push_back(word);
    for (const std::string& word : more) args.push_back(word);
    return RunBrindlemoxie(args);
  }

  // The data file's bars [begin, end) under its header, as a file of their own.
  static std::string Slice(std::size_t begin, std::size_t end, const std::string& name) {
    std::string text = lines_->front();
    for (std::size_t i = begin; i < end; ++i) text += (*lines_)[1 + i];
    const std::string path = *dir_ / name;
    WriteFile(path, text);
    return path;
  }

  // With the header gone, index 0 is the first window, whose own number in the kWindow cell is 1.
  static std::vector<std::vector<std::string>> Windows(const std::string& out) {
    auto rows = SplitCsv(ReadFile(out + "/windows.csv"));
    rows.erase(rows.begin());
    return rows;
  }

  static ScopedTempDir* dir_;
  static std::string* daily_;
  static std::vector<std::string>* lines_;  // of the data file, its header first
};

ScopedTempDir* WalkForwardCommand::dir_ = nullptr;
std::string* WalkForwardCommand::daily_ = nullptr;
std::vector<std::string>* WalkForwardCommand::lines_ = nullptr;

TEST_F(WalkForwardCommand, WritesTheSameBytesWhateverTheNumberOfThreads) {
  const auto one = Run(*daily_, *dir_ / "one", {"--train", "1y", "--test", "6m", "--jobs", "1"});
  const auto four = Run(*daily_, *dir_ / "four", {"--train", "1y", "--test", "6m", "--jobs", "4"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_EQ(four.exitCode, 0) << four.err;
  // The complete list of files: the journals that an unfinished walk leaves behind must be gone
  // after a successful one.
  EXPECT_EQ(testing::ListFolder(dir_->path() / "four"),
            (std::vector<std::string>{"oos-equity.csv", "summary.json", "windows.csv"}));
  for (const char* file : {"windows.csv", "oos-equity.csv", "summary.json"}) {
    EXPECT_EQ(ReadFile(*dir_ / "one/" + file), ReadFile(*dir_ / "four/" + file)) << file;
  }
  EXPECT_EQ(Windows(*dir_ / "one").size(), 6u) << "a year's training, six months' tests";
}

// Each window's choice is the best row of a sweep over its training bars, by the objective.
TEST_F(WalkForwardCommand, ChoosesTheBestRowOfASweepOverTheTrainingBars) {
  struct Case {
    const char* objective;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // It works the objective out from the cells of a sweep row, without calling ObjectiveValue.
    double (*value)(const std::vector<std::string>& sweepRow);
  };
  // The numbers are positions in sweep.csv: 7 net_profit, 8 return_percent, 10
  // max_drawdown_percent, 15 cagr, 16 sharpe, 17 sortino and 18 calmar.
  const Case cases[] = {
      {"net-profit", [](const std::vector<std::string>& row) { return Number(row[7]); }},
      {"return-over-drawdown",
       [](const std::vector<std::string>& row) { return Number(row[8]) / Number(row[10]); }},
      // The statistics' own columns of sweep.csv.
      {"sharpe", [](const std::vector<std::string>& row) { return Number(row[16]); }},
      {"cagr", [](const std::vector<std::string>& row) { return Number(row[15]); }},
      {"sortino", [](const std::vector<std::string>& row) { return Number(row[17]); }},
      {"calmar", [](const std::vector<std::string>& row) { return Number(row[18]); }},
  };
  for (const Case& c : cases) {
    const std::string out = *dir_ / (std::string("choice-") + c.objective);
    const auto walk =
        Run(*daily_, out, {"--train", "300", "--test", "150", "--objective", c.objective});
    ASSERT_EQ(walk.exitCode, 0) << walk.err;
    const auto windows = Windows(out);
    // The first 300 bars train, and the other 700 in steps of 150 make four full test windows and
    // a last one of 100 bars, which is kept although it is short.
    ASSERT_EQ(windows.size(), 5u);
    for (const auto& window : windows) {
      // The training bars run up to the first test bar, which is not included. Cut out as a file,
      // they give the sweep no way to see a later bar.
      const std::size_t begin = std::stoul(window[kTrainFirstBar]);
      const std::size_t end = std::stoul(window[kTestFirstBar]);
      const std::string training = Slice(begin, end, "training.csv");
      std::vector<std::string> args = {"sweep", training, "--out", *dir_ / "sweep"};
      for (const std::string& word : Grid()) args.push_back(word);
      const auto sweep = RunBrindlemoxie(args);
      ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
      const auto rows = SplitCsv(ReadFile(*dir_ / "sweep/sweep.csv"));
      std::size_t best = 1;
      for (std::size_t i = 2; i < rows.size(); ++i) {
        // Strictly greater, so the first of equal rows stays the best, just as ChooseCombination
        // does.
        if (c.value(rows[i]) > c.value(rows[best])) best = i;
      }
      const std::string at = std::string(c.objective) + " window " + window[kWindow];
      EXPECT_EQ(window[kEntryLength] + "/" + window[kExitLength],
                rows[best][2] + "/" + rows[best][4])
          << at;
      // The same combination is not enough: the profit and the objective must be the very numbers
      // the sweep's row gives.
      EXPECT_EQ(Number(window[kInSampleNetProfit]), Number(rows[best][7])) << at;
      EXPECT_EQ(Number(window[kObjective]), c.value(rows[best])) << at;
    }
  }
}

// Each window's out-of-sample figures are those of a run of its choice over its training and
// test bars, counted from the close of the last training bar.
TEST_F(WalkForwardCommand, JudgesTheChoiceByARunOverTrainingAndTestBars) {
  const std::string out = *dir_ / "oos";
  const auto walk = Run(*daily_, out, {"--train", "1y", "--test", "6m", "--anchored"});
  ASSERT_EQ(walk.exitCode, 0) << walk.err;
  const auto windows = Windows(out);
  const auto stitched = SplitCsv(ReadFile(out + "/oos-equity.csv"));
  // Runs on across the windows, because the stitched file holds their test bars one after another;
  // 1 skips its header.
  std::size_t stitchedRow = 1;
  std::int64_t allTrades = 0;
  for (const auto& window : windows) {
    const std::size_t begin = std::stoul(window[kTrainFirstBar]);
    const std::size_t testBegin = std::stoul(window[kTestFirstBar]);
    const std::size_t end = testBegin + std::stoul(window[kTestBars]);
    EXPECT_EQ(begin, 0u) << "anchored";
    // The run starts with the training bars, so that the strategy enters the test with the state
    // and the open position it had built up, as the walk's own run does. Starting at the first
    // test bar would give other trades.
    const std::string whole = Slice(begin, end, "whole.csv");
    const auto run = RunBrindlemoxie({"run", whole, "--out", *dir_ / "run", "--entry-length",
                                      window[kEntryLength], "--exit-length", window[kExitLength],
                                      "--clock", kClock});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto equity = SplitCsv(ReadFile(*dir_ / "run/equity.csv"));
    const std::size_t last = testBegin - begin;  // row of the last training bar's close
    // Row 0 is the header and bar b is row 1 + b, so the last training bar, number last - 1 in the
    // run, is row last. Column 5 holds the equity.
    const double start = Number(equity[1 + last - 1][5]);
    // Starts at the training close and not at the first test bar, so a fall on the very first test
    // bar counts as a drawdown.
    double peak = start;
    double drawdown = 0;
    for (std::size_t row = 1 + last; row < equity.size(); ++row) {
      peak = std::max(peak, Number(equity[row][5]));
      drawdown = std::max(drawdown, peak - Number(equity[row][5]));
      // The stitched file holds the same bars, numbered in the data file.
      ASSERT_LT(stitchedRow, stitched.size());
      // The run numbers its bars from 0 in the slice; adding the slice's first bar gives the
      // number in the data file, which is what the stitched file must show.
      EXPECT_EQ(std::stoul(stitched[stitchedRow][0]), begin + std::stoul(equity[row][0]));
      EXPECT_EQ(stitched[stitchedRow][1] + stitched[stitchedRow][2],
                equity[row][1] + equity[row][2]);
      ++stitchedRow;
    }
    const double profit = Number(equity.back()[5]) - start;
    EXPECT_EQ(Number(window[kOosNetProfit]), profit) << window[kWindow];
    // Divide first and multiply after: the comparison is exact, and another order of the same
    // steps could differ in the last digit.
    EXPECT_EQ(Number(window[kOosReturnPercent]), profit / start * 100) << window[kWindow];
    EXPECT_EQ(Number(window[kOosMaxDrawdown]), drawdown) << window[kWindow];
    std::int64_t trades = 0;
    for (const auto& trade : SplitCsv(ReadFile(*dir_ / "run/trades.csv"))) {
      // Column 3 is the bar of the exit. The header is recognised by its text, as stoul would
      // throw on it. A trade that closes on or after the first test bar counts, wherever it was
      // opened.
      if (trade[3] != "exit_bar" && std::stoul(trade[3]) >= last) ++trades;
    }
    EXPECT_EQ(std::stoll(window[kOosTrades]), trades) << window[kWindow];
    allTrades += trades;
    // The statistics of the run's days from the first test day on, over the training close.
    std::vector<DayEquity> days;
    const auto daily = SplitCsv(ReadFile(*dir_ / "run/daily.csv"));
    // With daily data there is one row a bar, so the same offset as for the equity leads to the
    // first test day.
    for (std::size_t row = 1 + last; row < daily.size(); ++row) {
      days.push_back({std::stoi(daily[row][0]), Number(daily[row][1])});
    }
    const KeyFigures expected = KeyFiguresOf(ComputePerformance(start, days, {}));
    // Checked before these are dereferenced below; it also makes sure that real statistics are
    // compared and not empty cells.
    ASSERT_TRUE(expected.sharpe && expected.cagr && expected.sortino) << window[kWindow];
    EXPECT_EQ(Number(window[kOosCagr]), *expected.cagr) << window[kWindow];
    EXPECT_EQ(Number(window[kOosSharpe]), *expected.sharpe) << window[kWindow];
    EXPECT_EQ(Number(window[kOosSortino]), *expected.sortino) << window[kWindow];
    // An undefined drawdown is written as an empty cell, which Number reads as 0, so the expected
    // side uses 0 as well.
    EXPECT_EQ(Number(window[kOosMaxDrawdownDaily]), expected.maxDrawdown.value_or(0))
        << window[kWindow];
    EXPECT_EQ(std::stoll(window[kOosLongestDrawdownDays]), expected.longestDrawdown)
        << window[kWindow];
  }
  // The stitched file has been used up: it holds no bars beyond the windows' tests.
  EXPECT_EQ(stitchedRow, stitched.size());
  // Keeps the trade counts above from agreeing merely because there were no trades.
  EXPECT_GT(allTrades, 0);
}

// Every bar from a window's first test bar on, changed, leaves the choices up to that window
// as they were.
TEST_F(WalkForwardCommand, ChoosesWithoutLookingAhead) {
  const std::vector<std::string> windowArgs = {"--train", "1y", "--test", "6m"};
  const auto base = Run(*daily_, *dir_ / "base", windowArgs);
  ASSERT_EQ(base.exitCode, 0) << base.err;
  const auto before = Windows(*dir_ / "base");
  ASSERT_GE(before.size(), 4u);
  // An index from 0, so this is the third window; the change starts at its first test bar, right
  // after its training ends.
  const std::size_t k = 2;
  const std::size_t from = std::stoul(before[k][kTestFirstBar]);

  // Prices from there on a third higher and falling back, each bar's own order kept.
  std::string changed = lines_->front();
  for (std::size_t i = 0; i + 1 < lines_->size(); ++i) {
    const std::string& line = (*lines_)[1 + i];
    if (i < from) {
      changed += line;
      continue;
    }
    auto fields = SplitCsv(line).front();
    // 1.3 at the first changed bar and 0.0005 less for each one after it, so 1.25 after a hundred
    // bars. One factor is used for the four prices of a bar, which keeps the high above the low;
    // without that the file would be refused as bad data.
    const double scale = 1.3 - 0.0005 * static_cast<double>(i - from);
    // Fields 2 to 5 are the prices; the date, the time and what follows the close are copied as
    // they are.
    for (std::size_t f = 2; f <= 5; ++f) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", Number(fields[f]) * scale);
      fields[f] = text;
    }
    std::string row;
    for (const std::string& field : fields) row += (row.empty() ? "" : ",") + field;
    changed += row + "\n";
  }
  const std::string changedPath = *dir_ / "changed.csv";
  WriteFile(changedPath, changed);
  const auto after = Run(changedPath, *dir_ / "after", windowArgs);
  ASSERT_EQ(after.exitCode, 0) << after.err;
  const auto windows = Windows(*dir_ / "after");
  ASSERT_EQ(windows.size(), before.size());
  // Window k is included, since its training bars are unchanged. Later windows train on changed
  // bars and may rightly choose otherwise, so they are not compared.
  for (std::size_t w = 0; w <= k; ++w) {
    for (const std::size_t column : {kTrainFirstBar, kTestFirstBar, kEntryLength, kExitLength,
                                     kObjective, kInSampleNetProfit}) {
      EXPECT_EQ(windows[w][column], before[w][column]) << "window " << w << " column " << column;
    }
  }
  // The test bars of window k did change, so its result must move. If it did not, the equal
  // choices above would prove nothing.
  EXPECT_NE(windows[k][kOosNetProfit], before[k][kOosNetProfit]) << "the change was seen";
}

const std::vector<std::string> kMpirun = testing::Mpirun(BRINDLEMOXIE_MPIEXEC, 3);

// Spreading the work over processes must leave no trace in the files, just as threads must not:
// three processes with two threads each are held against one process with two.
TEST_F(WalkForwardCommand, ThreeProcessesWriteWhatOneDoes) {
  const std::vector<std::string> args = {"--train", "1y", "--test", "6m", "--jobs", "2"};
  const auto alone = Run(*daily_, *dir_ / "alone", args);
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  std::vector<std::string> command = {"walkforward", *daily_, "--out", *dir_ / "three"};
  for (const std::string& word : Grid()) command.push_back(word);
  command.insert(command.end(), args.begin(), args.end());
  const auto three = RunBrindlemoxie(command, kMpirun);
  ASSERT_EQ(three.exitCode, 0) << three.err;
  // Shows that the three shared one walk; three separate walks writing the same folder could also
  // leave the right files.
  EXPECT_THAT(three.out, HasSubstr("on 3 processes"));
  for (const char* file : {"windows.csv", "oos-equity.csv", "summary.json"}) {
    EXPECT_EQ(ReadFile(*dir_ / "three/" + file), ReadFile(*dir_ / "alone/" + file)) << file;
  }
}

TEST_F(WalkForwardCommand, GoesOnFromTheJournalsOfOneThatStopped) {
  const std::vector<std::string> args = {"--train", "300", "--test", "200"};
  const auto whole = Run(*daily_, *dir_ / "whole", args);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  // Every run done, but windows.csv could not be written.
  const std::string out = *dir_ / "stopped";
  // A folder standing where the file should go makes the last step fail after the runs are done,
  // which leaves the journals complete.
  std::filesystem::create_directories(out + "/windows.csv");
  const auto stopped = Run(*daily_, out, args);
  EXPECT_EQ(stopped.exitCode, 3) << stopped.err;
  // The folder is empty, so remove can take it away; the resumed walk needs the name free.
  std::filesystem::remove(out + "/windows.csv");
  EXPECT_EQ(testing::ListFolder(out),
            (std::vector<std::string>{"walkforward-choices.journal", "walkforward.journal"}));

  // Journals in the output folder are neither overwritten nor picked up silently: the command
  // stops and points to --resume.
  const auto refused = Run(*daily_, out, args);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, HasSubstr("--resume"));
  // This refusal, like the one before it, must leave the journals intact, because the resume that
  // follows still takes its runs from them.
  const auto otherWindows = Run(*daily_, out, {"--train", "300", "--test", "100", "--resume"});
  EXPECT_EQ(otherWindows.exitCode, 2) << "a journal of other windows is not taken";

  const auto resumed = Run(*daily_, out, {"--train", "300", "--test", "200", "--resume"});
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_THAT(resumed.out, HasSubstr("resumed         32 runs from the journals"));
  // Once the results are written the journals are removed, and the folder looks like that of a
  // walk that was not interrupted.
  EXPECT_EQ(testing::ListFolder(out),
            (std::vector<std::string>{"oos-equity.csv", "summary.json", "windows.csv"}));
  for (const char* file : {"windows.csv", "oos-equity.csv", "summary.json"}) {
    EXPECT_EQ(ReadFile(out + "/" + file), ReadFile(*dir_ / "whole/" + file)) << file;
  }
}

TEST_F(WalkForwardCommand, RefusesWindowsAndObjectivesItCannotUse) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The messages are parts of what is printed, so the start of a line may be left out. In the last
  // case the grid that Run adds counts too: 1000 by 1000 by 2, times 3 entry and 2 exit lengths,
  // makes 12000000.
  const Case cases[] = {
      {{"--train", "5y", "--test", "6m"},
       "the training window --train 5y leaves no bar to test on in the 1000 bars"},
      {{"--train", "1000", "--test", "6m"}, "--train 1000 leaves no bar to test on"},
      {{"--train", "1y", "--test", "0"}, "--test: must be at least 1, not '0'"},
      {{"--train", "3x", "--test", "6m"}, "--train: '3x' is neither a number of bars"},
      {{"--train", "1y", "--test", "1.5y"}, "--test: '1.5y' is neither"},
      {{"--train", "1y", "--test", "6m", "--objective", "best"},
       "--objective must be net-profit, return-over-drawdown, profit-factor, sharpe, cagr, "
       "sortino or calmar, not 'best'"},
      {{"--test", "6m"}, "--train is required"},
      {{"--train", "1y", "--test", "6m", "--resample", "7q"}, "--resample '7q' is not a period"},
      // As a sweep says it.
      {{"--train", "1y", "--test", "6m", "--atr-length", "1:1000:1", "--failsafe-length",
        "1:1000:1", "--last-trade-filter", "true,false"},
       "brindlemoxie walkforward: the lists make 12000000 combinations of the inputs, more than "
       "the 1000000 allowed; shorten a list or lengthen a range's step\n"},
  };
  for (const Case& c : cases) {
    const std::string out = *dir_ / "refused";
    const auto result = Run(*daily_, out, c.args);
    EXPECT_EQ(result.exitCode, 2) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
    // The cases share one folder name, so a folder made by one of them would fail the later ones
    // as well.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
}

}  // namespace
}  // namespace brindlemoxie::app

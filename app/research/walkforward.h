// Walk-forward analysis: the system's inputs chosen on a training window, then traded on the
// window that follows, window after window, and judged by the stitched out-of-sample result.
//
// In sample, every combination of the grid runs afresh over each window's training bars alone
// and the one of highest objective is chosen. Out of sample, the choice runs afresh from the
// window's first training bar to its last test bar, so that its indicators are warmed up, and
// only what happens from the close of the last training bar on counts.
#ifndef BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_H_
#define BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/status.h"
#include "app/data/bar_import.h"
#include "app/research/process_group.h"
#include "app/research/run_list.h"
#include "app/research/sweep_grid.h"
#include "app/research/walkforward_windows.h"
#include "app/run/chart.h"
#include "app/run/run_setup.h"
#include "app/run/stats.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

enum class Objective { kNetProfit, kReturnOverDrawdown, kProfitFactor, kSharpe };

// "net-profit", "return-over-drawdown", "profit-factor", "sharpe".
bool ParseObjective(std::string_view text, Objective* objective);
std::string_view ObjectiveName(Objective objective);

// The figures of one run that the objectives are taken from.
struct RunScore {
  RunStatistics stats;
  std::int64_t dailyReturns = 0;  // one per date after the first: its last close on the last
  double dailyMean = 0;           // mean of those returns
  double dailyDeviation = 0;      // their sample standard deviation; 0 with fewer than two
};

// Builds a RunScore from a run's events.
class ScoreAccumulator : public host::HostEvents {
 public:
  explicit ScoreAccumulator(double initialCapital);

  void OnOrder(const host::OrderRecord& order) override { stats_.AddOrder(order); }
  void OnTrade(const host::TradeRecord& trade) override { stats_.AddTrade(trade); }
  void OnBarCheckout(const host::EquityRecord& equity) override;

  RunScore Result() const;

 private:
  void CloseDay();

  StatsAccumulator stats_;
  std::int32_t day_ = 0;    // date of the bars being read; 0 before the first
  double dayClose_ = 0;     // equity at the latest close of that date
  double previousDay_ = 0;  // equity at the last close of the date before
  std::int64_t count_ = 0;
  double mean_ = 0;
  double squares_ = 0;  // sum of squared deviations from the mean
};

// The objective of a run. Where a denominator is zero: return over drawdown and profit factor
// are +infinity when the numerator is above zero and 0 otherwise; the Sharpe ratio is 0.
double ObjectiveValue(Objective objective, const RunScore& score);

// The combination chosen among scores in the grid's order: the highest objective, the first of
// equals; combinations that sent no order rank below every other. REQUIRES: scores not empty.
std::size_t ChooseCombination(std::span<const RunScore> scores, Objective objective);

struct EquityPoint {
  std::size_t bar = 0;  // index in the data file
  std::int32_t date = 0;
  std::int32_t time = 0;
  double equity = 0;
};

// What one window's choice did out of sample: from the close of the last training bar to the
// close of the last test bar.
struct OutOfSample {
  double startEquity = 0;  // at the close of the last training bar
  double netProfit = 0;    // equity at the last test bar's close - startEquity
  double returnPercent = 0;
  double maxDrawdown = 0;  // largest fall from a peak within the window, startEquity a peak
  double maxDrawdownPercent = 0;
  std::int64_t trades = 0;          // trades that closed on a test bar
  std::vector<EquityPoint> equity;  // at every test bar's close
};

// Builds OutOfSample from the events of a run that starts at bar `firstBar` of the file and
// whose test bars start at the run's bar `testFrom` (at least 1).
class OutOfSampleAccumulator : public host::HostEvents {
 public:
  OutOfSampleAccumulator(std::size_t firstBar, std::int32_t testFrom);

  void OnTrade(const host::TradeRecord& trade) override;
  void OnBarCheckout(const host::EquityRecord& equity) override;

  OutOfSample Result() const;

 private:
  std::size_t firstBar_;
  std::int32_t testFrom_;
  double peak_ = 0;
  OutOfSample result_;
};

struct WalkForwardWindow {
  WindowBounds bounds;
  std::int32_t trainFirstDate = 0;
  std::int32_t trainLastDate = 0;
  std::int32_t testFirstDate = 0;
  std::int32_t testLastDate = 0;
  std::size_t choice = 0;  // the combination's index in the grid
  ResolvedInputs inputs;
  double objective = 0;  // in sample
  RunScore inSample;
  std::vector<EquityPoint> inSampleEquity;  // of the choice, at every training bar's close
  OutOfSample outOfSample;
};

struct WalkForwardResult {
  std::vector<WalkForwardWindow> windows;
  std::vector<EquityPoint> equity;  // stitched: the windows' returns compounded on the capital
  double initialCapital = 0;
  double netProfit = 0;
  double returnPercent = 0;
  double maxDrawdown = 0;
  double maxDrawdownPercent = 0;
  std::optional<double> efficiency;  // annualised out-of-sample / annualised in-sample return
  double profitableWindowsPercent = 0;
};

// Compounds the windows' out-of-sample returns on `initialCapital` into the stitched equity and
// its figures. Efficiency: the stitched return per year over the mean of the choices' in-sample
// returns per year, years counted in calendar days / 365.25; none when either is undefined or
// the in-sample one is 0.
void Stitch(double initialCapital, WalkForwardResult* result);

struct WalkForwardRequest {
  std::string dataPath;
  std::string outDir;  // windows.csv, oos-equity.csv and summary.json go here
  RunSetup setup;
  SweepGrid grid;
  WindowLength train;
  WindowLength test;
  bool anchored = false;
  Objective objective = Objective::kNetProfit;
  int jobs = 0;  // threads running at once in each process; 0: one per core it may use
  // The journals of finished runs in the output folder, if any are there.
  JournalUse journal = JournalUse::kRefuse;
  // When set, makes report.html of the finished analysis over the file's bars; the page is
  // written with the other files.
  std::function<std::string(const WalkForwardResult& result, std::span<const BarRecord> bars)>
      report;
  // Set: these bars instead of the data file's, which then only names them.
  const ImportedBars* bars = nullptr;
  // Set: the finished analysis goes here; no folder, journal or file is made, nothing printed.
  WalkForwardResult* kept = nullptr;
  // Set: read between runs; once it holds true the analysis stops (kStopped).
  const std::atomic<bool>* stop = nullptr;
};

// The inputs that `grid` gives lists for, in the order of the parameter list, and the value
// of one of them in `inputs` (LastTradeFilter as 1 or 0).
std::vector<std::string_view> GridInputs(const SweepGrid& grid);
double InputValue(const ResolvedInputs& inputs, std::string_view name);

// The output files' texts.
std::string WindowsCsv(const WalkForwardResult& result);
std::string OutOfSampleEquityCsv(const WalkForwardResult& result);
std::string WalkForwardSummaryJson(const WalkForwardRequest& request,
                                   const WalkForwardResult& result);

// Writes windows.csv, oos-equity.csv, summary.json and, when the request makes one,
// report.html into the existing folder `dir`: all of them whole, or none.
bool WriteWalkForwardFiles(const WalkForwardRequest& request, const WalkForwardResult& result,
                           std::span<const BarRecord> bars, const std::string& dir,
                           std::string* error);

// Called from the calling thread now and then, with the runs finished.
using WalkForwardProgress = std::function<void(std::int64_t runsDone, std::int64_t runsTotal)>;

// Imports the data, plans the windows, runs them, writes the files whole and prints the
// windows to `out`. Bad data gives kBadData; windows that do not fit the data or a grid too
// large kBadUsage; a module that cannot be loaded, a run that fails or a file that cannot be
// written kRunFailed. In every such case nothing is written. Notes on how the data was read go
// to `notes`.
Status RunWalkForward(const WalkForwardRequest& request, std::ostream& out, std::ostream& notes,
                      const WalkForwardProgress& progress = {});

// The same analysis shared by the processes of `group`: each reads the data; the first hands
// the runs out, journals them (walkforward.journal and walkforward-choices.journal in the
// output folder, removed once the files are written), writes the files and prints. Every
// process returns the same kind of status.
Status RunWalkForward(ProcessGroup& group, const WalkForwardRequest& request, std::ostream& out,
                      std::ostream& notes, const WalkForwardProgress& progress = {});

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_H_

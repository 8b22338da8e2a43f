// How a walk-forward analysis judges a run: the objectives, the figures they are taken from,
// the choice among a window's combinations, and what the choice did out of sample.
#ifndef BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_SCORE_H_
#define BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_SCORE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/run/performance.h"
#include "app/run/stats.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

enum class Objective {
  kNetProfit,
  kReturnOverDrawdown,
  kProfitFactor,
  kSharpe,
  kCagr,
  kSortino,
  kCalmar,
};

// "net-profit", "return-over-drawdown", "profit-factor", "sharpe", "cagr", "sortino",
// "calmar".
bool ParseObjective(std::string_view text, Objective* objective);
std::string_view ObjectiveName(Objective objective);
// Every objective's name, in order, between `separator`s, the last after `last`:
// ObjectiveNames(", ", " or ") is "net-profit, ... or calmar".
std::string ObjectiveNames(std::string_view separator, std::string_view last);

// The figures of one run that the objectives are taken from.
struct RunScore {
  RunStatistics stats;
  KeyFigures figures;  // of the run's daily equity, as a run's statistics take them
};

// Builds a RunScore from a run's events.
class ScoreAccumulator : public host::HostEvents {
 public:
  // The run's bar b falls on the trading day days[firstBar + b]; a null `days`, or a bar past
  // its end, on the record's date. REQUIRES: `days` outlives the accumulator.
  ScoreAccumulator(double initialCapital, const PerformanceOptions& options,
                   const std::vector<std::int32_t>* days = nullptr, std::size_t firstBar = 0);

  void OnOrder(const host::OrderRecord& order) override { stats_.AddOrder(order); }
  void OnTrade(const host::TradeRecord& trade) override { stats_.AddTrade(trade); }
  void OnBarCheckout(const host::EquityRecord& equity) override;

  RunScore Result() const;

 private:
  StatsAccumulator stats_;
  PerformanceOptions options_;
  const std::vector<std::int32_t>* days_;
  std::size_t firstBar_;
};

// The objective of a run. Where a denominator is zero: return over drawdown and profit factor
// are +infinity when the numerator is above zero and 0 otherwise, and so is the Calmar ratio
// for a CAGR above zero without a drawdown; the Sharpe and Sortino ratios, and a CAGR without
// days, are 0 where the statistics leave them empty.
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
  std::vector<DayEquity> days;      // at every test trading day's last close
  KeyFigures figures;               // of `days` over startEquity
};

// Builds OutOfSample from the events of a run that starts at bar `firstBar` of the file and
// whose test bars start at the run's bar `testFrom` (at least 1). The file's bar b falls on the
// trading day days[b] (on the record's date past its end, or when `days` is null).
class OutOfSampleAccumulator : public host::HostEvents {
 public:
  OutOfSampleAccumulator(std::size_t firstBar, std::int32_t testFrom,
                         const PerformanceOptions& options,
                         const std::vector<std::int32_t>* days = nullptr);

  void OnTrade(const host::TradeRecord& trade) override;
  void OnBarCheckout(const host::EquityRecord& equity) override;

  OutOfSample Result() const;

 private:
  std::size_t firstBar_;
  std::int32_t testFrom_;
  PerformanceOptions options_;
  const std::vector<std::int32_t>* days_;
  double peak_ = 0;
  DailyEquity daily_;
  OutOfSample result_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_SCORE_H_

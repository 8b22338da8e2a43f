// How a walk-forward analysis judges a run: the objectives, the figures they are taken from,
// the choice among a window's combinations, and what the choice did out of sample.
#ifndef BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_SCORE_H_
#define BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_SCORE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_SCORE_H_

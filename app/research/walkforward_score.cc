/*
 * Turns the events of a run into figures and picks the best of several runs by them.
 * ScoreAccumulator feeds a whole run into statistics, ObjectiveValue reduces the resulting score
 * to one number, and ChooseCombination compares those numbers. OutOfSampleAccumulator instead
 * splits a run at its first test bar: the bar before it sets the starting equity, and what follows
 * is measured against that. Both accumulators count on the trading days of the data file where
 * these are given, and take their events in bar order.
 */
#include "app/research/walkforward_score.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brindlemoxie::app {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct ObjectiveEntry {
  Objective objective;
  std::string_view name;
};
// The row order is the order ObjectiveNames lists. A new objective needs a row here and a case in
// ObjectiveValue; without the row it cannot be parsed, and its name comes out as "net-profit".
constexpr ObjectiveEntry kObjectives[] = {
    {Objective::kNetProfit, "net-profit"},
    {Objective::kReturnOverDrawdown, "return-over-drawdown"},
    {Objective::kProfitFactor, "profit-factor"},
    {Objective::kSharpe, "sharpe"},
    {Objective::kCagr, "cagr"},
    {Objective::kSortino, "sortino"},
    {Objective::kCalmar, "calmar"},
};

std::int32_t DayOf(const std::vector<std::int32_t>* days, std::size_t bar, std::int32_t date) {
  return days != nullptr && bar < days->size() ? (*days)[bar] : date;
}

// A ratio whose denominator may be 0: then +infinity for a gain and 0 for none.
double Ratio(double numerator, double denominator) {
  if (denominator != 0) return numerator / denominator;
  return numerator > 0 ? kInfinity : 0;
}

}  // namespace

// The match is exact, case included; on failure `objective` is left untouched.
bool ParseObjective(std::string_view text, Objective* objective) {
  for (const ObjectiveEntry& entry : kObjectives) {
    if (entry.name == text) {
      *objective = entry.objective;
      return true;
    }
  }
  return false;
}

std::string_view ObjectiveName(Objective objective) {
  for (const ObjectiveEntry& entry : kObjectives) {
    if (entry.objective == objective) return entry.name;
  }
  return "net-profit";
}

std::string ObjectiveNames(std::string_view separator, std::string_view last) {
  std::string names;
  for (std::size_t i = 0; i < std::size(kObjectives); ++i) {
    // `last` takes the place of the separator before the final name, so it must bring its own
    // spaces.
    if (i > 0) names.append(i + 1 == std::size(kObjectives) ? last : separator);
    names.append(kObjectives[i].name);
  }
  return names;
}

ScoreAccumulator::ScoreAccumulator(double initialCapital, const PerformanceOptions& options,
                                   const std::vector<std::int32_t>* days, std::size_t firstBar)
    : stats_(initialCapital), options_(options), days_(days), firstBar_(firstBar) {
  stats_.KeepTradeDetails(false);
}

void ScoreAccumulator::OnBarCheckout(const host::EquityRecord& equity) {
  // The record counts bars from the start of the run, `days` from the start of the file: with
  // firstBar 1000, bar 5 looks up days[1005].
  stats_.AddEquity(equity,
                   DayOf(days_, firstBar_ + static_cast<std::size_t>(equity.bar), equity.date));
}

RunScore ScoreAccumulator::Result() const {
  RunScore score;
  score.stats = stats_.Result();
  score.figures = KeyFiguresOf(stats_.Figures(options_, nullptr).performance);
  return score;
}

double ObjectiveValue(Objective objective, const RunScore& score) {
  const RunStatistics& stats = score.stats;
  switch (objective) {
    case Objective::kNetProfit:
      return stats.netProfit;
    case Objective::kReturnOverDrawdown:
      return Ratio(stats.returnPercent, stats.maxDrawdownPercent);
    case Objective::kProfitFactor:
      return Ratio(stats.grossProfit, stats.grossLoss);
    case Objective::kSharpe:
      return score.figures.sharpe.value_or(0);
    case Objective::kCagr:
      return score.figures.cagr.value_or(0);
    case Objective::kSortino:
      return score.figures.sortino.value_or(0);
    case Objective::kCalmar:
      if (score.figures.calmar) return *score.figures.calmar;
      // An empty Calmar ratio counts only if there is a CAGR and the drawdown is exactly 0: a CAGR
      // of 0.1 then gives +infinity, one of -0.1 gives 0.
      return score.figures.cagr && score.figures.maxDrawdown == 0.0 ? Ratio(*score.figures.cagr, 0)
                                                                    : 0;
  }
  return 0;
}

std::size_t ChooseCombination(std::span<const RunScore> scores, Objective objective) {
  std::size_t best = 0;
  bool bestSent = scores[0].stats.ordersSent > 0;
  double bestValue = ObjectiveValue(objective, scores[0]);
  for (std::size_t i = 1; i < scores.size(); ++i) {
    const bool sent = scores[i].stats.ordersSent > 0;
    const double value = ObjectiveValue(objective, scores[i]);
    // Having sent orders outranks the value: a run that traded to -50 replaces an idle one at 0.
    // Between equals in that respect the strict comparison keeps the earlier index, also when both
    // values are +infinity.
    if (sent != bestSent ? sent : value > bestValue) {
      best = i;
      bestSent = sent;
      bestValue = value;
    }
  }
  return best;
}

OutOfSampleAccumulator::OutOfSampleAccumulator(std::size_t firstBar, std::int32_t testFrom,
                                               const PerformanceOptions& options,
                                               const std::vector<std::int32_t>* days)
    : firstBar_(firstBar), testFrom_(testFrom), options_(options), days_(days) {}

void OutOfSampleAccumulator::OnTrade(const host::TradeRecord& trade) {
  // The exit decides, so a trade opened in training and closed on a test bar counts.
  if (trade.exitBar >= testFrom_) ++result_.trades;
}

void OutOfSampleAccumulator::OnBarCheckout(const host::EquityRecord& equity) {
  if (equity.bar < testFrom_ - 1) return;
  // With testFrom 250, bars 0 to 248 are ignored, bar 249 gives the baseline and bar 250 is the
  // first point. With testFrom 0 no bar would match and startEquity would stay 0.
  if (equity.bar == testFrom_ - 1) {
    result_.startEquity = equity.equity;
    peak_ = equity.equity;
    return;
  }
  const std::size_t bar = firstBar_ + static_cast<std::size_t>(equity.bar);
  result_.equity.push_back({bar, equity.date, equity.time, equity.equity});
  daily_.Add(DayOf(days_, bar, equity.date), equity.equity);
  peak_ = std::max(peak_, equity.equity);
  const double drawdown = peak_ - equity.equity;
  result_.maxDrawdown = std::max(result_.maxDrawdown, drawdown);
  if (peak_ > 0) {
    // The two maxima are kept apart and may come from different falls: 100 to 70 is 30 or 30
    // percent, a later 200 to 160 is 40 but 20 percent, so the result holds 40 and 30.
    result_.maxDrawdownPercent = std::max(result_.maxDrawdownPercent, drawdown / peak_ * 100);
  }
}

OutOfSample OutOfSampleAccumulator::Result() const {
  OutOfSample result = result_;
  // Without a test bar the end equals the start, and the net profit is 0.
  const double last = result.equity.empty() ? result.startEquity : result.equity.back().equity;
  result.netProfit = last - result.startEquity;
  result.returnPercent = result.startEquity != 0 ? result.netProfit / result.startEquity * 100 : 0;
  result.days = daily_.days();
  result.figures = KeyFiguresOf(ComputePerformance(result.startEquity, result.days, options_));
  return result;
}

}  // namespace brindlemoxie::app

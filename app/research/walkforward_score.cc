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
constexpr ObjectiveEntry kObjectives[] = {
    {Objective::kNetProfit, "net-profit"},
    {Objective::kReturnOverDrawdown, "return-over-drawdown"},
    {Objective::kProfitFactor, "profit-factor"},
    {Objective::kSharpe, "sharpe"},
};

// A ratio whose denominator may be 0: then +infinity for a gain and 0 for none.
double Ratio(double numerator, double denominator) {
  if (denominator != 0) return numerator / denominator;
  return numerator > 0 ? kInfinity : 0;
}

}  // namespace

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

ScoreAccumulator::ScoreAccumulator(double initialCapital)
    : stats_(initialCapital), previousDay_(initialCapital) {}

void ScoreAccumulator::OnBarCheckout(const host::EquityRecord& equity) {
  stats_.AddEquity(equity);
  if (equity.date != day_ && day_ != 0) CloseDay();
  day_ = equity.date;
  dayClose_ = equity.equity;
}

void ScoreAccumulator::CloseDay() {
  if (previousDay_ != 0) {
    const double value = dayClose_ / previousDay_ - 1;
    ++count_;
    const double delta = value - mean_;
    mean_ += delta / static_cast<double>(count_);
    squares_ += delta * (value - mean_);
  }
  previousDay_ = dayClose_;
}

RunScore ScoreAccumulator::Result() const {
  ScoreAccumulator closed = *this;
  if (closed.day_ != 0) closed.CloseDay();
  RunScore score;
  score.stats = stats_.Result();
  score.dailyReturns = closed.count_;
  score.dailyMean = closed.mean_;
  score.dailyDeviation =
      closed.count_ > 1 ? std::sqrt(closed.squares_ / static_cast<double>(closed.count_ - 1)) : 0;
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
      return score.dailyDeviation > 0 ? score.dailyMean / score.dailyDeviation * std::sqrt(252.0)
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
    if (sent != bestSent ? sent : value > bestValue) {
      best = i;
      bestSent = sent;
      bestValue = value;
    }
  }
  return best;
}

OutOfSampleAccumulator::OutOfSampleAccumulator(std::size_t firstBar, std::int32_t testFrom)
    : firstBar_(firstBar), testFrom_(testFrom) {}

void OutOfSampleAccumulator::OnTrade(const host::TradeRecord& trade) {
  if (trade.exitBar >= testFrom_) ++result_.trades;
}

void OutOfSampleAccumulator::OnBarCheckout(const host::EquityRecord& equity) {
  if (equity.bar < testFrom_ - 1) return;
  if (equity.bar == testFrom_ - 1) {
    result_.startEquity = equity.equity;
    peak_ = equity.equity;
    return;
  }
  result_.equity.push_back(
      {firstBar_ + static_cast<std::size_t>(equity.bar), equity.date, equity.time, equity.equity});
  peak_ = std::max(peak_, equity.equity);
  const double drawdown = peak_ - equity.equity;
  result_.maxDrawdown = std::max(result_.maxDrawdown, drawdown);
  if (peak_ > 0) {
    result_.maxDrawdownPercent = std::max(result_.maxDrawdownPercent, drawdown / peak_ * 100);
  }
}

OutOfSample OutOfSampleAccumulator::Result() const {
  OutOfSample result = result_;
  const double last = result.equity.empty() ? result.startEquity : result.equity.back().equity;
  result.netProfit = last - result.startEquity;
  result.returnPercent = result.startEquity != 0 ? result.netProfit / result.startEquity * 100 : 0;
  return result;
}

}  // namespace brindlemoxie::app

/*
 * Folds a run's records into running totals as they arrive, so no record has to be kept. Equity
 * records must come in time order, because the dates, the final equity and the running peak follow
 * the order of arrival. Result derives profit and ratios on a copy, so it can be asked at any
 * point and adding may go on afterwards.
 */
#include "app/run/stats.h"

#include <algorithm>

namespace brindlemoxie::app {

StatsAccumulator::StatsAccumulator(double initialCapital) : peak_(initialCapital) {
  stats_.initialCapital = initialCapital;
  stats_.finalEquity = initialCapital;
}

void StatsAccumulator::AddEquity(const host::EquityRecord& equity) {
  if (stats_.bars == 0) stats_.firstDate = equity.date;
  stats_.lastDate = equity.date;
  ++stats_.bars;
  stats_.finalEquity = equity.equity;
  // The peak starts at the initial capital, so a loss on the first bar already counts. With
  // capital 100 and equity 90, 120, 96 the falls are 10, 0 and 24, the last being 20% of its peak.
  peak_ = std::max(peak_, equity.equity);
  const double drawdown = peak_ - equity.equity;
  stats_.maxDrawdown = std::max(stats_.maxDrawdown, drawdown);
  if (peak_ > 0)
    stats_.maxDrawdownPercent = std::max(stats_.maxDrawdownPercent, drawdown / peak_ * 100);
}

// A profit of exactly 0 counts as a trade but as neither won nor lost, so it lowers the win rate.
void StatsAccumulator::AddTrade(const host::TradeRecord& trade) {
  ++stats_.trades;
  if (trade.profit > 0) {
    ++stats_.winningTrades;
    stats_.grossProfit += trade.profit;
  } else if (trade.profit < 0) {
    ++stats_.losingTrades;
    stats_.grossLoss -= trade.profit;
  }
}

void StatsAccumulator::AddOrder(const host::OrderRecord& order) {
  ++stats_.ordersSent;
  if (order.filled) return;
  ++stats_.ordersRejected;
  const std::string_view reason = order.reason.empty() ? std::string_view("other") : order.reason;
  // The map's std::less<> allows the search by string_view; a key string is built only for a new
  // reason.
  const auto found = stats_.rejectedByReason.find(reason);
  if (found != stats_.rejectedByReason.end()) {
    ++found->second;
  } else {
    stats_.rejectedByReason.emplace(reason, 1);
  }
}

RunStatistics StatsAccumulator::Result() const {
  RunStatistics result = stats_;
  result.netProfit = result.finalEquity - result.initialCapital;
  result.returnPercent =
      result.initialCapital != 0 ? result.netProfit / result.initialCapital * 100 : 0;
  if (result.trades > 0) {
    result.winRatePercent =
        static_cast<double>(result.winningTrades) / static_cast<double>(result.trades) * 100;
  }
  if (result.grossLoss > 0) result.profitFactor = result.grossProfit / result.grossLoss;
  return result;
}

}  // namespace brindlemoxie::app

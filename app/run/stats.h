// The figures of a run, built up from what the host reports: the account at every bar's
// close, the trades and the orders. Memory does not grow with the number of bars.
#ifndef BRINDLEMOXIE_APP_RUN_STATS_H_
#define BRINDLEMOXIE_APP_RUN_STATS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "hostlib/host.h"

namespace brindlemoxie::app {

struct RunStatistics {
  double initialCapital = 0;
  std::int64_t bars = 0;
  std::int32_t firstDate = 0;  // YYYYMMDD of the first bar, 0 without bars
  std::int32_t lastDate = 0;
  double finalEquity = 0;         // at the last bar's close; the capital without bars
  double netProfit = 0;           // final equity - initial capital, open profit included
  double returnPercent = 0;       // net profit in percent of the initial capital
  double maxDrawdown = 0;         // largest fall of equity from an earlier peak, in money
  double maxDrawdownPercent = 0;  // largest such fall in percent of its peak
  std::int64_t trades = 0;
  std::int64_t winningTrades = 0;        // net profit > 0
  std::int64_t losingTrades = 0;         // net profit < 0
  double grossProfit = 0;                // sum of the winning trades' net profits
  double grossLoss = 0;                  // sum of the losing trades' net losses, as a positive sum
  std::optional<double> winRatePercent;  // none without trades
  std::optional<double> profitFactor;    // gross profit / gross loss; none without losses
  std::int64_t ordersSent = 0;
  std::int64_t ordersRejected = 0;
  std::map<std::string, std::int64_t, std::less<>> rejectedByReason;
};

class StatsAccumulator {
 public:
  explicit StatsAccumulator(double initialCapital);

  void AddEquity(const host::EquityRecord& equity);
  void AddTrade(const host::TradeRecord& trade);
  void AddOrder(const host::OrderRecord& order);

  // The figures so far.
  RunStatistics Result() const;

 private:
  RunStatistics stats_;
  double peak_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_STATS_H_

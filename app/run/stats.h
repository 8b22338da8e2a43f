// The figures of a run, built up from what the host reports: the account at every bar's
// close, the trades and the orders. Memory grows with the trading days and the trades, not
// with the bars.
#ifndef BRINDLEMOXIE_APP_RUN_STATS_H_
#define BRINDLEMOXIE_APP_RUN_STATS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/run/performance.h"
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
  // The bars' dates (YYYYMMDD) of each one's peak and trough; a peak date of 0 is the initial
  // capital, before the first bar. 0 and 0 when the equity never fell.
  std::int32_t maxDrawdownPeakDate = 0;
  std::int32_t maxDrawdownTroughDate = 0;
  std::int32_t maxDrawdownPercentPeakDate = 0;
  std::int32_t maxDrawdownPercentTroughDate = 0;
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

// How a trade ended.
enum class ExitReason { kChannel, kStop, kReversal, kEndOfData };

// "channel exit", "protective stop", "reversal", "end of data".
std::string_view ExitReasonName(ExitReason reason);

// One trade as the trade list shows it. The open position at the end is a trade too, marked at
// the last bar's close.
struct TradeDetail {
  host::TradeRecord trade;  // the open position: exit at the last bar, at its close
  ExitReason reason = ExitReason::kChannel;
  std::int64_t barsHeld = 0;  // exit bar - entry bar
  std::int64_t daysHeld = 0;  // trading days from the entry's to the exit's
  // The trade's profit so far (its commissions included) at the low, the high and the close of
  // each bar it was held at the close of, with the lots held then, and at its exit: the lowest
  // of these and 0, and the highest of these and 0.
  double adverse = 0;
  double favourable = 0;
  // Profit over the chart's equity when the trade opened; none where that was 0.
  std::optional<double> returnOnEquity;
};

struct TradeFigures {
  std::int64_t count = 0;             // closed trades
  std::int64_t wins = 0;              // profit > 0
  std::int64_t losses = 0;            // profit < 0
  std::optional<double> winRate;      // wins / count
  std::optional<double> average;      // sum of the profits / count
  std::optional<double> averageWin;   // sum of the wins / wins
  std::optional<double> averageLoss;  // sum of the losses / losses (below 0)
  std::optional<double> payoffRatio;  // average win / -average loss
  std::optional<double> largestWin;
  std::optional<double> largestLoss;
  std::int64_t mostWinsInRow = 0;
  std::int64_t mostLossesInRow = 0;
  std::optional<double> averageBarsHeld;
  std::optional<double> averageDaysHeld;
  std::optional<double> profitFactor;  // sum of the wins / -sum of the losses
};

// Everything a run is judged by beyond RunStatistics.
struct RunFigures {
  std::vector<DayEquity> dailyEquity;
  Performance performance;
  std::int64_t bars = 0;
  std::int64_t barsWithPosition = 0;  // at the bar's close
  std::optional<double> exposure;     // barsWithPosition / bars
  TradeFigures trades;
  std::vector<TradeDetail> tradeList;       // closed trades, in the order they closed
  std::optional<TradeDetail> openPosition;  // held at the last bar's close
  double commission = 0;                    // over every fill, in order
  double slippage = 0;
};

// The figures of closed trades, in the order given.
TradeFigures ComputeTradeFigures(std::span<const TradeDetail> trades);

class StatsAccumulator {
 public:
  explicit StatsAccumulator(double initialCapital);

  // The trading day of every bar: `tradingDays[bar]`, or the bar's date where that is empty
  // (null: the dates of the records). REQUIRES: both outlive the accumulator, and every bar
  // reported is in `bars` by the time it is.
  void SetCalendar(const std::vector<BarRecord>* bars,
                   const std::vector<std::int32_t>* tradingDays);
  // The money a price point of a lot is worth, which marks a trade at a bar's low and high:
  // contract unit x big point value (1 and 1 unless set).
  void SetInstrument(std::int32_t contractUnit, double bigPointValue) {
    contractUnit_ = contractUnit;
    bigPointValue_ = bigPointValue;
  }
  // Off: trades get no details (for an account of several charts, whose equity is no one
  // trade's). On by default.
  void KeepTradeDetails(bool keep) { keepDetails_ = keep; }

  void AddEquity(const host::EquityRecord& equity);
  // With the trading day given, for the moments of a portfolio.
  void AddEquity(const host::EquityRecord& equity, std::int32_t tradingDay);
  void AddTrade(const host::TradeRecord& trade);
  void AddOrder(const host::OrderRecord& order);

  // The figures so far.
  RunStatistics Result() const;
  // The rest, with the exits on bars whose flag is set in `stopFlags` (the system's protective
  // stop flag, or null) counted as protective stops.
  RunFigures Figures(const PerformanceOptions& options, const BitVector* stopFlags) const;

 private:
  std::int32_t DayOf(std::int32_t bar, std::int32_t date) const;
  // Counts the trading days: every record of a new day moves the count on.
  void Touch(std::int32_t day);

  // The trade being held, as far as the fills tell.
  struct Holding {
    std::int32_t entryBar = 0;
    std::int32_t entryDate = 0;
    std::int64_t entryDayIndex = 0;
    bool seen = false;  // a close has marked it
    double lowest = 0;  // of its profit so far at the closes
    double highest = 0;
    double entryLots = 0;
    double entryValue = 0;  // lots x fill price of its entries
    double largestLots = 0;
  };
  // A holding ended by a fill that left the position flat or reversed it, waiting for the
  // host's record of the trade (which comes before or after the fill, as the caller replays).
  struct Ended {
    Holding holding;
    std::int64_t exitDayIndex = 0;
    bool reversal = false;
  };

  RunStatistics stats_;
  double peak_;
  std::int32_t peakDate_ = 0;
  const std::vector<BarRecord>* bars_ = nullptr;
  const std::vector<std::int32_t>* tradingDays_ = nullptr;
  std::int32_t contractUnit_ = 1;
  double bigPointValue_ = 1;
  bool keepDetails_ = true;
  DailyEquity daily_;
  std::int32_t lastDay_ = 0;
  bool anyDay_ = false;
  std::int64_t dayIndex_ = 0;
  std::int64_t barsWithPosition_ = 0;
  double position_ = 0;  // signed lots, as the fills say
  double commission_ = 0;
  double slippage_ = 0;
  double flatEquity_;  // the capital and the profits of the trades reported so far
  bool holding_ = false;
  Holding held_;
  std::vector<Ended> ended_;
  std::vector<host::TradeRecord> trades_;
  bool anyEquity_ = false;
  host::EquityRecord last_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_STATS_H_

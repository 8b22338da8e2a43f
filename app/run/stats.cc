/*
 * Gathers the equity, order and trade records of a run as they arrive and turns them into totals,
 * details of each trade and performance figures. Filled orders open and end a holding, each equity
 * record widens that holding's range of profit, and Figures joins the ended holdings to the trades
 * by their index, so the two must come in the same order. The equity of closed trades alone is
 * kept as a running sum and subtracted to get the open profit, so a trade closed on a bar has to
 * be added before that bar's equity. ComputeTradeFigures stands apart and needs only a list of
 * finished trades.
 */
#include "app/run/stats.h"

#include <algorithm>
#include <cmath>

#include "abi/system_series.h"

namespace brindlemoxie::app {
namespace {

// True for the two operations that add lots on their own side; AddOrder takes the rest as closing
// orders.
bool Opens(host::OrderOp op) {
  return op == host::OrderOp::kBuy || op == host::OrderOp::kSellShort;
}
// The direction a fill moves the signed position: buying to cover is +1 because it brings a short
// position up towards zero.
int SideOf(host::OrderOp op) {
  return op == host::OrderOp::kBuy || op == host::OrderOp::kBuyToCover ? 1 : -1;
}
int Sign(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

}  // namespace

std::string_view ExitReasonName(ExitReason reason) {
  switch (reason) {
    case ExitReason::kChannel:
      return "channel exit";
    case ExitReason::kStop:
      return "protective stop";
    case ExitReason::kReversal:
      return "reversal";
    // Leaves the switch so that a value outside the enum also gets the final text.
    case ExitReason::kEndOfData:
      break;
  }
  return "end of data";
}

// Sums in one pass, then divides only where the divisor is not zero, leaving the other figures at
// their defaults. Profits of 100, -50, 0 and 200 give a win rate of 0.5, an average of 62.5, a
// profit factor of 300 / 50 = 6 and a payoff ratio of 150 / 50 = 3.
TradeFigures ComputeTradeFigures(std::span<const TradeDetail> trades) {
  TradeFigures figures;
  double sum = 0;
  double wins = 0;
  double losses = 0;
  double bars = 0;
  double days = 0;
  std::int64_t winsInRow = 0;
  std::int64_t lossesInRow = 0;
  for (const TradeDetail& detail : trades) {
    const double profit = detail.trade.profit;
    ++figures.count;
    sum += profit;
    bars += static_cast<double>(detail.barsHeld);
    days += static_cast<double>(detail.daysHeld);
    if (profit > 0) {
      ++figures.wins;
      wins += profit;
      ++winsInRow;
      lossesInRow = 0;
      if (!figures.largestWin || profit > *figures.largestWin) figures.largestWin = profit;
    } else if (profit < 0) {
      ++figures.losses;
      losses += profit;
      ++lossesInRow;
      winsInRow = 0;
      if (!figures.largestLoss || profit < *figures.largestLoss) figures.largestLoss = profit;
    } else {
      // A trade that breaks even is neither a win nor a loss, but it ends both runs and still
      // counts in the averages.
      winsInRow = 0;
      lossesInRow = 0;
    }
    figures.mostWinsInRow = std::max(figures.mostWinsInRow, winsInRow);
    figures.mostLossesInRow = std::max(figures.mostLossesInRow, lossesInRow);
  }
  if (figures.count == 0) return figures;
  const double count = static_cast<double>(figures.count);
  figures.winRate = static_cast<double>(figures.wins) / count;
  figures.average = sum / count;
  figures.averageBarsHeld = bars / count;
  figures.averageDaysHeld = days / count;
  if (figures.wins > 0) figures.averageWin = wins / static_cast<double>(figures.wins);
  if (figures.losses > 0) {
    figures.averageLoss = losses / static_cast<double>(figures.losses);
    // The losses sum to a negative number, hence the sign. Without a win this is 0, while the
    // payoff ratio stays unset.
    figures.profitFactor = wins / -losses;
    if (figures.averageWin) figures.payoffRatio = *figures.averageWin / -*figures.averageLoss;
  }
  return figures;
}

// The peak starts at the initial capital, so a loss on the first bar already counts as drawdown.
StatsAccumulator::StatsAccumulator(double initialCapital)
    : peak_(initialCapital), flatEquity_(initialCapital) {
  stats_.initialCapital = initialCapital;
  stats_.finalEquity = initialCapital;
}

// Keeps the pointers, not copies, so both vectors must outlive the calls that add records. Either
// may be null.
void StatsAccumulator::SetCalendar(const std::vector<BarRecord>* bars,
                                   const std::vector<std::int32_t>* tradingDays) {
  bars_ = bars;
  tradingDays_ = tradingDays;
}

// Prefers the bar's trading day, then the bar's own date, and falls back to the record's date when
// the bar is negative or beyond both vectors.
std::int32_t StatsAccumulator::DayOf(std::int32_t bar, std::int32_t date) const {
  if (bar < 0) return date;
  const auto at = static_cast<std::size_t>(bar);
  if (tradingDays_ != nullptr && at < tradingDays_->size()) return (*tradingDays_)[at];
  if (bars_ != nullptr && at < bars_->size()) return (*bars_)[at].date;
  return date;
}

// Counts changes of day, not calendar days: 5, 5, 6, 9 moves the index by two. Orders and equity
// both call it, and whichever comes first on a new day advances the index.
void StatsAccumulator::Touch(std::int32_t day) {
  if (anyDay_ && day == lastDay_) return;
  if (anyDay_) ++dayIndex_;
  anyDay_ = true;
  lastDay_ = day;
}

void StatsAccumulator::AddEquity(const host::EquityRecord& equity) {
  AddEquity(equity, DayOf(equity.bar, equity.date));
}

void StatsAccumulator::AddEquity(const host::EquityRecord& equity, std::int32_t tradingDay) {
  if (stats_.bars == 0) stats_.firstDate = equity.date;
  stats_.lastDate = equity.date;
  ++stats_.bars;
  stats_.finalEquity = equity.equity;
  // Equality moves the peak's date forward, so a drawdown is dated from the last bar at the high.
  if (equity.equity >= peak_) {
    peak_ = equity.equity;
    peakDate_ = equity.date;
  }
  const double drawdown = peak_ - equity.equity;
  if (drawdown > stats_.maxDrawdown) {
    stats_.maxDrawdown = drawdown;
    stats_.maxDrawdownPeakDate = peakDate_;
    stats_.maxDrawdownTroughDate = equity.date;
  }
  if (peak_ > 0) {
    const double percent = drawdown / peak_ * 100;
    // Kept apart from the largest amount because the two can fall on different bars: 100 to 80
    // loses 20 or 20%, a later 200 to 170 loses 30 but only 15%.
    if (percent > stats_.maxDrawdownPercent) {
      stats_.maxDrawdownPercent = percent;
      stats_.maxDrawdownPercentPeakDate = peakDate_;
      stats_.maxDrawdownPercentTroughDate = equity.date;
    }
  }

  Touch(tradingDay);
  daily_.Add(tradingDay, equity.equity);
  if (equity.position != 0) ++barsWithPosition_;
  if (keepDetails_ && holding_ && equity.position != 0) {
    const double profit = equity.equity - flatEquity_;
    double lowest = profit;
    double highest = profit;
    const auto at = static_cast<std::size_t>(equity.bar);
    if (bars_ != nullptr && equity.bar >= 0 && at < bars_->size()) {
      // The lots held at the close, marked at the bar's low and high instead.
      const BarRecord& bar = (*bars_)[at];
      // Both prices are tried for both bounds, since the low is the worst price for a long
      // position and the high for a short one.
      for (const double price : {bar.low, bar.high}) {
        const double marked =
            profit + equity.position * (price - equity.close) * contractUnit_ * bigPointValue_;
        lowest = std::min(lowest, marked);
        highest = std::max(highest, marked);
      }
    }
    if (!held_.seen || lowest < held_.lowest) held_.lowest = lowest;
    if (!held_.seen || highest > held_.highest) held_.highest = highest;
    held_.seen = true;
  }
  last_ = equity;
  anyEquity_ = true;
}

void StatsAccumulator::AddTrade(const host::TradeRecord& trade) {
  ++stats_.trades;
  if (trade.profit > 0) {
    ++stats_.winningTrades;
    stats_.grossProfit += trade.profit;
  } else if (trade.profit < 0) {
    ++stats_.losingTrades;
    stats_.grossLoss -= trade.profit;
  }
  trades_.push_back(trade);
  // From here on the closed profit no longer counts towards the open holding's profit.
  flatEquity_ += trade.profit;
}

void StatsAccumulator::AddOrder(const host::OrderRecord& order) {
  ++stats_.ordersSent;
  if (order.filled) {
    commission_ += order.commission;
    slippage_ += order.slippage;
    if (keepDetails_) {
      // Advances the day before a holding is opened or ended, as the order may arrive ahead of its
      // day's first equity record.
      Touch(DayOf(order.bar, order.date));
      const int side = SideOf(order.op);
      const int held = Sign(position_);
      auto open = [&] {
        holding_ = true;
        held_ = Holding{};
        held_.entryBar = order.bar;
        held_.entryDate = order.date;
        held_.entryDayIndex = dayIndex_;
      };
      auto end = [&](bool reversal) {
        ended_.push_back({held_, dayIndex_, reversal});
        holding_ = false;
      };
      if (Opens(order.op)) {
        // An opening order against the held side ends the old holding before open() overwrites it,
        // and its filled lots all go to the new one: short 3, then buying 2, leaves long 2.
        if (held == -side) {
          end(true);
          position_ = 0;
        }
        if (position_ == 0) open();
        position_ += side * order.filledLots;
        held_.entryLots += order.filledLots;
        held_.entryValue += order.filledLots * order.fillPrice;
        held_.largestLots = std::max(held_.largestLots, std::fabs(position_));
      } else if (held == -side) {
        position_ += side * order.filledLots;
        // A partial exit keeps the holding open. Reaching or crossing zero ends it, and lots
        // beyond zero are dropped: long 3, selling 5, leaves 0.
        if (Sign(position_) != held) {
          position_ = 0;
          end(false);
        }
      }
    }
    return;
  }
  ++stats_.ordersRejected;
  const std::string_view reason = order.reason.empty() ? std::string_view("other") : order.reason;
  const auto found = stats_.rejectedByReason.find(reason);
  if (found != stats_.rejectedByReason.end()) {
    ++found->second;
  } else {
    stats_.rejectedByReason.emplace(reason, 1);
  }
}

// Works on a copy, so it can be called in the middle of a run and again later.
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

RunFigures StatsAccumulator::Figures(const PerformanceOptions& options,
                                     const BitVector* stopFlags) const {
  RunFigures figures;
  figures.dailyEquity = daily_.days();
  figures.performance = ComputePerformance(stats_.initialCapital, figures.dailyEquity, options);
  figures.bars = stats_.bars;
  figures.barsWithPosition = barsWithPosition_;
  if (stats_.bars > 0) {
    figures.exposure = static_cast<double>(barsWithPosition_) / static_cast<double>(stats_.bars);
  }
  figures.commission = commission_;
  figures.slippage = slippage_;

  // The equity each trade started from, built up from closed profits: with 1000 at first, profits
  // of 100 and 55 return 0.1 and then 55 / 1100 = 0.05.
  double start = stats_.initialCapital;
  for (std::size_t i = 0; i < trades_.size(); ++i) {
    TradeDetail detail;
    const host::TradeRecord& trade = trades_[i];
    detail.trade = trade;
    detail.barsHeld = static_cast<std::int64_t>(trade.exitBar) - trade.entryBar;
    if (keepDetails_ && i < ended_.size()) {
      const Ended& ended = ended_[i];
      detail.daysHeld = ended.exitDayIndex - ended.holding.entryDayIndex;
      const bool stopped =
          stopFlags != nullptr && BitAt(*stopFlags, static_cast<std::size_t>(trade.exitBar));
      // A reversal takes precedence over a stop flagged on the same exit bar.
      detail.reason = ended.reversal ? ExitReason::kReversal
                                     : (stopped ? ExitReason::kStop : ExitReason::kChannel);
      // The trade's final profit joins the range because the exit may lie outside what the equity
      // records saw, or no record may have come while it was held.
      const double lowest =
          ended.holding.seen ? std::min(ended.holding.lowest, trade.profit) : trade.profit;
      const double highest =
          ended.holding.seen ? std::max(ended.holding.highest, trade.profit) : trade.profit;
      // Held to zero or below, and the favourable side to zero or above, so a trade that was never
      // losing has an adverse move of 0.
      detail.adverse = std::min(lowest, 0.0);
      detail.favourable = std::max(highest, 0.0);
    }
    if (start != 0) detail.returnOnEquity = trade.profit / start;
    start += trade.profit;
    figures.tradeList.push_back(detail);
  }
  // Computed before the open position is built, which therefore stays out of the trade figures.
  figures.trades = ComputeTradeFigures(figures.tradeList);

  if (keepDetails_ && holding_ && anyEquity_ && last_.position != 0) {
    TradeDetail open;
    host::TradeRecord& trade = open.trade;
    trade.side = Sign(last_.position);
    trade.entryBar = held_.entryBar;
    trade.entryDate = held_.entryDate;
    trade.exitBar = last_.bar;
    trade.exitDate = last_.date;
    trade.lots = held_.largestLots;
    // The average over all lots entered, weighted by size: 1 at 100 and 3 at 104 give 412 / 4 =
    // 103.
    trade.entryPrice = held_.entryValue / held_.entryLots;
    trade.exitPrice = last_.close;
    trade.profit = last_.equity - flatEquity_;
    open.reason = ExitReason::kEndOfData;
    open.barsHeld = static_cast<std::int64_t>(trade.exitBar) - trade.entryBar;
    open.daysHeld = dayIndex_ - held_.entryDayIndex;
    open.adverse = std::min(held_.seen ? held_.lowest : trade.profit, 0.0);
    open.favourable = std::max(held_.seen ? held_.highest : trade.profit, 0.0);
    if (flatEquity_ != 0) open.returnOnEquity = trade.profit / flatEquity_;
    figures.openPosition = open;
  }
  return figures;
}

}  // namespace brindlemoxie::app

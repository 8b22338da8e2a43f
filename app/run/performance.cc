/*
 * Turns a run's daily equity into its performance figures. ComputePerformance takes the drawdown,
 * period and total figures straight from the equity series, then derives the day-by-day ones from
 * the list DailyReturns builds, so a day without a return leaves that second group empty while the
 * first stands. The helpers go through the days in the order given, carrying the previous equity
 * or the running peak, and treat the initial equity as a point before the first day. No state is
 * kept between calls.
 */
#include "app/run/performance.h"

#include <cmath>
#include <cstddef>

namespace brindlemoxie::app {
namespace {

// The deepest fall below the running peak, by `depth(peak, equity)`; ties keep the first.
template <typename Depth>
std::optional<DrawdownEpisode> DeepestFall(double initialEquity, std::span<const DayEquity> days,
                                           const Depth& depth) {
  // No days gives no episode at all, whereas days without a fall give an episode of depth 0.
  if (days.empty()) return std::nullopt;
  double peak = initialEquity;
  std::int32_t peakDay = 0;
  DrawdownEpisode deepest;
  double deepestPeak = 0;
  std::size_t deepestAt = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const double equity = days[i].equity;
    // Equality counts as being at the peak, so the peak day moves to the latest day that touched
    // it.
    if (equity >= peak) {
      peak = equity;
      peakDay = days[i].day;
      continue;
    }
    const std::optional<double> fall = depth(peak, equity);
    // One fall that cannot be measured, such as an equity of -5 under a peak of 0, empties the
    // whole figure rather than skipping that day.
    if (!fall) return std::nullopt;
    if (*fall > deepest.depth) {
      deepest = {*fall, peakDay, days[i].day, 0};
      deepestPeak = peak;
      deepestAt = i;
    }
  }
  // The recovery is measured against the peak of the deepest fall, not the final running peak.
  // From 100, equities 120, 90, 110, 125 give a depth of 30 / 120 = 0.25 from day 1 to day 2, with
  // recovery on day 4, the first at 120 or more.
  if (deepest.depth > 0) {
    for (std::size_t j = deepestAt + 1; j < days.size(); ++j) {
      if (days[j].equity >= deepestPeak) {
        deepest.recoveryDay = days[j].day;
        break;
      }
    }
  }
  return deepest;
}

// Positions here are one above the index in `days`, leaving 0 for the initial equity. From 100,
// equities 100, 95, 98, 101 put the peak at 1 and the recovery at 4, a length of 3 trading days.
LongestDrawdown LongestFall(double initialEquity, std::span<const DayEquity> days) {
  LongestDrawdown longest;
  double peak = initialEquity;
  std::size_t peakAt = 0;  // 0: the initial equity; i + 1: days[i]
  bool under = false;
  auto consider = [&](std::size_t end, bool recovered) {
    const auto length = static_cast<std::int64_t>(end - peakAt);
    // A stretch of equal length does not replace the one found first.
    if (length <= longest.days) return;
    longest.days = length;
    longest.peakDay = peakAt == 0 ? 0 : days[peakAt - 1].day;
    longest.endDay = days[end - 1].day;
    longest.recovered = recovered;
  };
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (days[i].equity >= peak) {
      if (under) consider(i + 1, true);
      under = false;
      peak = days[i].equity;
      peakAt = i + 1;
    } else {
      under = true;
    }
  }
  // A stretch still open after the last day has to be weighed here, since the loop closes one only
  // on recovery.
  if (under) consider(days.size(), false);
  return longest;
}

// Each period's last equity over the previous period's last (the initial equity first), - 1.
std::vector<PeriodReturn> PeriodReturns(double initialEquity, std::span<const DayEquity> days,
                                        std::int32_t divisor) {
  std::vector<PeriodReturn> periods;
  double before = initialEquity;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const std::int32_t period = days[i].day / divisor;
    // Integer division cuts the date down to its period: 20240131 / 100 is 202401 and 20240201 /
    // 100 is 202402, so January 31 closes its month. Days out of order would split a period into
    // several entries.
    const bool last = i + 1 == days.size() || days[i + 1].day / divisor != period;
    if (!last) continue;
    const double equity = days[i].equity;
    PeriodReturn item;
    item.period = period;
    // A period that starts from 0 keeps its entry, with an empty value, so the list has no gap.
    if (before != 0) item.value = equity / before - 1;
    periods.push_back(item);
    before = equity;
  }
  return periods;
}

}  // namespace

std::vector<std::optional<double>> DailyReturns(double initialEquity,
                                                std::span<const DayEquity> days) {
  std::vector<std::optional<double>> returns(days.size());
  double before = initialEquity;
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (before != 0) returns[i] = days[i].equity / before - 1;
    before = days[i].equity;
  }
  return returns;
}

std::vector<std::optional<double>> DailyDrawdowns(double initialEquity,
                                                  std::span<const DayEquity> days) {
  std::vector<std::optional<double>> drawdowns(days.size());
  double peak = initialEquity;
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (days[i].equity > peak) peak = days[i].equity;
    if (peak != 0) drawdowns[i] = (peak - days[i].equity) / peak;
  }
  return drawdowns;
}

KeyFigures KeyFiguresOf(const Performance& performance) {
  KeyFigures key;
  key.cagr = performance.cagr;
  key.sharpe = performance.sharpe;
  key.sortino = performance.sortino;
  key.calmar = performance.calmar;
  if (performance.maxDrawdown) key.maxDrawdown = performance.maxDrawdown->depth;
  key.longestDrawdown = performance.longestDrawdown.days;
  return key;
}

Performance ComputePerformance(double initialEquity, std::span<const DayEquity> days,
                               const PerformanceOptions& options) {
  Performance result;
  const std::size_t n = days.size();
  result.days = static_cast<std::int64_t>(n);
  result.initialEquity = initialEquity;
  result.finalEquity = n > 0 ? days.back().equity : initialEquity;
  result.longestDrawdown = LongestFall(initialEquity, days);
  result.months = PeriodReturns(initialEquity, days, 100);
  result.years = PeriodReturns(initialEquity, days, 10000);
  // What follows divides by the count and reads the last day, so an empty series must leave here.
  if (n == 0) return result;

  const double count = static_cast<double>(n);
  const double a = options.daysPerYear;
  const double last = days.back().equity;
  if (initialEquity != 0) {
    result.totalReturn = last / initialEquity - 1;
    // A final equity of 0 or less is set to -1 directly, as a negative base under a fractional
    // exponent gives NaN. Going from 100 to 121 in 126 days at 252 a year gives 1.21^2 - 1 =
    // 0.4641.
    result.cagr = last <= 0 ? -1 : std::pow(last / initialEquity, a / count) - 1;
  }

  result.maxDrawdown =
      DeepestFall(initialEquity, days, [](double peak, double equity) -> std::optional<double> {
        if (peak == 0) return std::nullopt;
        return (peak - equity) / peak;
      });
  result.maxDrawdownMoney = DeepestFall(
      initialEquity, days,
      [](double peak, double equity) -> std::optional<double> { return peak - equity; });
  if (result.cagr && result.maxDrawdown && result.maxDrawdown->depth != 0) {
    result.calmar = *result.cagr / result.maxDrawdown->depth;
  }

  // d_i = 100 x (peak - E_i) / peak as written, the product first.
  double peak = initialEquity;
  double ulcerSquares = 0;
  bool peaked = true;
  for (const DayEquity& day : days) {
    if (day.equity > peak) peak = day.equity;
    // A peak of 0 drops the index altogether instead of giving one over part of the days.
    if (peak == 0) {
      peaked = false;
      break;
    }
    const double d = 100 * (peak - day.equity) / peak;
    ulcerSquares += d * d;
  }
  if (peaked) result.ulcerIndex = std::sqrt(ulcerSquares / count);

  const std::vector<std::optional<double>> returns = DailyReturns(initialEquity, days);
  for (const std::optional<double>& r : returns) {
    // Leaves with the figures set so far; those below need a return for each day.
    if (!r) return result;
  }
  // The annual rate becomes a daily one by compounding: 0.02 over 252 days is about 0.0000786 a
  // day.
  const double f = std::pow(1 + options.riskFree, 1 / a) - 1;
  double sum = 0;
  double excessSum = 0;
  double downsideSquares = 0;
  std::int64_t up = 0;
  DatedValue best{*returns[0], days[0].day};
  DatedValue worst = best;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = *returns[i];
    sum += r;
    const double excess = r - f;
    excessSum += excess;
    const double downside = excess < 0 ? excess : 0;
    downsideSquares += downside * downside;
    if (r > 0) ++up;
    if (r > best.value) best = {r, days[i].day};
    if (r < worst.value) worst = {r, days[i].day};
  }
  result.bestDay = best;
  result.worstDay = worst;
  result.shareOfDaysUp = static_cast<double>(up) / count;
  const double excessMean = excessSum / count;
  const double root = std::sqrt(a);
  // The divisor is the count of all days, not just those below the rate: excesses of 0.01 and
  // -0.02 give sqrt(0.0004 / 2), about 0.0141.
  const double downsideDeviation = std::sqrt(downsideSquares / count);
  if (downsideDeviation != 0) result.sortino = excessMean / downsideDeviation * root;
  // The deviation divides by n - 1, which is 0 for a single day.
  if (n >= 2) {
    const double mean = sum / count;
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double deviation = *returns[i] - mean;
      squares += deviation * deviation;
    }
    const double deviation = std::sqrt(squares / (count - 1));
    result.annualVolatility = deviation * root;
    if (deviation != 0) result.sharpe = excessMean / deviation * root;
  }
  return result;
}

}  // namespace brindlemoxie::app

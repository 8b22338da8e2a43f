/*
 * Joins the out-of-sample equity of successive windows into one compounded curve and derives the
 * totals from it. Stitch walks the windows in their stored order and carries the equity reached at
 * the end of one into the next as its base, so that order decides the curve. The same loop sums
 * the in-sample returns per year, which the efficiency needs once the curve is complete.
 */
#include "app/research/walkforward_result.h"

#include <algorithm>
#include <cmath>

#include "app/data/calendar.h"

namespace brindlemoxie::app {
namespace {

double Years(std::int32_t from, std::int32_t to) {
  return static_cast<double>(DayNumber(to) - DayNumber(from)) / 365.25;
}

// The return per year of a return of `percent` over `years`; none where undefined.
std::optional<double> Annualised(double percent, double years) {
  // Gives a fraction, not a percent: 21 percent over 2 years is 1.21 ^ 0.5 - 1 = 0.1.
  const double growth = 1 + percent / 100;
  if (years <= 0 || growth <= 0) return std::nullopt;
  return std::pow(growth, 1 / years) - 1;
}

}  // namespace

void Stitch(double initialCapital, const PerformanceOptions& options, WalkForwardResult* result) {
  result->initialCapital = initialCapital;
  result->equity.clear();
  result->days.clear();
  double base = initialCapital;  // stitched equity where the window starts
  double peak = initialCapital;
  result->maxDrawdown = 0;
  result->maxDrawdownPercent = 0;
  std::size_t profitable = 0;
  double inSampleYearly = 0;
  bool inSampleDefined = !result->windows.empty();
  for (const WalkForwardWindow& window : result->windows) {
    const OutOfSample& oos = window.outOfSample;
    if (oos.netProfit > 0) ++profitable;
    for (const EquityPoint& point : oos.equity) {
      // Only the ratio to the window's own start counts: base 11000, start 10000 and a point of
      // 10500 give 11550. A start of 0 has no ratio, so the curve stays flat at base.
      const double equity = oos.startEquity != 0 ? base * (point.equity / oos.startEquity) : base;
      result->equity.push_back({point.bar, point.date, point.time, equity});
      peak = std::max(peak, equity);
      result->maxDrawdown = std::max(result->maxDrawdown, peak - equity);
      if (peak > 0) {
        result->maxDrawdownPercent =
            std::max(result->maxDrawdownPercent, (peak - equity) / peak * 100);
      }
    }
    for (const DayEquity& day : oos.days) {
      const double equity = oos.startEquity != 0 ? base * (day.equity / oos.startEquity) : base;
      // When a window begins on the trading day the last one ended on, the later close replaces
      // the earlier, keeping one entry for that day.
      if (!result->days.empty() && result->days.back().day == day.day) {
        result->days.back().equity = equity;
      } else {
        result->days.push_back({day.day, equity});
      }
    }
    if (!result->equity.empty()) base = result->equity.back().equity;
    const std::optional<double> yearly = Annualised(
        window.inSample.stats.returnPercent, Years(window.trainFirstDate, window.trainLastDate));
    if (yearly) {
      inSampleYearly += *yearly;
    } else {
      // The mean divides by the count of all windows, so one undefined return voids it.
      inSampleDefined = false;
    }
  }
  result->netProfit = base - initialCapital;
  result->returnPercent = initialCapital != 0 ? result->netProfit / initialCapital * 100 : 0;
  result->profitableWindowsPercent =
      result->windows.empty()
          ? 0
          : static_cast<double>(profitable) / static_cast<double>(result->windows.size()) * 100;
  result->figures = KeyFiguresOf(ComputePerformance(initialCapital, result->days, options));
  result->efficiency.reset();
  if (inSampleDefined && !result->equity.empty()) {
    inSampleYearly /= static_cast<double>(result->windows.size());
    // The span starts at the first window's last training date, where its start equity is taken.
    const std::optional<double> outYearly =
        Annualised(result->returnPercent,
                   Years(result->windows.front().trainLastDate, result->equity.back().date));
    if (outYearly && inSampleYearly != 0) result->efficiency = *outYearly / inSampleYearly;
  }
}

}  // namespace brindlemoxie::app

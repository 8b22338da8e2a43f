/*
 * Maps bars to trading dates in two passes: one collects the dates that have a day bar, the other
 * looks up each night bar's date among them. TradingDaysOf decides first whether the exchange and
 * the bars call for this at all.
 */
#include "app/data/trading_day.h"

#include <algorithm>

#include "app/data/calendar.h"
#include "app/data/sessions.h"

namespace brindlemoxie::app {
namespace {

// Where the night session of the calendar day before has ended.
constexpr std::int32_t kDayStart = 30000;

// The first weekday after `yyyymmdd`, or from it on.
std::int32_t FirstWeekday(std::int32_t yyyymmdd, bool after) {
  // Friday 20240105 with `after` starts at Saturday and stops at Monday 20240108.
  std::int64_t day = DayNumber(yyyymmdd) + (after ? 1 : 0);
  while (Weekday(DateOfDayNumber(day)) >= 5) ++day;
  return DateOfDayNumber(day);
}

}  // namespace

std::vector<std::int32_t> TradingDays(const std::vector<BarRecord>& bars, std::int32_t nightStart) {
  // Minutes become HHMMSS to compare with bar times: 1290 gives 213000.
  const std::int32_t nightTime = nightStart / 60 * 10000 + nightStart % 60 * 100;
  // The dates with a day bar, rising as the bars do.
  std::vector<std::int32_t> dayDates;
  for (const BarRecord& bar : bars) {
    const bool day = bar.time >= kDayStart && bar.time < nightTime;
    // Comparing with the last date alone removes duplicates only because bars rise; the binary
    // searches below need that order too.
    if (day && (dayDates.empty() || dayDates.back() != bar.date)) dayDates.push_back(bar.date);
  }
  std::vector<std::int32_t> days(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const BarRecord& bar = bars[i];
    const bool evening = bar.time >= nightTime;
    if (!evening && bar.time >= kDayStart) {
      days[i] = bar.date;
      continue;
    }
    // An evening bar needs a strictly later date, while one before 03:00 may belong to its own.
    const auto next = evening ? std::upper_bound(dayDates.begin(), dayDates.end(), bar.date)
                              : std::lower_bound(dayDates.begin(), dayDates.end(), bar.date);
    days[i] = next != dayDates.end() ? *next : FirstWeekday(bar.date, evening);
  }
  return days;
}

std::vector<std::int32_t> TradingDaysOf(const std::vector<BarRecord>& bars,
                                        const ImportOptions& options) {
  SessionPlan plan{};
  if (options.tradingDay != TradingDayRule::kExchange ||
      !SessionPlanOf(options.exchangeName, &plan)) {
    return {};
  }
  const std::int32_t nightStart = NightSessionStart(plan);
  // Bars that all stand at time 0 would otherwise count as before 03:00, and weekend dates would
  // move.
  const bool timed =
      std::any_of(bars.begin(), bars.end(), [](const BarRecord& bar) { return bar.time != 0; });
  if (nightStart < 0 || !timed) return {};
  return TradingDays(bars, nightStart);
}

}  // namespace brindlemoxie::app

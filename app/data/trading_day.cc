#include "app/data/trading_day.h"

#include <algorithm>

#include "app/data/calendar.h"
#include "app/data/sessions.h"

namespace brindlemoxie::app {
namespace {

bool IsWeekend(std::int32_t yyyymmdd) { return Weekday(yyyymmdd) >= 5; }

std::int32_t NextWeekday(std::int32_t yyyymmdd) {
  std::int64_t day = DayNumber(yyyymmdd);
  do {
    ++day;
  } while (IsWeekend(DateOfDayNumber(day)));
  return DateOfDayNumber(day);
}

}  // namespace

std::vector<std::int32_t> TradingDays(const std::vector<BarRecord>& bars, std::int32_t nightStart) {
  const std::int32_t nightTime = nightStart / 60 * 10000 + nightStart % 60 * 100;
  std::vector<std::int32_t> days(bars.size());
  std::int32_t runDate = 0;    // the date of the bars being walked, from the end
  std::int32_t following = 0;  // the next later weekday date in the file, 0 if none
  for (std::size_t i = bars.size(); i-- > 0;) {
    const BarRecord& bar = bars[i];
    if (bar.date != runDate) {
      if (runDate != 0 && !IsWeekend(runDate)) following = runDate;
      runDate = bar.date;
    }
    const bool moves = bar.time >= nightTime || IsWeekend(bar.date);
    days[i] = !moves ? bar.date : following != 0 ? following : NextWeekday(bar.date);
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
  const bool timed =
      std::any_of(bars.begin(), bars.end(), [](const BarRecord& bar) { return bar.time != 0; });
  if (nightStart < 0 || !timed) return {};
  return TradingDays(bars, nightStart);
}

}  // namespace brindlemoxie::app

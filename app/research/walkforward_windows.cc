/*
 * Turns walk-forward lengths given as text into index ranges over a series of dated bars.
 * ParseWindowLength yields a count and a unit; PlanWindows then lays test ranges end to end,
 * finding calendar boundaries with AddCalendar and a search over the dates, and bar boundaries by
 * index arithmetic. Training and test lengths may use different units. The search needs dates that
 * never fall, and the arithmetic needs counts of at least 1, which the parser enforces.
 */
#include "app/research/walkforward_windows.h"

#include <algorithm>
#include <charconv>

#include "app/data/calendar.h"

namespace brindlemoxie::app {
namespace {

// Longer than any file of bars, and short enough that k times it never overflows.
constexpr std::int64_t kMaxCount = 1'000'000'000;
// AddCalendar keeps its results between these two dates, both written yyyymmdd.
constexpr std::int32_t kFirstDate = 10101;
constexpr std::int32_t kLastDate = 99991231;

using Unit = WindowLength::Unit;

// The first bar dated `date` or later; the bars' count when there is none.
std::size_t FirstAtOrAfter(std::span<const std::int32_t> dates, std::int32_t date) {
  // A binary search, which is why the dates must never fall. With bars on 20240102 and 20240105,
  // asking for 20240103 gives index 1.
  return static_cast<std::size_t>(
      std::partition_point(dates.begin(), dates.end(),
                           [date](std::int32_t barDate) { return barDate < date; }) -
      dates.begin());
}

}  // namespace

bool ParseWindowLength(std::string_view text, WindowLength* length, std::string* error) {
  // Filled first and copied out only on success, so a failed parse leaves `length` untouched.
  WindowLength parsed;
  std::string_view digits = text;
  if (!text.empty()) {
    switch (text.back()) {
      case 'd':
        parsed.unit = Unit::kDays;
        break;
      case 'm':
        parsed.unit = Unit::kMonths;
        break;
      case 'y':
        parsed.unit = Unit::kYears;
        break;
      default:
        break;
    }
    if (parsed.unit != Unit::kBars) digits.remove_suffix(1);
  }
  const char* end = digits.data() + digits.size();
  const auto [stop, failure] = std::from_chars(digits.data(), end, parsed.count);
  // "5x" fails because from_chars stops before the x, and a bare "d" because no digits are left. A
  // number too big for 64 bits also ends here. A minus sign does parse, which leaves "-5" to the
  // next check.
  if (digits.empty() || failure != std::errc() || stop != end) {
    *error = "'" + std::string(text) +
             "' is neither a number of bars (500) nor a period of days, months or years (90d, "
             "6m, 3y)";
    return false;
  }
  if (parsed.count < 1) {
    *error = "must be at least 1, not '" + std::string(text) + "'";
    return false;
  }
  if (parsed.count > kMaxCount) {
    *error = "'" + std::string(text) + "' is too long";
    return false;
  }
  *length = parsed;
  return true;
}

std::string WindowLengthText(const WindowLength& length) {
  std::string text = std::to_string(length.count);
  switch (length.unit) {
    case Unit::kBars:
      break;
    case Unit::kDays:
      text += 'd';
      break;
    case Unit::kMonths:
      text += 'm';
      break;
    case Unit::kYears:
      text += 'y';
      break;
  }
  return text;
}

std::int32_t AddCalendar(std::int32_t yyyymmdd, Unit unit, std::int64_t count) {
  if (unit == Unit::kDays) {
    const std::int64_t day = DayNumber(yyyymmdd) + count;
    return DateOfDayNumber(std::clamp(day, DayNumber(kFirstDate), DayNumber(kLastDate)));
  }
  const std::int64_t months = unit == Unit::kYears ? count * 12 : count;
  // Months counted from year 0, so that carrying into another year is plain division: 20240131
  // plus one month is 2024 * 12 + 0 + 1 = 24289, which gives year 2024, month 2, and the day 31
  // cut to 29.
  const std::int64_t month = yyyymmdd / 10000 * 12 + (yyyymmdd / 100 % 100 - 1) + months;
  const std::int64_t year = month / 12;
  // Checked before the month is taken, since a negative remainder would give no valid month.
  if (year < 1) return kFirstDate;
  if (year > 9999) return kLastDate;
  const auto y = static_cast<std::int32_t>(year);
  const auto m = static_cast<std::int32_t>(month % 12 + 1);
  const std::int32_t d = std::min(yyyymmdd % 100, DaysInMonth(y, m));
  return y * 10000 + m * 100 + d;
}

std::vector<std::int32_t> CountingDates(const ImportedBars& imported) {
  if (!imported.tradingDays.empty()) return imported.tradingDays;
  std::vector<std::int32_t> dates(imported.bars.size());
  for (std::size_t i = 0; i < dates.size(); ++i) dates[i] = imported.bars[i].date;
  return dates;
}

std::vector<WindowBounds> PlanWindows(std::span<const BarRecord> bars, const WindowLength& train,
                                      const WindowLength& test, bool anchored) {
  std::vector<std::int32_t> dates(bars.size());
  for (std::size_t i = 0; i < dates.size(); ++i) dates[i] = bars[i].date;
  return PlanWindows(std::span<const std::int32_t>(dates), train, test, anchored);
}

std::vector<WindowBounds> PlanWindows(std::span<const std::int32_t> dates,
                                      const WindowLength& train, const WindowLength& test,
                                      bool anchored) {
  std::vector<WindowBounds> windows;
  const std::size_t n = dates.size();
  if (n == 0) return windows;
  const std::int32_t firstDate = dates.front();
  const bool trainByBars = train.unit == Unit::kBars;
  const bool testByBars = test.unit == Unit::kBars;

  const std::int32_t firstTestDate =
      trainByBars ? 0 : AddCalendar(firstDate, train.unit, train.count);
  const std::size_t firstTest = trainByBars ? static_cast<std::size_t>(std::min<std::int64_t>(
                                                  train.count, static_cast<std::int64_t>(n)))
                                            : FirstAtOrAfter(dates, firstTestDate);
  if (firstTest >= n) return windows;
  // Calendar tests step from the date the first one starts on.
  const std::int32_t testAnchor = trainByBars ? dates[firstTest] : firstTestDate;

  // Each calendar boundary is counted from the anchor, not from the boundary before it, so month
  // ends do not drift: from 20230131 by 1m come 20230228 and then 20230331.
  const auto testBegin = [&](std::int64_t k) -> std::size_t {
    if (k == 0) return firstTest;
    if (testByBars) {
      return static_cast<std::size_t>(std::min(
          static_cast<std::int64_t>(firstTest) + k * test.count, static_cast<std::int64_t>(n)));
    }
    return FirstAtOrAfter(dates, AddCalendar(testAnchor, test.unit, k * test.count));
  };
  const auto trainBegin = [&](std::int64_t k, std::size_t begin) -> std::size_t {
    if (anchored) return 0;
    // Cannot go below zero: past the early return firstTest equals train.count, and begin is never
    // less than firstTest.
    if (trainByBars) return begin - static_cast<std::size_t>(train.count);
    if (!testByBars) {
      return FirstAtOrAfter(dates, AddCalendar(firstDate, test.unit, k * test.count));
    }
    // Tests counted in bars follow no calendar step, so the training period is measured back from
    // the date of the test's first bar.
    return FirstAtOrAfter(dates, AddCalendar(dates[begin], train.unit, -train.count));
  };

  std::size_t begin = firstTest;
  // With 9 bars, rolling, training on 4 and testing on 3, this gives {0, 4, 7} and {3, 7, 9}: the
  // last test is cut short at n.
  for (std::int64_t k = 0; begin < n; ++k) {
    const std::size_t end = testBegin(k + 1);
    const std::size_t from = trainBegin(k, begin);
    // A gap in the data longer than a period leaves a window without bars.
    if (from < begin && begin < end) windows.push_back({from, begin, end});
    begin = end;
  }
  return windows;
}

}  // namespace brindlemoxie::app

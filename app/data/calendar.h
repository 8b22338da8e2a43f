// Calendar arithmetic on dates written as YYYYMMDD integers (proleptic Gregorian).
#ifndef BRINDLEMOXIE_APP_DATA_CALENDAR_H_
#define BRINDLEMOXIE_APP_DATA_CALENDAR_H_

#include <cstdint>

namespace brindlemoxie::app {

constexpr bool IsLeapYear(std::int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table without a check; IsValidDate tests the
// month first and relies on && to stop before this call.
constexpr std::int32_t DaysInMonth(std::int32_t year, std::int32_t month) {
  constexpr std::int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

constexpr bool IsValidDate(std::int32_t year, std::int32_t month, std::int32_t day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// Days since 1970-01-01 of a valid YYYYMMDD date.
constexpr std::int64_t DayNumber(std::int32_t yyyymmdd) {
  std::int64_t y = yyyymmdd / 10000;
  const std::int64_t m = yyyymmdd / 100 % 100;
  const std::int64_t d = yyyymmdd % 100;
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  // Counts days from 1 March: April is month 1 and (153 * 1 + 2) / 5 gives 31, May is month 2 and
  // gives 61.
  const std::int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The YYYYMMDD date of a day number.
constexpr std::int32_t DateOfDayNumber(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Taking the leap days out first keeps the last day of a cycle in its own year: day 1460 gives
  // 1459 / 365 = 3, where plain division would give 4.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const std::int64_t d = dayOfYear - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yearOfEra + era * 400 + (m <= 2 ? 1 : 0);
  return static_cast<std::int32_t>(y * 10000 + m * 100 + d);
}

// 0 Monday ... 6 Sunday.
constexpr std::int32_t Weekday(std::int32_t yyyymmdd) {
  const std::int64_t days = DayNumber(yyyymmdd);  // 1970-01-01 was a Thursday
  // Adding 7 lifts the negative remainder of dates before 1970, and 3 makes day 0 a Thursday; day
  // -1 gives 9 % 7 = 2, Wednesday.
  return static_cast<std::int32_t>(((days % 7) + 7 + 3) % 7);
}

static_assert(DayNumber(19700101) == 0);
static_assert(DateOfDayNumber(DayNumber(20240229)) == 20240229);
static_assert(Weekday(20240101) == 0);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_CALENDAR_H_

// The windows of a walk-forward analysis: where each one trains and where it tests.
//
// A length is a number of bars ("500") or a calendar period ("3y", "6m", "90d") counted on the
// bars' dates. Window k trains on the bars [trainBegin, testBegin) and tests on
// [testBegin, testEnd); the next window tests from where this one's test ends.
#ifndef BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_WINDOWS_H_
#define BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_WINDOWS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/data/bar_import.h"

namespace brindlemoxie::app {

struct WindowLength {
  enum class Unit { kBars, kDays, kMonths, kYears };
  Unit unit = Unit::kBars;
  std::int64_t count = 0;  // at least 1
};

// "500", "90d", "6m", "3y". On failure returns false and says why in `error`, without naming
// the option.
bool ParseWindowLength(std::string_view text, WindowLength* length, std::string* error);

// The text a length was read from ("500", "3y").
std::string WindowLengthText(const WindowLength& length);

// The date each bar counts on for calendar periods: its trading day, which on an exchange with
// a night session is the next date for the night's bars, else the date the file gives it.
std::vector<std::int32_t> CountingDates(const ImportedBars& imported);

// `yyyymmdd` moved by `count` periods of `unit` (days, months or years; negative goes back). A
// day past the end of the month it lands in becomes that month's last day.
std::int32_t AddCalendar(std::int32_t yyyymmdd, WindowLength::Unit unit, std::int64_t count);

struct WindowBounds {
  std::size_t trainBegin = 0;
  std::size_t testBegin = 0;
  std::size_t testEnd = 0;
};

// The windows over `bars`, in order: every one with a whole training period before it and at
// least one test bar; the last may test on fewer bars than the others. Rolling windows train
// on `train` before their test; anchored ones train from the first bar. Calendar periods start
// on the first bar's date: window k tests on the dates [first + train + k test,
// first + train + (k + 1) test). `dates` holds the date each bar counts on. REQUIRES: the
// dates never fall.
std::vector<WindowBounds> PlanWindows(std::span<const std::int32_t> dates,
                                      const WindowLength& train, const WindowLength& test,
                                      bool anchored);
// The same, counting on the dates the bars carry.
std::vector<WindowBounds> PlanWindows(std::span<const BarRecord> bars, const WindowLength& train,
                                      const WindowLength& test, bool anchored);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_WINDOWS_H_

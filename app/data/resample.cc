/*
 * Folds bars or ticks, which must come in rising order, into coarser bars in one pass that keeps
 * only the last output bar open. ResampleBars first refuses a period finer than the input, then
 * takes one of two paths: days and weeks are keyed by a day number, shorter periods by the day and
 * the start that PeriodOf finds within the sessions. On both paths a new key starts a bar as a
 * copy of the input bar, and an unchanged key merges into the last one, so input out of order
 * would split a period.
 */
#include "app/data/resample.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "app/data/bar_import.h"
#include "app/data/calendar.h"

namespace brindlemoxie::app {
namespace {

constexpr std::int64_t kDay = 86400;

// 93015 becomes 9 * 3600 + 30 * 60 + 15 = 34215; TimeOfDay turns it back.
std::int64_t SecondsOfDay(std::int32_t hhmmss) {
  return hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
}

std::int32_t TimeOfDay(std::int64_t seconds) {
  return static_cast<std::int32_t>(seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60);
}

std::string Clock(std::int64_t seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60));
  return text;
}

// Takes the largest unit that divides evenly: 3600 gives "1h", 5400 gives "90m" and 90 gives
// "90s".
std::string Period(std::int64_t seconds) {
  if (seconds % 3600 == 0) return std::to_string(seconds / 3600) + "h";
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + "m";
  return std::to_string(seconds) + "s";
}

// The most common spacing in seconds between neighbouring bars of one day; 0 if none.
std::int64_t IntradaySpacing(const std::vector<BarRecord>& bars) {
  std::map<std::int64_t, std::int64_t> counts;
  for (std::size_t i = 1; i < bars.size(); ++i) {
    if (bars[i].date != bars[i - 1].date) continue;
    const std::int64_t gap = SecondsOfDay(bars[i].time) - SecondsOfDay(bars[i - 1].time);
    if (gap > 0) ++counts[gap];
  }
  std::int64_t spacing = 0;
  std::int64_t most = 0;
  // The map yields gaps in rising order and only a higher count replaces the choice, so a tie goes
  // to the shorter gap.
  for (const auto& [gap, count] : counts) {
    if (count > most) {
      most = count;
      spacing = gap;
    }
  }
  return spacing;
}

struct Span {
  std::int64_t start;  // seconds after midnight
  std::int64_t end;
};

// The period of `second` (of a day), within the spans of the day; `outside` tells whether it
// lay outside them all and was put into the nearest one.
Span PeriodOf(std::int64_t second, std::int64_t length, const std::vector<Span>& spans,
              bool* outside) {
  // The first span that does not end before `second`, or the last.
  std::size_t i = 0;
  while (i + 1 < spans.size() && spans[i].end <= second) ++i;
  *outside = second < spans[i].start || second >= spans[i].end;
  // With sessions 09:30-11:30 and 13:00-15:00, 12:00 is 30 minutes past the first and 60 before
  // the second, so it goes back to the first. An equal distance stays with the later one.
  if (second < spans[i].start && i > 0 && second - spans[i - 1].end < spans[i].start - second) {
    --i;  // nearer the end of the span before
  }
  const Span& span = spans[i];
  // An end is exclusive, hence the - 1: a moment at or past it lands in the last period. For
  // one-hour periods in 09:00-10:15, 10:05 is 3900 seconds in, 3900 / 3600 is 1, and the period is
  // 10:00 to 10:15, cut off at the session's end.
  second = std::clamp(second, span.start, span.end - 1);
  const std::int64_t start = span.start + (second - span.start) / length * length;
  return {start, std::min(start + length, span.end)};
}

void Merge(const BarRecord& bar, BarRecord* into) {
  into->high = std::max(into->high, bar.high);
  into->low = std::min(into->low, bar.low);
  into->close = bar.close;
  into->volume += bar.volume;
  into->openInterest = bar.openInterest;
}

}  // namespace

bool ResampleBars(const std::vector<BarRecord>& bars, const std::vector<std::int32_t>& tradingDays,
                  const ResampleSettings& settings, std::string_view name,
                  std::vector<BarRecord>* out, std::vector<std::string>* notes,
                  std::string* error) {
  // This would empty the input if `out` were the vector behind `bars`, so they must be different.
  // A refused period leaves `out` empty.
  out->clear();
  const ResamplePeriod& period = settings.period;
  const bool intradayInput = HasTimeOfDay(bars);
  if (!settings.ticks) {
    const std::int32_t inputType = InferBarType(bars);
    const std::int64_t spacing = intradayInput ? IntradaySpacing(bars) : 0;
    // Input without times of day cannot be split within a day. A spacing of 0, when no day has two
    // bars at different times, refuses no intraday period.
    const bool finer = period.days == 0 ? !intradayInput || period.seconds < spacing
                                        : inputType > (period.days == 1 ? 3 : 4);
    if (finer) {
      *error =
          std::string(name) + ": --resample " + period.text + " is finer than the file's " +
          (intradayInput && spacing > 0 ? Period(spacing) : std::string(BarTypeName(inputType))) +
          " bars; resampling only makes bars coarser";
      return false;
    }
  }
  out->reserve(period.days == 0 && period.seconds >= 60 ? bars.size() / 4 : bars.size());

  if (period.days != 0) {
    std::int64_t currentKey = -1;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const std::int32_t day = tradingDays.empty() ? bars[i].date : tradingDays[i];
      const std::int64_t number = DayNumber(day);
      // Weekday counts from Monday as 0, so subtracting it gives every day of a week the number of
      // its Monday: a Wednesday numbered n gives n - 2.
      const std::int64_t key = period.days == 1 ? number : number - Weekday(day);
      if (key != currentKey) {
        currentKey = key;
        out->push_back(bars[i]);
        out->back().date = day;
        out->back().time = 0;
        continue;
      }
      Merge(bars[i], &out->back());
      // An end-stamped week thus carries the date of its last bar, a start-stamped one that of its
      // first.
      if (settings.stamp == BarStamp::kEnd) out->back().date = day;
    }
    return true;
  }

  const std::int64_t length = period.seconds;
  std::vector<Span> spans;
  for (const TradingSession& session : settings.sessions) {
    spans.push_back({std::int64_t{session.start} * 60, std::int64_t{session.end} * 60});
  }
  if (spans.empty()) spans.push_back({0, kDay});
  for (const Span& span : spans) {
    // One-hour periods in 09:00-10:15 leave 4500 % 3600 = 900 seconds, noted as a last bar of
    // 10:00-10:15.
    const std::int64_t left = (span.end - span.start) % length;
    if (left == 0) continue;
    const std::string where = settings.sessions.empty()
                                  ? "the day"
                                  : "the session " + Clock(span.start) + "-" + Clock(span.end);
    notes->push_back(std::string(name) + ": note: " + period.text + " does not divide " + where +
                     " evenly; its last bar is shorter, " + Clock(span.end - left) + "-" +
                     Clock(span.end));
  }
  const bool endStampedInput = !settings.ticks && intradayInput && settings.stamp == BarStamp::kEnd;
  std::int64_t currentDay = -1;
  std::int64_t currentStart = -1;
  std::int64_t outsideCount = 0;
  const BarRecord* firstOutside = nullptr;
  for (const BarRecord& bar : bars) {
    std::int64_t day = DayNumber(bar.date);
    std::int64_t second = SecondsOfDay(bar.time);
    // A bar stamped 10:00 as its end covers time before 10:00, so one second less puts it in the
    // period ending there. A stamp of 00:00 becomes 23:59:59 of the day before.
    if (endStampedInput && --second < 0) {
      second += kDay;
      --day;
    }
    bool outside = false;
    const Span span = PeriodOf(second, length, spans, &outside);
    if (outside && outsideCount++ == 0) firstOutside = &bar;
    if (day == currentDay && span.start == currentStart) {
      Merge(bar, &out->back());
      continue;
    }
    currentDay = day;
    currentStart = span.start;
    BarRecord& made = out->emplace_back(bar);
    const std::int64_t stamp = settings.stamp == BarStamp::kStart ? span.start : span.end;
    // A period ending at midnight has a stamp of 86400, which becomes 00:00 of the next day.
    made.date = DateOfDayNumber(day + stamp / kDay);
    made.time = TimeOfDay(stamp % kDay);
  }
  if (outsideCount > 0) {
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", firstOutside->date / 10000,
                  firstOutside->date / 100 % 100, firstOutside->date % 100,
                  firstOutside->time / 10000, firstOutside->time / 100 % 100,
                  firstOutside->time % 100);
    notes->push_back(std::string(name) + ": note: " + std::to_string(outsideCount) +
                     (outsideCount == 1 ? " row lies" : " rows lie") +
                     " outside the exchange's sessions, the first at " + when +
                     "; each went into the bar of the nearest session");
  }
  return true;
}

}  // namespace brindlemoxie::app

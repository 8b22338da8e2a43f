#include "app/data/bar_type.h"

#include <algorithm>
#include <array>

#include "app/base/platform.h"
#include "app/base/side_by_side.h"
#include "app/data/calendar.h"

namespace brindlemoxie::app {
namespace {

// The votes that the spacing of bars [from, to) and of the bar before `from` cast.
struct SpacingVotes {
  bool sharedSecond = false;            // two bars share a second: the rest is not counted
  std::array<std::int64_t, 7> votes{};  // as InferBarType counts them
};

SpacingVotes CountSpacings(const std::vector<BarRecord>& bars, std::size_t from, std::size_t to) {
  auto secondsOfDay = [](std::int32_t hhmmss) {
    return hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
  };
  SpacingVotes result;
  if (to <= std::max<std::size_t>(from, 1)) return result;
  from = std::max<std::size_t>(from, 1);
  // Bars within a day, in counters of their own: a vote in memory would wait for the last.
  std::int64_t sameDay = 0;
  std::int64_t underAMinute = 0;
  std::int32_t date = bars[from - 1].date;
  std::int32_t time = bars[from - 1].time;
  std::int32_t seconds = secondsOfDay(time);
  for (std::size_t i = from; i < to; ++i) {
    const BarRecord& bar = bars[i];
    const std::int32_t barSeconds = secondsOfDay(bar.time);
    if (bar.date == date) {
      if (bar.time == time) {
        result.sharedSecond = true;
        return result;
      }
      ++sameDay;
      underAMinute += barSeconds - seconds < 60 ? 1 : 0;
    } else {
      const std::int64_t days = DayNumber(bar.date) - DayNumber(date);
      // Two-week bars are week bars; month bars are at least four weeks apart.
      ++result.votes[days <= 4 ? 3 : days <= 20 ? 4 : days <= 45 ? 5 : 6];
      date = bar.date;
    }
    time = bar.time;
    seconds = barSeconds;
  }
  result.votes[1] = underAMinute;
  result.votes[2] = sameDay - underAMinute;
  return result;
}

}  // namespace

std::int32_t InferBarType(const std::vector<BarRecord>& bars) {
  // Votes for seconds, minutes, days, weeks, months and years between neighbouring bars, a long
  // series counted in stretches on several threads.
  constexpr std::size_t kStretch = std::size_t{1} << 18;
  const std::size_t stretches =
      std::clamp<std::size_t>(bars.size() / kStretch, 1, static_cast<std::size_t>(UsableCores()));
  std::vector<SpacingVotes> counts(stretches);
  auto count = [&bars, &counts, stretches](std::size_t i) {
    const std::size_t from = bars.size() / stretches * i;
    const std::size_t to = i + 1 == stretches ? bars.size() : bars.size() / stretches * (i + 1);
    counts[i] = CountSpacings(bars, from, to);
  };
  SideBySide(stretches, count);
  std::array<std::int64_t, 7> votes{};
  for (const SpacingVotes& stretch : counts) {
    if (stretch.sharedSecond) return 0;  // ticks within a second
    for (std::size_t i = 1; i < votes.size(); ++i) votes[i] += stretch.votes[i];
  }
  const std::int64_t intraday = votes[1] + votes[2];
  const std::int64_t dayChanges = votes[3] + votes[4] + votes[5] + votes[6];
  if (intraday == 0 && dayChanges == 0) return bars.empty() || bars.front().time == 0 ? 3 : 2;
  // Bars within a day outnumber the nights between them in any intraday file.
  if (intraday >= dayChanges) return votes[1] > votes[2] ? 1 : 2;
  return static_cast<std::int32_t>(std::max_element(votes.begin() + 3, votes.end()) -
                                   votes.begin());
}

bool HasTimeOfDay(const std::vector<BarRecord>& bars) {
  return std::any_of(bars.begin(), bars.end(), [](const BarRecord& bar) { return bar.time != 0; });
}

std::string_view BarTypeName(std::int32_t code) {
  constexpr std::string_view kNames[] = {"tick", "second", "minute", "day",
                                         "week", "month",  "year"};
  if (code < 0 || code > 6) return "unknown";
  return kNames[code];
}

}  // namespace brindlemoxie::app

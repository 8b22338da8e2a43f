// The dates and times of a bar file as its rows write them.
#ifndef BRINDLEMOXIE_APP_DATA_STAMP_TEXT_H_
#define BRINDLEMOXIE_APP_DATA_STAMP_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brindlemoxie::app {

// How a file writes its dates, settled on its first row.
enum class DateForm {
  kYearFirst,  // 2006-01-02, 2006/01/02, 20060102
  kDayFirst,   // 02/01/2006, 02/01/06
  kMonthFirst,
  kFormat,  // as --date-format says
  kEpochSeconds,
  kEpochMillis,
};

// A moment as a row writes it.
struct Stamp {
  std::int32_t date = 0;
  std::int32_t time = 0;
  std::int32_t millis = 0;
  bool hasOffset = false;  // `Z` or `+08:00` after the time
  std::int32_t offsetMinutes = 0;
  std::int64_t epochSeconds = -1;  // the moment, for an epoch time
};

// Orders stamps to the millisecond.
inline std::int64_t StampKey(std::int32_t date, std::int32_t time, std::int32_t millis) {
  return (std::int64_t{date} * 1000000 + time) * 1000 + millis;
}

// Whether a StampKey is of a date alone, without a time of day.
inline bool IsDayStamp(std::int64_t key) { return key % 1000000000 == 0; }

// Reads exactly `count` digits.
inline bool ReadDigits(std::string_view text, std::size_t count, std::int32_t* value) {
  if (text.size() < count) return false;
  std::int32_t v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

bool AllDigits(std::string_view text);

// A year-first date at the start of `text`; `rest` is what follows it.
bool ParseDatePrefix(std::string_view text, std::int32_t* yyyymmdd, std::string_view* rest);

// HH:MM, HH:MM:SS or HH:MM:SS with a fraction of a second, of which milliseconds are kept.
bool ParseTime(std::string_view text, std::int32_t* hhmmss, std::int32_t* millis = nullptr);

// Whether the whole numbers of a time column are HHMM ("0901", "901"), as the first row's
// settles it: three or four digits. Else they are HHMMSS ("090130", "90130", "0").
bool AreWholeMinutes(std::string_view firstTime);

// A time field of a column of its own: as ParseTime reads it, a fraction 0.HHMM[SS] as the
// host writes times ("0.0901", "0.090130", "0.15" for 15:00), or a whole number, HHMM where
// `wholeMinutes` and HHMMSS otherwise.
bool ParseTimeField(std::string_view text, bool wholeMinutes, std::int32_t* hhmmss,
                    std::int32_t* millis);

// A date with the day and the month first in either order, and a four- or two-digit year.
// `first` and `second` are the numbers before the year, in the order written.
bool SplitShortDate(std::string_view text, std::int32_t* first, std::int32_t* second,
                    std::int32_t* year, std::string_view* rest);

// The form of a date field: epoch seconds or milliseconds, a short date (day or month first:
// the file settles which) or a year-first date.
DateForm FormOf(std::string_view field);

// `Z`, `+08:00`, `-0500` or `+08` at the end of a time; `time` loses it.
bool CutOffset(std::string_view* time, Stamp* stamp);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_STAMP_TEXT_H_

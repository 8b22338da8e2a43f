/*
 * Reads dates, times and offsets from text, reporting a misfit by returning false. A stamp is
 * taken apart from the front: ParseDatePrefix or SplitShortDate takes the date and hands back the
 * rest, CutOffset removes a zone offset from the end of that, and ParseTime reads what remains.
 * The order matters, because ParseTime accepts nothing after the time and CutOffset would take a
 * date's dash for a sign.
 */
#include "app/data/stamp_text.h"

#include <algorithm>

#include "app/base/csv_lexer.h"
#include "app/data/calendar.h"
#include "app/data/import_options.h"

namespace brindlemoxie::app {

namespace {

// Reads one or two digits; returns how many were read, 0 for none.
std::size_t ReadOneOrTwoDigits(std::string_view text, std::int32_t* value) {
  // Two digits go first, or "12" would be read as 1 with a 2 left over.
  if (ReadDigits(text, 2, value)) return 2;
  if (ReadDigits(text, 1, value)) return 1;
  return 0;
}

}  // namespace

// Takes "2024/1/5 09:30" as 20240105 with " 09:30" as the rest, and "20240105" without separators.
// The outputs are written only on success.
bool ParseDatePrefix(std::string_view text, std::int32_t* yyyymmdd, std::string_view* rest) {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  if (!ReadDigits(text, 4, &year)) return false;
  std::size_t pos = 4;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '/')) {
    const char separator = text[pos++];
    const std::size_t monthDigits = ReadOneOrTwoDigits(text.substr(pos), &month);
    if (monthDigits == 0) return false;
    pos += monthDigits;
    // Both separators must be the same, so "2024-01/05" is refused.
    if (pos >= text.size() || text[pos] != separator) return false;
    ++pos;
    const std::size_t dayDigits = ReadOneOrTwoDigits(text.substr(pos), &day);
    if (dayDigits == 0) return false;
    pos += dayDigits;
  } else {
    // The order of the two reads matters: substr(6) is reached only once two month digits are
    // known to be there, and substr past the end of a view throws.
    if (!ReadDigits(text.substr(4), 2, &month) || !ReadDigits(text.substr(6), 2, &day)) {
      return false;
    }
    pos = 8;
  }
  if (!IsValidDate(year, month, day)) return false;
  *yyyymmdd = year * 10000 + month * 100 + day;
  *rest = text.substr(pos);
  return true;
}

// Takes H:MM or HH:MM, with optional seconds and a fraction after them. "9:05:03.25" gives 90503
// and 250 milliseconds.
bool ParseTime(std::string_view text, std::int32_t* hhmmss, std::int32_t* millis) {
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  std::int32_t thousandths = 0;
  const std::size_t hourDigits = ReadOneOrTwoDigits(text, &hour);
  if (hourDigits == 0) return false;
  text.remove_prefix(hourDigits);
  if (text.empty() || text.front() != ':' || !ReadDigits(text.substr(1), 2, &minute)) return false;
  text.remove_prefix(3);
  if (!text.empty()) {
    if (text.front() != ':' || text.size() < 3 || !ReadDigits(text.substr(1), 2, &second)) {
      return false;
    }
    text.remove_prefix(3);
    if (!text.empty()) {
      if (text.front() != '.' || text.size() < 2) return false;
      for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        // Digits beyond the third are checked but dropped, so the fraction is cut and not rounded.
        if (i <= 3) thousandths = thousandths * 10 + (text[i] - '0');
      }
      // Scales a short fraction up to thousandths; the size includes the dot, so ".5" is
      // multiplied by ten twice and gives 500.
      for (std::size_t i = text.size(); i <= 3; ++i) thousandths *= 10;
    }
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  *hhmmss = hour * 10000 + minute * 100 + second;
  if (millis != nullptr) *millis = thousandths;
  return true;
}

// Three or four digits mean HMM or HHMM, as in "930"; five or six, as in "93000", carry seconds.
bool AreWholeMinutes(std::string_view firstTime) {
  return AllDigits(firstTime) && firstTime.size() >= 3 && firstTime.size() <= 4;
}

// Text with a colon goes to ParseTime; the rest is bare digits or a decimal fraction. `millis`
// must not be null here, unlike in ParseTime, as the other forms set it to 0.
bool ParseTimeField(std::string_view text, bool wholeMinutes, std::int32_t* hhmmss,
                    std::int32_t* millis) {
  if (text.find(':') != std::string_view::npos) return ParseTime(text, hhmmss, millis);
  std::int32_t value = 0;
  if (AllDigits(text)) {
    if (text.size() > (wholeMinutes ? 4u : 6u) || !ReadDigits(text, text.size(), &value)) {
      return false;
    }
    // Brings HHMM to HHMMSS: 930 becomes 93000.
    if (wholeMinutes) value *= 100;
  } else {
    // 0.HHMMSS, its trailing zeros left out as a number's are.
    if (text.starts_with('0')) text.remove_prefix(1);
    if (text.empty() || text.front() != '.') return false;
    text.remove_prefix(1);
    if (text.empty() || text.size() > 6 || !ReadDigits(text, text.size(), &value)) {
      return false;
    }
    // Puts back the zeros the number lost: "0.0935" reads as 935 and becomes 93500, which is
    // 09:35:00.
    for (std::size_t i = text.size(); i < 6; ++i) value *= 10;
  }
  if (value / 10000 > 23 || value / 100 % 100 > 59 || value % 100 > 59) return false;
  *hhmmss = value;
  *millis = 0;
  return true;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns the first two numbers in the order of the text and without a range check, because the
// text alone does not say which is the day.
bool SplitShortDate(std::string_view text, std::int32_t* first, std::int32_t* second,
                    std::int32_t* year, std::string_view* rest) {
  std::size_t pos = ReadOneOrTwoDigits(text, first);
  if (pos == 0 || pos >= text.size()) return false;
  const char separator = text[pos];
  if (separator != '/' && separator != '-' && separator != '.') return false;
  const std::size_t secondDigits = ReadOneOrTwoDigits(text.substr(pos + 1), second);
  if (secondDigits == 0) return false;
  pos += 1 + secondDigits;
  if (pos >= text.size() || text[pos] != separator) return false;
  ++pos;
  // Four digits are tried before two, or "2024" would be cut to 20.
  if (ReadDigits(text.substr(pos), 4, year)) {
    pos += 4;
  } else if (ReadDigits(text.substr(pos), 2, year)) {
    *year = FullYear(*year);
    pos += 2;
  } else {
    return false;
  }
  // Refuses a year of three digits, as in "5/1/202", where two were read and one is left.
  if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return false;
  *rest = text.substr(pos);
  return true;
}

// Nine to eleven digits count as epoch seconds and twelve or more as milliseconds. Eight digits
// fall through to year first, as does all text that fits no other form.
DateForm FormOf(std::string_view field) {
  if (AllDigits(field) && field.size() >= 9) {
    return field.size() >= 12 ? DateForm::kEpochMillis : DateForm::kEpochSeconds;
  }
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t year = 0;
  std::string_view rest;
  if (SplitShortDate(field, &first, &second, &year, &rest)) {
    return DateForm::kDayFirst;  // or month first: the file settles it
  }
  return DateForm::kYearFirst;
}

// "09:30:00+08:00" leaves "09:30:00" and an offset of 480 minutes. Text without an offset succeeds
// unchanged, and a malformed offset returns false with both arguments untouched.
bool CutOffset(std::string_view* time, Stamp* stamp) {
  std::string_view text = *time;
  if (!text.empty() && text.back() == 'Z') {
    stamp->hasOffset = true;
    *time = TrimLine(text.substr(0, text.size() - 1));
    return true;
  }
  const std::size_t sign = text.find_last_of("+-");
  if (sign == std::string_view::npos) return true;
  std::string_view offset = text.substr(sign + 1);
  std::int32_t hours = 0;
  std::int32_t minutes = 0;
  if (!ReadDigits(offset, 2, &hours)) return false;
  offset.remove_prefix(2);
  if (!offset.empty() && offset.front() == ':') offset.remove_prefix(1);
  if (!offset.empty() && (offset.size() != 2 || !ReadDigits(offset, 2, &minutes))) return false;
  if (hours > 23 || minutes > 59) return false;
  stamp->hasOffset = true;
  // The sign covers the minutes too, so "-05:30" gives -330.
  stamp->offsetMinutes = (text[sign] == '-' ? -1 : 1) * (hours * 60 + minutes);
  *time = TrimLine(text.substr(0, sign));
  return true;
}

}  // namespace brindlemoxie::app

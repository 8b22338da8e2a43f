/*
 * Turns the textual import options into checked values. DateFormat::Parse compiles a format once
 * into a list of items, and DateFormat::Read walks that list along a date string, keeping a
 * position that each item moves on. ParseResamplePeriod splits a count from its one-letter unit.
 * CheckImportOptions runs the parsers just for their verdict and drops what they produce.
 */
#include "app/data/import_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

#include "app/data/calendar.h"
#include "app/data/time_zone.h"

namespace brindlemoxie::app {
namespace {

// Reads `min` to `max` digits; returns how many were read, 0 for too few.
std::size_t ReadNumber(std::string_view text, std::size_t min, std::size_t max,
                       std::int32_t* value) {
  // Takes as many digits as it can up to `max`, so fields with nothing between them need their
  // full width: under %d%m%Y, "5032024" reads as day 50, month 32, and then fails on the three
  // digits left for the year. `*value` is written only on success.
  std::size_t n = 0;
  std::int32_t v = 0;
  while (n < max && n < text.size() && text[n] >= '0' && text[n] <= '9') {
    v = v * 10 + (text[n] - '0');
    ++n;
  }
  if (n < min) return 0;
  *value = v;
  return n;
}

}  // namespace

bool DateFormat::Parse(std::string_view format, DateFormat* out, std::string* error) {
  constexpr std::pair<char, Field> kCodes[] = {
      {'d', Field::kDay}, {'m', Field::kMonth}, {'Y', Field::kYear}, {'y', Field::kShortYear}};
  out->items_.clear();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out->items_.push_back({Field::kLiteral, format[i]});
      continue;
    }
    // A '%' that ends the format yields '\0', which matches no code and so fails like an unknown
    // letter. "%%" is refused too, so a format can't hold a literal '%'.
    const char code = i + 1 < format.size() ? format[++i] : '\0';
    const auto* known = std::find_if(std::begin(kCodes), std::end(kCodes),
                                     [code](const auto& entry) { return entry.first == code; });
    if (known == std::end(kCodes)) {
      *error = "--date-format '" + std::string(format) +
               "': only %d, %m, %Y and %y are read (the time after the date is read as "
               "HH:MM:SS by itself)";
      return false;
    }
    out->items_.push_back({known->second, 0});
  }
  auto has = [out](Field one, Field other) {
    return std::any_of(out->items_.begin(), out->items_.end(),
                       [&](const Item& item) { return item.field == one || item.field == other; });
  };
  // Naming the same field twice asks for that one alone; either form of year will do.
  if (!has(Field::kDay, Field::kDay) || !has(Field::kMonth, Field::kMonth) ||
      !has(Field::kYear, Field::kShortYear)) {
    *error = "--date-format '" + std::string(format) + "' needs a day (%d), a month (%m) and a " +
             "year (%Y or %y)";
    return false;
  }
  return true;
}

// With %d/%m/%y, "03/02/24 09:30" gives 20240203 and leaves " 09:30" in `rest`. Both outputs are
// written only once the date has proved valid.
bool DateFormat::Read(std::string_view text, std::int32_t* yyyymmdd, std::string_view* rest) const {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::size_t pos = 0;
  for (const Item& item : items_) {
    const std::string_view at = text.substr(pos);
    std::size_t n = 0;
    switch (item.field) {
      case Field::kLiteral:
        if (at.empty() || at.front() != item.literal) return false;
        n = 1;
        break;
      case Field::kDay:
        n = ReadNumber(at, 1, 2, &day);
        break;
      case Field::kMonth:
        n = ReadNumber(at, 1, 2, &month);
        break;
      case Field::kYear:
        n = ReadNumber(at, 4, 4, &year);
        break;
      case Field::kShortYear:
        n = ReadNumber(at, 2, 2, &year);
        year = FullYear(year);
        break;
    }
    if (n == 0) return false;
    pos += n;
  }
  if (!IsValidDate(year, month, day)) return false;
  *yyyymmdd = year * 10000 + month * 100 + day;
  *rest = text.substr(pos);
  return true;
}

bool ParseResamplePeriod(std::string_view text, ResamplePeriod* period, std::string* error) {
  *period = ResamplePeriod{};
  period->text = std::string(text);
  std::int64_t count = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  // from_chars accepts a minus sign, so `count > 0` is what refuses "-5m" as well as "0m".
  const bool read = ec == std::errc() && end != text.data() && unit.size() == 1 && count > 0;
  if (read && (unit == "s" || unit == "m" || unit == "h")) {
    period->seconds = count * (unit == "s" ? 1 : unit == "m" ? 60 : 3600);
    // 24h is 86400 seconds and passes; 25h is 90000 and falls through to the error.
    if (period->seconds <= 86400) return true;
  } else if (read && count == 1 && (unit == "d" || unit == "w")) {
    period->days = unit == "d" ? 1 : 7;
    return true;
  }
  *error = "--resample '" + std::string(text) +
           "' is not a period: give seconds, minutes or hours up to a day (10s, 1m, 5m, 15m, "
           "1h), 1d or 1w";
  return false;
}

bool CheckImportOptions(const ImportOptions& options, std::string* error) {
  if (!options.resample.empty()) {
    ResamplePeriod period;
    if (!ParseResamplePeriod(options.resample, &period, error)) return false;
  }
  // An empty option means it was not given, so there is nothing to check.
  if (!options.dateFormat.empty()) {
    DateFormat format;
    if (!DateFormat::Parse(options.dateFormat, &format, error)) return false;
  }
  if (!options.timeZone.empty()) {
    TimeZone zone;
    if (!TimeZone::Find(options.timeZone, &zone, error)) return false;
  }
  return true;
}

}  // namespace brindlemoxie::app

/*
 * Names the columns of a bar file without a header by elimination. ShapeOfRows takes the form of
 * the first stamp and the number of fields in the first line, lists the layouts these allow, and
 * drops each one that a later row contradicts. One layout left gives the names, two left give a
 * text offering both, and none leaves the shape empty. LooksLikeData is the separate test of
 * whether a first line is data at all, and shares the reading of stamps.
 */
#include "app/data/row_shape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/base/csv_lexer.h"
#include "app/data/stamp_text.h"

namespace brindlemoxie::app {
namespace {

// Rows enough to tell a time from an open interest by the prices beside them.
constexpr int kRowsLookedAt = 200;

enum class StampShape { kNone, kDate, kDateTime };

// Tries the given format, then epoch digits, then a year-first date, then a short one. Only the
// shape counts, so the values read on the way are dropped, and a short date's day and month are
// not checked for range.
StampShape ShapeOfStamp(std::string_view field, const DateFormat& format) {
  std::int32_t date = 0;
  std::string_view rest;
  bool read = !format.empty() && format.Read(field, &date, &rest);
  // Eight digits are left for ParseDatePrefix as YYYYMMDD. Longer runs must be caught before it,
  // as 1712121200 could otherwise pass for a date in 1712 with "00" left over.
  if (!read && AllDigits(field) && field.size() >= 9 && field.size() <= 16) {
    return StampShape::kDateTime;  // epoch seconds or milliseconds
  }
  if (!read) read = ParseDatePrefix(field, &date, &rest);
  std::int32_t first = 0;
  std::int32_t second = 0;
  if (!read) read = SplitShortDate(field, &first, &second, &date, &rest);
  if (!read) return StampShape::kNone;
  if (rest.empty()) return StampShape::kDate;
  std::int32_t time = 0;
  if (rest.front() != ' ' && rest.front() != 'T') return StampShape::kNone;
  std::string_view clock = TrimLine(rest.substr(1));
  Stamp stamp;
  // The offset has to go first, because ParseTime refuses text after the time, such as "+08:00" or
  // "Z".
  return CutOffset(&clock, &stamp) && ParseTime(clock, &time) ? StampShape::kDateTime
                                                              : StampShape::kNone;
}

bool IsNumber(std::string_view field) {
  double value = 0;
  return ReadNumber(field, &value) == NumberText::kNumber;
}

// Whether `fields` are a row of `names`: numbers where prices, volume and open interest stand,
// a time where a time does, and the open and close within the low and the high.
bool Fits(const std::vector<std::string_view>& fields, const std::vector<std::string_view>& names,
          bool wholeMinutes) {
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  // Starts after the stamp, which is not read again here. `fields` must be as long as `names`.
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (names[i] == "time") {
      std::int32_t time = 0;
      std::int32_t millis = 0;
      if (!ParseTimeField(fields[i], wholeMinutes, &time, &millis)) return false;
      continue;
    }
    double value = 0;
    if (ReadNumber(fields[i], &value) != NumberText::kNumber) return false;
    if (names[i] == "open") open = value;
    if (names[i] == "high") high = value;
    if (names[i] == "low") low = value;
    if (names[i] == "close") close = value;
  }
  // This order of prices is what exposes a time taken for an open, since it shifts every price by
  // one column.
  return low <= high && open >= low && open <= high && close >= low && close <= high;
}

std::string Joined(const std::vector<std::string_view>& names) {
  std::string text;
  for (const std::string_view name : names) text.append(text.empty() ? "" : ",").append(name);
  return text;
}

}  // namespace

// When the first field is no date, at least two others are required and all of them must read as
// numbers or times, which ordinary column names do not.
bool LooksLikeData(const std::vector<std::string_view>& fields, const DateFormat& format) {
  if (fields.empty()) return false;
  if (ShapeOfStamp(TrimLine(fields.front()), format) != StampShape::kNone) return true;
  return fields.size() >= 3 && std::all_of(fields.begin() + 1, fields.end(), [](auto field) {
           std::int32_t time = 0;
           return IsNumber(TrimLine(field)) || ParseTime(TrimLine(field), &time);
         });
}

RowShape ShapeOfRows(std::string_view rows, char delimiter, const DateFormat& format) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  SplitFields(NextLine(rows, &pos), delimiter, &fields);
  // The first line alone fixes the stamp's form and the field count for the whole file.
  const StampShape stamp = fields.empty() ? StampShape::kNone : ShapeOfStamp(fields[0], format);
  using Names = std::vector<std::string_view>;
  std::vector<Names> candidates;
  const std::size_t count = fields.size();
  if (stamp == StampShape::kDateTime) {
    if (count == 6) candidates = {{"datetime", "open", "high", "low", "close", "volume"}};
    if (count == 7) candidates = {{"datetime", "open", "high", "low", "close", "volume", "oi"}};
  } else if (stamp == StampShape::kDate) {
    // Seven fields after a bare date are the one case with two layouts. The row
    // 2024-01-05,0905,3800,3810,3795,3805,1200 read with open interest has open 905, high 3800 and
    // low 3810, so that layout goes. Read with a time it is 09:05 with prices in order, and stays.
    const Names withTime = {"date", "time", "open", "high", "low", "close", "volume"};
    const Names withInterest = {"date", "open", "high", "low", "close", "volume", "oi"};
    if (count == 6) candidates = {{"date", "open", "high", "low", "close", "volume"}};
    if (count == 7) candidates = {withTime, withInterest};
    if (count == 8) candidates = {{"date", "time", "open", "high", "low", "close", "volume", "oi"}};
  }
  // Settled once from the first row, since "1000" alone could be 10:00 or 00:10:00.
  const bool wholeMinutes = count >= 2 && AreWholeMinutes(fields[1]);
  // Each candidate must fit every row looked at; rows of another length are left to the reading.
  pos = 0;
  // Reads from the first line again, so that row is tested too. Blank lines do not count towards
  // the limit, but rows of another length do.
  for (int looked = 0; looked < kRowsLookedAt && pos < rows.size() && !candidates.empty();) {
    const std::string_view line = NextLine(rows, &pos);
    if (TrimLine(line).empty()) continue;
    SplitFields(line, delimiter, &fields);
    ++looked;
    // Must come before Fits, which indexes the fields by the layout's columns.
    if (fields.size() != count) continue;
    std::erase_if(candidates,
                  [&](const auto& names) { return !Fits(fields, names, wholeMinutes); });
  }
  RowShape shape;
  // The names are views of string literals, so they stay valid after `rows` is gone.
  if (candidates.size() == 1) shape.names = candidates.front();
  if (candidates.size() == 2) {
    shape.choices = Joined(candidates[0]) + " or --columns " + Joined(candidates[1]);
  }
  return shape;
}

}  // namespace brindlemoxie::app

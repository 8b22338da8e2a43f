#include "app/data/bar_import.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/base/background_release.h"
#include "app/base/platform.h"
#include "app/base/side_by_side.h"
#include "app/data/calendar.h"
#include "app/data/resample.h"
#include "app/data/time_zone.h"
#include "app/data/trading_day.h"

namespace brindlemoxie::app {
namespace {

enum Column {
  kDate,
  kDateTime,
  kTime,
  kOpen,
  kHigh,
  kLow,
  kClose,
  kVolume,
  kOpenInterest,
  kPrice,
  kBid,
  kAsk
};
constexpr int kColumnCount = 12;

struct ColumnName {
  Column column;
  std::string_view name;  // lower case
};

constexpr ColumnName kColumnNames[] = {
    {kDate, "date"},
    {kDateTime, "datetime"},
    {kDateTime, "date time"},
    {kDateTime, "date_time"},
    {kDateTime, "timestamp"},
    {kTime, "time"},
    {kOpen, "open"},
    {kHigh, "high"},
    {kLow, "low"},
    {kClose, "close"},
    {kVolume, "volume"},
    {kVolume, "vol"},
    {kOpenInterest, "openinterest"},
    {kOpenInterest, "open interest"},
    {kOpenInterest, "open_interest"},
    {kOpenInterest, "oi"},
    {kPrice, "price"},
    {kPrice, "last"},
    {kBid, "bid"},
    {kAsk, "ask"},
    {kAsk, "offer"},
};

// How messages name the columns.
constexpr std::string_view kColumnLabels[kColumnCount] = {
    "date",  "datetime", "time",          "open",  "high", "low",
    "close", "volume",   "open interest", "price", "bid",  "ask"};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The line that starts at `*pos`, without its line end; moves `*pos` past it.
std::string_view NextLine(std::string_view text, std::size_t* pos) {
  std::size_t end = text.find('\n', *pos);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view line = text.substr(*pos, end - *pos);
  *pos = end + 1;
  return line;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Splits one line at its delimiters (commas, semicolons or tabs) into `fields`, views into the
// line. A field in double quotes may hold delimiters; its quotes are dropped (an inner doubled
// quote stays doubled: no column the importer reads can hold one).
void SplitFields(std::string_view line, char delimiter, std::vector<std::string_view>* fields) {
  fields->clear();
  std::size_t pos = 0;
  while (true) {
    std::size_t start = pos;
    while (start < line.size() && line[start] != delimiter && IsBlank(line[start])) ++start;
    std::size_t comma;
    if (start < line.size() && line[start] == '"') {
      std::size_t close = start + 1;
      while ((close = line.find('"', close)) != std::string_view::npos && close + 1 < line.size() &&
             line[close + 1] == '"') {
        close += 2;
      }
      if (close == std::string_view::npos) {
        fields->push_back(line.substr(start + 1));
        return;
      }
      fields->push_back(line.substr(start + 1, close - start - 1));
      comma = line.find(delimiter, close + 1);
    } else {
      comma = line.find(delimiter, pos);
      fields->push_back(
          Trim(line.substr(pos, comma == std::string_view::npos ? line.npos : comma - pos)));
    }
    if (comma == std::string_view::npos) return;
    pos = comma + 1;
  }
}

// Reads exactly `count` digits.
bool ReadDigits(std::string_view text, std::size_t count, std::int32_t* value) {
  if (text.size() < count) return false;
  std::int32_t v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

// Reads one or two digits; returns how many were read, 0 for none.
std::size_t ReadOneOrTwoDigits(std::string_view text, std::int32_t* value) {
  if (ReadDigits(text, 2, value)) return 2;
  if (ReadDigits(text, 1, value)) return 1;
  return 0;
}

// A date at the start of `text`; `rest` is what follows it.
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
    if (pos >= text.size() || text[pos] != separator) return false;
    ++pos;
    const std::size_t dayDigits = ReadOneOrTwoDigits(text.substr(pos), &day);
    if (dayDigits == 0) return false;
    pos += dayDigits;
  } else {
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

// HH:MM, HH:MM:SS or HH:MM:SS with a fraction of a second, of which milliseconds are kept.
bool ParseTime(std::string_view text, std::int32_t* hhmmss, std::int32_t* millis = nullptr) {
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
        if (i <= 3) thousandths = thousandths * 10 + (text[i] - '0');
      }
      for (std::size_t i = text.size(); i <= 3; ++i) thousandths *= 10;
    }
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  *hhmmss = hour * 10000 + minute * 100 + second;
  if (millis != nullptr) *millis = thousandths;
  return true;
}

// How the file writes its dates, settled on its first row.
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
std::int64_t StampKey(std::int32_t date, std::int32_t time, std::int32_t millis) {
  return (std::int64_t{date} * 1000000 + time) * 1000 + millis;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A date with the day and the month first in either order, and a four- or two-digit year.
// `first` and `second` are the numbers before the year, in the order written.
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
  if (ReadDigits(text.substr(pos), 4, year)) {
    pos += 4;
  } else if (ReadDigits(text.substr(pos), 2, year)) {
    *year = FullYear(*year);
    pos += 2;
  } else {
    return false;
  }
  if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return false;
  *rest = text.substr(pos);
  return true;
}

// The form of a date field that is not a year-first date.
bool IsShortDate(std::string_view text) {
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t y = 0;
  std::string_view rest;
  return SplitShortDate(text, &a, &b, &y, &rest);
}

DateForm FormOf(std::string_view field) {
  if (AllDigits(field) && field.size() >= 9) {
    return field.size() >= 12 ? DateForm::kEpochMillis : DateForm::kEpochSeconds;
  }
  if (IsShortDate(field)) return DateForm::kDayFirst;  // or month first: the file settles it
  return DateForm::kYearFirst;
}

// `Z`, `+08:00`, `-0500` or `+08` at the end of a time; `time` loses it.
bool CutOffset(std::string_view* time, Stamp* stamp) {
  std::string_view text = *time;
  if (!text.empty() && text.back() == 'Z') {
    stamp->hasOffset = true;
    *time = Trim(text.substr(0, text.size() - 1));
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
  stamp->offsetMinutes = (text[sign] == '-' ? -1 : 1) * (hours * 60 + minutes);
  *time = Trim(text.substr(0, sign));
  return true;
}

std::string_view TickPriceName(TickPrice price) {
  constexpr std::string_view kNames[] = {"last", "last", "bid", "ask", "mid"};
  return kNames[static_cast<int>(price)];
}

enum class NumberStatus { kOk, kEmpty, kUnreadable, kNotFinite };

// A plain decimal of at most 15 digits, as bar files hold prices: its digits are an exact
// integer and the power of ten an exact double, so one division rounds correctly, to the same
// double as from_chars, at a fraction of its cost. False for anything else.
bool ParseShortDecimal(std::string_view text, double* value) {
  constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) ++i;
  std::uint64_t digits = 0;
  int count = 0;
  int decimals = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  double number = static_cast<double>(digits);
  if (decimals > 0) number /= kPowersOfTen[decimals];
  *value = negative ? -number : number;
  return true;
}

NumberStatus ParseNumber(std::string_view text, double* value) {
  if (text.empty()) return NumberStatus::kEmpty;
  if (text.front() == '+') text.remove_prefix(1);
  if (ParseShortDecimal(text, value)) return NumberStatus::kOk;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, *value);
  if (result.ec == std::errc::result_out_of_range) return NumberStatus::kNotFinite;
  if (result.ec != std::errc() || result.ptr != end) return NumberStatus::kUnreadable;
  if (!std::isfinite(*value)) return NumberStatus::kNotFinite;
  return NumberStatus::kOk;
}

// What reading one piece of the rows found. A piece starts on a line of its own, after a row.
struct Piece {
  std::string_view text;
  std::int64_t firstLine = 0;  // the line number of the piece's first line
  std::int64_t lineCount = 0;
  std::size_t room = 0;      // the most rows the piece can hold: one a line
  std::size_t firstBar = 0;  // where the piece's bars start in the result
  std::size_t barCount = 0;
  std::string error;               // the first error in the piece, with its line; empty if none
  std::int64_t errorLine = 0;      // 0 if none
  std::int64_t firstRowLine = 0;   // 0 if the piece has no row
  std::string firstRowWhen;        // the first row's date (and time) as written
  std::int64_t trailingBlank = 0;  // the first blank line after the piece's last row, 0 if none
  std::int64_t firstStamp = 0;     // StampKey of the first and the last row read
  std::int64_t lastStamp = -1;
};

// The reading options, checked.
struct ReadSettings {
  DateFormat format;  // empty: the file settles its dates' form
  const TimeZone* zone = nullptr;
  std::string zoneName;
  TickPrice price = TickPrice::kDefault;
};

class Parser {
 public:
  Parser(std::string_view name, std::string* error, const ReadSettings& settings)
      : name_(name), error_(error), settings_(&settings) {}

  // `pieces`: how many pieces the rows after the first are read in, 0 to choose by size.
  bool Parse(std::string_view text, ImportedBars* out, unsigned pieces);
  bool ticks() const { return ticks_; }
  bool volumes() const { return position_[kVolume] >= 0; }

 private:
  // Reads the rows of `piece` with the layout settled, as if a row came just before it, into
  // `bars`, which has the piece's room.
  void ReadPiece(Piece* piece, BarRecord* bars) const;
  // Reads the pieces on threads, each straight into its place in `out`.
  void ReadPieces(std::vector<Piece>& pieces, std::int64_t firstLine, ImportedBars* out) const;
  // Joins the pieces in order, checking what only neighbours can tell.
  bool Join(std::vector<Piece>& pieces, std::int64_t blankBefore, ImportedBars* out);

  bool Fail(std::int64_t line, std::string_view message) {
    if (error_ != nullptr) {
      error_->assign(name_).append(":").append(std::to_string(line)).append(": ").append(message);
    }
    return false;
  }
  bool ReadHeader(std::string_view line);
  // Settles on the ticks' price column, or fails naming the choices the file leaves.
  bool SettleTickPrice();
  // The --price choices that the header's columns allow, but `except`.
  std::string PriceChoices(TickPrice except) const;
  // Settles, on the first row, whether the rows carry a time field that the header lacks, and
  // how the dates are written; `rows` are the lines from the first row on.
  bool SettleLayout(std::int64_t lineNumber, std::string_view rows, ImportedBars* out);
  // Day first or month first, as the dates of `rows` settle it; two-digit numbers above 12
  // show the day.
  bool SettleDateOrder(std::int64_t lineNumber, std::string_view rows, ImportedBars* out);
  bool ReadStamp(std::string_view field, bool timeAllowed, Stamp* stamp) const;
  // The bar's date and time in the time zone asked for.
  void PlaceStamp(const Stamp& stamp, BarRecord* bar) const;
  bool ReadRow(std::int64_t lineNumber, BarRecord* bar);
  bool ReadTickPrice(std::int64_t lineNumber, double* value);
  // The number in the column at `position`, by default the column's own; `column` names it.
  bool ReadPrice(std::int64_t lineNumber, Column column, double* value, int position = -1);
  // The row's date, and its time when a column of its own, as written.
  std::string WrittenStamp() const;
  // "is not later than the bar before it", or for ticks "is earlier than the tick before it".
  std::string NotRisingMessage(const std::string& when, const BarRecord& bar) const;

  std::string_view name_;
  std::string* error_;
  const ReadSettings* settings_;
  char delimiter_ = ',';
  DateForm dateForm_ = DateForm::kYearFirst;
  std::string firstDate_;  // the first row's date field, as written
  bool ticks_ = false;
  TickPrice tickPrice_ = TickPrice::kLast;
  int lastColumn_ = -1;  // the ticks' last price: a price, last or close column
  std::string duplicateTickColumn_;
  std::vector<std::string_view> header_;
  std::vector<std::string_view> fields_;
  std::array<int, kColumnCount> position_{};
  std::size_t fieldCount_ = 0;
  int dateColumn_ = -1;  // the date column, or the combined date-and-time column
  bool layoutSettled_ = false;
  std::int64_t previousStamp_ = -1;
};

bool Parser::ReadHeader(std::string_view line) {
  position_.fill(-1);
  // The delimiter is the one of comma, semicolon and tab that the header holds most of.
  std::size_t most = 0;
  for (const char candidate : {',', ';', '\t'}) {
    const auto count = static_cast<std::size_t>(std::count(line.begin(), line.end(), candidate));
    if (count > most) {
      most = count;
      delimiter_ = candidate;
    }
  }
  SplitFields(line, delimiter_, &header_);
  for (std::size_t i = 0; i < header_.size(); ++i) {
    const std::string_view field = Trim(header_[i]);
    for (const ColumnName& known : kColumnNames) {
      if (!EqualsIgnoringCase(field, known.name)) continue;
      if (position_[known.column] >= 0) {
        // Columns that only ticks are read from may repeat in a file of bars.
        if (known.column < kPrice) return Fail(1, "duplicate column '" + std::string(field) + "'");
        if (duplicateTickColumn_.empty()) duplicateTickColumn_ = field;
        continue;
      }
      position_[known.column] = static_cast<int>(i);
    }
  }
  dateColumn_ = position_[kDate] >= 0 ? position_[kDate] : position_[kDateTime];
  if (dateColumn_ < 0 && position_[kTime] >= 0) {
    // A lone time column holds whole stamps, as charting sites export epoch times.
    dateColumn_ = position_[kTime];
    position_[kTime] = -1;
  }
  if (dateColumn_ < 0) return Fail(1, "missing column 'date'");
  fieldCount_ = header_.size();
  const bool anyOfOhl = position_[kOpen] >= 0 || position_[kHigh] >= 0 || position_[kLow] >= 0;
  if (!anyOfOhl && (position_[kPrice] >= 0 || position_[kClose] >= 0 || position_[kBid] >= 0 ||
                    position_[kAsk] >= 0)) {
    ticks_ = true;
    if (!duplicateTickColumn_.empty()) {
      return Fail(1, "duplicate column '" + duplicateTickColumn_ + "'");
    }
    return SettleTickPrice();
  }
  for (const Column column : {kOpen, kHigh, kLow, kClose}) {
    if (position_[column] < 0) {
      return Fail(1, "missing column '" + std::string(kColumnLabels[column]) + "'");
    }
  }
  return true;
}

std::string Parser::PriceChoices(TickPrice except) const {
  std::string choices;
  auto offer = [&](TickPrice price, bool available, std::string_view name) {
    if (price == except || !available) return;
    choices.append(choices.empty() ? "--price " : "|").append(name);
  };
  offer(TickPrice::kLast, lastColumn_ >= 0, "last");
  offer(TickPrice::kBid, position_[kBid] >= 0, "bid");
  offer(TickPrice::kAsk, position_[kAsk] >= 0, "ask");
  offer(TickPrice::kMid, position_[kBid] >= 0 && position_[kAsk] >= 0, "mid");
  return choices.empty() ? "no other price" : choices;
}

bool Parser::SettleTickPrice() {
  lastColumn_ = position_[kPrice] >= 0 ? position_[kPrice] : position_[kClose];
  const bool mid = position_[kBid] >= 0 && position_[kAsk] >= 0;
  tickPrice_ = settings_->price;
  if (tickPrice_ == TickPrice::kDefault)
    tickPrice_ = lastColumn_ >= 0 ? TickPrice::kLast : TickPrice::kMid;
  std::string_view missing;
  switch (tickPrice_) {
    case TickPrice::kDefault:
    case TickPrice::kLast:
      if (lastColumn_ < 0) missing = "no column 'price', 'last' or 'close' for --price last";
      break;
    case TickPrice::kBid:
      if (position_[kBid] < 0) missing = "no column 'bid' for --price bid";
      break;
    case TickPrice::kAsk:
      if (position_[kAsk] < 0) missing = "no column 'ask' or 'offer' for --price ask";
      break;
    case TickPrice::kMid:
      if (!mid) missing = "no columns 'bid' and 'ask' for --price mid";
      break;
  }
  if (missing.empty()) return true;
  return Fail(1, "the ticks have " + std::string(missing) + "; the file allows " +
                     PriceChoices(tickPrice_));
}

bool Parser::SettleLayout(std::int64_t lineNumber, std::string_view rows, ImportedBars* out) {
  layoutSettled_ = true;
  std::int32_t time = 0;
  // A common minute export names no time column but writes the time after the date.
  if (position_[kTime] < 0 && fields_.size() == fieldCount_ + 1 && fields_.size() >= 2 &&
      ParseTime(fields_[1], &time)) {
    for (int& column : position_) {
      if (column >= 1) ++column;
    }
    if (dateColumn_ >= 1) ++dateColumn_;
    if (lastColumn_ >= 1) ++lastColumn_;
    position_[kTime] = 1;
    ++fieldCount_;
    std::string columns;
    for (std::size_t i = 0; i < header_.size(); ++i) {
      if (i == 1) columns.append("Time,");
      columns.append(Trim(header_[i])).append(",");
    }
    columns.pop_back();
    out->notes.push_back(std::string(name_) + ":" + std::to_string(lineNumber) +
                         ": note: the rows have one field more than the header, a time after "
                         "the date; reading the columns as " +
                         columns);
  }
  if (static_cast<std::size_t>(dateColumn_) >= fields_.size()) return true;  // a short row
  firstDate_ = fields_[static_cast<std::size_t>(dateColumn_)];
  std::int32_t date = 0;
  std::string_view rest;
  // Files whose dates the format does not fit (files of other forms in one sweep) read as usual.
  if (!settings_->format.empty() && settings_->format.Read(firstDate_, &date, &rest)) {
    dateForm_ = DateForm::kFormat;
    return true;
  }
  dateForm_ = FormOf(firstDate_);
  if (dateForm_ == DateForm::kDayFirst) return SettleDateOrder(lineNumber, rows, out);
  return true;
}

bool Parser::SettleDateOrder(std::int64_t lineNumber, std::string_view rows, ImportedBars* out) {
  std::int64_t dayFirstLine = 0;  // the first line whose first number can only be a day
  std::int64_t monthFirstLine = 0;
  std::string dayFirstDate;
  std::string monthFirstDate;
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  for (std::int64_t line = lineNumber;
       pos < rows.size() && (dayFirstLine == 0 || monthFirstLine == 0); ++line) {
    SplitFields(NextLine(rows, &pos), delimiter_, &fields);
    if (static_cast<std::size_t>(dateColumn_) >= fields.size()) continue;
    const std::string_view field = fields[static_cast<std::size_t>(dateColumn_)];
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t year = 0;
    std::string_view rest;
    if (!SplitShortDate(field, &first, &second, &year, &rest)) continue;
    if (first > 12 && dayFirstLine == 0) {
      dayFirstLine = line;
      dayFirstDate = field;
    }
    if (second > 12 && monthFirstLine == 0) {
      monthFirstLine = line;
      monthFirstDate = field;
    }
  }
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t year = 0;
  std::string_view rest;
  SplitShortDate(firstDate_, &first, &second, &year, &rest);
  const char separator = firstDate_[firstDate_.find_first_of("/-.")];
  const std::string_view written =
      std::string_view(firstDate_).substr(0, firstDate_.size() - rest.size());
  const bool fourDigitYear = written.size() - written.find_last_of(separator) - 1 == 4;
  const std::string yearCode = fourDigitYear ? "%Y" : "%y";
  auto format = [&](bool dayFirst) {
    return std::string(dayFirst ? "%d" : "%m") + separator + (dayFirst ? "%m" : "%d") + separator +
           yearCode;
  };
  if (dayFirstLine != 0 && monthFirstLine != 0) {
    return Fail(std::max(dayFirstLine, monthFirstLine),
                "the file mixes date formats: '" + dayFirstDate + "' on line " +
                    std::to_string(dayFirstLine) + " puts the day first, '" + monthFirstDate +
                    "' on line " + std::to_string(monthFirstLine) + " the month");
  }
  if (dayFirstLine == 0 && monthFirstLine == 0) {
    return Fail(lineNumber, "the date '" + firstDate_ +
                                "' may have the day or the month first, and no date in the file "
                                "settles it; say which with --date-format " +
                                format(true) + " or --date-format " + format(false));
  }
  const bool dayFirst = dayFirstLine != 0;
  dateForm_ = dayFirst ? DateForm::kDayFirst : DateForm::kMonthFirst;
  const std::int64_t shownBy = dayFirst ? dayFirstLine : monthFirstLine;
  out->notes.push_back(std::string(name_) + ":" + std::to_string(shownBy) +
                       ": note: reading the dates as " + format(dayFirst) + ", as '" +
                       (dayFirst ? dayFirstDate : monthFirstDate) + "' shows");
  return true;
}

bool Parser::ReadPrice(std::int64_t lineNumber, Column column, double* value, int position) {
  if (position < 0) position = position_[column];
  const std::string_view field = fields_[static_cast<std::size_t>(position)];
  switch (ParseNumber(field, value)) {
    case NumberStatus::kOk:
      return true;
    case NumberStatus::kEmpty:
      return Fail(lineNumber,
                  "missing value in column '" + std::string(kColumnLabels[column]) + "'");
    case NumberStatus::kNotFinite:
      return Fail(lineNumber, std::string(kColumnLabels[column]) + " is not a finite number: '" +
                                  std::string(field) + "'");
    case NumberStatus::kUnreadable:
      break;
  }
  return Fail(lineNumber, "unreadable number '" + std::string(field) + "' in column '" +
                              std::string(kColumnLabels[column]) + "'");
}

bool Parser::ReadStamp(std::string_view field, bool timeAllowed, Stamp* stamp) const {
  std::string_view rest;
  switch (dateForm_) {
    case DateForm::kYearFirst:
      if (!ParseDatePrefix(field, &stamp->date, &rest)) return false;
      break;
    case DateForm::kDayFirst:
    case DateForm::kMonthFirst: {
      std::int32_t first = 0;
      std::int32_t second = 0;
      std::int32_t year = 0;
      if (!SplitShortDate(field, &first, &second, &year, &rest)) return false;
      const std::int32_t day = dateForm_ == DateForm::kDayFirst ? first : second;
      const std::int32_t month = dateForm_ == DateForm::kDayFirst ? second : first;
      if (!IsValidDate(year, month, day)) return false;
      stamp->date = year * 10000 + month * 100 + day;
      break;
    }
    case DateForm::kFormat:
      if (!settings_->format.Read(field, &stamp->date, &rest)) return false;
      break;
    case DateForm::kEpochSeconds:
    case DateForm::kEpochMillis: {
      if (!AllDigits(field) || field.size() > 16) return false;
      std::int64_t value = 0;
      std::from_chars(field.data(), field.data() + field.size(), value);
      const bool millis = dateForm_ == DateForm::kEpochMillis;
      stamp->epochSeconds = millis ? value / 1000 : value;
      stamp->millis = millis ? static_cast<std::int32_t>(value % 1000) : 0;
      return stamp->epochSeconds < DayNumber(99991231) * 86400;
    }
  }
  if (rest.empty()) return true;
  if (!timeAllowed || (rest.front() != ' ' && rest.front() != 'T')) return false;
  std::string_view time = Trim(rest.substr(1));
  return CutOffset(&time, stamp) && ParseTime(time, &stamp->time, &stamp->millis);
}

void Parser::PlaceStamp(const Stamp& stamp, BarRecord* bar) const {
  std::int64_t seconds = 0;
  if (stamp.epochSeconds >= 0) {
    seconds = settings_->zone != nullptr ? settings_->zone->LocalSeconds(stamp.epochSeconds)
                                         : stamp.epochSeconds;
  } else if (stamp.hasOffset && settings_->zone != nullptr) {
    const std::int64_t written = DayNumber(stamp.date) * 86400 + stamp.time / 10000 * 3600 +
                                 stamp.time / 100 % 100 * 60 + stamp.time % 100;
    seconds = settings_->zone->LocalSeconds(written - std::int64_t{stamp.offsetMinutes} * 60);
  } else {
    bar->date = stamp.date;
    bar->time = stamp.time;
    return;
  }
  const std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t secondOfDay = seconds - day * 86400;
  bar->date = DateOfDayNumber(day);
  bar->time = static_cast<std::int32_t>(secondOfDay / 3600 * 10000 + secondOfDay / 60 % 60 * 100 +
                                        secondOfDay % 60);
}

bool Parser::ReadTickPrice(std::int64_t lineNumber, double* value) {
  const Column side = tickPrice_ == TickPrice::kBid ? kBid : kAsk;
  auto read = [&](int position, Column label, double* price) {
    const std::string_view field = fields_[static_cast<std::size_t>(position)];
    if (field.empty()) {
      return Fail(lineNumber, "no " + std::string(kColumnLabels[label]) + " price in this row, " +
                                  "which --price " + std::string(TickPriceName(tickPrice_)) +
                                  " reads; the file allows " + PriceChoices(tickPrice_));
    }
    return ReadPrice(lineNumber, label, price, position);
  };
  switch (tickPrice_) {
    case TickPrice::kDefault:
    case TickPrice::kLast:
      return read(lastColumn_, lastColumn_ == position_[kPrice] ? kPrice : kClose, value);
    case TickPrice::kBid:
    case TickPrice::kAsk:
      return read(position_[side], side, value);
    case TickPrice::kMid:
      break;
  }
  double bid = 0;
  double ask = 0;
  if (!read(position_[kBid], kBid, &bid) || !read(position_[kAsk], kAsk, &ask)) return false;
  *value = (bid + ask) / 2;
  return true;
}

bool Parser::ReadRow(std::int64_t lineNumber, BarRecord* bar) {
  if (fields_.size() != fieldCount_) {
    return Fail(lineNumber, "expected " + std::to_string(fieldCount_) + " fields, found " +
                                std::to_string(fields_.size()));
  }
  const std::string_view dateField = fields_[static_cast<std::size_t>(dateColumn_)];
  const bool hasTimeColumn = position_[kTime] >= 0;
  Stamp stamp;
  if (!ReadStamp(dateField, !hasTimeColumn, &stamp)) {
    const DateForm written = FormOf(dateField);
    const bool otherForm = dateForm_ != DateForm::kFormat && written != dateForm_ &&
                           !(written == DateForm::kDayFirst && dateForm_ == DateForm::kMonthFirst);
    if (otherForm && written != DateForm::kYearFirst) {
      return Fail(lineNumber, "the file mixes date formats: '" + std::string(dateField) +
                                  "' is not written like the first row's '" + firstDate_ + "'");
    }
    return Fail(lineNumber, "unreadable date '" + std::string(dateField) + "'");
  }
  if (hasTimeColumn) {
    const std::string_view timeField = fields_[static_cast<std::size_t>(position_[kTime])];
    if (!ParseTime(timeField, &stamp.time, &stamp.millis)) {
      return Fail(lineNumber, "unreadable time '" + std::string(timeField) + "'");
    }
  }
  PlaceStamp(stamp, bar);
  if (ticks_) {
    if (!ReadTickPrice(lineNumber, &bar->close)) return false;
    bar->open = bar->high = bar->low = bar->close;
  } else if (!ReadPrice(lineNumber, kOpen, &bar->open) ||
             !ReadPrice(lineNumber, kHigh, &bar->high) || !ReadPrice(lineNumber, kLow, &bar->low) ||
             !ReadPrice(lineNumber, kClose, &bar->close)) {
    return false;
  }
  if (position_[kVolume] >= 0 && !ReadPrice(lineNumber, kVolume, &bar->volume)) return false;
  if (position_[kOpenInterest] >= 0 && !ReadPrice(lineNumber, kOpenInterest, &bar->openInterest)) {
    return false;
  }
  auto field = [this](Column column) {
    return std::string(fields_[static_cast<std::size_t>(position_[column])]);
  };
  if (!ticks_ && bar->high < bar->low) {
    return Fail(lineNumber, "high " + field(kHigh) + " is below low " + field(kLow));
  }
  for (const Column column : {kOpen, kClose}) {
    if (ticks_) break;
    const double price = column == kOpen ? bar->open : bar->close;
    if (price < bar->low || price > bar->high) {
      return Fail(lineNumber, std::string(kColumnLabels[column]) + " " + field(column) +
                                  " is outside [low " + field(kLow) + ", high " + field(kHigh) +
                                  "]");
    }
  }
  const std::int64_t key = StampKey(bar->date, bar->time, stamp.millis);
  if (ticks_ ? key < previousStamp_ : key <= previousStamp_) {
    return Fail(lineNumber, NotRisingMessage(WrittenStamp(), *bar));
  }
  previousStamp_ = key;
  return true;
}

std::string Parser::NotRisingMessage(const std::string& when, const BarRecord& bar) const {
  std::string message = "timestamp " + when;
  if (settings_->zone != nullptr) {
    char local[32];
    std::snprintf(local, sizeof local, "%04d-%02d-%02d %02d:%02d:%02d", bar.date / 10000,
                  bar.date / 100 % 100, bar.date % 100, bar.time / 10000, bar.time / 100 % 100,
                  bar.time % 100);
    message.append(" (").append(local).append(" in ").append(settings_->zoneName).append(")");
  }
  return message +
         (ticks_ ? " is earlier than the tick before it" : " is not later than the bar before it");
}

std::string Parser::WrittenStamp() const {
  std::string when(fields_[static_cast<std::size_t>(dateColumn_)]);
  if (position_[kTime] >= 0) {
    when.append(" ").append(fields_[static_cast<std::size_t>(position_[kTime])]);
  }
  return when;
}

void Parser::ReadPiece(Piece* piece, BarRecord* bars) const {
  // The settled layout, with errors of its own and no bar before the piece's first.
  Parser reader = *this;
  reader.error_ = &piece->error;
  reader.previousStamp_ = -1;
  const std::string_view text = piece->text;
  std::int64_t lineNumber = piece->firstLine - 1;
  std::int64_t blankLine = 0;  // the first blank line since the last row, 0 if none
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view line = NextLine(text, &pos);
    ++lineNumber;
    if (Trim(line).empty()) {
      if (blankLine == 0) blankLine = lineNumber;
      continue;
    }
    const bool first = piece->firstRowLine == 0;
    if (first) piece->firstRowLine = lineNumber;
    if (blankLine != 0) {
      piece->errorLine = blankLine;
      reader.Fail(blankLine, "blank line inside the data");
      return;
    }
    SplitFields(line, delimiter_, &reader.fields_);
    BarRecord bar;
    if (!reader.ReadRow(lineNumber, &bar)) {
      piece->errorLine = lineNumber;
      return;
    }
    if (first) {
      piece->firstRowWhen = reader.WrittenStamp();
      piece->firstStamp = reader.previousStamp_;
    }
    bars[piece->barCount++] = bar;
  }
  piece->lastStamp = reader.previousStamp_;
  piece->trailingBlank = blankLine;
}

bool Parser::Join(std::vector<Piece>& pieces, std::int64_t blankBefore, ImportedBars* out) {
  std::int64_t pendingBlank = blankBefore;
  std::size_t end = pieces.front().firstBar;  // the end of the bars joined so far
  for (Piece& piece : pieces) {
    // Lines come in order: a blank line left open before the piece, anything up to and in its
    // first row, the first row against the bar before it, then the rest of the piece.
    if (pendingBlank != 0 && piece.firstRowLine != 0) {
      return Fail(pendingBlank, "blank line inside the data");
    }
    const bool firstRowRead =
        piece.firstRowLine != 0 && (piece.errorLine == 0 || piece.errorLine > piece.firstRowLine);
    if (firstRowRead) {
      const BarRecord& first = out->bars[piece.firstBar];
      if (ticks_ ? piece.firstStamp < previousStamp_ : piece.firstStamp <= previousStamp_) {
        return Fail(piece.firstRowLine, NotRisingMessage(piece.firstRowWhen, first));
      }
    }
    if (piece.errorLine != 0) {
      if (error_ != nullptr) *error_ = std::move(piece.error);
      return false;
    }
    if (piece.barCount > 0) {
      previousStamp_ = piece.lastStamp;
      BarRecord* bars = out->bars.data();
      if (end != piece.firstBar) std::copy_n(bars + piece.firstBar, piece.barCount, bars + end);
      end += piece.barCount;
      pendingBlank = piece.trailingBlank;
    } else if (pendingBlank == 0) {
      pendingBlank = piece.trailingBlank;
    }
  }
  out->bars.resize(end);
  return true;
}

void Parser::ReadPieces(std::vector<Piece>& pieces, std::int64_t firstLine,
                        ImportedBars* out) const {
  // Three steps, each over all the pieces, which the threads take one after another as they
  // come free, so that a thread the system holds back delays no others: count each piece's
  // lines; give the pages of each piece's room in the result memory; read each piece's rows
  // into its room. Between the steps the result is laid out, then sized, by whichever thread
  // finishes a step last.
  std::size_t bars = out->bars.size();
  std::exception_ptr failure;
  int step = 0;
  auto between = [&]() noexcept {
    try {
      if (step++ == 0) {
        for (Piece& piece : pieces) {
          piece.firstLine = firstLine;
          firstLine += piece.lineCount - 1;
          piece.firstBar = bars;
          bars += piece.room;
        }
        out->bars.reserve(bars);
      } else {
        out->bars.resize(bars);
      }
    } catch (...) {
      failure = std::current_exception();
    }
  };
  const std::size_t helpers = std::min(pieces.size(), static_cast<std::size_t>(UsableCores())) - 1;
  std::barrier sync(static_cast<std::ptrdiff_t>(helpers + 1), between);
  std::array<std::atomic<std::size_t>, 3> next{};  // the next piece of each step
  auto each = [&](int of, auto&& work) {
    for (std::size_t i; (i = next[static_cast<std::size_t>(of)]++) < pieces.size();) {
      work(pieces[i]);
    }
  };
  auto take = [&] {
    each(0, [](Piece& piece) {
      const auto ends =
          static_cast<std::size_t>(std::count(piece.text.begin(), piece.text.end(), '\n'));
      piece.lineCount = static_cast<std::int64_t>(ends) + 1;
      piece.room = ends + (piece.text.back() == '\n' ? 0 : 1);
    });
    sync.arrive_and_wait();
    if (failure == nullptr) {
      each(1, [out](Piece& piece) {
        PrepareForWriting(out->bars.data() + piece.firstBar, piece.room * sizeof(BarRecord));
      });
    }
    sync.arrive_and_wait();
    if (failure == nullptr) {
      each(2, [this, out](Piece& piece) { ReadPiece(&piece, out->bars.data() + piece.firstBar); });
    }
  };
  std::vector<std::thread> readers;
  readers.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      readers.emplace_back(take);
    } catch (const std::system_error&) {
      sync.arrive_and_drop();  // one thread fewer takes the pieces
    }
  }
  take();
  for (std::thread& reader : readers) reader.join();
  if (failure != nullptr) std::rethrow_exception(failure);
}

bool Parser::Parse(std::string_view text, ImportedBars* out, unsigned pieceCount) {
  out->bars.clear();
  out->notes.clear();
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Fail(1, "empty file");

  // The header and the first row, which settles the layout, one line after the other.
  std::int64_t lineNumber = 0;
  std::int64_t blankLine = 0;  // the first blank line since the last row, 0 if none
  std::size_t pos = 0;
  while (pos < text.size() && out->bars.empty()) {
    const std::string_view line = NextLine(text, &pos);
    ++lineNumber;
    if (lineNumber == 1) {
      if (!ReadHeader(line)) return false;
      continue;
    }
    if (Trim(line).empty()) {
      if (blankLine == 0) blankLine = lineNumber;
      continue;
    }
    if (blankLine != 0) return Fail(blankLine, "blank line inside the data");
    SplitFields(line, delimiter_, &fields_);
    if (!layoutSettled_ &&
        !SettleLayout(lineNumber, text.substr(pos - std::min(pos, line.size() + 1)), out)) {
      return false;
    }
    BarRecord bar;
    if (!ReadRow(lineNumber, &bar)) return false;
    out->bars.push_back(bar);
  }
  if (out->bars.empty()) return Fail(2, "no bars after the header");
  if (pos >= text.size()) return true;

  // The other rows in pieces of about a megabyte, split at line ends, read on several threads.
  const std::string_view rest = text.substr(pos);
  if (pieceCount == 0) {
    constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    pieceCount = static_cast<unsigned>(std::clamp<std::size_t>(
        rest.size() / kPieceBytes, 1, std::size_t{64} * static_cast<std::size_t>(UsableCores())));
  }
  std::vector<Piece> pieces;
  std::size_t start = 0;
  for (unsigned i = 1; i <= pieceCount && start < rest.size(); ++i) {
    std::size_t stop = rest.size();
    if (i < pieceCount) {
      const std::size_t lineEnd = rest.find('\n', std::max(start, rest.size() / pieceCount * i));
      stop = lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1;
    }
    pieces.emplace_back().text = rest.substr(start, stop - start);
    start = stop;
  }
  ReadPieces(pieces, lineNumber + 1, out);
  return Join(pieces, blankLine, out);
}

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
      ++result.votes[days <= 4 ? 3 : days <= 10 ? 4 : days <= 45 ? 5 : 6];
      date = bar.date;
    }
    time = bar.time;
    seconds = barSeconds;
  }
  result.votes[1] = underAMinute;
  result.votes[2] = sameDay - underAMinute;
  return result;
}

// The whole file, in memory.
class FileText {
 public:
  bool Load(const std::string& path, std::string* error) {
    std::string why;
    if (bytes_.Load(path, &why)) return true;
    if (error != nullptr) *error = path + ": cannot read: " + why;
    return false;
  }

  std::string_view text() const { return bytes_.text(); }

 private:
  FileBytes bytes_;
};

}  // namespace

bool ReadBarsFromText(std::string_view text, std::string_view name, const ImportOptions& options,
                      ImportedBars* out, std::string* error, unsigned pieces) {
  out->bars = {};
  out->tradingDays = {};
  if (!CheckImportOptions(options, error)) return false;
  ReadSettings settings;
  TimeZone zone;
  if (!options.dateFormat.empty()) DateFormat::Parse(options.dateFormat, &settings.format, error);
  if (!options.timeZone.empty()) {
    TimeZone::Find(options.timeZone, &zone, error);
    settings.zone = &zone;
    settings.zoneName = options.timeZone;
  }
  settings.price = options.price;
  Parser parser(name, error, settings);
  if (!parser.Parse(text, out, pieces)) {
    out->bars = {};
    return false;
  }
  out->ticks = parser.ticks();
  out->volumes = parser.volumes();

  out->tradingDays = TradingDaysOf(out->bars, options);
  if (options.resample.empty()) return true;

  SessionPlan plan{};
  const bool known = SessionPlanOf(options.exchangeName, &plan);

  ResampleSettings resample;
  ParseResamplePeriod(options.resample, &resample.period, error);
  resample.stamp = options.stamp;
  if (known) resample.sessions = SessionsOf(plan);
  resample.ticks = out->ticks;
  std::vector<BarRecord> bars;
  if (!ResampleBars(out->bars, out->tradingDays, resample, name, &bars, &out->notes, error)) {
    out->bars = {};
    out->tradingDays = {};
    return false;
  }
  out->bars = std::move(bars);
  out->ticks = false;
  out->tradingDays = TradingDaysOf(out->bars, options);
  return true;
}

std::vector<std::int32_t> TradingDaysOf(const std::vector<BarRecord>& bars,
                                        const ImportOptions& options) {
  SessionPlan plan{};
  if (options.tradingDay != TradingDayRule::kExchange ||
      !SessionPlanOf(options.exchangeName, &plan) || NightSessionStart(plan) < 0 ||
      !HasTimeOfDay(bars)) {
    return {};
  }
  return TradingDays(bars, NightSessionStart(plan));
}

bool ParseBars(std::string_view text, std::string_view name, ImportedBars* out, std::string* error,
               unsigned pieces) {
  return ReadBarsFromText(text, name, ImportOptions{}, out, error, pieces);
}

bool ReadBars(const std::string& path, const ImportOptions& options, ImportedBars* out,
              std::string* error) {
  FileText file;
  if (!file.Load(path, error)) return false;
  const bool read = ReadBarsFromText(file.text(), path, options, out, error);
  out->fileRelease = ReleaseInBackground(std::move(file));
  return read;
}

bool ImportBars(const std::string& path, ImportedBars* out, std::string* error) {
  return ReadBars(path, ImportOptions{}, out, error);
}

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

std::int32_t BarTypeOf(const ImportedBars& imported) {
  return imported.ticks && HasTimeOfDay(imported.bars) ? 0 : InferBarType(imported.bars);
}

std::string_view BarTypeName(std::int32_t code) {
  constexpr std::string_view kNames[] = {"tick", "second", "minute", "day",
                                         "week", "month",  "year"};
  if (code < 0 || code > 6) return "unknown";
  return kNames[code];
}

}  // namespace brindlemoxie::app

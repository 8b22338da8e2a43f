/*
 * Turns CSV text into bars, one line at a time. Parse wraps ParseText, which finds the columns
 * from --columns, the header or the shape of the rows, settles the layout on the first row and
 * then reads the other rows in pieces on several threads. UseColumnNames sets the column positions
 * that ReadRow depends on, and SettleLayout may shift them once, so both must be done before a row
 * is read. Failures go through Fail with a line number, except lines that are not UTF-8, which are
 * left in notUtf8Line_ for the caller to judge.
 */
#include "app/data/bar_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "app/base/csv_lexer.h"
#include "app/base/platform.h"
#include "app/base/text_encoding.h"
#include "app/data/calendar.h"
#include "app/data/row_shape.h"

namespace brindlemoxie::app {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether any of `fields` names a column the import knows.
bool NamesColumns(const std::vector<std::string_view>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](std::string_view name) {
    Column column;
    return FindColumn(TrimLine(name), &column);
  });
}

// `kNames` is indexed by the enumerator's value, so it must keep the order and length of
// TickPrice.
std::string_view TickPriceName(TickPrice price) {
  constexpr std::string_view kNames[] = {"last", "last", "bid", "ask", "mid"};
  return kNames[static_cast<int>(price)];
}

}  // namespace

Parser::HeaderRead Parser::ReadHeader(std::string_view line, ImportedBars* out) {
  // The delimiter is the one of comma, semicolon and tab that the header holds most of.
  std::size_t most = 0;
  for (const char candidate : {',', ';', '\t'}) {
    const auto count = static_cast<std::size_t>(std::count(line.begin(), line.end(), candidate));
    // Strictly more, so a tie goes to the earlier candidate, and a line with none of the three
    // leaves delimiter_ as it was. "a;b;c,d" has one comma and two semicolons and is split at the
    // semicolons.
    if (count > most) {
      most = count;
      delimiter_ = candidate;
    }
  }
  SplitFields(line, delimiter_, &header_);
  std::string problem;
  if (UseColumnNames(header_, &problem)) {
    if (position_[kAdjustedClose] >= 0) {
      out->notes.push_back(
          std::string(name_) + ":1: note: the column '" +
          std::string(TrimLine(header_[static_cast<std::size_t>(position_[kAdjustedClose])])) +
          "' is not read: the bars are the file's own open, high, low and close");
    }
    return HeaderRead::kRead;
  }
  // Both tests are needed to take the line for data. A line with even one known name is a header
  // with something wrong in it, and the user is told of that problem instead.
  if (!NamesColumns(header_) && LooksLikeData(header_, settings_->format)) {
    return HeaderRead::kData;
  }
  Fail(1, problem);
  return HeaderRead::kFailed;
}

// Serves the header, --columns and the names LayoutByShape finds. It resets every position first,
// so a second call does not see the first one's columns. On failure it leaves the reason in
// `*problem` without a line number, which the caller adds.
bool Parser::UseColumnNames(const std::vector<std::string_view>& names, std::string* problem) {
  position_.fill(-1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view field = TrimLine(names[i]);
    Column column;
    if (!FindColumn(field, &column)) continue;
    // Relies on the order of the enum: kAdjustedClose and what follows it are recognised but not
    // read, so a repeat of them is harmless and the first position is kept.
    if (column >= kAdjustedClose) {
      if (position_[column] < 0) position_[column] = static_cast<int>(i);
      continue;
    }
    if (position_[column] >= 0) {
      // Columns that only ticks are read from may repeat in a file of bars.
      if (column < kPrice) {
        *problem = "duplicate column '" + std::string(field) + "'";
        return false;
      }
      // Whether a repeated price, bid or ask matters is not known until all names are seen, so the
      // first such name is kept and judged below, once the file is known to hold ticks.
      if (duplicateTickColumn_.empty()) duplicateTickColumn_ = field;
      continue;
    }
    position_[column] = static_cast<int>(i);
  }
  // A date column wins over a combined one if the file has both.
  dateColumn_ = position_[kDate] >= 0 ? position_[kDate] : position_[kDateTime];
  if (dateColumn_ < 0 && position_[kTime] >= 0) {
    // A lone time column holds whole stamps, as charting sites export epoch times.
    dateColumn_ = position_[kTime];
    position_[kTime] = -1;
  }
  if (dateColumn_ < 0) {
    *problem = "missing column 'date'";
    return false;
  }
  // Counts the ignored columns too, because ReadRow demands this many fields in each row.
  fieldCount_ = names.size();
  const bool anyOfOhl = position_[kOpen] >= 0 || position_[kHigh] >= 0 || position_[kLow] >= 0;
  // A close without open, high and low counts as a tick's price. One of those three is enough to
  // make it a file of bars, which then needs all four.
  if (!anyOfOhl && (position_[kPrice] >= 0 || position_[kClose] >= 0 || position_[kBid] >= 0 ||
                    position_[kAsk] >= 0)) {
    ticks_ = true;
    if (!duplicateTickColumn_.empty()) {
      *problem = "duplicate column '" + duplicateTickColumn_ + "'";
      return false;
    }
    return true;
  }
  for (const Column column : {kOpen, kHigh, kLow, kClose}) {
    if (position_[column] < 0) {
      *problem = "missing column '" + std::string(kColumnLabels[column]) + "'";
      return false;
    }
  }
  return true;
}

// Called when the first line is data. Without names from ShapeOfRows it fails and suggests a
// --columns list, using the shape's own choices if it has them.
bool Parser::LayoutByShape(std::string_view rows, ImportedBars* out) {
  const RowShape shape = ShapeOfRows(rows, delimiter_, settings_->format);
  if (shape.names.empty()) {
    return Fail(1,
                "the first row looks like data, not a header: name the columns with "
                "--columns, such as --columns " +
                    (shape.choices.empty() ? std::string("date,time,open,high,low,close,volume,oi")
                                           : shape.choices));
  }
  std::vector<std::string_view> names(shape.names.begin(), shape.names.end());
  std::string problem;
  UseColumnNames(names, &problem);
  // ReadHeader split the first data row into header_, so it holds values and not names. With
  // headerless_ set, SettleLayout does not look for an unnamed time either.
  header_.clear();
  headerless_ = true;
  std::string written;
  for (const std::string_view name : names) written.append(written.empty() ? "" : ",").append(name);
  out->notes.push_back(std::string(name_) +
                       ":1: note: the file has no header; reading its columns by the shape of "
                       "its rows as " +
                       written + " (--columns names them otherwise)");
  return true;
}

// Lists the --price values that would work on this file, leaving out `except`, the one that just
// failed. It reads rows until no price is left possible. If each row has a bid and an ask but
// there is no last price, and `except` is last, the result is "--price bid|ask|mid".
std::string Parser::PriceChoices(TickPrice except) const {
  // A choice the file allows has its price in every row: an empty column allows nothing.
  bool last = lastColumn_ >= 0;
  bool bid = position_[kBid] >= 0;
  bool ask = position_[kAsk] >= 0;
  std::vector<std::string_view> fields;
  for (std::size_t pos = 0; pos < rows_.size() && (last || bid || ask);) {
    const std::string_view line = NextLine(rows_, &pos);
    if (TrimLine(line).empty()) continue;
    SplitFields(line, delimiter_, &fields);
    // Before the first row settles it, a time after the date that the header lacks.
    std::int32_t time = 0;
    // SettleTickPrice can fail before SettleLayout has moved the columns, so the extra time field
    // is allowed for here. Once the layout is settled the positions already include it, and the
    // shift is 0.
    const int shift = !layoutSettled_ && !headerless_ && position_[kTime] < 0 &&
                              fields.size() == fieldCount_ + 1 && ParseTime(fields[1], &time)
                          ? 1
                          : 0;
    // Rows of another width cannot be matched to columns, so they have no say in the choices.
    if (fields.size() != fieldCount_ + static_cast<std::size_t>(shift)) continue;
    auto has = [&](int column) {
      // A column at 0 stands before the inserted time and does not move; those from 1 on move by
      // one.
      return !fields[static_cast<std::size_t>(column + (column >= 1 ? shift : 0))].empty();
    };
    last = last && has(lastColumn_);
    bid = bid && has(position_[kBid]);
    ask = ask && has(position_[kAsk]);
  }
  std::string choices;
  auto offer = [&](TickPrice price, bool available, std::string_view name) {
    if (price == except || !available) return;
    choices.append(choices.empty() ? "--price " : "|").append(name);
  };
  offer(TickPrice::kLast, last, "last");
  offer(TickPrice::kBid, bid, "bid");
  offer(TickPrice::kAsk, ask, "ask");
  offer(TickPrice::kMid, bid && ask, "mid");
  return choices.empty() ? "no other price" : choices;
}

// Runs once the columns are known to be those of ticks, before any row is read. By default it
// takes the last price if the file has one and otherwise the middle of bid and ask. A file with a
// bid alone thus fails by default, and its message offers --price bid if each row has one.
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
  // The message ends in "the file allows "; Parse sees this flag and appends the choices, which
  // take a pass over the rows.
  choicesDue_ = true;
  return Fail(1, "the ticks have " + std::string(missing) + "; the file allows ");
}

// Uses the first row to fix what the header leaves open: an unnamed time field, how whole-number
// times are read and how the dates are written. Later rows are read by these decisions and do not
// change them.
bool Parser::SettleLayout(std::int64_t lineNumber, std::string_view rows, ImportedBars* out) {
  layoutSettled_ = true;
  std::int32_t time = 0;
  // A common minute export names no time column but writes the time after the date.
  if (!headerless_ && position_[kTime] < 0 && fields_.size() == fieldCount_ + 1 &&
      fields_.size() >= 2 && ParseTime(fields_[1], &time)) {
    // Makes room for the time at position 1. Date, open, high, low, close at 0 to 4 with six
    // fields in the row become 0, 2, 3, 4, 5. dateColumn_ and lastColumn_ are copies of positions,
    // so they have to be moved as well.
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
      columns.append(TrimLine(header_[i])).append(",");
    }
    columns.pop_back();
    out->notes.push_back(std::string(name_) + ":" + std::to_string(lineNumber) +
                         ": note: the rows have one field more than the header, a time after "
                         "the date; reading the columns as " +
                         columns);
  }
  const auto timeColumn = static_cast<std::size_t>(position_[kTime]);
  // The position is tested for being negative before the converted index is used, since -1 becomes
  // a huge number as a size_t. The answer from this row goes to ParseTimeField for every row, so
  // one file is not read in two ways.
  if (position_[kTime] >= 0 && timeColumn < fields_.size()) {
    wholeMinutes_ = AreWholeMinutes(fields_[timeColumn]);
  }
  // Not an error here: the row has fewer fields than the header, and ReadRow reports the count.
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
  // FormOf gives kDayFirst for a short date of either order, so the real order still has to be
  // found.
  if (dateForm_ == DateForm::kDayFirst) return SettleDateOrder(lineNumber, rows, out);
  return true;
}

// Decides between day first and month first by looking for a number above 12, which cannot be a
// month. After 03/04/2024, which fits both, a later 25/04/2024 shows that the day comes first. The
// scan stops early only when it has evidence for both orders, as that alone is a contradiction.
bool Parser::SettleDateOrder(std::int64_t lineNumber, std::string_view rows, ImportedBars* out) {
  std::int64_t dayFirstLine = 0;  // the first line whose first number can only be a day
  std::int64_t monthFirstLine = 0;
  std::string dayFirstDate;
  std::string monthFirstDate;
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  // The rows start with the one at `lineNumber`, so the count stays in step with the file. Lines
  // without a readable short date are passed over here.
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
  // Drops what follows the date, such as a time, so that the year's digits can be counted.
  const std::string_view written =
      std::string_view(firstDate_).substr(0, firstDate_.size() - rest.size());
  // For "03/04/2024" this is 10 - 5 - 1 = 4, giving %Y; for "03/04/24" it is 8 - 5 - 1 = 2, giving
  // %y.
  const bool fourDigitYear = written.size() - written.find_last_of(separator) - 1 == 4;
  const std::string yearCode = fourDigitYear ? "%Y" : "%y";
  auto format = [&](bool dayFirst) {
    return std::string(dayFirst ? "%d" : "%m") + separator + (dayFirst ? "%m" : "%d") + separator +
           yearCode;
  };
  if (dayFirstLine != 0 && monthFirstLine != 0) {
    // The later of the two lines is the one at fault, since up to there the file agreed with
    // itself.
    return Fail(std::max(dayFirstLine, monthFirstLine),
                "the file mixes date formats: '" + dayFirstDate + "' on line " +
                    std::to_string(dayFirstLine) + " puts the day first, '" + monthFirstDate +
                    "' on line " + std::to_string(monthFirstLine) + " the month");
  }
  if (dayFirstLine == 0 && monthFirstLine == 0) {
    // Guessing could swap day and month throughout the file without a sign of it, so the user is
    // asked and shown both formats ready to paste.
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

// Reads one number of the current row, volumes and open interest included. `column` names it in
// messages; `position` says where it stands if not at that column's own place, and a negative one
// means the column's place.
bool Parser::ReadPrice(std::int64_t lineNumber, Column column, double* value, int position) {
  if (position < 0) position = position_[column];
  const std::string_view field = fields_[static_cast<std::size_t>(position)];
  switch (ReadNumber(field, value)) {
    case NumberText::kNumber:
      return true;
    case NumberText::kEmpty:
      return Fail(lineNumber,
                  "missing value in column '" + std::string(kColumnLabels[column]) + "'");
    case NumberText::kOutOfRange:
    case NumberText::kNotFinite:
      return Fail(lineNumber, std::string(kColumnLabels[column]) + " is not a finite number: '" +
                                  std::string(field) + "'");
    case NumberText::kNotANumber:
      break;
  }
  return Fail(lineNumber, "unreadable number '" + std::string(field) + "' in column '" +
                              std::string(kColumnLabels[column]) + "'");
}

// Reads a date field in the form settled by the first row, with a time after it if `timeAllowed`.
// It returns false without a message, because ReadRow works out which message fits. Epoch forms
// fill in epochSeconds and leave date and time alone, and PlaceStamp tells the two cases apart by
// that.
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
      // Sixteen digits fit in 64 bits, so the conversion cannot overflow and its result needs no
      // check.
      if (!AllDigits(field) || field.size() > 16) return false;
      std::int64_t value = 0;
      std::from_chars(field.data(), field.data() + field.size(), value);
      const bool millis = dateForm_ == DateForm::kEpochMillis;
      // 1700000000123 in milliseconds gives 1700000000 seconds and 123 milliseconds.
      stamp->epochSeconds = millis ? value / 1000 : value;
      stamp->millis = millis ? static_cast<std::int32_t>(value % 1000) : 0;
      // Refuses stamps from the start of 9999-12-31 on, which keeps the years to four digits.
      return stamp->epochSeconds < DayNumber(99991231) * 86400;
    }
  }
  if (rest.empty()) return true;
  // With a time column in the file, anything after the date makes the field unreadable. Otherwise
  // a blank or a T has to come between date and time.
  if (!timeAllowed || (rest.front() != ' ' && rest.front() != 'T')) return false;
  std::string_view time = TrimLine(rest.substr(1));
  // The offset has to be cut off first, as ParseTime gets the bare time.
  return CutOffset(&time, stamp) && ParseTime(time, &stamp->time, &stamp->millis);
}

// Sets the bar's date and time. An epoch stamp, and a written one with an offset, is moved to the
// zone asked for. Without a zone an epoch stamp stays in UTC, and a written stamp keeps its own
// date and time even if it has an offset.
void Parser::PlaceStamp(const Stamp& stamp, BarRecord* bar) const {
  std::int64_t seconds = 0;
  if (stamp.epochSeconds >= 0) {
    seconds = settings_->zone != nullptr ? settings_->zone->LocalSeconds(stamp.epochSeconds)
                                         : stamp.epochSeconds;
  } else if (stamp.hasOffset && settings_->zone != nullptr) {
    // Times are HHMMSS numbers, so 93015 is 9 * 3600 + 30 * 60 + 15 = 34215 seconds into the day.
    const std::int64_t written = DayNumber(stamp.date) * 86400 + stamp.time / 10000 * 3600 +
                                 stamp.time / 100 % 100 * 60 + stamp.time % 100;
    // Taking off the offset gives UTC, from which LocalSeconds starts: 480 minutes take off 28800
    // seconds.
    seconds = settings_->zone->LocalSeconds(written - std::int64_t{stamp.offsetMinutes} * 60);
  } else {
    bar->date = stamp.date;
    bar->time = stamp.time;
    return;
  }
  // Division rounds toward zero, so times before 1970 need rounding down by hand. For -1 second
  // the day is (-1 - 86399) / 86400 = -1 and the second of the day 86399, which is 23:59:59 on the
  // day before.
  const std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t secondOfDay = seconds - day * 86400;
  bar->date = DateOfDayNumber(day);
  bar->time = static_cast<std::int32_t>(secondOfDay / 3600 * 10000 + secondOfDay / 60 % 60 * 100 +
                                        secondOfDay % 60);
}

bool Parser::ReadTickPrice(std::int64_t lineNumber, double* value) {
  // Has a meaning only for the bid and ask cases below.
  const Column side = tickPrice_ == TickPrice::kBid ? kBid : kAsk;
  auto read = [&](int position, Column label, double* price) {
    const std::string_view field = fields_[static_cast<std::size_t>(position)];
    if (field.empty()) {
      // An empty price gets a message that offers other --price values, so it is caught before
      // ReadPrice would call it a missing value. Parse completes the text.
      choicesDue_ = true;
      return Fail(lineNumber, "no " + std::string(kColumnLabels[label]) + " price in this row, " +
                                  "which --price " + std::string(TickPriceName(tickPrice_)) +
                                  " reads; the file allows ");
    }
    return ReadPrice(lineNumber, label, price, position);
  };
  switch (tickPrice_) {
    case TickPrice::kDefault:
    case TickPrice::kLast:
      // The last price may come from the price column or the close column, and the message should
      // name the one that is in the file.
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

// Reads fields_, already split, into `bar` and checks it against the row before. The order decides
// which error a bad row reports: field count, date, time, prices, volume and open interest, price
// ranges, then the order of stamps. previousStamp_ moves on only when the whole row is good.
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
    // Picks the message. FormOf calls short dates of both orders kDayFirst, so in a month-first
    // file that answer is no sign of a mixture: 13/40/2024 there is unreadable, not of another
    // form.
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
    if (!ParseTimeField(timeField, wholeMinutes_, &stamp.time, &stamp.millis)) {
      return Fail(lineNumber, "unreadable time '" + std::string(timeField) + "'");
    }
  }
  // Has to wait for the time column, since moving to a zone needs the date and the time together.
  PlaceStamp(stamp, bar);
  if (ticks_) {
    if (!ReadTickPrice(lineNumber, &bar->close)) return false;
    // A tick becomes a bar with one price, so the range checks below have nothing to test and are
    // skipped.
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
  // An equal stamp passes here. Ticks may share one, and for bars the next lines decide.
  if (key < previousStamp_) return Fail(lineNumber, NotRisingMessage(WrittenStamp(), *bar));
  if (!ticks_) {
    // Bars that share a stamp with a time of day are ticks written as bars, or wait for
    // resampling: which, the whole file tells (see Join). Days are never ticks.
    if (key == previousStamp_ && !settings_->resampling && IsDayStamp(key)) {
      return Fail(lineNumber, RepeatMessage(WrittenStamp(), *bar));
    }
    // Only the first repeat is kept, with its message ready, because fields_ will hold another row
    // by the time the whole file has been judged.
    if (key == previousStamp_ && repeatLine_ == 0) {
      repeatLine_ = lineNumber;
      repeatMessage_ = RepeatMessage(WrittenStamp(), *bar);
    }
    const bool even = bar->open == bar->high && bar->high == bar->low && bar->low == bar->close;
    // One row with differing prices is enough to show that the file holds bars and not ticks.
    if (!even && unevenLine_ == 0) unevenLine_ = lineNumber;
  }
  previousStamp_ = key;
  return true;
}

// Shows the stamp as the file has it and, if a zone was asked for, also as it falls in that zone,
// since the converted times are the ones compared.
std::string Parser::StampMessage(const std::string& when, const BarRecord& bar,
                                 std::string_view what) const {
  std::string message = "timestamp " + when;
  if (settings_->zone != nullptr) {
    char local[32];
    std::snprintf(local, sizeof local, "%04d-%02d-%02d %02d:%02d:%02d", bar.date / 10000,
                  bar.date / 100 % 100, bar.date % 100, bar.time / 10000, bar.time / 100 % 100,
                  bar.time % 100);
    message.append(" (").append(local).append(" in ").append(settings_->zoneName).append(")");
  }
  return message.append(" ").append(what);
}

std::string Parser::NotRisingMessage(const std::string& when, const BarRecord& bar) const {
  return StampMessage(
      when, bar,
      ticks_ ? "is earlier than the tick before it" : "is not later than the bar before it");
}

std::string Parser::RepeatMessage(const std::string& when, const BarRecord& bar) const {
  return StampMessage(when, bar,
                      "repeats the stamp of the bar before it; give --resample (1m, 5m, 1d, "
                      "...) to aggregate rows that share a stamp");
}

// Takes the text from fields_, so it describes the row being read and has to be called before the
// next one is split.
std::string Parser::WrittenStamp() const {
  std::string when(fields_[static_cast<std::size_t>(dateColumn_)]);
  if (position_[kTime] >= 0) {
    when.append(" ").append(fields_[static_cast<std::size_t>(position_[kTime])]);
  }
  return when;
}

bool Parser::Parse(std::string_view text, ImportedBars* out, unsigned pieces) {
  const bool read = ParseText(text, out, pieces);
  // Only now, and once, are the rows read for the prices that each holds.
  if (!read && choicesDue_ && error_ != nullptr) error_->append(PriceChoices(tickPrice_));
  return read;
}

bool Parser::ParseText(std::string_view text, ImportedBars* out, unsigned pieceCount) {
  out->bars.clear();
  out->notes.clear();
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    return Fail(1, "the file is UTF-16, which the import does not read; save it as UTF-8 or GBK");
  }
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Fail(1, "empty file");

  // The header and the first row, which settles the layout, one line after the other.
  std::int64_t lineNumber = 0;
  std::int64_t blankLine = 0;  // the first blank line since the last row, 0 if none
  std::size_t pos = 0;
  if (!settings_->columns.empty()) {
    std::string problem;
    if (!UseColumnNames(settings_->columns, &problem)) {
      // The fault is in the option and not on a line of the file, so the message is written
      // directly and not through Fail.
      if (error_ != nullptr) {
        *error_ = "--columns '" + std::string(settings_->columnsText) + "': " + problem;
      }
      return false;
    }
    // Keeps SettleLayout from taking an extra field for an unnamed time: names given by the user
    // are final.
    headerless_ = true;
  } else {
    const std::string_view line = NextLine(text, &pos);
    lineNumber = 1;
    // Checked before the names are looked up, since GBK bytes would match no Chinese name and hide
    // the real cause.
    if (settings_->checkUtf8 && !IsUtf8(line)) {
      notUtf8Line_ = 1;
      return false;
    }
    switch (ReadHeader(line, out)) {
      case HeaderRead::kRead:
        break;
      case HeaderRead::kFailed:
        return false;
      case HeaderRead::kData:
        if (!LayoutByShape(text, out)) return false;
        // The first line turned out to be a row, so reading starts again from the top and it is
        // not lost.
        pos = 0;
        lineNumber = 0;
        break;
    }
  }
  rows_ = text.substr(std::min(pos, text.size()));  // past the end after a last line
  // Comes before the first row is read because ReadTickPrice needs tickPrice_ and lastColumn_, and
  // after rows_ is set because a failure has Parse scan it.
  if (ticks_ && !SettleTickPrice()) return false;
  while (pos < text.size() && out->bars.empty()) {
    const std::string_view line = NextLine(text, &pos);
    ++lineNumber;
    // A blank line is only remembered. It becomes an error when a row follows, so blank lines at
    // the end do no harm.
    if (TrimLine(line).empty()) {
      if (blankLine == 0) blankLine = lineNumber;
      continue;
    }
    if (settings_->checkUtf8 && !IsUtf8(line)) {
      notUtf8Line_ = lineNumber;
      return false;
    }
    if (blankLine != 0) return Fail(blankLine, "blank line inside the data");
    SplitFields(line, delimiter_, &fields_);
    if (!settings_->columns.empty() && !layoutSettled_ && NamesColumns(fields_) &&
        !LooksLikeData(fields_, settings_->format)) {
      return Fail(lineNumber,
                  "the first row is a header, but --columns says the file has none; leave "
                  "--columns out");
    }
    // Steps back to the start of this line, so that the search for the date order includes it:
    // after a line of 10 bytes that began at 20, `pos` is 31 and the text starts at 20 again.
    if (!layoutSettled_ &&
        !SettleLayout(lineNumber, text.substr(pos - std::min(pos, line.size() + 1)), out)) {
      return false;
    }
    BarRecord bar;
    if (!ReadRow(lineNumber, &bar)) return false;
    out->bars.push_back(bar);
  }
  if (out->bars.empty()) return Fail(2, "no bars after the header");
  if (pos < text.size()) {
    // The other rows in pieces of about a megabyte, split at line ends, read on several threads.
    const std::string_view rest = text.substr(pos);
    if (pieceCount == 0) {
      constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
      // One piece for each full megabyte, at least one and at most 64 for each usable core. A rest
      // of 5.5 MB makes 5 pieces.
      pieceCount = static_cast<unsigned>(std::clamp<std::size_t>(
          rest.size() / kPieceBytes, 1, std::size_t{64} * static_cast<std::size_t>(UsableCores())));
    }
    std::vector<Piece> pieces;
    std::size_t start = 0;
    for (unsigned i = 1; i <= pieceCount && start < rest.size(); ++i) {
      std::size_t stop = rest.size();
      if (i < pieceCount) {
        // Looks for a line end from the even share onwards, so that no row is cut in two. For 3000
        // bytes in 3 pieces the first search starts at 1000; a newline at 1012 ends the first
        // piece there and the second starts at 1013. A very long line can use up several shares,
        // which is why `start` is a lower bound and fewer pieces may result.
        const std::size_t lineEnd = rest.find('\n', std::max(start, rest.size() / pieceCount * i));
        stop = lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1;
      }
      pieces.emplace_back().text = rest.substr(start, stop - start);
      start = stop;
    }
    ReadPieces(pieces, lineNumber + 1, out);
    // Looked at before Join, so that a wrong encoding is reported ahead of row errors it may have
    // caused. The pieces are in file order, so the first hit is in the earliest piece.
    for (const Piece& piece : pieces) {
      if (piece.notUtf8Line != 0) {
        notUtf8Line_ = piece.notUtf8Line;
        return false;
      }
    }
    if (!Join(pieces, blankLine, out)) return false;
  }
  if (repeatLine_ != 0) {
    const std::string where = std::string(name_) + ":" + std::to_string(repeatLine_) + ": note: ";
    // Only after all rows is it known what shared stamps mean. If each row has a single price they
    // are ticks, and ticks_ changes here, so a caller has to ask for it after Parse. One uneven
    // row makes them parts of bars to be resampled.
    if (unevenLine_ == 0) {
      ticks_ = true;
      out->notes.push_back(where +
                           "rows share stamps from here on, and every row has open = "
                           "high = low = close: reading the rows as ticks");
    } else {
      out->notes.push_back(where +
                           "rows share stamps from here on; each stamp's rows go into "
                           "one bar in the order of the file");
    }
  }
  return true;
}

}  // namespace brindlemoxie::app

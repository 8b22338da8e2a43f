#include "app/data/bar_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/data/calendar.h"

namespace brindlemoxie::app {
namespace {

enum Column { kDate, kDateTime, kTime, kOpen, kHigh, kLow, kClose, kVolume, kOpenInterest };
constexpr int kColumnCount = 9;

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
};

// How messages name the columns.
constexpr std::string_view kColumnLabels[kColumnCount] = {
    "date", "datetime", "time", "open", "high", "low", "close", "volume", "open interest"};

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

// Splits one line at its commas into `fields`, views into the line. A field in double quotes
// may hold commas; its quotes are dropped (an inner doubled quote stays doubled: no column
// the importer reads can hold one).
void SplitFields(std::string_view line, std::vector<std::string_view>* fields) {
  fields->clear();
  std::size_t pos = 0;
  while (true) {
    std::size_t start = pos;
    while (start < line.size() && IsBlank(line[start])) ++start;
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
      comma = line.find(',', close + 1);
    } else {
      comma = line.find(',', pos);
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

bool ParseTime(std::string_view text, std::int32_t* hhmmss) {
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  const std::size_t hourDigits = ReadOneOrTwoDigits(text, &hour);
  if (hourDigits == 0) return false;
  text.remove_prefix(hourDigits);
  if (text.empty() || text.front() != ':' || !ReadDigits(text.substr(1), 2, &minute)) return false;
  text.remove_prefix(3);
  if (!text.empty()) {
    if (text.front() != ':' || text.size() != 3 || !ReadDigits(text.substr(1), 2, &second)) {
      return false;
    }
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  *hhmmss = hour * 10000 + minute * 100 + second;
  return true;
}

// A date, or a date and a time separated by a space or a 'T' when `timeAllowed`.
bool ParseDate(std::string_view text, bool timeAllowed, std::int32_t* date, std::int32_t* time) {
  std::string_view rest;
  if (!ParseDatePrefix(text, date, &rest)) return false;
  if (rest.empty()) return true;
  if (!timeAllowed || (rest.front() != ' ' && rest.front() != 'T')) return false;
  return ParseTime(Trim(rest.substr(1)), time);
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
  // Where the piece's bars go: the first piece's straight into the result, after the first
  // row; the others' into `own`, until they are joined.
  std::vector<BarRecord>* bars = nullptr;
  std::size_t firstBar = 0;  // the index of the piece's first bar in `bars`
  std::vector<BarRecord> own;
  std::string error;               // the first error in the piece, with its line; empty if none
  std::int64_t errorLine = 0;      // 0 if none
  std::int64_t firstRowLine = 0;   // 0 if the piece has no row
  std::string firstRowWhen;        // the first row's date (and time) as written
  std::int64_t trailingBlank = 0;  // the first blank line after the piece's last row, 0 if none
};

class Parser {
 public:
  Parser(std::string_view name, std::string* error) : name_(name), error_(error) {}

  // `pieces`: how many pieces the rows after the first are read in, 0 to choose by size.
  bool Parse(std::string_view text, ImportedBars* out, unsigned pieces);

 private:
  // Reads the rows of `piece` with the layout settled, as if a row came just before it.
  void ReadPiece(Piece* piece) const;
  // Joins the pieces in order, checking what only neighbours can tell.
  bool Join(std::vector<Piece>& pieces, std::int64_t blankBefore, ImportedBars* out);

  bool Fail(std::int64_t line, std::string_view message) {
    if (error_ != nullptr) {
      error_->assign(name_).append(":").append(std::to_string(line)).append(": ").append(message);
    }
    return false;
  }
  bool ReadHeader(std::string_view line);
  // Settles, on the first row, whether the rows carry a time field that the header lacks.
  bool SettleLayout(std::int64_t lineNumber, ImportedBars* out);
  bool ReadRow(std::int64_t lineNumber, BarRecord* bar);
  bool ReadPrice(std::int64_t lineNumber, Column column, double* value);
  // The row's date, and its time when a column of its own, as written.
  std::string WrittenStamp() const;

  std::string_view name_;
  std::string* error_;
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
  SplitFields(line, &header_);
  for (std::size_t i = 0; i < header_.size(); ++i) {
    const std::string_view field = Trim(header_[i]);
    for (const ColumnName& known : kColumnNames) {
      if (!EqualsIgnoringCase(field, known.name)) continue;
      if (position_[known.column] >= 0) {
        return Fail(1, "duplicate column '" + std::string(field) + "'");
      }
      position_[known.column] = static_cast<int>(i);
    }
  }
  dateColumn_ = position_[kDate] >= 0 ? position_[kDate] : position_[kDateTime];
  if (dateColumn_ < 0) return Fail(1, "missing column 'date'");
  for (const Column column : {kOpen, kHigh, kLow, kClose}) {
    if (position_[column] < 0) {
      return Fail(1, "missing column '" + std::string(kColumnLabels[column]) + "'");
    }
  }
  fieldCount_ = header_.size();
  return true;
}

bool Parser::SettleLayout(std::int64_t lineNumber, ImportedBars* out) {
  layoutSettled_ = true;
  std::int32_t time = 0;
  // A common minute export names no time column but writes the time after the date.
  if (position_[kTime] >= 0 || fields_.size() != fieldCount_ + 1 || fields_.size() < 2 ||
      !ParseTime(fields_[1], &time)) {
    return true;
  }
  for (int& column : position_) {
    if (column >= 1) ++column;
  }
  if (dateColumn_ >= 1) ++dateColumn_;
  position_[kTime] = 1;
  ++fieldCount_;
  std::string columns;
  for (std::size_t i = 0; i < header_.size(); ++i) {
    if (i == 1) columns.append("Time,");
    columns.append(Trim(header_[i])).append(",");
  }
  columns.pop_back();
  out->notes.push_back(std::string(name_) + ":" + std::to_string(lineNumber) +
                       ": note: the rows have one field more than the header, a time after the "
                       "date; reading the columns as " +
                       columns);
  return true;
}

bool Parser::ReadPrice(std::int64_t lineNumber, Column column, double* value) {
  const std::string_view field = fields_[static_cast<std::size_t>(position_[column])];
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

bool Parser::ReadRow(std::int64_t lineNumber, BarRecord* bar) {
  if (fields_.size() != fieldCount_) {
    return Fail(lineNumber, "expected " + std::to_string(fieldCount_) + " fields, found " +
                                std::to_string(fields_.size()));
  }
  const std::string_view dateField = fields_[static_cast<std::size_t>(dateColumn_)];
  const bool hasTimeColumn = position_[kTime] >= 0;
  if (!ParseDate(dateField, !hasTimeColumn, &bar->date, &bar->time)) {
    return Fail(lineNumber, "unreadable date '" + std::string(dateField) + "'");
  }
  if (hasTimeColumn) {
    const std::string_view timeField = fields_[static_cast<std::size_t>(position_[kTime])];
    if (!ParseTime(timeField, &bar->time)) {
      return Fail(lineNumber, "unreadable time '" + std::string(timeField) + "'");
    }
  }
  if (!ReadPrice(lineNumber, kOpen, &bar->open) || !ReadPrice(lineNumber, kHigh, &bar->high) ||
      !ReadPrice(lineNumber, kLow, &bar->low) || !ReadPrice(lineNumber, kClose, &bar->close)) {
    return false;
  }
  if (position_[kVolume] >= 0 && !ReadPrice(lineNumber, kVolume, &bar->volume)) return false;
  if (position_[kOpenInterest] >= 0 && !ReadPrice(lineNumber, kOpenInterest, &bar->openInterest)) {
    return false;
  }
  auto field = [this](Column column) {
    return std::string(fields_[static_cast<std::size_t>(position_[column])]);
  };
  if (bar->high < bar->low) {
    return Fail(lineNumber, "high " + field(kHigh) + " is below low " + field(kLow));
  }
  for (const Column column : {kOpen, kClose}) {
    const double price = column == kOpen ? bar->open : bar->close;
    if (price < bar->low || price > bar->high) {
      return Fail(lineNumber, std::string(kColumnLabels[column]) + " " + field(column) +
                                  " is outside [low " + field(kLow) + ", high " + field(kHigh) +
                                  "]");
    }
  }
  const std::int64_t stamp = std::int64_t{bar->date} * 1000000 + bar->time;
  if (stamp <= previousStamp_) {
    return Fail(lineNumber, "timestamp " + WrittenStamp() + " is not later than the bar before it");
  }
  previousStamp_ = stamp;
  return true;
}

std::string Parser::WrittenStamp() const {
  std::string when(fields_[static_cast<std::size_t>(dateColumn_)]);
  if (position_[kTime] >= 0) {
    when.append(" ").append(fields_[static_cast<std::size_t>(position_[kTime])]);
  }
  return when;
}

void Parser::ReadPiece(Piece* piece) const {
  // The settled layout, with errors of its own and no bar before the piece's first.
  Parser reader = *this;
  reader.error_ = &piece->error;
  reader.previousStamp_ = -1;
  const std::string_view text = piece->text;
  piece->firstBar = piece->bars->size();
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
    SplitFields(line, &reader.fields_);
    BarRecord bar;
    if (!reader.ReadRow(lineNumber, &bar)) {
      piece->errorLine = lineNumber;
      return;
    }
    if (first) piece->firstRowWhen = reader.WrittenStamp();
    piece->bars->push_back(bar);
  }
  piece->trailingBlank = blankLine;
}

bool Parser::Join(std::vector<Piece>& pieces, std::int64_t blankBefore, ImportedBars* out) {
  std::int64_t pendingBlank = blankBefore;
  for (Piece& piece : pieces) {
    // Lines come in order: a blank line left open before the piece, anything up to and in its
    // first row, the first row against the bar before it, then the rest of the piece.
    if (pendingBlank != 0 && piece.firstRowLine != 0) {
      return Fail(pendingBlank, "blank line inside the data");
    }
    const bool firstRowRead =
        piece.firstRowLine != 0 && (piece.errorLine == 0 || piece.errorLine > piece.firstRowLine);
    if (firstRowRead) {
      const BarRecord& first = (*piece.bars)[piece.firstBar];
      if (std::int64_t{first.date} * 1000000 + first.time <= previousStamp_) {
        return Fail(piece.firstRowLine,
                    "timestamp " + piece.firstRowWhen + " is not later than the bar before it");
      }
    }
    if (piece.errorLine != 0) {
      if (error_ != nullptr) *error_ = std::move(piece.error);
      return false;
    }
    if (piece.bars->size() > piece.firstBar) {
      const BarRecord& last = piece.bars->back();
      previousStamp_ = std::int64_t{last.date} * 1000000 + last.time;
      if (piece.bars != &out->bars) {
        out->bars.insert(out->bars.end(), piece.own.begin(), piece.own.end());
        piece.own = {};
      }
      pendingBlank = piece.trailingBlank;
    } else if (pendingBlank == 0) {
      pendingBlank = piece.trailingBlank;
    }
  }
  return true;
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
    SplitFields(line, &fields_);
    if (!layoutSettled_ && !SettleLayout(lineNumber, out)) return false;
    BarRecord bar;
    if (!ReadRow(lineNumber, &bar)) return false;
    out->bars.push_back(bar);
  }
  if (out->bars.empty()) return Fail(2, "no bars after the header");
  if (pos >= text.size()) return true;

  // The other rows in pieces, each on a thread of its own, split at line ends.
  const std::string_view rest = text.substr(pos);
  if (pieceCount == 0) {
    constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    const auto cores = std::max(std::thread::hardware_concurrency(), 1U);
    pieceCount =
        static_cast<unsigned>(std::clamp<std::size_t>(rest.size() / kPieceBytes, 1, cores));
  }
  std::vector<Piece> pieces;
  std::size_t start = 0;
  std::int64_t firstLine = lineNumber + 1;
  for (unsigned i = 1; i <= pieceCount && start < rest.size(); ++i) {
    std::size_t stop = rest.size();
    if (i < pieceCount) {
      const std::size_t lineEnd = rest.find('\n', std::max(start, rest.size() / pieceCount * i));
      stop = lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1;
    }
    Piece& piece = pieces.emplace_back();
    piece.text = rest.substr(start, stop - start);
    piece.firstLine = firstLine;
    piece.lineCount = std::count(piece.text.begin(), piece.text.end(), '\n') + 1;
    firstLine += piece.lineCount - 1;
    start = stop;
  }
  // Room for every line at once in the result, where the first piece's bars go directly.
  std::size_t lines = out->bars.size();
  for (const Piece& piece : pieces) lines += static_cast<std::size_t>(piece.lineCount);
  out->bars.reserve(lines);
  for (Piece& piece : pieces) {
    if (&piece == &pieces.front()) {
      piece.bars = &out->bars;
    } else {
      piece.own.reserve(static_cast<std::size_t>(piece.lineCount));
      piece.bars = &piece.own;
    }
  }
  std::vector<std::thread> readers;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    try {
      readers.emplace_back([this, &pieces, i] { ReadPiece(&pieces[i]); });
    } catch (const std::system_error&) {
      break;  // the pieces left are read below, on this thread
    }
  }
  ReadPiece(&pieces.front());
  for (std::size_t i = readers.size() + 1; i < pieces.size(); ++i) ReadPiece(&pieces[i]);
  for (std::thread& reader : readers) reader.join();
  return Join(pieces, blankLine, out);
}

// The whole file, read into memory. Not mapped: a file that another program cuts short while
// it is mapped kills the reader with SIGBUS.
class FileText {
 public:
  bool Load(const std::string& path, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(path, std::strerror(errno), error);
    struct stat before {};
    const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    if (!regular && S_ISDIR(before.st_mode)) {
      close(fd);
      return Fail(path, "it is a folder, not a file", error);
    }
    // Straight into one buffer, a byte more than the file holds so that growth shows.
    std::size_t room = regular ? static_cast<std::size_t>(before.st_size) + 1 : 1 << 16;
    bytes_ = std::make_unique_for_overwrite<char[]>(room);
    while (true) {
      if (size_ == room) {
        auto larger = std::make_unique_for_overwrite<char[]>(room * 2);
        std::memcpy(larger.get(), bytes_.get(), size_);
        bytes_ = std::move(larger);
        room *= 2;
      }
      const ssize_t n = read(fd, bytes_.get() + size_, room - size_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int readError = errno;
        close(fd);
        return Fail(path, std::strerror(readError), error);
      }
      if (n == 0) break;
      size_ += static_cast<std::size_t>(n);
    }
    struct stat after {};
    const bool changed = regular && (fstat(fd, &after) != 0 || after.st_size != before.st_size ||
                                     after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                                     after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
                                     size_ != static_cast<std::size_t>(after.st_size));
    close(fd);
    if (changed) return Fail(path, "the file changed while it was read; try again", error);
    return true;
  }

  std::string_view text() const { return {bytes_.get(), size_}; }

 private:
  static bool Fail(const std::string& path, std::string_view why, std::string* error) {
    if (error != nullptr) *error = path + ": cannot read: " + std::string(why);
    return false;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

}  // namespace

bool ParseBars(std::string_view text, std::string_view name, ImportedBars* out, std::string* error,
               unsigned pieces) {
  Parser parser(name, error);
  if (parser.Parse(text, out, pieces)) return true;
  out->bars = {};
  return false;
}

bool ImportBars(const std::string& path, ImportedBars* out, std::string* error) {
  FileText file;
  if (!file.Load(path, error)) return false;
  return ParseBars(file.text(), path, out, error);
}

std::int32_t InferBarType(const std::vector<BarRecord>& bars) {
  // Votes for seconds, minutes, days, weeks, months and years between neighbouring bars.
  std::array<std::int64_t, 7> votes{};
  auto secondsOfDay = [](std::int32_t hhmmss) {
    return hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
  };
  for (std::size_t i = 1; i < bars.size(); ++i) {
    const BarRecord& before = bars[i - 1];
    const BarRecord& bar = bars[i];
    if (bar.date == before.date) {
      const std::int32_t seconds = secondsOfDay(bar.time) - secondsOfDay(before.time);
      ++votes[seconds < 60 ? 1 : 2];
      continue;
    }
    const std::int64_t days = DayNumber(bar.date) - DayNumber(before.date);
    ++votes[days <= 4 ? 3 : days <= 10 ? 4 : days <= 45 ? 5 : 6];
  }
  const std::int64_t intraday = votes[1] + votes[2];
  const std::int64_t dayChanges = votes[3] + votes[4] + votes[5] + votes[6];
  if (intraday == 0 && dayChanges == 0) return bars.empty() || bars.front().time == 0 ? 3 : 2;
  // Bars within a day outnumber the nights between them in any intraday file.
  if (intraday >= dayChanges) return votes[1] > votes[2] ? 1 : 2;
  return static_cast<std::int32_t>(std::max_element(votes.begin() + 3, votes.end()) -
                                   votes.begin());
}

std::string_view BarTypeName(std::int32_t code) {
  constexpr std::string_view kNames[] = {"tick", "second", "minute", "day",
                                         "week", "month",  "year"};
  if (code < 0 || code > 6) return "unknown";
  return kNames[code];
}

}  // namespace brindlemoxie::app

// The parser of a bar file's text: its header, the layout its first row settles, and its rows,
// read in pieces on several threads. The import's own; ReadBars (bar_import.h) is its door.
#ifndef BRINDLEMOXIE_APP_DATA_BAR_PARSER_H_
#define BRINDLEMOXIE_APP_DATA_BAR_PARSER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/bar_columns.h"
#include "app/data/bar_import.h"
#include "app/data/import_options.h"
#include "app/data/stamp_text.h"
#include "app/data/time_zone.h"

namespace brindlemoxie::app {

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

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_BAR_PARSER_H_

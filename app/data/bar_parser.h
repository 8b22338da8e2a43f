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
  std::int64_t notUtf8Line = 0;    // the first line that is not UTF-8, 0 if none or unchecked
  std::string error;               // the first error in the piece, with its line; empty if none
  std::int64_t errorLine = 0;      // 0 if none
  bool choicesDue = false;         // the error ends in "allows " and awaits the price choices
  std::int64_t firstRowLine = 0;   // 0 if the piece has no row
  std::string firstRowWhen;        // the first row's date (and time) as written
  std::int64_t trailingBlank = 0;  // the first blank line after the piece's last row, 0 if none
  std::int64_t firstStamp = 0;     // StampKey of the first and the last row read
  std::int64_t lastStamp = -1;
  std::int64_t repeatLine = 0;  // the first row with the stamp of the row before it, 0 if none
  std::string repeatMessage;    // what is wrong with it where rows may not share a stamp
  std::int64_t unevenLine = 0;  // the first row whose open, high, low and close differ
};

// The reading options, checked.
struct ReadSettings {
  DateFormat format;  // empty: the file settles its dates' form
  const TimeZone* zone = nullptr;
  std::string zoneName;
  TickPrice price = TickPrice::kDefault;
  std::vector<std::string_view> columns;  // of a file without a header; empty: it has one
  std::string_view columnsText;           // as given, for messages
  bool resampling = false;                // rows may share a stamp: resampling aggregates them
  bool checkUtf8 = true;                  // find the first line that is not UTF-8
};

class Parser {
 public:
  Parser(std::string_view name, std::string* error, const ReadSettings& settings)
      : name_(name), error_(error), settings_(&settings) {}

  // `pieces`: how many pieces the rows after the first are read in, 0 to choose by size.
  // False with no error where the text is not UTF-8: notUtf8Line() then says where.
  bool Parse(std::string_view text, ImportedBars* out, unsigned pieces);
  // Ticks by their columns, or rows of open = high = low = close that share stamps.
  bool ticks() const { return ticks_; }
  bool volumes() const { return position_[kVolume] >= 0; }
  std::int64_t notUtf8Line() const { return notUtf8Line_; }

 private:
  enum class HeaderRead { kRead, kFailed, kData };

  bool ParseText(std::string_view text, ImportedBars* out, unsigned pieces);
  // Reads the rows of `piece` with the layout settled, as if a row came just before it, into
  // `bars`, which has the piece's room.
  void ReadPiece(Piece* piece, BarRecord* bars) const;
  // Reads the pieces on threads, each straight into its place in `out`; with the text checked
  // for UTF-8, none where a piece is not.
  void ReadPieces(std::vector<Piece>& pieces, std::int64_t firstLine, ImportedBars* out) const;
  // Joins the pieces in order, checking what only neighbours can tell.
  bool Join(std::vector<Piece>& pieces, std::int64_t blankBefore, ImportedBars* out);

  bool Fail(std::int64_t line, std::string_view message) {
    if (error_ != nullptr) {
      error_->assign(name_).append(":").append(std::to_string(line)).append(": ").append(message);
    }
    return false;
  }
  // The first line: the names of the columns, or a row where the file has no header.
  HeaderRead ReadHeader(std::string_view line, ImportedBars* out);
  // Finds the columns that `names` give, in order; on failure says why in `problem`.
  bool UseColumnNames(const std::vector<std::string_view>& names, std::string* problem);
  // The columns of a file without a header, by the shape of its rows from `rows`, the whole
  // text, on.
  bool LayoutByShape(std::string_view rows, ImportedBars* out);
  // Settles on the ticks' price column, or fails naming the choices the file leaves.
  bool SettleTickPrice();
  // The --price choices but `except` that every row of `rows_` gives.
  std::string PriceChoices(TickPrice except) const;
  // Settles, on the first row, whether the rows carry a time field that the header lacks, and
  // how the dates and times are written; `rows` are the lines from the first row on.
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
  // "timestamp ..." with its local time where a zone moves it, and `what` is wrong with it.
  std::string StampMessage(const std::string& when, const BarRecord& bar,
                           std::string_view what) const;
  // "is not later than the bar before it", or for ticks "is earlier than the tick before it".
  std::string NotRisingMessage(const std::string& when, const BarRecord& bar) const;
  // That rows share the stamp, and how to have them aggregated.
  std::string RepeatMessage(const std::string& when, const BarRecord& bar) const;

  std::string_view name_;
  std::string* error_;
  const ReadSettings* settings_;
  char delimiter_ = ',';
  DateForm dateForm_ = DateForm::kYearFirst;
  bool wholeMinutes_ = false;  // a time column's whole numbers are HHMM, not HHMMSS
  std::string firstDate_;      // the first row's date field, as written
  bool ticks_ = false;
  TickPrice tickPrice_ = TickPrice::kLast;
  int lastColumn_ = -1;  // the ticks' last price: a price, last or close column
  std::string duplicateTickColumn_;
  std::vector<std::string_view> header_;
  std::vector<std::string_view> fields_;
  std::array<int, kColumnCount> position_{};
  std::size_t fieldCount_ = 0;
  int dateColumn_ = -1;  // the date column, or the combined date-and-time column
  bool headerless_ = false;
  bool layoutSettled_ = false;
  std::int64_t previousStamp_ = -1;
  std::string_view rows_;  // the text from the first row on
  std::int64_t notUtf8Line_ = 0;
  bool choicesDue_ = false;
  std::int64_t repeatLine_ = 0;
  std::string repeatMessage_;
  std::int64_t unevenLine_ = 0;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_BAR_PARSER_H_

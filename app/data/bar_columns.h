// The columns of a bar file: what each holds and the names a header may give it, in English
// and as Chinese exports write them.
#ifndef BRINDLEMOXIE_APP_DATA_BAR_COLUMNS_H_
#define BRINDLEMOXIE_APP_DATA_BAR_COLUMNS_H_

#include <string_view>

namespace brindlemoxie::app {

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
  kAsk,
  // Known, so that a file's rows can be told from its header, but never read.
  kAdjustedClose,
  kTurnover,
};
constexpr int kColumnCount = 14;

// How messages name the columns.
inline constexpr std::string_view kColumnLabels[kColumnCount] = {
    "date",          "datetime", "time", "open", "high",           "low",     "close", "volume",
    "open interest", "price",    "bid",  "ask",  "adjusted close", "turnover"};

// The column that a header's `name` (blanks trimmed) stands for: English names in any case,
// Chinese ones as written, either with a unit after them in brackets ("成交量(手)"). False
// for a name the import does not know.
bool FindColumn(std::string_view name, Column* column);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_BAR_COLUMNS_H_

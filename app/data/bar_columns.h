// The columns of a bar file: what each holds and the names its header may give it.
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
  kAsk
};
constexpr int kColumnCount = 12;

// How messages name the columns.
inline constexpr std::string_view kColumnLabels[kColumnCount] = {
    "date",  "datetime", "time",          "open",  "high", "low",
    "close", "volume",   "open interest", "price", "bid",  "ask"};

// The column that a header's `name` (blanks trimmed) stands for, in any case; false for a name
// the import does not read.
bool FindColumn(std::string_view name, Column* column);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_BAR_COLUMNS_H_

// Bars from a CSV file with a header row, its fields separated by commas, semicolons or tabs.
//
// Columns are found by name, in any case and order: date (or one combined date-and-time
// column, or a lone time column of whole stamps), an optional time, open, high, low, close, and
// optional volume and open interest; other columns are ignored. A file with no open, high or
// low but a price (price, last, close) or bid and ask (offer) holds ticks. Dates are YYYY-MM-DD,
// YYYY/MM/DD, YYYYMMDD, DD/MM/YYYY or MM/DD/YYYY (two-digit years too; the file or
// --date-format settles the order) or Unix epoch seconds or milliseconds; times HH:MM, HH:MM:SS
// or with a fraction of a second, and after a date with `Z` or an offset. A UTF-8 byte-order
// mark, CRLF line ends, quoted fields and blank lines at the end are accepted. Anything else
// that is wrong stops the import with "file:line: message".
#ifndef BRINDLEMOXIE_APP_DATA_BAR_IMPORT_H_
#define BRINDLEMOXIE_APP_DATA_BAR_IMPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/data/import_options.h"

namespace brindlemoxie::app {

struct ImportedBars {
  // In file order, timestamps strictly increasing; ticks, and bars stamped within one second,
  // may share a whole second.
  std::vector<BarRecord> bars;
  std::vector<std::string> notes;  // how the file was read where it was not as it said
  bool ticks = false;              // each bar is one tick, open = high = low = close
  // The trading day of each bar where a night session moves some to the next date; empty
  // where every bar's trading day is its date.
  std::vector<std::int32_t> tradingDays;
  // The file's bytes, which ReadBars gives back to the system in the background; the last copy
  // of this waits for that as it goes.
  std::shared_ptr<void> fileRelease;
};

// Reads the file at `path` as `options` say: its stamps, its ticks' price, the bars resampled
// and their trading days. On failure returns false with "path:line: message" in `error` (an
// option at fault is named instead).
bool ReadBars(const std::string& path, const ImportOptions& options, ImportedBars* out,
              std::string* error);

// ReadBars on text already in memory; `name` stands for the file in messages; `pieces` as in
// ParseBars.
bool ReadBarsFromText(std::string_view text, std::string_view name, const ImportOptions& options,
                      ImportedBars* out, std::string* error, unsigned pieces = 0);

// Reads the file at `path` with the default options.
bool ImportBars(const std::string& path, ImportedBars* out, std::string* error);

// Reads CSV text already in memory with the default options; `name` stands for the file in
// messages. A long text is read
// in pieces on several threads, with the same result and the same first error as one reading;
// `pieces` asks for that many (after the first row), 0 for as many as the length calls for.
bool ParseBars(std::string_view text, std::string_view name, ImportedBars* out, std::string* error,
               unsigned pieces = 0);

// The bar-type code that the spacing of the timestamps suggests: 1 second, 2 minute, 3 day,
// 4 week, 5 month, 6 year; 0 tick where two bars share a second (other tick data cannot be
// told from its timestamps). The most common
// spacing between neighbouring bars decides, so gaps for nights, weekends and holidays do not.
std::int32_t InferBarType(const std::vector<BarRecord>& bars);

// Whether any bar has a time of day, as intraday bars do and daily bars do not.
bool HasTimeOfDay(const std::vector<BarRecord>& bars);

// The bar-type code of what was read: 0 for ticks within a day, else as InferBarType says.
std::int32_t BarTypeOf(const ImportedBars& imported);

// The name of a bar-type code ("minute" for 2), or "unknown".
std::string_view BarTypeName(std::int32_t code);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_BAR_IMPORT_H_

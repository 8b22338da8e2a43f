// Bars from a CSV file, its fields separated by commas, semicolons or tabs, in UTF-8 or GBK.
//
// Columns are found by their names in the header, English in any case or Chinese: date (or one
// combined date-and-time column, or a lone time column of whole stamps), an optional time, open,
// high, low, close, and optional volume and open interest; other columns are ignored. A file
// without a header has its columns named by the options or told by the shape of its rows. A
// file with no open, high or low but a price (price, last, close) or bid and ask (offer) holds
// ticks, and so does one whose rows share stamps and are all open = high = low = close. Dates
// are YYYY-MM-DD, YYYY/MM/DD, YYYYMMDD, DD/MM/YYYY or MM/DD/YYYY (two-digit years too; the file
// or --date-format settles the order) or Unix epoch seconds or milliseconds; times HH:MM,
// HH:MM:SS or with a fraction of a second, and after a date with `Z` or an offset; a time
// column's also 0.HHMMSS as the host writes them, or HHMM or HHMMSS whole numbers. A UTF-8
// byte-order mark, CRLF line ends, quoted fields and blank lines at the end are accepted.
// Anything else that is wrong stops the import with "file:line: message".
#ifndef BRINDLEMOXIE_APP_DATA_BAR_IMPORT_H_
#define BRINDLEMOXIE_APP_DATA_BAR_IMPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/data/bar_type.h"
#include "app/data/import_options.h"

namespace brindlemoxie::app {

struct ImportedBars {
  // In file order, timestamps strictly increasing; ticks, and bars stamped within one second,
  // may share a whole second.
  std::vector<BarRecord> bars;
  std::vector<std::string> notes;  // how the file was read where it was not as it said
  bool ticks = false;              // each bar is one tick, open = high = low = close
  bool volumes = false;            // the file has a volume column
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

// The bar-type code of what was read: 0 for ticks within a day, else as InferBarType says.
std::int32_t BarTypeOf(const ImportedBars& imported);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_BAR_IMPORT_H_

// Bars from a CSV file with a header row.
//
// Columns are found by name, in any case and order: date (or one combined date-and-time
// column), an optional time, open, high, low, close, and optional volume and open interest;
// other columns are ignored. Dates are YYYY-MM-DD, YYYY/MM/DD or YYYYMMDD, times HH:MM:SS or
// HH:MM. A UTF-8 byte-order mark, CRLF line ends, quoted fields and blank lines at the end are
// accepted. Anything else that is wrong stops the import with "file:line: message".
#ifndef BRINDLEMOXIE_APP_DATA_BAR_IMPORT_H_
#define BRINDLEMOXIE_APP_DATA_BAR_IMPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "module/host/qz_base_data.h"

namespace brindlemoxie::app {

struct ImportedBars {
  std::vector<BarRecord> bars;     // in file order, timestamps strictly increasing
  std::vector<std::string> notes;  // how the file was read where it was not as it said
};

// Reads the file at `path`. On failure returns false with "path:line: message" in `error`.
bool ImportBars(const std::string& path, ImportedBars* out, std::string* error);

// Reads CSV text already in memory; `name` stands for the file in messages. A long text is read
// in pieces on several threads, with the same result and the same first error as one reading;
// `pieces` asks for that many (after the first row), 0 for as many as the length calls for.
bool ParseBars(std::string_view text, std::string_view name, ImportedBars* out, std::string* error,
               unsigned pieces = 0);

// The bar-type code that the spacing of the timestamps suggests: 1 second, 2 minute, 3 day,
// 4 week, 5 month, 6 year (tick data cannot be told from its timestamps). The most common
// spacing between neighbouring bars decides, so gaps for nights, weekends and holidays do not.
std::int32_t InferBarType(const std::vector<BarRecord>& bars);

// The name of a bar-type code ("minute" for 2), or "unknown".
std::string_view BarTypeName(std::int32_t code);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_BAR_IMPORT_H_

// The trading day of bars on an exchange with a night session: the night's bars belong to the
// next trading date, as the exchange books them.
#ifndef BRINDLEMOXIE_APP_DATA_TRADING_DAY_H_
#define BRINDLEMOXIE_APP_DATA_TRADING_DAY_H_

#include <cstdint>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/data/import_options.h"

namespace brindlemoxie::app {

// The YYYYMMDD trading day of each bar, where the night session starts at `nightStart`
// (minutes after midnight) and the day's bars run from 03:00 to before it. A bar from
// `nightStart` on date D belongs to the first later date of the file with a day bar, a bar
// before 03:00 on date D to the first date from D on with one (so Friday night's bars, before
// and after midnight, are Monday's); where the file has no such date, to the first weekday
// after D, or from D on. Every other bar belongs to its own date.
std::vector<std::int32_t> TradingDays(const std::vector<BarRecord>& bars, std::int32_t nightStart);

// The trading days the importer gives bars read with `options`: those of the exchange's night
// session, or empty where every bar's trading day is its date (no such session, the calendar
// rule, or bars without a time of day).
std::vector<std::int32_t> TradingDaysOf(const std::vector<BarRecord>& bars,
                                        const ImportOptions& options);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_TRADING_DAY_H_

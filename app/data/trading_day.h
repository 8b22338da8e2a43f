// The trading day of bars on an exchange with a night session: the night's bars belong to the
// next trading date, as the exchange books them.
#ifndef BRINDLEMOXIE_APP_DATA_TRADING_DAY_H_
#define BRINDLEMOXIE_APP_DATA_TRADING_DAY_H_

#include <cstdint>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/data/import_options.h"

namespace brindlemoxie::app {

// The YYYYMMDD trading day of each bar. A bar from `nightStart` (minutes after midnight) on, or
// one dated on a weekend (the night going on past midnight), belongs to the next weekday date
// that a later bar carries (a Friday night to the Monday, or whatever date follows in the
// file), else to the next weekday; every other bar to its own date.
std::vector<std::int32_t> TradingDays(const std::vector<BarRecord>& bars, std::int32_t nightStart);

// The trading days the importer gives bars read with `options`: those of the exchange's night
// session, or empty where every bar's trading day is its date (no such session, the calendar
// rule, or bars without a time of day).
std::vector<std::int32_t> TradingDaysOf(const std::vector<BarRecord>& bars,
                                        const ImportOptions& options);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_TRADING_DAY_H_

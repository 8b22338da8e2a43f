// The trading day of bars on an exchange with a night session: the night's bars belong to the
// next trading date, as the exchange books them.
#ifndef BRINDLEMOXIE_APP_DATA_TRADING_DAY_H_
#define BRINDLEMOXIE_APP_DATA_TRADING_DAY_H_

#include <cstdint>
#include <vector>

#include "abi/qz_base_data.h"

namespace brindlemoxie::app {

// The YYYYMMDD trading day of each bar, where the night session starts at `nightStart`
// (minutes after midnight) and the day's bars run from 03:00 to before it. A bar from
// `nightStart` on date D belongs to the first later date of the file with a day bar, a bar
// before 03:00 on date D to the first date from D on with one (so Friday night's bars, before
// and after midnight, are Monday's); where the file has no such date, to the first weekday
// after D, or from D on. Every other bar belongs to its own date.
std::vector<std::int32_t> TradingDays(const std::vector<BarRecord>& bars, std::int32_t nightStart);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_TRADING_DAY_H_

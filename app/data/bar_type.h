// The kind of bars a series holds, told from the spacing of their timestamps.
#ifndef BRINDLEMOXIE_APP_DATA_BAR_TYPE_H_
#define BRINDLEMOXIE_APP_DATA_BAR_TYPE_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"

namespace brindlemoxie::app {

// The bar-type code that the spacing of the timestamps suggests: 1 second, 2 minute, 3 day,
// 4 week, 5 month, 6 year; 0 tick where two bars share a second (other tick data cannot be
// told from its timestamps). The most common spacing between neighbouring bars decides, so
// gaps for nights, weekends and holidays do not.
std::int32_t InferBarType(const std::vector<BarRecord>& bars);

// Whether any bar has a time of day, as intraday bars do and daily bars do not.
bool HasTimeOfDay(const std::vector<BarRecord>& bars);

// The name of a bar-type code ("minute" for 2), or "unknown".
std::string_view BarTypeName(std::int32_t code);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_BAR_TYPE_H_

// The record of reads that reached before the chart's first bar.
#ifndef BRINDLEMOXIE_MODULE_HOST_HISTORY_H_
#define BRINDLEMOXIE_MODULE_HOST_HISTORY_H_

#include <cstdint>

#include "abi/qz_base_data.h"

namespace brindlemoxie {

// A read of bar index `index` (< 0) was served from bar 0: raise the block's largest deficit to
// -index, and set the flag, unless a deficit at least as large is already recorded.
inline void RecordHistoryDeficit(CQZBaseData* data, std::int64_t index) {
  const std::int64_t shortfall = -index;
  if (data->historyDeficit < shortfall) {
    data->historyDeficit = static_cast<std::int32_t>(shortfall);
    data->historyShort = 1;
  }
}

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_HOST_HISTORY_H_

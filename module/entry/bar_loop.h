// The bar loop behind Execute, with the system body as a parameter so that it can be watched.
#ifndef BRINDLEMOXIE_MODULE_ENTRY_BAR_LOOP_H_
#define BRINDLEMOXIE_MODULE_ENTRY_BAR_LOOP_H_

#include <vector>

#include "abi/qz_base_data.h"
#include "abi/sys_funcs.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

// The six system inputs, with the values the module takes when the host gives none.
struct SystemInputs {
  double RiskPercent = 1.0;      // percent of equity one unit risks over one N
  double AtrLength = 20.0;       // bars in the average true range N
  double EntryLength = 20.0;     // bars in the entry channel
  double FailSafeLength = 55.0;  // bars in the fail-safe channel
  double ExitLength = 10.0;      // bars in the exit channel
  bool LastTradeFilter = true;   // trade the entry channel only after a protective stop
};

// The inputs as the host's parameter records give them: records 0 to 4 hold the numbers,
// record 5 the flag in its boolean byte. An input whose record is missing keeps its default.
SystemInputs ReadInputs(const std::vector<ParamRecord>& params);

using SystemBody = void (*)(CSysFuncBase* funcs, const SeriesKey& prefix, double RiskPercent,
                            double AtrLength, double EntryLength, double FailSafeLength,
                            double ExitLength, bool LastTradeFilter);

// Runs `body` on every bar from the block's current bar index (0 if negative) to the last bar
// of the first stream, each followed by the host's BarCheckout.
void RunBars(CQZBaseData* data, SystemBody body);

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_ENTRY_BAR_LOOP_H_

// The trading rules, run once per bar by Execute.
#ifndef BRINDLEMOXIE_MODULE_SYSTEM_RUN_SYSTEM_H_
#define BRINDLEMOXIE_MODULE_SYSTEM_RUN_SYSTEM_H_

#include "abi/sys_funcs.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

// Runs the system on the block's current bar. Every key it builds begins with `prefix`.
void RunSystem(CSysFuncBase* funcs, const SeriesKey& prefix, double RiskPercent, double AtrLength,
               double EntryLength, double FailSafeLength, double ExitLength, bool LastTradeFilter);

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SYSTEM_RUN_SYSTEM_H_

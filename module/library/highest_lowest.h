// Highest and lowest value of a series over a window of `Length` bars ending with the current
// bar, in constant work on most bars.
#ifndef BRINDLEMOXIE_MODULE_LIBRARY_HIGHEST_LOWEST_H_
#define BRINDLEMOXIE_MODULE_LIBRARY_HIGHEST_LOWEST_H_

#include "abi/sys_funcs.h"
#include "module/series/numeric_series.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

double HighestFC(CSysFuncBase* funcs, const SeriesKey& key, NumericSeries Price, double Length);
double LowestFC(CSysFuncBase* funcs, const SeriesKey& key, NumericSeries Price, double Length);

// The shared core: keeps the extreme under key + "/v1" and its age in bars under key + "/v2",
// and stores the age through `ExtremeBarsAgo` as well.
double RollingExtremeFC(CSysFuncBase* funcs, const SeriesKey& key, NumericSeries Price,
                        double Length, bool IsHigh, double* ExtremeBarsAgo);

// A channel line of the system body: binds an argument series under `prefix` +
// `argumentLiteral` holding `value`, carry-over off, and gives HighestFC (IsHigh) or LowestFC of
// it under `prefix` + `callLiteral`. On the bars of a run where the call site's four series are
// each stored up to the bar before, it does what those binds and calls do to them directly.
double ChannelExtreme(CSysFuncBase* funcs, const SeriesKey& prefix, KeyLiteral argumentLiteral,
                      KeyLiteral callLiteral, double value, double Length, bool IsHigh);

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_LIBRARY_HIGHEST_LOWEST_H_

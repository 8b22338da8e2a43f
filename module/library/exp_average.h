// Exponential moving average with the smoothing factor 2 / (Length + 1).
#ifndef BRINDLEMOXIE_MODULE_LIBRARY_EXP_AVERAGE_H_
#define BRINDLEMOXIE_MODULE_LIBRARY_EXP_AVERAGE_H_

#include "abi/sys_funcs.h"
#include "module/series/numeric_series.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

// The average of the current bar, kept under key + "/v1". On the chart's first bar it is
// Price[0]; a first call on a later bar starts from 0.
double ExpAverage(CSysFuncBase* funcs, const SeriesKey& key, NumericSeries Price, double Length);

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_LIBRARY_EXP_AVERAGE_H_

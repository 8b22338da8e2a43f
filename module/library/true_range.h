// Wilder's true range of the current bar, and the tolerant larger and smaller of two numbers.
// None of these keeps state; they take the call-site key as every library function does.
#ifndef BRINDLEMOXIE_MODULE_LIBRARY_TRUE_RANGE_H_
#define BRINDLEMOXIE_MODULE_LIBRARY_TRUE_RANGE_H_

#include "abi/sys_funcs.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

// The higher of the bar's high and the previous close; the high on a tie.
double TrueHigh(CSysFuncBase* funcs, const SeriesKey& key);
// The lower of the bar's low and the previous close; the low on a tie.
double TrueLow(CSysFuncBase* funcs, const SeriesKey& key);
// TrueHigh - TrueLow; on the chart's first bar, high - low.
double TrueRange(CSysFuncBase* funcs, const SeriesKey& key);
// `a` when it is greater than `b` by the tolerance, else `b`.
double MaxOf(CSysFuncBase* funcs, const SeriesKey& key, double a, double b);
// `a` when it is less than `b` by the tolerance, else `b`.
double MinOf(CSysFuncBase* funcs, const SeriesKey& key, double a, double b);

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_LIBRARY_TRUE_RANGE_H_

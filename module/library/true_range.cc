/*
 * Works out a bar's range from the host's current high and low and the close one bar back.
 * TrueRange subtracts TrueLow from TrueHigh, so a gap from the previous close counts: with that
 * close at 10, a high of 9.8 and a low of 9.5, it gives 10 - 9.5 = 0.5, not 0.3.
 */
#include "module/library/true_range.h"

#include "module/host/facade.h"
#include "module/library/compare.h"

namespace brindlemoxie {

double TrueHigh(CSysFuncBase* funcs, const SeriesKey& /*key*/) {
  // Each host value is asked where it is used, in this order: close, close, high (, high).
  double result = Close(funcs, 0, 1);
  const double previousClose = Close(funcs, 0, 1);
  if (IsGreaterEqual(High(funcs, 0, 0), previousClose)) result = High(funcs, 0, 0);
  return result;
}

double TrueLow(CSysFuncBase* funcs, const SeriesKey& /*key*/) {
  double result = Close(funcs, 0, 1);
  const double previousClose = Close(funcs, 0, 1);
  if (IsLessEqual(Low(funcs, 0, 0), previousClose)) result = Low(funcs, 0, 0);
  return result;
}

double TrueRange(CSysFuncBase* funcs, const SeriesKey& key) {
  // The first bar has no previous close, so this returns before one is asked for.
  if (IsEqual(CurrentBar(funcs, 0, 0), 0)) {
    const double high = High(funcs, 0, 0);
    return high - Low(funcs, 0, 0);
  }
  const SeriesKey highKey(key, "/f_TrueRange,1");
  const SeriesKey lowKey(key, "/f_TrueRange,2");
  // Separate statements fix the order of the host calls, low side first; the operands of one
  // subtraction could be evaluated either way round.
  const double trueLow = TrueLow(funcs, lowKey);
  const double trueHigh = TrueHigh(funcs, highKey);
  return trueHigh - trueLow;
}

double MaxOf(CSysFuncBase* /*funcs*/, const SeriesKey& /*key*/, double a, double b) {
  return IsGreater(a, b) ? a : b;
}

double MinOf(CSysFuncBase* /*funcs*/, const SeriesKey& /*key*/, double a, double b) {
  return IsLess(a, b) ? a : b;
}

}  // namespace brindlemoxie

#include "module/library/exp_average.h"

#include "module/host/facade.h"
#include "module/library/compare.h"

namespace brindlemoxie {

double ExpAverage(CSysFuncBase* funcs, const SeriesKey& key, NumericSeries Price, double Length) {
  NumericSeries AverageValue(0.0, SeriesKey(key, "/v1"), funcs->BaseData(), true);
  const double divisor = Length + 1.0;
  const double factor = 2.0 / divisor;
  // A length of -1 would make the factor infinite; the average is then the input itself.
  if (IsEqual(CurrentBar(funcs, 0, 0), 0) || divisor == 0.0) {
    AverageValue = Price[0];
  } else {
    const double prev = AverageValue[1];
    AverageValue = prev + factor * (Price[0] - prev);
  }
  return AverageValue[0];
}

}  // namespace brindlemoxie

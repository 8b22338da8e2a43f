// What a walk-forward analysis found: each window's choice and what it did, and the windows'
// out-of-sample returns stitched into one equity.
#ifndef BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_RESULT_H_
#define BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_RESULT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/research/walkforward_score.h"
#include "app/research/walkforward_windows.h"
#include "app/run/chart.h"
#include "app/run/performance.h"

namespace brindlemoxie::app {

struct WalkForwardWindow {
  WindowBounds bounds;
  std::int32_t trainFirstDate = 0;
  std::int32_t trainLastDate = 0;
  std::int32_t testFirstDate = 0;
  std::int32_t testLastDate = 0;
  std::size_t choice = 0;  // the combination's index in the grid
  ResolvedInputs inputs;
  double objective = 0;  // in sample
  RunScore inSample;
  std::vector<EquityPoint> inSampleEquity;  // of the choice, at every training bar's close
  OutOfSample outOfSample;
};

struct WalkForwardResult {
  std::vector<WalkForwardWindow> windows;
  std::vector<EquityPoint> equity;  // stitched: the windows' returns compounded on the capital
  double initialCapital = 0;
  double netProfit = 0;
  double returnPercent = 0;
  double maxDrawdown = 0;
  double maxDrawdownPercent = 0;
  std::optional<double> efficiency;  // annualised out-of-sample / annualised in-sample return
  double profitableWindowsPercent = 0;
  // The stitched equity at each test trading day's last close, and its statistics.
  std::vector<DayEquity> days;
  KeyFigures figures;
};

// Compounds the windows' out-of-sample returns on `initialCapital` into the stitched equity and
// its figures. Efficiency: the stitched return per year over the mean of the choices' in-sample
// returns per year, years counted in calendar days / 365.25; none when either is undefined or
// the in-sample one is 0. The statistics take the windows' days, each scaled as its equity.
void Stitch(double initialCapital, const PerformanceOptions& options, WalkForwardResult* result);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_RESULT_H_

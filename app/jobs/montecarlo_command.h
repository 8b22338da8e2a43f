// Monte Carlo over the output folder of a run or a portfolio: read its capital, its closed
// trades and its daily returns, run the paths, write montecarlo.csv (a row a path) and
// montecarlo.json (the percentiles and drawdown shares) into the folder, print the summary.
#ifndef BRINDLEMOXIE_APP_JOBS_MONTECARLO_COMMAND_H_
#define BRINDLEMOXIE_APP_JOBS_MONTECARLO_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

#include "app/base/status.h"
#include "app/run/montecarlo.h"

namespace brindlemoxie::app {

// What Monte Carlo takes from a finished run.
struct RunResults {
  double initialCapital = 0;
  std::vector<double> tradeProfits;  // trades.csv's profits, in order
  std::vector<double> dailyReturns;  // daily.csv's returns, in order
};

// Reads `dir`'s summary.json, and trades.csv or daily.csv as `method` draws from. For kDays
// every day must have a return. A folder that is no run's, or files that do not read, give
// kBadData, the message "file:line: what is wrong".
Status ReadRunResults(const std::string& dir, MonteCarloMethod method, RunResults* results);

struct MonteCarloRequest {
  std::string runDir;  // the run's or portfolio's output folder; the files go there too
  MonteCarloSettings settings;
};

// The montecarlo.json document.
std::string MonteCarloJson(const MonteCarloRequest& request, const RunResults& results,
                           const MonteCarloPath& own, const MonteCarloSummary& summary);

// A folder that is no run's, or files that do not read, give kBadData; files that cannot be
// written kRunFailed, with nothing written. The summary goes to `out`.
Status RunMonteCarloAndWrite(const MonteCarloRequest& request, std::ostream& out);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_MONTECARLO_COMMAND_H_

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
  std::string name;  // the run's data file, or the portfolio's file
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
  bool report = false;  // also write montecarlo.html
};

// What Monte Carlo over a run writes and prints.
struct MonteCarloFiles {
  std::string csv;      // montecarlo.csv
  std::string json;     // montecarlo.json
  std::string html;     // montecarlo.html; empty unless asked for
  std::string summary;  // the terminal's table
};

// The paths over `results`, their files and their summary. A run without what
// `settings.method` draws from gives kBadData.
Status ComputeMonteCarlo(const RunResults& results, const MonteCarloSettings& settings, bool page,
                         MonteCarloFiles* files);

// Writes the files of `files` into `dir`, together or not at all (an old montecarlo.html is
// removed when none is written, as it would show other paths).
Status WriteMonteCarloFiles(const std::string& dir, const MonteCarloFiles& files);

// A folder that is no run's, or files that do not read, give kBadData; files that cannot be
// written kRunFailed, with nothing written. The summary goes to `out`.
Status RunMonteCarloAndWrite(const MonteCarloRequest& request, std::ostream& out);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_MONTECARLO_COMMAND_H_

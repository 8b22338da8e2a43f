// The portfolio command from its file to its outputs: read the portfolio, import every chart's
// bars on all cores, run the charts on one account, write a folder per chart and the
// portfolio's equity, trades and summary at the top, print a line per chart and the total.
#ifndef BRINDLEMOXIE_APP_JOBS_PORTFOLIO_COMMAND_H_
#define BRINDLEMOXIE_APP_JOBS_PORTFOLIO_COMMAND_H_

#include <ostream>
#include <string>

#include "app/base/status.h"
#include "app/run/backtest.h"

namespace brindlemoxie::app {

struct PortfolioRequest {
  std::string portfolioPath;
  std::string outDir;
  std::string modulePath;  // empty: libBrindlemoxie.so beside the executable
  unsigned jobs = 0;       // threads for the import; 0: one a core
  bool report = false;     // also write report.html
};

// A bad portfolio file or bad bars give kBadData, a module that cannot be loaded or outputs
// that cannot be written kRunFailed; either way no output file is written. Notes on how the
// charts' files were read go to `notes`, the table to `out`; progress counts the timeline's
// timestamps.
Status RunPortfolioAndWrite(const PortfolioRequest& request, std::ostream& out, std::ostream& notes,
                            const ProgressCallback& progress = {});

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_PORTFOLIO_COMMAND_H_

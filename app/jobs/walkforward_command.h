// The walk-forward command from its request to its files: the analysis of the research room,
// journaled in the output folder, then windows.csv, oos-equity.csv, summary.json and the page
// written whole and the windows printed.
#ifndef BRINDLEMOXIE_APP_JOBS_WALKFORWARD_COMMAND_H_
#define BRINDLEMOXIE_APP_JOBS_WALKFORWARD_COMMAND_H_

#include <ostream>
#include <span>
#include <string>

#include "abi/qz_base_data.h"
#include "app/base/status.h"
#include "app/research/process_group.h"
#include "app/research/walkforward.h"

namespace brindlemoxie::app {

struct WalkForwardCommandRequest {
  // Its journals go into the output folder, walkforward.journal and
  // walkforward-choices.journal, and are removed once the files are written.
  WalkForwardRequest analysis;
  std::string outDir;
  bool report = false;  // also write report.html
  std::string train;    // the window lengths as they were given, for the page
  std::string test;
};

// The output files' texts.
std::string WindowsCsv(const WalkForwardResult& result);
std::string OutOfSampleEquityCsv(const WalkForwardResult& result);
std::string WalkForwardSummaryJson(const WalkForwardRequest& request,
                                   const WalkForwardResult& result);

// The page of a finished analysis over `bars`; `train` and `test` as the lengths were given.
std::string WalkForwardReportHtml(const WalkForwardRequest& request, const std::string& train,
                                  const std::string& test, const WalkForwardResult& result,
                                  std::span<const BarRecord> bars);

// Writes windows.csv, oos-equity.csv, summary.json and, when `reportHtml` is not empty,
// report.html into the existing folder `dir`: all of them whole, or none.
Status WriteWalkForwardFiles(const WalkForwardRequest& request, const WalkForwardResult& result,
                             const std::string& reportHtml, const std::string& dir);

// Runs the analysis across `group`, writes the files whole, removes the journals and prints
// the windows to `out`; fails as RunWalkForward does, or kRunFailed when a file cannot be
// written, and then writes nothing. Every process returns the same kind of status.
Status RunWalkForwardAndWrite(ProcessGroup& group, const WalkForwardCommandRequest& request,
                              std::ostream& out, std::ostream& notes,
                              const WalkForwardProgress& progress = {});

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_WALKFORWARD_COMMAND_H_

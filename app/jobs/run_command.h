// The run command from its settings to its files: import the bars, load the module, run it,
// write the outputs, print the summary.
#ifndef BRINDLEMOXIE_APP_JOBS_RUN_COMMAND_H_
#define BRINDLEMOXIE_APP_JOBS_RUN_COMMAND_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/base/status.h"
#include "app/data/bar_import.h"
#include "app/report/report.h"
#include "app/run/backtest.h"
#include "app/run/module_loader.h"
#include "app/run/registry_listing.h"
#include "app/run/run_setup.h"
#include "app/run/stats.h"
#include "app/run/summary.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct RunRequest {
  std::string dataPath;
  std::string outDir;
  RunSetup setup;
  SystemInputs inputs;
  bool report = false;  // also write report.html
};

// Bad data gives kBadData, a module that cannot be loaded or outputs that cannot be written
// kRunFailed; either way nothing is written. Notes on how the data was read go to `notes`, the
// summary table to `out`.
Status RunAndWrite(const RunRequest& request, std::ostream& out, std::ostream& notes,
                   const ProgressCallback& progress = {});

// The steps of a run that every caller takes, whether its events go to files or elsewhere.

// The account of a run of `request` over `imported` before it runs: the settings as given, the
// bar type settled and the module's path. The figures come with FinishRun.
RunReport PlanRun(const RunRequest& request, const ImportedBars& imported);

// What the backtest of a planned run is given.
RunSettings PlannedSettings(const RunRequest& request, const RunReport& plan);

// After `backtest` has run with its events counted in `stats`: puts the figures into `report`
// and lists the registry. Exceptions of the module pass through.
std::vector<RegistryRow> FinishRun(const Backtest& backtest, const Module& module,
                                   const StatsAccumulator& stats, const BarRecord& firstBar,
                                   RunReport* report);

// Writes report.html beside the files of a finished run in `report.outDir`: from `texts`, the
// files' texts, where the caller has them, else reading the files back.
bool WriteRunReport(const RunReport& report, const Chart& chart, const ReportTexts* texts,
                    std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_RUN_COMMAND_H_

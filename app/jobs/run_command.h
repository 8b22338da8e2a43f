// The run command from its settings to its files: import the bars, load the module, run it,
// write the outputs, print the summary.
#ifndef BRINDLEMOXIE_APP_JOBS_RUN_COMMAND_H_
#define BRINDLEMOXIE_APP_JOBS_RUN_COMMAND_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/base/exit_code.h"
#include "app/data/import_options.h"
#include "app/run/module_loader.h"
#include "app/run/registry_listing.h"
#include "app/run/runner.h"
#include "app/run/stats.h"
#include "app/run/summary.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct RunRequest {
  std::string dataPath;
  std::string outDir;
  std::string modulePath;               // empty: libBrindlemoxie.so beside the executable
  std::string exchangeName;             // UTF-8, for the reports; GBK in host.instrument
  host::HostConfig host;                // its bar type is replaced by `barType` or the inferred
  std::optional<std::int32_t> barType;  // empty: inferred from the timestamps
  SystemInputs inputs;
  std::int32_t chunk = 0;  // bars per call of Execute; 0: all in one call
  bool report = false;     // also write report.html
  ImportOptions import;    // how DATA is read
};

// Bad data gives kBadData, a module that cannot be loaded or outputs that cannot be written
// kRunFailed; either way nothing is written. Messages go to `err`, the summary table to `out`.
ExitCode RunAndWrite(const RunRequest& request, std::ostream& out, std::ostream& err,
                     const ProgressCallback& progress = {});

// The steps of a run that every caller takes, whether its events go to files or elsewhere.

// The account of a run of `request` before it runs: the settings as given, the bar type settled
// (the request's, else `foundBarType`, what the bars themselves show) and the module's path.
// The figures come with FinishRun.
RunReport PlanRun(const RunRequest& request, std::int32_t foundBarType);

// What the backtest of a planned run is given.
RunSettings PlannedSettings(const RunRequest& request, const RunReport& plan);

// After `backtest` has run with its events counted in `stats`: puts the figures into `report`
// and lists the registry. Exceptions of the module pass through.
std::vector<RegistryRow> FinishRun(const Backtest& backtest, const Module& module,
                                   const StatsAccumulator& stats, const BarRecord& firstBar,
                                   RunReport* report);

// Writes report.html beside the files of a finished run in `report.outDir`, reading them back.
bool WriteRunReport(const RunReport& report, const Chart& chart, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_RUN_COMMAND_H_

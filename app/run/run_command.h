// The run command from its settings to its files: import the bars, load the module, run it,
// write the outputs, print the summary.
#ifndef BRINDLEMOXIE_APP_RUN_RUN_COMMAND_H_
#define BRINDLEMOXIE_APP_RUN_RUN_COMMAND_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "app/base/exit_code.h"
#include "app/data/import_options.h"
#include "app/run/chart.h"
#include "app/run/runner.h"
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

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_RUN_COMMAND_H_

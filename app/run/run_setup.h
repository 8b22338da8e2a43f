// What a run is set up with besides its bars and its system inputs: the instrument, the
// account and the host, how its data file is read, and the module. Every command's request
// holds one, and every run's report the one it ran with.
#ifndef BRINDLEMOXIE_APP_RUN_RUN_SETUP_H_
#define BRINDLEMOXIE_APP_RUN_RUN_SETUP_H_

#include <cstdint>
#include <optional>
#include <string>

#include "app/data/bar_import.h"
#include "app/data/import_options.h"
#include "app/run/performance.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct RunSetup {
  host::HostConfig host;                // its bar type is replaced by the one BarTypeFor settles
  std::string exchangeName;             // UTF-8, a short name as the full name it stands for;
                                        // GBK in host.instrument
  std::optional<std::int32_t> barType;  // empty: inferred from the bars
  std::int32_t chunk = 0;               // bars per call of Execute; 0: all in one call
  std::string modulePath;               // empty: kModuleFileName beside the executable
  ImportOptions import;                 // how the data is read; its exchange is exchangeName
  PerformanceOptions performance;       // how the statistics take the daily equity

  // The bar type the module is told for the bars read: the given one, else what the bars'
  // timestamps show.
  std::int32_t BarTypeFor(const ImportedBars& imported) const;
  // This setup with its host's bar type settled for `imported`.
  RunSetup SettledFor(const ImportedBars& imported) const;
  bool barTypeInferred() const { return !barType.has_value(); }
  // The module to load: the given path, or the default one.
  std::string ModulePath() const;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_RUN_SETUP_H_

// A parameter sweep: the system run over every data file with every combination of the
// inputs' lists, on many threads, into one table, sweep.csv.
//
// Every run has its own data block and host state; only the loaded module and the imported
// bars are shared, and nobody writes to them while the runs go on. The host's events feed
// nothing but each run's statistics: no commentary is kept and no order written.
#ifndef BRINDLEMOXIE_APP_RESEARCH_SWEEP_H_
#define BRINDLEMOXIE_APP_RESEARCH_SWEEP_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/run/chart.h"
#include "app/base/exit_code.h"
#include "app/run/stats.h"
#include "app/research/sweep_grid.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct SweepRequest {
  std::vector<std::string> dataPaths;   // rows follow this order
  std::string outDir;                   // sweep.csv goes here
  std::string modulePath;               // empty: libBrindlemoxie.so beside the executable
  host::HostConfig host;                // its bar type is replaced by `barType` or the inferred
  std::optional<std::int32_t> barType;  // empty: inferred from each file's timestamps
  std::int32_t chunk = 0;               // bars per call of Execute; 0: all in one call
  SweepGrid grid;
  int jobs = 0;  // threads running at once; 0: one per core this process may use
};

// One run of the sweep: its file, its inputs and its figures.
struct SweepRow {
  std::size_t file = 0;  // index into the request's data paths
  ResolvedInputs inputs;
  RunStatistics stats;
  std::string ordersSha256;  // of the orders.csv a run with these inputs writes
};

// The cores this process may run on (at least 1).
int AvailableCores();

// The header and one line per row, in the rows' order; numbers as the host's Text writes them.
std::string SweepCsv(const std::vector<SweepRow>& rows, const std::vector<std::string>& paths);

// The indices of the `count` rows of highest net profit, best first; equal profits keep the
// rows' order.
std::vector<std::size_t> BestRows(const std::vector<SweepRow>& rows, std::size_t count);

// Called from the calling thread now and then while the runs go on, with the runs finished.
using SweepProgress = std::function<void(std::int64_t runsDone, std::int64_t runsTotal)>;

// Imports every file, runs every combination over each, writes sweep.csv whole and prints the
// best rows to `out`. Bad data gives kBadData; a module that cannot be loaded, a run that
// fails or a file that cannot be written gives kRunFailed; a grid of more than
// kMaxSweepCombinations gives kBadUsage. In every such case nothing is written, and messages
// go to `err`.
ExitCode RunSweep(const SweepRequest& request, std::ostream& out, std::ostream& err,
                  const SweepProgress& progress = {});

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_SWEEP_H_

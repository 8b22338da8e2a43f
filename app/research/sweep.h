// A parameter sweep: the system run over every data file with every combination of the
// inputs' lists, on many threads (and, under an MPI launcher, many processes), into one table,
// sweep.csv. Finished rows are journaled in the output folder, so that a stopped sweep can go
// on (SweepRequest::journal).
//
// Every run has its own data block and host state; only the loaded module and the imported
// bars are shared, and nobody writes to them while the runs go on. The host's events feed
// nothing but each run's statistics: no commentary is kept and no order written.
#ifndef BRINDLEMOXIE_APP_RESEARCH_SWEEP_H_
#define BRINDLEMOXIE_APP_RESEARCH_SWEEP_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/base/status.h"
#include "app/research/process_group.h"
#include "app/research/run_list.h"
#include "app/research/sweep_grid.h"
#include "app/run/chart.h"
#include "app/run/run_setup.h"
#include "app/run/stats.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct SweepRow;

struct SweepRequest {
  std::vector<std::string> dataPaths;  // rows follow this order
  std::string outDir;                  // sweep.csv goes here
  RunSetup setup;                      // every file's; its bar type settled for each file
  SweepGrid grid;
  int jobs = 0;  // threads running at once in each process; 0: one per core it may use
  // The journal of finished rows in the output folder, sweep.journal, if one is there.
  JournalUse journal = JournalUse::kRefuse;
  // Set: the rows go here instead of into sweep.csv and the table of the best.
  std::vector<SweepRow>* rows = nullptr;
  // Set: read between runs; once it holds true the sweep stops (kStopped), writing nothing.
  const std::atomic<bool>* stop = nullptr;
};

// One run of the sweep: its file, its inputs and its figures.
struct SweepRow {
  std::size_t file = 0;  // index into the request's data paths
  ResolvedInputs inputs;
  RunStatistics stats;
  std::string ordersSha256;  // of the orders.csv a run with these inputs writes
};

// Everything a sweep's rows depend on, for its journal: the lists, every setting, and each
// data file's name and bytes. The threads and the output folder change nothing in the rows.
// On failure (a file that cannot be read) returns false and says why.
bool SweepFingerprint(const SweepRequest& request, std::vector<FingerprintItem>* items,
                      std::string* error);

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
// kMaxSweepCombinations gives kBadUsage. In every such case nothing is written. Notes on how
// the files were read go to `notes`.
Status RunSweep(const SweepRequest& request, std::ostream& out, std::ostream& notes,
                const SweepProgress& progress = {});

// The same sweep shared by the processes of `group`: the first checks the files, hands the
// runs out, journals the rows, writes sweep.csv and prints; every process returns the same
// kind of status. The others read only the files their runs need, and print nothing.
Status RunSweep(ProcessGroup& group, const SweepRequest& request, std::ostream& out,
                std::ostream& notes, const SweepProgress& progress = {});

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_SWEEP_H_

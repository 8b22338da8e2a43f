// A parameter sweep: the system run over every data file with every combination of the
// inputs' lists, on many threads (and, under an MPI launcher, many processes), into one row a
// run. Finished rows can be journaled, so that a stopped sweep can go on
// (SweepRequest::journalPath).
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

struct SweepRequest {
  std::vector<std::string> dataPaths;  // rows follow this order
  RunSetup setup;                      // every file's; its bar type settled for each file
  SweepGrid grid;
  int jobs = 0;  // threads running at once in each process; 0: one per core it may use
  // Where the journal of finished rows goes (empty: none), and what to do with one found there.
  std::string journalPath;
  JournalUse journal = JournalUse::kRefuse;
  // Set: called on the first process once the files and the module are checked, before any
  // run; a failure it gives stops the sweep.
  std::function<Status()> prepare;
  // Set: read between runs; once it holds true the sweep stops (kStopped).
  const std::atomic<bool>* stop = nullptr;
};

// One run of the sweep: its file, its inputs and its figures.
struct SweepRow {
  std::size_t file = 0;  // index into the request's data paths
  ResolvedInputs inputs;
  RunStatistics stats;
  KeyFigures figures;        // of the run's daily equity
  std::string ordersSha256;  // of the orders.csv a run with these inputs writes
};

// A finished sweep, on the first process.
struct SweepResult {
  // File by file in the order given, then combination by combination, the last input varying
  // fastest.
  std::vector<SweepRow> rows;
  std::uint64_t combinations = 0;
  std::uint64_t resumed = 0;  // rows taken from the journal
  int threads = 0;            // of the whole group
  double seconds = 0;         // of the runs
  double barsRun = 0;         // bars gone through by the runs run now
};

// Everything a sweep's rows depend on, for its journal: the lists, every setting, and each
// data file's name and bytes. The threads and the journal's place change nothing in the rows.
// On failure (a file that cannot be read) returns false and says why.
bool SweepFingerprint(const SweepRequest& request, std::vector<FingerprintItem>* items,
                      std::string* error);

// Called from the calling thread now and then while the runs go on, with the runs finished.
using SweepProgress = std::function<void(std::int64_t runsDone, std::int64_t runsTotal)>;

// Imports every file and runs every combination over each, into `result`. Bad data gives
// kBadData; a module that cannot be loaded or a run that fails kRunFailed; a grid of more than
// kMaxSweepCombinations kBadUsage. Notes on how the files were read go to `notes`.
Status RunSweep(const SweepRequest& request, std::ostream& notes, SweepResult* result,
                const SweepProgress& progress = {});

// The same sweep shared by the processes of `group`: the first checks the files, hands the
// runs out, journals the rows and gets the result; every process returns the same kind of
// status. The others read only the files their runs need.
Status RunSweep(ProcessGroup& group, const SweepRequest& request, std::ostream& notes,
                SweepResult* result, const SweepProgress& progress = {});

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_SWEEP_H_

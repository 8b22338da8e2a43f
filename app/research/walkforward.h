// Walk-forward analysis: the system's inputs chosen on a training window, then traded on the
// window that follows, window after window, and judged by the stitched out-of-sample result.
//
// In sample, every combination of the grid runs afresh over each window's training bars alone
// and the one of highest objective is chosen. Out of sample, the choice runs afresh from the
// window's first training bar to its last test bar, so that its indicators are warmed up, and
// only what happens from the close of the last training bar on counts.
#ifndef BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_H_
#define BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/base/status.h"
#include "app/data/bar_import.h"
#include "app/research/process_group.h"
#include "app/research/run_list.h"
#include "app/research/sweep_grid.h"
#include "app/research/walkforward_result.h"
#include "app/research/walkforward_score.h"
#include "app/research/walkforward_windows.h"
#include "app/run/run_setup.h"

namespace brindlemoxie::app {

struct WalkForwardRequest {
  std::string dataPath;  // read unless `bars` is set; names the bars in messages either way
  RunSetup setup;
  SweepGrid grid;
  WindowLength train;
  WindowLength test;
  bool anchored = false;
  Objective objective = Objective::kNetProfit;
  int jobs = 0;  // threads running at once in each process; 0: one per core it may use
  // Where the journals of the runs go, in sample and of the choices (empty: none), and what to
  // do with ones found there.
  std::string inSampleJournal;
  std::string choicesJournal;
  JournalUse journal = JournalUse::kRefuse;
  // Set: called on the first process once the bars, the windows and the module are checked,
  // before any run; a failure it gives stops the analysis.
  std::function<Status()> prepare;
  // Set: these bars instead of the data file's.
  const ImportedBars* bars = nullptr;
  // Set: read between runs; once it holds true the analysis stops (kStopped).
  const std::atomic<bool>* stop = nullptr;
};

// A finished analysis, on the first process: what it found, the bars it ran over and how it ran.
struct WalkForwardOutcome {
  WalkForwardResult result;
  std::vector<BarRecord> bars;
  std::uint64_t runs = 0;     // in sample and of the choices
  std::uint64_t resumed = 0;  // of them, taken from the journals
  int threads = 0;            // of the whole group
  double seconds = 0;         // of the runs
};

// Called from the calling thread now and then, with the runs finished.
using WalkForwardProgress = std::function<void(std::int64_t runsDone, std::int64_t runsTotal)>;

// Imports the data, plans the windows and runs them, into `outcome`. Bad data gives kBadData;
// windows that do not fit the data or a grid too large kBadUsage; a module that cannot be
// loaded or a run that fails kRunFailed. Notes on how the data was read go to `notes`.
Status RunWalkForward(const WalkForwardRequest& request, std::ostream& notes,
                      WalkForwardOutcome* outcome, const WalkForwardProgress& progress = {});

// The same analysis shared by the processes of `group`: each reads the data; the first hands
// the runs out, journals them and gets the outcome. Every process returns the same kind of
// status.
Status RunWalkForward(ProcessGroup& group, const WalkForwardRequest& request, std::ostream& notes,
                      WalkForwardOutcome* outcome, const WalkForwardProgress& progress = {});

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_H_

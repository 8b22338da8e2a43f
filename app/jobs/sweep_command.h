// The sweep command from its request to its files: the runs of the research room, journaled in
// the output folder, then sweep.csv written whole and the best rows printed.
#ifndef BRINDLEMOXIE_APP_JOBS_SWEEP_COMMAND_H_
#define BRINDLEMOXIE_APP_JOBS_SWEEP_COMMAND_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "app/base/status.h"
#include "app/research/process_group.h"
#include "app/research/sweep.h"

namespace brindlemoxie::app {

struct SweepCommandRequest {
  SweepRequest sweep;   // its journal goes into the output folder, sweep.journal
  std::string outDir;   // sweep.csv goes here
  bool report = false;  // also write report.html
};

// The header and one line per row, in the rows' order; numbers as the host's Text writes them.
std::string SweepCsv(const std::vector<SweepRow>& rows, const std::vector<std::string>& paths);

// The sweep's page of `rows`, as report.html holds it.
std::string SweepReportHtml(const SweepRequest& request, const std::vector<SweepRow>& rows);

// The indices of the `count` rows of highest net profit, best first; equal profits keep the
// rows' order.
std::vector<std::size_t> BestRows(const std::vector<SweepRow>& rows, std::size_t count);

// Runs the sweep across `group`, writes sweep.csv whole, removes the journal and prints the
// best rows to `out`; fails as RunSweep does, or kRunFailed when sweep.csv cannot be written,
// and then writes nothing. Every process returns the same kind of status.
Status RunSweepAndWrite(ProcessGroup& group, const SweepCommandRequest& request, std::ostream& out,
                        std::ostream& notes, const SweepProgress& progress = {});

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_SWEEP_COMMAND_H_

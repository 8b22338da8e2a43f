// A list of independent runs, numbered 0 to count - 1, run on the threads of every process of
// a group and gathered on the first process in index order, optionally journaled so that a
// list stopped at any moment (killed, a node lost, a full disk) goes on where it stopped.
//
// The first process hands the runs out in batches as processes ask for them, in the order
// given, and works through batches of its own on its threads; a batch shrinks as the list
// nears its end, so that runs of different costs still end together. Every process runs its
// batches on its own threads and sends the results back as they finish.
//
// The journal, written by the first process only, holds a fingerprint of what the list was
// made for and then each finished result, every record checksummed, appended and flushed to
// disk in batches. Resumed, it gives back its results and only the missing runs are run; a
// record torn by the kill at its end is dropped and run again. The journal is the caller's to
// remove once the results are safely elsewhere.
//
// A run that fails stops the list on every process, with the failure's status on the first
// process. Every process of the group must call RunList with the same count.
#ifndef BRINDLEMOXIE_APP_RESEARCH_RUN_LIST_H_
#define BRINDLEMOXIE_APP_RESEARCH_RUN_LIST_H_

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/base/status.h"
#include "app/research/process_group.h"

namespace brindlemoxie::app {

// Thrown by a run to stop the list with `status`. Any other exception stops it with kRunFailed
// and "a run failed: " and its what().
class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(Status status)
      : std::runtime_error(status.message()), status_(std::move(status)) {}
  const Status& status() const { return status_; }

 private:
  Status status_;
};

class RunWork {
 public:
  virtual ~RunWork() = default;
  // Runs `index` and gives its result; called on many threads of a process at once.
  virtual std::string Run(std::uint64_t index) = 0;
};

// What to do with a journal found at the journal's path.
enum class JournalUse {
  kRefuse,   // a journal there is refused, with a message that names --resume and --force
  kResume,   // go on with it, when it was made for the same fingerprint; none there is fine
  kReplace,  // start a new one over it
};

// One thing the results depend on, by name ("--entry-length", "data file a.csv"), and its
// value as text. A resumed journal must hold the same list, item for item.
using FingerprintItem = std::pair<std::string, std::string>;

struct RunListOptions {
  std::uint64_t count = 0;
  // The order the runs are handed out in, a permutation of 0 .. count - 1 (first process
  // only); empty: index order.
  std::vector<std::uint64_t> order;
  // This process's threads; 0: one per core it may use. Never more than the runs.
  int threads = 0;
  // Where the first process keeps the journal; empty: no journal.
  std::string journalPath;
  JournalUse journalUse = JournalUse::kRefuse;
  std::vector<FingerprintItem> fingerprint;
  // Called on the first process's calling thread now and then, with the runs finished.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
};

// The cores this process may run on (at least 1).
int AvailableCores();

struct RunListResult {
  Status status;  // on failure every process has its kind, the first also its message
  std::vector<std::string> results;  // first process, on success: result i of run i
  std::uint64_t resumed = 0;         // results taken from the journal
  int threads = 0;                   // threads of the whole group
};

// Runs the list across `group`. Every process returns the same kind of status; only the first
// has the message and the results. A journal this call created is removed again on failure;
// one it resumed stays, with what was added to it.
RunListResult RunList(ProcessGroup& group, RunWork& work, const RunListOptions& options);

// The first process's `status` on the first process, and a status of its kind without a message
// on the others; every process calls it. For checks that only the first process makes, before
// or after a list.
Status ShareOutcome(ProcessGroup& group, const Status& status);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_RUN_LIST_H_

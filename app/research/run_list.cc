/*
 * Runs a list of numbered runs on the threads of one or more processes and gathers the results in
 * the first. That process, the Coordinator, holds the indices still to do, gives batches to its
 * own LocalRuns and to peers that ask, and records what comes back in memory and in the journal.
 * Peers alternate between messages and their own threads until nothing is left, then exchange
 * kDone for kBye. The first failure stops the list everywhere, and the processes meet at the end
 * in ShareOutcome. Worker threads stay inside LocalRuns and the work; messages and the journal
 * belong to RunList's calling thread.
 */
#include "app/research/run_list.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "app/base/platform.h"
#include "app/research/byte_codec.h"
#include "app/research/run_journal.h"

namespace brindlemoxie::app {
namespace {

using Clock = std::chrono::steady_clock;
using Finished = std::vector<std::pair<std::uint64_t, std::string>>;

using Failure = Status;

// What a process tells the first one: its finished results, and what it wants.
constexpr std::uint8_t kWantsMore = 1;
// These are bits that may be combined: a last message that also carries a failure has 2 | 4 = 6.
// The kinds sent by the first process are plain values, one to a message.
constexpr std::uint8_t kFailed = 2;
constexpr std::uint8_t kDone = 4;  // its threads have stopped; nothing more will come

// What the first process tells the others.
constexpr std::uint8_t kBatch = 1;  // runs to do; none left when it holds none
constexpr std::uint8_t kStop = 2;   // the list has failed: drop what is queued
constexpr std::uint8_t kBye = 3;    // the answer to kDone, and the last message

// Messages with results go out at least this often, so the journal keeps up.
constexpr auto kReportEvery = std::chrono::milliseconds(500);
constexpr auto kProgressEvery = std::chrono::milliseconds(100);
// TryReceive does not wait, so this pause, spent waiting for the local threads, keeps the loops
// from spinning.
constexpr auto kPoll = std::chrono::milliseconds(1);

// The runs of this process on its threads: a queue of indices in, finished results out.
class LocalRuns {
 public:
  explicit LocalRuns(RunWork& work) : work_(work) {}
  ~LocalRuns() {
    // Without Stop the joins could wait forever for threads that sit in workCv_. Runs under way
    // are still finished first.
    Stop();
    for (std::thread& thread : threads_) thread.join();
  }

  // Starts up to `count` threads; fewer when the system gives fewer, but at least one.
  bool Start(int count, std::string* error) {
    for (int i = 0; i < count; ++i) {
      try {
        // The thread may enter Work at once. Work does not touch threads_, so the vector can go on
        // growing without the lock.
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error& failure) {
        // Wanting 8 and getting 2 goes on with 2, and threads() tells the real number.
        if (!threads_.empty()) break;
        *error = std::string("cannot start a thread: ") + failure.what();
        return false;
      }
    }
    return true;
  }

  int threads() const { return static_cast<int>(threads_.size()); }

  void Add(const std::vector<std::uint64_t>& batch) {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.insert(queue_.end(), batch.begin(), batch.end());
    workCv_.notify_all();
  }
  // No more runs will be added: the threads stop once the queue is empty.
  void NoMore() {
    const std::lock_guard<std::mutex> lock(mutex_);
    noMore_ = true;
    workCv_.notify_all();
  }
  // The threads stop after their current runs.
  void Stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
    workCv_.notify_all();
  }

  std::size_t queued() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }
  bool stopped() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // With no thread started this is 0 == 0, true at once, which lets the loops end after a failed
    // Start.
    return stopped_ == threads_.size();
  }

  // Moves out what has finished since the last call; waits up to `wait` when nothing has.
  void Take(Finished* finished, std::optional<Failure>* failure, Clock::duration wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finished_.empty() && !failure_) mainCv_.wait_for(lock, wait);
    for (auto& result : finished_) finished->push_back(std::move(result));
    finished_.clear();
    // Hands a failure over once, and does not replace one the caller already holds.
    if (failure_ && !*failure) *failure = std::move(failure_);
    failure_.reset();
  }

 private:
  void Work() {
    while (true) {
      std::uint64_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        workCv_.wait(lock, [this] { return stop_ || noMore_ || !queue_.empty(); });
        // After NoMore the queue is still worked off, and a thread leaves only when it is empty;
        // after Stop it leaves at once.
        if (stop_ || queue_.empty()) break;
        index = queue_.front();
        queue_.pop_front();
      }
      std::optional<Failure> failed;
      std::string result;
      // An exception leaving a thread's function would end the program, so whatever Run throws is
      // turned into a Status.
      try {
        // Called without the lock, so several threads are in work_.Run at the same time and
        // RunWork must allow that.
        result = work_.Run(index);
      } catch (const RunFailure& failure) {
        failed = failure.status();
      } catch (const std::exception& failure) {
        failed = Status::RunFailed(std::string("a run failed: ") + failure.what());
      } catch (...) {
        failed = Status::RunFailed("a run failed: an exception that is not a std::exception");
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      if (failed) {
        // failedOnce_ outlives failure_, which Take empties, so a later failure of another thread
        // is not passed on as well.
        if (!failure_ && !failedOnce_) failure_ = std::move(failed);
        failedOnce_ = true;
        stop_ = true;
        queue_.clear();
        workCv_.notify_all();
      } else {
        finished_.emplace_back(index, std::move(result));
      }
      mainCv_.notify_one();
      if (stop_) break;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Counted after the thread's last result was stored, so a Take that follows a true stopped()
    // misses nothing.
    ++stopped_;
    mainCv_.notify_one();
  }

  RunWork& work_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;  // guards the fields below
  std::condition_variable workCv_;
  std::condition_variable mainCv_;
  std::deque<std::uint64_t> queue_;
  bool noMore_ = false;
  bool stop_ = false;
  bool failedOnce_ = false;
  std::size_t stopped_ = 0;
  Finished finished_;
  std::optional<Failure> failure_;
};

int ThreadsFor(const RunListOptions& options) {
  const int wanted = options.threads > 0 ? options.threads : AvailableCores();
  // 8 threads wanted for 3 runs gives 3; an empty list still gets 1, which stops at NoMore.
  return static_cast<int>(std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), options.count)));
}

void WriteFinished(ByteWriter& writer, const Finished& finished) {
  writer.U64(finished.size());
  for (const auto& [index, result] : finished) {
    writer.U64(index);
    writer.Text(result);
  }
}

// The first process: hands out the runs, runs its own share and gathers every result.
class Coordinator {
 public:
  Coordinator(ProcessGroup& group, RunWork& work, const RunListOptions& options)
      : group_(group),
        options_(options),
        local_(work),
        peers_(static_cast<std::size_t>(group.size())) {}

  RunListResult Run() {
    RunListResult result;
    const std::size_t count = static_cast<std::size_t>(options_.count);
    std::string message;
    // Even a list that fails here goes through the loop, which stops the other processes.
    if (!options_.journalPath.empty()) {
      Status opened = journal_.Open(options_.journalPath, options_.journalUse, Fingerprint(),
                                    options_.count, &results_, &have_);
      if (!opened.ok()) SetFailure(std::move(opened));
    }
    if (!failure_) {
      // Without a resume both vectors may still be empty; after one they have this size already
      // and keep their contents.
      results_.resize(count);
      have_.resize(count, false);
      for (std::size_t i = 0; i < count; ++i) {
        // A given order must hold count indices, each below count. Of 10 runs with 4 in the
        // journal, 6 become pending and resumed is 4.
        const std::uint64_t index = options_.order.empty() ? i : options_.order[i];
        if (!have_[static_cast<std::size_t>(index)]) pending_.push_back(index);
      }
      result.resumed = options_.count - pending_.size();
      done_ = static_cast<std::int64_t>(result.resumed);
      if (!local_.Start(ThreadsFor(options_), &message)) SetFailure(Status::RunFailed(message));
    }
    threads_ = local_.threads();

    Loop();

    if (!failure_ && done_ != static_cast<std::int64_t>(count)) {
      failure_ = Status::RunFailed("runs of the list went missing");
    }
    if (!failure_) {
      if (std::string error; !journal_.Flush(true, &error)) {
        failure_ = Status::RunFailed(error).InFile(options_.journalPath);
        keepJournal_ = true;
      }
    }
    if (failure_) {
      // A resumed journal keeps the runs that finished before the failure.
      if (!keepJournal_) {
        // Saves what finished before the failure in a resumed journal. The result is ignored
        // because failure_ is what gets reported.
        std::string ignored;
        (void)journal_.Flush(true, &ignored);
        journal_.DiscardIfNew();
      }
      return Fail(*failure_);
    }
    if (options_.progress) options_.progress(done_, static_cast<std::int64_t>(count));
    // The peers wait for this broadcast at the end of RunAsPeer, so both ways out of Run must make
    // it exactly once; Fail does so on the other.
    ShareOutcome(group_, Status());
    result.results = std::move(results_);
    result.threads = threads_;
    return result;
  }

 private:
  struct Peer {
    // Set along with kBye: a peer that has been told it may leave must get no kStop afterwards, as
    // it would stay unread.
    bool done = false;
  };

  std::vector<FingerprintItem> Fingerprint() const {
    std::vector<FingerprintItem> items = options_.fingerprint;
    // A changed count thus shows up as a differing item when a journal is resumed.
    items.emplace_back("runs", std::to_string(options_.count));
    return items;
  }

  RunListResult Fail(const Status& failure) {
    RunListResult result;
    result.status = ShareOutcome(group_, failure);
    return result;
  }

  void Loop() {
    auto lastProgress = Clock::now();
    bool noMoreLocal = false;
    std::size_t peersLeft = static_cast<std::size_t>(group_.size() - 1);
    while (true) {
      int from = 0;
      std::string bytes;
      bool heard = false;
      while (group_.TryReceive(&from, &bytes)) {
        heard = true;
        if (Report(from, bytes)) --peersLeft;
      }

      // Seen before the taking, so that nothing a thread gave before it stopped is left.
      const bool localStopped = local_.stopped();
      Finished finished;
      std::optional<Failure> failed;
      local_.Take(&finished, &failed, heard ? Clock::duration::zero() : kPoll);
      Record(finished);
      if (failed) SetFailure(std::move(*failed));

      // Refilled while fewer runs wait than there are threads, so that a thread that finishes
      // finds work.
      if (!failure_ && !noMoreLocal &&
          local_.queued() < static_cast<std::size_t>(local_.threads())) {
        const std::vector<std::uint64_t> batch = TakeBatch(local_.threads());
        if (batch.empty()) {
          local_.NoMore();
          noMoreLocal = true;
        } else {
          local_.Add(batch);
        }
      }
      if (!failure_) {
        if (std::string error; !journal_.Flush(false, &error)) {
          SetFailure(Status::RunFailed(error).InFile(options_.journalPath));
          keepJournal_ = true;
        }
      }
      if (options_.progress && Clock::now() - lastProgress >= kProgressEvery) {
        options_.progress(done_, static_cast<std::int64_t>(options_.count));
        lastProgress = Clock::now();
      }
      // Even after a failure the loop goes on until each peer has sent kDone, so that their
      // messages are all taken in.
      if (peersLeft == 0 && localStopped) break;
    }
  }

  // Takes in a message from another process; true when that process has finished.
  bool Report(int from, const std::string& bytes) {
    ByteReader reader(bytes);
    const std::uint8_t flags = reader.U8();
    const int threads = static_cast<int>(reader.U32());
    // Bounded by the message's size, so that a wrong count takes no huge memory; one that was cut
    // down makes ok() false below.
    Finished finished(
        static_cast<std::size_t>(std::min<std::uint64_t>(reader.U64(), bytes.size())));
    for (auto& [index, result] : finished) {
      index = reader.U64();
      result = reader.Text();
    }
    std::optional<Failure> failed;
    if (flags & kFailed) {
      const auto kind = static_cast<StatusKind>(reader.U8());
      std::string message = reader.Text();
      std::string file = reader.Text();
      failed = Status::Of(kind, std::move(message));
      if (!file.empty()) failed->InFile(std::move(file));
    }
    if (!reader.ok()) {
      failed = Status::RunFailed("a garbled message from process " + std::to_string(from));
      // Past the end the reader gives zeros, which could be recorded as an empty result of run 0.
      finished.clear();
    }
    Record(finished);
    if (failed) SetFailure(std::move(*failed));
    if (flags & kDone) {
      threads_ += threads;
      peers_[static_cast<std::size_t>(from)].done = true;
      // If SetFailure has just sent this peer a kStop, that comes before kBye and the peer passes
      // over it.
      Send(from, kBye, {});
      return true;
    }
    if (flags & kWantsMore) {
      if (failure_) {
        Send(from, kStop, {});
      } else {
        // A request gets one answer; an empty batch tells the peer that nothing is left.
        Send(from, kBatch, TakeBatch(threads));
      }
    }
    return false;
  }

  void Send(int to, std::uint8_t kind, const std::vector<std::uint64_t>& batch) {
    ByteWriter writer;
    writer.U8(kind);
    writer.U64(batch.size());
    for (const std::uint64_t index : batch) writer.U64(index);
    group_.Send(to, writer.bytes());
  }

  void SetFailure(Failure failure) {
    if (failure_) return;
    failure_ = std::move(failure);
    pending_.clear();
    local_.Stop();
    for (int peer = 1; peer < group_.size(); ++peer) {
      if (!peers_[static_cast<std::size_t>(peer)].done) Send(peer, kStop, {});
    }
  }

  void Record(Finished& finished) {
    for (auto& [index, result] : finished) {
      const std::size_t at = static_cast<std::size_t>(index);
      if (at >= have_.size() || have_[at]) continue;
      // Must come before the move below, which takes the text away. Results beyond the list or
      // already held were skipped above.
      journal_.Add(index, result);
      results_[at] = std::move(result);
      have_[at] = true;
      ++done_;
    }
  }

  // The next batch for a process of `threads` threads: smaller as the list nears its end, so
  // that every process finishes at about the same time.
  std::vector<std::uint64_t> TakeBatch(int threads) {
    // With 4 processes of 8 threads, 2000 pending runs give 2000 / 16 = 125, cut to 8 * 8 = 64;
    // 1000 give 62, 100 give 6, and below 32 it is 1. The min with pending_.size() makes the batch
    // empty when nothing is left.
    const std::size_t share = pending_.size() / (4 * static_cast<std::size_t>(group_.size()));
    const std::size_t size = std::min(
        pending_.size(),
        std::clamp<std::size_t>(share, 1, 8 * static_cast<std::size_t>(std::max(threads, 1))));
    std::vector<std::uint64_t> batch(pending_.begin(),
                                     pending_.begin() + static_cast<std::ptrdiff_t>(size));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
    return batch;
  }

  ProcessGroup& group_;
  const RunListOptions& options_;
  LocalRuns local_;
  RunJournal journal_;
  std::vector<Peer> peers_;
  std::vector<std::string> results_;
  std::vector<bool> have_;
  std::deque<std::uint64_t> pending_;
  std::int64_t done_ = 0;
  int threads_ = 0;
  std::optional<Failure> failure_;
  bool keepJournal_ = false;  // the journal failed, not a run: what it holds stays
};

// Any other process: asks for batches, runs them and sends the results back.
RunListResult RunAsPeer(ProcessGroup& group, RunWork& work, const RunListOptions& options) {
  LocalRuns local(work);
  std::string message;
  std::optional<Failure> failure;
  // If no thread starts, threads is 0 and noMore true, so the loop ends on its first pass and
  // report(kDone) carries the failure.
  if (!local.Start(ThreadsFor(options), &message)) failure = Status::RunFailed(message);
  const int threads = local.threads();
  bool asked = false;
  bool noMore = failure.has_value();
  bool failureSent = false;
  Finished outbox;
  auto lastReport = Clock::now();

  auto report = [&](std::uint8_t flags) {
    ByteWriter writer;
    // Added to whichever message goes out next, and just once, because failureSent stays true.
    if (failure && !failureSent) flags |= kFailed;
    writer.U8(flags);
    writer.U32(static_cast<std::uint32_t>(threads));
    WriteFinished(writer, outbox);
    if (flags & kFailed) {
      writer.U8(static_cast<std::uint8_t>(failure->kind()));
      writer.Text(failure->message());
      writer.Text(failure->file());
      failureSent = true;
    }
    group.Send(0, writer.bytes());
    outbox.clear();
    lastReport = Clock::now();
  };

  while (true) {
    int from = 0;
    std::string bytes;
    bool heard = false;
    while (group.TryReceive(&from, &bytes)) {
      heard = true;
      ByteReader reader(bytes);
      const std::uint8_t kind = reader.U8();
      if (kind == kStop) {
        noMore = true;
        local.Stop();
      } else if (kind == kBatch) {
        asked = false;
        std::vector<std::uint64_t> batch(
            static_cast<std::size_t>(std::min<std::uint64_t>(reader.U64(), bytes.size())));
        for (std::uint64_t& index : batch) index = reader.U64();
        if (batch.empty()) {
          noMore = true;
          local.NoMore();
        } else {
          local.Add(batch);
        }
      }
    }
    // Read before Take, as in Loop, so that results stored before the last thread stopped are
    // taken below.
    const bool localStopped = local.stopped();
    std::optional<Failure> failed;
    local.Take(&outbox, &failed, heard ? Clock::duration::zero() : kPoll);
    if (failed && !failure) failure = std::move(failed);
    if (failure) {
      noMore = true;
      local.Stop();
    }

    if (noMore && localStopped) break;
    // Asks before the threads run dry: with 8 threads, as soon as 7 or fewer runs wait. The
    // request also takes the outbox along.
    if (!noMore && !asked && local.queued() < static_cast<std::size_t>(threads)) {
      report(kWantsMore);
      asked = true;
    } else if ((failure && !failureSent) ||
               (!outbox.empty() && Clock::now() - lastReport >= kReportEvery)) {
      // Asks for nothing and gets no batch; it brings a failure to the first process without
      // waiting for the local threads to stop.
      report(0);
    }
  }
  report(kDone);
  // Whatever was sent before the answer has arrived by then: nothing is left unread.
  while (true) {
    int from = 0;
    std::string bytes;
    if (group.TryReceive(&from, &bytes)) {
      // Anything else, such as a kStop that crossed kDone, is dropped.
      if (!bytes.empty() && static_cast<std::uint8_t>(bytes[0]) == kBye) break;
    } else {
      std::this_thread::sleep_for(kPoll);
    }
  }
  RunListResult result;
  result.status = ShareOutcome(group, Status());
  result.threads = threads;
  return result;
}

}  // namespace

int AvailableCores() { return UsableCores(); }

// Every process of the group must call this; the results are filled in only in the first.
RunListResult RunList(ProcessGroup& group, RunWork& work, const RunListOptions& options) {
  if (group.first()) return Coordinator(group, work, options).Run();
  return RunAsPeer(group, work, options);
}

Status ShareOutcome(ProcessGroup& group, const Status& status) {
  // One byte goes out, so peers learn the kind of the outcome but not its text or file, which stay
  // with the first process.
  std::string bytes(1, static_cast<char>(status.kind()));
  group.Broadcast(&bytes);
  if (group.first()) return status;
  return Status::Of(bytes.empty() ? StatusKind::kRunFailed : static_cast<StatusKind>(bytes[0]), "");
}

}  // namespace brindlemoxie::app

// A list of indexed runs: results in index order whatever the threads, the processes and the
// order they are handed out in; failures on any process; and the journal that a resumed list
// goes on from.
#include "app/research/run_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/research/run_journal.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// The text depends on the index alone, so a result that lands in the wrong slot is noticed
// whichever thread or process made it.
std::string ResultOf(std::uint64_t index) { return "run " + std::to_string(index); }

// Gives each run's result and remembers which runs it ran; fails the runs it is told to.
class Recorder : public RunWork {
 public:
  // Called by several threads at once. The lock covers only the note in ran_, and the note comes
  // before any failure, so ran() also lists runs that failed.
  std::string Run(std::uint64_t index) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ran_.insert(index);
    }
    // RunFailure carries a Status through to the list's result, while the plain exception below
    // has only its text and gets its kind from the list.
    if (index == failAt) throw RunFailure(Status::BadData("bad " + ResultOf(index)));
    if (index == throwAt) throw std::runtime_error("boom");
    return ResultOf(index);
  }
  std::set<std::uint64_t> ran() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ran_;
  }

  // No list here reaches the largest index, so this value means that no run fails.
  std::uint64_t failAt = UINT64_MAX;
  std::uint64_t throwAt = UINT64_MAX;

 private:
  std::mutex mutex_;
  std::set<std::uint64_t> ran_;
};

std::vector<std::string> AllResults(std::uint64_t count) {
  std::vector<std::string> results;
  for (std::uint64_t i = 0; i < count; ++i) results.push_back(ResultOf(i));
  return results;
}

// Processes as threads of this one, each with its own mailbox.
class Mailboxes {
 public:
  // The barrier counts every member, so a broadcast finishes only when all of them call it; one
  // that stays away leaves the others waiting.
  explicit Mailboxes(int size) : boxes_(static_cast<std::size_t>(size)), barrier_(size) {}

  class Member : public ProcessGroup {
   public:
    Member(Mailboxes* boxes, int rank) : boxes_(boxes) {
      rank_ = rank;
      size_ = static_cast<int>(boxes->boxes_.size());
    }
    // Copies the bytes into the receiver's queue and returns without waiting for it. Messages from
    // one sender are received in the order they were sent.
    void Send(int to, std::string_view bytes) override {
      const std::lock_guard<std::mutex> lock(boxes_->mutex_);
      boxes_->boxes_[static_cast<std::size_t>(to)].emplace_back(rank_, std::string(bytes));
    }
    // Does not wait: an empty mailbox gives false and leaves both outputs as they were.
    bool TryReceive(int* from, std::string* bytes) override {
      const std::lock_guard<std::mutex> lock(boxes_->mutex_);
      auto& box = boxes_->boxes_[static_cast<std::size_t>(rank_)];
      if (box.empty()) return false;
      *from = box.front().first;
      *bytes = std::move(box.front().second);
      box.pop_front();
      return true;
    }
    // The first wait makes sure shared_ is written before anyone reads it. The second holds
    // everyone until all have copied it; without it the first member could start the next
    // broadcast and overwrite the text under a slower reader.
    void Broadcast(std::string* bytes) override {
      if (first()) boxes_->shared_ = *bytes;
      boxes_->barrier_.arrive_and_wait();
      *bytes = boxes_->shared_;
      boxes_->barrier_.arrive_and_wait();
    }

   private:
    // Not owned: the mailboxes must outlive their members, so the tests join every thread before
    // the mailboxes go out of scope.
    Mailboxes* boxes_;
  };

 private:
  std::mutex mutex_;
  // One queue for each rank, holding the sender's rank with the bytes.
  std::vector<std::deque<std::pair<int, std::string>>> boxes_;
  std::barrier<> barrier_;
  std::string shared_;
};

struct GroupCase {
  const char* name;
  int processes;
  int threads;
  bool reversed;  // handed out last run first
};

// Lets GoogleTest print a case by its name instead of dumping its bytes.
void PrintTo(const GroupCase& testCase, std::ostream* os) { *os << testCase.name; }

class RunListIn : public ::testing::TestWithParam<GroupCase> {};

TEST_P(RunListIn, GathersEveryResultInIndexOrder) {
  const GroupCase& param = GetParam();
  constexpr std::uint64_t kCount = 500;
  Mailboxes boxes(param.processes);
  std::vector<RunListResult> results(static_cast<std::size_t>(param.processes));
  // A Recorder holds a mutex and can be neither copied nor moved, so the vector is made at its
  // full size and must not grow.
  std::vector<Recorder> work(static_cast<std::size_t>(param.processes));
  std::vector<std::thread> processes;
  for (int rank = 0; rank < param.processes; ++rank) {
    // The rank is captured by value because the loop goes on changing it. The rest is shared by
    // reference, and each thread writes only its own slot of results, so no lock is needed.
    processes.emplace_back([&, rank] {
      Mailboxes::Member group(&boxes, rank);
      RunListOptions options;
      options.count = kCount;
      options.threads = param.threads;
      if (param.reversed && rank == 0) {
        // Tests before it decrements, so the unsigned counter yields 499 down to 0 without
        // wrapping. Only rank 0 is given an order.
        for (std::uint64_t i = kCount; i-- > 0;) options.order.push_back(i);
      }
      results[static_cast<std::size_t>(rank)] =
          RunList(group, work[static_cast<std::size_t>(rank)], options);
    });
  }
  for (std::thread& process : processes) process.join();

  EXPECT_TRUE(results[0].status.ok()) << results[0].status.message();
  EXPECT_THAT(results[0].results, ElementsAreArray(AllResults(kCount)));
  // The threads of all processes together: 3 processes with 2 threads each report 6.
  EXPECT_EQ(results[0].threads, param.processes * param.threads);
  std::size_t ranInAll = 0;
  for (std::size_t rank = 0; rank < results.size(); ++rank) {
    EXPECT_TRUE(results[rank].status.ok());
    ranInAll += work[rank].ran().size();
  }
  // A run done by two processes would be in two sets and push the sum over 500; one that nobody
  // ran would leave it short.
  EXPECT_EQ(ranInAll, kCount);  // every run once, on one process
}

INSTANTIATE_TEST_SUITE_P(Groups, RunListIn,
                         ::testing::Values(GroupCase{"OneThread", 1, 1, false},
                                           GroupCase{"Threads", 1, 4, true},
                                           GroupCase{"Processes", 3, 2, false},
                                           GroupCase{"ProcessesReversed", 4, 1, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Fails every run it is handed; the others' runs wait for that, so that it is handed some.
class FailsAll : public RunWork {
 public:
  // The flag is raised before the throw, so the waiting processes are released even though this
  // run gives no result.
  std::string Run(std::uint64_t index) override {
    failed.store(true);
    throw RunFailure(Status::BadData("bad " + ResultOf(index)));
  }
  std::atomic<bool> failed{false};
};

class WaitsForFailure : public RunWork {
 public:
  explicit WaitsForFailure(const std::atomic<bool>* failed) : failed_(failed) {}
  std::string Run(std::uint64_t index) override {
    // The limit keeps the test from hanging if the failing process is handed no run: the waiters
    // then give ordinary results and the checks on the status fail.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!failed_->load() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ResultOf(index);
  }

 private:
  const std::atomic<bool>* failed_;
};

TEST(RunList, AFailureOnAnyProcessStopsEveryOneWithItsCodeAndMessage) {
  // Rank 0 is the one whose result carries the gathered runs, rank 2 is another process; a failure
  // has to reach everyone from either.
  for (const int failingRank : {0, 2}) {
    Mailboxes boxes(3);
    std::vector<RunListResult> results(3);
    FailsAll fails;
    WaitsForFailure waits(&fails.failed);
    std::vector<std::thread> processes;
    for (int rank = 0; rank < 3; ++rank) {
      processes.emplace_back([&, rank] {
        Mailboxes::Member group(&boxes, rank);
        RunListOptions options;
        options.count = 100;
        options.threads = 2;
        // Both arms are cast to the base because the conditional operator needs one common type.
        RunWork& mine =
            rank == failingRank ? static_cast<RunWork&>(fails) : static_cast<RunWork&>(waits);
        results[static_cast<std::size_t>(rank)] = RunList(group, mine, options);
      });
    }
    for (std::thread& process : processes) process.join();
    for (const RunListResult& result : results) {
      EXPECT_EQ(result.status.kind(), StatusKind::kBadData);
    }
    // Which run fails first depends on timing, so only the start of the message is fixed.
    EXPECT_THAT(results[0].status.message(), ::testing::StartsWith("bad run "));
    EXPECT_TRUE(results[0].results.empty());
  }
}

TEST(RunList, AnExceptionIsARunThatFailed) {
  Recorder work;
  work.throwAt = 7;
  ProcessGroup alone;
  RunListOptions options;
  options.count = 20;
  options.threads = 3;
  const RunListResult result = RunList(alone, work, options);
  // An exception other than RunFailure gets the kind kRunFailed, with its text behind a fixed
  // prefix.
  EXPECT_EQ(result.status.kind(), StatusKind::kRunFailed);
  EXPECT_EQ(result.status.message(), "a run failed: boom");
}

// A journal of runs 0, 2 and 5 of 8, as a list stopped after them leaves it.
class Journal : public ::testing::Test {
 protected:
  // path_ is built from dir_, so dir_ has to stay declared before it.
  Journal() : path_(dir_ / "list.journal") {
    RunJournal journal;
    std::vector<std::string> results;
    std::vector<bool> have;
    const Status opened =
        journal.Open(path_, JournalUse::kRefuse, Fingerprint("1"), kCount, &results, &have);
    EXPECT_TRUE(opened.ok()) << opened.message();
    std::string message;
    // The "journaled" prefix differs from what Recorder returns, so a test can tell a result read
    // back from one that was run again.
    for (const std::uint64_t index : {0u, 2u, 5u})
      journal.Add(index, "journaled " + ResultOf(index));
    EXPECT_TRUE(journal.Flush(true, &message)) << message;
  }

  static std::vector<FingerprintItem> Fingerprint(const std::string& value) {
    return {{"--length", value}, {"runs", std::to_string(kCount)}};
  }

  // Any value other than "1" makes the fingerprint differ from the journal's. The runs item is not
  // passed here, so the list itself has to account for it from its count.
  RunListResult Resume(Recorder& work, JournalUse use, const std::string& value = "1") {
    ProcessGroup alone;
    RunListOptions options;
    options.count = kCount;
    options.threads = 2;
    options.journalPath = path_;
    options.journalUse = use;
    options.fingerprint = {{"--length", value}};
    return RunList(alone, work, options);
  }

  static constexpr std::uint64_t kCount = 8;
  ScopedTempDir dir_;
  std::string path_;
};

TEST_F(Journal, ResumedRunsOnlyWhatIsMissingAndKeepsTheJournal) {
  Recorder work;
  const RunListResult result = Resume(work, JournalUse::kResume);
  ASSERT_TRUE(result.status.ok()) << result.status.message();
  EXPECT_EQ(result.resumed, 3u);
  EXPECT_THAT(work.ran(), ElementsAreArray(std::set<std::uint64_t>{1, 3, 4, 6, 7}));
  std::vector<std::string> expected = AllResults(kCount);
  for (const std::size_t index : {0u, 2u, 5u}) expected[index] = "journaled " + ResultOf(index);
  EXPECT_THAT(result.results, ElementsAreArray(expected));

  // Resumed again, everything comes from the journal.
  Recorder again;
  // All 8 are resumed now, which shows that the first resume added its 5 new results to the
  // journal.
  EXPECT_EQ(Resume(again, JournalUse::kResume).resumed, kCount);
  EXPECT_TRUE(again.ran().empty());
}

TEST_F(Journal, TornLastRecordIsDroppedAndRunAgain) {
  const std::string bytes = ReadFile(path_);
  // Zeros in place of the last record, as a machine lost before its writes reached the disk.
  WriteFile(path_, bytes.substr(0, bytes.size() - 36) + std::string(36, '\0'));
  Recorder zeroed;
  ASSERT_EQ(Resume(zeroed, JournalUse::kResume).resumed, 2u);
  EXPECT_TRUE(zeroed.ran().contains(5));

  // Every cut is shorter than the 36-byte record, so only run 5 is hurt. Cutting 12 leaves the
  // 12-byte head and half the payload; cutting 30 leaves 6 bytes, half a head. Each round starts
  // from the original bytes because the resume before it completed the file.
  for (const std::size_t cut : {1u, 5u, 12u, 30u}) {
    WriteFile(path_, bytes.substr(0, bytes.size() - cut));
    Recorder work;
    const RunListResult result = Resume(work, JournalUse::kResume);
    ASSERT_TRUE(result.status.ok()) << result.status.message();
    EXPECT_EQ(result.resumed, 2u) << cut;
    EXPECT_TRUE(work.ran().contains(5)) << cut;
  }
}

struct RefusedJournal {
  const char* name;
  JournalUse use;
  const char* value;  // of --length
  int damageFromEnd;  // flip the byte this far from the end; 0: none
  StatusKind kind;
  const char* message;  // part of it
};

void PrintTo(const RefusedJournal& testCase, std::ostream* os) { *os << testCase.name; }

// Journal is already a test fixture, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class JournalRefused : public Journal, public ::testing::WithParamInterface<RefusedJournal> {};

TEST_P(JournalRefused, AndLeavesItAsItWas) {
  std::string bytes = ReadFile(path_);
  if (GetParam().damageFromEnd > 0) {
    // Counted from the end, the last record is bytes 1 to 36 and the one before it 37 to 72. So 45
    // hits that earlier record's payload and 72 the first byte of its head. With a record after
    // it, the damage cannot pass for a torn end and must be refused.
    bytes[bytes.size() - static_cast<std::size_t>(GetParam().damageFromEnd)] ^= 0x20;
    WriteFile(path_, bytes);
  }
  Recorder work;
  const RunListResult result = Resume(work, GetParam().use, GetParam().value);
  EXPECT_EQ(result.status.kind(), GetParam().kind);
  EXPECT_THAT(result.status.message(), HasSubstr(GetParam().message));
  EXPECT_THAT(result.status.message(), ::testing::StartsWith(path_));
  EXPECT_EQ(result.status.file(), path_);
  // The refusal has to come before any run starts, and the file must keep its bytes so that the
  // user can still choose what to do with it.
  EXPECT_TRUE(work.ran().empty());
  EXPECT_EQ(ReadFile(path_), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalRefused,
    ::testing::Values(
        RefusedJournal{"WithoutResume", JournalUse::kRefuse, "1", 0, StatusKind::kBadUsage,
                       "run again with --resume to go on with it, or with --force"},
        RefusedJournal{"OtherFingerprint", JournalUse::kResume, "2", 0, StatusKind::kBadUsage,
                       "was written for other arguments or data: --length was 1, now 2;"},
        // Records of 36 bytes: 12 of head, 24 of payload; the last is run 5's.
        RefusedJournal{"DamageBeforeTheTail", JournalUse::kResume, "1", 45, StatusKind::kBadData,
                       "is damaged at byte"},
        RefusedJournal{"LengthDamagedBeforeTheTail", JournalUse::kResume, "1", 72,
                       StatusKind::kBadData, "a record whose head does not check"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Journal, ForceStartsAgainAndAFailedListRemovesTheJournalItMade) {
  Recorder work;
  const RunListResult result = Resume(work, JournalUse::kReplace);
  ASSERT_TRUE(result.status.ok()) << result.status.message();
  EXPECT_EQ(result.resumed, 0u);
  EXPECT_EQ(work.ran().size(), kCount);

  Recorder failing;
  failing.failAt = 3;
  EXPECT_EQ(Resume(failing, JournalUse::kReplace).status.kind(), StatusKind::kBadData);
  // This list started the journal itself, so its failure leaves nothing to go on from and the file
  // goes away.
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(Journal, AResumedListThatFailsKeepsItsJournal) {
  Recorder failing;
  failing.failAt = 4;
  EXPECT_EQ(Resume(failing, JournalUse::kResume).status.kind(), StatusKind::kBadData);
  Recorder work;
  const RunListResult result = Resume(work, JournalUse::kResume);
  ASSERT_TRUE(result.status.ok()) << result.status.message();
  // The other thread may have finished and journaled more runs before the failure, so 3 is only
  // the lower bound. Run 4 gave no result and has to run again.
  EXPECT_GE(result.resumed, 3u);
  EXPECT_TRUE(work.ran().contains(4));
}

}  // namespace
}  // namespace brindlemoxie::app

// A sweep that stops before its table is written goes on with --resume to the table an
// uninterrupted sweep writes, under one process or several; a journal that does not fit the
// arguments, the data or its own checksums is refused.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_test_util.h"

// POSIX leaves it to the program to declare this variable; posix_spawn below hands it to the
// child.
extern char** environ;

namespace brindlemoxie::app {
namespace {

using testing::CommandResult;
using ::testing::HasSubstr;
using testing::ReadFile;
using testing::RunBrindlemoxie;
using testing::ScopedTempDir;
using ::testing::StartsWith;
using testing::WriteFile;

// Put in front of a command, this starts it under three processes.
const std::vector<std::string> kMpirun = testing::Mpirun(BRINDLEMOXIE_MPIEXEC, 3);

class SweepResume : public ::testing::Test {
 protected:
  // Makes the shared input and the reference table once for a whole suite. SweepResumeRefuses
  // inherits it and is a suite of its own, so this can run a second time after the teardown and
  // has to assign both pointers afresh.
  static void SetUpTestSuite() {
    dir_ = new ScopedTempDir;
    const CommandResult generated = RunBrindlemoxie(
        {"generate", "--bars", "1500", "--period", "1m", "--seed", "5", "--out", *dir_ / "m.csv"});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    const CommandResult whole = RunBrindlemoxie(Args(*dir_ / "whole"));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    table_ = new std::string(ReadFile(*dir_ / "whole/sweep.csv"));
  }
  static void TearDownTestSuite() {
    delete table_;
    delete dir_;
  }

  // The default arguments give 20 runs: 2 data files, 5 entry lengths (10, 15, 20, 25, 30) and 2
  // exit lengths. The extra options go last.
  static std::vector<std::string> Args(const std::string& out,
                                       const std::vector<std::string>& more = {},
                                       const std::string& entryLengths = "10:30:5") {
    // clang-format off
    std::vector<std::string> args = {
        "sweep", testing::SourceDir() + "/tests/app/fixtures/small.csv", *dir_ / "m.csv",
        "--out", out, "--jobs", "2", "--entry-length", entryLengths, "--exit-length", "5,10",
        "--clock", "bar"};
    // clang-format on
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // A sweep that ran everything but could not write its table, so that its journal stays.
  static std::string Stopped(const std::string& name,
                             const std::vector<std::string>& launcher = {}) {
    const std::string out = *dir_ / name;
    // A folder in the table's place makes the final write fail after all runs are done, which ends
    // the sweep with exit code 3 and keeps the journal.
    std::filesystem::create_directories(out + "/sweep.csv");
    const CommandResult stopped = RunBrindlemoxie(Args(out), launcher);
    EXPECT_EQ(stopped.exitCode, 3) << stopped.err;
    // Frees the name again, so that a resumed sweep can write its table there.
    std::filesystem::remove(out + "/sweep.csv");
    EXPECT_TRUE(std::filesystem::exists(out + "/sweep.journal"));
    return out;
  }

  static ScopedTempDir* dir_;
  static std::string* table_;
};

ScopedTempDir* SweepResume::dir_ = nullptr;
std::string* SweepResume::table_ = nullptr;

TEST_F(SweepResume, WritesTheTableOfAnUninterruptedSweepAndRemovesTheJournal) {
  const std::string out = Stopped("resumed");
  const CommandResult resumed = RunBrindlemoxie(Args(out, {"--resume"}));
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_THAT(resumed.out,
              HasSubstr("resumed         20 runs from " + out + "/sweep.journal, 0 run now"));
  EXPECT_EQ(ReadFile(out + "/sweep.csv"), *table_);
  // The exact listing shows that the journal is gone and that no temporary file stayed behind.
  EXPECT_EQ(testing::ListFolder(out), std::vector<std::string>{"sweep.csv"});
}

TEST_F(SweepResume, ByThreeProcessesFromAJournalThreeProcessesLeft) {
  const std::string out = Stopped("mpi", kMpirun);
  // Its last record torn, as by a kill while it was written.
  const std::string journal = ReadFile(out + "/sweep.journal");
  // Losing 3 bytes spoils only the last record, so 19 of the 20 runs are taken from the journal
  // and one is run again.
  WriteFile(out + "/sweep.journal", journal.substr(0, journal.size() - 3));
  const CommandResult resumed = RunBrindlemoxie(Args(out, {"--resume"}), kMpirun);
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_THAT(resumed.out, HasSubstr("19 runs from"));
  EXPECT_EQ(ReadFile(out + "/sweep.csv"), *table_);
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> options;
  bool otherData;  // the second file's bytes changed
  int damageAt;    // flip the journal's byte this far into it; 0: none
  int exitCode;
  const char* message;  // the start of standard error; '@' stands for the output folder
};

void PrintTo(const RefusedCase& testCase, std::ostream* os) { *os << testCase.name; }

// A separate fixture, so the parameters apply to these cases only while the helpers and shared
// files are inherited.
class SweepResumeRefuses : public SweepResume, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SweepResumeRefuses, AndLeavesTheJournalAsItWas) {
  // The case's name serves as its output folder, which keeps the cases' journals apart.
  const std::string out = Stopped(GetParam().name);
  std::string journal = ReadFile(out + "/sweep.journal");
  if (GetParam().damageAt > 0) {
    // Flipping one bit is sure to change the byte, whatever it was. The changed text stays in
    // journal for the comparison at the end.
    journal[static_cast<std::size_t>(GetParam().damageAt)] ^= 0x01;
    WriteFile(out + "/sweep.journal", journal);
  }
  if (GetParam().otherData) {
    // The data file is shared by the whole suite, so it is set aside before an extra newline
    // changes its bytes.
    std::filesystem::copy_file(*dir_ / "m.csv", *dir_ / "m.kept");
    WriteFile(*dir_ / "m.csv", ReadFile(*dir_ / "m.kept") + "\n");
  }
  const std::vector<std::string> args = Args(out, GetParam().options);
  const CommandResult refused = RunBrindlemoxie(args);
  EXPECT_EQ(refused.exitCode, GetParam().exitCode);
  std::string message = GetParam().message;
  // Only the first '@' is replaced, so a message may name the folder once.
  if (const std::size_t at = message.find('@'); at != std::string::npos) {
    message.replace(at, 1, out);
  }
  // Only the beginning is compared, since some messages go on with details that the case does not
  // fix, such as the byte where the damage was found.
  EXPECT_THAT(refused.err, StartsWith(message));
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(ReadFile(out + "/sweep.journal"), journal);
  EXPECT_FALSE(std::filesystem::exists(out + "/sweep.csv"));
  // Puts the shared file back for the other cases. The checks above are EXPECTs for this reason
  // too: a failed ASSERT would return before this line.
  if (GetParam().otherData) std::filesystem::rename(*dir_ / "m.kept", *dir_ / "m.csv");
}

// Refusals over arguments, options or data exit with 2, a damaged journal with 1. Settings are
// compared by value and not as typed: 5e6 is reported as 5000000.
INSTANTIATE_TEST_SUITE_P(
    Cases, SweepResumeRefuses,
    ::testing::Values(
        RefusedCase{"WithoutResume",
                    {},
                    false,
                    0,
                    2,
                    "brindlemoxie: @/sweep.journal is the journal of a start that did not "
                    "finish; run again with --resume to go on with it, or with --force to start "
                    "again\n"},
        RefusedCase{"OtherArguments",
                    {"--resume", "--risk-percent", "2", "--capital", "5e6"},
                    false,
                    0,
                    2,
                    "brindlemoxie: @/sweep.journal was written for other arguments or data: "
                    "--risk-percent was the module's default, now 2; --capital was 1000000, now "
                    "5000000; run with the same ones to resume, or with --force to start "
                    "again\n"},
        // Every setting is in the journal's fingerprint, the unit limits too.
        RefusedCase{"OtherLimits",
                    {"--resume", "--max-units-per-chart", "2"},
                    false,
                    0,
                    2,
                    "brindlemoxie: @/sweep.journal was written for other arguments or data: "
                    "--max-units-per-chart was 0, now 2; run with the same ones to resume, or "
                    "with --force to start again\n"},
        RefusedCase{"OtherData",
                    {"--resume"},
                    true,
                    0,
                    2,
                    "brindlemoxie: @/sweep.journal was written for other arguments or data: "
                    "data file 2 was "},
        RefusedCase{"DamagedBeforeItsEnd",
                    {"--resume"},
                    false,
                    400,
                    1,
                    "brindlemoxie: @/sweep.journal is damaged at byte "},
        RefusedCase{"ResumeAndForce",
                    {"--resume", "--force"},
                    false,
                    0,
                    2,
                    "brindlemoxie sweep: --resume excludes --force"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SweepResume, ForceStartsAgainOverAJournal) {
  const std::string out = Stopped("forced");
  const CommandResult forced = RunBrindlemoxie(Args(out, {"--force"}));
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  // No line about resumed runs may appear, because the old journal's results are not to be used
  // even though they would fit.
  EXPECT_THAT(forced.out, ::testing::Not(HasSubstr("resumed")));
  EXPECT_EQ(ReadFile(out + "/sweep.csv"), *table_);
}

// Killed at random moments and resumed each time, the sweep still ends with the same table.
TEST_F(SweepResume, SurvivesKillsAtRandomMoments) {
  // Long enough that most kills fall among the runs, with rows journaled before them.
  constexpr const char* kEntryLengths = "10:80:1";
  const std::string out = *dir_ / "killed";
  const auto started = std::chrono::steady_clock::now();
  // The uninterrupted sweep gives both the table to compare with and the time it takes. It has 71
  // entry lengths, 2 exit lengths and 2 files, 284 runs in all.
  ASSERT_EQ(RunBrindlemoxie(Args(*dir_ / "whole-long", {}, kEntryLengths)).exitCode, 0);
  const auto whole = std::chrono::steady_clock::now() - started;
  const unsigned seed = std::random_device{}();
  // The seed differs on every start, so it is added to any failure message to let the same delays
  // be drawn again.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Delays run from 0 to the length of a whole sweep, so a kill can fall before the journal
  // exists, among the runs or near the end.
  std::uniform_int_distribution<long long> delay(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());

  const std::string program = testing::BuildDir() + "/brindlemoxie";
  bool finished = false;
  // Stops early once a child finishes before its kill.
  for (int attempt = 0; attempt < 6 && !finished; ++attempt) {
    std::vector<std::string> args = Args(out, {"--resume"}, kEntryLengths);
    // The spawned program expects its own name as the first argument.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the child is
    // spawned; the null after them ends the list.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Sends the child's standard output and standard error to /dev/null.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn returns an error number and not -1, so 0 is the only success.
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &quiet, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    // The child has not been waited for yet, so its process id is still taken: if it has already
    // ended, the signal does nothing and cannot hit another process.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // True only for a child that ended by itself; one stopped by SIGKILL counts as signaled and
    // leads to another attempt.
    finished = WIFEXITED(status);
    if (finished) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }
  }
  // Runs to the end whatever came before. If a child already finished, --resume must also succeed
  // with the table in place.
  const CommandResult last = RunBrindlemoxie(Args(out, {"--resume"}, kEntryLengths));
  ASSERT_EQ(last.exitCode, 0) << last.err;
  EXPECT_EQ(ReadFile(out + "/sweep.csv"), ReadFile(*dir_ / "whole-long/sweep.csv"));
  EXPECT_FALSE(std::filesystem::exists(out + "/sweep.journal"));
}

// Under three processes: the same table, the same refusals with the same messages, said once.
TEST_F(SweepResume, ThreeProcessesWriteTheTableOneDoesAndFailAsItDoes) {
  const CommandResult three = RunBrindlemoxie(Args(*dir_ / "three"), kMpirun);
  ASSERT_EQ(three.exitCode, 0) << three.err;
  // Each process takes --jobs 2, so three of them have 6 threads.
  EXPECT_THAT(three.out, HasSubstr("on 3 processes of 6 threads in all"));
  EXPECT_EQ(ReadFile(*dir_ / "three/sweep.csv"), *table_);

  // The second bar's high of 9 lies below its low of 10, which makes the file invalid data.
  WriteFile(*dir_ / "bad.csv",
            "Date,Time,Open,High,Low,Close\n"
            "2024-01-02,09:00,10,11,9,10\n"
            "2024-01-02,09:05,10,9,10,11\n");
  // One failure comes from the data and one from an argument, an exit length of 0.
  const std::vector<std::string> failing[] = {
      {"sweep", *dir_ / "m.csv", *dir_ / "bad.csv", "--out", *dir_ / "bad", "--jobs", "1"},
      {"sweep", *dir_ / "m.csv", "--out", *dir_ / "bad", "--exit-length", "0,5"},
  };
  for (const std::vector<std::string>& args : failing) {
    const CommandResult alone = RunBrindlemoxie(args);
    const CommandResult shared = RunBrindlemoxie(args, kMpirun);
    ASSERT_NE(alone.exitCode, 0);
    EXPECT_EQ(shared.exitCode, alone.exitCode);
    // Only the first line is compared, as an MPI launcher may add lines of its own when a process
    // exits with an error.
    const std::string message = alone.err.substr(0, alone.err.find('\n') + 1);
    EXPECT_THAT(shared.err, StartsWith(message));
    // The search starts at 1 to pass over the message at the start; a second hit would mean that
    // another process printed it too.
    EXPECT_EQ(shared.err.find(message, 1), std::string::npos) << "said once";
    EXPECT_EQ(shared.out, "");
    // Both failures have to be found before the output folder is created.
    EXPECT_FALSE(std::filesystem::exists(*dir_ / "bad"));
  }
}

}  // namespace
}  // namespace brindlemoxie::app

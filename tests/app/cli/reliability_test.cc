// What a run leaves behind when it is killed, when the disk fills up, when the output folder
// cannot be written, and when its data file is a folder or changes while it is read.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/base/sha256.h"
#include "app/data/bar_import.h"
#include "app/data/calendar.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::HasSubstr;
using testing::ListFolder;
using testing::ReadFile;
using testing::RunBrindlemoxie;
using testing::ScopedTempDir;
using ::testing::StartsWith;

using Clock = std::chrono::steady_clock;

constexpr const char* kClock = "2000-01-01 23:30:00";
const char* const kRunFiles[] = {"commentary.csv", "daily.csv",    "equity.csv", "orders.csv",
                                 "registry.csv",   "summary.json", "trades.csv"};

std::string Sample() { return testing::SourceDir() + "/data/sample.csv"; }

// Starts the built command with its output thrown away.
pid_t Start(const std::vector<std::string>& args) {
  std::vector<std::string> words = {testing::BuildDir() + "/brindlemoxie"};
  words.insert(words.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Kills runs of `variants` (taken in turn) into one folder at random moments, at most `kills`
// times and for about `budget`, calling `check` on the folder after each kill.
template <typename Check>
void KillAtRandom(const std::vector<std::vector<std::string>>& variants, Clock::duration runTime,
                  int kills, Clock::duration budget, const Check& check) {
  std::mt19937 random(20240304);
  std::uniform_int_distribution<Clock::rep> delay(0, (runTime + runTime / 4).count());
  const Clock::time_point end = Clock::now() + budget;
  for (int i = 0; i < kills && Clock::now() < end; ++i) {
    const pid_t pid = Start(variants[static_cast<std::size_t>(i) % variants.size()]);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(Clock::duration(delay(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    SCOPED_TRACE("kill " + std::to_string(i));
    check();
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// A temporary file a run leaves when it is killed: hidden, after the file's name.
bool IsLeftover(const std::string& name) {
  for (const char* file : kRunFiles) {
    if (name.rfind("." + std::string(file) + ".", 0) == 0) return true;
  }
  return name.rfind(".sweep.csv.", 0) == 0;
}

class KilledRun : public ::testing::Test {
 protected:
  std::vector<std::string> RunArgs(const std::string& out, const char* entryLength) {
    return {"run", Sample(), "--out", out, "--clock", kClock, "--entry-length", entryLength};
  }

  // Every file of a finished run but its summary, which holds the run's time.
  std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const char* name : kRunFiles) {
      if (std::string(name) != "summary.json") files[name] = ReadFile(folder + "/" + name);
    }
    return files;
  }

  ScopedTempDir dir_;
};

TEST_F(KilledRun, LeavesEveryFileWholeAndTheSummaryTrue) {
  const Clock::time_point started = Clock::now();
  ASSERT_EQ(RunBrindlemoxie(RunArgs(dir_ / "a", "20")).exitCode, 0);
  const Clock::duration runTime = Clock::now() - started;
  ASSERT_EQ(RunBrindlemoxie(RunArgs(dir_ / "b", "30")).exitCode, 0);
  const std::map<std::string, std::string> runs[] = {Files(dir_ / "a"), Files(dir_ / "b")};
  ASSERT_NE(runs[0].at("orders.csv"), runs[1].at("orders.csv"));

  const std::string out = dir_ / "out";
  KillAtRandom(
      {RunArgs(out, "20"), RunArgs(out, "30")}, runTime, 40, std::chrono::seconds(20), [&] {
        // Each file is one run's, whole; with the summary there, all are the run it describes.
        std::vector<std::string> present;
        for (const std::string& name : ListFolder(out)) {
          if (IsLeftover(name) || name == "summary.json") continue;
          const std::string text = ReadFile(out + "/" + name);
          ASSERT_TRUE(text == runs[0].at(name) || text == runs[1].at(name))
              << name << " is not any run's whole file";
          present.push_back(name);
        }
        if (!std::filesystem::exists(out + "/summary.json")) return;
        const nlohmann::json summary = nlohmann::json::parse(ReadFile(out + "/summary.json"));
        ASSERT_EQ(present.size(), 6u) << "a summary without all of its files";
        const int run = ReadFile(out + "/orders.csv") == runs[0].at("orders.csv") ? 0 : 1;
        EXPECT_EQ(summary["inputs"]["EntryLength"], run == 0 ? 20 : 30);
        for (const std::string& name : present) {
          EXPECT_EQ(ReadFile(out + "/" + name), runs[run].at(name)) << name;
        }
        EXPECT_EQ(summary["sha256"]["orders"], Sha256Hex(ReadFile(out + "/orders.csv")));
        EXPECT_EQ(summary["sha256"]["trades"], Sha256Hex(ReadFile(out + "/trades.csv")));
      });

  // The next run that finishes clears what the killed ones left.
  ASSERT_EQ(RunBrindlemoxie(RunArgs(out, "20")).exitCode, 0);
  EXPECT_EQ(ListFolder(out), std::vector<std::string>(std::begin(kRunFiles), std::end(kRunFiles)));
  EXPECT_EQ(Files(out), runs[0]);
}

TEST_F(KilledRun, SweepLeavesItsTableWholeOrAsItWas) {
  // Each sweep starts afresh over the journal a killed one left.
  auto sweepArgs = [](const std::string& out, const char* entryLengths) {
    return std::vector<std::string>{
        "sweep",          Sample(),     "--out",         out,    "--clock", kClock, "--jobs", "2",
        "--entry-length", entryLengths, "--exit-length", "5,10", "--force"};
  };
  const Clock::time_point started = Clock::now();
  ASSERT_EQ(RunBrindlemoxie(sweepArgs(dir_ / "a", "15,20")).exitCode, 0);
  const Clock::duration runTime = Clock::now() - started;
  ASSERT_EQ(RunBrindlemoxie(sweepArgs(dir_ / "b", "25,30")).exitCode, 0);
  const std::string tables[] = {ReadFile(dir_ / "a/sweep.csv"), ReadFile(dir_ / "b/sweep.csv")};

  const std::string out = dir_ / "out";
  KillAtRandom({sweepArgs(out, "15,20"), sweepArgs(out, "25,30")}, runTime, 20,
               std::chrono::seconds(15), [&] {
                 for (const std::string& name : ListFolder(out)) {
                   // The journal is what a resumed sweep goes on from.
                   if (IsLeftover(name) || name == "sweep.journal") continue;
                   ASSERT_EQ(name, "sweep.csv");
                   const std::string table = ReadFile(out + "/sweep.csv");
                   EXPECT_TRUE(table == tables[0] || table == tables[1])
                       << "sweep.csv is not whole";
                 }
               });
  ASSERT_EQ(RunBrindlemoxie(sweepArgs(out, "15,20")).exitCode, 0);
  EXPECT_EQ(ListFolder(out), std::vector<std::string>{"sweep.csv"});
}

// A small filesystem of the test's own, where the test may mount one (as root).
class SmallDisk {
 public:
  SmallDisk(const std::string& path, const char* options) : path_(path) {
    std::filesystem::create_directories(path);
    mounted_ = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(FullDisk, NamesTheFileExitsWithThreeAndLeavesNothing) {
  ScopedTempDir dir;
  const SmallDisk disk(dir / "disk", "size=1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small filesystem here (needs root)";
  const std::string out = dir / "disk/out";
  const testing::CommandResult result =
      RunBrindlemoxie({"run", Sample(), "--out", out, "--clock", kClock});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_THAT(result.err, HasSubstr("cannot write " + out + "/"));
  EXPECT_THAT(result.err, HasSubstr("No space left on device"));
  EXPECT_EQ(ListFolder(out), std::vector<std::string>{});
}

struct RefusedCase {
  const char* name;
  std::string data;  // relative to the temporary folder, or absolute
  std::string out;
  int exitCode;
  std::string message;
};

TEST(RefusedRun, SaysWhatIsWrongWithTheFolderOrTheFile) {
  ScopedTempDir dir;
  const SmallDisk readOnly(dir / "ro", "ro,size=64k");
  if (!readOnly.mounted()) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere and cannot mount a read-only folder";
    chmod((dir / "ro").c_str(), 0555);
  }
  std::filesystem::create_directories(dir / "data.csv");
  testing::WriteFile(dir / "file", "");
  const RefusedCase cases[] = {
      {"read-only folder", Sample(), dir / "ro", 3,
       "cannot create a file in the folder of " + dir / "ro/"},
      {"folder in a read-only folder", Sample(), dir / "ro/out", 3,
       "cannot create the folder " + dir / "ro/out"},
      {"output folder is a file", Sample(), dir / "file", 3,
       "cannot create the folder " + dir / "file"},
      {"data file is a folder", dir / "data.csv", dir / "out", 1,
       dir / "data.csv" + ": cannot read: it is a folder, not a file"},
  };
  for (const RefusedCase& c : cases) {
    const testing::CommandResult result =
        RunBrindlemoxie({"run", c.data, "--out", c.out, "--clock", kClock});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    EXPECT_THAT(result.err, HasSubstr(c.message)) << c.name;
  }
  chmod((dir / "ro").c_str(), 0755);
}

TEST(ChangingDataFile, IsReadAsItStoodOrRefusedWithoutACrash) {
  // Two versions of different lengths and prices, rewritten in place while the import reads:
  // cut short under a reader that maps the file, it would die of SIGBUS. The rewrites are
  // spaced wider than the file clock's tick, so that each moves the file's time.
  std::string versions[2];
  for (int v = 0; v < 2; ++v) {
    versions[v] = "date,open,high,low,close\n";
    for (std::int64_t day = 0; day < 30000 + 5000 * v; ++day) {
      versions[v] +=
          std::to_string(DateOfDayNumber(day)) + "," + std::to_string(v + 1) + ",3,0.5,1\n";
    }
  }
  ScopedTempDir dir;
  const std::string path = dir / "bars.csv";
  testing::WriteFile(path, versions[0]);

  // Reads go on while the file is rewritten forty times.
  std::atomic<int> rewrites{0};
  std::thread writer([&] {
    for (int v = 1; rewrites < 40; v ^= 1) {
      const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0) return;
      const ssize_t written = write(fd, versions[v].data(), versions[v].size());
      close(fd);
      if (written < 0) return;
      ++rewrites;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  while (rewrites < 40) {
    ImportedBars imported;
    std::string error;
    if (!ImportBars(path, &imported, &error)) {
      EXPECT_THAT(error, StartsWith(path + ":"));
      continue;
    }
    // Whatever was read stood in the file at one moment: rows of one version only.
    const double open = imported.bars.front().open;
    const auto other = std::find_if(imported.bars.begin(), imported.bars.end(),
                                    [open](const BarRecord& bar) { return bar.open != open; });
    EXPECT_EQ(other, imported.bars.end()) << "rows of two versions";
  }
  writer.join();
}

}  // namespace
}  // namespace brindlemoxie::app

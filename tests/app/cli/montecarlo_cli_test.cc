// brindlemoxie montecarlo over the folder of a real run of the bundled sample.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::HasSubstr;
using testing::ReadFile;
using testing::RunBrindlemoxie;
using testing::ScopedTempDir;

// Runs the built command's montecarlo over a folder that a real run has just written, and checks
// its exit codes, messages and files. GoogleTest builds the fixture anew for each test, so SetUp
// fills a fresh run_ every time and no test sees another's montecarlo files. The tests then read
// back what the command put beside the run's own output.
class MonteCarloCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test works on a folder that
    // was not filled.
    const testing::CommandResult run =
        RunBrindlemoxie({"run", testing::SourceDir() + "/data/sample.csv", "--out", run_, "--clock",
                         "bar", "--risk-percent", "0.1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  ScopedTempDir dir_;
  // Built from dir_, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  std::string run_ = dir_ / "run";
};

TEST_F(MonteCarloCommand, TheSameSeedGivesTheSameBytesOnAnyThreads) {
  for (const char* method : {"trades", "days"}) {
    SCOPED_TRACE(method);
    std::string first;
    for (const char* jobs : {"1", "5"}) {
      const testing::CommandResult result =
          RunBrindlemoxie({"montecarlo", run_, "--paths", "500", "--seed", "9", "--method", method,
                           "--block", "7", "--jobs", jobs});
      ASSERT_EQ(result.exitCode, 0) << result.err;
      EXPECT_THAT(result.out, HasSubstr("final equity"));
      const std::string csv = ReadFile(run_ + "/montecarlo.csv");
      // The file of the one-job run becomes the reference for the five-job run; first is declared
      // inside the method loop, because trades and days are each compared only with themselves.
      if (first.empty()) first = csv;
      EXPECT_EQ(csv, first);
    }
    const nlohmann::json summary = nlohmann::json::parse(ReadFile(run_ + "/montecarlo.json"));
    EXPECT_EQ(summary["method"], method);
    EXPECT_EQ(summary["paths"], 500);
    EXPECT_LE(summary["final_equity"]["p5"].get<double>(),
              summary["final_equity"]["p95"].get<double>());
  }
}

// The page comes with --report; a later run without it takes the page of other paths away.
TEST_F(MonteCarloCommand, ThePageGoesWithItsPaths) {
  const std::string page = run_ + "/montecarlo.html";
  ASSERT_EQ(RunBrindlemoxie({"montecarlo", run_, "--paths", "50", "--report"}).exitCode, 0);
  EXPECT_THAT(ReadFile(page), HasSubstr("id=\"fan\""));
  // The second run asks for 60 paths instead of 50, so a page left from the first would show paths
  // that the folder no longer describes.
  ASSERT_EQ(RunBrindlemoxie({"montecarlo", run_, "--paths", "60"}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(page));
}

TEST_F(MonteCarloCommand, AFolderThatIsNoRunsExitsWithOne) {
  const testing::CommandResult result =
      RunBrindlemoxie({"montecarlo", dir_ / "nothing", "--paths", "10"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("summary.json: cannot be read; is " + (dir_ / "nothing") +
                                    " the output folder of a run or a portfolio?"));
}

TEST_F(MonteCarloCommand, ABadOptionExitsWithTwo) {
  const testing::CommandResult result = RunBrindlemoxie({"montecarlo", run_, "--method", "bars"});
  EXPECT_EQ(result.exitCode, 2);
  // SetUp only ran "run", so a table here could come only from the refused command.
  EXPECT_FALSE(std::filesystem::exists(run_ + "/montecarlo.csv"));
}

}  // namespace
}  // namespace brindlemoxie::app

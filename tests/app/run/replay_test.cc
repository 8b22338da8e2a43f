// Handing the bars over in chunks, as a live chart does, must not change what the system does:
// the block and the host state carry everything from one call of Execute to the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using testing::ReadFile;
using testing::RunBrindlemoxie;
using testing::ScopedTempDir;

// Outside every session-opening window of every exchange, so that no bar is held back on one
// call and run on another.
// Empty when the texts are equal, else the first line where they differ.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::size_t line = 1;
  std::size_t start = 0;
  while (true) {
    const std::size_t expectedEnd = expected.find('\n', start);
    const std::size_t actualEnd = actual.find('\n', start);
    const std::string want = expected.substr(start, expectedEnd - start);
    const std::string got = actual.substr(start, actualEnd - start);
    if (want != got || expectedEnd != actualEnd) {
      return "line " + std::to_string(line) + ": expected '" + want + "', got '" + got + "'";
    }
    if (expectedEnd == std::string::npos) return "";
    start = expectedEnd + 1;
    ++line;
  }
}

constexpr const char* kClock = "2000-01-01 23:30:00";

class ChunkedReplay : public ::testing::TestWithParam<const char*> {
 protected:
  std::string Run(const std::vector<std::string>& extra) {
    const std::string out = dir_ / ("out" + std::to_string(runs_++));
    std::vector<std::string> args = {
        "run",        testing::SourceDir() + "/tests/app/fixtures/small.csv",
        "--out",      out,
        "--clock",    kClock,
        "--exchange", "上海期货交易所",
        "--fill",     GetParam()};
    args.insert(args.end(), extra.begin(), extra.end());
    const testing::CommandResult result = RunBrindlemoxie(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return out;
  }

  ScopedTempDir dir_;
  int runs_ = 0;
};

TEST_P(ChunkedReplay, GivesTheSameFilesAsOneCall) {
  const std::string whole = Run({});
  ASSERT_GT(ReadFile(whole + "/orders.csv").size(), 1000u)
      << "the data should make the system trade";
  for (const char* chunk : {"1", "7"}) {
    SCOPED_TRACE(std::string("chunks of ") + chunk);
    const std::string chunked = Run({"--chunk", chunk});
    for (const char* file :
         {"orders.csv", "commentary.csv", "trades.csv", "equity.csv", "registry.csv"}) {
      EXPECT_EQ(FirstDifference(ReadFile(whole + "/" + file), ReadFile(chunked + "/" + file)), "")
          << file;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FillModes, ChunkedReplay, ::testing::Values("immediate", "checkout"));

}  // namespace
}  // namespace brindlemoxie::app

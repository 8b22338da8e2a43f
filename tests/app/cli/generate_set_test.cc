// generate --instruments writes the bundled portfolio again, byte for byte, so that the demo's
// data is what the command makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

TEST(GenerateInstrumentSet, WritesTheBundledPortfolioAgain) {
  const testing::ScopedTempDir dir;
  // The seed and the start date are pinned here because the comparison is byte for byte: whatever
  // changes the command's output for them also calls for new files in data/portfolio.
  const auto result = testing::RunBrindlemoxie(
      {"generate", "--instruments", dir / "set", "--seed", "1", "--start", "2022-01-03"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::filesystem::path bundled = testing::SourceDir() + "/data/portfolio";
  const auto names = testing::ListFolder(bundled);
  // The names are compared first, since the loop below goes over the bundled names only and would
  // miss an extra file.
  EXPECT_EQ(testing::ListFolder(dir.path() / "set"), names);
  // Fifteen files: without this count, two empty folders would agree and the loop would check
  // nothing.
  EXPECT_EQ(names.size(), 7u * 2 + 1);
  for (const std::string& name : names) {
    EXPECT_EQ(testing::ReadFile(dir / ("set/" + name)),
              testing::ReadFile((bundled / name).string()))
        << name;
  }
}

// Neither option and both options together are refused alike, with exit code 2.
TEST(GenerateInstrumentSet, WantsAFileOrAFolder) {
  for (const auto& args :
       {std::vector<std::string>{"generate"},
        std::vector<std::string>{"generate", "--out", "x.csv", "--instruments", "x"}}) {
    const auto result = testing::RunBrindlemoxie(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("give either --out FILE or --instruments DIR"), std::string::npos);
  }
}

}  // namespace
}  // namespace brindlemoxie::app

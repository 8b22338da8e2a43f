// generate --instruments writes the bundled portfolio again, byte for byte, so that the demo's
// data is what the command makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

// Runs the generate command into temporary folders and checks what it writes and what it refuses.
// The portfolio is compared with the files kept in the source tree, while a chain is made twice
// and compared with itself. Bad arguments must end with exit code 2 and a message that names the
// choices.
TEST(GenerateInstrumentSet, WritesTheBundledPortfolioAgain) {
  const testing::ScopedTempDir dir;
  const auto result = testing::RunBrindlemoxie(
      {"generate", "--instruments", dir / "set", "--seed", "1", "--start", "2022-01-03"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::filesystem::path bundled = testing::SourceDir() + "/data/portfolio";
  const auto names = testing::ListFolder(bundled);
  EXPECT_EQ(testing::ListFolder(dir.path() / "set"), names);
  // Fixes the count at 15. Without it two empty listings would agree and the loop below would
  // compare nothing.
  EXPECT_EQ(names.size(), 7u * 2 + 1);
  for (const std::string& name : names) {
    EXPECT_EQ(testing::ReadFile(dir / ("set/" + name)),
              testing::ReadFile((bundled / name).string()))
        << name;
  }
}

TEST(GenerateInstrumentSet, WantsAFileOrAFolder) {
  // The cases give no target at all or two at once; exactly one is accepted.
  for (const auto& args :
       {std::vector<std::string>{"generate"},
        std::vector<std::string>{"generate", "--out", "x.csv", "--instruments", "x"},
        std::vector<std::string>{"generate", "--chain", "x", "--instruments", "x"}}) {
    const auto result = testing::RunBrindlemoxie(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("give one of --out FILE, --instruments DIR and --chain DIR"),
              std::string::npos);
  }
}

TEST(GenerateChain, WritesAProductsContractsAndItsChainFileTheSameEachTime) {
  const testing::ScopedTempDir dir;
  // The same arguments run twice into different folders, so the contents must not depend on the
  // folder's name or on the moment of the run.
  for (const char* folder : {"a", "b"}) {
    const auto result = testing::RunBrindlemoxie(
        {"generate", "--chain", dir / folder, "--product", "m", "--days", "500"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
  const auto names = testing::ListFolder(dir.path() / "a");
  EXPECT_EQ(testing::ListFolder(dir.path() / "b"), names);
  // Asserted before names[1] is read below.
  ASSERT_GE(names.size(), 8u);
  EXPECT_EQ(names.front(), "m.toml");
  EXPECT_EQ(names[1].substr(0, 1), "m");
  for (const std::string& name : names) {
    EXPECT_EQ(testing::ReadFile(dir / ("a/" + name)), testing::ReadFile(dir / ("b/" + name)));
  }
  const std::string chainFile = testing::ReadFile(dir / "a/m.toml");
  EXPECT_NE(chainFile.find("contracts = [\"m*.csv\"]"), std::string::npos);
  EXPECT_NE(chainFile.find("exchange = \"大连商品交易所\""), std::string::npos);
}

TEST(GenerateChain, KnowsTheCommodities) {
  const testing::ScopedTempDir dir;
  const auto result =
      testing::RunBrindlemoxie({"generate", "--chain", dir / "c", "--product", "IF"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("--product must be one of rb, hc, cu, m, SR, not 'IF'"),
            std::string::npos)
      << result.err;
  // The product is refused before anything is written, so not even the folder is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "c"));
}

}  // namespace
}  // namespace brindlemoxie::app

// The fingerprint of a run: the digests in summary.json and in the terminal table are those of
// the files written, and the bundled sample's digests in each fill mode are held here, so that
// any change of what the system does names the file that moved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/base/sha256.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::HasSubstr;
using testing::ReadFile;

struct Golden {
  const char* fill;
  const char* orders;
  const char* trades;
  const char* both;
};

const Golden kGoldens[] = {
    {"immediate", "12ff884f07e122f724c569332fd0be7f242706c0619c1f41037abf16a73123fc",
     "bf0fbe3eb87736b753101825e7ae4a598cc824baf60f484f17719541d942a527",
     "25bb1df6d70bce5ecb3ce6bc9886468b8017bdbca6ea7197f095b6f2a4e57fb2"},
    {"checkout", "7ca29965564cdf7922a3888fbaa312aa64889b1376921fb9c7f157c4707b342c",
     "0dfc36f4cc191127c6224b464ebe1bfb04af12fb7a7dd9eb063869d3991d6a4c",
     "c856716537b5101d8176fc0c1917362466844783c0c10854a980bcdcf9742509"},
};

class Fingerprint : public ::testing::TestWithParam<Golden> {};

TEST_P(Fingerprint, OfTheSampleIsItsGoldenAndThatOfTheFiles) {
  const Golden& golden = GetParam();
  const testing::ScopedTempDir dir;
  // A fixed clock outside every session-opening window: the run does not depend on the day.
  const testing::CommandResult result = testing::RunBrindlemoxie(
      {"run", testing::SourceDir() + "/data/sample.csv", "--out", dir / "out", "--clock",
       "2000-01-01 23:30:00", "--fill", golden.fill});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  const std::string orders = Sha256Hex(ReadFile(dir / "out/orders.csv"));
  const std::string trades = Sha256Hex(ReadFile(dir / "out/trades.csv"));
  const std::string both = Sha256Hex(orders + "  orders.csv\n" + trades + "  trades.csv\n");
  const nlohmann::json sha256 = nlohmann::json::parse(ReadFile(dir / "out/summary.json"))["sha256"];
  EXPECT_EQ(sha256["orders"], orders);
  EXPECT_EQ(sha256["trades"], trades);
  EXPECT_EQ(sha256["orders_and_trades"], both);
  EXPECT_THAT(result.out, HasSubstr("orders sha256   " + orders + "\n"));
  EXPECT_THAT(result.out, HasSubstr("trades sha256   " + trades + "\n"));
  EXPECT_THAT(result.out, HasSubstr("both sha256     " + both + "\n"));

  EXPECT_EQ(orders, golden.orders) << "orders.csv of the sample moved";
  EXPECT_EQ(trades, golden.trades) << "trades.csv of the sample moved";
  EXPECT_EQ(both, golden.both) << "the fingerprint of the sample moved";
}

INSTANTIATE_TEST_SUITE_P(EachFillMode, Fingerprint, ::testing::ValuesIn(kGoldens),
                         [](const auto& test) { return std::string(test.param.fill); });

}  // namespace
}  // namespace brindlemoxie::app

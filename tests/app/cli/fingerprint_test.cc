// The fingerprint of a run: the digests in summary.json and in the terminal table are those of
// the files written, and the bundled sample's digests in each fill mode are held here, so that
// any change of what the system does names the file that moved. Beside them, the orders of a
// short run are held whole, so that such a change also shows row by row.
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
    {"immediate", "a9e509e136ac9f930923d5033c4c9df7065f28d7e557b07345714ea7f0370de1",
     "2bb57dc0908b9fec3acfa746eaec4449355587e0a4be0764443f5fa2a132dc9d",
     "7ac2d3f86af9c6769bebba69685b793858953f8a72c7f214f34e22d108815f3b"},
    {"checkout", "0b0106346941c1744933f0b5c123a3455e167bdaf7e96d5f6de766e336a1d223",
     "fc3c2c988ddbe0bf17ce718743241c477da0e28e31480cadef26087adafbd565",
     "b70c958400804ee79bae8b9714568dfeb1e54d92b68a9bb00be197afd317d0af"},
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

// A change that is meant makes the golden again: tests/app/fixtures/README.md gives the command.
TEST(OrdersGolden, OfAShortRunRowByRow) {
  const testing::ScopedTempDir dir;
  const std::string fixtures = testing::SourceDir() + "/tests/app/fixtures/";
  const testing::CommandResult result =
      testing::RunBrindlemoxie({"run", fixtures + "short.csv", "--out", dir / "out", "--clock",
                                "2000-01-01 23:30:00", "--margin-ratio", "0.5"});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  // Both texts have many lines, so GoogleTest prints the diff of their rows: "-" the golden's,
  // "+" the run's.
  EXPECT_EQ(ReadFile(fixtures + "short_orders.csv"), ReadFile(dir / "out/orders.csv"))
      << "the orders of tests/app/fixtures/short.csv moved";
}

}  // namespace
}  // namespace brindlemoxie::app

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
    {"immediate", "bcf7fc7481e31deb22153762a3e47ecdc7ec1534e9be80ca900abceb5950c0b8",
     "79bd09861dbaf536ee4969315bc56bc2727cc7b2be064ba5c7508f7e5a995f76",
     "3dc14c76bc8b17951c92da39c36a0e7c1651dd7503998556f9bbdc60c60085ac"},
    {"checkout", "d8f3f1921bea03db71379a36cbef6bc9d598a7c00b34daf0b57d515c6559b93c",
     "07a9b1235e1ec81cdc1b2a8206872fce975e042d4a48c6d2f0d2dd41b19aac38",
     "d8cd601c011ee1020806fd4c96227cfbba9d1ebe111944245c298bbb471a94f3"},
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

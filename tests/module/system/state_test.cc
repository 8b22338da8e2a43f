// What a bar leaves behind besides orders: the session gate, positions the rules do not know,
// and the series the rules keep in the data block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/module/system/system_fixture.h"

namespace brindlemoxie::system_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// "上海期货交易所" in GBK, as the host hands it over.
constexpr const char* kShanghaiFutures = "\xC9\xCF\xBA\xA3\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9";

double StoredN(const CQZBaseData& block, std::size_t bar) {
  const auto found = block.registry.find(std::string("/v1"));
  if (found == block.registry.end()) {
    ADD_FAILURE() << "N is not registered";
    return 0;
  }
  return block.numericStore.at(static_cast<std::size_t>(found->second)).at(bar);
}

struct GateCase {
  const char* name;
  const char* exchange;
  std::int32_t daysAfterBar;  // the clock's date against the newest bar's
  std::int32_t clockTime;     // HHMMSS
  bool traded;
};

TEST(SessionGate, NewestBarInAnOpeningWindowWritesNothing) {
  // Bars at 09:00:00; bar 5, the newest, has BarStatus 2 and breaks the fail-safe top 102
  // (Buy 2 at 103, true range 4.5, so N would become 4 + 0.5 x 0.5 = 4.25). For a commodity
  // exchange a 09:00 bar is held back while the clock is before 09:00:05 on its own day.
  // A bar it holds back writes nothing and keeps the N of the bar before.
  const GateCase cases[] = {
      {"clock 08:59:30", kShanghaiFutures, 0, 85930, false},
      {"clock 09:00:05", kShanghaiFutures, 0, 90005, true},
      {"bar of an earlier day", kShanghaiFutures, 1, 85930, true},
      {"exchange without windows", "", 0, 85930, true},
  };
  for (const GateCase& gate : cases) {
    SCOPED_TRACE(gate.name);
    Scenario scenario;
    scenario.bars = {kBase, kBase, kBase, kBase, kBase, {101, 104.5, 100, 103}};
    scenario.barTime = 90000;
    scenario.config.instrument.exchangeName = gate.exchange;
    scenario.config.fixedDate = BarDate(5) + gate.daysAfterBar;
    scenario.config.fixedTime = gate.clockTime;
    const SystemRun run(scenario);
    const std::vector<BarOutput> bars = run.Bars();
    ASSERT_EQ(bars.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(bars[i].commentary.size(), 5u) << "bar " << i;
      EXPECT_THAT(bars[i].orders, IsEmpty()) << "bar " << i;
    }
    if (gate.traded) {
      EXPECT_THAT(bars[5].orders, ElementsAre(BuyAt(2, 103)));
      EXPECT_THAT(bars[5].commentary,
                  ElementsAre("N=4", kNoEntryPriceLine, "PreBreakoutFailure=False",
                              "fsDonchianHi=102", "fsDonchianLo=98", "ExitLowestPrice=98"));
      EXPECT_EQ(StoredN(run.block(), 5), 4.25);
    } else {
      EXPECT_THAT(bars[5].orders, IsEmpty());
      EXPECT_THAT(bars[5].commentary, IsEmpty());
      EXPECT_EQ(StoredN(run.block(), 5), 4.0);
    }
  }
}

TEST(MarketPosition, NeitherFlatNorLongNorShortLeavesTheThreeFirstLinesOnly) {
  // Bar 5 would break both channels upward, with the filter off; a position the rules do not
  // know runs none of the three blocks. N[1] is 4 on every bar.
  for (const std::int32_t position : {2, -2}) {
    SCOPED_TRACE(position);
    Scenario scenario;
    scenario.bars = {kBase, kBase, kBase, kBase, kBase, {101, 110, 100, 109}};
    scenario.inputs.LastTradeFilter = false;
    scenario.marketPositionOverride = position;
    const SystemRun run(scenario);
    for (const BarOutput& bar : run.Bars()) {
      EXPECT_THAT(bar.orders, IsEmpty());
      EXPECT_THAT(bar.commentary,
                  ElementsAre("N=4", kNoEntryPriceLine, "PreBreakoutFailure=False"));
    }
  }
}

TEST(MarketPosition, PositionWithoutAnEntryPriceGetsNoUnitsButStillItsStopTest) {
  // A host that reports a position the rules never entered: the entry price is still the
  // invalid marker, so no unit is added. The stop test is made with the marker: long, the low
  // is below marker - 2 x 4 (which is the marker again), so Sell goes out at that price on
  // every bar, and from the next bar on the flag shows that stop; short, no high reaches
  // marker + 8. Base bars never break the exit channel.
  const double marker = std::numeric_limits<double>::max();
  Scenario scenario;
  scenario.bars = {kBase, kBase, kBase};

  scenario.marketPositionOverride = 1;
  const SystemRun longRun(scenario);
  const std::vector<BarOutput> longBars = longRun.Bars();
  for (std::size_t i = 0; i < longBars.size(); ++i) {
    SCOPED_TRACE("bar " + std::to_string(i));
    EXPECT_THAT(longBars[i].orders, ElementsAre(SellAt(marker - 2.0 * 4.0)));
    EXPECT_THAT(longBars[i].commentary,
                ElementsAre("N=4", kNoEntryPriceLine,
                            i == 0 ? "PreBreakoutFailure=False" : "PreBreakoutFailure=True",
                            "ExitLowestPrice=98"));
  }

  scenario.marketPositionOverride = -1;
  const SystemRun shortRun(scenario);
  for (const BarOutput& bar : shortRun.Bars()) {
    EXPECT_THAT(bar.orders, IsEmpty());
    EXPECT_THAT(bar.commentary, ElementsAre("N=4", kNoEntryPriceLine, "PreBreakoutFailure=False",
                                            "ExitHighestPrice=102"));
  }
}

// The numeric series in the order their keys are first bound on bar 0: the system's own, the
// true range handed to the average and the average's own, then per channel call site the
// argument series, the channel function's argument series and the extreme's value and age.
std::vector<std::string> NumericKeysBySlot() {
  return {
      "/v1",
      "/v2",
      "/v3",
      "/v4",
      "/v5",
      "/v6",
      "/s_Brindlemoxie,11",
      "/s_Brindlemoxie,9/v1",
      "/s_Brindlemoxie,13",
      "/s_Brindlemoxie,12/f_HighestFC,2",
      "/s_Brindlemoxie,12/f_HighestFC,1/v1",
      "/s_Brindlemoxie,12/f_HighestFC,1/v2",
      "/s_Brindlemoxie,15",
      "/s_Brindlemoxie,14/f_LowestFC,2",
      "/s_Brindlemoxie,14/f_LowestFC,1/v1",
      "/s_Brindlemoxie,14/f_LowestFC,1/v2",
      "/s_Brindlemoxie,17",
      "/s_Brindlemoxie,16/f_HighestFC,2",
      "/s_Brindlemoxie,16/f_HighestFC,1/v1",
      "/s_Brindlemoxie,16/f_HighestFC,1/v2",
      "/s_Brindlemoxie,19",
      "/s_Brindlemoxie,18/f_LowestFC,2",
      "/s_Brindlemoxie,18/f_LowestFC,1/v1",
      "/s_Brindlemoxie,18/f_LowestFC,1/v2",
      "/s_Brindlemoxie,21",
      "/s_Brindlemoxie,20/f_LowestFC,2",
      "/s_Brindlemoxie,20/f_LowestFC,1/v1",
      "/s_Brindlemoxie,20/f_LowestFC,1/v2",
      "/s_Brindlemoxie,23",
      "/s_Brindlemoxie,22/f_HighestFC,2",
      "/s_Brindlemoxie,22/f_HighestFC,1/v1",
      "/s_Brindlemoxie,22/f_HighestFC,1/v2",
  };
}

std::vector<std::pair<std::string, std::int16_t>> ExpectedRegistry(const std::string& prefix) {
  SeriesRegistry expected;
  const std::vector<std::string> numeric = NumericKeysBySlot();
  for (std::size_t slot = 0; slot < numeric.size(); ++slot) {
    expected.emplace(prefix + numeric[slot], static_cast<std::int16_t>(slot));
  }
  expected.emplace(prefix + "/v7", std::int16_t{0});  // the one boolean series
  return {expected.begin(), expected.end()};
}

std::vector<std::pair<std::string, std::int16_t>> Registry(const CQZBaseData& block) {
  return {block.registry.begin(), block.registry.end()};
}

void ExpectStores(const CQZBaseData& block, std::size_t barCount) {
  ASSERT_EQ(block.numericStore.size(), 32u);
  ASSERT_EQ(block.boolStore.size(), 1u);
  const std::vector<std::string> keys = NumericKeysBySlot();
  for (std::size_t slot = 0; slot < block.numericStore.size(); ++slot) {
    EXPECT_EQ(block.numericStore[slot].size(), barCount) << keys[slot];
  }
  EXPECT_EQ(block.boolStore[0].bitCount, barCount);
}

// A whole trade: entry on bar 5, channel exit on bar 6.
std::vector<Bar> OneTrade() {
  return {kBase, kBase, kBase, kBase, kBase, {101, 104, 100, 103}, {99, 100, 90, 95}};
}

TEST(Series, FreshBlockHoldsThirtyThreeKeysInFirstBindOrder) {
  Scenario scenario;
  scenario.bars = OneTrade();
  SystemRun run(scenario);
  EXPECT_THAT(run.Bars()[6].orders, ElementsAre(SellAt(97)));
  EXPECT_EQ(Registry(run.block()), ExpectedRegistry(""));
  ExpectStores(run.block(), 7);

  run.RunAgain();
  EXPECT_EQ(Registry(run.block()), ExpectedRegistry(""));
  ExpectStores(run.block(), 7);
}

TEST(Series, PrefixBeginsEveryKeyAndChangesNothingElse) {
  Scenario scenario;
  scenario.bars = OneTrade();
  const SystemRun plain(scenario);
  scenario.prefix = "/chart2";
  const SystemRun prefixed(scenario);
  EXPECT_EQ(Registry(prefixed.block()), ExpectedRegistry("/chart2"));
  ExpectStores(prefixed.block(), 7);

  const std::vector<BarOutput> plainBars = plain.Bars();
  const std::vector<BarOutput> prefixedBars = prefixed.Bars();
  ASSERT_EQ(prefixedBars.size(), plainBars.size());
  for (std::size_t i = 0; i < plainBars.size(); ++i) {
    SCOPED_TRACE("bar " + std::to_string(i));
    EXPECT_THAT(prefixedBars[i].orders, ElementsAreArray(plainBars[i].orders));
    EXPECT_THAT(prefixedBars[i].commentary, ElementsAreArray(plainBars[i].commentary));
  }
}

}  // namespace
}  // namespace brindlemoxie::system_test

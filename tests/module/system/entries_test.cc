// Entries while flat: the first bar, both channels on both sides with their prices, the
// last-trade filter, a bar that breaks both sides, a host that fills only at checkout, and unit
// sizes that come to nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "tests/module/system/system_fixture.h"

namespace brindlemoxie::system_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Two wide bars, four base bars, then the bar under test. On bar 6 the fail-safe channel
// (bars 1..5) still holds a wide bar; the entry channel (bars 3..5) and the exit channel
// (bars 4..5) hold base bars only.
//   true range  16  16  4   4  4    4
//   N           16  16  10  7  5.5  4.75   ->  N[1] on bar 6 = 4.75, half of it 2.375
//   UnitSize on bar 6 = IntPart(10 / 4.75 = 2.1) = 2
//   bar 6 channels: entry 102 / 98, fail-safe 108 / 92, exit 102 / 98
// No bar before bar 6 breaks a channel, with or without the last-trade filter.
std::vector<Bar> WideThenBase(const Bar& sixth) {
  const Bar wide{100, 108, 92, 100};
  return {wide, wide, kBase, kBase, kBase, kBase, sixth};
}

// Bar 6 of WideThenBase, flat and with nothing entered before.
std::vector<std::string> FlatLines() {
  return {"N=4.75", kNoEntryPriceLine, "PreBreakoutFailure=False", "fsDonchianHi=108",
          "fsDonchianLo=92"};
}

TEST(FirstBar, ShowsTheStartingStateAndCannotBreakOut) {
  // On bar 0 the bar one back is bar 0 itself, so every channel is this bar's own range and
  // nothing can break it, however wide the bar. N[1] is bar 0's own N, its range 100.
  for (const bool filter : {true, false}) {
    SCOPED_TRACE(filter ? "filter on" : "filter off");
    Scenario scenario;
    scenario.bars = {{100, 150, 50, 120}};
    scenario.inputs.LastTradeFilter = filter;
    const SystemRun run(scenario);
    const std::vector<BarOutput> bars = run.Bars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_THAT(bars[0].orders, IsEmpty());
    EXPECT_THAT(bars[0].commentary,
                ElementsAre("N=100", kNoEntryPriceLine, "PreBreakoutFailure=False",
                            "fsDonchianHi=150", "fsDonchianLo=50"));
  }
}

struct EntryCase {
  const char* name;
  bool LastTradeFilter;
  Bar sixth;
  std::vector<Order> orders;
  std::vector<std::string> commentary;
};

std::vector<EntryCase> EntryCases() {
  // A fail-safe entry is seen at once: the five flat lines, then the long block's line.
  std::vector<std::string> failSafeEntered = FlatLines();
  failSafeEntered.push_back("ExitLowestPrice=98");
  // An entry-channel entry is seen before the fail-safe block, which then does not run.
  const std::vector<std::string> entryChannelEntered = {
      "N=4.75", kNoEntryPriceLine, "PreBreakoutFailure=False", "ExitLowestPrice=98"};
  // No case reaches entry price + 2.375, so none adds a unit on its entry bar.
  return {
      // Fail-safe top 108, level 108 + 1 = 109 inside the bar: Buy at the level.
      {"FailSafeAtLevel", true, {101, 110, 100, 109}, {BuyAt(2, 109)}, failSafeEntered},
      // High 108.5 breaks the top but stops short of the level: Buy at the high.
      {"FailSafeAtHigh", true, {101, 108.5, 100, 108}, {BuyAt(2, 108.5)}, failSafeEntered},
      // Opened at 112, beyond the level 109: Buy at the open.
      {"FailSafeAtOpen", true, {112, 113, 111, 112}, {BuyAt(2, 112)}, failSafeEntered},
      // 5e-8 above the top is within the tolerance: no breakout.
      {"FailSafeWithinTolerance", true, {101, 108 + 5e-8, 100, 107}, {}, FlatLines()},
      // Entry top 102 broken, but no protective stop has been sent yet: the channel is shut.
      {"EntryChannelFiltered", true, {101, 104, 100, 103}, {}, FlatLines()},
      // Filter off. Entry top 102, level 103.
      {"EntryChannelAtLevel", false, {101, 104, 100, 103}, {BuyAt(2, 103)}, entryChannelEntered},
      {"EntryChannelAtHigh", false, {101, 102.5, 100, 102}, {BuyAt(2, 102.5)}, entryChannelEntered},
      {"EntryChannelAtOpen", false, {105, 106, 104, 105}, {BuyAt(2, 105)}, entryChannelEntered},
      // Reaching the top is not breaking it.
      {"EntryChannelTouched", false, {101, 102, 100, 101}, {}, FlatLines()},
  };
}

class EntryTest : public ::testing::TestWithParam<std::tuple<EntryCase, Orientation>> {};

TEST_P(EntryTest, BreakoutOnBarSix) {
  const auto& [entry, orientation] = GetParam();
  Scenario scenario;
  scenario.bars = WideThenBase(entry.sixth);
  scenario.inputs.LastTradeFilter = entry.LastTradeFilter;
  ExpectBars(scenario, {{6, entry.orders, entry.commentary}}, orientation);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryTest,
                         ::testing::Combine(::testing::ValuesIn(EntryCases()), BothOrientations()),
                         [](const auto& testInfo) {
                           return std::string(std::get<0>(testInfo.param).name) + "_" +
                                  OrientationName(std::get<1>(testInfo.param));
                         });

TEST(BothSides, LongTestFirstThenShortAndTheLastEntryPriceStays) {
  // Filter off; bar 6 breaks the entry channel 102 / 98 both ways without reaching the
  // fail-safe channel 108 / 92: Buy at 102 + 1, then SellShort at 98 - 1.
  // A host that fills at once reverses to short and shows it: the short block's exit channel
  // top 102 is broken by the same bar, at MinOf(104, 102 + 1) = 103 above the open 100.
  // A host that fills at checkout still shows flat, so the fail-safe block runs and finds
  // nothing; bar 7 then sees the short. N on bar 6: 4.75 + 0.5 x (8 - 4.75) = 6.375.
  // Bar 7 channels: fail-safe 104 / 96 (bars 2..6), exit top max(102, 104) = 104.
  const Bar both{100, 104, 96, 100};
  struct FillCase {
    host::FillMode fill;
    std::vector<Order> sixth;
    std::vector<std::string> sixthLines;
    std::vector<std::string> seventhLines;
  };
  const FillCase cases[] = {
      {host::FillMode::kImmediate,
       {BuyAt(2, 103), SellShortAt(2, 97), BuyToCoverAt(103)},
       {"N=4.75", kNoEntryPriceLine, "PreBreakoutFailure=False", "ExitHighestPrice=102"},
       {"N=6.375", "preEntryPrice=97", "PreBreakoutFailure=False", "fsDonchianHi=104",
        "fsDonchianLo=96"}},
      {host::FillMode::kCheckout,
       {BuyAt(2, 103), SellShortAt(2, 97)},
       FlatLines(),
       {"N=6.375", "preEntryPrice=97", "PreBreakoutFailure=False", "ExitHighestPrice=104"}},
  };
  for (const FillCase& fillCase : cases) {
    SCOPED_TRACE(fillCase.fill == host::FillMode::kImmediate ? "immediate" : "checkout");
    Scenario scenario;
    std::vector<Bar> bars = WideThenBase(both);
    bars.push_back(kBase);
    scenario.bars = bars;
    scenario.inputs.LastTradeFilter = false;
    scenario.config.fill = fillCase.fill;
    ExpectBars(scenario, {{6, fillCase.sixth, fillCase.sixthLines}, {7, {}, fillCase.seventhLines}},
               Orientation::kAsWritten);
  }
}

class SameBarTest : public ::testing::TestWithParam<std::tuple<host::FillMode, Orientation>> {};

TEST_P(SameBarTest, EntryChannelOrderAndWhatFollowsItOnItsBar) {
  // Filter off; bar 6 reaches 110, through the entry top 102 and the fail-safe top 108.
  // The entry block buys at 103 either way. Then:
  //  - filled at once, the long block runs on the same bar and adds units from 103 in steps
  //    of 2.375: 105.375 and 107.75 (the next, 110.125, is above the high);
  //  - filled at checkout, MarketPosition still reads 0, so the fail-safe block sends a second
  //    entry at 108 + 1 = 109, and no position block runs.
  // Bar 7 (109..110): N[1] = 4.75 + 0.5 x (10 - 4.75) = 7.375; the last entry price is that of
  // the last order; nothing is added (half N 3.6875 away) and no stop is near.
  const auto [fill, orientation] = GetParam();
  Scenario scenario;
  std::vector<Bar> bars = WideThenBase({101, 110, 100, 109});
  bars.push_back({109, 110, 108, 109});
  scenario.bars = bars;
  scenario.inputs.LastTradeFilter = false;
  scenario.config.fill = fill;
  if (fill == host::FillMode::kImmediate) {
    ExpectBars(
        scenario,
        {{6,
          {BuyAt(2, 103), BuyAt(2, 105.375), BuyAt(2, 107.75)},
          {{"N=4.75", kNoEntryPriceLine, "PreBreakoutFailure=False", "ExitLowestPrice=98"}}},
         {7,
          {},
          {{"N=7.375", "preEntryPrice=107.75", "PreBreakoutFailure=False", "ExitLowestPrice=98"}}}},
        orientation);
  } else {
    ExpectBars(
        scenario,
        {{6, {BuyAt(2, 103), BuyAt(2, 109)}, FlatLines()},
         {7,
          {},
          {{"N=7.375", "preEntryPrice=109", "PreBreakoutFailure=False", "ExitLowestPrice=98"}}}},
        orientation);
  }
}

INSTANTIATE_TEST_SUITE_P(Fills, SameBarTest,
                         ::testing::Combine(::testing::Values(host::FillMode::kImmediate,
                                                              host::FillMode::kCheckout),
                                            BothOrientations()),
                         [](const auto& testInfo) {
                           const bool immediate =
                               std::get<0>(testInfo.param) == host::FillMode::kImmediate;
                           return std::string(immediate ? "Immediate" : "Checkout") + "_" +
                                  OrientationName(std::get<1>(testInfo.param));
                         });

TEST(UnitSize, NoEntryWithoutAPositiveRiskPerLotOrAFiniteBudgetQuotient) {
  // Each chart breaks both channels upward on its last bar with the filter off, so both blocks
  // test a breakout. A risk per lot of 0 or an infinite budget leaves nothing to size a unit
  // by: no order, and the bar still shows flat with no entry price.
  struct SizeCase {
    const char* name;
    std::function<void(Scenario&)> change;
    bool wideThenBase;  // bar 6 of WideThenBase is the breakout and its lines are known
  };
  const SizeCase cases[] = {
      {"contract unit 0", [](Scenario& s) { s.config.instrument.contractUnit = 0; }, true},
      {"big point value 0", [](Scenario& s) { s.config.instrument.bigPointValue = 0; }, true},
      {"infinite RiskPercent",
       [](Scenario& s) { s.inputs.RiskPercent = std::numeric_limits<double>::infinity(); }, true},
      // Five bars without range: N, and so N[1] on the breakout bar, is 0.
      {"N of 0",
       [](Scenario& s) {
         const Bar still{100, 100, 100, 100};
         s.bars = {still, still, still, still, still, {100, 105, 100, 104}};
       },
       false},
  };
  for (const SizeCase& sizeCase : cases) {
    SCOPED_TRACE(sizeCase.name);
    Scenario scenario;
    scenario.bars = WideThenBase({101, 110, 100, 109});
    scenario.inputs.LastTradeFilter = false;
    sizeCase.change(scenario);
    const SystemRun run(scenario);
    const std::vector<BarOutput> bars = run.Bars();
    for (std::size_t i = 0; i < bars.size(); ++i) {
      EXPECT_THAT(bars[i].orders, IsEmpty()) << "bar " << i;
    }
    if (sizeCase.wideThenBase) {
      EXPECT_THAT(bars[6].commentary, ElementsAreArray(FlatLines()));
    }
  }
}

}  // namespace
}  // namespace brindlemoxie::system_test

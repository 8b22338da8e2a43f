// Open positions: added units, the protective stop, the channel exit and its prices, the
// last-trade filter reopened by a stop, and the limits that keep the adding loop finite.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/module/system/system_fixture.h"

namespace brindlemoxie::system_test {
namespace {

std::vector<Bar> Repeat(const Bar& bar, std::size_t count) { return std::vector<Bar>(count, bar); }

std::vector<Bar> Join(std::vector<Bar> head, const std::vector<Bar>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Five base bars (N 4), then a fail-safe breakout on bar 5 through the top 102 at 103 with
// IntPart(10 / 4 = 2.5) = 2 lots. The bar's true range is 4, so N stays 4.
constexpr Bar kEntryAt103{101, 104, 100, 103};

class AddingTest : public ::testing::TestWithParam<Orientation> {};

TEST_P(AddingTest, ThreeUnitsOnOneBarThenOneAtTheOpenAndOneMore) {
  // Bar 6: N[1] = 4, levels 103 + 2, + 4, + 6 = 105, 107, 109 are all within the high 109.5.
  //   UnitSize IntPart(10.0012 / 4) = 2.
  //   N on bar 6: true range 109.5 - 103 = 6.5, N = 4 + 0.5 x (6.5 - 4) = 5.25.
  // Bar 7: N[1] = 5.25, half 2.625. Opens at 112, beyond 109 + 2.625: one unit at the open;
  //   then 112 + 2.625 = 114.625 is within the high 115; 117.25 is not.
  //   UnitSize IntPart(10.0064 / 5.25 = 1.9) = 1. Exit channel low min(100, 103.5) = 100.
  //   N on bar 7: true range 115 - 109 = 6, N = 5.25 + 0.5 x 0.75 = 5.625.
  // Bar 8: nothing within reach; the line shows the last added unit's price.
  Scenario scenario;
  scenario.bars =
      Join(Repeat(kBase, 5),
           {kEntryAt103, {104, 109.5, 103.5, 109}, {112, 115, 111.5, 114}, {114, 115, 113.5, 114}});
  ExpectBars(
      scenario,
      {{5,
        {BuyAt(2, 103)},
        {{"N=4", kNoEntryPriceLine, "PreBreakoutFailure=False", "fsDonchianHi=102",
          "fsDonchianLo=98", "ExitLowestPrice=98"}}},
       {6,
        {BuyAt(2, 105), BuyAt(2, 107), BuyAt(2, 109)},
        {{"N=4", "preEntryPrice=103", "PreBreakoutFailure=False", "ExitLowestPrice=98"}}},
       {7,
        {BuyAt(1, 112), BuyAt(1, 114.625)},
        {{"N=5.25", "preEntryPrice=109", "PreBreakoutFailure=False", "ExitLowestPrice=100"}}},
       {8,
        {},
        {{"N=5.625", "preEntryPrice=114.625", "PreBreakoutFailure=False",
          "ExitLowestPrice=103.5"}}}},
      GetParam());
}

TEST_P(AddingTest, ABarThatAddsSendsNoStopThoughItsLowReachesTheNewLevel) {
  // As above up to bar 7, which now falls back to 100, on the exit channel's low without
  // breaking it. Its two units move the stop to 114.625 - 2 x 5.25 = 104.125, which the low
  // reaches; the stop waits. UnitSize IntPart(9.996 / 5.25 = 1.9) = 1.
  Scenario scenario;
  scenario.bars =
      Join(Repeat(kBase, 5), {kEntryAt103, {104, 109.5, 103.5, 109}, {112, 115, 100, 101}});
  ExpectBars(scenario,
             {{5, {BuyAt(2, 103)}, std::nullopt},
              {6, {BuyAt(2, 105), BuyAt(2, 107), BuyAt(2, 109)}, std::nullopt},
              {7, {BuyAt(1, 112), BuyAt(1, 114.625)}, std::nullopt}},
             GetParam());
}

TEST_P(AddingTest, UnitSizeCountsTheMarginAsEquity) {
  // Capital 1,000 at 1 percent, and a margin of twice the position's value, so that the margin
  // is a large part of the equity. Bar 5 buys IntPart(10 / 4) = 2 while flat.
  // Bar 6 adds one unit at 103 + 2, with equity 1,000 + 2 x (105 - 103) = 1,004 of which the
  // host holds 2 x 105 x 2 = 420 as margin (380 on the mirrored chart):
  //   UnitSize IntPart(1,004 x 1 / 100 / 4 = 2.51) = 2; on free capital alone it would be 1.
  Scenario scenario;
  scenario.config.initialCapital = 1000;
  scenario.config.instrument.marginRatio = 2;
  scenario.inputs.RiskPercent = 1;
  scenario.bars = Join(Repeat(kBase, 5), {kEntryAt103, {104, 105.5, 103.5, 105}});
  ExpectBars(scenario, {{5, {BuyAt(2, 103)}, std::nullopt}, {6, {BuyAt(2, 105)}, std::nullopt}},
             GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sides, AddingTest, BothOrientations(),
                         [](const auto& testInfo) { return OrientationName(testInfo.param); });

// A deep first bar (low 86), four base bars and the long entry of bar 5. The exit channel is
// eight bars long here, so bar 0's low stays in it and a stop can be reached before it.
//   true range  16  4   4  4    4     | bar 5: 4
//   N           16  10  7  5.5  4.75  | bar 5: 4.375
//   bar 5: fail-safe 102 / 86; Buy(IntPart(10 / 4.75 = 2.1) = 2, 103)
//   bar 6: N[1] = 4.375, stop 103 - 8.75 = 94.25, exit channel low 86, next unit 105.1875
constexpr Bar kDeep{100, 102, 86, 100};

Scenario DeepStart(const std::vector<Bar>& fromBarFive) {
  Scenario scenario;
  scenario.bars = Join({kDeep, kBase, kBase, kBase, kBase}, fromBarFive);
  scenario.inputs.ExitLength = 8;
  return scenario;
}

struct PositionBarCase {
  const char* name;
  Bar sixth;
  std::vector<Order> orders;
};

std::vector<PositionBarCase> PositionBarCases() {
  return {
      {"StopReached", {99, 100, 94, 95}, {SellAt(94.25)}},
      {"StopWithinTolerance", {99, 100, 94.25 + 5e-8, 95}, {SellAt(94.25)}},
      {"StopNotReached", {99, 100, 94.5, 95}, {}},
      // Opened below the stop: the stop still goes at its own level, not at the open.
      {"StopOpenedBelow", {93, 95, 92, 94}, {SellAt(94.25)}},
      {"StopGappedThrough", {90, 91, 89, 90}, {SellAt(94.25)}},
      // Exit level 86 - 1 = 85. The low 85 also reaches the stop; the exit alone is sent.
      {"ExitBeforeStop", {99, 100, 85, 90}, {SellAt(85)}},
      // Low 85.5 breaks the channel but stays above the level: exit at the low.
      {"ExitAtLow", {99, 100, 85.5, 90}, {SellAt(85.5)}},
      // Opened at 84.5, below the level: exit at the open.
      {"ExitAtOpen", {84.5, 86, 84, 85}, {SellAt(84.5)}},
      // On the channel low, or within the tolerance under it, is no exit; the stop is reached.
      {"ChannelTouched", {99, 100, 86, 90}, {SellAt(94.25)}},
      {"ChannelWithinTolerance", {99, 100, 86 - 5e-8, 90}, {SellAt(94.25)}},
      // Opens at 106, beyond 103 + 2.1875: one unit at the open (UnitSize
      // IntPart(9.999 / 4.375) = 2), none after it (108.1875 is above the high). The low 97
      // reaches the moved stop 106 - 8.75 = 97.25, which waits for the next bar.
      {"AddAtOpenKeepsTheStopOff", {106, 107, 97, 98}, {BuyAt(2, 106)}},
  };
}

class PositionBarTest : public ::testing::TestWithParam<std::tuple<PositionBarCase, Orientation>> {
};

TEST_P(PositionBarTest, ExitOrStopOnTheBarAfterTheEntry) {
  const auto& [position, orientation] = GetParam();
  ExpectBars(
      DeepStart({kEntryAt103, position.sixth}),
      {{5, {BuyAt(2, 103)}, std::nullopt},
       {6,
        position.orders,
        {{"N=4.375", "preEntryPrice=103", "PreBreakoutFailure=False", "ExitLowestPrice=86"}}}},
      orientation);
}

INSTANTIATE_TEST_SUITE_P(Cases, PositionBarTest,
                         ::testing::Combine(::testing::ValuesIn(PositionBarCases()),
                                            BothOrientations()),
                         [](const auto& testInfo) {
                           return std::string(std::get<0>(testInfo.param).name) + "_" +
                                  OrientationName(std::get<1>(testInfo.param));
                         });

class StopTest : public ::testing::TestWithParam<Orientation> {};

TEST_P(StopTest, NotOnTheEntryBarButOnTheNextOne) {
  // Bar 5's low 93 reaches 103 - 2 x 4.75 = 93.5 on the bar that entered: no stop there.
  // N on bar 5: true range 104 - 93 = 11, N = 4.75 + 0.5 x 6.25 = 7.875.
  // Bar 6: stop 103 - 15.75 = 87.25, reached by the low 87, above the exit channel's 86.
  ExpectBars(DeepStart({{101, 104, 93, 103}, {99, 100, 87, 90}}),
             {{5, {BuyAt(2, 103)}, std::nullopt}, {6, {SellAt(87.25)}, std::nullopt}}, GetParam());
}

TEST_P(StopTest, FollowsTheLastAddedUnit) {
  // Bar 6 adds one unit at 103 + 2.1875 = 105.1875 (UnitSize IntPart(10.0005 / 4.375) = 2).
  //   N on bar 6: true range 106 - 103 = 3, N = 4.375 - 0.5 x 1.375 = 3.6875.
  // Bar 7: stop 105.1875 - 7.375 = 97.8125, reached by the low 97; measured from the entry it
  //   would have been 95.625, out of reach.
  ExpectBars(DeepStart({kEntryAt103, {104, 106, 103, 105.5}, {100, 101, 97, 98}}),
             {{5, {BuyAt(2, 103)}, std::nullopt},
              {6, {BuyAt(2, 105.1875)}, std::nullopt},
              {7,
               {SellAt(97.8125)},
               {{"N=3.6875", "preEntryPrice=105.1875", "PreBreakoutFailure=False",
                 "ExitLowestPrice=86"}}}},
             GetParam());
}

// Bars 7 and 8 are base bars; bar 9 breaks the entry channel (bars 6..8, top 102) at 103
// without reaching the fail-safe top 104 (bar 5's high, bars 4..8); bar 10 follows quietly.
std::vector<Bar> AfterTheTrade(const Bar& sixth) {
  return {kEntryAt103, sixth, kBase, kBase, {101, 103.5, 100, 103}, {103, 104, 102, 103}};
}

TEST_P(StopTest, ReopensTheEntryChannel) {
  // Bar 6 stops the trade at 94.25 (true range 103 - 94 = 9, N 6.6875).
  // Bar 7: channels over bars 2..6 are 104 / 94; true range 102 - 95 = 7, N 6.84375.
  // Bar 8: true range 4, N 5.421875.
  // Bar 9: UnitSize IntPart(9.998 / 5.42 = 1.8) = 1; exit channel low 94 (bars 1..8).
  //   True range 103.5 - 100 = 3.5, N = 5.421875 - 0.5 x 1.921875 = 4.4609375.
  // Bar 10 shows the entry cleared the flag again.
  ExpectBars(
      DeepStart(AfterTheTrade({99, 100, 94, 95})),
      {{5,
        {BuyAt(2, 103)},
        {{"N=4.75", kNoEntryPriceLine, "PreBreakoutFailure=False", "fsDonchianHi=102",
          "fsDonchianLo=86", "ExitLowestPrice=86"}}},
       {6, {SellAt(94.25)}, std::nullopt},
       {7,
        {},
        {{"N=6.6875", "preEntryPrice=103", "PreBreakoutFailure=True", "fsDonchianHi=104",
          "fsDonchianLo=94"}}},
       {9,
        {BuyAt(1, 103)},
        {{"N=5.421875", "preEntryPrice=103", "PreBreakoutFailure=True", "ExitLowestPrice=94"}}},
       {10,
        {},
        {{"N=4.4609375", "preEntryPrice=103", "PreBreakoutFailure=False", "ExitLowestPrice=94"}}}},
      GetParam());
}

TEST_P(StopTest, AChannelExitLeavesTheEntryChannelShut) {
  // Bar 6 leaves on the exit channel at 85 instead (true range 103 - 85 = 18, N 11.1875), so
  // the flag stays false and bar 9's break of the entry channel opens nothing.
  ExpectBars(DeepStart(AfterTheTrade({99, 100, 85, 90})),
             {{5, {BuyAt(2, 103)}, std::nullopt},
              {6, {SellAt(85)}, std::nullopt},
              {7,
               {},
               {{"N=11.1875", "preEntryPrice=103", "PreBreakoutFailure=False", "fsDonchianHi=104",
                 "fsDonchianLo=85"}}}},
             GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sides, StopTest, BothOrientations(),
                         [](const auto& testInfo) { return OrientationName(testInfo.param); });

struct ZeroUnitCase {
  const char* name;
  Bar seventh;
  std::vector<Order> orders;
};

class ZeroUnitTest : public ::testing::TestWithParam<std::tuple<ZeroUnitCase, Orientation>> {};

TEST_P(ZeroUnitTest, ExitsAndStopsStillWork) {
  // AtrLength 1 makes N each bar's own true range. Bar 5 buys 2 at 103; bar 6 has no range at
  // the previous close, so on bar 7 N[1] is 0: no unit can be sized and none is added, while
  // the stop stands at 103 - 0 = 103 and the exit channel at min(100, 103) = 100.
  const auto& [zero, orientation] = GetParam();
  Scenario scenario;
  scenario.bars = Join(Repeat(kBase, 5), {kEntryAt103, {103, 103, 103, 103}, zero.seventh});
  scenario.inputs.AtrLength = 1;
  ExpectBars(scenario, {{5, {BuyAt(2, 103)}, std::nullopt}, {7, zero.orders, std::nullopt}},
             orientation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroUnitTest,
    ::testing::Combine(::testing::Values(ZeroUnitCase{"Stop", {103, 104, 102, 103}, {SellAt(103)}},
                                         // Level 100 - 1 = 99 is the low itself.
                                         ZeroUnitCase{"Exit", {102, 103, 99, 100}, {SellAt(99)}}),
                       BothOrientations()),
    [](const auto& testInfo) {
      return std::string(std::get<0>(testInfo.param).name) + "_" +
             OrientationName(std::get<1>(testInfo.param));
    });

struct DecayCase {
  const char* name;
  std::size_t stillBars;
  std::vector<Order> lastBar;
};

class DecayTest : public ::testing::TestWithParam<std::tuple<DecayCase, Orientation>> {};

TEST_P(DecayTest, NoUnitsWhileHalfNIsBelowOnePriceStep) {
  // Bar 5 opens at 110, beyond the fail-safe level 103: Buy 2 at the open. It closes at 111
  // with true range 111 - 100 = 11, so N = 4 + 0.5 x 7 = 7.5. Then bars without range at 111
  // halve N each bar: 3.75, 1.875, 0.9375, ... Then a bar runs from 111 to 121.
  //  - one still bar: N[1] 3.75, half 1.875 is a real step; units at 111.875, 113.75, 115.625,
  //    117.5 and 119.375 (UnitSize IntPart(10.0022 / 3.75 = 2.7) = 2).
  //  - two or more: half N is 0.9375 or less, under the price step 1; nothing is added,
  //    neither on the still bars, where 111 already reaches 110 + half N, nor on the last.
  const auto& [decay, orientation] = GetParam();
  Scenario scenario;
  scenario.bars = Join(Join(Repeat(kBase, 5), {{110, 111, 108, 111}}),
                       Repeat({111, 111, 111, 111}, decay.stillBars));
  scenario.bars.push_back({111, 121, 111, 121});
  const auto last = static_cast<std::int32_t>(scenario.bars.size() - 1);
  ExpectBars(scenario, {{5, {BuyAt(2, 110)}, std::nullopt}, {last, decay.lastBar, std::nullopt}},
             orientation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecayTest,
    ::testing::Combine(
        ::testing::Values(DecayCase{"OneStillBar",
                                    1,
                                    {BuyAt(2, 111.875), BuyAt(2, 113.75), BuyAt(2, 115.625),
                                     BuyAt(2, 117.5), BuyAt(2, 119.375)}},
                          DecayCase{"TwoStillBars", 2, {}}, DecayCase{"TwelveStillBars", 12, {}}),
        BothOrientations()),
    [](const auto& testInfo) {
      return std::string(std::get<0>(testInfo.param).name) + "_" +
             OrientationName(std::get<1>(testInfo.param));
    });

class LevelTest : public ::testing::TestWithParam<Orientation> {};

TEST_P(LevelTest, AddingLoopEndsWhenAPassWouldNotRaiseTheLevel) {
  // A price step of 1e-9 lets half N shrink below the comparison tolerance 1e-7 while it still
  // counts as a step. Bar 5 buys 2 at the open 110 and closes there (N 7.5); 26 bars without
  // range at 110 bring N to 7.5 / 2^26 = 1.1e-7, still above 0 by the tolerance.
  // On the last bar half N is 5.6e-8: the high 110 counts as reaching 110 + 5.6e-8, but that
  // level is no higher than 110 by the tolerance, so the loop ends and sends nothing. The bar
  // opens and stays 7e-8 under 110: too low for a unit at the open, too high for the exit
  // channel (low 110) or the stop (110 - 2.2e-7) to take it.
  Scenario scenario;
  scenario.config.instrument.priceScale = 1e-9;
  const double justUnder = 110 - 7e-8;
  scenario.bars =
      Join(Join(Repeat(kBase, 5), {{110, 111, 108, 110}}), Repeat({110, 110, 110, 110}, 26));
  scenario.bars.push_back({justUnder, 110, justUnder, 110});
  ExpectBars(scenario, {{5, {BuyAt(2, 110)}, std::nullopt}}, GetParam());
}

TEST_P(LevelTest, ABarReachingAbsurdlyFarAddsTenThousandUnitsAndNoMore) {
  // After the entry at 103 (N 4, 2 lots a unit) a bar whose high is 1e300 would reach 5e299
  // half-N levels; the loop stops after 10,000 of them, the last at 103 + 10000 x 2.
  Scenario scenario;
  scenario.bars = Join(Repeat(kBase, 5), {kEntryAt103, {104, 1e300, 103.5, 109}});
  std::vector<Order> added;
  for (int k = 1; k <= 10'000; ++k) added.push_back(BuyAt(2, 103 + 2 * k));
  ExpectBars(scenario, {{5, {BuyAt(2, 103)}, std::nullopt}, {6, added, std::nullopt}}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sides, LevelTest, BothOrientations(),
                         [](const auto& testInfo) { return OrientationName(testInfo.param); });

}  // namespace
}  // namespace brindlemoxie::system_test

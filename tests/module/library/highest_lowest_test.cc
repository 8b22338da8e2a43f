/*
 * Checks the rolling highest and lowest value, together with the age in bars of the extreme. The
 * core has two paths: a full scan back over the window, taken while the window is not yet filled
 * and when the stored extreme reaches the age Length, and otherwise a step that compares the new
 * value with the stored extreme. The paths treat near ties differently, so many cases pick a
 * length that forces one of them. RunOver feeds inputs bar by bar into a harness, which holds the
 * series between calls, and ExpectRuns compares the resulting values and ages with a table.
 */
#include "module/library/highest_lowest.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "module/library/compare.h"
#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::HostHarness;
using test::kMissing;
using test::StoredValues;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using ExtremeFunction = double (*)(CSysFuncBase*, const SeriesKey&, NumericSeries, double);

struct Side {
  const char* name;
  ExtremeFunction function;
  const char* core;  // the call-site literal of the core, whose "/v2" holds the age
};
// ScanByDefinition tells the sides apart by the address of kHighest, so pass these objects by
// pointer or reference; a copy of kHighest would be taken for the lowest side.
const Side kHighest{"HighestFC", &HighestFC, "/f_HighestFC,1"};
const Side kLowest{"LowestFC", &LowestFC, "/f_LowestFC,1"};

// Both vectors are indexed by call, not by bar: entry 0 belongs to firstBar.
struct Steps {
  std::vector<double> values;
  std::vector<double> ages;
};

// Calls the function on bars firstBar, firstBar + 1, ... with the input handed over in an
// argument series holding inputs[i], as the rules do, and reads each bar's age from "/v2".
Steps RunOver(HostHarness& harness, const Side& side, const std::vector<double>& inputs,
              double length, std::int32_t firstBar = 0, const char* key = "/s12") {
  Steps run;
  // For the default key and the highest side this is "/s12/f_HighestFC,1/v2", the age series of
  // this one call site.
  const std::string ageKey = std::string(key) + side.core + "/v2";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::int32_t bar = firstBar + static_cast<std::int32_t>(i);
    harness.SetBar(bar);
    // The input key is derived from the call-site key, so runs under different keys on one harness
    // do not share an input series.
    const NumericSeries input(inputs[i], SeriesKey(std::string(key) + "/input"), harness.data(),
                              false);
    run.values.push_back(side.function(harness.funcs(), SeriesKey(key), input, length));
    // The stored series is indexed by bar, since it also has entries for bars before firstBar.
    // Reading it right after the call ties the age to the value just returned.
    run.ages.push_back(StoredValues(harness.block(), ageKey).at(static_cast<std::size_t>(bar)));
  }
  return run;
}

struct Case {
  const char* what;
  // Held by reference, so it has to name an object that outlives the case, as kHighest and kLowest
  // do.
  const Side& side;
  double length;
  std::vector<double> inputs;
  std::vector<double> values;
  std::vector<double> ages;
};

void ExpectRuns(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side.name << ": " << c.what);
    // Each case gets its own harness, as an extreme left over from the case before would change
    // the first bars.
    HostHarness harness(c.inputs.size());
    const Steps run = RunOver(harness, c.side, c.inputs, c.length);
    EXPECT_SAME_DOUBLES(c.values, run.values);
    EXPECT_SAME_DOUBLES(c.ages, run.ages);
  }
}

// In the first case the 9 would reach age 3 on bar 3, which equals the length, so a scan over bars
// 3, 2 and 1 finds 3 with age 0. On bar 4 the 1 does not beat it, and the age grows to 1.
TEST(HighestLowest, AnExtremeLeavesTheWindowAfterLengthBars) {
  // clang-format off
  ExpectRuns({
      {"9 1 2 3 1, length 3", kHighest, 3.0, {9, 1, 2, 3, 1}, {9, 9, 9, 3, 3}, {0, 1, 2, 0, 1}},
      {"1 9 8 7 9, length 3", kLowest, 3.0, {1, 9, 8, 7, 9}, {1, 1, 1, 7, 7}, {0, 1, 2, 0, 1}},
      {"a later extreme takes over", kHighest, 3.0,
       {1, 2, 3, 9, 4, 5, 6, 2}, {1, 2, 3, 9, 9, 9, 6, 6}, {0, 0, 0, 0, 1, 2, 0, 1}},
      {"a later extreme takes over", kLowest, 3.0,
       {9, 8, 7, 1, 6, 5, 4, 8}, {9, 8, 7, 1, 1, 1, 4, 4}, {0, 0, 0, 0, 1, 2, 0, 1}},
  });
  // clang-format on
}

// Length 4 with four inputs keeps each bar on the scan path, while length 3 sends bar 3 down the
// incremental path. There the new value takes over when it is equal within the tolerance, so 7 -
// 5e-8 replaces 7 and the stored extreme moves slightly down.
TEST(HighestLowest, TheMostRecentBarWinsATie) {
  // clang-format off
  ExpectRuns({
      {"in a scan: 5 7 7 3, length 4", kHighest, 4.0, {5, 7, 7, 3}, {5, 7, 7, 7}, {0, 0, 0, 1}},
      {"in a scan: 5 3 3 7, length 4", kLowest, 4.0, {5, 3, 3, 7}, {5, 3, 3, 3}, {0, 0, 0, 1}},
      {"incrementally: 1 2 7 7, length 3", kHighest, 3.0, {1, 2, 7, 7}, {1, 2, 7, 7}, {0, 0, 0, 0}},
      {"incrementally: 9 8 3 3, length 3", kLowest, 3.0, {9, 8, 3, 3}, {9, 8, 3, 3}, {0, 0, 0, 0}},
      {"incrementally, within the tolerance", kHighest, 3.0,
       {1, 2, 7, 7 - 5e-8}, {1, 2, 7, 7 - 5e-8}, {0, 0, 0, 0}},
      {"incrementally, within the tolerance", kLowest, 3.0,
       {9, 8, 3, 3 + 5e-8}, {9, 8, 3, 3 + 5e-8}, {0, 0, 0, 0}},
      // In a scan an older value must beat the newer one by the tolerance to displace it.
      {"in a scan, within the tolerance", kHighest, 4.0,
       {5, 7 + 5e-8, 7, 3}, {5, 7 + 5e-8, 7, 7}, {0, 0, 0, 1}},
      {"in a scan, within the tolerance", kLowest, 4.0,
       {5, 3 - 5e-8, 3, 7}, {5, 3 - 5e-8, 3, 3}, {0, 0, 0, 1}},
  });
  // clang-format on
}

// At length 1 the scan makes no pass beyond the current bar, and the previous extreme expires at
// once, so nothing before the first bar is read and the deficit stays 0.
TEST(HighestLowest, LengthOneIsTheCurrentValue) {
  for (const Side* side : {&kHighest, &kLowest}) {
    SCOPED_TRACE(side->name);
    HostHarness harness(5);
    const Steps run = RunOver(harness, *side, {5, 9, 2, 2, 8}, 1.0);
    EXPECT_SAME_DOUBLES((std::vector<double>{5, 9, 2, 2, 8}), run.values);
    EXPECT_SAME_DOUBLES(std::vector<double>(5, 0.0), run.ages);
    EXPECT_EQ(harness.block().historyDeficit, 0);
  }
}

// Ages are whole numbers and do not come within the tolerance of 2.5, so the extreme does not
// expire once the first bars are past. The 9 is still there at age 4 and gives way only on bar 5,
// to a value that equals it within the tolerance.
TEST(HighestLowest, ANonWholeLengthScansOnlyTheFirstBars) {
  // clang-format off
  ExpectRuns({
      {"length 2.5", kHighest, 2.5,
       {9, 1, 2, 3, 1, 9 - 5e-8, 4}, {9, 9, 9, 9, 9, 9 - 5e-8, 9 - 5e-8}, {0, 1, 2, 3, 4, 0, 1}},
      {"length 2.5", kLowest, 2.5,
       {1, 9, 8, 7, 9, 1 + 5e-8, 6}, {1, 1, 1, 1, 1, 1 + 5e-8, 1 + 5e-8}, {0, 1, 2, 3, 4, 0, 1}},
      // Within 1e-7 of a whole number the expiry test holds as for the whole number.
      {"length 3 + 5e-8", kHighest, 3.0 + 5e-8, {9, 1, 2, 3, 1}, {9, 9, 9, 3, 3}, {0, 1, 2, 0, 1}},
  });
  // clang-format on
}

// None of these lengths, NaN included, leads to a scan or an expiry. Each bar takes the
// incremental path, which keeps the best value since bar 0 and lets its age grow without limit.
TEST(HighestLowest, ALengthOfZeroOrLessIsTheRunningExtremeFromTheFirstCall) {
  for (const double length : {0.0, -3.0, -kInf, kNaN}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    ExpectRuns({
        {"3 5 4 6 1", kHighest, length, {3, 5, 4, 6, 1}, {3, 5, 5, 6, 6}, {0, 0, 1, 0, 1}},
        {"3 5 4 6 1", kLowest, length, {3, 5, 4, 6, 1}, {3, 3, 3, 3, 1}, {0, 1, 2, 3, 0}},
    });
    // A run of a single bar shows what bar 0 alone records.
    HostHarness harness(1);
    RunOver(harness, kHighest, {3}, length);
    // Bar 0 compares with the value just written, read one bar before the first.
    EXPECT_EQ(harness.block().historyDeficit, 1);
    EXPECT_EQ(harness.block().historyShort, 1);
  }
}

TEST(HighestLowest, AScanOnTheFirstBarRecordsTheWholeLengthAsDeficit) {
  struct DeficitCase {
    double length;
    std::int32_t deficit;
  };
  // The scan goes back (length - 1) + 0.5 bars, cut to a whole number. Length 20.4 gives 19.9 and
  // so 19, while 20.5 gives 20.0 and so 20; on bar 0 all of these reads fall before the first bar.
  for (const DeficitCase& c : {DeficitCase{20.0, 19}, DeficitCase{3.0, 2}, DeficitCase{20.4, 19},
                               DeficitCase{20.5, 20}, DeficitCase{20.6, 20}, DeficitCase{1.5, 1}}) {
    for (const Side* side : {&kHighest, &kLowest}) {
      SCOPED_TRACE(testing::Message() << side->name << ", length " << c.length);
      HostHarness harness(3);
      const Steps run = RunOver(harness, *side, {4.5}, c.length);
      // Reads before the first bar return the first value, and 4.5 does not beat itself, so the
      // age stays 0.
      EXPECT_SAME_DOUBLES(std::vector<double>{4.5}, run.values);
      EXPECT_SAME_DOUBLES(std::vector<double>{0.0}, run.ages);
      EXPECT_EQ(harness.block().historyDeficit, c.deficit);
      EXPECT_EQ(harness.block().historyShort, 1);
    }
  }
}

// Length 1000000.5 gives a bound of 1000000 bars. The many reads before bar 0 repeat its value,
// which cannot displace an equal one, so the ages stay those of real bars: the lowest value 1 is 3
// bars old on bar 3, not 1000000.
TEST(HighestLowest, AScanReachingFarBeforeTheFirstBarGivesTheExtremeOfTheBarsThatExist) {
  // The bound fits 32 bits: every read of the scan is made, or at least its deepest one.
  for (const Side* side : {&kHighest, &kLowest}) {
    SCOPED_TRACE(side->name);
    HostHarness harness(4);
    const Steps run = RunOver(harness, *side, {1, 5, 3, 2}, 1000000.5);
    if (side == &kHighest) {
      EXPECT_SAME_DOUBLES((std::vector<double>{1, 5, 5, 5}), run.values);
      EXPECT_SAME_DOUBLES((std::vector<double>{0, 0, 1, 2}), run.ages);
    } else {
      EXPECT_SAME_DOUBLES((std::vector<double>{1, 1, 1, 1}), run.values);
      EXPECT_SAME_DOUBLES((std::vector<double>{0, 1, 2, 3}), run.ages);
    }
    // This is the deepest read, made on bar 0; later bars reach less far before the first one.
    EXPECT_EQ(harness.block().historyDeficit, 1000000);
  }
}

// A scan's answer by its definition: from the current bar back, a value takes the place of the
// best so far only when beyond it by the tolerance; bars before the first read as the first.
Steps ScanByDefinition(const Side& side, const std::vector<double>& inputs, double length) {
  // A strict comparison, so among values equal within the tolerance the newer one stays. IsGreater
  // is also true when the difference is undefined: on the highest side NaN displaces any value and
  // is displaced by any.
  const auto displaces = [&](double candidate, double best) {
    return &side == &kHighest ? IsGreater(candidate, best) : IsLess(candidate, best);
  };
  // The same rounding as in the deficit cases: length 64 gives n = 63.
  const auto n = static_cast<std::int32_t>((length - 1.0) + 0.5);
  Steps run;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(inputs.size()); ++i) {
    double best = inputs[static_cast<std::size_t>(i)];
    std::int32_t age = 0;
    // Stops at bar 0, since k = i is the oldest bar that exists; deeper reads are dealt with after
    // the loop.
    for (std::int32_t k = 1; k <= std::min(n, i); ++k) {
      const double candidate = inputs[static_cast<std::size_t>(i - k)];
      if (displaces(candidate, best)) {
        best = candidate;
        age = k;
      }
    }
    // The remaining reads all repeat inputs[0], which the loop has already tried, so a finite
    // value changes nothing here. On the highest side NaN or an infinity beats even itself,
    // because the difference is undefined. Each further read then displaces the last, and the
    // deepest one sets the age: n, or 63 for length 64.
    if (n > i && displaces(inputs[0], best)) {
      best = inputs[0];
      age = displaces(best, best) ? n : i + 1;
    }
    run.values.push_back(best);
    run.ages.push_back(age);
  }
  return run;
}

TEST(HighestLowest, AScanOverValuesWithinAFewTolerancesOfEachOtherFollowsTheDefinition) {
  // Every bar scans (the length exceeds the bars); values a fraction of the tolerance to a few
  // tolerances apart, exactly the tolerance apart around zero, signed zeros, infinities, NaN.
  constexpr double kSteps[] = {0, 5e-8, 1e-7, 1.5e-7, 2e-7, 2.5e-7, 4e-7, 1e-3};
  constexpr double kSpecial[] = {0.0, -0.0, kInf, -kInf, kNaN, kMissing};
  // The fixed seed makes a failing sequence number point to the same inputs when the test is run
  // again.
  std::mt19937 random(7);
  for (int sequence = 0; sequence < 400; ++sequence) {
    std::vector<double> inputs(30);
    for (double& value : inputs) {
      // About one value in twenty is special, which leaves runs of ordinary values between them.
      if (random() % 20 == 0) {
        value = kSpecial[random() % std::size(kSpecial)];
      } else {
        const double step = kSteps[random() % std::size(kSteps)];
        // A base of 0, 1 or 2 with a small step up or down puts many pairs near the tolerance,
        // where the order of comparisons decides the answer.
        value = static_cast<double>(random() % 3) + (random() % 2 == 0 ? step : -step);
      }
    }
    for (const Side* side : {&kHighest, &kLowest}) {
      SCOPED_TRACE(testing::Message() << side->name << ", sequence " << sequence);
      // The sides run on separate harnesses but on the same inputs, and length 64 is above the 30
      // bars, so no bar takes the incremental path.
      HostHarness harness(inputs.size());
      const Steps run = RunOver(harness, *side, inputs, 64.0);
      const Steps expected = ScanByDefinition(*side, inputs, 64.0);
      EXPECT_SAME_DOUBLES(expected.values, run.values);
      EXPECT_SAME_DOUBLES(expected.ages, run.ages);
    }
  }
}

TEST(HighestLowest, AScanBoundThatDoesNotFitMakesNoPass) {
  // For 2147483648.5 the bound is 2147483647.5 + 0.5 = 2147483648, one more than an int32 holds.
  // With no pass made, each bar keeps its own value at age 0 and no deficit is recorded.
  for (const double length : {1e10, kInf, 2147483648.5}) {
    for (const Side* side : {&kHighest, &kLowest}) {
      SCOPED_TRACE(testing::Message() << side->name << ", length " << length);
      HostHarness harness(4);
      const Steps run = RunOver(harness, *side, {1, 5, 3, 2}, length);
      EXPECT_SAME_DOUBLES((std::vector<double>{1, 5, 3, 2}), run.values);
      EXPECT_SAME_DOUBLES(std::vector<double>(4, 0.0), run.ages);
      EXPECT_EQ(harness.block().historyDeficit, 0);
    }
  }
}

// On bar 5 the previous extreme and its age both read as 0. The highest side drops that 0 at once,
// as 4 is above it. The lowest side returns it at ages 1 and 2; at age 3 a scan over 5, 6 and 4
// finds 4, two bars back.
TEST(HighestLowest, AFirstCallLateComparesWithTheInitialZero) {
  struct LateCase {
    const Side& side;
    std::vector<double> values;
    std::vector<double> ages;
  };
  const LateCase cases[] = {
      {kHighest, {4, 6, 6, 7}, {0, 0, 1, 0}},
      // The zero ages out after Length - 1 calls; then a full scan finds the true lowest.
      {kLowest, {0, 0, 4, 5}, {1, 2, 2, 1}},
  };
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.side.name);
    HostHarness harness(10);
    const Steps run = RunOver(harness, c.side, {4, 6, 5, 7}, 3.0, 5);
    EXPECT_SAME_DOUBLES(c.values, run.values);
    EXPECT_SAME_DOUBLES(c.ages, run.ages);
  }
}

TEST(HighestLowest, ASkippedCallSiteCarriesItsExtremeWithoutAgeingIt) {
  HostHarness harness(10);
  RunOver(harness, kHighest, {1, 5, 2}, 3.0);
  // Bars 3 to 5 are skipped. The stored age is still 1 on bar 6, so the call makes it 2 and the 5
  // survives, although it lies five bars back.
  const Steps late = RunOver(harness, kHighest, {4, 3}, 3.0, 6);

  EXPECT_SAME_DOUBLES((std::vector<double>{5, 4}), late.values);
  EXPECT_SAME_DOUBLES((std::vector<double>{2, 1}), late.ages);
  const CQZBaseData& block = harness.block();
  // The two kinds of series fill the skipped bars differently: the argument series takes the 4 of
  // the next call, while the extreme and age series repeat their last values. The scan on bar 7
  // therefore reads 3, 4 and 4 and finds 4 at age 1.
  EXPECT_SAME_DOUBLES((std::vector<double>{1, 5, 2, 4, 4, 4, 4, 3}),
                      StoredValues(block, "/s12/f_HighestFC,2"));
  EXPECT_SAME_DOUBLES((std::vector<double>{1, 5, 5, 5, 5, 5, 5, 4}),
                      StoredValues(block, "/s12/f_HighestFC,1/v1"));
  EXPECT_SAME_DOUBLES((std::vector<double>{0, 0, 1, 1, 1, 1, 2, 1}),
                      StoredValues(block, "/s12/f_HighestFC,1/v2"));
}

TEST(HighestLowest, KeepsItsSeriesUnderKeysBuiltFromTheCallSiteKey) {
  struct KeyCase {
    const Side& side;
    const char* argument;
    const char* extreme;
    const char* age;
  };
  const KeyCase cases[] = {
      {kHighest, "/s12/f_HighestFC,2", "/s12/f_HighestFC,1/v1", "/s12/f_HighestFC,1/v2"},
      {kLowest, "/s12/f_LowestFC,2", "/s12/f_LowestFC,1/v1", "/s12/f_LowestFC,1/v2"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.side.name);
    HostHarness harness(3);
    RunOver(harness, c.side, {9, 1, 2}, 2.0);

    const CQZBaseData& block = harness.block();
    // The caller's input and the three series of the function, with slots in the order in which
    // they are registered. A change in that order or in a key literal shows up here.
    EXPECT_EQ(block.registry.size(), 4u);
    EXPECT_EQ(test::RegisteredSlot(block, "/s12/input"), std::int16_t{0});
    EXPECT_EQ(test::RegisteredSlot(block, c.argument), std::int16_t{1});
    EXPECT_EQ(test::RegisteredSlot(block, c.extreme), std::int16_t{2});
    EXPECT_EQ(test::RegisteredSlot(block, c.age), std::int16_t{3});
    EXPECT_SAME_DOUBLES((std::vector<double>{9, 1, 2}), StoredValues(block, c.argument));
    // With length 2 the 9 expires on bar 2 and the highest of 2 and 1 is 2, while the lowest side
    // keeps the 1 from bar 1.
    const std::vector<double> extremes =
        c.side.function == &HighestFC ? std::vector<double>{9, 9, 2} : std::vector<double>{9, 1, 1};
    EXPECT_SAME_DOUBLES(extremes, StoredValues(block, c.extreme));
    EXPECT_TRUE(block.boolStore.empty());
  }
}

// Both calls share the input series and differ only in key and length. On bar 2 the short window
// has lost the 9 and gives 2, while the window of 4 bars still holds it on bar 3.
TEST(HighestLowest, TwoCallSitesKeepSeparateState) {
  HostHarness harness(4);
  const std::vector<double> inputs{9, 1, 2, 3};
  std::vector<double> shortWindow;
  std::vector<double> longWindow;
  for (std::int32_t bar = 0; bar < 4; ++bar) {
    harness.SetBar(bar);
    const NumericSeries input(inputs[static_cast<std::size_t>(bar)], SeriesKey("/s13"),
                              harness.data(), false);
    shortWindow.push_back(HighestFC(harness.funcs(), SeriesKey("/s12"), input, 2.0));
    longWindow.push_back(HighestFC(harness.funcs(), SeriesKey("/s16"), input, 4.0));
  }
  EXPECT_SAME_DOUBLES((std::vector<double>{9, 9, 2, 3}), shortWindow);
  EXPECT_SAME_DOUBLES((std::vector<double>{9, 9, 9, 9}), longWindow);
}

TEST(HighestLowest, EachCallAsksTheHostOnlyForTheBar) {
  for (const Side* side : {&kHighest, &kLowest}) {
    SCOPED_TRACE(side->name);
    HostHarness harness(8);
    const std::vector<double> inputs{9, 1, 2, 3, 1, 5, 5, 0};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // Clearing before each bar limits the trace to one call. A single entry even on bars that
      // scan shows that past values come from the stored series and not from the host.
      harness.ClearTrace();
      RunOver(harness, *side, {inputs[i]}, 3.0, static_cast<std::int32_t>(i));
      EXPECT_EQ(harness.TraceOps(), std::vector<std::string>{"CurrentBar"}) << "bar " << i;
      EXPECT_EQ(harness.trace().at(0).bar, static_cast<std::int32_t>(i));
    }
  }
}

TEST(HighestLowest, TheCoreStoresTheAgeThroughThePointerOnEveryPath) {
  HostHarness harness(5);
  const std::vector<double> inputs{9, 1, 2, 3, 1};
  const double ages[] = {0, 1, 2, 0, 1};  // scans on bars 0 to 3, the incremental path on 4
  for (std::int32_t bar = 0; bar < 5; ++bar) {
    harness.SetBar(bar);
    const NumericSeries input(inputs[static_cast<std::size_t>(bar)], SeriesKey("/input"),
                              harness.data(), false);
    // A value no age can take, so a path that left the pointer unwritten would fail the check
    // below.
    double age = -99.0;
    // This calls the core directly with its own key; the flag true asks for the highest value.
    const double extreme =
        RollingExtremeFC(harness.funcs(), SeriesKey("/core"), input, 3.0, true, &age);
    EXPECT_SAME_DOUBLE(bar < 3 ? 9.0 : 3.0, extreme) << "bar " << bar;
    EXPECT_SAME_DOUBLE(ages[bar], age) << "bar " << bar;
    EXPECT_SAME_DOUBLE(ages[bar],
                       StoredValues(harness.block(), "/core/v2").at(static_cast<std::size_t>(bar)));
  }
}

TEST(HighestLowest, AnInputStoredUnderTheCoresOwnKeyIsReadAfterEachWrite) {
  // The input shares the age's series, so the age of 0 written first on every bar is what each
  // later read of the input sees, past bar 0 as on it.
  HostHarness harness(5);
  const std::vector<double> inputs{9, 1, 2, 3, 1};
  std::vector<double> extremes;
  std::vector<double> ages;
  for (std::int32_t bar = 0; bar < 5; ++bar) {
    harness.SetBar(bar);
    // The key is the one under which the core keeps its age, so both names lead to one series.
    const NumericSeries input(inputs[static_cast<std::size_t>(bar)], SeriesKey("/core/v2"),
                              harness.data(), false);
    double age = -99.0;
    extremes.push_back(
        RollingExtremeFC(harness.funcs(), SeriesKey("/core"), input, 3.0, true, &age));
    ages.push_back(age);
  }
  // The inputs 9, 1, 2, 3 and 1 are overwritten before they are compared. Zeros then tie with
  // zeros, and in a tie the current bar wins, which keeps the age at 0.
  EXPECT_SAME_DOUBLES((std::vector<double>{0, 0, 0, 0, 0}), extremes);
  EXPECT_SAME_DOUBLES((std::vector<double>{0, 0, 0, 0, 0}), ages);
}

TEST(HighestLowest, AnUnboundInputReadsTheMissingValueIntoTheComparisons) {
  HostHarness harness(4);
  RunOver(harness, kLowest, {5, 4, 6}, 10.0);
  harness.SetBar(3);
  // A series with an empty key is bound to no storage, so the 1.0 given here does not reach the
  // function.
  const NumericSeries unbound(1.0, SeriesKey(), harness.data(), false);
  // The missing value takes part like an ordinary number. The lowest side passes over it and finds
  // the 4 of bar 1, two bars back; the highest side below returns it.
  EXPECT_SAME_DOUBLE(4.0, LowestFC(harness.funcs(), SeriesKey("/s12"), unbound, 10.0));
  EXPECT_SAME_DOUBLE(kMissing, StoredValues(harness.block(), "/s12/f_LowestFC,2").at(3));
  EXPECT_SAME_DOUBLE(2.0, StoredValues(harness.block(), "/s12/f_LowestFC,1/v2").at(3));

  EXPECT_SAME_DOUBLE(kMissing, HighestFC(harness.funcs(), SeriesKey("/s16"), unbound, 10.0));
}

}  // namespace
}  // namespace brindlemoxie

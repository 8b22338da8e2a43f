#include "module/series/numeric_series.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "module/series/slot_table.h"
#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::ChartBlock;
using test::kMissing;
using test::StoredValues;

NumericSeries BindAt(ChartBlock& chart, std::int32_t bar, const char* key, double initial,
                     bool carryOver) {
  chart.SetBar(bar);
  return NumericSeries(initial, SeriesKey(key), chart.data(), carryOver);
}

// Binds `key` on bars 0 to values.size() - 1 in turn, carrying over, and assigns each value.
void FillBars(ChartBlock& chart, const char* key, const std::vector<double>& values) {
  for (std::size_t bar = 0; bar < values.size(); ++bar) {
    NumericSeries series = BindAt(chart, static_cast<std::int32_t>(bar), key, 0.0, true);
    series = values[bar];
  }
}

TEST(NumericSeries, FirstBindAtBarZeroStoresTheInitialValue) {
  ChartBlock chart(10);
  const NumericSeries series = BindAt(chart, 0, "/v1", 0.0, true);

  EXPECT_EQ(test::RegisteredSlot(chart.block(), "/v1"), std::int16_t{0});
  EXPECT_SAME_DOUBLES(std::vector<double>{0.0}, StoredValues(chart.block(), "/v1"));
  EXPECT_SAME_DOUBLE(0.0, series[0]);
}

TEST(NumericSeries, FirstBindOnALaterBarGivesEveryBarTheInitialValue) {
  for (const bool carryOver : {true, false}) {
    SCOPED_TRACE(carryOver ? "carry-over on" : "carry-over off");
    ChartBlock chart(10);
    const NumericSeries series = BindAt(chart, 5, "/k", 7.0, carryOver);

    EXPECT_SAME_DOUBLES(std::vector<double>(6, 7.0), StoredValues(chart.block(), "/k"));
    EXPECT_SAME_DOUBLE(7.0, series[3]);
    EXPECT_EQ(chart.block().historyDeficit, 0);
    EXPECT_SAME_DOUBLE(7.0, series[6]);
    EXPECT_EQ(chart.block().historyDeficit, 1);
    EXPECT_EQ(chart.block().historyShort, 1);
  }
}

TEST(NumericSeries, CarryOverStartsTheBarWithTheLastStoredValue) {
  ChartBlock chart(10);
  FillBars(chart, "/k", {0.25, 1.25, 2.25, -3.0, 3.5});
  const NumericSeries series = BindAt(chart, 5, "/k", 99.0, true);

  EXPECT_SAME_DOUBLE(3.5, series[0]);
  EXPECT_SAME_DOUBLES((std::vector<double>{0.25, 1.25, 2.25, -3.0, 3.5, 3.5}),
                      StoredValues(chart.block(), "/k"));
}

TEST(NumericSeries, CarryOverOnTheSameBarKeepsWhatWasAssigned) {
  ChartBlock chart(10);
  FillBars(chart, "/k", {1.0, 2.0});
  NumericSeries first = BindAt(chart, 2, "/k", 0.0, true);
  first = 8.25;
  const NumericSeries again = BindAt(chart, 2, "/k", 0.0, true);

  EXPECT_SAME_DOUBLE(8.25, again[0]);
  EXPECT_SAME_DOUBLES((std::vector<double>{1.0, 2.0, 8.25}), StoredValues(chart.block(), "/k"));
}

TEST(NumericSeries, WithoutCarryOverEveryBindStoresTheInitialValue) {
  ChartBlock chart(10);
  FillBars(chart, "/k", {1.0, 2.0, 3.0, 4.0, 5.0});
  NumericSeries earlier = BindAt(chart, 5, "/k", 0.0, true);
  earlier = 8.25;
  const NumericSeries argument = BindAt(chart, 5, "/k", 1.5, false);

  EXPECT_SAME_DOUBLE(1.5, argument[0]);
  EXPECT_SAME_DOUBLES((std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0, 1.5}),
                      StoredValues(chart.block(), "/k"));
}

TEST(NumericSeries, SkippedBarsTakeTheCarriedOrTheInitialValue) {
  struct Case {
    bool carryOver;
    std::vector<double> stored;
  };
  const Case cases[] = {
      {true, {0.5, 1.5, 1.75, 2.25, 2.25, 2.25, 2.25, 2.25}},
      {false, {0.5, 1.5, 1.75, 2.25, 12.0, 12.0, 12.0, 12.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carryOver ? "carry-over on" : "carry-over off");
    ChartBlock chart(10);
    FillBars(chart, "/k", {0.5, 1.5, 1.75, 2.25});
    const NumericSeries series = BindAt(chart, 7, "/k", 12.0, c.carryOver);

    EXPECT_SAME_DOUBLES(c.stored, StoredValues(chart.block(), "/k"));
    EXPECT_SAME_DOUBLE(c.stored[4], series[3]);
  }
}

TEST(NumericSeries, AnIndexThatWentBackRewritesOnlyItsOwnBar) {
  struct Case {
    bool carryOver;
    double atBarTwo;  // the last stored element, whatever bar it is, or the initial value
  };
  for (const Case& c : {Case{true, 5.5}, Case{false, -1.0}}) {
    SCOPED_TRACE(c.carryOver ? "carry-over on" : "carry-over off");
    ChartBlock chart(10);
    FillBars(chart, "/k", {0.5, 1.5, 2.5, 3.5, 4.5, 5.5});
    const NumericSeries series = BindAt(chart, 2, "/k", -1.0, c.carryOver);

    EXPECT_SAME_DOUBLES((std::vector<double>{0.5, 1.5, c.atBarTwo, 3.5, 4.5, 5.5}),
                        StoredValues(chart.block(), "/k"));
    EXPECT_SAME_DOUBLE(c.atBarTwo, series[0]);
    EXPECT_SAME_DOUBLE(0.5, series[2]);
    // Bars back never count forwards, even where later bars are stored.
    EXPECT_SAME_DOUBLE(kMissing, series[-1]);
  }
}

TEST(NumericSeries, ReadsCountBarsBackFromTheCurrentBar) {
  struct Case {
    std::int32_t barsBack;
    double value;
    std::int32_t deficit;
  };
  const Case cases[] = {
      {0, 14.0, 0},
      {1, 13.0, 0},
      {4, 10.0, 0},
      {5, 10.0, 1},
      {9, 10.0, 5},
      {-1, kMissing, 0},
      {INT32_MIN, kMissing, 0},
      {INT32_MAX, 10.0, INT32_MAX - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.barsBack << " bars back");
    ChartBlock chart(10);
    FillBars(chart, "/k", {10.0, 11.0, 12.0, 13.0});
    const NumericSeries series = BindAt(chart, 4, "/k", 14.0, false);

    EXPECT_SAME_DOUBLE(c.value, series[c.barsBack]);
    EXPECT_EQ(chart.block().historyDeficit, c.deficit);
    EXPECT_EQ(chart.block().historyShort, c.deficit > 0 ? 1 : 0);
  }
}

TEST(NumericSeries, DeficitIsRaisedOnlyWhenTheReadReachesFurther) {
  struct Case {
    std::int32_t barsBack;  // on bar 2
    std::int32_t deficitBefore;
    std::int32_t flagBefore;
    std::int32_t deficitAfter;
    std::int32_t flagAfter;
  };
  const Case cases[] = {
      {5, 0, 0, 3, 1},
      {4, 3, 1, 3, 1},
      {5, 3, 0, 3, 0},
      {6, 3, 0, 4, 1},
      // The host cleared the flag and left the deficit.
      {6, 5, 0, 5, 0},
      {3, 0, 0, 1, 1},
      {2, 0, 0, 0, 0},
      {3, -2, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.barsBack << " bars back, deficit " << c.deficitBefore
                                    << ", flag " << c.flagBefore);
    ChartBlock chart(10);
    FillBars(chart, "/k", {10.0, 11.0});
    const NumericSeries series = BindAt(chart, 2, "/k", 12.0, false);
    chart.block().historyDeficit = c.deficitBefore;
    chart.block().historyShort = c.flagBefore;

    EXPECT_SAME_DOUBLE(c.barsBack > 2 ? 10.0 : 12.0 - c.barsBack, series[c.barsBack]);
    EXPECT_EQ(chart.block().historyDeficit, c.deficitAfter);
    EXPECT_EQ(chart.block().historyShort, c.flagAfter);
  }
}

TEST(NumericSeries, UnboundHandlesStoreNothingAndReadTheMissingValue) {
  struct Case {
    const char* what;
    bool nullBlock;
    const char* key;
    std::int16_t registered;  // the slot the registry holds for the key beforehand; 0: none
  };
  const Case cases[] = {
      {"null block", true, "/k", 0},
      {"empty key", false, "", 0},
      {"registered slot -1", false, "/k", -1},
      {"registered slot -2", false, "/k", -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChartBlock chart(10);
    FillBars(chart, "/other", {1.0, 2.0, 3.0, 4.0});
    if (c.registered < 0) chart.block().registry.emplace(c.key, c.registered);
    const std::vector<std::string> keys = test::RegisteredKeys(chart.block());
    const NumericStore storeBefore = chart.block().numericStore;

    chart.SetBar(3);
    NumericSeries series(2.0, SeriesKey(c.key), c.nullBlock ? nullptr : chart.data(), true);
    EXPECT_FALSE(series.bound());
    EXPECT_SAME_DOUBLE(4.0, series = 4.0);
    EXPECT_SAME_DOUBLE(kMissing, series[0]);
    EXPECT_SAME_DOUBLE(kMissing, series[1]);
    EXPECT_SAME_DOUBLE(kMissing, series[5]);

    EXPECT_EQ(test::RegisteredKeys(chart.block()), keys);
    EXPECT_EQ(chart.block().numericStore, storeBefore);
    EXPECT_EQ(chart.block().historyDeficit, 0);
    EXPECT_EQ(chart.block().historyShort, 0);
  }
}

TEST(NumericSeries, ARegisteredKeyUsesItsSlot) {
  ChartBlock chart(10);
  chart.block().numericStore = {{1.0}, {2.0, 2.0}, {3.0, 3.0, 3.0}};
  chart.block().registry.emplace("/a", 2);
  chart.block().registry.emplace("/b", 0);
  chart.block().registry.emplace("/c", 1);

  NumericSeries series = BindAt(chart, 3, "/a", 0.0, true);
  series = 6.5;

  EXPECT_EQ(chart.block().registry.size(), 3u);
  EXPECT_EQ(chart.block().numericStore, (NumericStore{{1.0}, {2.0, 2.0}, {3.0, 3.0, 3.0, 6.5}}));
}

TEST(NumericSeries, SlotsFollowTheOrderOfFirstBindAndKeysAreByteStrings) {
  // Case, a trailing space and a longer key that the shorter one begins make different keys.
  const char* const keys[] = {"/v1", "/b", "/V1", "/v1 ", "/v10", "/v", "/a"};
  ChartBlock chart(10);
  chart.SetBar(1);
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    NumericSeries series(0.0, SeriesKey(keys[i]), chart.data(), true);
    series = static_cast<double>(i);
  }
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(test::RegisteredSlot(chart.block(), keys[i]), static_cast<std::int16_t>(i));
    const NumericSeries again(-1.0, SeriesKey(keys[i]), chart.data(), true);
    EXPECT_SAME_DOUBLE(static_cast<double>(i), again[0]);
  }
  EXPECT_EQ(chart.block().numericStore.size(), std::size(keys));
}

TEST(NumericSeries, NewSeriesReserveRoomForEveryBarOfTheChart) {
  for (const std::int32_t firstBar : {0, 10, 99}) {
    SCOPED_TRACE(testing::Message() << "first bound on bar " << firstBar);
    ChartBlock chart(100);
    BindAt(chart, firstBar, "/k", 0.5, true);
    const std::vector<double>& values = chart.block().numericStore.at(0);
    EXPECT_EQ(values.capacity(), 100u);

    const double* room = values.data();
    for (std::int32_t bar = firstBar + 1; bar < 100; ++bar) BindAt(chart, bar, "/k", 0.5, true);
    EXPECT_EQ(chart.block().numericStore.at(0).data(), room);
    EXPECT_EQ(chart.block().numericStore.at(0).size(), 100u);
  }
}

TEST(NumericSeries, AHandleOutlivesTheStoreMovingItsSeries) {
  ChartBlock chart(10);
  chart.SetBar(2);
  NumericSeries first(1.0, SeriesKey("/first"), chart.data(), true);
  for (int i = 0; i < 300; ++i) {
    const NumericSeries other(0.0, SeriesKey("/other" + std::to_string(i)), chart.data(), true);
  }
  first = 6.5;

  EXPECT_SAME_DOUBLE(6.5, first[0]);
  EXPECT_SAME_DOUBLE(1.0, first[1]);
  EXPECT_SAME_DOUBLES((std::vector<double>{1.0, 1.0, 6.5}), StoredValues(chart.block(), "/first"));
}

TEST(NumericSeries, AFullStoreLeavesTheHandleUnboundAndRegistersNothing) {
  ChartBlock chart(10);
  chart.block().numericStore.resize(32767);
  chart.SetBar(1);

  NumericSeries last(3.0, SeriesKey("/last"), chart.data(), true);
  EXPECT_TRUE(last.bound());
  EXPECT_EQ(test::RegisteredSlot(chart.block(), "/last"), std::int16_t{32767});
  EXPECT_SAME_DOUBLE(3.0, last[0]);

  NumericSeries beyond(4.0, SeriesKey("/beyond"), chart.data(), true);
  EXPECT_FALSE(beyond.bound());
  EXPECT_FALSE(test::RegisteredSlot(chart.block(), "/beyond").has_value());
  EXPECT_EQ(chart.block().numericStore.size(), 32768u);
  beyond = 5.0;
  EXPECT_SAME_DOUBLE(kMissing, beyond[0]);
  EXPECT_SAME_DOUBLES((std::vector<double>{3.0, 3.0}), StoredValues(chart.block(), "/last"));
}

double AssignThroughCopy(NumericSeries copy, double value) {
  copy = value;
  return copy[1];
}

TEST(NumericSeries, ACopyReadsAndWritesTheSameStoredValues) {
  ChartBlock chart(10);
  FillBars(chart, "/k", {1.0, 2.0});
  const NumericSeries series = BindAt(chart, 2, "/k", 0.0, true);

  EXPECT_SAME_DOUBLE(2.0, AssignThroughCopy(series, 9.5));
  EXPECT_SAME_DOUBLE(9.5, series[0]);
  EXPECT_SAME_DOUBLES((std::vector<double>{1.0, 2.0, 9.5}), StoredValues(chart.block(), "/k"));
}

TEST(NumericSeries, AssignmentReturnsTheAssignedValue) {
#if defined(__i386__) || defined(_M_IX86)
  // 32-bit x86 returns a double in the x87 unit, whose load quiets a signalling NaN.
  const double payloadNaN = std::bit_cast<double>(std::uint64_t{0x7FFC000000000ABC});
#else
  const double payloadNaN = std::bit_cast<double>(std::uint64_t{0x7FF4000000000ABC});
#endif
  ChartBlock chart(10);
  NumericSeries series = BindAt(chart, 0, "/k", 0.0, true);
  NumericSeries unbound(0.0, SeriesKey(), chart.data(), true);

  for (const double value : {-0.0, 2.5, payloadNaN, kMissing}) {
    SCOPED_TRACE(test::Describe(value));
    EXPECT_SAME_DOUBLE(value, series = value);
    EXPECT_SAME_DOUBLE(value, series[0]);
    EXPECT_SAME_DOUBLE(value, unbound = value);
  }
}

TEST(NumericSeries, PastTheStoredLengthTheHandleActsUnbound) {
  ChartBlock chart(20);
  NumericSeries series = BindAt(chart, 3, "/k", 2.0, true);
  chart.SetBar(10);

  EXPECT_SAME_DOUBLE(7.0, series = 7.0);
  EXPECT_SAME_DOUBLES(std::vector<double>(4, 2.0), StoredValues(chart.block(), "/k"));
  EXPECT_SAME_DOUBLE(kMissing, series[0]);
  EXPECT_SAME_DOUBLE(kMissing, series[6]);
  EXPECT_SAME_DOUBLE(2.0, series[7]);
}

// A bind whose key is known to the run's table (as every bind of Execute is) takes a shorter
// path when the table gives its slot; it stores what a bind by the key's bytes stores,
// including past the room the series reserved, on skipped bars and on a bar that went back,
// and whether the table was read before the key was registered or after.
TEST(NumericSeries, BindsThroughATableStoreWhatPlainBindsStore) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> bars;  // the bars bound in turn
  };
  const Case cases[] = {
      {"within the room", {0, 1, 2, 3, 4, 5}},
      {"past the room of ten bars", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"first bound late, bars skipped", {3, 4, 7, 8, 9, 12}},
      {"the same bar twice, then back", {0, 1, 2, 2, 3, 1, 4}},
  };
  for (const Case& c : cases) {
    for (const bool carryOver : {true, false}) {
      for (const std::size_t call : {1u, 2u, 100u}) {
        SCOPED_TRACE(testing::Message() << c.what << (carryOver ? ", carry-over" : "")
                                        << ", a call every " << call << " bars");
        ChartBlock tabled(10);
        ChartBlock plain(10);
        std::optional<SlotTable> table;
        double next = 0.5;
        for (std::size_t i = 0; i < c.bars.size(); ++i) {
          if (i % call == 0) table.emplace(tabled.data());
          const SeriesKey root(&*table);
          tabled.SetBar(c.bars[i]);
          plain.SetBar(c.bars[i]);
          const SeriesKey keys[] = {SeriesKey(root, "/v1"), SeriesKey(root, "/v2")};
          for (const SeriesKey& key : keys) {
            NumericSeries viaTable(-1.0, key, tabled.data(), carryOver);
            NumericSeries direct(-1.0, SeriesKey(key.str()), plain.data(), carryOver);
            EXPECT_SAME_DOUBLE(direct[0], viaTable[0]);
            EXPECT_SAME_DOUBLE(direct[1], viaTable[1]);
            if (c.bars[i] % 2 == 0) {
              viaTable = next;
              direct = next;
            }
            next += 1.0;
          }
        }
        EXPECT_EQ(test::RegisteredKeys(tabled.block()), test::RegisteredKeys(plain.block()));
        EXPECT_EQ(tabled.block().numericStore, plain.block().numericStore);
        EXPECT_EQ(tabled.block().historyDeficit, plain.block().historyDeficit);
      }
    }
  }
}

// The store may lose series while a handle lives (a host that clears it); the handle then
// reads and writes nothing rather than memory the store gave back.
TEST(NumericSeries, AHandleWhoseSeriesTheStoreDroppedActsUnbound) {
  ChartBlock chart(10);
  FillBars(chart, "/a", {1.0, 2.0});
  NumericSeries second = BindAt(chart, 1, "/b", 5.0, true);
  chart.block().numericStore.resize(1);
  chart.block().numericStore.shrink_to_fit();

  EXPECT_FALSE(second.bound());
  EXPECT_SAME_DOUBLE(kMissing, second[0]);
  EXPECT_SAME_DOUBLE(7.0, second = 7.0);
  EXPECT_TRUE(second.ThroughCurrentBar().empty());
  EXPECT_EQ(chart.block().numericStore, (NumericStore{{1.0, 2.0}}));

  chart.block().numericStore.push_back({3.0, 4.0});
  EXPECT_TRUE(second.bound());
  EXPECT_SAME_DOUBLE(4.0, second[0]);
}

// A host that set the bar before the first while a handle lives: nothing is written, no bar is
// spanned, and a read is one that reaches before bar 0.
TEST(NumericSeries, OnABarBeforeTheFirstAHandleWritesNothing) {
  ChartBlock chart(10);
  FillBars(chart, "/k", {1.0, 2.0});
  NumericSeries series = BindAt(chart, 2, "/k", 0.0, true);
  chart.SetBar(-1);

  EXPECT_SAME_DOUBLE(9.0, series = 9.0);
  EXPECT_TRUE(series.ThroughCurrentBar().empty());
  EXPECT_SAME_DOUBLE(1.0, series[0]);
  EXPECT_EQ(chart.block().historyDeficit, 1);
  EXPECT_SAME_DOUBLES((std::vector<double>{1.0, 2.0, 2.0}), StoredValues(chart.block(), "/k"));
}

}  // namespace
}  // namespace brindlemoxie

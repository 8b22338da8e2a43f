#include "module/series/bool_series.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "module/series/numeric_series.h"
#include "module/series/slot_table.h"
#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::ChartBlock;
using test::StoredBits;

BoolSeries BindAt(ChartBlock& chart, std::int32_t bar, const char* key, bool initial,
                  bool carryOver) {
  chart.SetBar(bar);
  return BoolSeries(initial, SeriesKey(key), chart.data(), carryOver);
}

void FillBars(ChartBlock& chart, const char* key, const std::vector<bool>& flags) {
  for (std::size_t bar = 0; bar < flags.size(); ++bar) {
    BoolSeries series = BindAt(chart, static_cast<std::int32_t>(bar), key, false, true);
    series = flags[bar];
  }
}

const BitVector& Stored(ChartBlock& chart, const char* key) {
  return chart.block().boolStore.at(
      static_cast<std::size_t>(test::RegisteredSlot(chart.block(), key).value()));
}

TEST(BoolSeries, FirstBindAtBarZeroTakesBooleanSlotZeroWithOneClearBit) {
  ChartBlock chart(10);
  // Numeric series registered before do not count: the stores number their slots apart.
  chart.SetBar(0);
  for (const char* key : {"/v1", "/v2", "/v3"}) {
    const NumericSeries numeric(0.0, SeriesKey(key), chart.data(), true);
  }
  const BoolSeries flag = BindAt(chart, 0, "/v7", false, true);

  EXPECT_EQ(test::RegisteredSlot(chart.block(), "/v7"), std::int16_t{0});
  EXPECT_EQ(StoredBits(chart.block(), "/v7"), std::vector<bool>{false});
  EXPECT_FALSE(flag[0]);
}

TEST(BoolSeries, ANumericKeyAndABooleanKeyOnEmptyStoresBothGetSlotZero) {
  ChartBlock chart(10);
  chart.SetBar(0);
  const NumericSeries numeric(1.0, SeriesKey("/n"), chart.data(), true);
  const BoolSeries flag(true, SeriesKey("/b"), chart.data(), true);

  EXPECT_EQ(test::RegisteredSlot(chart.block(), "/n"), std::int16_t{0});
  EXPECT_EQ(test::RegisteredSlot(chart.block(), "/b"), std::int16_t{0});
  EXPECT_EQ(chart.block().numericStore.size(), 1u);
  EXPECT_EQ(chart.block().boolStore.size(), 1u);
  EXPECT_SAME_DOUBLE(1.0, numeric[0]);
  EXPECT_TRUE(flag[0]);
}

TEST(BoolSeries, FirstBindOnBarFortyPacksFortyOneSetBitsLeastSignificantFirst) {
  ChartBlock chart(64);
  const BoolSeries flag = BindAt(chart, 40, "/k", true, false);

  const BitVector& bits = Stored(chart, "/k");
  EXPECT_EQ(bits.bitCount, 41u);
  ASSERT_EQ(bits.words.size(), 2u);
  EXPECT_EQ(bits.words[0], 0xFFFFFFFFu);
  EXPECT_EQ(bits.words[1] & 0x1FFu, 0x1FFu);
  EXPECT_TRUE(flag[40]);
  EXPECT_EQ(chart.block().historyDeficit, 0);
  EXPECT_TRUE(flag[41]);
  EXPECT_EQ(chart.block().historyDeficit, 1);
  EXPECT_EQ(chart.block().historyShort, 1);
}

TEST(BoolSeries, BitsThirtyOneAndThirtyTwoLieInTwoWords) {
  ChartBlock chart(64);
  BoolSeries onBar31 = BindAt(chart, 31, "/k", true, true);
  onBar31 = false;
  BoolSeries onBar32 = BindAt(chart, 32, "/k", true, false);

  const BitVector& bits = Stored(chart, "/k");
  EXPECT_EQ(bits.bitCount, 33u);
  ASSERT_EQ(bits.words.size(), 2u);
  EXPECT_EQ(bits.words[0], 0x7FFFFFFFu);
  EXPECT_EQ(bits.words[1] & 1u, 1u);
  EXPECT_FALSE(onBar32[1]);
  EXPECT_TRUE(onBar32[2]);

  onBar32 = false;
  EXPECT_EQ(bits.words[1] & 1u, 0u);
  EXPECT_EQ(bits.words[0], 0x7FFFFFFFu);
  onBar32 = true;
  EXPECT_EQ(bits.words[1] & 1u, 1u);
}

TEST(BoolSeries, CarryOverStartsTheBarWithTheLastStoredFlag) {
  ChartBlock chart(20);
  FillBars(chart, "/k", {false, true, false, false, false, false, false, false, false, true});
  const BoolSeries flag = BindAt(chart, 10, "/k", false, true);

  EXPECT_TRUE(flag[0]);
  EXPECT_EQ(StoredBits(chart.block(), "/k"),
            (std::vector<bool>{false, true, false, false, false, false, false, false, false, true,
                               true}));
}

TEST(BoolSeries, SkippedBarsAcrossAWordTakeTheCarriedOrTheInitialFlag) {
  struct Case {
    bool carryOver;
    bool initial;
    bool filled;  // what bars 4 to 41 hold
  };
  const Case cases[] = {{true, false, true}, {false, false, false}, {false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "carry-over " << c.carryOver << ", initial " << c.initial);
    ChartBlock chart(64);
    FillBars(chart, "/k", {true, false, false, true});
    const BoolSeries flag = BindAt(chart, 41, "/k", c.initial, c.carryOver);

    std::vector<bool> expected{true, false, false, true};
    expected.resize(42, c.filled);
    EXPECT_EQ(StoredBits(chart.block(), "/k"), expected);
    EXPECT_EQ(flag[0], c.filled);
    EXPECT_TRUE(flag[38]);
  }
}

TEST(BoolSeries, WithoutCarryOverEveryBindResetsTheFlag) {
  ChartBlock chart(10);
  FillBars(chart, "/k", {false, false});
  BoolSeries earlier = BindAt(chart, 2, "/k", false, true);
  earlier = true;
  const BoolSeries again = BindAt(chart, 2, "/k", false, false);

  EXPECT_FALSE(again[0]);
  EXPECT_EQ(StoredBits(chart.block(), "/k"), (std::vector<bool>{false, false, false}));
}

TEST(BoolSeries, ReadsCountBarsBackAndRecordTheDeficit) {
  struct Case {
    std::int32_t barsBack;  // on bar 3; bars 0 to 3 hold true, false, false, false
    std::int32_t deficitBefore;
    bool flag;
    std::int32_t deficitAfter;
    std::int32_t flagAfter;
  };
  const Case cases[] = {{0, 0, false, 0, 0},        {3, 0, true, 0, 0}, {4, 0, true, 1, 1},
                        {7, 3, true, 4, 1},         {6, 3, true, 3, 0}, {-1, 0, false, 0, 0},
                        {INT32_MIN, 0, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.barsBack << " bars back, deficit " << c.deficitBefore);
    ChartBlock chart(10);
    FillBars(chart, "/k", {true, false, false, false});
    const BoolSeries flag = BindAt(chart, 3, "/k", false, true);
    chart.block().historyDeficit = c.deficitBefore;
    chart.block().historyShort = 0;

    EXPECT_EQ(flag[c.barsBack], c.flag);
    EXPECT_EQ(chart.block().historyDeficit, c.deficitAfter);
    EXPECT_EQ(chart.block().historyShort, c.flagAfter);
  }
}

TEST(BoolSeries, DeficitNoDeeperThanTheRecordedOneLeavesTheClearedFlagAlone) {
  ChartBlock chart(10);
  FillBars(chart, "/k", {true});
  const BoolSeries flag = BindAt(chart, 0, "/k", false, true);
  chart.block().historyDeficit = 5;
  chart.block().historyShort = 0;

  EXPECT_TRUE(flag[4]);
  EXPECT_TRUE(flag[5]);
  EXPECT_EQ(chart.block().historyDeficit, 5);
  EXPECT_EQ(chart.block().historyShort, 0);
  EXPECT_TRUE(flag[6]);
  EXPECT_EQ(chart.block().historyDeficit, 6);
  EXPECT_EQ(chart.block().historyShort, 1);
}

TEST(BoolSeries, UnboundHandlesStoreNothingAndReadFalse) {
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
    FillBars(chart, "/other", {true, true, true, true});
    if (c.registered < 0) chart.block().registry.emplace(c.key, c.registered);
    const std::vector<std::string> keys = test::RegisteredKeys(chart.block());

    chart.SetBar(3);
    BoolSeries flag(true, SeriesKey(c.key), c.nullBlock ? nullptr : chart.data(), true);
    EXPECT_FALSE(flag.bound());
    EXPECT_TRUE(flag = true);
    EXPECT_FALSE(flag[0]);
    EXPECT_FALSE(flag[5]);

    EXPECT_EQ(test::RegisteredKeys(chart.block()), keys);
    EXPECT_EQ(chart.block().boolStore.size(), 1u);
    EXPECT_EQ(StoredBits(chart.block(), "/other"), std::vector<bool>(4, true));
    EXPECT_EQ(chart.block().historyDeficit, 0);
  }
}

TEST(BoolSeries, NewSeriesReserveAWordForEveryThirtyTwoBarsOfTheChart) {
  struct Case {
    std::size_t bars;
    std::size_t words;
  };
  for (const Case& c : {Case{100, 4}, Case{64, 2}, Case{65, 3}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.bars << " bars");
    ChartBlock chart(c.bars);
    BindAt(chart, 0, "/k", true, true);
    const BitVector& bits = Stored(chart, "/k");
    EXPECT_EQ(bits.words.capacity(), c.words);

    const std::uint32_t* room = bits.words.data();
    for (std::size_t bar = 1; bar < c.bars; ++bar) {
      BindAt(chart, static_cast<std::int32_t>(bar), "/k", false, true);
    }
    EXPECT_EQ(Stored(chart, "/k").words.data(), room);
    EXPECT_EQ(StoredBits(chart.block(), "/k"), std::vector<bool>(c.bars, true));
  }
}

TEST(BoolSeries, AFullStoreLeavesTheHandleUnboundAndRegistersNothing) {
  ChartBlock chart(10);
  chart.block().boolStore.resize(32767);
  chart.SetBar(1);

  const BoolSeries last(true, SeriesKey("/last"), chart.data(), true);
  EXPECT_EQ(test::RegisteredSlot(chart.block(), "/last"), std::int16_t{32767});
  EXPECT_TRUE(last[0]);

  BoolSeries beyond(true, SeriesKey("/beyond"), chart.data(), true);
  EXPECT_FALSE(beyond.bound());
  EXPECT_FALSE(test::RegisteredSlot(chart.block(), "/beyond").has_value());
  EXPECT_EQ(chart.block().boolStore.size(), 32768u);
  beyond = true;
  EXPECT_FALSE(beyond[0]);
}

bool SetThroughCopy(BoolSeries copy) {
  copy = true;
  return copy[1];
}

TEST(BoolSeries, ACopyReadsAndWritesTheSameBits) {
  ChartBlock chart(10);
  FillBars(chart, "/k", {false, true});
  const BoolSeries flag = BindAt(chart, 2, "/k", false, false);

  EXPECT_TRUE(SetThroughCopy(flag));
  EXPECT_TRUE(flag[0]);
  EXPECT_EQ(StoredBits(chart.block(), "/k"), (std::vector<bool>{false, true, true}));
}

TEST(BoolSeries, AssignmentReturnsTheAssignedFlag) {
  ChartBlock chart(10);
  BoolSeries flag = BindAt(chart, 0, "/k", false, true);
  EXPECT_TRUE(flag = true);
  EXPECT_TRUE(flag[0]);
  EXPECT_FALSE(flag = false);
  EXPECT_FALSE(flag[0]);
}

TEST(BoolSeries, PastTheStoredBitsTheHandleActsUnbound) {
  ChartBlock chart(64);
  BoolSeries flag = BindAt(chart, 3, "/k", true, true);
  chart.SetBar(40);

  flag = false;
  EXPECT_EQ(StoredBits(chart.block(), "/k"), std::vector<bool>(4, true));
  EXPECT_FALSE(flag[0]);
  EXPECT_TRUE(flag[37]);
}

// As for numeric series: binds through a run's table store what plain binds store, across
// words, past the room reserved, on a bar that went back, and where the host left more words
// than bits (the bind fits the words to the bits).
TEST(BoolSeries, BindsThroughATableStoreWhatPlainBindsStore) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> bars;
    std::size_t spareWords;  // words beyond the bits in a series the host stored beforehand
  };
  std::vector<std::int32_t> seventy(70);
  for (std::size_t i = 0; i < seventy.size(); ++i) seventy[i] = static_cast<std::int32_t>(i);
  const Case cases[] = {
      {"across three words, past the room", seventy, 0},
      {"bars skipped, then back", {0, 1, 5, 6, 40, 41, 3, 42}, 0},
      {"spare words", {4, 5, 6}, 2},
  };
  for (const Case& c : cases) {
    for (const bool carryOver : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (carryOver ? ", carry-over" : ""));
      ChartBlock tabled(10);
      ChartBlock plain(10);
      if (c.spareWords > 0) {
        for (ChartBlock* chart : {&tabled, &plain}) {
          chart->block().boolStore.push_back(
              {std::vector<std::uint32_t>(1 + c.spareWords, 0xAu), 4});
          chart->block().registry.emplace("/v7", 0);
        }
      }
      std::optional<SlotTable> table;
      for (std::size_t i = 0; i < c.bars.size(); ++i) {
        const std::int32_t bar = c.bars[i];
        if (i % 3 == 0) table.emplace(tabled.data());
        const SeriesKey root(&*table);
        tabled.SetBar(bar);
        plain.SetBar(bar);
        BoolSeries viaTable(true, SeriesKey(root, "/v7"), tabled.data(), carryOver);
        BoolSeries direct(true, SeriesKey("/v7"), plain.data(), carryOver);
        EXPECT_EQ(direct[0], viaTable[0]);
        EXPECT_EQ(direct[1], viaTable[1]);
        if (bar % 3 == 0) {
          viaTable = false;
          direct = false;
        }
      }
      const BitVector& got = Stored(tabled, "/v7");
      const BitVector& want = Stored(plain, "/v7");
      EXPECT_EQ(got.words, want.words);
      EXPECT_EQ(got.bitCount, want.bitCount);
    }
  }
}

}  // namespace
}  // namespace brindlemoxie

// What only boolean series do, the packing of their bits; series_test.cc has what they share
// with numeric ones.
#include "module/series/bool_series.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "module/series/slot_table.h"
#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::ChartBlock;

// The bar is set before the handle is built, because a handle binds at the block's current bar.
BoolSeries BindAt(ChartBlock& chart, std::int32_t bar, const char* key, bool initial,
                  bool carryOver) {
  chart.SetBar(bar);
  return BoolSeries(initial, SeriesKey(key), chart.data(), carryOver);
}

// Gives a reference into the block's store, so writes made later through a handle show in it. An
// unregistered key or a slot outside the store throws.
const BitVector& Stored(ChartBlock& chart, const char* key) {
  return chart.block().boolStore.at(
      static_cast<std::size_t>(test::RegisteredSlot(chart.block(), key).value()));
}

TEST(BoolSeries, FirstBindOnBarFortyPacksFortyOneSetBitsLeastSignificantFirst) {
  ChartBlock chart(64);
  const BoolSeries flag = BindAt(chart, 40, "/k", true, false);

  const BitVector& bits = Stored(chart, "/k");
  // Bars 0 to 40 need 41 bits: 32 fill the first word and bits 32 to 40 are the low nine of the
  // second, hence the mask 0x1FF.
  EXPECT_EQ(bits.bitCount, 41u);
  ASSERT_EQ(bits.words.size(), 2u);
  EXPECT_EQ(bits.words[0], 0xFFFFFFFFu);
  EXPECT_EQ(bits.words[1] & 0x1FFu, 0x1FFu);
  EXPECT_TRUE(flag[40]);
  EXPECT_EQ(chart.block().historyDeficit, 0);
  // Offset 40 reached bar 0; offset 41 would be bar -1, so the read still gives true but is
  // counted as one bar short.
  EXPECT_TRUE(flag[41]);
  EXPECT_EQ(chart.block().historyDeficit, 1);
  EXPECT_EQ(chart.block().historyShort, 1);
}

TEST(BoolSeries, BitsThirtyOneAndThirtyTwoLieInTwoWords) {
  ChartBlock chart(64);
  BoolSeries onBar31 = BindAt(chart, 31, "/k", true, true);
  onBar31 = false;
  // Bound without carry-over, bit 32 starts from the initial true although bar 31 was just set to
  // false.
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

// Where the host left more words than bits, a bind fits the words to the bits, and one through
// a run's table stores what a plain bind stores.
TEST(BoolSeries, BindsThroughATableFitTheWordsAHostLeftSpare) {
  for (const bool carryOver : {true, false}) {
    SCOPED_TRACE(carryOver ? "carry-over" : "no carry-over");
    ChartBlock tabled(10);
    ChartBlock plain(10);
    for (ChartBlock* chart : {&tabled, &plain}) {
      // Four bits in three words, where one would do; 0xA sets bars 1 and 3, so the first bind, on
      // bar 4, follows a set bit.
      chart->block().boolStore.push_back({std::vector<std::uint32_t>(3, 0xAu), 4});
      chart->block().registry.emplace("/v7", 0);
    }
    SlotTable table(tabled.data());
    const SeriesKey root(&table);
    for (const std::int32_t bar : {4, 5, 6}) {
      tabled.SetBar(bar);
      plain.SetBar(bar);
      BoolSeries viaTable(true, SeriesKey(root, "/v7"), tabled.data(), carryOver);
      BoolSeries direct(true, SeriesKey("/v7"), plain.data(), carryOver);
      EXPECT_EQ(direct[0], viaTable[0]);
      EXPECT_EQ(direct[1], viaTable[1]);
      // Holds on bar 6 alone, the last one bound.
      if (bar % 3 == 0) {
        viaTable = false;
        direct = false;
      }
    }
    const BitVector& got = Stored(tabled, "/v7");
    const BitVector& want = Stored(plain, "/v7");
    EXPECT_EQ(got.words, want.words);
    EXPECT_EQ(got.bitCount, want.bitCount);
    // Seven bits fit one word; comparing the two charts alone would also pass if both kept the
    // spare words.
    EXPECT_EQ(got.words.size(), 1u);
  }
}

}  // namespace
}  // namespace brindlemoxie

// What numeric and boolean series have in common, tested on both: a handle of per-bar values
// kept in the block under a key. They differ in their store, in the type of a value and in
// what a read with nothing to give returns; bool_series_test.cc has the packing of the bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "module/series/bool_series.h"
#include "module/series/numeric_series.h"
#include "module/series/slot_table.h"
#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::ChartBlock;

// Runs the same typed tests over numeric and boolean series: the two trait structs supply the
// values to store, the missing value and the ways to reach and measure their store, so a test body
// names neither kind. A test sets the chart's current bar, constructs a handle, which changes the
// block at once, then assigns or reads through it and compares both the read and the stored
// series. The bar has to be set before the handle is made, since a bind lengthens or rewrites the
// series by the bar current at that moment. Reads that reach too far back also mark historyDeficit
// and historyShort in the block, so cases that check those marks each start from a fresh chart.
struct Numeric {
  using Series = NumericSeries;
  using Value = double;
  using OtherSeries = BoolSeries;
  static constexpr double kMissing = test::kMissing;

  // A value for bar `i`: each bar's differs, so that a read of the wrong bar shows.
  static double At(std::size_t i) { return 0.25 + 1.5 * static_cast<double>(i); }
  // A value other than `value`.
  static double Not(double value) { return -value - 1.0; }
  // Values an assignment hands back unchanged, to the last bit.
  static std::vector<double> Assignable() {
#if defined(__i386__) || defined(_M_IX86)
    // 32-bit x86 returns a double in the x87 unit, whose load quiets a signalling NaN.
    const double payloadNaN = std::bit_cast<double>(std::uint64_t{0x7FFC000000000ABC});
#else
    // The exponent bits are all ones and the top mantissa bit is clear, which makes this a
    // signalling NaN with a payload. Arithmetic on it would set that top bit, so it comes back
    // unchanged only if the value is merely copied.
    const double payloadNaN = std::bit_cast<double>(std::uint64_t{0x7FF4000000000ABC});
#endif
    return {-0.0, 2.5, payloadNaN, kMissing};
  }

  static std::vector<double> Stored(const CQZBaseData& block, std::string_view key) {
    return test::StoredValues(block, key);
  }
  static NumericStore& Store(CQZBaseData& block) { return block.numericStore; }
  static const NumericStore& Raw(const CQZBaseData& block) { return block.numericStore; }
  // A series as a host may have stored it.
  static std::vector<double> Entry(const std::vector<double>& values) { return values; }
  // The room of the series in `slot`, in elements of its store, and where it lies.
  static std::size_t Room(const CQZBaseData& block, std::size_t slot) {
    // `at` throws when the store has no such slot, so a series that was never made fails the test
    // instead of being read out of range.
    return block.numericStore.at(slot).capacity();
  }
  // The address is only compared, never read through: if it is the same before and after later
  // binds, the values were not moved to a new allocation.
  static const void* RoomAt(const CQZBaseData& block, std::size_t slot) {
    return block.numericStore.at(slot).data();
  }
  static std::size_t RoomFor(std::size_t bars) { return bars; }
};

struct Bool {
  using Series = BoolSeries;
  using Value = bool;
  using OtherSeries = NumericSeries;
  // The missing value is also an ordinary flag, so a test that must notice a stray write or read
  // uses Not(kMissing), which is true here.
  static constexpr bool kMissing = false;

  // Bars 0 to 7 hold true, false, false, true, false, true, true, false, and so on.
  static bool At(std::size_t i) { return ((0x69u >> (i % 8)) & 1u) != 0; }
  static bool Not(bool value) { return !value; }
  static std::vector<bool> Assignable() { return {true, false, true}; }

  static std::vector<bool> Stored(const CQZBaseData& block, std::string_view key) {
    return test::StoredBits(block, key);
  }
  static BoolStore& Store(CQZBaseData& block) { return block.boolStore; }
  // Plain pairs have the == and the printing that EXPECT_EQ needs. Whole words are compared, so
  // bits past bitCount must agree as well.
  static std::vector<std::pair<std::vector<std::uint32_t>, std::uint32_t>> Raw(
      const CQZBaseData& block) {
    std::vector<std::pair<std::vector<std::uint32_t>, std::uint32_t>> raw;
    for (const BitVector& bits : block.boolStore) raw.emplace_back(bits.words, bits.bitCount);
    return raw;
  }
  static BitVector Entry(const std::vector<bool>& flags) {
    BitVector bits;
    // Rounds up to whole words: 33 flags give (33 + 31) / 32 = 2 words, and no flags give none.
    // The words start at zero because the loop only sets bits.
    bits.words.assign((flags.size() + 31) / 32, 0);
    for (std::size_t i = 0; i < flags.size(); ++i) {
      // Bars fill a word from its lowest bit up: bar 33 is bit 1 of word 1.
      if (flags[i]) bits.words[i / 32] |= 1u << (i % 32);
    }
    // The words alone do not tell the length, as 3 flags and 30 flags both take one word.
    bits.bitCount = static_cast<std::uint32_t>(flags.size());
    return bits;
  }
  static std::size_t Room(const CQZBaseData& block, std::size_t slot) {
    return block.boolStore.at(slot).words.capacity();
  }
  static const void* RoomAt(const CQZBaseData& block, std::size_t slot) {
    return block.boolStore.at(slot).words.data();
  }
  // 64 bars need (64 + 31) / 32 = 2 words and 65 need 3.
  static std::size_t RoomFor(std::size_t bars) { return (bars + 31) / 32; }
};

::testing::AssertionResult Same(const char* expectedText, const char* actualText, double expected,
                                double actual) {
  return test::SameDoublePred(expectedText, actualText, expected, actual);
}
::testing::AssertionResult Same(const char* expectedText, const char* actualText,
                                const std::vector<double>& expected,
                                const std::vector<double>& actual) {
  return test::SameDoublesPred(expectedText, actualText, expected, actual);
}
// Serves flags and vectors of flags. For doubles the overloads above are equally good matches and
// win because they are not templates; == would not do there, since it takes -0.0 for 0.0 and finds
// a NaN unequal to itself.
template <typename T>
::testing::AssertionResult Same(const char* expectedText, const char* actualText, const T& expected,
                                const T& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actualText << " is " << ::testing::PrintToString(actual) << ", but " << expectedText
         << " is " << ::testing::PrintToString(expected);
}

// Doubles to the last bit, flags as they are.
#define EXPECT_SAME(expected, actual) EXPECT_PRED_FORMAT2(Same, expected, actual)

// Leaves the chart on `bar`, which callers rely on, because a handle counts back from the bar that
// is current when it is read and not from the one it was bound on. The bind has done its work on
// the block even if the caller drops the result.
template <typename Kind>
typename Kind::Series BindAt(ChartBlock& chart, std::int32_t bar, const char* key,
                             typename Kind::Value initial, bool carryOver) {
  chart.SetBar(bar);
  return typename Kind::Series(initial, SeriesKey(key), chart.data(), carryOver);
}

template <typename Kind>
std::vector<typename Kind::Value> Values(std::size_t count) {
  std::vector<typename Kind::Value> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(Kind::At(i));
  return values;
}

// `values` followed by `count` times `value`.
template <typename Value>
std::vector<Value> Then(std::vector<Value> values, std::size_t count, Value value) {
  values.insert(values.end(), count, value);
  return values;
}

// Binds `key` on bars 0 to values.size() - 1 in turn, carrying over, and assigns each value.
template <typename Kind>
void FillBars(ChartBlock& chart, const char* key, const std::vector<typename Kind::Value>& values) {
  for (std::size_t bar = 0; bar < values.size(); ++bar) {
    // The initial value is the opposite of the one assigned next, so a stored value that came from
    // the initial argument and not from the assignment shows up in the comparison. The chart is
    // left on the last bar filled.
    typename Kind::Series series =
        BindAt<Kind>(chart, static_cast<std::int32_t>(bar), key, Kind::Not(values[bar]), true);
    series = values[bar];
  }
}

// Holds no state: each test builds its own chart, so nothing stored by one can reach another.
template <typename Kind>
class Series : public ::testing::Test {};

// Without this gtest would number the two instances 0 and 1 in the test names. The index it passes
// in is not needed, as the type alone decides.
struct KindNames {
  template <typename Kind>
  static std::string GetName(int) {
    return std::is_same_v<Kind, Numeric> ? "Numeric" : "Bool";
  }
};

using Kinds = ::testing::Types<Numeric, Bool>;
TYPED_TEST_SUITE(Series, Kinds, KindNames);

TYPED_TEST(Series, FirstBindAtBarZeroTakesSlotZeroOfItsStoreWithTheInitialValue) {
  using K = TypeParam;
  ChartBlock chart(10);
  // Series of the other store do not count: the stores number their slots apart.
  chart.SetBar(0);
  for (const char* key : {"/v1", "/v2", "/v3"}) {
    // The handle goes unused; constructing it is what registers the key. If both stores shared one
    // numbering, these three would push /v7 to slot 3.
    const typename K::OtherSeries other({}, SeriesKey(key), chart.data(), true);
  }
  const typename K::Series series = BindAt<K>(chart, 0, "/v7", K::At(0), true);

  EXPECT_EQ(test::RegisteredSlot(chart.block(), "/v7"), std::int16_t{0});
  EXPECT_EQ(K::Store(chart.block()).size(), 1u);
  EXPECT_SAME(Values<K>(1), K::Stored(chart.block(), "/v7"));
  EXPECT_SAME(K::At(0), series[0]);
}

TYPED_TEST(Series, FirstBindOnALaterBarGivesEveryBarTheInitialValue) {
  using K = TypeParam;
  for (const bool carryOver : {true, false}) {
    SCOPED_TRACE(carryOver ? "carry-over on" : "carry-over off");
    ChartBlock chart(64);
    // Nothing is stored yet that could be carried, so both settings must fill bars 0 to 40, 41
    // values, with the initial one.
    const typename K::Series series = BindAt<K>(chart, 40, "/k", K::At(0), carryOver);

    EXPECT_SAME(Then<typename K::Value>({}, 41, K::At(0)), K::Stored(chart.block(), "/k"));
    EXPECT_SAME(K::At(0), series[3]);
    EXPECT_SAME(K::At(0), series[40]);
    EXPECT_EQ(chart.block().historyDeficit, 0);
    // 41 bars back from bar 40 is bar -1. The read falls back to bar 0 and records the shortfall,
    // 41 - 40 = 1; the reads before it stayed within the chart and recorded nothing.
    EXPECT_SAME(K::At(0), series[41]);
    EXPECT_EQ(chart.block().historyDeficit, 1);
    EXPECT_EQ(chart.block().historyShort, 1);
  }
}

TYPED_TEST(Series, CarryOverStartsTheBarWithTheLastStoredValue) {
  using K = TypeParam;
  ChartBlock chart(10);
  FillBars<K>(chart, "/k", Values<K>(5));
  // Bars 0 to 4 are stored, so bar 5 is new. The initial value differs from the one on bar 4,
  // which shows that it was not used.
  const typename K::Series series = BindAt<K>(chart, 5, "/k", K::Not(K::At(4)), true);

  EXPECT_SAME(K::At(4), series[0]);
  EXPECT_SAME(Then(Values<K>(5), 1, K::At(4)), K::Stored(chart.block(), "/k"));
}

TYPED_TEST(Series, CarryOverOnTheSameBarKeepsWhatWasAssigned) {
  using K = TypeParam;
  ChartBlock chart(10);
  FillBars<K>(chart, "/k", Values<K>(2));
  const typename K::Value assigned = K::Not(K::At(1));
  typename K::Series first = BindAt<K>(chart, 2, "/k", K::At(1), true);
  first = assigned;
  // Both the initial value and the value of the bar before are At(1), so a second bind that
  // started the bar afresh from either source would lose `assigned` and be caught.
  const typename K::Series again = BindAt<K>(chart, 2, "/k", K::At(1), true);

  EXPECT_SAME(assigned, again[0]);
  EXPECT_SAME(Then(Values<K>(2), 1, assigned), K::Stored(chart.block(), "/k"));
}

TYPED_TEST(Series, WithoutCarryOverEveryBindStoresTheInitialValue) {
  using K = TypeParam;
  ChartBlock chart(10);
  FillBars<K>(chart, "/k", Values<K>(5));
  typename K::Series earlier = BindAt<K>(chart, 5, "/k", K::At(0), true);
  earlier = K::At(5);
  const typename K::Value initial = K::Not(K::At(5));
  // Binding again on bar 5 overwrites what was assigned through `earlier`: without carry-over, a
  // bar that is already stored is not spared.
  const typename K::Series argument = BindAt<K>(chart, 5, "/k", initial, false);

  EXPECT_SAME(initial, argument[0]);
  EXPECT_SAME(Then(Values<K>(5), 1, initial), K::Stored(chart.block(), "/k"));
}

// Bars 4 to 41 are skipped, across a word of the boolean store.
TYPED_TEST(Series, SkippedBarsTakeTheCarriedOrTheInitialValue) {
  using K = TypeParam;
  using Value = typename K::Value;
  struct Case {
    bool carryOver;
    Value initial;
    Value filled;  // what bars 4 to 41 hold
  };
  // For flags `last` is true, so the two cases without carry-over fill the gap once with false and
  // once with true. Words that were merely zeroed would pass the first and fail the second.
  const Value last = K::At(3);
  const Case cases[] = {
      {true, K::Not(last), last}, {false, K::Not(last), K::Not(last)}, {false, last, last}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "carry-over " << c.carryOver << ", initial " << c.initial);
    ChartBlock chart(64);
    FillBars<K>(chart, "/k", Values<K>(4));
    const typename K::Series series = BindAt<K>(chart, 41, "/k", c.initial, c.carryOver);

    // Bars 4 to 41 are 38 values, the current bar among them.
    EXPECT_SAME(Then(Values<K>(4), 38, c.filled), K::Stored(chart.block(), "/k"));
    EXPECT_SAME(c.filled, series[0]);
    // 37 back from bar 41 is bar 4, the first one filled in; 38 back is bar 3, the last one
    // assigned, which the fill must leave alone.
    EXPECT_SAME(c.filled, series[37]);
    EXPECT_SAME(last, series[38]);
  }
}

TYPED_TEST(Series, AnIndexThatWentBackRewritesOnlyItsOwnBar) {
  using K = TypeParam;
  using Value = typename K::Value;
  struct Case {
    bool carryOver;
    Value atBarTwo;  // the last stored element, whatever bar it is, or the initial value
  };
  const Value initial = K::Not(K::At(2));
  // With carry-over the rewritten bar 2 takes the value of bar 5, the end of the series, and not
  // that of bar 1 before it. The series keeps its six values in both cases.
  for (const Case& c : {Case{true, K::At(5)}, Case{false, initial}}) {
    SCOPED_TRACE(c.carryOver ? "carry-over on" : "carry-over off");
    ChartBlock chart(10);
    FillBars<K>(chart, "/k", Values<K>(6));
    const typename K::Series series = BindAt<K>(chart, 2, "/k", initial, c.carryOver);

    std::vector<Value> expected = Values<K>(6);
    expected[2] = c.atBarTwo;
    EXPECT_SAME(expected, K::Stored(chart.block(), "/k"));
    EXPECT_SAME(c.atBarTwo, series[0]);
    EXPECT_SAME(K::At(0), series[2]);
    // Bars back never count forwards, even where later bars are stored.
    EXPECT_SAME(K::kMissing, series[-1]);
  }
}

TYPED_TEST(Series, ReadsCountBarsBackFromTheCurrentBar) {
  using K = TypeParam;
  struct Case {
    std::int32_t barsBack;  // on bar 4
    std::int32_t bar;       // the bar read; -1: none, the missing value
    std::int32_t deficit;
  };
  // A read before bar 0 returns bar 0 and records how far it overshot: 9 back from bar 4 lacks 5
  // bars. The extremes guard the arithmetic, as 4 - INT32_MIN does not fit in 32 bits; a negative
  // count gives the missing value and records nothing.
  const Case cases[] = {
      {0, 4, 0}, {1, 3, 0},   {4, 0, 0},          {5, 0, 1},
      {9, 0, 5}, {-1, -1, 0}, {INT32_MIN, -1, 0}, {INT32_MAX, 0, INT32_MAX - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.barsBack << " bars back");
    ChartBlock chart(10);
    FillBars<K>(chart, "/k", Values<K>(4));
    const typename K::Series series = BindAt<K>(chart, 4, "/k", K::At(4), false);

    EXPECT_SAME(c.bar < 0 ? K::kMissing : K::At(static_cast<std::size_t>(c.bar)),
                series[c.barsBack]);
    EXPECT_EQ(chart.block().historyDeficit, c.deficit);
    EXPECT_EQ(chart.block().historyShort, c.deficit > 0 ? 1 : 0);
  }
}

TYPED_TEST(Series, DeficitIsRaisedOnlyWhenTheReadReachesFurther) {
  using K = TypeParam;
  struct Case {
    std::int32_t barsBack;  // on bar 2
    std::int32_t deficitBefore;
    std::int32_t flagBefore;
    std::int32_t deficitAfter;
    std::int32_t flagAfter;
  };
  // From bar 2 a read lacks barsBack - 2 bars, and both fields change only if that exceeds the
  // deficit already there. 5 back lacks 3, no more than a stored 3, so a cleared flag stays
  // cleared; 6 back lacks 4, which raises the deficit and sets the flag.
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
    FillBars<K>(chart, "/k", Values<K>(2));
    const typename K::Series series = BindAt<K>(chart, 2, "/k", K::At(2), false);
    // Set after the bind, so that the read below finds exactly these values.
    chart.block().historyDeficit = c.deficitBefore;
    chart.block().historyShort = c.flagBefore;

    EXPECT_SAME(K::At(static_cast<std::size_t>(std::max(2 - c.barsBack, 0))), series[c.barsBack]);
    EXPECT_EQ(chart.block().historyDeficit, c.deficitAfter);
    EXPECT_EQ(chart.block().historyShort, c.flagAfter);
  }
}

TYPED_TEST(Series, UnboundHandlesStoreNothingAndReadTheMissingValue) {
  using K = TypeParam;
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
  const typename K::Value assigned = K::Not(K::kMissing);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChartBlock chart(10);
    FillBars<K>(chart, "/other", Values<K>(4));
    // Plants a key with a negative slot. Such a key counts as registered, so the bind must neither
    // give it a new slot nor use the store.
    if (c.registered < 0) chart.block().registry.emplace(c.key, c.registered);
    // Taken after the planted key went in, so the later comparison shows only what the bind itself
    // added.
    const std::vector<std::string> keys = test::RegisteredKeys(chart.block());

    chart.SetBar(3);
    typename K::Series series(assigned, SeriesKey(c.key), c.nullBlock ? nullptr : chart.data(),
                              true);
    EXPECT_FALSE(series.bound());
    EXPECT_SAME(assigned, series = assigned);
    EXPECT_SAME(K::kMissing, series[0]);
    EXPECT_SAME(K::kMissing, series[1]);
    // On bar 3 a bound handle would lack 2 bars here and raise the deficit; an unbound one must
    // leave both history fields at 0.
    EXPECT_SAME(K::kMissing, series[5]);

    EXPECT_EQ(test::RegisteredKeys(chart.block()), keys);
    EXPECT_EQ(K::Store(chart.block()).size(), 1u);
    EXPECT_SAME(Values<K>(4), K::Stored(chart.block(), "/other"));
    EXPECT_EQ(chart.block().historyDeficit, 0);
    EXPECT_EQ(chart.block().historyShort, 0);
  }
}

TYPED_TEST(Series, ARegisteredKeyUsesItsSlot) {
  using K = TypeParam;
  ChartBlock chart(10);
  // The three series differ in length, so a write to the wrong slot shows. The slots below do not
  // follow the order of the keys, so a slot worked out from that order would also be wrong.
  K::Store(chart.block()) = {K::Entry(Values<K>(1)), K::Entry(Values<K>(2)),
                             K::Entry(Values<K>(3))};
  chart.block().registry.emplace("/a", 2);
  chart.block().registry.emplace("/b", 0);
  chart.block().registry.emplace("/c", 1);

  const typename K::Value assigned = K::Not(K::At(2));
  typename K::Series series = BindAt<K>(chart, 3, "/a", K::At(2), true);
  series = assigned;

  EXPECT_EQ(chart.block().registry.size(), 3u);
  EXPECT_EQ(K::Store(chart.block()).size(), 3u);
  EXPECT_SAME(Then(Values<K>(3), 1, assigned), K::Stored(chart.block(), "/a"));
  EXPECT_SAME(Values<K>(1), K::Stored(chart.block(), "/b"));
  EXPECT_SAME(Values<K>(2), K::Stored(chart.block(), "/c"));
}

TYPED_TEST(Series, SlotsFollowTheOrderOfFirstBindAndKeysAreByteStrings) {
  using K = TypeParam;
  // Case, a trailing space and a longer key that the shorter one begins make different keys.
  const char* const keys[] = {"/v1", "/b", "/V1", "/v1 ", "/v10", "/v", "/a"};
  ChartBlock chart(10);
  chart.SetBar(1);
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    typename K::Series series(K::Not(K::At(i)), SeriesKey(keys[i]), chart.data(), true);
    series = K::At(i);
  }
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(test::RegisteredSlot(chart.block(), keys[i]), static_cast<std::int16_t>(i));
    // Binds again on the same bar with an initial value that differs from the assigned one. A key
    // mistaken for a new one would read back Not(At(i)) and make the store longer than the seven
    // keys.
    const typename K::Series again(K::Not(K::At(i)), SeriesKey(keys[i]), chart.data(), true);
    EXPECT_SAME(K::At(i), again[0]);
  }
  EXPECT_EQ(K::Store(chart.block()).size(), std::size(keys));
}

TYPED_TEST(Series, NewSeriesReserveRoomForEveryBarOfTheChart) {
  using K = TypeParam;
  struct Case {
    std::size_t bars;
    std::int32_t firstBar;
  };
  // 64 and 65 bars lie on either side of a word boundary, 2 words against 3. A first bind on bar
  // 99 of 100 must still reserve for the whole chart, though no further bar follows.
  const Case cases[] = {{100, 0}, {100, 10}, {100, 99}, {64, 0}, {65, 0}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bars << " bars, first bound on bar " << c.firstBar);
    ChartBlock chart(c.bars);
    BindAt<K>(chart, c.firstBar, "/k", K::At(0), true);
    // The comparison is exact, although the standard lets a vector reserve more than it was asked
    // for.
    EXPECT_EQ(K::Room(chart.block(), 0), K::RoomFor(c.bars));

    const void* room = K::RoomAt(chart.block(), 0);
    for (auto bar = static_cast<std::size_t>(c.firstBar) + 1; bar < c.bars; ++bar) {
      BindAt<K>(chart, static_cast<std::int32_t>(bar), "/k", K::Not(K::At(0)), true);
    }
    // The same address after the last bar means that no bind on the way had to reallocate the
    // values.
    EXPECT_EQ(K::RoomAt(chart.block(), 0), room);
    EXPECT_SAME(Then<typename K::Value>({}, c.bars, K::At(0)), K::Stored(chart.block(), "/k"));
  }
}

TYPED_TEST(Series, AHandleOutlivesTheStoreMovingItsSeries) {
  using K = TypeParam;
  ChartBlock chart(10);
  chart.SetBar(2);
  typename K::Series first(K::At(0), SeriesKey("/first"), chart.data(), true);
  // Enough new series to make the store grow several times while `first` is alive. A handle that
  // kept the address of its series from the bind would now write to the old place, so it has to
  // find the series again at each use.
  for (int i = 0; i < 300; ++i) {
    const typename K::Series other(K::At(1), SeriesKey("/other" + std::to_string(i)), chart.data(),
                                   true);
  }
  const typename K::Value assigned = K::Not(K::At(0));
  first = assigned;

  EXPECT_SAME(assigned, first[0]);
  EXPECT_SAME(K::At(0), first[1]);
  EXPECT_SAME(Then(Then<typename K::Value>({}, 2, K::At(0)), 1, assigned),
              K::Stored(chart.block(), "/first"));
}

TYPED_TEST(Series, AFullStoreLeavesTheHandleUnboundAndRegistersNothing) {
  using K = TypeParam;
  ChartBlock chart(10);
  // Fills slots 0 to 32766, so the next series gets 32767, the largest std::int16_t. The one after
  // would need 32768, which the registry's slot type cannot hold.
  K::Store(chart.block()).resize(32767);
  chart.SetBar(1);

  const typename K::Series last(K::At(0), SeriesKey("/last"), chart.data(), true);
  EXPECT_TRUE(last.bound());
  EXPECT_EQ(test::RegisteredSlot(chart.block(), "/last"), std::int16_t{32767});
  EXPECT_SAME(K::At(0), last[0]);

  typename K::Series beyond(K::At(0), SeriesKey("/beyond"), chart.data(), true);
  EXPECT_FALSE(beyond.bound());
  EXPECT_FALSE(test::RegisteredSlot(chart.block(), "/beyond").has_value());
  EXPECT_EQ(K::Store(chart.block()).size(), 32768u);
  beyond = K::Not(K::kMissing);
  EXPECT_SAME(K::kMissing, beyond[0]);
  EXPECT_SAME(Then<typename K::Value>({}, 2, K::At(0)), K::Stored(chart.block(), "/last"));
}

// Takes the handle by value, so the write goes through a copy; the caller's own handle is const
// and must still see it. The returned value is that of the bar before, which the assignment must
// not touch.
template <typename Series, typename Value>
Value AssignThroughCopy(Series copy, Value value) {
  copy = value;
  return copy[1];
}

TYPED_TEST(Series, ACopyReadsAndWritesTheSameStoredValues) {
  using K = TypeParam;
  ChartBlock chart(10);
  FillBars<K>(chart, "/k", Values<K>(2));
  const typename K::Series series = BindAt<K>(chart, 2, "/k", K::At(2), false);
  const typename K::Value assigned = K::Not(K::At(2));

  EXPECT_SAME(K::At(1), AssignThroughCopy(series, assigned));
  EXPECT_SAME(assigned, series[0]);
  EXPECT_SAME(Then(Values<K>(2), 1, assigned), K::Stored(chart.block(), "/k"));
}

TYPED_TEST(Series, AssignmentReturnsTheAssignedValue) {
  using K = TypeParam;
  ChartBlock chart(10);
  typename K::Series series = BindAt<K>(chart, 0, "/k", K::At(0), true);
  typename K::Series unbound(K::At(0), SeriesKey(), chart.data(), true);

  for (const typename K::Value value : K::Assignable()) {
    SCOPED_TRACE(testing::Message() << value);
    // Compares the result of the assignment expression itself; the next line checks that the value
    // also reached the store.
    EXPECT_SAME(value, series = value);
    EXPECT_SAME(value, series[0]);
    EXPECT_SAME(value, unbound = value);
  }
}

TYPED_TEST(Series, PastTheStoredLengthTheHandleActsUnbound) {
  using K = TypeParam;
  ChartBlock chart(64);
  typename K::Series series = BindAt<K>(chart, 3, "/k", K::At(0), true);
  // Moves the bar without a new bind, so the series still ends at bar 3. Only a bind lengthens it:
  // the assignment below has no element for bar 40 and is dropped, though it still returns its
  // value.
  chart.SetBar(40);

  const typename K::Value assigned = K::Not(K::At(0));
  EXPECT_SAME(assigned, series = assigned);
  EXPECT_SAME(Then<typename K::Value>({}, 4, K::At(0)), K::Stored(chart.block(), "/k"));
  EXPECT_SAME(K::kMissing, series[0]);
  // 36 back from bar 40 is bar 4, the first one not stored; 37 back is bar 3, which is stored and
  // reads normally.
  EXPECT_SAME(K::kMissing, series[36]);
  EXPECT_SAME(K::At(0), series[37]);
}

// A bind whose key is known to the run's table (as every bind of Execute is) takes a shorter
// path when the table gives its slot; it stores what a bind by the key's bytes stores,
// including past the room the series reserved, across words of the boolean store, on skipped
// bars and on a bar that went back, whether the table was read before the key was registered
// or after.
TYPED_TEST(Series, BindsThroughATableStoreWhatPlainBindsStore) {
  using K = TypeParam;
  struct Case {
    const char* what;
    std::vector<std::int32_t> bars;  // the bars bound in turn, each bar's binds in one order
  };
  std::vector<std::int32_t> seventy(70);
  for (std::size_t i = 0; i < seventy.size(); ++i) seventy[i] = static_cast<std::int32_t>(i);
  const Case cases[] = {
      {"within the room", {0, 1, 2, 3, 4, 5}},
      {"past the room of ten bars", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"across three words, past the room", seventy},
      {"first bound late, bars skipped", {3, 4, 7, 8, 9, 12}},
      {"the same bar twice, then back", {0, 1, 2, 2, 3, 1, 4}},
      {"bars skipped across words, then back", {0, 1, 5, 6, 40, 41, 3, 42}},
  };
  for (const Case& c : cases) {
    for (const bool carryOver : {true, false}) {
      // A new table for every bar, for every second bar, or, as no case has 100 bars, just one
      // made before any key is registered.
      for (const std::size_t call : {1u, 2u, 100u}) {
        SCOPED_TRACE(testing::Message() << c.what << (carryOver ? ", carry-over" : "")
                                        << ", a call every " << call << " bars");
        // Both charts have ten bars, so the longer cases outgrow the room reserved at the first
        // bind.
        ChartBlock tabled(10);
        ChartBlock plain(10);
        std::optional<SlotTable> table;
        std::size_t next = 1;
        for (std::size_t i = 0; i < c.bars.size(); ++i) {
          // Holds for i = 0 whatever `call` is, so the table exists before the next line
          // dereferences it.
          if (i % call == 0) table.emplace(tabled.data());
          const SeriesKey root(&*table);
          tabled.SetBar(c.bars[i]);
          plain.SetBar(c.bars[i]);
          const SeriesKey keys[] = {SeriesKey(root, "/v1"), SeriesKey(root, "/v2")};
          for (const SeriesKey& key : keys) {
            const std::string text = key.str();
            typename K::Series viaTable(K::At(0), key, tabled.data(), carryOver);
            typename K::Series direct(K::At(0), SeriesKey(text), plain.data(), carryOver);
            EXPECT_SAME(direct[0], viaTable[0]);
            // On bar 0 this reaches one bar too far on both charts, so the history fields are
            // exercised as well and compared at the end.
            EXPECT_SAME(direct[1], viaTable[1]);
            // Odd bars are left unassigned, so that what the bind itself stored there, carried or
            // initial, stays in the series and is compared too.
            if (c.bars[i] % 2 == 0) {
              viaTable = K::At(next);
              direct = K::At(next);
            }
            ++next;
          }
        }
        EXPECT_EQ(test::RegisteredKeys(tabled.block()), test::RegisteredKeys(plain.block()));
        EXPECT_EQ(K::Raw(tabled.block()), K::Raw(plain.block()));
        EXPECT_EQ(tabled.block().historyDeficit, plain.block().historyDeficit);
      }
    }
  }
}

// The store may lose series while a handle lives (a host that clears it); the handle then
// reads and writes nothing rather than memory the store gave back.
TYPED_TEST(Series, AHandleWhoseSeriesTheStoreDroppedActsUnbound) {
  using K = TypeParam;
  ChartBlock chart(10);
  FillBars<K>(chart, "/a", Values<K>(2));
  typename K::Series second = BindAt<K>(chart, 1, "/b", K::At(0), true);
  // Drops slot 1, the series of /b, while the registry still lists the key. Shrinking then asks
  // the store to give the memory back, so a handle holding an old address would touch freed
  // memory.
  K::Store(chart.block()).resize(1);
  K::Store(chart.block()).shrink_to_fit();

  EXPECT_FALSE(second.bound());
  EXPECT_SAME(K::kMissing, second[0]);
  const typename K::Value assigned = K::Not(K::kMissing);
  EXPECT_SAME(assigned, second = assigned);
  EXPECT_EQ(K::Store(chart.block()).size(), 1u);
  EXPECT_SAME(Values<K>(2), K::Stored(chart.block(), "/a"));

  // The new series lands in slot 1 again and the old handle takes it up, which shows that being
  // bound is worked out at each use and not fixed at the bind. On bar 1 it reads the second
  // element, At(3).
  K::Store(chart.block()).push_back(K::Entry({K::At(2), K::At(3)}));
  EXPECT_TRUE(second.bound());
  EXPECT_SAME(K::At(3), second[0]);
}

// A host that set the bar before the first while a handle lives: nothing is written, no bar is
// spanned, and a read is one that reaches before bar 0.
TYPED_TEST(Series, OnABarBeforeTheFirstAHandleWritesNothing) {
  using K = TypeParam;
  ChartBlock chart(10);
  FillBars<K>(chart, "/k", Values<K>(2));
  typename K::Series series = BindAt<K>(chart, 2, "/k", K::At(2), true);
  // The bind on bar 2 had carried At(1) over, so three values are stored. From bar -1 even a read
  // of 0 bars back lacks one bar: it returns bar 0 and sets the deficit to 1, unlike a negative
  // index, which gives the missing value.
  chart.SetBar(-1);

  const typename K::Value assigned = K::Not(K::At(1));
  EXPECT_SAME(assigned, series = assigned);
  EXPECT_SAME(K::At(0), series[0]);
  EXPECT_EQ(chart.block().historyDeficit, 1);
  EXPECT_SAME(Then(Values<K>(2), 1, K::At(1)), K::Stored(chart.block(), "/k"));
}

}  // namespace
}  // namespace brindlemoxie

#include "module/entry/execute.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/system_series.h"
#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::HostHarness;

std::vector<std::int32_t> CheckedOutBars(const HostHarness& harness) {
  std::vector<std::int32_t> bars;
  for (const auto& call : harness.trace()) {
    if (std::string_view(call.op) == "BarCheckout") bars.push_back(call.bar);
  }
  return bars;
}

// A bar may write several lines, so neighbouring lines of the same bar are counted once.
std::vector<std::int32_t> CommentedBars(const HostHarness& harness) {
  std::vector<std::int32_t> bars;
  for (const auto& comment : harness.events().commentary) {
    if (bars.empty() || bars.back() != comment.bar) bars.push_back(comment.bar);
  }
  return bars;
}

// Adds the number and the flag series, so growth in either store shows even when the keys stay the
// same.
std::size_t SeriesCount(const CQZBaseData& block) {
  return block.numericStore.size() + block.boolStore.size();
}

TEST(Execute, RunsTheSystemOnEveryBarEachFollowedByOneCheckout) {
  HostHarness harness(3);
  Execute(harness.data());

  // The system's first host call on a bar is its first-bar test; the bar ends with the checkout.
  std::vector<std::int32_t> starts;
  for (std::size_t i = 0; i < harness.trace().size(); ++i) {
    const auto& call = harness.trace()[i];
    // A bar starts at the first trace entry or right after a checkout.
    if (i == 0 || std::string_view(harness.trace()[i - 1].op) == "BarCheckout") {
      EXPECT_EQ(std::string_view(call.op), "BarStatus") << "call " << i;
      starts.push_back(call.bar);
    }
  }
  EXPECT_EQ(starts, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(CheckedOutBars(harness), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(std::string_view(harness.trace().back().op), "BarCheckout");
  EXPECT_EQ(harness.block().currentBar, 2);
  // Three values for three bars: the stored series grow by one value on each bar.
  EXPECT_EQ(test::StoredValues(harness.block(), "/v1").size(), 3u);
  EXPECT_EQ(test::StoredBits(harness.block(), "/v7").size(), 3u);
}

TEST(Execute, ASecondCallRerunsTheLastBarAndRegistersNothingNew) {
  HostHarness harness(3);
  Execute(harness.data());
  const std::vector<std::string> keys = test::RegisteredKeys(harness.block());
  const std::size_t series = SeriesCount(harness.block());
  harness.ClearTrace();

  Execute(harness.data());

  EXPECT_EQ(CheckedOutBars(harness), std::vector<std::int32_t>{2});
  EXPECT_EQ(harness.block().currentBar, 2);
  EXPECT_EQ(test::RegisteredKeys(harness.block()), keys);
  EXPECT_EQ(SeriesCount(harness.block()), series);

  // Going back to bar 0 runs the whole chart again, first bar included, and even then no series
  // may be registered twice.
  harness.SetBar(0);
  Execute(harness.data());
  EXPECT_EQ(test::RegisteredKeys(harness.block()), keys);
  EXPECT_EQ(SeriesCount(harness.block()), series);
}

// What a host reads of the system (the report draws these series) is where it looks for it.
// With a boolean store that already holds a hundred series, the system's flags take slots from
// 100 on and its numeric series slots below, so the slot tells which store a key is in.
TEST(Execute, RegistersEverySeriesAHostReadsInItsOwnStore) {
  constexpr std::int16_t kHeldAlready = 100;
  HostHarness harness(3);
  harness.block().boolStore.resize(kHeldAlready);
  Execute(harness.data());

  for (const SystemSeries& series : kSystemSeries) {
    SCOPED_TRACE(series.name);
    const std::optional<std::int16_t> slot = test::RegisteredSlot(harness.block(), series.key);
    ASSERT_TRUE(slot.has_value()) << series.key << " is not registered";
    if (series.kind == SeriesKind::kBool) {
      EXPECT_GE(*slot, kHeldAlready);
      EXPECT_EQ(test::StoredBits(harness.block(), series.key).size(), 3u);
    } else {
      EXPECT_LT(*slot, kHeldAlready);
      EXPECT_EQ(test::StoredValues(harness.block(), series.key).size(), 3u);
    }
  }
}

TEST(Execute, CallsNothingWhenNoBarIsLeft) {
  struct Case {
    std::size_t bars;
    std::int32_t entry;
  };
  for (const Case& c : {Case{0, 0}, Case{3, 3}}) {
    SCOPED_TRACE(testing::Message() << c.bars << " bars, index on entry " << c.entry);
    HostHarness harness(c.bars);
    harness.SetBar(c.entry);
    Execute(harness.data());

    EXPECT_TRUE(harness.trace().empty());
    // With no bar to run, not even the series may be set up.
    EXPECT_TRUE(harness.block().registry.empty());
    EXPECT_EQ(harness.block().currentBar, c.entry);
  }
}

TEST(Execute, ABarTurnedAwayByTheSessionFilterIsStillCheckedOut) {
  // The newest bar is the 09:30 bar of today at a stock exchange, and the clock reads 09:30:04.
  std::vector<BarRecord> bars = test::DistinctBars(2);
  bars[1].date = 20240105;
  bars[1].time = 93000;
  host::HostConfig config = test::FixedClock(20240105, 93004);
  config.instrument.exchangeName = "\xC9\xCF\xBA\xA3\xD6\xA4\xC8\xAF\xBD\xBB\xD2\xD7\xCB\xF9";
  HostHarness harness(std::move(bars), config);
  Execute(harness.data());

  // Bar 1 writes no commentary but is still checked out, so the filter ends the system's work on
  // that bar and not the loop around it.
  EXPECT_EQ(CommentedBars(harness), std::vector<std::int32_t>{0});
  EXPECT_EQ(CheckedOutBars(harness), (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(harness.block().currentBar, 1);
}

TEST(Execute, InputsComeFromTheParameterListOrTheDefaults) {
  // On the chart's first bar each channel scans its whole length back, so the deepest reach
  // before the first bar is the longest channel length less one.
  struct Case {
    std::vector<double> numbers;  // records 0 to 4 as far as given
    std::int32_t deficit;
  };
  // The third input at 90 gives 90 - 1 = 89. In the last row 80 beats the default 55 that fills
  // the missing fourth input, which gives 79.
  const Case cases[] = {
      {{}, 54},
      {{1, 20, 20, 70, 10}, 69},
      {{1, 20, 90, 55, 10}, 89},
      {{1, 20, 20, 55, 100}, 99},
      {{1, 20, 80}, 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.numbers.size() << " records, deficit " << c.deficit);
    // One bar is enough: each look back from bar 0 falls before the chart and is counted in full.
    HostHarness harness(1);
    for (const double number : c.numbers) {
      ParamRecord record;
      record.numericValue = number;
      harness.block().params.push_back(record);
    }
    // A full list also gets its flag record, with the same true that shorter lists receive by
    // default.
    if (c.numbers.size() == 5) {
      ParamRecord flag;
      flag.boolValue = true;
      harness.block().params.push_back(flag);
    }
    Execute(harness.data());

    EXPECT_EQ(harness.block().historyDeficit, c.deficit);
    // The flag is set along with the deficit, to tell the host that history was short.
    EXPECT_EQ(harness.block().historyShort, 1);
  }
}

}  // namespace
}  // namespace brindlemoxie

/*
 * Checks how a finished run is turned into the report's data. Bar dates and times become seconds
 * that a chart can use as rising keys, the series kept in a block become named lines in JSON, and
 * the log of orders becomes kinds of fills. The fixture builds a block by hand, and its lines are
 * parsed back from the JSON text, so the tests see what a page would. The classifier carries a
 * position from call to call and must be given orders in the sequence of the log.
 */
#include "app/report/report_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brindlemoxie::app {
namespace {

using host::OrderOp;

// The largest double marks a bar without a value; a line shows it as null.
constexpr double kInvalid = std::numeric_limits<double>::max();

TEST(BarTimestamp, ReadsTheBarsClockAsUtc) {
  EXPECT_EQ(BarTimestamp(19700101, 0), 0);
  EXPECT_EQ(BarTimestamp(19691231, 235959), -1);
  // Midnight of that date is 1709164800, and 09:30:05 adds 34205 seconds.
  EXPECT_EQ(BarTimestamp(20240229, 93005), 1709199005);
  EXPECT_EQ(BarTimestamp(20240301, 0) - BarTimestamp(20240229, 0), 86400);
}

TEST(ChartTimes, RiseStrictlyEvenWhenBarsShareASecond) {
  const std::vector<BarRecord> bars = {{.date = 20240102, .time = 93000},
                                       {.date = 20240102, .time = 93000},
                                       {.date = 20240102, .time = 93000},
                                       {.date = 20240102, .time = 93001},
                                       {.date = 20240102, .time = 93100}};
  const std::int64_t t = BarTimestamp(20240102, 93000);
  // Each repeat is pushed one second past the time before it. The bar at 09:30:01 would be t + 1,
  // already taken, and so moves to t + 3; the last bar is clear of the crowd and keeps its own t +
  // 60.
  EXPECT_EQ(ChartTimes(bars), (std::vector<std::int64_t>{t, t + 1, t + 2, t + 3, t + 60}));
}

// A block as a run leaves it: some of the chart's series present, some not.
class ChartLinesTest : public ::testing::Test {
 protected:
  // Registers a key and, if there are values, stores them at the slot. A negative slot or an empty
  // list leaves the store alone, which is how a key without data is made.
  void Register(std::string_view key, std::int16_t slot, std::vector<double> values) {
    block_.registry.emplace(key, slot);
    if (slot >= 0 && values.size() > 0) {
      if (block_.numericStore.size() <= static_cast<std::size_t>(slot)) {
        block_.numericStore.resize(static_cast<std::size_t>(slot) + 1);
      }
      block_.numericStore[static_cast<std::size_t>(slot)] = std::move(values);
    }
  }

  // The lines as the page gets them: name -> values.
  std::map<std::string, nlohmann::json> Lines(std::size_t barCount, std::size_t firstBar,
                                              const CQZBaseData* block) {
    std::string out;
    AppendChartLines(out, block, barCount, firstBar);
    std::map<std::string, nlohmann::json> lines;
    for (const auto& line : nlohmann::json::parse(out)) {
      // The map sorts by name, so the order of the lines is lost here; the test of the order
      // parses the JSON itself.
      lines[line["name"].get<std::string>()] = line["values"];
    }
    return lines;
  }

  CQZBaseData block_;
};

TEST_F(ChartLinesTest, DrawsTheSeriesTheBlockHoldsAndLeavesOutTheRest) {
  Register("/v1", 0, {0, 1.5, 1.25, 1.125});                         // N
  Register("/v2", 1, {0, 101, 102, kInvalid});                       // EntryHighestPrice
  Register("/s_Brindlemoxie,20/f_LowestFC,1/v1", 2, {0, 95});        // stopped growing at bar 1
  Register("/v3", 7, {});                                            // a slot past the store's end
  Register("/v4", -1, {});                                           // registered, but unbound
  Register("/v5", 3, {0});                                           // nothing from bar 1 on
  Register("/s_Brindlemoxie,22/f_HighestFC,1/v2", 4, {1, 2, 3, 4});  // not a line

  // Four bars with the rules starting at bar 1: index 0 is null in each line, whatever the series
  // holds there, and a series that ends early is filled up with null.
  const auto lines = Lines(4, 1, &block_);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines.at("N"), nlohmann::json::parse("[null, 1.5, 1.25, 1.125]"));
  EXPECT_EQ(lines.at("EntryHighestPrice"), nlohmann::json::parse("[null, 101, 102, null]"));
  EXPECT_EQ(lines.at("ExitLowestPrice"), nlohmann::json::parse("[null, 95, null, null]"));
}

TEST_F(ChartLinesTest, KeepsTheOrderOfTheChartLines) {
  for (std::size_t i = 0; i < std::size(kChartLines); ++i) {
    // Slots are given out in reverse, so lines written in slot order would come out backwards and
    // fail.
    Register(kChartLines[i].key, static_cast<std::int16_t>(std::size(kChartLines) - 1 - i), {7});
  }
  std::string out;
  AppendChartLines(out, &block_, 1, 0);
  std::vector<std::string> names;
  for (const auto& line : nlohmann::json::parse(out)) names.push_back(line["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"N", "EntryHighestPrice", "EntryLowestPrice", "fsDonchianHi",
                                      "fsDonchianLo", "ExitHighestPrice", "ExitLowestPrice"}));
}

TEST_F(ChartLinesTest, NoBlockOrNoRulesRunMeansNoLines) {
  Register("/v1", 0, {0, 0, 0});
  EXPECT_TRUE(Lines(3, 0, nullptr).empty());
  EXPECT_TRUE(Lines(3, 3, &block_).empty());  // no bar passed the session gate
  EXPECT_TRUE(Lines(0, 0, &block_).empty());
}

TEST(FillClassifier, FollowsThePositionThroughTheLog) {
  // The stop flag is set on bar 5 only.
  const BitVector stopFlags{{1u << 5}, 12};
  struct Step {
    OrderOp op;
    bool filled;
    double filledLots;
    std::int32_t bar;
    FillKind kind;
    double position;
  };
  // Filled lots of a reversal count only what it opens: at bar 8 the position goes from -4 to 2,
  // not to -2. Rejected orders leave it unchanged.
  const Step steps[] = {
      {OrderOp::kSell, false, 0, 1, FillKind::kRejected, 0},  // nothing to sell
      {OrderOp::kBuy, true, 2, 2, FillKind::kEntry, 2},
      {OrderOp::kBuy, true, 2, 3, FillKind::kAdd, 4},
      {OrderOp::kBuy, false, 0, 3, FillKind::kRejected, 4},  // margin, say
      {OrderOp::kSell, true, 4, 5, FillKind::kStop, 0},
      {OrderOp::kSellShort, true, 3, 6, FillKind::kEntry, -3},
      {OrderOp::kSellShort, true, 1, 7, FillKind::kAdd, -4},
      {OrderOp::kBuy, true, 2, 8, FillKind::kEntry, 2},         // a reversal opens 2 long
      {OrderOp::kSellShort, true, 1, 9, FillKind::kEntry, -1},  // and back
      {OrderOp::kBuyToCover, true, 1, 10, FillKind::kExit, 0},
  };
  FillClassifier classifier(&stopFlags);
  for (const Step& step : steps) {
    EXPECT_EQ(classifier.Classify(step.op, step.filled, step.filledLots, step.bar), step.kind)
        << "bar " << step.bar;
    EXPECT_EQ(classifier.position(), step.position) << "bar " << step.bar;
  }
}

// The close is on bar 5, which the flags above would make a stop.
TEST(FillClassifier, WithoutTheStopFlagEveryCloseIsAnExit) {
  FillClassifier classifier(nullptr);
  EXPECT_EQ(classifier.Classify(OrderOp::kBuy, true, 1, 0), FillKind::kEntry);
  EXPECT_EQ(classifier.Classify(OrderOp::kSell, true, 1, 5), FillKind::kExit);
}

}  // namespace
}  // namespace brindlemoxie::app

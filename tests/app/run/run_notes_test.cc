// What a run notes about its bars and its exchange, beside the import's notes.
#include "app/run/run_notes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/sessions.h"

namespace brindlemoxie::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The price step is minMove times priceScale: Step(2, 0.1) gives 0.2 and Step(1, 0.1) gives 0.1.
host::Instrument Step(std::int32_t minMove, double priceScale) {
  host::Instrument instrument;
  instrument.minMove = minMove;
  instrument.priceScale = priceScale;
  return instrument;
}

// Two bars on a grid of 0.2: the second's high and close lie between its steps.
const std::vector<BarRecord> kBars = {{20240102, 90000, 3815, 3815.4, 3814.8, 3815.2, 1, 0},
                                      {20240102, 90500, 3815.2, 3815.5, 3815, 3815.3, 1, 0}};

TEST(RunNotes, CountsThePricesFinerThanTheStep) {
  // Two bars of open, high, low and close make the 8 prices. 3815.5 and 3815.3 miss the grid of
  // 0.2, both in the 09:05 bar, hence the time in the note. The empty exchange adds no note of its
  // own.
  EXPECT_THAT(RunNotes("bars.csv", kBars, Step(2, 0.1), ""),
              ElementsAre("bars.csv: note: 2 of its 8 prices are finer than the instrument's "
                          "price step of 0.2, the first at 2024-01-02 09:05:00; the fills still "
                          "go to the step's grid"));
  // On a step of 0.1 all eight prices fit.
  EXPECT_THAT(RunNotes("bars.csv", kBars, Step(1, 0.1), ""), IsEmpty());
}

// The step of 0.1 fits the bars, which leaves the exchange's note alone: one for the run, not one
// for each bar.
TEST(RunNotes, SaysOnceThatTheFilterDoesNotKnowTheExchange) {
  EXPECT_THAT(RunNotes("bars.csv", kBars, Step(1, 0.1), "NYMEX"),
              ElementsAre("note: the session-opening filter does not know the exchange 'NYMEX' "
                          "and holds no bar of it back"));
  EXPECT_THAT(RunNotes("bars.csv", kBars, Step(1, 0.1), "上海期货交易所"), IsEmpty());
}

// A short name must match whole, with only its case ignored. Other text comes back as given, such
// as NYMEX or "SHFE " with its trailing blank.
TEST(ExchangeNames, ShortNamesStandForTheFullNamesInAnyCase) {
  const struct {
    const char* given;
    const char* full;
  } cases[] = {
      {"SHFE", "上海期货交易所"},
      {"shfe", "上海期货交易所"},
      {"DCE", "大连商品交易所"},
      {"Czce", "郑州商品交易所"},
      {"CFFEX", "中国金融期货交易所"},
      {"SSE", "上海证券交易所"},
      {"SZSE", "深圳证券交易所"},
      {"NYMEX", "NYMEX"},
      {"上海期货交易所", "上海期货交易所"},
      {"SHFE ", "SHFE "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FullExchangeName(c.given), c.full) << c.given;
}

}  // namespace
}  // namespace brindlemoxie::app

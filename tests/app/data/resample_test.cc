// Bars made of ticks: within the exchange's sessions, on the clock, and by trading day.
#include "app/data/resample.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/bar_import.h"

namespace brindlemoxie::app {
namespace {

using ::testing::ElementsAre;

// Passed as the exchange's name, it selects the sessions the expected bars below are cut to, among
// them 09:00-10:15, 10:30-11:30 and a night session ending at 23:00.
constexpr const char* kCommodityExchange = "上海期货交易所";

// A Friday's day and night sessions and the Monday after, with a tick in the lunch break's
// shadow (10:14:59, the session ends 10:15) and one before Monday's opening.
constexpr const char* kTicks =
    "Date,Price,Volume\n"
    "2016-01-08 10:01:00,10,1\n"
    "2016-01-08 10:14:59,12,2\n"
    "2016-01-08 10:31:00,11,1\n"
    "2016-01-08 21:00:00,9,1\n"
    "2016-01-08 22:59:59,13,1\n"
    "2016-01-11 08:59:30,15,1\n"
    "2016-01-11 09:00:00,14,1\n";

using Row = std::tuple<std::int32_t, std::int32_t, double, double, double, double, double>;

// Turns bars into tuples, so that ElementsAre can compare them whole and print their values on
// failure. The order is date, time, open, high, low, close, volume.
std::vector<Row> Rows(const std::vector<BarRecord>& bars) {
  std::vector<Row> rows;
  for (const BarRecord& bar : bars) {
    rows.emplace_back(bar.date, bar.time, bar.open, bar.high, bar.low, bar.close, bar.volume);
  }
  return rows;
}

// Reads text with the given options and hands back the result. A failed read is reported with
// EXPECT_TRUE, since ASSERT_TRUE can't be used in a function that returns a value; the caller then
// goes on with whatever was imported.
ImportedBars Read(const char* text, const char* period, BarStamp stamp, const char* exchange,
                  TradingDayRule rule = TradingDayRule::kExchange) {
  ImportOptions options;
  options.resample = period;
  options.stamp = stamp;
  options.exchangeName = exchange;
  options.tradingDay = rule;
  ImportedBars imported;
  std::string error;
  EXPECT_TRUE(ReadBarsFromText(text, "t.csv", options, &imported, &error)) << error;
  return imported;
}

TEST(Resample, FifteenMinutesStopAtEverySessionEnd) {
  const ImportedBars end = Read(kTicks, "15m", BarStamp::kEnd, kCommodityExchange);
  // The tick at 10:14:59 falls in 10:00-10:15 and makes that bar's high, close and volume 1 + 2 =
  // 3. Monday's early tick at 08:59:30 isn't dropped: it opens the 09:00-09:15 bar at 15 and
  // counts in its volume.
  EXPECT_THAT(Rows(end.bars), ElementsAre(Row{20160108, 101500, 10, 12, 10, 12, 3},
                                          Row{20160108, 104500, 11, 11, 11, 11, 1},
                                          Row{20160108, 211500, 9, 9, 9, 9, 1},
                                          Row{20160108, 230000, 13, 13, 13, 13, 1},
                                          Row{20160111, 91500, 15, 15, 14, 14, 2}));
  EXPECT_THAT(end.notes,
              ElementsAre("t.csv: note: 1 row lies outside the exchange's sessions, the first at "
                          "2016-01-11 08:59:30; each went into the bar of the nearest session"));
  const ImportedBars start = Read(kTicks, "15m", BarStamp::kStart, kCommodityExchange);
  std::vector<std::int32_t> times;
  for (const BarRecord& bar : start.bars) times.push_back(bar.time);
  // The same five bars named by their start: the one ending at 23:00 becomes 224500. The ticks in
  // them don't change.
  EXPECT_THAT(times, ElementsAre(100000, 103000, 210000, 224500, 90000));
}

TEST(Resample, AnHourLeavesAShorterLastBarAndSaysSo) {
  const ImportedBars hours = Read(kTicks, "1h", BarStamp::kEnd, kCommodityExchange);
  // Hours are counted from each session's opening, not from the full hour: 10:31 lies in
  // 10:30-11:30, stamped 113000. The morning's second hour is cut off at the session's end and
  // stamped 101500.
  EXPECT_THAT(Rows(hours.bars), ElementsAre(Row{20160108, 101500, 10, 12, 10, 12, 3},
                                            Row{20160108, 113000, 11, 11, 11, 11, 1},
                                            Row{20160108, 220000, 9, 9, 9, 9, 1},
                                            Row{20160108, 230000, 13, 13, 13, 13, 1},
                                            Row{20160111, 100000, 15, 15, 14, 14, 2}));
  // The note about the uneven session has to come first, ahead of any about rows outside the
  // sessions.
  EXPECT_EQ(hours.notes.front(),
            "t.csv: note: 1h does not divide the session 09:00-10:15 evenly; its last bar is "
            "shorter, 10:00-10:15");
}

TEST(Resample, TheClockWithoutAnExchange) {
  const ImportedBars hours = Read(kTicks, "1h", BarStamp::kEnd, "");
  std::vector<std::int32_t> times;
  for (const BarRecord& bar : hours.bars) times.push_back(bar.time);
  // On the clock, the three morning ticks share 10:00-11:00, with no break at 10:15. A tick
  // exactly on the hour belongs to the bar it begins: 21:00:00 goes into the one ending at 22:00,
  // and 09:00:00 is parted from 08:59:30.
  EXPECT_THAT(times, ElementsAre(110000, 220000, 230000, 90000, 100000));
  EXPECT_TRUE(hours.notes.empty());
}

TEST(Resample, FridayNightBelongsToMonday) {
  const ImportedBars days = Read(kTicks, "1d", BarStamp::kEnd, kCommodityExchange);
  // The two ticks of Friday night open Monday's bar at 9 and bring its volume to 4. Friday closes
  // at 11, its last daytime price. Day bars have time 0.
  EXPECT_THAT(Rows(days.bars),
              ElementsAre(Row{20160108, 0, 10, 12, 10, 11, 4}, Row{20160111, 0, 9, 15, 9, 14, 4}));
  // By calendar date the night stays with Friday, which then closes at 13 with volume 6.
  const ImportedBars calendar =
      Read(kTicks, "1d", BarStamp::kEnd, kCommodityExchange, TradingDayRule::kCalendar);
  EXPECT_THAT(Rows(calendar.bars),
              ElementsAre(Row{20160108, 0, 10, 13, 9, 13, 6}, Row{20160111, 0, 15, 15, 14, 14, 2}));
  // Unresampled bars keep the date as written and carry the trading day beside it.
  const ImportedBars ticks = Read(kTicks, "", BarStamp::kEnd, kCommodityExchange);
  EXPECT_EQ(ticks.bars[3].date, 20160108);
  // One entry per bar at the same index: the fourth tick is dated the 8th but trades for the 11th.
  EXPECT_THAT(ticks.tradingDays,
              ElementsAre(20160108, 20160108, 20160108, 20160111, 20160111, 20160111, 20160111));
}

TEST(Resample, EndStampedMinutesIntoFiveMinutes) {
  // The stamps are ends here, so 09:05 closes the minute before it and belongs to the bar ending
  // at 09:05, while 09:06 begins the next. Taken as starts, 09:05 would slip into the later bar.
  const ImportedBars bars = Read(
      "Date,Time,Open,High,Low,Close,Volume\n"
      "2006-01-02,09:01,1,2,1,2,1\n2006-01-02,09:05,2,5,2,3,1\n"
      "2006-01-02,09:06,3,3,0.5,1,1\n",
      "5m", BarStamp::kEnd, "");
  EXPECT_THAT(Rows(bars.bars), ElementsAre(Row{20060102, 90500, 1, 5, 1, 3, 2},
                                           Row{20060102, 91000, 3, 3, 0.5, 1, 1}));
}

// On many generated ticks: one bar per five minutes with ticks, holding their extremes, their
// first and last price and their volume.
TEST(Resample, KeepsTheTicksExtremesAndVolume) {
  std::mt19937_64 random(7);
  std::string text = "Date,Time,Last,Volume\n";
  struct Expected {
    double open, high, low, close, volume;
  };
  std::map<std::pair<std::int32_t, std::int32_t>, Expected> expected;
  std::int32_t second = 0;
  std::int32_t date = 20240102;
  double price = 100;
  for (int i = 0; i < 20000; ++i) {
    second += static_cast<std::int32_t>(random() % 4);
    if (second >= 86400) {
      second -= 86400;
      ++date;
    }
    // The cast to int comes before the subtraction, because the draw is unsigned and couldn't go
    // below zero. Steps of a quarter are exact as doubles and in two decimals, so the comparisons
    // at the end can be exact.
    price += static_cast<double>(static_cast<int>(random() % 5) - 2) / 4;
    const double volume = static_cast<double>(random() % 10);
    // Seconds since midnight to HHMMSS: 3725 gives 10000 + 200 + 5 = 10205.
    const std::int32_t time = second / 3600 * 10000 + second / 60 % 60 * 100 + second % 60;
    char row[64];
    std::snprintf(row, sizeof row, "%d,%02d:%02d:%02d,%.2f,%.0f\n", date, time / 10000,
                  time / 100 % 100, time % 100, price, volume);
    text += row;
    // The start of the tick's five minutes, in seconds: 3725 / 300 * 300 = 3600.
    const auto key = std::make_pair(date, second / 300 * 300);
    // Inserts on the first tick of a bar and otherwise finds the existing entry, so open keeps the
    // first price. Volume starts at 0 because the tick's own is added below in either case.
    auto [at, fresh] = expected.try_emplace(key, Expected{price, price, price, price, 0});
    at->second.high = std::max(at->second.high, price);
    at->second.low = std::min(at->second.low, price);
    at->second.close = price;
    at->second.volume += volume;
  }
  const ImportedBars bars = Read(text.c_str(), "5m", BarStamp::kStart, "");
  // Has to stop on a difference, or the iterator below could run past the end of the map.
  ASSERT_EQ(bars.bars.size(), expected.size());
  // The map is sorted by date and then start, the order in which the bars come, so both can be
  // walked side by side.
  auto want = expected.begin();
  for (const BarRecord& bar : bars.bars) {
    const std::int32_t start = want->first.second;
    EXPECT_EQ(bar.date, want->first.first);
    // Read with BarStamp::kStart, so the stamp is the key's start; as a multiple of 300 it has no
    // seconds to add.
    EXPECT_EQ(bar.time, start / 3600 * 10000 + start / 60 % 60 * 100);
    EXPECT_EQ(bar.open, want->second.open);
    EXPECT_EQ(bar.high, want->second.high);
    EXPECT_EQ(bar.low, want->second.low);
    EXPECT_EQ(bar.close, want->second.close);
    EXPECT_EQ(bar.volume, want->second.volume);
    ++want;
  }
}

}  // namespace
}  // namespace brindlemoxie::app

// The trading day of bars on an exchange whose night session starts at 21:00.
#include "app/data/trading_day.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace brindlemoxie::app {
namespace {

struct Stamp {
  std::int32_t date;
  std::int32_t time;
  std::int32_t tradingDay;
};

void ExpectTradingDays(const std::vector<Stamp>& stamps) {
  std::vector<BarRecord> bars;
  for (const Stamp& stamp : stamps) bars.push_back({stamp.date, stamp.time, 1, 1, 1, 1, 0, 0});
  const std::vector<std::int32_t> days = TradingDays(bars, 21 * 60);
  ASSERT_EQ(days.size(), stamps.size());
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    EXPECT_EQ(days[i], stamps[i].tradingDay) << stamps[i].date << " " << stamps[i].time;
  }
}

// 2024-03-01 is a Friday. Friday night's bars, before and after midnight, are Monday's; the
// day's bars, from 03:00 to before 21:00, are their own date's.
TEST(TradingDays, TheNightBelongsToTheNextDateWithADayBar) {
  ExpectTradingDays({
      {20240229, 210000, 20240301},  // Thursday night
      {20240229, 235500, 20240301},
      {20240301, 25500, 20240301},  // Thursday night after midnight
      {20240301, 30000, 20240301},  // a day bar from 03:00
      {20240301, 90000, 20240301},
      {20240301, 205500, 20240301},
      {20240301, 210000, 20240304},  // Friday night
      {20240302, 3000, 20240304},    // Friday night after midnight, dated Saturday
      {20240304, 90000, 20240304},
      {20240304, 150000, 20240304},
  });
}

// A holiday on Monday: Friday night belongs to Tuesday, the next date with a day bar. Where the
// file has no later day bar, the night belongs to the next weekday.
TEST(TradingDays, AHolidayAndTheEndOfTheFile) {
  ExpectTradingDays({
      {20240301, 210000, 20240305},
      {20240302, 10000, 20240305},
      {20240305, 90000, 20240305},
      {20240308, 210000, 20240311},  // Friday night, the last of the file
      {20240309, 10000, 20240311},   // after midnight, dated Saturday
  });
  ExpectTradingDays({{20240304, 210000, 20240305}, {20240305, 10000, 20240305}});
}

}  // namespace
}  // namespace brindlemoxie::app

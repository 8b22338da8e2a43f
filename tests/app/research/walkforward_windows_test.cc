// The windows of a walk-forward analysis: lengths as the user writes them, calendar steps, and
// where each window trains and tests.
#include "app/research/walkforward_windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlemoxie::app {
namespace {

using Unit = WindowLength::Unit;

TEST(WindowLength, ReadsBarsAndPeriods) {
  struct Case {
    const char* text;
    Unit unit;
    std::int64_t count;
  };
  const Case cases[] = {
      {"500", Unit::kBars, 500}, {"90d", Unit::kDays, 90}, {"6m", Unit::kMonths, 6},
      {"3y", Unit::kYears, 3},   {"1", Unit::kBars, 1},
  };
  for (const Case& c : cases) {
    WindowLength length;
    std::string error;
    ASSERT_TRUE(ParseWindowLength(c.text, &length, &error)) << c.text << ": " << error;
    EXPECT_EQ(length.unit, c.unit) << c.text;
    EXPECT_EQ(length.count, c.count) << c.text;
    // Formatting must give back the text that was parsed, so bars print without a suffix: 500 bars
    // become "500" and 6 months "6m".
    EXPECT_EQ(WindowLengthText(length), c.text);
  }
}

// The refusals fall into three groups with a message each: a count below 1, text that is no
// length, and a length that is too long. "0d" and "-5" belong to the first because their number
// can be read, "3 y" to the second because of its space.
TEST(WindowLength, RefusesWhatIsNotALength) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"0", "must be at least 1, not '0'"},
      {"0d", "must be at least 1, not '0d'"},
      {"-5", "must be at least 1, not '-5'"},
      {"", "'' is neither a number of bars (500) nor a period"},
      {"3w", "'3w' is neither"},
      {"y", "'y' is neither"},
      {"1.5y", "'1.5y' is neither"},
      {"3 y", "'3 y' is neither"},
      {"99999999999y", "'99999999999y' is too long"},
  };
  for (const Case& c : cases) {
    // The length starts as 7 days so that a failed parse that wrote a count to it would show
    // below.
    WindowLength length{Unit::kDays, 7};
    std::string error;
    EXPECT_FALSE(ParseWindowLength(c.text, &length, &error)) << c.text;
    EXPECT_THAT(error, ::testing::StartsWith(c.message)) << c.text;
    EXPECT_EQ(length.count, 7) << "left alone";
  }
}

// Dates are integers such as 20200131. A month or year step that lands past the end of its month
// falls back to the last day: 20200131 plus one month is 20200229, and 20200229 plus one year is
// 20210228. Negative counts step backwards, and a result beyond the year 9999 stops at 99991231.
TEST(AddCalendar, StepsByDaysMonthsAndYearsAndKeepsToTheMonth) {
  struct Case {
    std::int32_t date;
    Unit unit;
    std::int64_t count;
    std::int32_t expected;
  };
  const Case cases[] = {
      {20200115, Unit::kMonths, 12, 20210115},    {20200131, Unit::kMonths, 1, 20200229},
      {20210131, Unit::kMonths, 1, 20210228},     {20200229, Unit::kYears, 1, 20210228},
      {20200229, Unit::kYears, 4, 20240229},      {20200315, Unit::kMonths, -3, 20191215},
      {20201231, Unit::kDays, 1, 20210101},       {20200301, Unit::kDays, -1, 20200229},
      {20200101, Unit::kYears, 900000, 99991231},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddCalendar(c.date, c.unit, c.count), c.expected)
        << c.date << " + " << c.count << " of unit " << static_cast<int>(c.unit);
  }
}

std::vector<BarRecord> Dated(const std::vector<std::int32_t>& dates) {
  std::vector<BarRecord> bars;
  for (const std::int32_t date : dates) bars.push_back({.date = date});
  return bars;
}

// One bar a day without gaps from 1 January 2020, so bar i lies i days after the first and a
// length in days spans as many bars.
std::vector<BarRecord> Numbered(int count) {
  std::vector<std::int32_t> dates;
  for (int i = 0; i < count; ++i) dates.push_back(AddCalendar(20200101, Unit::kDays, i));
  return Dated(dates);
}

// The 1st and 15th of every month from January 2020 to December 2021: 48 bars.
std::vector<BarRecord> TwiceAMonth() {
  std::vector<std::int32_t> dates;
  for (int month = 0; month < 24; ++month) {
    const std::int32_t first = AddCalendar(20200101, Unit::kMonths, month);
    dates.push_back(first);
    // Adding 14 to the integer turns day 01 into day 15 of the same month. Month m therefore
    // starts at bar 2m, and a year spans 24 bars.
    dates.push_back(first + 14);
  }
  return Dated(dates);
}

// Monthly in 2020 and in the first half of 2022, nothing in 2021.
std::vector<BarRecord> WithAYearMissing() {
  std::vector<std::int32_t> dates;
  for (int month = 0; month < 12; ++month)
    dates.push_back(AddCalendar(20200101, Unit::kMonths, month));
  for (int month = 0; month < 6; ++month)
    dates.push_back(AddCalendar(20220101, Unit::kMonths, month));
  return Dated(dates);
}

// An empty plan gives an empty string, which is what the cases without windows expect.
std::string Text(const std::vector<WindowBounds>& windows) {
  std::string text;
  for (const WindowBounds& w : windows) {
    text += "[" + std::to_string(w.trainBegin) + "," + std::to_string(w.testBegin) + "," +
            std::to_string(w.testEnd) + ")";
  }
  return text;
}

TEST(PlanWindows, TrainsBeforeEachTestAndRollsOnByTheTest) {
  struct Case {
    const char* name;
    std::vector<BarRecord> bars;
    WindowLength train;
    WindowLength test;
    bool anchored;
    const char* expected;  // [trainBegin,testBegin,testEnd) per window
  };
  const WindowLength bars4{Unit::kBars, 4};
  const WindowLength bars3{Unit::kBars, 3};
  // In "rolling bars" the first test is bars 4 to 6; the window then moves on by those 3 bars to
  // [3,7,10), and there is no bar 10 to test next. Anchored windows keep trainBegin at 0. In
  // "periods over bars" the second test starts at bar 44, 1 November 2021, and 18 months back is 1
  // May 2020, bar 8. In "a year missing", 2021 has nothing to test on, and the six months before
  // January 2022 have nothing to train on.
  const Case cases[] = {
      {"rolling bars", Numbered(10), bars4, bars3, false, "[0,4,7)[3,7,10)"},
      {"short last test", Numbered(10), bars4, bars4, false, "[0,4,8)[4,8,10)"},
      {"anchored bars", Numbered(10), bars4, bars3, true, "[0,4,7)[0,7,10)"},
      {"one test bar left", Numbered(10), {Unit::kBars, 9}, bars3, false, "[0,9,10)"},
      {"no test bar left", Numbered(10), {Unit::kBars, 10}, bars3, false, ""},
      {"rolling periods",
       TwiceAMonth(),
       {Unit::kYears, 1},
       {Unit::kMonths, 6},
       false,
       "[0,24,36)[12,36,48)"},
      {"anchored periods",
       TwiceAMonth(),
       {Unit::kYears, 1},
       {Unit::kMonths, 6},
       true,
       "[0,24,36)[0,36,48)"},
      {"days", Numbered(10), {Unit::kDays, 4}, {Unit::kDays, 5}, false, "[0,4,9)[5,9,10)"},
      {"periods over bars",
       TwiceAMonth(),
       {Unit::kMonths, 18},
       {Unit::kBars, 8},
       false,
       "[0,36,44)[8,44,48)"},
      {"bars over periods",
       TwiceAMonth(),
       {Unit::kBars, 30},
       {Unit::kMonths, 6},
       false,
       "[0,30,42)[12,42,48)"},
      {"a year missing",
       WithAYearMissing(),
       {Unit::kMonths, 6},
       {Unit::kMonths, 6},
       false,
       "[0,6,12)"},
      {"two bars a date",
       Dated({20200101, 20200101, 20200102, 20200102, 20200103, 20200103, 20200104, 20200104}),
       {Unit::kDays, 2},
       {Unit::kDays, 1},
       false,
       "[0,4,6)[2,6,8)"},
      {"no bars", {}, bars4, bars3, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(PlanWindows(c.bars, c.train, c.test, c.anchored)), c.expected) << c.name;
  }
}

// Friday night's bars belong to Monday's trading day, so a period of days counts them there.
TEST(PlanWindows, CountsCalendarPeriodsOnTheTradingDay) {
  ImportedBars imported;
  for (const auto& [date, time] : {std::pair{20240104, 140000},
                                   {20240105, 140000},
                                   {20240105, 210000},
                                   {20240108, 90000},
                                   {20240109, 90000}}) {
    BarRecord bar{};
    bar.date = date;
    bar.time = time;
    imported.bars.push_back(bar);
  }
  EXPECT_EQ(CountingDates(imported),
            (std::vector<std::int32_t>{20240104, 20240105, 20240105, 20240108, 20240109}));
  imported.tradingDays = {20240104, 20240105, 20240108, 20240108, 20240109};
  const std::vector<std::int32_t> dates = CountingDates(imported);
  EXPECT_EQ(dates, imported.tradingDays);
  const WindowLength days3{Unit::kDays, 3};
  // Trained on the 4th to the 6th; the test from the 7th on starts with Friday night's bar,
  // which trades on Monday the 8th.
  EXPECT_EQ(Text(PlanWindows(std::span<const std::int32_t>(dates), days3, days3, false)),
            "[0,2,5)");
  EXPECT_EQ(Text(PlanWindows(std::span<const BarRecord>(imported.bars), days3, days3, false)),
            "[0,3,5)");
}

}  // namespace
}  // namespace brindlemoxie::app

/*
 * Checks synthetic market data from settings to finished bars, both for one continuous series and
 * for a chain of futures contracts with overlapping lives. Two helpers turn settings into
 * something comparable: one renders a series as CSV text, the other collects the contracts that
 * the chain generator hands to a callback. The tests then look at repeatability per seed, the
 * round trip through the importer, session and price-grid rules, statistical character, and the
 * messages for refused settings. Every run builds its data afresh from settings, so no test
 * depends on another or on an order of running.
 */
#include "app/data/generate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "app/data/bar_import.h"
#include "app/data/calendar.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

// Builds a new generator on each call, so equal settings start the same sequence again. The
// generator also supplies the number of decimals, which keeps the text as fine as the price step
// it used.
std::string Csv(const GenerateSettings& settings) {
  BarGenerator generator(settings);
  std::string text(kBarCsvHeader);
  for (std::int64_t i = 0; i < settings.bars; ++i) {
    AppendBarRow(text, generator.Next(), generator.decimals());
  }
  return text;
}

TEST(Generate, SameSeedSameBarsOtherSeedOtherBars) {
  GenerateSettings settings;
  settings.bars = 3000;
  settings.seed = 42;
  const std::string first = Csv(settings);
  EXPECT_EQ(Csv(settings), first);
  // Only the seed changes between the two texts, so a difference can come from nothing else.
  settings.seed = 43;
  EXPECT_NE(Csv(settings), first);
}

// Joins two routes to the same bars: GenerateBars directly, and Csv, which steps a generator by
// hand and goes through text. They agree only if both routes draw the same sequence and the text
// loses no digits.
TEST(Generate, WrittenBarsReadBackExactly) {
  GenerateSettings settings;
  settings.bars = 2000;
  const std::vector<BarRecord> bars = GenerateBars(settings);
  ImportedBars imported;
  std::string error;
  ASSERT_TRUE(ParseBars(Csv(settings), "generated", &imported, &error)) << error;
  ASSERT_EQ(imported.bars.size(), bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // Compares raw bytes, which is stricter than ==: a price off by its last bit or a zero of the
    // other sign fails here.
    ASSERT_EQ(std::memcmp(&imported.bars[i], &bars[i], sizeof(BarRecord)), 0) << "bar " << i;
  }
}

// One row of the table below. Session limits are HHMM but firstTime is HHMMSS like a bar's time,
// so a 900 open pairs with 90000.
struct SessionCase {
  const char* name;
  BarPeriod period;
  SessionPlan plan;
  std::int32_t minMove;
  double priceScale;
  std::vector<std::pair<std::int32_t, std::int32_t>> sessions;  // HHMM start, end; none daily
  std::int32_t firstTime;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failures
// instead of the struct's bytes.
void PrintTo(const SessionCase& testCase, std::ostream* os) { *os << testCase.name; }

class GeneratedBars : public ::testing::TestWithParam<SessionCase> {};

// Every bar starts inside a session, on a weekday, later than the bar before; its prices are
// whole price steps and its open and close lie within [low, high].
TEST_P(GeneratedBars, AreValid) {
  const SessionCase& c = GetParam();
  GenerateSettings settings;
  settings.bars = 5000;
  settings.seed = 5;
  settings.period = c.period;
  settings.sessions = c.plan;
  settings.minMove = c.minMove;
  settings.priceScale = c.priceScale;
  settings.startDate = 20240106;  // a Saturday
  const std::vector<BarRecord> bars = GenerateBars(settings);
  ASSERT_EQ(bars.size(), 5000u);
  // The start date is a Saturday, so the first bar has to move on to Monday the 8th.
  EXPECT_EQ(bars.front().date, 20240108);
  EXPECT_EQ(bars.front().time, c.firstTime);

  // Daily bars get 5 here as well, which has no effect: their session list is empty and the
  // minutes are read only in the session branch.
  const std::int32_t minutes = c.period == BarPeriod::kOneMinute ? 1 : 5;
  // The smallest price change: 2 * 0.5 gives steps of 1, and 2 * 0.1 gives steps of 0.2.
  const double step = c.minMove * c.priceScale;
  std::int64_t previous = -1;
  for (const BarRecord& bar : bars) {
    SCOPED_TRACE(::testing::Message() << bar.date << " " << bar.time);
    ASSERT_LT(Weekday(bar.date), 5);
    // Time has at most six digits, so the factor of a million keeps date and time apart: 20240108
    // at 90000 becomes 20240108090000. That needs 64 bits, hence the widening before the
    // multiplication.
    const std::int64_t stamp = std::int64_t{bar.date} * 1000000 + bar.time;
    ASSERT_GT(stamp, previous);
    previous = stamp;
    if (c.sessions.empty()) {
      ASSERT_EQ(bar.time, 0);
    } else {
      ASSERT_EQ(bar.time % 100, 0);
      // Minutes since midnight from HHMMSS: 101000 gives 10 * 60 + 10 = 610.
      const std::int32_t start = bar.time / 10000 * 60 + bar.time / 100 % 100;
      ASSERT_TRUE(std::any_of(c.sessions.begin(), c.sessions.end(), [&](const auto& session) {
        const std::int32_t open = session.first / 100 * 60 + session.first % 100;
        const std::int32_t close = session.second / 100 * 60 + session.second % 100;
        // A bar is stamped with its start and must end by the session's close. In 900 to 1015 (540
        // to 615) a five-minute bar at 610 just fits, while one at 615 would end at 620 and fail.
        // The remainder test keeps bars aligned to the session's own open.
        return start >= open && start + minutes <= close && (start - open) % minutes == 0;
      }));
    }
    ASSERT_LE(bar.low, bar.open);
    ASSERT_LE(bar.open, bar.high);
    ASSERT_LE(bar.low, bar.close);
    ASSERT_LE(bar.close, bar.high);
    ASSERT_GT(bar.low, 0);
    for (const double price : {bar.open, bar.high, bar.low, bar.close}) {
      // Steps such as 0.01 have no exact double, so the quotient may miss a whole number slightly;
      // the tolerance is a millionth of a step.
      ASSERT_NEAR(price / step, std::round(price / step), 1e-6) << price;
    }
    ASSERT_GE(bar.volume, 1);
  }
}

// The lambda at the end makes each case's name part of its test's name, so names must be unique
// and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Periods, GeneratedBars,
    ::testing::Values(SessionCase{"CommodityFiveMinutes",
                                  BarPeriod::kFiveMinutes,
                                  SessionPlan::kCommodity,
                                  1,
                                  0.01,
                                  {{900, 1015}, {1030, 1130}, {1330, 1500}, {2100, 2300}},
                                  90000},
                      SessionCase{"CommodityOneMinuteWholeTicks",
                                  BarPeriod::kOneMinute,
                                  SessionPlan::kCommodity,
                                  2,
                                  0.5,
                                  {{900, 1015}, {1030, 1130}, {1330, 1500}, {2100, 2300}},
                                  90000},
                      SessionCase{"StockFiveMinutes",
                                  BarPeriod::kFiveMinutes,
                                  SessionPlan::kStock,
                                  1,
                                  0.01,
                                  {{930, 1130}, {1300, 1500}},
                                  93000},
                      SessionCase{"FinancialFuturesOneMinute",
                                  BarPeriod::kOneMinute,
                                  SessionPlan::kFinancialFutures,
                                  2,
                                  0.1,
                                  {{915, 1130}, {1300, 1515}},
                                  91500},
                      SessionCase{
                          "Daily", BarPeriod::kDay, SessionPlan::kCommodity, 1, 0.01, {}, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Generate, FillsACommodityDayWithItsSessions) {
  GenerateSettings settings;
  // Two full days of 69 bars, so index 68 ends the first day and index 69 opens the second.
  settings.bars = 69 * 2;
  const std::vector<BarRecord> bars = GenerateBars(settings);
  // 15 + 12 + 18 + 24 five-minute bars a day.
  EXPECT_EQ(bars[0].time, 90000);
  // Index 14 is the morning's fifteenth bar: 70 minutes after 9:00 is 10:10, the last start that
  // ends by 10:15. The next bar skips the break to 10:30.
  EXPECT_EQ(bars[14].time, 101000);
  EXPECT_EQ(bars[15].time, 103000);
  EXPECT_EQ(bars[27].time, 133000);
  EXPECT_EQ(bars[45].time, 210000);
  // The last of the 24 night bars starts 23 * 5 = 115 minutes after 21:00. It carries the same
  // date as the morning's bars.
  EXPECT_EQ(bars[68].time, 225500);
  EXPECT_EQ(bars[68].date, 20240102);
  EXPECT_EQ(bars[69].date, 20240103);
  EXPECT_EQ(bars[69].time, 90000);
}

// A channel-breakout system needs breakouts both ways, and stretches of different volatility
// to size its units differently.
TEST(Generate, HasTrendsBothWaysAndChangingVolatility) {
  GenerateSettings settings;
  settings.bars = 20000;
  settings.seed = 7;
  const std::vector<BarRecord> bars = GenerateBars(settings);
  int upBreaks = 0;
  int downBreaks = 0;
  std::deque<double> highs;
  std::deque<double> lows;
  for (const BarRecord& bar : bars) {
    // Compares a bar with the 20 before it, so the bar itself is pushed only afterwards. The first
    // 20 bars just fill the window, and one wide bar may count as a break both ways.
    if (highs.size() == 20) {
      if (bar.high > *std::max_element(highs.begin(), highs.end())) ++upBreaks;
      if (bar.low < *std::min_element(lows.begin(), lows.end())) ++downBreaks;
      highs.pop_front();
      lows.pop_front();
    }
    highs.push_back(bar.high);
    lows.push_back(bar.low);
  }
  EXPECT_GT(upBreaks, 300);
  EXPECT_GT(downBreaks, 300);

  // Mean relative range over windows of 500 bars.
  std::vector<double> ranges;
  // 20000 bars make 40 windows that do not overlap; the condition would drop an incomplete last
  // one.
  for (std::size_t start = 0; start + 500 <= bars.size(); start += 500) {
    double sum = 0;
    for (std::size_t i = start; i < start + 500; ++i) {
      // Dividing by the close makes ranges comparable at different price levels, so a trend alone
      // does not look like a change in volatility.
      sum += (bars[i].high - bars[i].low) / bars[i].close;
    }
    ranges.push_back(sum / 500);
  }
  const auto [quietest, wildest] = std::minmax_element(ranges.begin(), ranges.end());
  EXPECT_GT(*wildest / *quietest, 2.5);

  // Trends that carry the price far, not a walk that stays near where it began.
  const auto [low, high] =
      std::minmax_element(bars.begin(), bars.end(),
                          [](const BarRecord& a, const BarRecord& b) { return a.close < b.close; });
  // The order of the two extremes does not matter, so a long fall counts as much as a long rise:
  // closes of 3000 and 4000 give 1.33 and pass.
  EXPECT_GT(high->close / low->close, 1.3);
}

TEST(Generate, RefusesBadSettings) {
  GenerateSettings settings;
  std::string error;
  EXPECT_TRUE(CheckGenerateSettings(settings, &error));
  settings.bars = 0;
  EXPECT_FALSE(CheckGenerateSettings(settings, &error));
  EXPECT_EQ(error, "--bars must be at least 1");
  // Back to the defaults, so that the price scale is the only bad setting and its message is the
  // one reported.
  settings = {};
  settings.priceScale = 0;
  EXPECT_FALSE(CheckGenerateSettings(settings, &error));
  EXPECT_EQ(error, "--price-scale must be a number above 0");
}

TEST(Generate, KnowsTheExchangesOfTheSessionFilter) {
  // Starts on a plan other than the first one expected, and each later success expects a change
  // too, so a call that left the plan alone would be noticed.
  SessionPlan plan = SessionPlan::kStock;
  EXPECT_TRUE(SessionPlanOf("大连商品交易所", &plan));
  EXPECT_EQ(plan, SessionPlan::kCommodity);
  EXPECT_TRUE(SessionPlanOf("中国金融期货交易所", &plan));
  EXPECT_EQ(plan, SessionPlan::kFinancialFutures);
  EXPECT_TRUE(SessionPlanOf("深圳证券交易所", &plan));
  EXPECT_EQ(plan, SessionPlan::kStock);
  EXPECT_FALSE(SessionPlanOf("Chicago", &plan));
}

// Gathers the contracts in the order the generator delivers them, which the hand-over test relies
// on when it pairs neighbours. Each arrives by value and is moved, so its bars are not copied
// again.
std::vector<GeneratedContract> Contracts(const ChainGenerateSettings& settings) {
  std::vector<GeneratedContract> contracts;
  GenerateChain(settings, [&](GeneratedContract c) { contracts.push_back(std::move(c)); });
  return contracts;
}

// Base settings for the chain tests, which then change single fields. A step of 1 * 1 makes all
// prices whole numbers, so the tests can print them with no decimals and compare them exactly.
ChainGenerateSettings Decade() {
  ChainGenerateSettings settings;
  settings.bars.period = BarPeriod::kDay;
  settings.bars.startDate = 20150105;
  settings.bars.minMove = 1;
  settings.bars.priceScale = 1;
  settings.bars.startPrice = 3800;
  return settings;
}

TEST(GenerateChain, SameSeedSameContracts) {
  ChainGenerateSettings settings = Decade();
  settings.days = 300;
  auto text = [](const std::vector<GeneratedContract>& contracts) {
    std::string all;
    for (const GeneratedContract& contract : contracts) {
      all += contract.name + "\n";
      for (const BarRecord& bar : contract.bars) AppendBarRow(all, bar, 0);
    }
    return all;
  };
  const std::string first = text(Contracts(settings));
  EXPECT_EQ(text(Contracts(settings)), first);
  settings.bars.seed = 2;
  EXPECT_NE(text(Contracts(settings)), first);
}

// A decade of a product's contracts: the delivery months' names, lives of a year that overlap,
// prices on the grid, and open interest that hands over from each contract to the next some
// weeks before it expires, with a gap of a few percent between the two closes.
TEST(GenerateChain, ContractsHandOverAsTheMonthsGoBy) {
  const ChainGenerateSettings settings = Decade();
  const std::vector<GeneratedContract> contracts = Contracts(settings);
  // Three delivery months a year over ten years make about 30 contracts.
  ASSERT_GE(contracts.size(), 30u);
  for (std::size_t c = 0; c < contracts.size(); ++c) {
    const GeneratedContract& contract = contracts[c];
    ASSERT_FALSE(contract.bars.empty()) << contract.name;
    const std::string month = contract.name.substr(4);
    EXPECT_TRUE(month == "01" || month == "05" || month == "10") << contract.name;
    // A last day in 2015 gives 20150515 / 10000 % 100 = 15, so the name must begin with rb15. The
    // year is not padded, which suits years from 2010 on.
    EXPECT_EQ(contract.name.substr(0, 4), "rb" + std::to_string(contract.lastDay / 10000 % 100));
    EXPECT_LE(contract.lastDay % 100, 15);
    EXPECT_LT(Weekday(contract.lastDay), 5);
    for (const BarRecord& bar : contract.bars) {
      ASSERT_EQ(bar.close, std::round(bar.close));
      ASSERT_TRUE(bar.low <= bar.open && bar.open <= bar.high && bar.low <= bar.close &&
                  bar.close <= bar.high);
    }
    const bool expires = contract.bars.back().date == contract.lastDay;
    // Skips a next contract that already traded on the first date, since its first bar there is
    // where the data begins and not where its life does.
    if (expires && c + 1 < contracts.size() && contracts[c + 1].bars.front().date > 20150105) {
      // The next contract trades for months beside this one.
      EXPECT_LT(DayNumber(contracts[c + 1].bars.front().date) + 120,
                DayNumber(contract.bars.back().date))
          << contract.name;
    }
    // A contract cut off by either end of the data has a shorter life and would fail the limits on
    // a year.
    const bool wholeLife =
        contract.bars.front().date > 20150105 && contract.bars.back().date == contract.lastDay;
    if (wholeLife) {
      const std::int64_t life =
          DayNumber(contract.bars.back().date) - DayNumber(contract.bars.front().date);
      EXPECT_GT(life, 360);
      EXPECT_LT(life, 370);
    }
  }

  // Under each contract's last weeks the next one's open interest overtakes it for good.
  std::size_t handOvers = 0;
  std::vector<double> gaps;
  for (std::size_t c = 0; c + 1 < contracts.size(); ++c) {
    const GeneratedContract& from = contracts[c];
    const GeneratedContract& to = contracts[c + 1];
    // Whole hand-overs only: a contract that expires inside the data, weeks after it begins.
    if (from.bars.back().date != from.lastDay || from.lastDay < 20150401) continue;
    // Zero stands for not yet overtaken, as no bar has that date.
    std::int32_t overtaken = 0;
    for (const BarRecord& bar : from.bars) {
      const auto same = std::find_if(to.bars.begin(), to.bars.end(),
                                     [&](const BarRecord& b) { return b.date == bar.date; });
      if (same == to.bars.end()) continue;
      // Takes the first day on which the next contract holds more than twice the open interest,
      // such as 90000 against 40000. The price gap is measured on that day only, so each hand-over
      // adds one value.
      if (same->openInterest > 2 * bar.openInterest && overtaken == 0) {
        overtaken = bar.date;
        gaps.push_back(std::abs(same->close - bar.close) / bar.close);
      }
    }
    ASSERT_NE(overtaken, 0) << from.name;
    // Calendar days, not trading days: overtaken on 20150910 with a last day of 20151015 gives 35,
    // inside the allowed 15 to 59.
    const std::int64_t before = DayNumber(from.lastDay) - DayNumber(overtaken);
    EXPECT_GT(before, 14) << from.name;
    EXPECT_LT(before, 60) << from.name;
    ++handOvers;
  }
  // Makes sure the skips above left enough pairs for the checks to mean something.
  EXPECT_GE(handOvers, 28u);
  std::sort(gaps.begin(), gaps.end());
  // After sorting, the middle element is the median and the last the largest, so one unusual gap
  // cannot move the typical size but still has its own limit.
  EXPECT_GT(gaps[gaps.size() / 2], 0.005);
  EXPECT_LT(gaps[gaps.size() / 2], 0.05);
  EXPECT_LT(gaps.back(), 0.15);
}

TEST(GenerateChain, IntradayContractsKeepTheSessionsAndEndWithTheirDay) {
  ChainGenerateSettings settings = Decade();
  settings.bars.period = BarPeriod::kFiveMinutes;
  settings.days = 30;
  settings.bars.startDate = 20240102;
  const std::vector<GeneratedContract> contracts = Contracts(settings);
  ASSERT_FALSE(contracts.empty());
  // The last date's night session would belong to the day after the span.
  EXPECT_EQ(contracts.back().bars.back().time, 145500);
  // A contract already trading on the first date starts with that morning, because the night
  // before lies outside the span.
  EXPECT_EQ(contracts.front().bars.front().time, 90000);
  // A contract listed inside the span begins with the night session before its first day.
  const auto listed = std::find_if(contracts.begin(), contracts.end(),
                                   [](const auto& c) { return c.bars.front().date > 20240102; });
  ASSERT_NE(listed, contracts.end());
  EXPECT_EQ(listed->bars.front().time, 210000);
}

TEST(GenerateChain, RefusesBadSettings) {
  ChainGenerateSettings settings = Decade();
  std::string error;
  EXPECT_TRUE(CheckChainGenerateSettings(settings, &error)) << error;
  // Both values are valid months; only their falling order is wrong.
  settings.months = {5, 1};
  EXPECT_FALSE(CheckChainGenerateSettings(settings, &error));
  EXPECT_EQ(error, "the delivery months must be months 1 to 12, rising");
  settings = Decade();
  // With a single delivery month the next delivery is 12 months away, the figure in the message,
  // and the default listing is not longer than that.
  settings.months = {1};
  EXPECT_FALSE(CheckChainGenerateSettings(settings, &error));
  EXPECT_EQ(error,
            "contracts must be listed for longer than the months between two deliveries (12) and "
            "at most 60 months");
}

}  // namespace
}  // namespace brindlemoxie::app

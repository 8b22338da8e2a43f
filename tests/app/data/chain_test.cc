// Building a chain from contracts in memory: each roll rule, each adjustment and the forced roll,
// on fixtures small enough to work by hand.
#include "app/data/chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlemoxie::app {
namespace {

// A daily bar that opens, closes and ranges at one price.
struct Day {
  std::int32_t date;
  double close;
  double openInterest;
  double volume = 1;
};

ContractBars Contract(const std::string& name, const std::vector<Day>& days) {
  ContractBars contract;
  contract.name = name;
  contract.source = name + ".csv";
  for (const Day& day : days) {
    BarRecord bar;
    bar.date = day.date;
    bar.open = bar.high = bar.low = bar.close = day.close;
    bar.openInterest = day.openInterest;
    bar.volume = day.volume;
    contract.bars.push_back(bar);
  }
  return contract;
}

Chain Build(const std::vector<ContractBars>& contracts, const ChainRules& rules) {
  Chain chain;
  std::string error;
  EXPECT_TRUE(BuildChain(contracts, rules, {}, &chain, &error)) << error;
  return chain;
}

std::vector<double> Closes(const Chain& chain) {
  std::vector<double> closes;
  for (const BarRecord& bar : chain.bars) closes.push_back(bar.close);
  return closes;
}

std::vector<std::string> ContractOfEachBar(const Chain& chain) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < chain.bars.size(); ++i) {
    names.push_back(chain.contracts[chain.SegmentOf(i).contract].name);
  }
  return names;
}

// Two contracts trading the same seven days. The later one's open interest leads on 2024-01-03,
// falls back on the 4th, and leads again on the 5th and the 8th: with confirm 2 the chain rolls
// at the close of the 8th, the second day in a row.
std::vector<ContractBars> HandOver() {
  return {Contract("rb2405", {{20240102, 3100, 50, 30},
                              {20240103, 3110, 120, 30},
                              {20240104, 3125, 90, 30},
                              {20240105, 3130, 130, 90},
                              {20240108, 3150, 140, 90},
                              {20240109, 3160, 150, 90},
                              {20240110, 3170, 160, 90}}),
          Contract("rb2401", {{20240102, 3000, 100, 60},
                              {20240103, 3010, 100, 60},
                              {20240104, 3020, 100, 60},
                              {20240105, 3030, 100, 60},
                              {20240108, 3040, 100, 60},
                              {20240109, 3050, 100, 60},
                              {20240110, 3060, 100, 60}})};
}

TEST(ChainRoll, OpenInterestWithConfirmTwoWaitsOutTheFallBack) {
  ChainRules rules;
  rules.confirm = 2;
  const Chain chain = Build(HandOver(), rules);
  ASSERT_EQ(chain.rolls.size(), 1u);
  const ChainRoll& roll = chain.rolls[0];
  EXPECT_EQ(roll.day, 20240108);
  EXPECT_EQ(chain.contracts[roll.from].name, "rb2401");
  EXPECT_EQ(chain.contracts[roll.to].name, "rb2405");
  EXPECT_EQ(roll.fromClose, 3040);
  EXPECT_EQ(roll.toClose, 3150);
  EXPECT_EQ(roll.adjustment, 110);
  EXPECT_EQ(roll.lastBar, 4u);
  // Every earlier bar shifted by 3150 - 3040; the latest contract at its own prices.
  EXPECT_EQ(Closes(chain), (std::vector<double>{3110, 3120, 3130, 3140, 3150, 3160, 3170}));
  EXPECT_EQ(ContractOfEachBar(chain),
            (std::vector<std::string>{"rb2401", "rb2401", "rb2401", "rb2401", "rb2401", "rb2405",
                                      "rb2405"}));
  EXPECT_EQ(chain.own[4].close, 3040);
  EXPECT_EQ(chain.own[5].close, 3160);
}

TEST(ChainRoll, OpenInterestWithConfirmOneTakesTheFirstLead) {
  const Chain chain = Build(HandOver(), {});
  ASSERT_EQ(chain.rolls.size(), 1u);
  EXPECT_EQ(chain.rolls[0].day, 20240103);
  EXPECT_EQ(chain.rolls[0].adjustment, 3110 - 3010);
}

TEST(ChainRoll, VolumeSumsTheDaysBars) {
  // Volumes lead from the 4th on (90 against 60); two bars a day count together.
  std::vector<ContractBars> contracts = HandOver();
  for (ContractBars& contract : contracts) {
    std::vector<BarRecord> doubled;
    for (BarRecord bar : contract.bars) {
      bar.time = 93000;
      bar.volume /= 2;
      doubled.push_back(bar);
      bar.time = 140000;
      doubled.push_back(bar);
    }
    contract.bars = doubled;
  }
  ChainRules rules;
  rules.roll = RollRule::kVolume;
  const Chain chain = Build(contracts, rules);
  ASSERT_EQ(chain.rolls.size(), 1u);
  EXPECT_EQ(chain.rolls[0].day, 20240105);
  EXPECT_EQ(chain.rolls[0].lastBar, 7u);
  EXPECT_EQ(chain.segments[1].firstBar, 8u);
}

TEST(ChainRoll, FirstActiveLeadsOnTheFirstDay) {
  // rb2405 leads from the start: nothing to roll.
  std::vector<ContractBars> contracts = HandOver();
  for (BarRecord& bar : contracts[0].bars) bar.openInterest = 1000;
  const Chain chain = Build(contracts, {});
  EXPECT_TRUE(chain.rolls.empty());
  EXPECT_EQ(chain.contracts[chain.segments[0].contract].name, "rb2405");
  EXPECT_EQ(chain.bars.size(), 7u);
}

// rb2401 ends on the 5th; rb2405 and rb2409 trade on. rb2401 holds the most open interest to the
// end, so it is left by force at the close of the 4th, for the nearest later contract (rb2405,
// though rb2409 holds more); the next day rb2409 leads rb2405 and takes over.
std::vector<ContractBars> Expiring() {
  return {Contract("rb2401", {{20240102, 3000, 500},
                              {20240103, 3010, 500},
                              {20240104, 3020, 500},
                              {20240105, 3030, 500}}),
          Contract("rb2405", {{20240102, 3100, 100},
                              {20240103, 3105, 100},
                              {20240104, 3110, 100},
                              {20240105, 3120, 100},
                              {20240108, 3130, 100}}),
          Contract("rb2409", {{20240103, 3200, 200},
                              {20240104, 3210, 200},
                              {20240105, 3215, 200},
                              {20240108, 3230, 200},
                              {20240109, 3240, 200}})};
}

TEST(ChainRoll, ALastBarForcesTheRollTheDayBefore) {
  const Chain chain = Build(Expiring(), {});
  ASSERT_EQ(chain.rolls.size(), 2u);
  EXPECT_EQ(chain.rolls[0].day, 20240104);
  EXPECT_EQ(chain.contracts[chain.rolls[0].to].name, "rb2405");
  EXPECT_EQ(chain.rolls[1].day, 20240105);
  EXPECT_EQ(chain.contracts[chain.rolls[1].to].name, "rb2409");
  EXPECT_EQ(ContractOfEachBar(chain),
            (std::vector<std::string>{"rb2401", "rb2401", "rb2401", "rb2405", "rb2409", "rb2409"}));
  // rb2401 expires inside the data; the other two trade on its last day.
  EXPECT_EQ(chain.contracts[0].expiry, 20240105);
  EXPECT_EQ(chain.contracts[1].expiry, 20240108);
  EXPECT_EQ(chain.contracts[2].expiry, 0);
}

TEST(ChainRoll, DaysBeforeExpiryCountsTheChainsTradingDays) {
  ChainRules rules;
  rules.roll = RollRule::kDaysBeforeExpiry;
  rules.days = 2;
  // rb2401's last bar is on 2024-01-05, two trading days after the 3rd; rb2405's on the 8th, two
  // trading days after the 4th.
  const Chain chain = Build(Expiring(), rules);
  ASSERT_EQ(chain.rolls.size(), 2u);
  EXPECT_EQ(chain.rolls[0].day, 20240103);
  EXPECT_EQ(chain.contracts[chain.rolls[0].to].name, "rb2405");
  EXPECT_EQ(chain.rolls[1].day, 20240104);
  EXPECT_EQ(chain.contracts[chain.rolls[1].to].name, "rb2409");
}

// Both contracts trade to the data's end, rb2405 with an expiry given past it, on Thursday
// 2024-01-11: the days after the data count as weekdays, so that the roll three trading days
// before the expiry (at the close of the 8th) is the same with the data cut short.
TEST(ChainRoll, AGivenExpiryPastTheDataCountsWeekdays) {
  std::vector<Day> days = {{20240102, 3000, 100}, {20240103, 3000, 100}, {20240104, 3000, 100},
                           {20240105, 3000, 100}, {20240108, 3000, 100}, {20240109, 3000, 100}};
  ChainRules rules;
  rules.roll = RollRule::kDaysBeforeExpiry;
  rules.days = 3;
  for (const std::int32_t cut : {20240105, 20240108, 20240109}) {
    std::vector<Day> kept;
    for (const Day& day : days) {
      if (day.date <= cut) kept.push_back(day);
    }
    std::vector<ContractBars> contracts = {Contract("rb2405", kept), Contract("rb2409", kept)};
    contracts[0].expiry = 20240111;
    contracts[1].expiry = 20240112;
    const Chain chain = Build(contracts, rules);
    if (cut < 20240108) {
      EXPECT_TRUE(chain.rolls.empty()) << cut;
    } else {
      ASSERT_EQ(chain.rolls.size(), 1u) << cut;
      EXPECT_EQ(chain.rolls[0].day, 20240108) << cut;
    }
  }
}

TEST(ChainAdjust, RatioMultipliesFromTheLatestRollBack) {
  ChainRules rules;
  rules.adjust = Adjustment::kRatio;
  const Chain chain = Build(Expiring(), rules);
  ASSERT_EQ(chain.rolls.size(), 2u);
  const double first = 3110.0 / 3020.0;
  const double second = 3215.0 / 3120.0;
  EXPECT_EQ(chain.rolls[0].adjustment, first);
  EXPECT_EQ(chain.rolls[1].adjustment, second);
  EXPECT_EQ(chain.segments[0].adjustment, second * first);
  EXPECT_EQ(chain.segments[1].adjustment, second);
  EXPECT_EQ(chain.segments[2].adjustment, 1);
  EXPECT_EQ(chain.bars[0].close, 3000 * (second * first));
  EXPECT_EQ(chain.bars[3].close, 3120 * second);
  EXPECT_EQ(chain.bars[4].close, 3230);
}

TEST(ChainAdjust, DifferenceSumsFromTheLatestRollBackAndNoneKeepsThePrices) {
  const Chain difference = Build(Expiring(), {});
  EXPECT_EQ(difference.segments[0].adjustment, (3215.0 - 3120.0) + (3110.0 - 3020.0));
  EXPECT_EQ(Closes(difference), (std::vector<double>{3185, 3195, 3205, 3215, 3230, 3240}));
  ChainRules rules;
  rules.adjust = Adjustment::kNone;
  const Chain none = Build(Expiring(), rules);
  EXPECT_EQ(Closes(none), (std::vector<double>{3000, 3010, 3020, 3120, 3230, 3240}));
  EXPECT_EQ(none.rolls[0].adjustment, 0);
  EXPECT_EQ(none.segments[0].adjustment, 0);
  for (std::size_t i = 0; i < none.bars.size(); ++i)
    EXPECT_EQ(none.bars[i].close, none.own[i].close);
}

TEST(ChainRoll, OneContractIsItsOwnChart) {
  const std::vector<ContractBars> one = {HandOver()[1]};
  const Chain chain = Build(one, {});
  EXPECT_TRUE(chain.rolls.empty());
  ASSERT_EQ(chain.bars.size(), one[0].bars.size());
  for (std::size_t i = 0; i < chain.bars.size(); ++i) {
    EXPECT_EQ(chain.bars[i].close, one[0].bars[i].close);
    EXPECT_EQ(chain.bars[i].openInterest, one[0].bars[i].openInterest);
  }
  EXPECT_TRUE(chain.tradingDays.empty());
}

TEST(ChainRoll, TheOrderOfTheContractsGivenDoesNotMatter) {
  std::vector<ContractBars> contracts = Expiring();
  const Chain first = Build(contracts, {});
  std::swap(contracts[0], contracts[2]);
  const Chain second = Build(contracts, {});
  std::string a;
  std::string b;
  AppendChainBarsCsv(a, first);
  AppendChainBarsCsv(b, second);
  EXPECT_EQ(a, b);
  a.clear();
  b.clear();
  AppendChainRollsCsv(a, first);
  AppendChainRollsCsv(b, second);
  EXPECT_EQ(a, b);
}

TEST(ChainFiles, WriteTheChartAndTheRolls) {
  const Chain chain = Build(Expiring(), {});
  std::string bars;
  AppendChainBarsCsv(bars, chain);
  EXPECT_EQ(bars,
            "date,time,open,high,low,close,volume,open_interest,contract,adjustment\n"
            "20240102,000000,3185,3185,3185,3185,1,500,rb2401,185\n"
            "20240103,000000,3195,3195,3195,3195,1,500,rb2401,185\n"
            "20240104,000000,3205,3205,3205,3205,1,500,rb2401,185\n"
            "20240105,000000,3215,3215,3215,3215,1,100,rb2405,95\n"
            "20240108,000000,3230,3230,3230,3230,1,200,rb2409,0\n"
            "20240109,000000,3240,3240,3240,3240,1,200,rb2409,0\n");
  std::string rolls;
  AppendChainRollsCsv(rolls, chain);
  EXPECT_EQ(rolls,
            "day,from,to,from_close,to_close,adjustment\n"
            "20240104,rb2401,rb2405,3020,3110,90\n"
            "20240105,rb2405,rb2409,3120,3215,95\n");
}

// Night-session bars belong to the next trading day, counted over every contract's stamps: the
// roll at Friday's close comes before Friday night's bars, and rb2401's Friday night belongs to
// Monday, which only rb2405's bars show is a trading day.
TEST(ChainRoll, NightBarsBelongToTheNextTradingDayOfTheWholeChain) {
  auto bar = [](std::int32_t date, std::int32_t time, double close, double interest) {
    BarRecord b;
    b.date = date;
    b.time = time;
    b.open = b.high = b.low = b.close = close;
    b.volume = 1;
    b.openInterest = interest;
    return b;
  };
  ContractBars a = Contract("rb2401", {});
  a.bars = {bar(20240104, 90000, 2999, 100), bar(20240105, 90000, 3000, 100),
            bar(20240105, 145900, 3001, 100), bar(20240105, 210000, 3002, 100),
            bar(20240109, 90000, 3003, 100)};
  ContractBars b = Contract("rb2405", {});
  b.bars = {bar(20240104, 90000, 3099, 50), bar(20240105, 90000, 3100, 50),
            bar(20240105, 145900, 3101, 150), bar(20240108, 90000, 3102, 150),
            bar(20240109, 90000, 3103, 150)};
  Chain chain;
  std::string error;
  ASSERT_TRUE(BuildChain({a, b}, {}, {21 * 60}, &chain, &error)) << error;
  ASSERT_EQ(chain.rolls.size(), 1u);
  EXPECT_EQ(chain.rolls[0].day, 20240105);
  EXPECT_EQ(chain.rolls[0].fromClose, 3001);
  EXPECT_EQ(chain.rolls[0].lastBar, 2u);
  EXPECT_EQ(Closes(chain).back(), 3103);
  EXPECT_EQ(chain.tradingDays,
            (std::vector<std::int32_t>{20240104, 20240105, 20240105, 20240108, 20240109}));

  ChainRules rules;
  rules.roll = RollRule::kDaysBeforeExpiry;
  ASSERT_TRUE(BuildChain({a, b}, rules, {21 * 60}, &chain, &error)) << error;
  // rb2401 leads on the first day and trades to the end: Friday night is Monday's.
  EXPECT_TRUE(chain.rolls.empty());
  EXPECT_EQ(chain.bars[3].time, 210000);
  EXPECT_EQ(chain.tradingDays,
            (std::vector<std::int32_t>{20240104, 20240105, 20240105, 20240108, 20240109}));
}

struct FailureCase {
  const char* name;
  std::vector<ContractBars> contracts;
  ChainRules rules;
  std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ChainFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ChainFailure, SaysWhy) {
  Chain chain;
  std::string error;
  EXPECT_FALSE(BuildChain(GetParam().contracts, GetParam().rules, {}, &chain, &error));
  EXPECT_EQ(error, GetParam().message);
}

ContractBars Old(const std::string& name) {
  ContractBars contract = Contract(name, {{20240103, 3000, 1}});
  contract.source = "old/" + name + ".csv";
  return contract;
}

ChainRules Where(RollRule roll, Adjustment adjust) {
  ChainRules rules;
  rules.roll = roll;
  rules.adjust = adjust;
  rules.contractsWhere = "rb.toml:1: ";
  rules.adjustWhere = "rb.toml:3: ";
  return rules;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChainFailure,
    ::testing::Values(
        FailureCase{
            "NoOpenInterest",
            {Contract("rb2401", {{20240102, 3000, 0}}), Contract("rb2405", {{20240102, 3000, 5}})},
            Where(RollRule::kOpenInterest, Adjustment::kDifference),
            "rb2401.csv:1: contract rb2401 has no open interest, which roll = "
            "\"open-interest\" decides by (roll = \"volume\" or \"days-before-expiry\" "
            "does without it)"},
        FailureCase{"NoVolume",
                    {Contract("rb2401", {{20240102, 3000, 1, 0}})},
                    Where(RollRule::kVolume, Adjustment::kDifference),
                    "rb2401.csv:1: contract rb2401 has no volume, which roll = \"volume\" "
                    "decides by (roll = \"days-before-expiry\" does without it)"},
        FailureCase{
            "TwoProducts",
            {Contract("rb2401", {{20240102, 3000, 1}}), Contract("hc2405", {{20240102, 3000, 1}})},
            Where(RollRule::kOpenInterest, Adjustment::kDifference),
            "rb.toml:1: contracts of two products, hc2405 and rb2401: a chain is one "
            "product's contracts"},
        FailureCase{"TwoFilesOfOneContract",
                    {Contract("rb2401", {{20240102, 3000, 1}}), Old("rb2401")},
                    Where(RollRule::kOpenInterest, Adjustment::kDifference),
                    "rb.toml:1: two files of contract rb2401: rb2401.csv and old/rb2401.csv"},
        FailureCase{"RatioOfANegativeClose",
                    {Contract("CL2005", {{20200417, 20, 30}, {20200420, 18, 30}}),
                     Contract("CL2006", {{20200417, 25, 20}, {20200420, -37, 40}})},
                    Where(RollRule::kOpenInterest, Adjustment::kRatio),
                    "rb.toml:3: adjust = \"ratio\" divides by the closes where the chain rolls, "
                    "and on 2020-04-20 CL2005 closes at 18 and CL2006 at -37: both must be above "
                    "0 (adjust = \"difference\" takes any price)"},
        FailureCase{"NowhereToRoll",
                    {Contract("rb2401", {{20240102, 3000, 9}, {20240103, 3000, 9}}),
                     Contract("rb2405", {{20240105, 3000, 1}})},
                    Where(RollRule::kOpenInterest, Adjustment::kDifference),
                    "rb2401.csv: contract rb2401 ends on 2024-01-03 and no later contract trades "
                    "beside it on its last trading days: the chain has no contract to roll "
                    "into"}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return test.param.name; });

}  // namespace
}  // namespace brindlemoxie::app

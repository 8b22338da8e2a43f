// The lists and ranges a sweep reads, and the order of its combinations.
#include "app/research/sweep_grid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace brindlemoxie::app {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct GoodList {
  const char* text;
  std::vector<double> values;
};

// The quotes make blanks at either end of the text visible in a failure.
void PrintTo(const GoodList& testCase, std::ostream* os) { *os << "'" << testCase.text << "'"; }

class ReadsList : public ::testing::TestWithParam<GoodList> {};

TEST_P(ReadsList, ToTheExactValues) {
  // The 99 must be gone afterwards: a list that is read replaces what was there and is not added
  // to it.
  std::vector<double> values = {99};
  std::string error;
  ASSERT_TRUE(ParseNumberList(GetParam().text, &values, &error)) << error;
  // Exact: a range must give the doubles a user would type, not accumulated sums.
  EXPECT_THAT(values, ElementsAreArray(GetParam().values));
}

// A range counts its steps from the start: 10:60:5 gives (60 - 10) / 5 + 1 = 11 values, while
// 10:22:5 ends at 20 because 25 would pass the stop. In doubles 0.1 + 2 * 0.1 is
// 0.30000000000000004, so 0.1:0.3:0.1 needs more than plain addition to give 0.3.
INSTANTIATE_TEST_SUITE_P(
    Lists, ReadsList,
    ::testing::Values(GoodList{"20", {20}}, GoodList{"5,10,20", {5, 10, 20}},
                      GoodList{"20,5,20", {20, 5, 20}},  // the order written, repeats kept
                      GoodList{" 5 , 10 ", {5, 10}}, GoodList{"+2,-0.5,1e3", {2, -0.5, 1000}},
                      GoodList{"10:60:5", {10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60}},
                      GoodList{"10:22:5", {10, 15, 20}},  // stop not reached: not added
                      GoodList{"7:7:1", {7}},
                      GoodList{"0.1:0.3:0.1", {0.1, 0.2, 0.3}},  // 0.1 + 2 * 0.1 is not 0.3
                      GoodList{"0.5:2:0.25", {0.5, 0.75, 1, 1.25, 1.5, 1.75, 2}},
                      GoodList{"0.7:1.3:0.3", {0.7, 1.0, 1.3}},
                      GoodList{"1e1:3e1:1e1", {10, 20, 30}},
                      GoodList{"5, 1:3:1, 40", {5, 1, 2, 3, 40}},
                      GoodList{" 1 : 2 : 0.5 ", {1, 1.5, 2}}));

struct BadList {
  const char* text;
  const char* message;
};

void PrintTo(const BadList& testCase, std::ostream* os) { *os << "'" << testCase.text << "'"; }

class RefusesList : public ::testing::TestWithParam<BadList> {};

TEST_P(RefusesList, SayingWhy) {
  // Put in beforehand to show that a refused text leaves the caller's values alone, even where
  // good items come before the bad one, as in '10,20,'.
  std::vector<double> values = {99};
  std::string error;
  EXPECT_FALSE(ParseNumberList(GetParam().text, &values, &error));
  EXPECT_EQ(error, GetParam().message);
  EXPECT_THAT(values, ElementsAre(99));
}

// The message quotes the smallest piece that is wrong: '1,2;3' is split at its comma first, so
// '2;3' is named, and '10:nan:1' names 'nan'. What is wrong with a range as a whole quotes the
// whole range. Both ranges refused for size would hold 1000001 values, one above the limit.
INSTANTIATE_TEST_SUITE_P(
    Lists, RefusesList,
    ::testing::Values(
        BadList{"", "no value given"}, BadList{"  ", "no value given"},
        BadList{"10,,20", "an empty item in '10,,20'"},
        BadList{"10,20,", "an empty item in '10,20,'"}, BadList{"ten", "'ten' is not a number"},
        BadList{"10x", "'10x' is not a number"}, BadList{"1,2;3", "'2;3' is not a number"},
        BadList{"+", "'+' is not a number"}, BadList{"1e999", "'1e999' is out of range"},
        BadList{"inf", "'inf' is not a finite number"},
        BadList{"10:nan:1", "'nan' is not a finite number"},
        BadList{"10:60", "'10:60' is not a range start:stop:step"},
        BadList{"1:2:3:4", "'1:2:3:4' is not a range start:stop:step"},
        BadList{"10::5", "'' is not a number"}, BadList{"10:x:5", "'x' is not a number"},
        BadList{"10:60:0", "the step of '10:60:0' must be above 0"},
        BadList{"10:60:-5", "the step of '10:60:-5' must be above 0"},
        BadList{"60:10:5", "'60:10:5' counts down: its start is above its stop"},
        BadList{"1:1000001:1", "'1:1000001:1' holds more than 1000000 values"},
        BadList{"0:1:0.000001", "'0:1:0.000001' holds more than 1000000 values"}));

TEST(FlagList, ReadsTrueAndFalseInOrder) {
  std::vector<bool> values;
  std::string error;
  // The blank after the first comma is dropped, as in a list of numbers.
  ASSERT_TRUE(ParseFlagList("true, false,true", &values, &error)) << error;
  EXPECT_THAT(values, ElementsAre(true, false, true));
}

TEST(FlagList, RefusesAnythingElse) {
  // The words must match exactly: "True" is refused for its capital, and 1 does not count as true.
  const BadList cases[] = {
      {"", "no value given"},
      {"yes", "'yes' is not true or false"},
      {"true,1", "'1' is not true or false"},
      {"True", "'True' is not true or false"},
      {"true,", "an empty item in 'true,'"},
  };
  for (const BadList& testCase : cases) {
    // Differs from an empty list, so a refusal that cleared the values would show.
    std::vector<bool> values = {true};
    std::string error;
    EXPECT_FALSE(ParseFlagList(testCase.text, &values, &error)) << testCase.text;
    EXPECT_EQ(error, testCase.message);
    EXPECT_THAT(values, ElementsAre(true));
  }
}

struct InputCase {
  SweepInput input;
  const char* text;
  const char* message;
};

TEST(SetSweepInput, HoldsEveryValueToTheBoundsOfARun) {
  // The bounds hold for each value after ranges are expanded: -1:1:0.5 is refused at its first
  // value, -1, and "1,0" at its second. A risk must be above 0, so 0.5 is good there, while a
  // length must be at least 1, so 0.5 is not. Errors in the text itself get the same option name
  // in front.
  const InputCase cases[] = {
      {SweepInput::kRiskPercent, "1,0", "--risk-percent: every value must be above 0, not 0"},
      {SweepInput::kRiskPercent, "-1:1:0.5", "--risk-percent: every value must be above 0, not -1"},
      {SweepInput::kAtrLength, "0.5,20", "--atr-length: every value must be at least 1, not 0.5"},
      {SweepInput::kEntryLength, "0:10:5", "--entry-length: every value must be at least 1, not 0"},
      {SweepInput::kFailSafeLength, "55,abc", "--failsafe-length: 'abc' is not a number"},
      {SweepInput::kExitLength, "10:60", "--exit-length: '10:60' is not a range start:stop:step"},
      {SweepInput::kLastTradeFilter, "true,no", "--last-trade-filter: 'no' is not true or false"},
  };
  for (const InputCase& testCase : cases) {
    // A new grid for each case, so that a list wrongly kept from one could not affect the next.
    SweepGrid grid;
    std::string error;
    EXPECT_FALSE(SetSweepInput(testCase.input, testCase.text, &grid, &error)) << testCase.text;
    EXPECT_EQ(error, testCase.message);
    EXPECT_EQ(grid.Combinations(), 1u) << "a refused list leaves the grid alone";
  }
}

// Six different inputs get six different values, so a list stored in another's place shows up as a
// wrong number. One value each makes a single combination, which is number 0.
TEST(SetSweepInput, PutsEachListInItsOwnPlace) {
  SweepGrid grid;
  std::string error;
  ASSERT_TRUE(SetSweepInput(SweepInput::kRiskPercent, "0.5", &grid, &error)) << error;
  ASSERT_TRUE(SetSweepInput(SweepInput::kAtrLength, "14", &grid, &error)) << error;
  ASSERT_TRUE(SetSweepInput(SweepInput::kEntryLength, "30", &grid, &error)) << error;
  ASSERT_TRUE(SetSweepInput(SweepInput::kFailSafeLength, "70", &grid, &error)) << error;
  ASSERT_TRUE(SetSweepInput(SweepInput::kExitLength, "8", &grid, &error)) << error;
  ASSERT_TRUE(SetSweepInput(SweepInput::kLastTradeFilter, "false", &grid, &error)) << error;
  const SystemInputs inputs = grid.At(0);
  EXPECT_EQ(inputs.RiskPercent, 0.5);
  EXPECT_EQ(inputs.AtrLength, 14);
  EXPECT_EQ(inputs.EntryLength, 30);
  EXPECT_EQ(inputs.FailSafeLength, 70);
  EXPECT_EQ(inputs.ExitLength, 8);
  // An input that was not given would not equal false, so this also shows that the flag was set.
  EXPECT_EQ(inputs.LastTradeFilter, false);
}

TEST(SweepGrid, RunsTheCombinationsWithTheLastInputFastest) {
  SweepGrid grid;
  grid.AtrLength = {10, 20};
  grid.ExitLength = {5, 10, 20};
  grid.LastTradeFilter = {true, false};
  // The product of the lists' sizes, 2 * 3 * 2; the three empty lists do not make it 0.
  ASSERT_EQ(grid.Combinations(), 12u);
  std::vector<std::string> seen;
  for (std::uint64_t i = 0; i < grid.Combinations(); ++i) {
    // The index is read like a number whose last digit is the last input. For i = 7 the remainder
    // by 2 is 1, giving false; 7 / 2 = 3 leaves 0 by 3, giving exit length 5; the 1 that remains
    // gives ATR length 20. That is "20/5/f".
    const SystemInputs inputs = grid.At(i);
    // Lists not given stay out, so the module takes its defaults for them.
    EXPECT_FALSE(inputs.RiskPercent || inputs.EntryLength || inputs.FailSafeLength);
    // Cast to int because to_string of a double would write "10.000000".
    seen.push_back(std::to_string(static_cast<int>(*inputs.AtrLength)) + "/" +
                   std::to_string(static_cast<int>(*inputs.ExitLength)) + "/" +
                   (*inputs.LastTradeFilter ? "t" : "f"));
  }
  EXPECT_THAT(seen, ElementsAre("10/5/t", "10/5/f", "10/10/t", "10/10/f", "10/20/t", "10/20/f",
                                "20/5/t", "20/5/f", "20/10/t", "20/10/f", "20/20/t", "20/20/f"));
}

TEST(SweepGrid, WithoutListsIsOneRunThatHandsOverNoInputs) {
  const SweepGrid grid;
  // An empty list counts as a factor of 1, so a grid with nothing set still has a combination 0 to
  // run.
  EXPECT_EQ(grid.Combinations(), 1u);
  EXPECT_FALSE(grid.At(0).AnyGiven());
}

TEST(SweepGrid, CountsPastTheLimitWithoutOverflowing) {
  SweepGrid grid;
  // Repeated values count as combinations of their own, so a thousand equal ones are enough to
  // reach the size: 1000 * 1000 is exactly the limit.
  grid.EntryLength.assign(1000, 20);
  grid.ExitLength.assign(1000, 10);
  EXPECT_EQ(grid.Combinations(), kMaxSweepCombinations);
  grid.LastTradeFilter = {true, false};
  // The true product is twice the limit, but the count stops at one above it. A caller can tell
  // that there are too many but not how many.
  EXPECT_EQ(grid.Combinations(), kMaxSweepCombinations + 1);
  // With these lists the product would be 2 * 1000^5. The answer must stay at one above the limit
  // and not grow with the lists.
  grid.AtrLength.assign(1000, 20);
  grid.FailSafeLength.assign(1000, 55);
  grid.RiskPercent.assign(1000, 1);
  EXPECT_EQ(grid.Combinations(), kMaxSweepCombinations + 1);
}

}  // namespace
}  // namespace brindlemoxie::app

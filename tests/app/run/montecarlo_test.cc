// Monte Carlo's generator on published and fixed vectors, its percentiles counted by hand, and
// the same bytes on any number of threads. Built for Windows too, where the digest below must
// come out the same.
#include "app/run/montecarlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/base/sha256.h"

namespace brindlemoxie::app {
namespace {

// The vectors its authors give: SplitMix64 from 1234567, xoshiro256** from the state 1, 2, 3, 4.
TEST(Generator, PublishedVectors) {
  SplitMix64 split(1234567);
  for (const std::uint64_t expected :
       {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
        4593380528125082431ULL, 16408922859458223821ULL}) {
    EXPECT_EQ(split.Next(), expected);
  }
  Xoshiro256 xoshiro(1, 2, 3, 4);
  for (const std::uint64_t expected : {11520ULL, 0ULL, 1509978240ULL, 1215971899390074240ULL}) {
    EXPECT_EQ(xoshiro.Next(), expected);
  }
}

// Fixed vectors of the project's own seeding and of draws below n, one n dividing 2^64 into
// uneven parts so that about half the draws are thrown away.
TEST(Generator, PathsAndIndexes) {
  Xoshiro256 path = Xoshiro256::ForPath(7, 3);
  for (const std::uint64_t expected :
       {7488670927944530612ULL, 4767530230351667997ULL, 14771549508072787987ULL}) {
    EXPECT_EQ(path.Next(), expected);
  }
  Xoshiro256 tens = Xoshiro256::ForPath(7, 0);
  for (const std::uint64_t expected : {7u, 1u, 4u, 3u, 4u, 4u, 3u, 2u, 7u, 5u}) {
    EXPECT_EQ(tens.Below(10), expected);
  }
  Xoshiro256 halves = Xoshiro256::ForPath(7, 0);
  for (const std::uint64_t expected : {8872480371313529812ULL, 8049275048826826685ULL,
                                       2140682515646526633ULL, 4109899439030829248ULL}) {
    EXPECT_EQ(halves.Below((1ULL << 63) + 1), expected);
  }
}

TEST(NearestRank, RanksOfTenAndOfOne) {
  const std::vector<double> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::pair<int, double> cases[] = {{5, 1}, {25, 3}, {50, 5}, {75, 8}, {95, 10}};
  for (const auto& [percent, expected] : cases) EXPECT_EQ(NearestRank(ten, percent), expected);
  const std::vector<double> one = {42};
  EXPECT_EQ(NearestRank(one, 5), 42);
  EXPECT_EQ(NearestRank(one, 95), 42);
}

// Capital 100, trades +10, -20, +40, seed 7. The draws of the six paths:
//   0: 40 -20 10  -> 140 120 130    3: 40 10 -20  -> 140 150 130
//   1: 40 40 -20  -> 140 180 160    4: 10 40 40   -> 110 150 190
//   2: -20 ×3     ->  80  60  40    5: 40 40 10   -> 140 180 190
TEST(MonteCarlo, TradesCountedByHand) {
  const std::vector<double> profits = {10, -20, 40};
  MonteCarloSettings settings;
  settings.paths = 6;
  settings.seed = 7;
  const std::vector<MonteCarloPath> paths = RunMonteCarlo(100, profits, settings);
  const double finals[] = {130, 160, 40, 130, 190, 190};
  const double drawdowns[] = {20.0 / 140, 20.0 / 180, 0.6, 20.0 / 150, 0, 0};
  const std::int64_t longest[] = {2, 1, 3, 1, 0, 0};
  ASSERT_EQ(paths.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(paths[k].finalEquity, finals[k]) << k;
    EXPECT_EQ(*paths[k].maxDrawdown, drawdowns[k]) << k;
    EXPECT_EQ(paths[k].longestDrawdown, longest[k]) << k;
  }
  const MonteCarloSummary summary = Summarise(paths, 0.1);
  // Sorted finals 40 130 130 160 190 190: ranks 1, 2, 3, 5, 6.
  EXPECT_EQ(summary.finalEquity.p5, 40);
  EXPECT_EQ(summary.finalEquity.p25, 130);
  EXPECT_EQ(summary.finalEquity.p50, 130);
  EXPECT_EQ(summary.finalEquity.p75, 190);
  EXPECT_EQ(summary.finalEquity.p95, 190);
  EXPECT_EQ(summary.maxDrawdown->p25, 0);
  EXPECT_EQ(summary.maxDrawdown->p50, 20.0 / 180);
  EXPECT_EQ(summary.maxDrawdown->p75, 20.0 / 140);
  EXPECT_EQ(summary.maxDrawdown->p95, 0.6);
  EXPECT_EQ(summary.longestDrawdown.p50, 1);
  EXPECT_EQ(summary.longestDrawdown.p95, 3);
  EXPECT_EQ(summary.reaching25, 1.0 / 6);
  EXPECT_EQ(summary.reaching50, 1.0 / 6);
  EXPECT_EQ(summary.reachingLevel, 4.0 / 6);
}

// The fan over the same six paths: every step of three, each path's equity as drawn above.
TEST(MonteCarlo, FanFollowsThePathsStepByStep) {
  const std::vector<double> profits = {10, -20, 40};
  MonteCarloSettings settings;
  settings.paths = 6;
  settings.seed = 7;
  FanShape shape;
  shape.samples = 2;
  const MonteCarloFan fan = FanOf(100, profits, settings, shape);
  EXPECT_EQ(fan.paths, 6u);
  EXPECT_EQ(fan.steps, (std::vector<std::size_t>{0, 1, 2, 3}));
  ASSERT_EQ(fan.samples.size(), 2u);
  EXPECT_EQ(fan.samples[0], (std::vector<double>{100, 140, 120, 130}));
  EXPECT_EQ(fan.samples[1], (std::vector<double>{100, 140, 180, 160}));
  EXPECT_EQ(fan.own, (std::vector<double>{100, 110, 90, 130}));
  ASSERT_EQ(fan.bands.size(), 4u);
  EXPECT_EQ(fan.bands[0].p5, 100);
  EXPECT_EQ(fan.bands[0].p95, 100);
  // Step 1: 140 140 80 140 110 140; step 3 the finals.
  EXPECT_EQ(fan.bands[1].p5, 80);
  EXPECT_EQ(fan.bands[1].p25, 110);
  EXPECT_EQ(fan.bands[1].p50, 140);
  const Percentiles finals = Summarise(RunMonteCarlo(100, profits, settings), 0.3).finalEquity;
  EXPECT_EQ(fan.bands[3].p5, finals.p5);
  EXPECT_EQ(fan.bands[3].p50, finals.p50);
  EXPECT_EQ(fan.bands[3].p95, finals.p95);
  // Of a thousand steps, two hundred and one points, the last the last step.
  const std::vector<double> many(1000, 1.0);
  const MonteCarloFan wide = FanOf(100, many, settings);
  ASSERT_EQ(wide.steps.size(), 201u);
  EXPECT_EQ(wide.steps[1], 5u);
  EXPECT_EQ(wide.steps.back(), 1000u);
  EXPECT_EQ(wide.own.back(), 1100);
}

// Blocks of 2 of three days: a block starts on day 0 or 1, the last one is cut to the length.
TEST(MonteCarlo, DayBlocksStayInsideTheDays) {
  const std::vector<double> returns = {1, -0.5, 0};
  MonteCarloSettings settings;
  settings.method = MonteCarloMethod::kDays;
  settings.block = 2;
  settings.paths = 200;
  const std::vector<MonteCarloPath> paths = RunMonteCarlo(100, returns, settings);
  for (const MonteCarloPath& path : paths) {
    // Two blocks of 1 -0.5 or -0.5 0, the second cut to its first day.
    const double possible[] = {100, 50, 200, 25};
    EXPECT_NE(std::find(std::begin(possible), std::end(possible), path.finalEquity),
              std::end(possible))
        << path.finalEquity;
  }
}

// The same paths, to the byte, on one thread or many; and the same bytes on every system.
TEST(MonteCarlo, SameBytesWhateverTheThreads) {
  std::vector<double> profits;
  for (int i = 0; i < 200; ++i) profits.push_back((i % 7 - 3) * 1234.5 + i * 0.01);
  std::string first;
  for (const unsigned threads : {1u, 3u, 8u}) {
    MonteCarloSettings settings;
    settings.paths = 1000;
    settings.seed = 20240101;
    settings.threads = threads;
    const std::string csv = MonteCarloCsv(RunMonteCarlo(1000000, profits, settings));
    if (first.empty()) first = csv;
    EXPECT_EQ(csv, first) << threads << " threads";
  }
  EXPECT_EQ(Sha256Hex(first), "bbf9a2a805b614118198cc151b956302b59f85e8eac5c4750f8ffec0bff18e31");
}

}  // namespace
}  // namespace brindlemoxie::app

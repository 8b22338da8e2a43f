// The host clock behind CurrentDate and CurrentTime, in its three modes.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <vector>

#include "hostlib/host.h"
#include "tests/hostlib/host_fixture.h"

namespace brindlemoxie::host {
namespace {

// Reads the host's date as YYYYMMDD and its time as HHMMSS over a million, under a fixed, a bar
// and a wall clock. The two bars differ in both stamps, 09:30:05 and midnight, so a clock that
// follows the bar can be told from one that does not.
std::vector<BarRecord> TwoBars() {
  BarRecord first = DayBar(20240102, 1, 1, 1, 1);
  first.time = 93005;
  BarRecord second = DayBar(20240103, 1, 1, 1, 1);
  second.time = 0;
  return {first, second};
}

TEST(ClockTest, FixedIsTheConfiguredMomentOnEveryBar) {
  HostConfig config;
  config.clock = ClockMode::kFixed;
  config.fixedDate = 20000101;
  config.fixedTime = 85930;
  TestHost host(TwoBars(), config);
  for (const std::int32_t bar : {0, 1}) {
    EXPECT_EQ(host.At(bar).funcs().CurrentDate(), 20000101);
    EXPECT_EQ(host.funcs().CurrentTime(), 85930 / 1000000.0);
    // 85930 / 1000000.0 rounds to the double nearest 0.08593, so the quotient and the literal both
    // compare equal exactly.
    EXPECT_EQ(host.funcs().CurrentTime(), 0.08593);
  }
}

TEST(ClockTest, BarIsTheMomentOfTheBarBeingRun) {
  TestHost host(TwoBars());  // the bar's clock is the default
  EXPECT_EQ(host.At(0).funcs().CurrentDate(), 20240102);
  EXPECT_EQ(host.funcs().CurrentTime(), 0.093005);
  EXPECT_EQ(host.funcs().CurrentTime(), host.funcs().Time());
  EXPECT_EQ(host.At(1).funcs().CurrentDate(), 20240103);
  EXPECT_EQ(host.funcs().CurrentTime(), 0);
}

std::int32_t LocalDate() {
  const time_t now = time(nullptr);
  tm local{};
#if defined(_WIN32)
  // The Windows function takes the result first and the time second, the reverse of localtime_r.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900 and tm_mon from 0: 124, 0 and 2 give 20240102.
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

TEST(ClockTest, WallIsTheMachinesLocalDateAndTime) {
  HostConfig config;
  config.clock = ClockMode::kWall;
  TestHost host(TwoBars(), config);
  // The date is taken on both sides of the host's reading, so the test still holds when midnight
  // passes in between.
  const std::int32_t before = LocalDate();
  const std::int32_t date = host.At(0).funcs().CurrentDate();
  const double timeOfDay = host.funcs().CurrentTime();
  const std::int32_t after = LocalDate();
  EXPECT_GE(date, before);
  EXPECT_LE(date, after);
  EXPECT_GE(timeOfDay, 0);
  EXPECT_LE(timeOfDay, 0.235959);
  // Whole seconds: HHMMSS over a million, with minutes and seconds below 60.
  const auto hhmmss = static_cast<std::int32_t>(timeOfDay * 1000000.0 + 0.5);
  EXPECT_EQ(hhmmss / 1000000.0, timeOfDay);
  EXPECT_LT(hhmmss % 100, 60);
  // Dividing by 100 drops the seconds: 93005 becomes 930, whose last two digits are the 30
  // minutes.
  EXPECT_LT(hhmmss / 100 % 100, 60);
}

}  // namespace
}  // namespace brindlemoxie::host

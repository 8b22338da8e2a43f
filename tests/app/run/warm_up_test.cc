// The system's first trade under the host's warm-up, on a market that breaks out upwards on
// every bar, so that the system sends a Buy on every bar from its second while it is flat.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/run/backtest.h"
#include "app/run/module_loader.h"
#include "hostlib/host.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

// Daily bars 1 higher each day: open 100 + i, high 0.5 above, low 0.5 below.
std::vector<BarRecord> RisingBars(int count) {
  std::vector<BarRecord> bars;
  for (int i = 0; i < count; ++i) {
    const double open = 100 + i;
    const std::int32_t date = 20240000 + (1 + i / 28) * 100 + 1 + i % 28;
    bars.push_back({date, 0, open, open + 0.5, open - 0.5, open + 0.25, 1000, 0});
  }
  return bars;
}

struct Case {
  const char* name;
  SystemInputs inputs;
  std::int32_t warmUp;
  std::int32_t firstFill;    // the bar of the first filled order
  std::size_t refusedFirst;  // orders refused for the warm-up before it
};

// With the default lengths the fail-safe channel of 55 bars over the previous bar reaches 54
// bars before the first: one Buy (the filter keeps the entry channel shut) refused on each of
// bars 1 to 53. With channels of 3, 5 and 2 bars and no filter the reach is 4 (the fail-safe
// channel again): bars 1 to 3, two Buys each. A fixed warm-up of 10 holds the short channels
// back until bar 10.
const SystemInputs kShort = {1, 3, 3, 5, 2, false};
const Case kCases[] = {
    {"auto_default_lengths", {}, host::kWarmUpAuto, 54, 53},
    {"auto_short_lengths", kShort, host::kWarmUpAuto, 4, 6},
    {"fixed", kShort, 10, 10, 18},
    {"none", kShort, 0, 1, 0},
};

class WarmUp : public ::testing::TestWithParam<Case> {};

TEST_P(WarmUp, HoldsTheFirstTradeBackUntilTheChannelsAreWhole) {
  const Case& c = GetParam();
  std::string error;
  const std::unique_ptr<Module> module = Module::Load(testing::RealModulePath(), &error);
  ASSERT_NE(module, nullptr) << error;
  RunSettings settings;
  settings.host.barType = 3;
  settings.host.warmUp = c.warmUp;
  settings.inputs = c.inputs;
  host::RecordingEvents events;
  Backtest(*module, RisingBars(80), settings, &events).Run();

  std::size_t refused = 0;
  for (const host::OrderRecord& order : events.orders) {
    if (order.filled) {
      EXPECT_EQ(order.bar, c.firstFill);
      break;
    }
    EXPECT_EQ(order.reason, "warm-up") << "bar " << order.bar;
    EXPECT_EQ(order.op, host::OrderOp::kBuy);
    ++refused;
  }
  EXPECT_EQ(refused, c.refusedFirst);
  EXPECT_FALSE(events.orders.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WarmUp, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace brindlemoxie::app

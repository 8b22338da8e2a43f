// The plain loop of the rules is a yardstick only if it trades as the module does.
#include "bench/plain_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/data/bar_import.h"
#include "app/run/backtest.h"
#include "app/run/module_loader.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::bench {
namespace {

// Runs the bars of one sample file through two engines, the loaded module under app::Backtest and
// RunPlainRules on a bare HostState, and requires the same orders from both. Each table row gives
// the strategy inputs and the host settings. Both runs take their host configuration from one
// RunSettings but record into separate RecordingEvents, which are then compared order by order and
// at the final equity.
struct Case {
  const char* name;
  PlainInputs inputs;
  host::FillMode fill;
  double commissionRate;
  std::int32_t slippageTicks;
  bool marginCheck;
};

// The defaults (fills, gaps and margin refusals); short channels that trade often, without
// the filter; fills at checkout with costs; pyramids that the account never refuses.
const Case kCases[] = {
    {"defaults", {}, host::FillMode::kImmediate, 0, 0, true},
    {"short_channels", {2, 5, 7, 13, 3, false}, host::FillMode::kImmediate, 0, 0, true},
    {"checkout_costs", {1, 14, 20, 55, 10, false}, host::FillMode::kCheckout, 0.0003, 2, true},
    {"no_margin_check", {3, 20, 10, 30, 5, false}, host::FillMode::kImmediate, 0, 0, false},
};

class PlainRules : public ::testing::TestWithParam<Case> {};

TEST_P(PlainRules, SendsTheModulesOrdersOnTheSample) {
  const Case& c = GetParam();
  app::ImportedBars imported;
  std::string error;
  ASSERT_TRUE(app::ImportBars(app::testing::SourceDir() + "/data/sample.csv", &imported, &error))
      << error;
  const std::unique_ptr<app::Module> module =
      app::Module::Load(app::testing::RealModulePath(), &error);
  ASSERT_NE(module, nullptr) << error;

  app::RunSettings settings;
  // A fixed clock gives the same date and time on every bar, so neither run depends on when the
  // test is started.
  settings.host.clock = host::ClockMode::kFixed;
  settings.host.fixedDate = 20000101;
  settings.host.fixedTime = 233000;
  settings.host.barType = app::InferBarType(imported.bars);
  settings.host.fill = c.fill;
  settings.host.instrument.commissionRate = c.commissionRate;
  settings.host.slippageTicks = c.slippageTicks;
  settings.host.marginCheck = c.marginCheck;
  // The values go in by position, without names, so their order has to stay the one the module
  // reads its inputs in.
  settings.inputs = {c.inputs.RiskPercent,    c.inputs.AtrLength,  c.inputs.EntryLength,
                     c.inputs.FailSafeLength, c.inputs.ExitLength, c.inputs.LastTradeFilter};
  host::RecordingEvents real;
  app::Backtest(*module, imported.bars, settings, &real).Run();

  std::vector<StreamRecord> streams(1);
  streams[0].bars = imported.bars;
  host::RecordingEvents plain;
  host::HostState state(settings.host, &plain);
  RunPlainRules(streams, c.inputs, state);

  // Two empty or nearly empty order lists would agree without proving anything, so more than 20
  // orders are required.
  ASSERT_GT(real.orders.size(), 20u);
  // The loop indexes plain.orders by the length of real.orders, so unequal lengths must end the
  // test here.
  ASSERT_EQ(plain.orders.size(), real.orders.size());
  for (std::size_t i = 0; i < real.orders.size(); ++i) {
    const host::OrderRecord& want = real.orders[i];
    const host::OrderRecord& got = plain.orders[i];
    SCOPED_TRACE("order " + std::to_string(i) + " on bar " + std::to_string(want.bar));
    // ASSERT stops at the first differing order, which the trace names. Prices are compared
    // exactly, with no tolerance, so both engines must reach identical doubles.
    ASSERT_EQ(got.bar, want.bar);
    ASSERT_EQ(got.op, want.op);
    ASSERT_EQ(got.lots, want.lots);
    ASSERT_EQ(got.price, want.price);
    ASSERT_EQ(got.filled, want.filled);
    ASSERT_EQ(got.fillPrice, want.fillPrice);
    ASSERT_EQ(got.reason, want.reason);
  }
  ASSERT_EQ(plain.equity.size(), real.equity.size());
  EXPECT_EQ(plain.equity.back().equity, real.equity.back().equity);
}

// The row's name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlainRules, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace brindlemoxie::bench

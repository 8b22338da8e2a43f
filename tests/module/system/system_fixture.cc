/*
 * Turns a hand-written scenario into a data block, runs the trading rules over it with a simulated
 * host attached, and sorts the recorded orders and commentary by bar. The SystemRun constructor
 * does the whole run, so its results can be read as soon as it exists. The mirroring helpers turn
 * input bars and expected output about the same axis, and ExpectBars joins the two halves: it runs
 * the turned scenario and compares each bar with the turned expectation.
 */
#include "tests/module/system/system_fixture.h"

#include <gmock/gmock.h>

#include <charconv>
#include <iomanip>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "module/series/series_key.h"
#include "module/system/run_system.h"

namespace brindlemoxie::system_test {
namespace {

// A whole number of price steps, so a price on the grid of step 1 stays on it when mirrored. It is
// also twice the centre of kBase, which therefore mirrors onto itself: high 200 - 98 = 102, low
// 200 - 102 = 98.
constexpr double kMirrorAxis = 200;

// Swaps the side but keeps an opening order opening and a closing order closing.
host::OrderOp Opposite(host::OrderOp op) {
  switch (op) {
    case host::OrderOp::kBuy:
      return host::OrderOp::kSellShort;
    case host::OrderOp::kSellShort:
      return host::OrderOp::kBuy;
    case host::OrderOp::kSell:
      return host::OrderOp::kBuyToCover;
    case host::OrderOp::kBuyToCover:
      return host::OrderOp::kSell;
  }
  return op;
}

// The whole text must parse as one number. The result is the shortest fixed notation that reads
// back exactly, so "98" becomes "102" without trailing zeros and can be compared as text. The
// buffer suits ordinary prices only; the invalid marker needs over 300 digits, so callers keep it
// out.
std::string ReflectedText(std::string_view text) {
  double value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) {
    ADD_FAILURE() << "not a plain number in an expected line: " << text;
    return std::string(text);
  }
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, kMirrorAxis - value, std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

// The label keeps its '=', and a line without one comes back whole with an empty value. Both parts
// are views into the line, which must outlive them.
std::pair<std::string_view, std::string_view> SplitLine(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {line, {}};
  return {line.substr(0, equals + 1), line.substr(equals + 1)};
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup when a match fails. With 17 digits, two
// prices that differ as doubles also print differently.
void PrintTo(const Order& order, std::ostream* os) {
  *os << host::OrderOpName(order.op) << "(" << order.lots << ", " << std::setprecision(17)
      << order.price << ")";
}

Order BuyAt(double lots, double price) { return {host::OrderOp::kBuy, lots, price}; }
Order SellShortAt(double lots, double price) { return {host::OrderOp::kSellShort, lots, price}; }
// Closing orders are expected with 0 lots, and Order compares lots exactly, so the recorded order
// must carry 0 too.
Order SellAt(double price) { return {host::OrderOp::kSell, 0, price}; }
Order BuyToCoverAt(double price) { return {host::OrderOp::kBuyToCover, 0, price}; }

SystemInputs SmallInputs() {
  SystemInputs inputs;
  inputs.RiskPercent = 0.01;
  inputs.AtrLength = 3;
  inputs.EntryLength = 3;
  inputs.FailSafeLength = 5;
  inputs.ExitLength = 2;
  inputs.LastTradeFilter = true;
  return inputs;
}

host::HostConfig SmallAccount() {
  host::HostConfig config;
  config.instrument.exchangeName.clear();
  config.instrument.minMove = 1;
  config.instrument.priceScale = 1;
  config.instrument.contractUnit = 1;
  config.instrument.bigPointValue = 1;
  config.instrument.commissionPerLot = 0;
  config.instrument.commissionRate = 0;
  // With RiskPercent 0.01 the budget per unit is 10, so on kBase bars with an N of 4 a unit is
  // IntPart(2.5) = 2 lots.
  config.initialCapital = 100'000;
  config.clock = host::ClockMode::kFixed;
  config.fixedDate = 20200101;
  config.fixedTime = 120000;
  config.fill = host::FillMode::kImmediate;
  config.slippageTicks = 0;
  config.marginCheck = false;
  config.barType = 3;
  // The rules' own tests watch the system from its first bars on.
  config.warmUp = 0;
  return config;
}

// Months are cut to 28 days so that every date exists: bar 27 is 20240128 and bar 28 is 20240201.
// Dates stay valid up to bar 335, which is 20241228.
std::int32_t BarDate(std::size_t i) {
  const auto month = static_cast<std::int32_t>(1 + i / 28);
  const auto day = static_cast<std::int32_t>(1 + i % 28);
  return 2024'00'00 + month * 100 + day;
}

void GuardedEvents::OnOrder(const host::OrderRecord& order) {
  RecordingEvents::OnOrder(order);
  // Counted after recording and over all runs of the block, so order 20,001 is the one that
  // throws.
  if (orders.size() > kMaxOrders) throw std::length_error("runaway orders on one chart");
}

SystemRun::SystemRun(const Scenario& scenario)
    : scenario_(scenario), streams_(1), state_(scenario.config, &events_) {
  std::vector<BarRecord>& records = streams_.front().bars;
  for (std::size_t i = 0; i < scenario_.bars.size(); ++i) {
    const Bar& bar = scenario_.bars[i];
    BarRecord record;
    record.date = BarDate(i);
    record.time = scenario_.barTime;
    record.open = bar.open;
    record.high = bar.high;
    record.low = bar.low;
    record.close = bar.close;
    record.volume = 1000;
    records.push_back(record);
  }
  block_.streams = &streams_;
  const SystemInputs& inputs = scenario_.inputs;
  // Same order as the arguments of the direct RunSystem call in Run, with the flag last; keep the
  // two in step.
  const double numbers[] = {inputs.RiskPercent, inputs.AtrLength, inputs.EntryLength,
                            inputs.FailSafeLength, inputs.ExitLength};
  for (const double number : numbers) {
    ParamRecord param;
    param.numericValue = number;
    block_.params.push_back(param);
  }
  ParamRecord flag;
  flag.boolValue = inputs.LastTradeFilter;
  block_.params.push_back(flag);
  state_.marketPositionOverride = scenario_.marketPositionOverride;
  // The streams, parameters and position override are all in place before the host is attached and
  // the first bar runs.
  state_.AttachTo(&block_);
  Run();
}

void SystemRun::RunAgain() { Run(); }

void SystemRun::Run() {
  if (scenario_.prefix.empty()) {
    RunBars(&block_, &RunSystem);
    return;
  }
  CSystemFuncs funcs(&block_);
  const SeriesKey prefix(scenario_.prefix);
  const SystemInputs& in = scenario_.inputs;
  const auto barCount = static_cast<std::int32_t>(scenario_.bars.size());
  // Stops with currentBar on the last bar, not past it, so a second run repeats just that bar:
  // after 7 bars it starts again at 6.
  for (std::int32_t bar = block_.currentBar; bar < barCount; ++bar) {
    block_.currentBar = bar;
    RunSystem(&funcs, prefix, in.RiskPercent, in.AtrLength, in.EntryLength, in.FailSafeLength,
              in.ExitLength, in.LastTradeFilter);
    funcs.BarCheckout();
  }
}

std::vector<BarOutput> SystemRun::Bars() const {
  std::vector<BarOutput> bars(scenario_.bars.size());
  for (const host::OrderRecord& order : events_.orders) {
    if (order.bar < 0 || static_cast<std::size_t>(order.bar) >= bars.size()) {
      ADD_FAILURE() << "order on bar " << order.bar << ", outside the chart";
      continue;
    }
    bars[static_cast<std::size_t>(order.bar)].orders.push_back({order.op, order.lots, order.price});
  }
  for (const host::RecordingEvents::Comment& comment : events_.commentary) {
    if (comment.bar < 0 || static_cast<std::size_t>(comment.bar) >= bars.size()) {
      ADD_FAILURE() << "commentary on bar " << comment.bar << ", outside the chart";
      continue;
    }
    bars[static_cast<std::size_t>(comment.bar)].commentary.push_back(comment.text);
  }
  return bars;
}

std::string OrientationName(Orientation orientation) {
  return orientation == Orientation::kAsWritten ? "AsWritten" : "Mirrored";
}

Bar Turned(const Bar& bar, Orientation orientation) {
  if (orientation == Orientation::kAsWritten) return bar;
  // High and low trade places, since the highest price mirrors to the lowest: {101, 104, 100, 103}
  // becomes {99, 100, 96, 97}.
  return {kMirrorAxis - bar.open, kMirrorAxis - bar.low, kMirrorAxis - bar.high,
          kMirrorAxis - bar.close};
}

Scenario Turned(Scenario scenario, Orientation orientation) {
  // Bars alone are turned; inputs, host settings and a market position override stay as given.
  for (Bar& bar : scenario.bars) bar = Turned(bar, orientation);
  return scenario;
}

std::vector<Order> Turned(const std::vector<Order>& orders, Orientation orientation) {
  if (orientation == Orientation::kAsWritten) return orders;
  std::vector<Order> turned;
  for (const Order& order : orders) {
    // Lots and sequence are kept: Buy 2 at 103 becomes SellShort 2 at 97.
    turned.push_back({Opposite(order.op), order.lots, kMirrorAxis - order.price});
  }
  return turned;
}

std::vector<std::string> Turned(const std::vector<std::string>& lines, Orientation orientation) {
  if (orientation == Orientation::kAsWritten) return lines;
  std::vector<std::string> turned;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto [label, value] = SplitLine(lines[i]);
    // The pair is handled together because each new value comes from the other line: 104 and 98
    // become high 102 and low 96. The extra step of i skips the second line, already used.
    if (label == "fsDonchianHi=" && i + 1 < lines.size() &&
        SplitLine(lines[i + 1]).first == "fsDonchianLo=") {
      turned.push_back("fsDonchianHi=" + ReflectedText(SplitLine(lines[i + 1]).second));
      turned.push_back("fsDonchianLo=" + ReflectedText(value));
      ++i;
    } else if (label == "ExitLowestPrice=") {
      turned.push_back("ExitHighestPrice=" + ReflectedText(value));
    } else if (label == "ExitHighestPrice=") {
      // The invalid marker means no entry price on either side, so that line falls through
      // unchanged.
      turned.push_back("ExitLowestPrice=" + ReflectedText(value));
    } else if (label == "preEntryPrice=" && value != kInvalidText) {
      turned.push_back("preEntryPrice=" + ReflectedText(value));
    } else {
      turned.push_back(lines[i]);
    }
  }
  return turned;
}

void ExpectBars(const Scenario& scenario, const std::vector<Expected>& expected,
                Orientation orientation) {
  const SystemRun run(Turned(scenario, orientation));
  const std::vector<BarOutput> bars = run.Bars();
  // Points into `expected`, one slot per bar, so a later entry for the same bar replaces an
  // earlier one. Null marks a bar that must send no order and whose commentary goes unchecked.
  std::vector<const Expected*> byBar(bars.size(), nullptr);
  for (const Expected& want : expected) {
    ASSERT_GE(want.bar, 0);
    ASSERT_LT(static_cast<std::size_t>(want.bar), bars.size());
    byBar[static_cast<std::size_t>(want.bar)] = &want;
  }
  for (std::size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE("bar " + std::to_string(i) + ", " + OrientationName(orientation));
    const Expected* want = byBar[i];
    const std::vector<Order> orders =
        want != nullptr ? Turned(want->orders, orientation) : std::vector<Order>{};
    EXPECT_THAT(bars[i].orders, ::testing::ElementsAreArray(orders));
    if (want != nullptr && want->commentary.has_value()) {
      EXPECT_THAT(bars[i].commentary,
                  ::testing::ElementsAreArray(Turned(*want->commentary, orientation)));
    }
  }
}

}  // namespace brindlemoxie::system_test

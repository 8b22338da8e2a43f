// Hand-made charts for the trading rules: bars in, orders and commentary per bar out.
//
// A scenario is a list of bars plus the inputs and the simulated host's settings. The defaults
// keep every number small enough to reckon by hand: price step 1, one unit and one point value
// per lot, and a budget of 100,000 x 0.01 / 100 = 10 per unit, so that
//   UnitSize = IntPart(10 / N[1])
// while flat. Open profit moves the budget by a ten-thousandth of itself, which never matters
// as long as 10 / N[1] keeps clear of a whole number.
//
// Most scenarios are written for the long side and run twice: as written, and mirrored about
// the price 200, where every price p becomes 200 - p, highs and lows swap, and the expected
// orders and commentary are mirrored the same way. One table so covers both sides.
#ifndef BRINDLEMOXIE_TESTS_MODULE_SYSTEM_SYSTEM_FIXTURE_H_
#define BRINDLEMOXIE_TESTS_MODULE_SYSTEM_SYSTEM_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "hostlib/host.h"
#include "module/entry/bar_loop.h"

namespace brindlemoxie::system_test {

struct Bar {
  double open;
  double high;
  double low;
  double close;
};

// Range 98..102 around 100: a chart of these has a true range, and so an N, of 4.
inline constexpr Bar kBase{100, 102, 98, 100};

// InvalidNumeric, the largest double, as the host's Text writes it.
inline constexpr std::string_view kInvalidText = "1.7976931348623157e+308";
inline constexpr const char* kNoEntryPriceLine = "preEntryPrice=1.7976931348623157e+308";

struct Order {
  host::OrderOp op;
  double lots;
  double price;

  bool operator==(const Order&) const = default;
};
void PrintTo(const Order& order, std::ostream* os);

Order BuyAt(double lots, double price);
Order SellShortAt(double lots, double price);
Order SellAt(double price);        // the whole long position
Order BuyToCoverAt(double price);  // the whole short position

// RiskPercent 0.01, AtrLength 3 (factor 0.5), EntryLength 3, FailSafeLength 5, ExitLength 2,
// LastTradeFilter on.
SystemInputs SmallInputs();

// Price step 1 (MinMove 1 x PriceScale 1), ContractUnit 1, BigPointValue 1, capital 100,000,
// no costs, no margin check, fills at once, no exchange name, and a fixed clock at noon on
// 2020-01-01, outside every session-opening window.
host::HostConfig SmallAccount();

struct Scenario {
  std::vector<Bar> bars;
  SystemInputs inputs = SmallInputs();
  host::HostConfig config = SmallAccount();
  std::int32_t barTime = 0;  // HHMMSS of every bar
  std::optional<std::int32_t> marketPositionOverride;
  // Empty: the bars run through the module's bar loop, as Execute runs them. Otherwise the
  // system body is called directly under this key prefix.
  std::string prefix;
};

// The date of bar i, YYYYMMDD: one day after another from 2024-01-01.
std::int32_t BarDate(std::size_t i);

struct BarOutput {
  std::vector<Order> orders;
  std::vector<std::string> commentary;

  bool operator==(const BarOutput&) const = default;
};

// Keeps every event, and stops a run that sends more orders than any scenario here can: an
// adding loop that never ends then fails the test instead of eating the machine.
class GuardedEvents : public host::RecordingEvents {
 public:
  static constexpr std::size_t kMaxOrders = 20'000;
  void OnOrder(const host::OrderRecord& order) override;
};

// The data block of one scenario, with a simulated host attached; the constructor runs every
// bar once.
class SystemRun {
 public:
  explicit SystemRun(const Scenario& scenario);
  SystemRun(const SystemRun&) = delete;
  SystemRun& operator=(const SystemRun&) = delete;

  // Runs the block again from where the last run left its current bar index, as a host that
  // calls Execute twice without touching the block does.
  void RunAgain();

  // The orders and commentary of every bar, from all runs so far, in the order they were made.
  std::vector<BarOutput> Bars() const;
  const CQZBaseData& block() const { return block_; }

 private:
  void Run();

  Scenario scenario_;
  std::vector<StreamRecord> streams_;
  CQZBaseData block_;
  GuardedEvents events_;
  host::HostState state_;
};

enum class Orientation { kAsWritten, kMirrored };
std::string OrientationName(Orientation orientation);
inline auto BothOrientations() {
  return ::testing::Values(Orientation::kAsWritten, Orientation::kMirrored);
}

Bar Turned(const Bar& bar, Orientation orientation);
Scenario Turned(Scenario scenario, Orientation orientation);
std::vector<Order> Turned(const std::vector<Order>& orders, Orientation orientation);
// Mirrors commentary lines written for the long side: price values become 200 - value, the
// fail-safe pair swaps its values, and the exit-level line changes sides.
std::vector<std::string> Turned(const std::vector<std::string>& lines, Orientation orientation);

struct Expected {
  std::int32_t bar;
  std::vector<Order> orders;
  std::optional<std::vector<std::string>> commentary;  // unchecked when absent
};

// Runs `scenario` turned to `orientation` and checks every bar against `expected`, turned the
// same way. A bar that `expected` does not name must send no order.
void ExpectBars(const Scenario& scenario, const std::vector<Expected>& expected,
                Orientation orientation);

}  // namespace brindlemoxie::system_test

#endif  // BRINDLEMOXIE_TESTS_MODULE_SYSTEM_SYSTEM_FIXTURE_H_

// Hand-made charts for the module's tests: a data block over bars the test chooses, and the
// simulated host attached to it on a fixed clock, with every host call recorded in order.
#ifndef BRINDLEMOXIE_TESTS_MODULE_MODULE_FIXTURE_H_
#define BRINDLEMOXIE_TESTS_MODULE_MODULE_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "abi/qz_base_data.h"
#include "abi/sys_funcs.h"
#include "hostlib/host.h"

namespace brindlemoxie::test {

// ---------------------------------------------------------------------------------------------
// Doubles compared to the last bit.

inline std::uint64_t DoubleBits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Hex form and decimal form: the hex form shows the bit that differs.
inline std::string Describe(double x) {
  std::ostringstream out;
  out << std::hexfloat << x << std::defaultfloat;
  out.precision(17);
  out << " (" << x << ")";
  return out.str();
}

inline ::testing::AssertionResult SameDoublePred(const char* expectedText, const char* actualText,
                                                 double expected, double actual) {
  if (DoubleBits(expected) == DoubleBits(actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actualText << " is " << Describe(actual) << ", but "
                                       << expectedText << " is " << Describe(expected);
}

// Prints an expected/got table of the elements that differ.
inline ::testing::AssertionResult SameDoublesPred(const char* expectedText, const char* actualText,
                                                  const std::vector<double>& expected,
                                                  const std::vector<double>& actual) {
  bool same = expected.size() == actual.size();
  for (std::size_t i = 0; same && i < expected.size(); ++i) {
    same = DoubleBits(expected[i]) == DoubleBits(actual[i]);
  }
  if (same) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << actualText << " differs from " << expectedText << " (sizes " << actual.size()
          << " and " << expected.size() << ")\n  index | expected | got\n";
  int shown = 0;
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()) && shown < 20; ++i) {
    const bool haveExpected = i < expected.size();
    const bool haveActual = i < actual.size();
    if (haveExpected && haveActual && DoubleBits(expected[i]) == DoubleBits(actual[i])) continue;
    failure << "  " << i << " | " << (haveExpected ? Describe(expected[i]) : "-") << " | "
            << (haveActual ? Describe(actual[i]) : "-") << "\n";
    ++shown;
  }
  return failure;
}

#define EXPECT_SAME_DOUBLE(expected, actual) \
  EXPECT_PRED_FORMAT2(::brindlemoxie::test::SameDoublePred, expected, actual)
#define EXPECT_SAME_DOUBLES(expected, actual) \
  EXPECT_PRED_FORMAT2(::brindlemoxie::test::SameDoublesPred, expected, actual)

// The largest finite double: what a series read gives when it has nothing to give.
inline constexpr double kMissing = 1.7976931348623157e308;

// ---------------------------------------------------------------------------------------------
// Bars.

// YYYYMMDD of the day `offset` days after 2024-01-02.
inline std::int32_t DayDate(int offset) {
  using namespace std::chrono;
  const year_month_day day{sys_days{year{2024} / January / 2} + days{offset}};
  return static_cast<std::int32_t>(static_cast<int>(day.year()) * 10000 +
                                   static_cast<int>(static_cast<unsigned>(day.month())) * 100 +
                                   static_cast<int>(static_cast<unsigned>(day.day())));
}

inline BarRecord MakeBar(std::int32_t date, std::int32_t time, double open, double high, double low,
                         double close) {
  BarRecord bar;
  bar.date = date;
  bar.time = time;
  bar.open = open;
  bar.high = high;
  bar.low = low;
  bar.close = close;
  return bar;
}

// Daily bars whose every field differs from every other bar's, so that a read of the wrong bar
// or the wrong field shows.
inline std::vector<BarRecord> DistinctBars(std::size_t count) {
  std::vector<BarRecord> bars;
  bars.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double base = 100.0 + 10.0 * static_cast<double>(i);
    bars.push_back(
        MakeBar(DayDate(static_cast<int>(i)), 0, base + 1.0, base + 2.0, base + 0.5, base + 1.5));
  }
  return bars;
}

// ---------------------------------------------------------------------------------------------
// A data block over one stream of bars, without a host.

class ChartBlock {
 public:
  explicit ChartBlock(std::vector<BarRecord> bars) {
    streams_.emplace_back();
    streams_.front().bars = std::move(bars);
    block_.streams = &streams_;
  }
  explicit ChartBlock(std::size_t barCount) : ChartBlock(DistinctBars(barCount)) {}
  ChartBlock(const ChartBlock&) = delete;
  ChartBlock& operator=(const ChartBlock&) = delete;

  CQZBaseData* data() { return &block_; }
  CQZBaseData& block() { return block_; }
  std::vector<StreamRecord>& streams() { return streams_; }
  std::vector<BarRecord>& bars() { return streams_.front().bars; }
  void SetBar(std::int32_t bar) { block_.currentBar = bar; }

 private:
  std::vector<StreamRecord> streams_;
  CQZBaseData block_;
};

// ---------------------------------------------------------------------------------------------
// The same block with the simulated host attached.

// A host whose clock stands still at `date` `hhmmss`, so that every run sees the same moment.
inline host::HostConfig FixedClock(std::int32_t date = 20240102, std::int32_t hhmmss = 120000) {
  host::HostConfig config;
  config.clock = host::ClockMode::kFixed;
  config.fixedDate = date;
  config.fixedTime = hhmmss;
  return config;
}

class HostHarness : public ChartBlock {
 public:
  explicit HostHarness(std::vector<BarRecord> bars, const host::HostConfig& config = FixedClock())
      : ChartBlock(std::move(bars)), state_(config, &events_), funcs_(data()) {
    state_.AttachTo(data());
    state_.trace = &trace_;
  }
  explicit HostHarness(std::size_t barCount, const host::HostConfig& config = FixedClock())
      : HostHarness(DistinctBars(barCount), config) {}

  // The function object as Execute would build it.
  CSystemFuncs* funcs() { return &funcs_; }
  CSystemFuncs& host() { return funcs_; }
  host::HostState& state() { return state_; }
  host::RecordingEvents& events() { return events_; }
  const host::RecordingEvents& events() const { return events_; }

  const std::vector<host::HostCall>& trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }
  // The operations called since the trace was last cleared, in call order.
  std::vector<std::string> TraceOps() const {
    std::vector<std::string> ops;
    ops.reserve(trace_.size());
    for (const host::HostCall& call : trace_) ops.emplace_back(call.op);
    return ops;
  }
  // Stops recording, for long runs whose calls are not looked at.
  void StopTrace() { state_.trace = nullptr; }

 private:
  host::RecordingEvents events_;
  host::HostState state_;
  std::vector<host::HostCall> trace_;
  CSystemFuncs funcs_;
};

// ---------------------------------------------------------------------------------------------
// What the series storage left in a block, read straight from the registry and the stores.

inline std::optional<std::int16_t> RegisteredSlot(const CQZBaseData& block, std::string_view key) {
  const auto found = block.registry.find(key);
  if (found == block.registry.end()) return std::nullopt;
  return found->second;
}

inline std::vector<std::string> RegisteredKeys(const CQZBaseData& block) {
  std::vector<std::string> keys;
  for (const auto& entry : block.registry) keys.push_back(entry.first);
  return keys;
}

// The stored values of a numeric key; empty when the key is not registered.
inline std::vector<double> StoredValues(const CQZBaseData& block, std::string_view key) {
  const std::optional<std::int16_t> slot = RegisteredSlot(block, key);
  if (!slot || *slot < 0 || static_cast<std::size_t>(*slot) >= block.numericStore.size()) {
    return {};
  }
  return block.numericStore[static_cast<std::size_t>(*slot)];
}

// The stored flags of a boolean key, decoded from the packed words; empty when not registered.
inline std::vector<bool> StoredBits(const CQZBaseData& block, std::string_view key) {
  const std::optional<std::int16_t> slot = RegisteredSlot(block, key);
  if (!slot || *slot < 0 || static_cast<std::size_t>(*slot) >= block.boolStore.size()) {
    return {};
  }
  const BitVector& bits = block.boolStore[static_cast<std::size_t>(*slot)];
  std::vector<bool> flags;
  for (std::uint32_t i = 0; i < bits.bitCount; ++i) {
    flags.push_back(((bits.words.at(i / 32) >> (i % 32)) & 1U) != 0);
  }
  return flags;
}

}  // namespace brindlemoxie::test

#endif  // BRINDLEMOXIE_TESTS_MODULE_MODULE_FIXTURE_H_

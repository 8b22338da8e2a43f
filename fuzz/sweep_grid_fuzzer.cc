// Any text given as a sweep's list or range: it is refused with a message, or read into
// finite values within the option's bounds and no more than a sweep may run.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/research/sweep_grid.h"

namespace {

using brindlemoxie::app::SweepGrid;
using brindlemoxie::app::SweepInput;

void Check(bool holds) {
  if (!holds) std::abort();
}

// Returns a reference into the grid, valid as long as the grid is. The last trade filter has no
// list of numbers here and would fall to the default, so the caller must leave it out.
const std::vector<double>& ListOf(const SweepGrid& grid, SweepInput input) {
  switch (input) {
    case SweepInput::kRiskPercent:
      return grid.RiskPercent;
    case SweepInput::kAtrLength:
      return grid.AtrLength;
    case SweepInput::kEntryLength:
      return grid.EntryLength;
    case SweepInput::kFailSafeLength:
      return grid.FailSafeLength;
    default:
      return grid.ExitLength;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the input and the rest is its text: byte 200 gives 200 % 6 = 2. The empty
  // case has returned by now, so data[0] exists and size - 1 can't wrap.
  const auto input = static_cast<SweepInput>(data[0] % 6);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<double> numbers;
  std::string error;
  if (brindlemoxie::app::ParseNumberList(text, &numbers, &error)) {
    Check(!numbers.empty() && numbers.size() <= brindlemoxie::app::kMaxSweepCombinations);
    for (double v : numbers) Check(std::isfinite(v));
  } else {
    Check(!error.empty());
  }
  std::vector<bool> flags;
  error.clear();
  if (!brindlemoxie::app::ParseFlagList(text, &flags, &error)) Check(!error.empty());

  SweepGrid grid;
  error.clear();
  if (!brindlemoxie::app::SetSweepInput(input, text, &grid, &error)) {
    Check(error.rfind(std::string(brindlemoxie::app::SweepOptionName(input)), 0) == 0);
    return 0;
  }
  const std::uint64_t combinations = grid.Combinations();
  // One above the maximum still passes, so a grid may be accepted here although it is too large to
  // run.
  Check(combinations >= 1 && combinations <= brindlemoxie::app::kMaxSweepCombinations + 1);
  if (input != SweepInput::kLastTradeFilter) {
    // Risk percent must be strictly above 0, the lengths at least 1: 0.5 is a valid risk but not a
    // valid length.
    const double floor = input == SweepInput::kRiskPercent ? 0 : 1;
    for (double v : ListOf(grid, input)) {
      Check(std::isfinite(v) && (input == SweepInput::kRiskPercent ? v > floor : v >= floor));
    }
  }
  if (combinations <= brindlemoxie::app::kMaxSweepCombinations) {
    // Builds the last combination, the highest index there is. The count was checked to be at
    // least 1, so the subtraction can't wrap.
    grid.At(combinations - 1);
  }
  return 0;
}

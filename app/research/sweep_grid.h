// The grid of a parameter sweep: each system input as a list of values, and every combination
// of them in a fixed order.
#ifndef BRINDLEMOXIE_APP_RESEARCH_SWEEP_GRID_H_
#define BRINDLEMOXIE_APP_RESEARCH_SWEEP_GRID_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/status.h"
#include "app/run/chart.h"

namespace brindlemoxie::app {

// The most combinations a sweep may run, and so the most values one list may hold.
inline constexpr std::uint64_t kMaxSweepCombinations = 1'000'000;

// Reads a list of numbers: items separated by commas, each a number ("20", "0.5", "1e3") or a
// range start:stop:step, which counts up from start by step and holds stop when a step lands
// on it ("10:60:5" is 10, 15, ..., 60; "10:22:5" is 10, 15, 20). Range values are rounded to
// the decimals written in start and step, so "0.1:0.3:0.1" gives 0.1, 0.2 and 0.3 exactly.
// Values keep the order written; repeats stay. On failure returns false and says why in
// `error`, without naming the option.
bool ParseNumberList(std::string_view text, std::vector<double>* values, std::string* error);

// Reads a list of flags: "true" and "false" separated by commas.
bool ParseFlagList(std::string_view text, std::vector<bool>* values, std::string* error);

// Every system input as a list; an empty list leaves the input out, so that it takes the
// module's default (and with every list empty the module is handed no inputs at all, as by a
// run given none).
struct SweepGrid {
  std::vector<double> RiskPercent;
  std::vector<double> AtrLength;
  std::vector<double> EntryLength;
  std::vector<double> FailSafeLength;
  std::vector<double> ExitLength;
  std::vector<bool> LastTradeFilter;

  // The product of the lists' sizes, an empty list counting as one; past
  // kMaxSweepCombinations it reads kMaxSweepCombinations + 1.
  std::uint64_t Combinations() const;

  // Combination `index`, 0 <= index < Combinations(): the inputs in the order of the
  // parameter list, each list's values in their order, the last input varying fastest.
  SystemInputs At(std::uint64_t index) const;
};

// A list the grid is given: its input as the parameter list names it ("EntryLength") and its
// values as the tables write them ("true" and "false" for the filter).
struct GridList {
  std::string_view name;
  std::vector<std::string> values;
};

// The lists given, in the order of the parameter list; empty ones left out.
std::vector<GridList> GivenLists(const SweepGrid& grid);

// Where combination `index` takes each given list's value: a position a list of GivenLists.
std::vector<std::size_t> PositionsAt(const SweepGrid& grid, std::uint64_t index);

// kBadUsage when the grid has more than kMaxSweepCombinations combinations, saying how many;
// every command that runs a grid checks it so.
Status CheckGridSize(const SweepGrid& grid);

// The system inputs in the order of the parameter list.
enum class SweepInput {
  kRiskPercent,
  kAtrLength,
  kEntryLength,
  kFailSafeLength,
  kExitLength,
  kLastTradeFilter,
};

// "--risk-percent", "--atr-length", ...
std::string_view SweepOptionName(SweepInput input);

// Reads the list given to the option of `input` into its place in `grid`, each value held to
// the bounds a run holds a single value to (the risk above 0, lengths at least 1). On failure
// returns false with a message that starts with the option's name.
bool SetSweepInput(SweepInput input, std::string_view text, SweepGrid* grid, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_SWEEP_GRID_H_

/*
 * Turns the text given for each sweep input into a list of values, and numbers the combinations
 * those lists make. SetSweepInput parses one option's text, checks its bounds and stores the list
 * in the grid. RunSweep then calls CheckGridSize before it multiplies by Combinations() or asks At
 * for single combinations. At and PositionsAt decode an index the same way, one into input values
 * and the other into list positions. An empty list means the input was not given: it counts as one
 * choice and is left at its default. Parsers report failure by returning false with a message in
 * `error`.
 */
#include "app/research/sweep_grid.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

#include "app/base/csv_lexer.h"
#include "app/run/settings.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The shortest text that reads back as `value`, for messages.
std::string Shortest(double value) {
  // The shortest form of a double takes at most 24 characters, so the conversion always fits and
  // its error code need not be read.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Writes `*value` only on success and `*error` only on failure. The kNotFinite case leaves the
// switch for the message after it.
bool ParseNumber(std::string_view text, double* value, std::string* error) {
  double parsed = 0;
  switch (ReadNumber(text, &parsed)) {
    case NumberText::kNumber:
      *value = parsed;
      return true;
    case NumberText::kEmpty:
    case NumberText::kNotANumber:
      *error = Quoted(text) + " is not a number";
      return false;
    case NumberText::kOutOfRange:
      *error = Quoted(text) + " is out of range";
      return false;
    case NumberText::kNotFinite:
      break;
  }
  *error = Quoted(text) + " is not a finite number";
  return false;
}

// The decimals written after the point, or none when the number has an exponent.
std::optional<int> Decimals(std::string_view number) {
  // "0.25" gives 4 - 1 - 1 = 2 and "5" gives 0, while "1e-3" gives none, which turns rounding off
  // for the whole range.
  if (number.find_first_of("eE") != std::string_view::npos) return std::nullopt;
  const std::size_t point = number.find('.');
  return point == std::string_view::npos ? 0 : static_cast<int>(number.size() - point - 1);
}

// The double nearest to `value` written with `decimals` decimals.
double Rounded(double value, int decimals) {
  // The largest double has 309 digits before the point; with a sign, the point and the 17 decimals
  // AppendRange allows at most, it still fits.
  char text[400];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return value;
  double rounded = value;
  std::from_chars(text, text + length, rounded);
  return rounded;
}

// Expands start:stop:step onto the end of `values`, which already holds the list's earlier items,
// so the size limit covers the list as a whole. For 0:0.3:0.1 the division gives
// 2.9999999999999996; the small allowance lifts it to 3 steps, hence four values.
bool AppendRange(std::string_view item, std::vector<double>* values, std::string* error) {
  const std::vector<std::string_view> parts = SplitTrimmed(item, ':');
  if (parts.size() != 3) {
    *error = Quoted(item) + " is not a range start:stop:step";
    return false;
  }
  double start = 0;
  double stop = 0;
  double step = 0;
  if (!ParseNumber(parts[0], &start, error) || !ParseNumber(parts[1], &stop, error) ||
      !ParseNumber(parts[2], &step, error)) {
    return false;
  }
  // The step is divided by below, so zero must be refused first.
  if (step <= 0) {
    *error = "the step of " + Quoted(item) + " must be above 0";
    return false;
  }
  if (start > stop) {
    *error = Quoted(item) + " counts down: its start is above its stop";
    return false;
  }
  // A step that lands on stop within rounding error reaches it.
  const double steps = std::floor((stop - start) / step + 1e-9);
  // Compared as doubles before the cast to an integer and before anything is appended, so a huge
  // or even infinite step count is refused here rather than overflowing the cast.
  if (steps + 1 + static_cast<double>(values->size()) >
      static_cast<double>(kMaxSweepCombinations)) {
    *error = Quoted(item) + " holds more than " + std::to_string(kMaxSweepCombinations) + " values";
    return false;
  }
  const std::optional<int> startDecimals = Decimals(parts[0]);
  const std::optional<int> stepDecimals = Decimals(parts[2]);
  const bool round = startDecimals && stepDecimals;
  // The finer of start and step sets the decimals, since every value is a sum of the two. In
  // 0.1:0.3:0.1 the last value comes out as 0.30000000000000004 and is rounded to one decimal,
  // 0.3.
  const int decimals = round ? std::min(std::max(*startDecimals, *stepDecimals), 17) : 0;
  const auto last = static_cast<std::int64_t>(steps);
  for (std::int64_t i = 0; i <= last; ++i) {
    // Computed from `i` each time rather than by repeated adding, so that rounding errors do not
    // build up along the range.
    const double value = start + static_cast<double>(i) * step;
    values->push_back(round ? Rounded(value, decimals) : value);
  }
  return true;
}

// Lengths need not be whole: 1.5 passes, 0.5 does not. The message already carries the option's
// name.
bool CheckBound(SweepInput input, const std::vector<double>& values, std::string* error) {
  const bool isRisk = input == SweepInput::kRiskPercent;
  for (const double value : values) {
    if (isRisk ? value > 0 : value >= 1) continue;
    *error = std::string(SweepOptionName(input)) + ": every value must be " +
             (isRisk ? "above 0" : "at least 1") + ", not " + Shortest(value);
    return false;
  }
  return true;
}

}  // namespace

// Items are numbers or ranges, kept in the order written, duplicates included. They gather in a
// local list, so a failure leaves `*values` as it was.
bool ParseNumberList(std::string_view text, std::vector<double>* values, std::string* error) {
  if (TrimBlanks(text).empty()) {
    *error = "no value given";
    return false;
  }
  std::vector<double> parsed;
  for (const std::string_view item : SplitTrimmed(text, ',')) {
    if (item.empty()) {
      *error = "an empty item in " + Quoted(text);
      return false;
    }
    if (item.find(':') != std::string_view::npos) {
      if (!AppendRange(item, &parsed, error)) return false;
      continue;
    }
    double value = 0;
    if (!ParseNumber(item, &value, error)) return false;
    // Ranges make this check for themselves in AppendRange; this one covers single numbers.
    if (parsed.size() >= kMaxSweepCombinations) {
      *error =
          Quoted(text) + " holds more than " + std::to_string(kMaxSweepCombinations) + " values";
      return false;
    }
    parsed.push_back(value);
  }
  *values = std::move(parsed);
  return true;
}

bool ParseFlagList(std::string_view text, std::vector<bool>* values, std::string* error) {
  if (TrimBlanks(text).empty()) {
    *error = "no value given";
    return false;
  }
  std::vector<bool> parsed;
  for (const std::string_view item : SplitTrimmed(text, ',')) {
    if (item.empty()) {
      *error = "an empty item in " + Quoted(text);
      return false;
    }
    // The match is exact: "True" or "1" is refused.
    if (item != "true" && item != "false") {
      *error = Quoted(item) + " is not true or false";
      return false;
    }
    parsed.push_back(item == "true");
  }
  *values = std::move(parsed);
  return true;
}

std::uint64_t SweepGrid::Combinations() const {
  const std::size_t sizes[] = {RiskPercent.size(),    AtrLength.size(),  EntryLength.size(),
                               FailSafeLength.size(), ExitLength.size(), LastTradeFilter.size()};
  std::uint64_t product = 1;
  for (const std::size_t size : sizes) {
    product *= std::max<std::uint64_t>(size, 1);
    // Stopping at the first product past the limit keeps it from growing towards overflow. The
    // value returned then only says "too many"; it is not the real count.
    if (product > kMaxSweepCombinations) return kMaxSweepCombinations + 1;
  }
  return product;
}

SystemInputs SweepGrid::At(std::uint64_t index) const {
  SystemInputs inputs;
  // Taken from the last list to the first, so that the last varies fastest.
  auto take = [&index](const auto& list, auto& input) {
    // An empty list uses up none of the index, just as Combinations counts it as 1.
    if (list.empty()) return;
    // With EntryLength {20, 55} and LastTradeFilter {true, false}, index 2 takes 2 % 2 = 0, true,
    // and goes on with 2 / 2 = 1, which takes 55.
    input = list[static_cast<std::size_t>(index % list.size())];
    index /= list.size();
  };
  take(LastTradeFilter, inputs.LastTradeFilter);
  take(ExitLength, inputs.ExitLength);
  take(FailSafeLength, inputs.FailSafeLength);
  take(EntryLength, inputs.EntryLength);
  take(AtrLength, inputs.AtrLength);
  take(RiskPercent, inputs.RiskPercent);
  return inputs;
}

// Lists come in the grid's order with empty ones left out, as in PositionsAt, so position k there
// points into list k here.
std::vector<GridList> GivenLists(const SweepGrid& grid) {
  std::vector<GridList> lists;
  auto numbers = [&lists](std::string_view name, const std::vector<double>& values) {
    if (values.empty()) return;
    GridList list{name, {}};
    for (const double value : values) list.values.push_back(host::FormatNumber(value));
    lists.push_back(std::move(list));
  };
  numbers("RiskPercent", grid.RiskPercent);
  numbers("AtrLength", grid.AtrLength);
  numbers("EntryLength", grid.EntryLength);
  numbers("FailSafeLength", grid.FailSafeLength);
  numbers("ExitLength", grid.ExitLength);
  if (!grid.LastTradeFilter.empty()) {
    GridList list{"LastTradeFilter", {}};
    for (const bool value : grid.LastTradeFilter)
      list.values.emplace_back(value ? "true" : "false");
    lists.push_back(std::move(list));
  }
  return lists;
}

std::vector<std::size_t> PositionsAt(const SweepGrid& grid, std::uint64_t index) {
  const std::size_t sizes[] = {grid.RiskPercent.size(), grid.AtrLength.size(),
                               grid.EntryLength.size(), grid.FailSafeLength.size(),
                               grid.ExitLength.size(),  grid.LastTradeFilter.size()};
  std::vector<std::size_t> positions;
  // As At takes them: from the last list to the first.
  for (std::size_t k = std::size(sizes); k-- > 0;) {
    if (sizes[k] == 0) continue;
    positions.push_back(static_cast<std::size_t>(index % sizes[k]));
    index /= sizes[k];
  }
  // Positions were gathered last list first; callers get them in the grid's order.
  std::reverse(positions.begin(), positions.end());
  return positions;
}

Status CheckGridSize(const SweepGrid& grid) {
  if (grid.Combinations() <= kMaxSweepCombinations) return {};
  const std::size_t sizes[] = {grid.RiskPercent.size(), grid.AtrLength.size(),
                               grid.EntryLength.size(), grid.FailSafeLength.size(),
                               grid.ExitLength.size(),  grid.LastTradeFilter.size()};
  // Combinations stops counting past the limit, so the full product for the message is worked out
  // again, as a double that cannot wrap around.
  double product = 1;
  for (const std::size_t size : sizes) {
    product *= static_cast<double>(std::max<std::size_t>(size, 1));
  }
  return Status::BadUsage(fmt::format(
      "the lists make {:.0f} combinations of the inputs, more than the {} allowed; shorten a "
      "list or lengthen a range's step",
      product, kMaxSweepCombinations));
}

std::string_view SweepOptionName(SweepInput input) {
  // The enum's value is the index into the table, so the two must keep the same order.
  return kSystemInputOptions[static_cast<std::size_t>(input)].name;
}

bool SetSweepInput(SweepInput input, std::string_view text, SweepGrid* grid, std::string* error) {
  std::string why;
  if (input == SweepInput::kLastTradeFilter) {
    if (ParseFlagList(text, &grid->LastTradeFilter, &why)) return true;
    *error = std::string(SweepOptionName(input)) + ": " + why;
    return false;
  }
  // Indexed by the enum's value as well, so the order here must follow SweepInput.
  // kLastTradeFilter has no entry and must have returned above.
  std::vector<double>* const lists[] = {&grid->RiskPercent, &grid->AtrLength, &grid->EntryLength,
                                        &grid->FailSafeLength, &grid->ExitLength};
  std::vector<double> values;
  if (!ParseNumberList(text, &values, &why)) {
    *error = std::string(SweepOptionName(input)) + ": " + why;
    return false;
  }
  // Checked before the move, so a refused list leaves the grid's earlier one in place.
  if (!CheckBound(input, values, error)) return false;
  *lists[static_cast<std::size_t>(input)] = std::move(values);
  return true;
}

}  // namespace brindlemoxie::app

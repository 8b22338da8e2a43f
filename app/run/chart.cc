/*
 * Builds the data block a module runs on from bars and system inputs. Both constructors point the
 * block at a vector of streams, the chart's own or a shared one, and fill its parameter list
 * through MakeParameterList, which takes its values from Resolve.
 */
#include "app/run/chart.h"

#include <algorithm>
#include <utility>

namespace brindlemoxie::app {

ResolvedInputs Resolve(const SystemInputs& inputs) {
  const ResolvedInputs defaults;
  ResolvedInputs resolved;
  resolved.RiskPercent = inputs.RiskPercent.value_or(defaults.RiskPercent);
  resolved.AtrLength = inputs.AtrLength.value_or(defaults.AtrLength);
  resolved.EntryLength = inputs.EntryLength.value_or(defaults.EntryLength);
  resolved.FailSafeLength = inputs.FailSafeLength.value_or(defaults.FailSafeLength);
  resolved.ExitLength = inputs.ExitLength.value_or(defaults.ExitLength);
  resolved.LastTradeFilter = inputs.LastTradeFilter.value_or(defaults.LastTradeFilter);
  return resolved;
}

std::vector<ParamRecord> MakeParameterList(const SystemInputs& inputs) {
  if (!inputs.AnyGiven()) return {};
  // One given input is enough to send all six: EntryLength 30 alone makes the numbers 1, 20, 30,
  // 55, 10 and the flag true.
  const ResolvedInputs resolved = Resolve(inputs);
  std::vector<ParamRecord> params(6);
  const double numbers[] = {resolved.RiskPercent, resolved.AtrLength, resolved.EntryLength,
                            resolved.FailSafeLength, resolved.ExitLength};
  for (std::size_t i = 0; i < 5; ++i) params[i].numericValue = numbers[i];
  params[5].boolValue = resolved.LastTradeFilter;
  return params;
}

Chart::Chart(std::vector<BarRecord> bars, std::size_t capacity, const SystemInputs& inputs)
    : own_(1) {
  std::vector<BarRecord>& stream = own_.front().bars;
  stream = std::move(bars);
  // Must follow the move, which replaces the vector's buffer and with it any room reserved
  // earlier.
  stream.reserve(std::max(capacity, stream.size()));
  block_.streams = &own_;
  block_.params = MakeParameterList(inputs);
}

Chart::Chart(const std::vector<StreamRecord>* streams, const SystemInputs& inputs) {
  // The block's layout has no const; what reads the streams through it only reads.
  block_.streams = const_cast<std::vector<StreamRecord>*>(streams);
  block_.params = MakeParameterList(inputs);
}

}  // namespace brindlemoxie::app

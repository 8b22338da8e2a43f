/*
 * Runs a system body over the chart's bars, starting at the block's current one. RunBars moves
 * currentBar itself and keeps one function object and one slot table for the whole run, so both
 * outlast a single bar. Each bar's checkout comes after its body and before the next bar.
 */
#include "module/entry/bar_loop.h"

#include <algorithm>
#include <cstdint>

#include "module/series/registry.h"
#include "module/series/slot_table.h"

namespace brindlemoxie {

SystemInputs ReadInputs(const std::vector<ParamRecord>& params) {
  SystemInputs inputs;
  double* numbers[] = {&inputs.RiskPercent, &inputs.AtrLength, &inputs.EntryLength,
                       &inputs.FailSafeLength, &inputs.ExitLength};
  // Three records set the first three numbers and leave the other two at their defaults.
  const std::size_t given = std::min(params.size(), std::size(numbers));
  for (std::size_t i = 0; i < given; ++i) *numbers[i] = params[i].numericValue;
  if (params.size() > 5) inputs.LastTradeFilter = params[5].boolValue != 0;
  return inputs;
}

void RunBars(CQZBaseData* data, SystemBody body) {
  CSystemFuncs funcs(data);
  const auto barCount = static_cast<std::int32_t>(ChartBarCount(*data));
  const std::int32_t first = std::max(data->currentBar, 0);
  // With no bar left, currentBar stays as it came.
  if (first >= barCount) return;
  SlotTable slots(data);
  for (std::int32_t bar = first; bar < barCount; ++bar) {
    data->currentBar = bar;
    const SeriesKey prefix(&slots);
    // An empty list gives the defaults; otherwise the records are read anew for every bar.
    const SystemInputs inputs = ReadInputs(data->params);
    body(&funcs, prefix, inputs.RiskPercent, inputs.AtrLength, inputs.EntryLength,
         inputs.FailSafeLength, inputs.ExitLength, inputs.LastTradeFilter);
    funcs.BarCheckout();
  }
}

}  // namespace brindlemoxie

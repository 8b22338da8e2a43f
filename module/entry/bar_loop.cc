/*
 * Runs a given system body over the chart's bars, with one function object and one bind cache
 * shared by the whole run. Each pass stores the bar index in the block first, because the function
 * object answers for that bar, then reads the inputs, calls the body and checks the bar out.
 */
#include "module/entry/bar_loop.h"

#include <algorithm>
#include <cstdint>

#include "module/series/bind_cache.h"
#include "module/series/registry.h"

namespace brindlemoxie {

SystemInputs ReadInputs(const std::vector<ParamRecord>& params) {
  SystemInputs inputs;
  double* numbers[] = {&inputs.RiskPercent, &inputs.AtrLength, &inputs.EntryLength,
                       &inputs.FailSafeLength, &inputs.ExitLength};
  // With two records, for example, only RiskPercent and AtrLength are overwritten.
  const std::size_t given = std::min(params.size(), std::size(numbers));
  for (std::size_t i = 0; i < given; ++i) *numbers[i] = params[i].numericValue;
  if (params.size() > 5) inputs.LastTradeFilter = params[5].boolValue != 0;
  return inputs;
}

void RunBars(CQZBaseData* data, SystemBody body) {
  CSystemFuncs funcs(data);
  const auto barCount = static_cast<std::int32_t>(ChartBarCount(*data));
  BindCache cache;
  // The bar count is taken once, before the loop. A start at or past it runs nothing and leaves
  // currentBar unchanged.
  for (std::int32_t bar = std::max(data->currentBar, 0); bar < barCount; ++bar) {
    data->currentBar = bar;
    cache.BeginBar();
    const SeriesKey prefix(&cache);
    // An empty list gives the defaults; otherwise the records are read anew for every bar.
    const SystemInputs inputs = ReadInputs(data->params);
    body(&funcs, prefix, inputs.RiskPercent, inputs.AtrLength, inputs.EntryLength,
         inputs.FailSafeLength, inputs.ExitLength, inputs.LastTradeFilter);
    funcs.BarCheckout();
  }
}

}  // namespace brindlemoxie

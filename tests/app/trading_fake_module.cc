// A module that trades as its bars tell it, so that a test can script the orders: on each bar
// it writes "capital C margin M" (Portfolio_CurrentCapital and Portfolio_UsedMargin as it finds
// them), closes the position at the close when the bar's open interest is 1, and buys as many
// lots as the bar's volume at the close.
#include <cstdint>
#include <string>

#include "abi/qz_base_data.h"
#include "abi/sys_funcs.h"

extern "C" __attribute__((visibility("default"))) void Execute(CQZBaseData* data) {
  CSystemFuncs funcs(data);
  const auto& bars = data->streams->front().bars;
  const auto count = static_cast<std::int32_t>(bars.size());
  for (std::int32_t bar = data->currentBar; bar < count; ++bar) {
    data->currentBar = bar;
    const BarRecord& record = bars[static_cast<std::size_t>(bar)];
    funcs.Commentary("capital " + funcs.Text(funcs.Portfolio_CurrentCapital()) + " margin " +
                     funcs.Text(funcs.Portfolio_UsedMargin()));
    if (record.openInterest == 1) funcs.Sell(0, funcs.Close());
    if (record.volume > 0) funcs.Buy(record.volume, funcs.Close());
    funcs.BarCheckout();
  }
}

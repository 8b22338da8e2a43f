#include "module/series/numeric_series.h"

#include <algorithm>
#include <cstddef>

#include "module/series/registry.h"

namespace brindlemoxie {

NumericSeries::NumericSeries(const double& initial, const SeriesKey& key, CQZBaseData* data,
                             bool carryOver)
    : value_(initial), slot_(-1), data_(data) {
  if (data == nullptr || key.empty() || data->currentBar < 0) return;
  const auto length = static_cast<std::size_t>(data->currentBar) + 1;
  NumericStore& store = data->numericStore;

  if (const std::int32_t registered = FindSlot(data->registry, key); registered != kNoSlot) {
    slot_ = static_cast<std::int16_t>(registered);
    std::vector<double>* values = Values();
    if (values == nullptr) return;
    if (carryOver && !values->empty()) value_ = values->back();
    // Bound once a bar, a series grows by one element into the room reserved for the chart.
    if (values->size() + 1 == length) {
      values->push_back(value_);
    } else {
      if (values->size() < length) values->resize(length, value_);
      (*values)[length - 1] = value_;
    }
    return;
  }

  if (store.size() >= kMaxSeriesPerStore) return;
  std::vector<double> values;
  values.reserve(std::max(ChartBarCount(*data), length));
  values.assign(length, value_);
  const auto slot = static_cast<std::int16_t>(store.size());
  store.push_back(std::move(values));
  RegisterSlot(data->registry, key, slot);
  slot_ = slot;
}

}  // namespace brindlemoxie

#include "module/series/numeric_series.h"

#include <algorithm>
#include <cstddef>

#include "module/series/registry.h"

namespace brindlemoxie {

// The bind of every bar, a slot the cache confirms and a series one element short, takes no
// call; the rarer paths are out of line, so that they do not lengthen it.
NumericSeries::NumericSeries(const double& initial, const SeriesKey& key, CQZBaseData* data,
                             bool carryOver)
    : value_(initial), offset_(kUnbound), data_(data) {
  if (data == nullptr || key.empty() || data->currentBar < 0) return;
  BindCache* cache = key.cache();
  const std::int32_t slot = cache != nullptr ? cache->Confirm(data->registry, key) : kUnconfirmed;
  if (slot < 0) {
    BindFound(key, carryOver, slot);
    return;
  }
  const std::size_t offset = static_cast<std::size_t>(slot) * sizeof(std::vector<double>);
  offset_ = offset;
  NumericStore& store = data->numericStore;
  if (offset >= store.size() * sizeof(std::vector<double>)) return;
  auto* values =
      reinterpret_cast<std::vector<double>*>(reinterpret_cast<char*>(store.data()) + offset);
  const auto bar = static_cast<std::size_t>(data->currentBar);
  // Growing beyond the room reserved for the chart is Grow's, so that this path calls nothing.
  if (values->size() != bar || values->size() == values->capacity()) {
    Grow(carryOver);
    return;
  }
  double value = value_;
  if (carryOver && bar > 0) value = values->back();
  value_ = value;
  values->push_back(value);
}

void NumericSeries::BindFound(const SeriesKey& key, bool carryOver, std::int32_t confirmed) {
  CQZBaseData* data = data_;
  if (const std::int32_t registered = SlotAfter(data->registry, key, confirmed);
      registered != kNoSlot) {
    SetSlot(registered);
    return Grow(carryOver);
  }

  NumericStore& store = data->numericStore;
  if (store.size() >= kMaxSeriesPerStore) return;
  const auto length = static_cast<std::size_t>(data->currentBar) + 1;
  std::vector<double> values;
  values.reserve(std::max(ChartBarCount(*data), length));
  values.assign(length, value_);
  const auto slot = static_cast<std::int16_t>(store.size());
  store.push_back(std::move(values));
  RegisterSlot(data->registry, key, slot);
  SetSlot(slot);
}

void NumericSeries::Grow(bool carryOver) {
  std::vector<double>* values = Values();
  if (values == nullptr) return;
  const auto length = static_cast<std::size_t>(data_->currentBar) + 1;
  if (carryOver && !values->empty()) value_ = values->back();
  if (values->size() + 1 == length) {
    values->push_back(value_);
  } else {
    if (values->size() < length) values->resize(length, value_);
    (*values)[length - 1] = value_;
  }
}

}  // namespace brindlemoxie

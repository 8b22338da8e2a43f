#include "module/series/numeric_series.h"

#include <algorithm>
#include <cstddef>

#include "module/host/history.h"
#include "module/series/registry.h"

namespace brindlemoxie {

NumericSeries::NumericSeries(const double& initial, const SeriesKey& key, CQZBaseData* data,
                             bool carryOver)
    : value_(initial), slot_(-1), data_(data) {
  if (data == nullptr || key.empty() || data->currentBar < 0) return;
  const auto length = static_cast<std::size_t>(data->currentBar) + 1;
  NumericStore& store = data->numericStore;

  if (const auto registered = LookUpSlot(data->registry, key.view())) {
    slot_ = *registered;
    std::vector<double>* values = Values();
    if (values == nullptr) return;
    if (carryOver && !values->empty()) value_ = values->back();
    if (values->size() < length) values->resize(length, value_);
    (*values)[length - 1] = value_;
    return;
  }

  if (store.size() >= kMaxSeriesPerStore) return;
  std::vector<double> values;
  values.reserve(std::max(ChartBarCount(*data), length));
  values.assign(length, value_);
  const auto slot = static_cast<std::int16_t>(store.size());
  store.push_back(std::move(values));
  RegisterSlot(data->registry, key.view(), slot);
  slot_ = slot;
}

std::vector<double>* NumericSeries::Values() const {
  if (data_ == nullptr || slot_ < 0) return nullptr;
  const auto slot = static_cast<std::size_t>(slot_);
  if (slot >= data_->numericStore.size()) return nullptr;
  return &data_->numericStore[slot];
}

double NumericSeries::operator[](std::int32_t barsBack) const {
  const std::vector<double>* values = Values();
  if (values == nullptr || barsBack < 0 || values->empty()) return kMissingValue;
  const std::int64_t index = std::int64_t{data_->currentBar} - barsBack;
  if (index >= 0) {
    if (static_cast<std::size_t>(index) >= values->size()) return kMissingValue;
    return (*values)[static_cast<std::size_t>(index)];
  }
  const double first = values->front();
  RecordHistoryDeficit(data_, index);
  return first;
}

void NumericSeries::WriteThrough() {
  std::vector<double>* values = Values();
  if (values == nullptr || data_->currentBar < 0) return;
  const auto index = static_cast<std::size_t>(data_->currentBar);
  if (index < values->size()) (*values)[index] = value_;
}

}  // namespace brindlemoxie

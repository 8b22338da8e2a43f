#include "module/series/numeric_series.h"

#include <algorithm>
#include <cstddef>

#include "module/series/registry.h"
#include "module/series/slot_table.h"

namespace brindlemoxie {

// The bind of every bar, a slot the run's table gives and a series one element short, takes
// no call; the rarer paths are out of line, so that they do not lengthen it.
NumericSeries::NumericSeries(const double& initial, const SeriesKey& key, CQZBaseData* data,
                             bool carryOver)
    : value_(initial), offset_(kUnbound), data_(data) {
  if (data == nullptr) return;
  const std::int32_t slot = KnownSlot(key, data);
  if (slot < 0 || data->currentBar < 0) {
    BindSlowly(key, carryOver, slot);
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

void NumericSeries::BindSlowly(const SeriesKey& key, bool carryOver, std::int32_t known) {
  CQZBaseData* data = data_;
  if (key.empty() || data->currentBar < 0) return;
  const auto length = static_cast<std::size_t>(data->currentBar) + 1;
  const double initial = value_;
  bool created = false;
  const std::int32_t slot = FindOrRegister(
      *data, data->numericStore, key, known,
      [&] {
        std::vector<double> values;
        values.reserve(std::max(ChartBarCount(*data), length));
        values.assign(length, initial);
        return values;
      },
      &created);
  if (slot == kNotRegistered) return;
  SetSlot(slot);
  if (!created) Grow(carryOver);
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

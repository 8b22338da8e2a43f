/*
 * Handles the binds that the inline constructor passes on: BindSlowly finds or registers the key's
 * slot, and Grow extends a series already stored to the current bar.
 */
#include "module/series/numeric_series.h"

#include <algorithm>
#include <cstddef>

#include "module/series/registry.h"
#include "module/series/slot_table.h"

namespace brindlemoxie {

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
        // With this room the inline constructor can append later bars of the chart without
        // reallocating.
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
    // With 3 elements at bar 5, elements 3 to 5 take value_; when the bar already has an element,
    // only the write below acts.
    if (values->size() < length) values->resize(length, value_);
    (*values)[length - 1] = value_;
  }
}

}  // namespace brindlemoxie

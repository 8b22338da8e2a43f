// A per-bar variable of type double, kept in the block's numeric store under its key.
//
// The handle is bound anew in every call of the code that declares it; what must outlive the
// call lives in the block. A copy reads and writes the same stored values, with its own value.
#ifndef BRINDLEMOXIE_MODULE_SERIES_NUMERIC_SERIES_H_
#define BRINDLEMOXIE_MODULE_SERIES_NUMERIC_SERIES_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "abi/qz_base_data.h"
#include "module/host/history.h"
#include "module/series/series_key.h"
#include "module/series/slot_table.h"

namespace brindlemoxie {

// What a read gives when the series has nothing to give.
inline constexpr double kMissingValue = std::numeric_limits<double>::max();

class NumericSeries {
 public:
  // Binds the handle to `key` in `data` and makes the current bar's element hold its value:
  // with `carryOver` the value the series last stored, otherwise `initial`. A key seen for
  // the first time gets the next slot and `initial` for every bar up to the current one.
  // A null block, an empty key or a registered slot of -1 leave the handle unbound.
  NumericSeries(const double& initial, const SeriesKey& key, CQZBaseData* data, bool carryOver);

  // Sets the value and stores it at the current bar; returns the value.
  double operator=(const double& value) {
    value_ = value;
    WriteThrough();
    return value_;
  }

  // The value `barsBack` bars before the current bar. Before the first bar: bar 0's value, with
  // the shortfall recorded in the block. Unbound or negative `barsBack`: kMissingValue.
  double operator[](std::int32_t barsBack) const;

  bool bound() const { return Values() != nullptr; }
  // The block the handle was bound in, or null.
  CQZBaseData* block() const { return data_; }

  // The stored values of bar 0 to the current bar, for code that reads many bars back in one
  // go: element i is the value at bar i. Empty when unbound or not stored that far.
  std::span<const double> ThroughCurrentBar() const;

 private:
  // The stored values, or null when unbound.
  std::vector<double>* Values() const;
  void WriteThrough();
  // The bind's rarer paths: a slot the run's table does not give, a new key, a series that does
  // not grow by one element into its room.
  [[gnu::noinline]] void BindSlowly(const SeriesKey& key, bool carryOver, std::int32_t known);
  [[gnu::noinline]] void Grow(bool carryOver);

  // Binds the handle to `slot` of the numeric store; a negative slot leaves it unbound.
  void SetSlot(std::int32_t slot) {
    offset_ = slot < 0 ? kUnbound : static_cast<std::size_t>(slot) * sizeof(std::vector<double>);
  }

  // The handle's series as a byte offset into the numeric store: one unsigned comparison with
  // the store's length as it is at each read tells a slot the store holds, however it grew.
  static constexpr std::size_t kUnbound = std::numeric_limits<std::size_t>::max();

  double value_;
  std::size_t offset_;  // the slot's, in bytes; kUnbound, always, without a block
  CQZBaseData* data_;
};

// Binds, reads and writes run many times per bar; they stay inline.

// The bind of every bar, a slot the run's table gives and a series one element short, takes
// no call; the rarer paths are out of line, so that they do not lengthen it.
inline NumericSeries::NumericSeries(const double& initial, const SeriesKey& key, CQZBaseData* data,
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

inline std::vector<double>* NumericSeries::Values() const {
  if (offset_ == kUnbound) return nullptr;
  NumericStore& store = data_->numericStore;
  // Compared in bytes: counting the store's elements would divide on every read.
  if (offset_ >= store.size() * sizeof(std::vector<double>)) return nullptr;
  return reinterpret_cast<std::vector<double>*>(reinterpret_cast<char*>(store.data()) + offset_);
}

inline double NumericSeries::operator[](std::int32_t barsBack) const {
  const std::vector<double>* values = Values();
  if (values == nullptr || barsBack < 0) return kMissingValue;
  const std::int64_t index = std::int64_t{data_->currentBar} - barsBack;
  if (index >= 0) {
    if (static_cast<std::size_t>(index) >= values->size()) return kMissingValue;
    return (*values)[static_cast<std::size_t>(index)];
  }
  if (values->empty()) return kMissingValue;
  const double first = values->front();
  RecordHistoryDeficit(data_, index);
  return first;
}

inline std::span<const double> NumericSeries::ThroughCurrentBar() const {
  const std::vector<double>* values = Values();
  if (values == nullptr) return {};
  // A negative bar converts to an index beyond every series, here and in WriteThrough.
  const auto index = static_cast<std::size_t>(data_->currentBar);
  if (index >= values->size()) return {};
  return {values->data(), index + 1};
}

inline void NumericSeries::WriteThrough() {
  std::vector<double>* values = Values();
  if (values == nullptr) return;
  const auto index = static_cast<std::size_t>(data_->currentBar);
  if (index < values->size()) (*values)[index] = value_;
}

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_NUMERIC_SERIES_H_

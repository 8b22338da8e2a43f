// The block's series registry: which slot of which store holds the series of a key.
#ifndef BRINDLEMOXIE_MODULE_SERIES_REGISTRY_H_
#define BRINDLEMOXIE_MODULE_SERIES_REGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "abi/qz_base_data.h"
#include "module/series/series_key.h"
#include "module/series/slot_table.h"

namespace brindlemoxie {

// Slots are 16-bit: a store numbers at most this many series.
inline constexpr std::size_t kMaxSeriesPerStore = 32768;

// The slot registered for `key`, if any.
inline std::optional<std::int16_t> LookUpSlot(const SeriesRegistry& registry,
                                              std::string_view key) {
  const auto found = registry.find(key);
  if (found == registry.end()) return std::nullopt;
  return found->second;
}

// The slot of `key` in `data`'s registry, the series of a new key appended to `store` by
// `makeSeries()`: `known` when the run's table knew it (see slot_table.h), otherwise what a
// search finds. A key found in neither is registered with the next slot of the store, and
// `*created` is set; the run's table learns the slot either way. kNotRegistered, and nothing
// changed, when the store holds as many series as slots can number.
template <typename Store, typename MakeSeries>
std::int32_t FindOrRegister(CQZBaseData& data, Store& store, const SeriesKey& key,
                            std::int32_t known, MakeSeries&& makeSeries, bool* created) {
  SeriesRegistry& registry = data.registry;
  std::int32_t slot = known;
  if (slot == kAskRegistry) {
    const auto found = registry.find(key.str());
    slot = found != registry.end() ? found->second : kNotRegistered;
  }
  *created = false;
  if (slot == kNotRegistered) {
    if (store.size() >= kMaxSeriesPerStore) return kNotRegistered;
    // A table that thought the key new may have missed a key of the same bytes registered
    // under another path; the registry has the last word.
    const auto [entry, inserted] =
        registry.try_emplace(key.str(), static_cast<std::int16_t>(store.size()));
    slot = entry->second;
    if (inserted) {
      // The entry must not point at a slot without stored values.
      try {
        store.push_back(makeSeries());
      } catch (...) {
        registry.erase(entry);
        throw;
      }
      *created = true;
    }
  }
  if (SlotTable* table = key.table()) table->Learn(&data, key.node(), slot);
  return slot;
}

// Bars of the chart's first stream: the room a new series reserves.
inline std::size_t ChartBarCount(const CQZBaseData& data) {
  if (data.streams == nullptr || data.streams->empty()) return 0;
  return data.streams->front().bars.size();
}

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_REGISTRY_H_

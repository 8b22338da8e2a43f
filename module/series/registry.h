// The block's series registry: which slot of which store holds the series of a key.
#ifndef BRINDLEMOXIE_MODULE_SERIES_REGISTRY_H_
#define BRINDLEMOXIE_MODULE_SERIES_REGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "abi/qz_base_data.h"
#include "module/series/bind_cache.h"
#include "module/series/series_key.h"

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

// The slot registered for `key`, or kNoSlot, through the cache of the key's run when it has
// one. A plain number rather than an optional, which binds would pass on through memory in
// pieces and read back whole, a stall on every bind.
inline std::int32_t FindSlot(const SeriesRegistry& registry, const SeriesKey& key) {
  if (BindCache* cache = key.cache()) return cache->LookUp(registry, key);
  const auto found = registry.find(key.view());
  return found == registry.end() ? kNoSlot : found->second;
}

// The slot registered for `key`, or kNoSlot, after the cache of the key's run (if any) answered
// `confirmed` at once: the slot, or kUnconfirmed.
inline std::int32_t SlotAfter(const SeriesRegistry& registry, const SeriesKey& key,
                              std::int32_t confirmed) {
  if (confirmed != kUnconfirmed) return confirmed;
  BindCache* cache = key.cache();
  return cache != nullptr ? cache->LookUpAgain(registry, key) : FindSlot(registry, key);
}

// REQUIRES: `key` is not registered yet.
inline void RegisterSlot(SeriesRegistry& registry, const SeriesKey& key, std::int16_t slot) {
  const auto entry = registry.emplace(key.view(), slot).first;
  if (BindCache* cache = key.cache()) cache->Registered(entry);
}

// Bars of the chart's first stream: the room a new series reserves.
inline std::size_t ChartBarCount(const CQZBaseData& data) {
  if (data.streams == nullptr || data.streams->empty()) return 0;
  return data.streams->front().bars.size();
}

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_REGISTRY_H_

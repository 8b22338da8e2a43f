// The block's series registry: which slot of which store holds the series of a key.
#ifndef BRINDLEMOXIE_MODULE_SERIES_REGISTRY_H_
#define BRINDLEMOXIE_MODULE_SERIES_REGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "module/host/qz_base_data.h"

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

// REQUIRES: `key` is not registered yet.
inline void RegisterSlot(SeriesRegistry& registry, std::string_view key, std::int16_t slot) {
  registry.emplace(key, slot);
}

// Bars of the chart's first stream: the room a new series reserves.
inline std::size_t ChartBarCount(const CQZBaseData& data) {
  if (data.streams == nullptr || data.streams->empty()) return 0;
  return data.streams->front().bars.size();
}

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_REGISTRY_H_

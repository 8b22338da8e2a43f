// The system's series as the data block holds them after a run, found by their keys. Inline,
// so that the report's library, which does not link the run's room, uses them too.
#ifndef BRINDLEMOXIE_APP_RUN_BLOCK_SERIES_H_
#define BRINDLEMOXIE_APP_RUN_BLOCK_SERIES_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "module/host/qz_base_data.h"
#include "module/series/registry.h"

namespace brindlemoxie::app {

// PreBreakoutFailure: set on the bar of every protective stop, cleared by every entry.
inline constexpr std::string_view kStopFlagKey = "/v7";

// The stored values of the numeric series `key`, or null when the key is not registered or its
// slot names no series of the numeric store.
inline const std::vector<double>* FindNumericSeries(const CQZBaseData& block,
                                                    std::string_view key) {
  const auto slot = LookUpSlot(block.registry, key);
  if (!slot || *slot < 0 || static_cast<std::size_t>(*slot) >= block.numericStore.size()) {
    return nullptr;
  }
  return &block.numericStore[static_cast<std::size_t>(*slot)];
}

// Likewise for the boolean store.
inline const BitVector* FindBoolSeries(const CQZBaseData& block, std::string_view key) {
  const auto slot = LookUpSlot(block.registry, key);
  if (!slot || *slot < 0 || static_cast<std::size_t>(*slot) >= block.boolStore.size()) {
    return nullptr;
  }
  return &block.boolStore[static_cast<std::size_t>(*slot)];
}

// Bit `index` of the series; false past its end.
inline bool BitAt(const BitVector& bits, std::size_t index) {
  if (index >= bits.bitCount || index / 32 >= bits.words.size()) return false;
  return (bits.words[index / 32] >> (index % 32) & 1U) != 0;
}

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_BLOCK_SERIES_H_

// The trading system's series that a host reads from the data block once Execute has run: the
// keys under which the system registers them (with the empty prefix that Execute gives it), and
// reads of a series' stored values by key.
#ifndef BRINDLEMOXIE_ABI_SYSTEM_SERIES_H_
#define BRINDLEMOXIE_ABI_SYSTEM_SERIES_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"

namespace brindlemoxie {

enum class SeriesKind { kNumeric, kBool };

struct SystemSeries {
  std::string_view name;  // as the rules and the commentary call it
  std::string_view key;   // in the block's registry
  SeriesKind kind;
};

inline constexpr SystemSeries kNSeries{"N", "/v1", SeriesKind::kNumeric};
inline constexpr SystemSeries kEntryHighestPriceSeries{"EntryHighestPrice", "/v2",
                                                       SeriesKind::kNumeric};
inline constexpr SystemSeries kEntryLowestPriceSeries{"EntryLowestPrice", "/v3",
                                                      SeriesKind::kNumeric};
inline constexpr SystemSeries kFsDonchianHiSeries{"fsDonchianHi", "/v4", SeriesKind::kNumeric};
inline constexpr SystemSeries kFsDonchianLoSeries{"fsDonchianLo", "/v5", SeriesKind::kNumeric};
// The exit channel has no series of its own: its levels are the extremes that its two channel
// functions keep.
inline constexpr SystemSeries kExitHighestPriceSeries{
    "ExitHighestPrice", "/s_Brindlemoxie,22/f_HighestFC,1/v1", SeriesKind::kNumeric};
inline constexpr SystemSeries kExitLowestPriceSeries{
    "ExitLowestPrice", "/s_Brindlemoxie,20/f_LowestFC,1/v1", SeriesKind::kNumeric};
// Set on the bar of every protective stop, cleared by every entry.
inline constexpr SystemSeries kPreBreakoutFailureSeries{"PreBreakoutFailure", "/v7",
                                                        SeriesKind::kBool};

inline constexpr SystemSeries kSystemSeries[] = {
    kNSeries,
    kEntryHighestPriceSeries,
    kEntryLowestPriceSeries,
    kFsDonchianHiSeries,
    kFsDonchianLoSeries,
    kExitHighestPriceSeries,
    kExitLowestPriceSeries,
    kPreBreakoutFailureSeries,
};

// The index in its store of the series registered for `key`; past the end of every store when
// the key is not registered or its slot is negative.
inline std::size_t StoreIndexOf(const CQZBaseData& block, std::string_view key) {
  const auto found = block.registry.find(key);
  if (found == block.registry.end() || found->second < 0) return static_cast<std::size_t>(-1);
  return static_cast<std::size_t>(found->second);
}

// The stored values of the numeric series `key`, or null when the key is not registered or its
// slot names no series of the numeric store.
inline const std::vector<double>* FindNumericSeries(const CQZBaseData& block,
                                                    std::string_view key) {
  const std::size_t index = StoreIndexOf(block, key);
  return index < block.numericStore.size() ? &block.numericStore[index] : nullptr;
}

// Likewise for the boolean store.
inline const BitVector* FindBoolSeries(const CQZBaseData& block, std::string_view key) {
  const std::size_t index = StoreIndexOf(block, key);
  return index < block.boolStore.size() ? &block.boolStore[index] : nullptr;
}

// Bit `index` of the series; false past its end.
inline bool BitAt(const BitVector& bits, std::size_t index) {
  if (index >= bits.bitCount || index / 32 >= bits.words.size()) return false;
  return (bits.words[index / 32] >> (index % 32) & 1U) != 0;
}

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_ABI_SYSTEM_SERIES_H_

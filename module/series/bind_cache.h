// The slots that the binds of one Execute call found, in the order the binds ran.
//
// The system binds the same keys in the same order on every bar. Remembering the slot that the
// n-th bind of a bar found lets the n-th bind of the next bar confirm it with one comparison of
// its key, in place of a search of the registry whose keys share long prefixes. A key that
// differs from the remembered one is looked up in the registry as ever, so what is bound is
// always what the registry says; entries are never removed or changed while Execute runs.
#ifndef BRINDLEMOXIE_MODULE_SERIES_BIND_CACHE_H_
#define BRINDLEMOXIE_MODULE_SERIES_BIND_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "module/host/qz_base_data.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

// What a search gives for a key that is not registered: no 16-bit slot.
inline constexpr std::int32_t kNoSlot = -0x10000;

class BindCache {
 public:
  // The next bind is the first of a bar.
  void BeginBar() { next_ = 0; }

  // The slot registered for `key`, as the registry has it, or kNoSlot.
  std::int32_t LookUp(const SeriesRegistry& registry, const SeriesKey& key) {
    const std::size_t position = next_++;
    if (&registry == registry_ && position < entries_.size() &&
        key.Matches(entries_[position].key)) {
      return entries_[position].slot;
    }
    return Search(registry, position, key.view());
  }

  // The bind that found nothing has just registered `key` with `slot`.
  void Registered(std::string_view key, std::int16_t slot) {
    if (next_ > 0) Remember(next_ - 1, key, slot);
  }

 private:
  struct Entry {
    std::string key;
    std::int16_t slot = -1;
  };

  [[gnu::noinline]] std::int32_t Search(const SeriesRegistry& registry, std::size_t position,
                                        std::string_view key) {
    if (&registry != registry_) {
      entries_.clear();
      registry_ = &registry;
    }
    const auto found = registry.find(key);
    if (found == registry.end()) return kNoSlot;
    Remember(position, key, found->second);
    return found->second;
  }

  void Remember(std::size_t position, std::string_view key, std::int16_t slot) {
    if (position >= entries_.size()) entries_.resize(position + 1);
    entries_[position].key.assign(key);
    entries_[position].slot = slot;
  }

  std::vector<Entry> entries_;
  std::size_t next_ = 0;
  const SeriesRegistry* registry_ = nullptr;
};

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_BIND_CACHE_H_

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
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "module/host/qz_base_data.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

// What a search gives for a key that is not registered: no 16-bit slot.
inline constexpr std::int32_t kNoSlot = -0x10000;

// Byte equality of two short texts without a call: keys are a few dozen bytes of varying
// lengths, on which the library's comparison spends its time choosing a way.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  auto word = [](const char* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  std::uint64_t differ = word(a + n - 8) ^ word(b + n - 8);
  for (std::size_t i = 0; i + 8 < n; i += 8) differ |= word(a + i) ^ word(b + i);
  return differ == 0;
}

// Whether `text` is the bytes of `key`, read where the key's parts stand.
inline bool SameBytes(std::string_view text, const SeriesKey& key) {
  const std::string_view head = key.head();
  const std::string_view tail = key.tail();
  return text.size() == head.size() + tail.size() &&
         SameBytes(text.data(), head.data(), head.size()) &&
         SameBytes(text.data() + head.size(), tail.data(), tail.size());
}

class BindCache {
 public:
  // The next bind is the first of a bar.
  void BeginBar() { next_ = 0; }

  // The slot registered for `key`, as the registry has it, or kNoSlot.
  std::int32_t LookUp(const SeriesRegistry& registry, const SeriesKey& key) {
    const std::size_t position = next_++;
    if (&registry == registry_ && position < entries_.size() &&
        SameBytes(entries_[position].key, key)) {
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

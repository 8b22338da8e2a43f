// The slots that the binds of one Execute call found, in the order the binds ran.
//
// The system binds the same keys in the same order on every bar. Remembering the registry entry
// that the n-th bind of a bar found lets the n-th bind of the next bar confirm it with one
// comparison of its key, in place of a search of the registry whose keys share long prefixes.
// A key that differs from the remembered one is looked for in the registry as ever, so what is
// bound is always what the registry says; entries are never removed or changed while Execute
// runs, so the cache refers to the registry's own keys rather than copying them.
//
// A host calls Execute once a bar on a live chart, so the cache's set-up is paid on every bar:
// it takes no memory of the heap, and its first bar reads the registry once into a table in the
// order of the slots, which is the order in which the binds first ran; each search then goes on
// from the entry the bind before found, most often to the next one.
#ifndef BRINDLEMOXIE_MODULE_SERIES_BIND_CACHE_H_
#define BRINDLEMOXIE_MODULE_SERIES_BIND_CACHE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "abi/qz_base_data.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

// What a search gives for a key that is not registered: no 16-bit slot.
inline constexpr std::int32_t kNoSlot = -0x10000;
// What a bind's first comparison gives when it could not confirm the remembered entry.
inline constexpr std::int32_t kUnconfirmed = -0x20000;

class BindCache {
 public:
  // The next bind is the first of a bar.
  void BeginBar() { next_ = 0; }

  // The slot registered for `key`, as the registry has it, or kNoSlot.
  std::int32_t LookUp(const SeriesRegistry& registry, const SeriesKey& key) {
    const std::int32_t slot = Confirm(registry, key);
    return slot != kUnconfirmed ? slot : LookUpAgain(registry, key);
  }

  // The slot of the entry the bind in this place found on the bar before, when it is `key`'s;
  // otherwise kUnconfirmed, and LookUpAgain then gives the slot.
  std::int32_t Confirm(const SeriesRegistry& registry, const SeriesKey& key) {
    const std::size_t position = next_++;
    if (&registry == registry_ && position < kCapacity) {
      // A path seen to match this entry matches again; otherwise LookUpAgain compares bytes.
      const Entry& candidate = entries_[position];
      if (candidate.path == key.path()) return candidate.slot;
    }
    return kUnconfirmed;
  }

  // The slot registered for `key`, or kNoSlot, after Confirm gave kUnconfirmed for it: the
  // remembered entry's bytes first, and a match remembers the key's path for the next bar.
  [[gnu::noinline]] std::int32_t LookUpAgain(const SeriesRegistry& registry, const SeriesKey& key) {
    const std::size_t position = next_ - 1;
    if (&registry == registry_ && position < kCapacity) {
      Entry& remembered = entries_[position];
      if (remembered.size == key.size() && key.Matches(remembered.view())) {
        remembered.path = key.path() == kNoPath ? 0 : key.path();
        return remembered.slot;
      }
    }
    if (&registry != registry_ || position >= kCapacity || entries_[position].size != key.size()) {
      const Entry* candidate = Guess(registry, position, key.size());
      if (candidate != nullptr && key.Matches(candidate->view())) return candidate->slot;
    }
    return Search(registry, position, key);
  }

  // The bind that found nothing has just registered its key as `entry`.
  void Registered(SeriesRegistry::const_iterator entry) {
    const Entry known = Of(*entry);
    if (known_ < kCapacity) {
      table_[known_++] = known;
    } else {
      complete_ = false;
    }
    if (next_ > 0 && next_ - 1 < kCapacity) entries_[next_ - 1] = known;
  }

 private:
  // More than the series of the system; a registry with more is searched as ever.
  static constexpr std::size_t kCapacity = 48;

  // A registry entry: its key where the registry keeps it, its slot, and the path of a key seen
  // to have its bytes, or 0 (the empty key's, which is never bound). Trivial, so that a new
  // cache costs little; an empty entry (no key is empty) matches nothing.
  struct Entry {
    const char* text;
    std::uint32_t size;
    std::int16_t slot;
    std::uint64_t path;
    std::string_view view() const { return {text, size}; }
  };
  static Entry Of(const SeriesRegistry::value_type& entry) {
    return {entry.first.data(), static_cast<std::uint32_t>(entry.first.size()), entry.second, 0};
  }

  // The next entry of the table after the last one found whose key is `size` bytes long,
  // remembered for this bind, or null.
  [[gnu::noinline]] const Entry* Guess(const SeriesRegistry& registry, std::size_t position,
                                       std::size_t size) {
    if (&registry != registry_) Read(registry);
    for (std::size_t step = 0; step < known_; ++step) {
      if (++last_ >= known_) last_ = 0;
      if (table_[last_].size == size) {
        if (position >= kCapacity) return &table_[last_];
        entries_[position] = table_[last_];
        return &entries_[position];
      }
    }
    return nullptr;
  }

  // The slot of `key` when the guess was wrong: the table read through, then the registry.
  [[gnu::noinline]] std::int32_t Search(const SeriesRegistry& registry, std::size_t position,
                                        const SeriesKey& key) {
    if (&registry != registry_) Read(registry);
    for (std::size_t step = 0; step < known_; ++step) {
      if (++last_ >= known_) last_ = 0;
      const Entry& candidate = table_[last_];
      if (candidate.size == key.size() && key.Matches(candidate.view())) {
        if (position < kCapacity) entries_[position] = candidate;
        return candidate.slot;
      }
    }
    if (position < kCapacity) entries_[position] = {};
    if (complete_) return kNoSlot;
    const auto found = registry.find(key.view());
    return found == registry.end() ? kNoSlot : found->second;
  }

  // The registry's entries into the table, in the order of their slots.
  void Read(const SeriesRegistry& registry) {
    if (registry_ != nullptr) entries_ = {};
    registry_ = &registry;
    known_ = 0;
    last_ = 0;
    complete_ = registry.size() <= kCapacity;
    if (!complete_) return;
    // Counted by slot; a slot beyond the table's (or a negative one) goes last.
    auto bucket = [](std::int16_t slot) {
      return slot >= 0 && static_cast<std::size_t>(slot) < kCapacity
                 ? static_cast<std::size_t>(slot)
                 : kCapacity;
    };
    const SeriesRegistry::value_type* read[kCapacity];
    std::array<std::uint8_t, kCapacity + 3> start{};
    std::size_t count = 0;
    for (const auto& entry : registry) {
      read[count++] = &entry;
      ++start[bucket(entry.second) + 2];
    }
    for (std::size_t b = 2; b < start.size(); ++b) start[b] += start[b - 1];
    for (std::size_t i = 0; i < count; ++i)
      table_[start[bucket(read[i]->second) + 1]++] = Of(*read[i]);
    known_ = registry.size();
    last_ = known_ - 1;  // the first guess starts at the first slot
  }

  // Where the places of the literals of this cache's keys are counted from: one of the code's
  // literals, fixed for the cache's life so that all its keys count alike.
  const char* anchor_ = "/";
  friend class SeriesKey;

  std::array<Entry, kCapacity> entries_{};  // by the position of the bind in its bar
  std::array<Entry, kCapacity> table_;      // the registry's entries, by slot
  std::size_t known_ = 0;
  std::size_t last_ = 0;   // the entry of the table the last search found
  bool complete_ = false;  // the table holds the whole registry
  std::size_t next_ = 0;
  const SeriesRegistry* registry_ = nullptr;
};

inline SeriesKey::SeriesKey(BindCache* cache)
    : cache_(cache), anchor_(cache != nullptr ? cache->anchor_ : nullptr), path_(0) {}

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_BIND_CACHE_H_

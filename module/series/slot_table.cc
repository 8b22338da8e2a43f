#include "module/series/slot_table.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brindlemoxie {
namespace {

// Whether `a` and `b` are the same bytes, in words that overlap; most keys of a registry are
// the module's own, met in the list's order, so most comparisons find them equal. A loop of
// words would be vectorised, which costs keys of a few dozen bytes more than it saves.
bool SameKey(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size < 8 || size > 48) return a == b;
  const char* x = a.data();
  const char* y = b.data();
  auto differ = [x, y](std::size_t at) {
    std::uint64_t left;
    std::uint64_t right;
    std::memcpy(&left, x + at, sizeof left);
    std::memcpy(&right, y + at, sizeof right);
    return left ^ right;
  };
  // The first and last words, and as many whole words between as the size needs.
  std::uint64_t d = differ(0) | differ(size - 8);
  if (size > 16) d |= differ(8) | differ(size - 16);
  if (size > 32) d |= differ(16) | differ(size - 24);
  return d == 0;
}

}  // namespace

SlotTable::SlotTable(CQZBaseData* data) : data_(data) {
  slots_.fill(kAskRegistry);
  if (data == nullptr) return;
  const SeriesRegistry& registry = data->registry;
  const known_keys::Tree& tree = known_keys::kTree;
  // A registry of many other keys is searched for each of the module's instead.
  if (registry.size() > 4 * tree.boundCount) {
    for (std::size_t i = 0; i < tree.boundCount; ++i) {
      const std::uint8_t node = tree.bound[i];
      const auto found = registry.find(tree.nodes[node].view());
      slots_[node] = found != registry.end() ? found->second : kNotRegistered;
    }
    return;
  }
  // Both in the registry's order: each entry is passed once, and each bound key met once.
  auto entry = registry.begin();
  for (std::size_t i = 0; i < tree.boundCount; ++i) {
    const std::uint8_t node = tree.bound[i];
    const std::string_view key = tree.nodes[node].view();
    std::int32_t slot = kNotRegistered;
    for (; entry != registry.end(); ++entry) {
      if (SameKey(entry->first, key)) {
        slot = entry->second;
        ++entry;
        break;
      }
      if (known_keys::KeyBefore(key, entry->first)) break;
    }
    slots_[node] = slot;
  }
}

}  // namespace brindlemoxie

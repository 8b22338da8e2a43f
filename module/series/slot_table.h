// The slots of one Execute call: for every key of the module's tree (known_keys.h) under the
// run's empty key, the slot the block's registry holds for it, or that it holds none.
//
// The registry only grows while Execute runs, and only through the call's own binds, so the
// slot of a key found once stays its slot for the whole call. The table reads the slots of
// the bound keys in one walk of the registry when the call begins, beside the list of those
// keys in the registry's own order; every bind of the call then takes its slot from the table
// by its key's node, and one that finds or registers a key tells the table. Nothing of it
// outlives the call: the next call walks the registry again.
//
// The table also lends the system body the room for its commentary lines.
#ifndef BRINDLEMOXIE_MODULE_SERIES_SLOT_TABLE_H_
#define BRINDLEMOXIE_MODULE_SERIES_SLOT_TABLE_H_

#include <array>
#include <cstdint>
#include <string>

#include "abi/qz_base_data.h"
#include "module/series/known_keys.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

// What the table gives for a key it knows nothing of: ask the registry.
inline constexpr std::int32_t kAskRegistry = -0x10000;
// What it gives for a key the registry does not hold.
inline constexpr std::int32_t kNotRegistered = -0x20000;

class SlotTable {
 public:
  // Reads the slots of the bound keys of the tree from `data`'s registry.
  explicit SlotTable(CQZBaseData* data);
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;

  // The registered slot of `node`'s key in `data`, kNotRegistered, or kAskRegistry (a block
  // other than the table's, a node outside the tree, a key the walk did not read).
  std::int32_t Slot(const CQZBaseData* data, std::uint8_t node) const {
    return data == data_ ? slots_[node] : kAskRegistry;
  }
  // Slot() of every node, by node, when `data` is the table's block; null otherwise.
  const std::int32_t* SlotsIn(const CQZBaseData* data) const {
    return data == data_ ? slots_.data() : nullptr;
  }
  // Room for the system body's commentary lines, kept for the whole call so that a line takes
  // no memory of the heap on every bar.
  std::string& line() { return line_; }
  // What a bind found in the registry for `node`'s key, or registered for it.
  void Learn(const CQZBaseData* data, std::uint8_t node, std::int32_t slot) {
    if (data == data_ && node != known_keys::kNoNode) slots_[node] = slot;
  }

 private:
  CQZBaseData* data_;
  std::string line_;  // what the last line held; only its room matters
  std::array<std::int32_t, known_keys::kMaxNodes + 1> slots_;  // by node; kNoNode's always asks
};

// The slot of `key` in `data` as the table of its run has it, or kAskRegistry.
inline std::int32_t KnownSlot(const SeriesKey& key, const CQZBaseData* data) {
  const SlotTable* table = key.table();
  return table != nullptr ? table->Slot(data, key.node()) : kAskRegistry;
}

inline SeriesKey::SeriesKey(SlotTable* table) : table_(table), node_(known_keys::kRoot) {}

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_SLOT_TABLE_H_

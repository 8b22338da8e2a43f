// A per-bar flag, kept as one bit per bar in the block's boolean store under its key.
// Works as NumericSeries does; a read with nothing to give is false.
#ifndef BRINDLEMOXIE_MODULE_SERIES_BOOL_SERIES_H_
#define BRINDLEMOXIE_MODULE_SERIES_BOOL_SERIES_H_

#include <cstddef>
#include <cstdint>
#include <limits>

#include "abi/qz_base_data.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

class BoolSeries {
 public:
  // As NumericSeries: carry the last stored flag or take `initial`; a new key gets the next
  // slot of the boolean store. A null block, an empty key or a slot of -1 leave it unbound.
  BoolSeries(const bool& initial, const SeriesKey& key, CQZBaseData* data, bool carryOver);

  bool operator=(const bool& value) {
    value_ = value;
    WriteThrough();
    return value_;
  }

  // The flag `barsBack` bars before the current bar; before the first bar, bar 0's flag with
  // the shortfall recorded. Unbound or negative `barsBack`: false.
  bool operator[](std::int32_t barsBack) const;

  bool bound() const { return Bits() != nullptr; }

 private:
  BitVector* Bits() const;
  void WriteThrough();
  // As NumericSeries's: the bind's rarer paths, out of line.
  [[gnu::noinline]] void BindSlowly(const SeriesKey& key, bool carryOver, std::int32_t known);
  [[gnu::noinline]] void Grow(bool carryOver);
  void SetSlot(std::int32_t slot) {
    offset_ = slot < 0 ? kUnbound : static_cast<std::size_t>(slot) * sizeof(BitVector);
  }

  // As NumericSeries's: the slot's offset in the boolean store, in bytes.
  static constexpr std::size_t kUnbound = std::numeric_limits<std::size_t>::max();

  bool value_;
  std::size_t offset_;  // the slot's, in bytes; kUnbound, always, without a block
  CQZBaseData* data_;
};

// Bit access on the store's packed layout.
bool GetBit(const BitVector& bits, std::uint32_t index);
void SetBit(BitVector& bits, std::uint32_t index, bool value);
// Lengthens `bits` to `count` bits, the new ones equal to `value`.
void GrowBits(BitVector& bits, std::uint32_t count, bool value);

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_BOOL_SERIES_H_

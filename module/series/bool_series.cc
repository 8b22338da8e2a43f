/*
 * Binds a flag series to its packed bits in the block's boolean store and reads or writes single
 * bits. The constructor appends the current bar's bit itself when the slot is known and the series
 * is one bit short; otherwise BindSlowly finds or registers the slot, and Grow brings a stored
 * series up to the current bar. Reads and writes resolve the bits afresh through Bits(), because a
 * store that gains a series may move its elements.
 */
#include "module/series/bool_series.h"

#include <algorithm>
#include <cstddef>

#include "module/host/history.h"
#include "module/series/registry.h"
#include "module/series/slot_table.h"

namespace brindlemoxie {
namespace {

constexpr std::size_t WordsFor(std::size_t bits) { return (bits + 31) / 32; }

}  // namespace

// The index is not checked here, so callers keep it below bitCount. Index 37 is bit 5 of word 1.
bool GetBit(const BitVector& bits, std::uint32_t index) {
  return ((bits.words[index / 32] >> (index % 32)) & 1U) != 0;
}

void SetBit(BitVector& bits, std::uint32_t index, bool value) {
  const std::uint32_t mask = 1U << (index % 32);
  std::uint32_t& word = bits.words[index / 32];
  word = value ? (word | mask) : (word & ~mask);
}

void GrowBits(BitVector& bits, std::uint32_t count, bool value) {
  if (count <= bits.bitCount) return;
  bits.words.resize(WordsFor(count), 0);
  // The old last word may be partly used: growing from 30 to 34 bits sets bits 30 and 31 of word
  // 0, then bits 0 and 1 of word 1.
  for (std::uint32_t i = bits.bitCount; i < count; ++i) SetBit(bits, i, value);
  bits.bitCount = count;
}

// As NumericSeries's: the bind of every bar, a slot the run's table gives and one more bit in
// the words the series has, takes no call.
BoolSeries::BoolSeries(const bool& initial, const SeriesKey& key, CQZBaseData* data, bool carryOver)
    : value_(initial), offset_(kUnbound), data_(data) {
  if (data == nullptr) return;
  const std::int32_t slot = KnownSlot(key, data);
  if (slot < 0 || data->currentBar < 0) {
    BindSlowly(key, carryOver, slot);
    return;
  }
  SetSlot(slot);
  BitVector* bits = Bits();
  if (bits == nullptr) return;
  const auto bar = static_cast<std::uint32_t>(data->currentBar);
  // Growing the bits also fits the words to them, so this bit must land in the last word.
  if (bits->bitCount != bar || bits->words.size() != WordsFor(std::size_t{bar} + 1)) {
    // Bar 32 comes here even when one bit short, as it needs a second word; so does a repeated
    // bind on one bar.
    Grow(carryOver);
    return;
  }
  bool value = value_;
  if (carryOver && bar > 0) value = GetBit(*bits, bar - 1);
  value_ = value;
  SetBit(*bits, bar, value);
  bits->bitCount = bar + 1;
}

void BoolSeries::BindSlowly(const SeriesKey& key, bool carryOver, std::int32_t known) {
  CQZBaseData* data = data_;
  if (key.empty() || data->currentBar < 0) return;
  const auto length = static_cast<std::uint32_t>(data->currentBar) + 1;
  const bool initial = value_;
  bool created = false;
  const std::int32_t slot = FindOrRegister(
      *data, data->boolStore, key, known,
      [&] {
        BitVector bits;
        // `length` sets the room when the block has no streams and the bar count is 0.
        bits.words.reserve(WordsFor(std::max<std::size_t>(ChartBarCount(*data), length)));
        GrowBits(bits, length, initial);
        return bits;
      },
      &created);
  if (slot == kNotRegistered) return;
  SetSlot(slot);
  if (!created) Grow(carryOver);
}

void BoolSeries::Grow(bool carryOver) {
  BitVector* bits = Bits();
  if (bits == nullptr) return;
  const auto length = static_cast<std::uint32_t>(data_->currentBar) + 1;
  if (carryOver && bits->bitCount > 0) value_ = GetBit(*bits, bits->bitCount - 1);
  GrowBits(*bits, length, value_);
  // GrowBits returns early when the current bar already has a bit, so a repeated bind relies on
  // this write.
  SetBit(*bits, length - 1, value_);
}

BitVector* BoolSeries::Bits() const {
  if (offset_ == kUnbound) return nullptr;
  BoolStore& store = data_->boolStore;
  if (offset_ >= store.size() * sizeof(BitVector)) return nullptr;
  return reinterpret_cast<BitVector*>(reinterpret_cast<char*>(store.data()) + offset_);
}

bool BoolSeries::operator[](std::int32_t barsBack) const {
  const BitVector* bits = Bits();
  if (bits == nullptr || barsBack < 0 || bits->bitCount == 0) return false;
  // At bar 2, five bars back gives -3: the read yields bar 0's flag and records -3.
  const std::int64_t index = std::int64_t{data_->currentBar} - barsBack;
  if (index >= 0) {
    if (index >= std::int64_t{bits->bitCount}) return false;
    return GetBit(*bits, static_cast<std::uint32_t>(index));
  }
  const bool first = GetBit(*bits, 0);
  RecordHistoryDeficit(data_, index);
  return first;
}

void BoolSeries::WriteThrough() {
  BitVector* bits = Bits();
  if (bits == nullptr || data_->currentBar < 0) return;
  const auto index = static_cast<std::uint32_t>(data_->currentBar);
  if (index < bits->bitCount) SetBit(*bits, index, value_);
}

}  // namespace brindlemoxie

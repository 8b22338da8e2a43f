#include "module/series/bool_series.h"

#include <algorithm>
#include <cstddef>

#include "module/host/history.h"
#include "module/series/registry.h"

namespace brindlemoxie {
namespace {

constexpr std::size_t WordsFor(std::size_t bits) { return (bits + 31) / 32; }

}  // namespace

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
  for (std::uint32_t i = bits.bitCount; i < count; ++i) SetBit(bits, i, value);
  bits.bitCount = count;
}

BoolSeries::BoolSeries(const bool& initial, const SeriesKey& key, CQZBaseData* data, bool carryOver)
    : value_(initial), slot_(-1), data_(data) {
  if (data == nullptr || key.empty() || data->currentBar < 0) return;
  const auto length = static_cast<std::uint32_t>(data->currentBar) + 1;
  BoolStore& store = data->boolStore;

  if (const std::int32_t registered = FindSlot(data->registry, key); registered != kNoSlot) {
    slot_ = static_cast<std::int16_t>(registered);
    BitVector* bits = Bits();
    if (bits == nullptr) return;
    if (carryOver && bits->bitCount > 0) value_ = GetBit(*bits, bits->bitCount - 1);
    GrowBits(*bits, length, value_);
    SetBit(*bits, length - 1, value_);
    return;
  }

  if (store.size() >= kMaxSeriesPerStore) return;
  BitVector bits;
  bits.words.reserve(WordsFor(std::max<std::size_t>(ChartBarCount(*data), length)));
  GrowBits(bits, length, value_);
  const auto slot = static_cast<std::int16_t>(store.size());
  store.push_back(std::move(bits));
  RegisterSlot(data->registry, key, slot);
  slot_ = slot;
}

BitVector* BoolSeries::Bits() const {
  if (data_ == nullptr || slot_ < 0) return nullptr;
  const auto slot = static_cast<std::size_t>(slot_);
  if (slot >= data_->boolStore.size()) return nullptr;
  return &data_->boolStore[slot];
}

bool BoolSeries::operator[](std::int32_t barsBack) const {
  const BitVector* bits = Bits();
  if (bits == nullptr || barsBack < 0 || bits->bitCount == 0) return false;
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

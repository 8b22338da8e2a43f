// The host's per-chart data block and the records it points to.
//
// The host and the module share this block by layout: the host fills the streams and the
// parameters, the module reads the current bar and keeps every per-bar variable of the system
// in the registry and the two stores. Fields keep the order and the container kinds of the
// host's 32-bit build; offsets that do not depend on the pointer width are asserted below.
#ifndef BRINDLEMOXIE_ABI_QZ_BASE_DATA_H_
#define BRINDLEMOXIE_ABI_QZ_BASE_DATA_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One bar of a data stream. The module never looks inside; the host library serves it.
struct BarRecord {
  std::int32_t date = 0;  // YYYYMMDD
  std::int32_t time = 0;  // HHMMSS, 0 for bars without a time of day
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  double volume = 0;
  double openInterest = 0;
};

// One data stream of the chart. Only the bar records are the module's concern.
struct StreamRecord {
  char hostPrivate[36] = {};
  std::vector<BarRecord> bars;
};

// One system input as the host hands it over.
struct ParamRecord {
  char hostPrivate[4] = {};
  std::uint8_t boolValue = 0;  // read for boolean inputs; any non-zero byte is true
  char padding[3] = {};
  double numericValue = 0;  // read for numeric inputs
  char hostName[32] = {};
};

// Packed per-bar flags: bit i is bit (i mod 32) of word (i div 32), least significant first.
// The bit count is kept apart from the words, which may hold more room than bits.
struct BitVector {
  std::vector<std::uint32_t> words;
  std::uint32_t bitCount = 0;
};

// Compilers turn this into their one byte-swap instruction.
constexpr std::uint64_t ByteSwap64(std::uint64_t x) noexcept {
  x = ((x & 0x00FF00FF00FF00FFULL) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFULL);
  x = ((x & 0x0000FFFF0000FFFFULL) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFULL);
  return (x << 32) | (x >> 32);
}

// The plain byte-wise string order (unsigned bytes, then the shorter first), eight bytes at a
// time: keys share long prefixes such as "/s_Brindlemoxie,1". Transparent, so that a bind can
// look a key up by view without building a string.
struct SeriesKeyLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    static_assert(std::endian::native == std::endian::little);
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= common; i += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a.data() + i, 8);
      std::memcpy(&y, b.data() + i, 8);
      if (x != y) return ByteSwap64(x) < ByteSwap64(y);
    }
    for (; i < common; ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

using SeriesRegistry = std::map<std::string, std::int16_t, SeriesKeyLess>;
using NumericStore = std::vector<std::vector<double>>;
using BoolStore = std::vector<BitVector>;

struct CQZBaseData {
  // The host's own. Our host keeps a pointer to its run state at the start of it.
  char hostPrivate[32] = {};
  std::int32_t currentBar = 0;  // index of the bar the system runs on; 0 is the first
  std::int32_t dataIndex = 0;   // stream the next host call refers to
  std::vector<StreamRecord>* streams = nullptr;
  std::vector<ParamRecord> params;  // empty: the module takes its defaults
  std::int32_t historyShort = 0;    // set to 1 when a read reached before bar 0
  std::int32_t historyDeficit = 0;  // largest such reach, in bars
  SeriesRegistry registry;
  NumericStore numericStore;
  BoolStore boolStore;
};

static_assert(sizeof(BarRecord) == 56);
static_assert(sizeof(ParamRecord) == 48);
static_assert(offsetof(ParamRecord, boolValue) == 4);
static_assert(offsetof(ParamRecord, numericValue) == 8);

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert(offsetof(CQZBaseData, currentBar) == 0x20);
static_assert(offsetof(CQZBaseData, dataIndex) == 0x24);
static_assert(offsetof(CQZBaseData, streams) == 0x28);
// With 32-bit pointers every field up to the registry, and the vectors, have the host's
// offsets and sizes whatever the compiler.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(CQZBaseData, params) == 0x2C);
static_assert(offsetof(CQZBaseData, historyShort) == 0x38);
static_assert(offsetof(CQZBaseData, historyDeficit) == 0x3C);
static_assert(offsetof(CQZBaseData, registry) == 0x40);
static_assert(sizeof(std::vector<StreamRecord>) == 12);
static_assert(sizeof(StreamRecord) == 48);
static_assert(offsetof(StreamRecord, bars) == 0x24);
static_assert(sizeof(std::vector<ParamRecord>) == 12);
static_assert(sizeof(std::vector<double>) == 12);
static_assert(sizeof(BitVector) == 16);
static_assert(offsetof(BitVector, bitCount) == 12);
#endif
// Only Microsoft's library has the host's 8-byte ordered map, and so the host's whole table:
// the build that runs inside the host.
#if defined(_MSC_VER) && defined(_M_IX86)
static_assert(sizeof(SeriesRegistry) == 8);
static_assert(offsetof(CQZBaseData, numericStore) == 0x48);
static_assert(sizeof(NumericStore) == 12);
static_assert(offsetof(CQZBaseData, boolStore) == 0x54);
static_assert(sizeof(BoolStore) == 12);
static_assert(sizeof(CQZBaseData) == 0x60);
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#endif  // BRINDLEMOXIE_ABI_QZ_BASE_DATA_H_

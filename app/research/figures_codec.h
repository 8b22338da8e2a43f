// The key figures of a run's daily equity as bytes, for the journals of sweeps and walk-forward
// analyses and the messages between their processes.
#ifndef BRINDLEMOXIE_APP_RESEARCH_FIGURES_CODEC_H_
#define BRINDLEMOXIE_APP_RESEARCH_FIGURES_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "app/research/byte_codec.h"
#include "app/run/performance.h"

namespace brindlemoxie::app {

// The bytes are a mask, the five values and the longest drawdown, 1 + 5 * 8 + 8 = 49 whatever is
// missing. ReadKeyFigures must keep the same order of values, as the bit number is the place in
// the array.
inline void WriteKeyFigures(ByteWriter& writer, const KeyFigures& figures) {
  const std::optional<double>* values[] = {&figures.cagr, &figures.sharpe, &figures.sortino,
                                           &figures.calmar, &figures.maxDrawdown};
  std::uint8_t present = 0;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    // Bit i marks values[i]: with just cagr and maxDrawdown set, present is 1 | 16 = 17.
    if (values[i]->has_value()) present = static_cast<std::uint8_t>(present | 1u << i);
  }
  writer.U8(present);
  for (const std::optional<double>* value : values) writer.F64(value->value_or(0));
  writer.U64(static_cast<std::uint64_t>(figures.longestDrawdown));
}

inline KeyFigures ReadKeyFigures(ByteReader& reader) {
  KeyFigures figures;
  std::optional<double>* values[] = {&figures.cagr, &figures.sharpe, &figures.sortino,
                                     &figures.calmar, &figures.maxDrawdown};
  const std::uint8_t present = reader.U8();
  for (std::size_t i = 0; i < std::size(values); ++i) {
    // Read even when the bit is clear, since a missing value was written as 0 and the reader must
    // step over its eight bytes.
    const double value = reader.F64();
    if ((present >> i & 1u) != 0) *values[i] = value;
  }
  figures.longestDrawdown = static_cast<std::int64_t>(reader.U64());
  return figures;
}

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_FIGURES_CODEC_H_

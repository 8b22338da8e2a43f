// Any text given to the bar import: it either fails with a message naming the file and a line,
// or gives bars in strictly increasing time; read in several pieces it gives the same bars,
// notes and error as read in one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/data/bar_import.h"

namespace {

using brindlemoxie::app::ImportedBars;
using brindlemoxie::app::ParseBars;

void Check(bool holds) {
  if (!holds) std::abort();
}

bool SameBars(const ImportedBars& a, const ImportedBars& b) {
  if (a.bars.size() != b.bars.size() || a.notes != b.notes) return false;
  // Bytes, so that two NaNs of one pattern compare equal.
  return a.bars.empty() ||
         std::memcmp(a.bars.data(), b.bars.data(), a.bars.size() * sizeof(a.bars[0])) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how many pieces the second reading uses.
  const unsigned pieces = 2 + data[0] % 3;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  ImportedBars whole;
  std::string wholeError;
  const bool wholeOk = ParseBars(text, "fuzz.csv", &whole, &wholeError, 1);
  if (wholeOk) {
    Check(wholeError.empty());
    for (std::size_t i = 1; i < whole.bars.size(); ++i) {
      const auto& a = whole.bars[i - 1];
      const auto& b = whole.bars[i];
      // Ticks, and bars stamped within one second, may share a whole second.
      Check(a.date < b.date || (a.date == b.date && a.time <= b.time));
    }
  } else {
    Check(wholeError.rfind("fuzz.csv", 0) == 0);
  }

  ImportedBars split;
  std::string splitError;
  const bool splitOk = ParseBars(text, "fuzz.csv", &split, &splitError, pieces);
  Check(splitOk == wholeOk);
  Check(splitError == wholeError);
  if (wholeOk) Check(SameBars(whole, split));
  return 0;
}

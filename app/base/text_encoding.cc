/*
 * Checks whether bytes are ASCII or UTF-8 and makes a path of uncertain encoding readable. IsUtf8
 * walks the text with Utf8SequenceLength, and PathForPeople uses both, turning to Gb18030ToUtf8
 * for the parts that are not UTF-8.
 */
#include "app/base/text_encoding.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/base/platform.h"

namespace brindlemoxie::app {

// Returns 0 where no valid character starts. `at` must lie inside `text`. The bytes E4 BD A0 give
// 3; E4 BD at the end of the text gives 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint8_t low = 0x80;  // range of the first continuation byte
  std::uint8_t high = 0xBF;
  if (lead < 0x80) return 1;
  // C0 and C1 are left out: they could only spell ASCII characters in two bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

bool IsAscii(std::string_view text) {
  // Eight bytes at a time: the import asks this of every byte of a file.
  std::uint64_t high = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    // Copied because the text need not be aligned for a 64-bit read.
    std::memcpy(&word, text.data() + at, sizeof word);
    high |= word;
  }
  for (; at < text.size(); ++at) high |= static_cast<unsigned char>(text[at]);
  // A byte outside ASCII has its top bit set, and the OR keeps that bit. Empty text counts as
  // ASCII.
  return (high & 0x8080808080808080u) == 0;
}

bool IsUtf8(std::string_view text, std::size_t* badOffset) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      if (badOffset != nullptr) *badOffset = at;
      return false;
    }
    at += length;
  }
  return true;
}

std::string PathForPeople(std::string_view path) {
  if (IsUtf8(path)) return std::string(path);
  std::string shown;
  std::size_t start = 0;
  // With `<=`, a path ending in a separator gets one more, empty part, and the break below ends
  // the loop.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(kPathSeparators, start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    std::string gbk;
    std::size_t bad = 0;
    // Each part is judged by itself, so one folder name in another encoding does not spoil the
    // rest.
    if (IsUtf8(part)) {
      shown.append(part);
    } else if (Gb18030ToUtf8(part, &gbk, &bad)) {
      shown.append(gbk);
    } else {
      for (std::size_t at = 0; at < part.size();) {
        const std::size_t length = Utf8SequenceLength(part, at);
        if (length > 0) {
          shown.append(part.substr(at, length));
          at += length;
          continue;
        }
        char escaped[8];
        // The cast to unsigned char keeps a negative char from printing as FFFFFFFF; byte FF shows
        // as \xFF.
        std::snprintf(escaped, sizeof escaped, "\\x%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(part[at])));
        shown.append(escaped);
        ++at;
      }
    }
    if (end == path.size()) break;
    shown.push_back(path[end]);
    start = end + 1;
  }
  return shown;
}

}  // namespace brindlemoxie::app

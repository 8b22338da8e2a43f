#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "dragonbox/dragonbox.h"
#include "hostlib/gbk.h"
#include "hostlib/host.h"

namespace brindlemoxie::host {
namespace {

// Room for the longest text (a sign, 17 digits, a point and four leading zeros, or an
// exponent) and for the whole words that WriteShortestPlain copies past its end.
constexpr std::size_t kNumberRoom = 48;

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t kPowersOfTen[] = {1,
                                          10,
                                          100,
                                          1000,
                                          10000,
                                          100000,
                                          1000000,
                                          10000000,
                                          100000000,
                                          1000000000,
                                          10000000000,
                                          100000000000,
                                          1000000000000,
                                          10000000000000,
                                          100000000000000,
                                          1000000000000000,
                                          10000000000000000,
                                          100000000000000000};

// Decimal digits of 0 < `value` < 10^17: its bits give the count to within one.
int DigitCount(std::uint64_t value) {
  const auto guess = static_cast<int>((std::bit_width(value) * 1233) >> 12);
  return guess + (value >= kPowersOfTen[guess]);
}

// Writes the `digits` decimal digits of `value`, two at a time from the last.
void WriteWhole(char* out, std::uint64_t value, int digits) {
  char* at = out + digits;
  for (; value >= 100; value /= 100) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * (value % 100), 2);
  }
  if (value >= 10) {
    std::memcpy(at - 2, kPairs + 2 * value, 2);
  } else {
    at[-1] = static_cast<char>('0' + value);
  }
}

// Prices and money mostly have few decimals, and the general shortest form is many times
// dearer than spelling such a number out. Below 2^32 a double's neighbours are under 2^-20
// away, so at most one decimal of up to four places reads back as `magnitude`, its digits are
// the nearest whole number to magnitude × 10^places, and the fewest places give the fewest
// characters: the same text as the general form, found directly. 0 when there is none.
// A decimal of fewer places is also one of four with trailing zeros, so one division tells
// whether there is one, and the zeros tell its places. Writes up to 3 bytes past the text.
std::size_t WriteFewDecimals(char* out, bool negative, double magnitude) {
  if (!(magnitude < 4294967296.0)) return 0;
  // Adding and taking away 2^52 rounds a smaller non-negative number to the nearest whole one.
  constexpr double kRound = 4503599627370496.0;
  const double scaled = (magnitude * 10000.0 + kRound) - kRound;
  if (scaled / 10000.0 != magnitude) return 0;
  const auto tenThousandths = static_cast<std::uint64_t>(scaled);
  const std::uint64_t whole = tenThousandths / 10000;
  const auto fraction = static_cast<std::uint32_t>(tenThousandths % 10000);
  char* at = out;
  *at = '-';
  at += negative;
  const int digits = DigitCount(whole | 1);  // 0 has one digit; setting the last bit adds none
  WriteWhole(at, whole, digits);
  at += digits;
  if (fraction == 0) return static_cast<std::size_t>(at - out);
  // The four places as four characters, the first in the lowest byte, so that the zeros at
  // the end are the highest bytes equal to '0'.
  std::uint16_t high;
  std::uint16_t low;
  std::memcpy(&high, kPairs + 2 * (fraction / 100), 2);
  std::memcpy(&low, kPairs + 2 * (fraction % 100), 2);
  const std::uint32_t places = high | (std::uint32_t{low} << 16);
  const int zeros = std::countl_zero(places ^ 0x30303030u) / 8;
  *at = '.';
  std::memcpy(at + 1, &places, 4);
  return static_cast<std::size_t>(at - out) + 5 - static_cast<std::size_t>(zeros);
}

// The eight decimal digits of `value` < 10^8, leading zeros included, two at a time.
void WriteEightDigits(char* out, std::uint32_t value) {
  const std::uint32_t high = value / 10000;
  const std::uint32_t low = value % 10000;
  std::memcpy(out, kPairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kPairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kPairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kPairs + 2 * (low % 100), 2);
}

// Copies the 24 bytes at `from` to `to`: the digits wanted and what follows them, which the
// caller's length leaves out. Three whole words cost less than a copy of the exact length.
void CopyWords(char* to, const char* from) { std::memcpy(to, from, 24); }

// The shortest round-trip text of finite `x` with 10^-4 <= |x| < 10^16, without an exponent.
// The shortest digits come from the Dragonbox algorithm; placed around the point they give
// the fewest characters, and among those the nearest to `x`. Writes up to 42 bytes and returns
// the length of the text.
std::size_t WriteShortestPlain(char* out, double x) {
  const auto decimal = jkj::dragonbox::to_decimal(x);
  constexpr std::uint64_t kEightDigits = 100000000;
  // Seventeen places, the most a double needs, then room for CopyWords to read whole words.
  char digits[17 + 16 + 24];
  const std::uint64_t significand = decimal.significand;
  digits[0] = static_cast<char>('0' + significand / (kEightDigits * kEightDigits));
  const std::uint64_t rest = significand % (kEightDigits * kEightDigits);
  WriteEightDigits(digits + 1, static_cast<std::uint32_t>(rest / kEightDigits));
  WriteEightDigits(digits + 9, static_cast<std::uint32_t>(rest % kEightDigits));
  std::memset(digits + 17, '0', sizeof digits - 17);
  const int count = DigitCount(significand);  // the significand is not zero
  const char* at = digits + 17 - count;
  const int exponent = decimal.exponent;
  char* o = out;
  if (decimal.is_negative) *o++ = '-';
  if (exponent >= 0) {
    // A whole number, at most 16 digits; the trailing zeros come from the padding.
    CopyWords(o, at);
    return static_cast<std::size_t>(o - out + count + exponent);
  }
  const int whole = count + exponent;  // digits before the point
  if (whole > 0) {
    CopyWords(o, at);
    o[whole] = '.';
    CopyWords(o + whole + 1, at + whole);
    return static_cast<std::size_t>(o - out + count + 1);
  }
  // At least 10^-4: at most three zeros after the point before the first digit.
  std::memcpy(o, "0.000", 5);
  CopyWords(o + 2 - whole, at);
  return static_cast<std::size_t>(o - out + 2 - whole + count);
}

// Shortest round-trip text; without an exponent only where that stays short and plain.
std::size_t WriteNumber(char* out, double x) {
  const double magnitude = std::fabs(x);
  if (magnitude == 0) {  // "0" and "-0", not the exponent form of the numbers out of range
    const bool negative = std::signbit(x);
    if (negative) out[0] = '-';
    out[negative] = '0';
    return 1 + negative;
  }
  const bool plain = magnitude >= 1e-4 && magnitude < 1e16;
  if (plain) {
    if (const std::size_t length = WriteFewDecimals(out, std::signbit(x), magnitude)) return length;
  } else if (magnitude == std::numeric_limits<double>::max()) {
    // The host's invalid number, which systems write out on every bar without a value.
    constexpr std::string_view kLargest = "1.7976931348623157e+308";
    const bool negative = std::signbit(x);
    if (negative) *out = '-';
    kLargest.copy(out + negative, kLargest.size());
    return kLargest.size() + negative;
  }
  if (plain) return WriteShortestPlain(out, x);
  return static_cast<std::size_t>(
      std::to_chars(out, out + kNumberRoom, x, std::chars_format::scientific).ptr - out);
}

// The length of the well-formed UTF-8 sequence at `offset` (no overlong forms, surrogates or
// values past U+10FFFF), or 0 with `badOffset` at the first byte that breaks it.
std::size_t SequenceAt(std::string_view text, std::size_t offset, std::size_t* badOffset) {
  auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byteAt(offset);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *badOffset = offset;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const std::size_t at = offset + k;
    const unsigned char min = k == 1 ? low : 0x80;
    const unsigned char max = k == 1 ? high : 0xBF;
    if (at >= text.size() || byteAt(at) < min || byteAt(at) > max) {
      *badOffset = at;
      return 0;
    }
  }
  return length;
}

bool IsUtf8(std::string_view text, std::size_t* badOffset) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = SequenceAt(text, i, badOffset);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The code point that starts at `offset` of well-formed UTF-8 `text`.
char32_t CodePointAt(std::string_view text, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t value = length == 1 ? lead : (lead & (0x7Fu >> length));
  for (std::size_t k = 1; k < length && offset + k < text.size(); ++k) {
    value = (value << 6) | (static_cast<unsigned char>(text[offset + k]) & 0x3Fu);
  }
  return value;
}

// The input as an error can show it: characters as they are, but control characters and bytes
// that are not UTF-8 as \\xNN.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t bad = 0;
    const std::size_t length = SequenceAt(text, i, &bad);
    const auto byte = static_cast<unsigned char>(text[i]);
    if (length > 1 || (length == 1 && byte >= 0x20 && byte < 0x7F)) {
      if (byte == '"' || byte == '\\') out += '\\';
      out.append(text.substr(i, length));
      i += length;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", static_cast<unsigned>(byte));
      out += escaped;
      ++i;
    }
  }
  out += '"';
  return out;
}

bool Fail(std::string_view utf8, std::string_view detail, std::string* error) {
  if (error != nullptr) {
    *error = "cannot convert " + Quoted(utf8) + " to GBK: ";
    error->append(detail);
  }
  return false;
}

}  // namespace

std::string FormatNumber(double x) {
  char buffer[kNumberRoom];
  return std::string(buffer, WriteNumber(buffer, x));
}

void AppendNumber(std::string& out, double x) {
  char buffer[kNumberRoom];
  out.append(buffer, WriteNumber(buffer, x));
}

bool Utf8ToGbk(std::string_view utf8, std::string* gbk, std::string* error) {
  std::size_t badOffset = 0;
  if (!IsUtf8(utf8, &badOffset)) {
    if (badOffset >= utf8.size()) {
      return Fail(utf8, "it is not valid UTF-8 (it ends inside a character)", error);
    }
    char detail[96];
    std::snprintf(detail, sizeof(detail), "it is not valid UTF-8 (byte 0x%02X at offset %zu)",
                  static_cast<unsigned>(static_cast<unsigned char>(utf8[badOffset])), badOffset);
    return Fail(utf8, detail, error);
  }
  std::string out;
  std::size_t offset = 0;
  std::string reason;
  if (!ConvertToGbk(utf8, &out, &offset, &reason)) {
    if (!reason.empty()) return Fail(utf8, reason, error);
    char detail[96];
    std::snprintf(detail, sizeof(detail), "U+%04X at offset %zu has no GBK form",
                  static_cast<unsigned>(CodePointAt(utf8, offset)), offset);
    return Fail(utf8, detail, error);
  }
  if (gbk != nullptr) *gbk = std::move(out);
  return true;
}

}  // namespace brindlemoxie::host

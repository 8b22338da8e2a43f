/*
 * Formats integers, times, dates and CSV fields. The Append functions write at the end of the
 * caller's string, so a row can be built up in one buffer, while the Iso functions return new
 * strings.
 */
#include "app/base/text_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace brindlemoxie::app {

void AppendInt(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters. to_chars adds no closing null,
  // so the end comes from result.ptr.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void AppendTime(std::string& out, std::int32_t hhmmss) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, hhmmss);
  const auto length = static_cast<std::size_t>(result.ptr - digits);
  // 93000 has five digits and gets one zero; midnight, 0, becomes 000000.
  if (length < 6) out.append(6 - length, '0');
  out.append(digits, length);
}

namespace {

bool NeedsQuotes(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

}  // namespace

void AppendCsvField(std::string& out, std::string_view field) {
  // One pass: find_first_of searches the four characters once per byte of the field, which
  // made quoting the commentary a tenth of a whole run.
  if (std::none_of(field.begin(), field.end(), NeedsQuotes)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  // The field a"b comes out as "a""b".
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

std::string IsoDate(std::int32_t yyyymmdd) {
  char text[16];
  // 20240102 splits into 2024, 1 and 2, giving 2024-01-02.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100,
                yyyymmdd % 100);
  return text;
}

std::string IsoTime(std::int32_t hhmmss) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hhmmss / 10000, hhmmss / 100 % 100,
                hhmmss % 100);
  return text;
}

}  // namespace brindlemoxie::app

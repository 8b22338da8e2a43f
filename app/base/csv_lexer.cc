/*
 * Cuts delimited text into views of the caller's buffer, copying nothing, so the text must outlive
 * the pieces. ScanField reads one field and may run over line ends inside quotes; SplitFields
 * works within one line and calls it just for quoted fields. ReadOtherNumber takes the numbers
 * that the header's inline fast path declines.
 */
#include "app/base/csv_lexer.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace brindlemoxie::app {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

ScannedField ScanField(std::string_view text, std::size_t pos, char delimiter) {
  ScannedField field;
  if (pos < text.size() && text[pos] == '"') {
    field.quoted = true;
    std::size_t close = pos + 1;
    // A doubled quote is text, so the search steps over both. In "a""b" the quotes at 2 and 3 are
    // skipped, the one at 5 closes, and end is 6.
    while ((close = text.find('"', close)) != std::string_view::npos && close + 1 < text.size() &&
           text[close + 1] == '"') {
      close += 2;
    }
    if (close == std::string_view::npos) {
      field.closed = false;
      field.text = text.substr(pos + 1);
      field.end = text.size();
    } else {
      field.text = text.substr(pos + 1, close - pos - 1);
      field.end = close + 1;
    }
    return field;
  }
  std::size_t stop = pos;
  while (stop < text.size() && text[stop] != delimiter && text[stop] != '\n') ++stop;
  field.text = text.substr(pos, stop - pos);
  field.end = stop;
  return field;
}

void SplitFields(std::string_view line, char delimiter, std::vector<std::string_view>* fields) {
  fields->clear();
  std::size_t pos = 0;
  while (true) {
    std::size_t start = pos;
    while (start < line.size() && line[start] != delimiter && IsBlank(line[start])) ++start;
    std::size_t next;
    if (start < line.size() && line[start] == '"') {
      const ScannedField field = ScanField(line, start, delimiter);
      fields->push_back(field.text);
      if (!field.closed) return;
      next = line.find(delimiter, field.end);
    } else {
      // A line holds no line feed: the delimiter alone ends a bare field, found by memchr.
      next = line.find(delimiter, pos);
      fields->push_back(
          TrimLine(line.substr(pos, next == std::string_view::npos ? line.npos : next - pos)));
    }
    if (next == std::string_view::npos) return;
    // After a delimiter at the end of the line pos equals its size, so the next pass adds an empty
    // field: "a," gives two.
    pos = next + 1;
  }
}

std::vector<std::string_view> SplitTrimmed(std::string_view text, char delimiter) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t at = text.find(delimiter);
    pieces.push_back(TrimBlanks(text.substr(0, at)));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

NumberText ReadOtherNumber(std::string_view text, double* value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, *value);
  // Checked before the range, as from_chars moves ptr past the whole number even when it
  // overflows: 1e999x is not a number, 1e999 is out of range.
  if (text.empty() || result.ptr != end) return NumberText::kNotANumber;
  if (result.ec == std::errc::result_out_of_range) return NumberText::kOutOfRange;
  if (result.ec != std::errc()) return NumberText::kNotANumber;
  return std::isfinite(*value) ? NumberText::kNumber : NumberText::kNotFinite;
}

}  // namespace brindlemoxie::app

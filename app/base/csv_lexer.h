// Reading delimited text as bar files, run files and option lists write it: lines, fields bare
// or in double quotes, the blanks around them, and numbers.
#ifndef BRINDLEMOXIE_APP_BASE_CSV_LEXER_H_
#define BRINDLEMOXIE_APP_BASE_CSV_LEXER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brindlemoxie::app {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Without spaces and tabs at either end.
std::string_view TrimBlanks(std::string_view text);

// Without blanks at the start, nor blanks and carriage returns at the end (of a CRLF line).
inline std::string_view TrimLine(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The line that starts at `*pos`, without its line feed; moves `*pos` past it.
inline std::string_view NextLine(std::string_view text, std::size_t* pos) {
  std::size_t end = text.find('\n', *pos);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view line = text.substr(*pos, end - *pos);
  *pos = end + 1;
  return line;
}

// One field of delimited text.
struct ScannedField {
  // Without its quotes; a quote doubled inside a quoted field stays doubled.
  std::string_view text;
  bool quoted = false;
  bool closed = true;   // false for a quoted field that runs to the end without its quote
  std::size_t end = 0;  // just past the closing quote, or where the bare field stops
};

// The field that starts at `pos`: in quotes when `text[pos]` is one (it may then hold
// delimiters and line ends), else bare, up to the next delimiter, line feed or the end.
ScannedField ScanField(std::string_view text, std::size_t pos, char delimiter);

// Splits one line at `delimiter` into `fields`, views into the line without the blanks around
// them. A quoted field loses its quotes, and anything between its closing quote and the next
// delimiter; one without its closing quote runs to the end of the line.
void SplitFields(std::string_view line, char delimiter, std::vector<std::string_view>* fields);

// The pieces of `text` between `delimiter`s, each without blanks around it; quotes are text.
std::vector<std::string_view> SplitTrimmed(std::string_view text, char delimiter);

// Plain decimals of at most 15 digits (`-3602.5`, `0.25`, `7.`), as bar files hold prices, to
// the double std::from_chars gives at a fraction of its cost; false for any other text.
inline bool ReadShortDecimal(std::string_view text, double* value) {
  // Exact: digits < 2^53, 10^k (k <= 15) are exact doubles, so division rounds once, as from_chars.
  constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) ++i;
  std::uint64_t digits = 0;
  int count = 0;
  int decimals = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  double number = static_cast<double>(digits);
  if (decimals > 0) number /= kPowersOfTen[decimals];
  *value = negative ? -number : number;
  return true;
}

enum class NumberText { kNumber, kEmpty, kNotANumber, kOutOfRange, kNotFinite };

// What ReadNumber makes of a number that is not a short decimal: std::from_chars over the
// whole of `text`, its '+' already taken off.
NumberText ReadOtherNumber(std::string_view text, double* value);

// A decimal number with an optional sign and exponent, the whole of `text`, to the double
// std::from_chars gives. kOutOfRange: too large or too small for a double (1e999, 1e-999);
// kNotFinite: an infinity or a NaN written out.
inline NumberText ReadNumber(std::string_view text, double* value) {
  if (text.empty()) return NumberText::kEmpty;
  if (text.front() == '+') text.remove_prefix(1);
  if (ReadShortDecimal(text, value)) return NumberText::kNumber;
  return ReadOtherNumber(text, value);
}

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_CSV_LEXER_H_

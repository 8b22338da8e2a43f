/*
 * Appends values to a caller's string as JSON or HTML text, adding after what is already there. A
 * CSV field enters through AppendJsonField, which lets IsJsonNumber decide between copying it as
 * it stands and quoting it with AppendJsonString. Quoting walks the text byte by byte and hands
 * bytes from 0x80 up to Utf8SequenceLength, so a broken sequence is replaced and not copied. HTML
 * text takes a separate path with entities.
 */
#include "app/report/json_text.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

// Length of the well-formed UTF-8 sequence that starts at `text[at]`, or 0 if there is none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  // Plain char may be signed, so bytes from 0x80 up would compare as negative without this cast.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint8_t low = 0x80;  // range of the first continuation byte
  std::uint8_t high = 0xBF;
  if (lead < 0x80) return 1;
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
    // Stray continuation bytes 0x80 to 0xBF, the leads 0xC0 and 0xC1, and anything from 0xF5 up
    // end here.
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its later bytes are read.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    const auto code = static_cast<std::uint8_t>(c);
    if (code >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text, at);
      if (length == 0) {
        out.append("\xEF\xBF\xBD");
        // Moves on by one byte, so the scan can pick up again at the next valid lead. A text
        // ending in E2 82 gives two replacement characters.
        ++at;
      } else {
        out.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '<':
        out.append("\\u003c");
        break;
      default:
        if (code < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[code >> 4]);
          out.push_back(kHex[code & 0xF]);
        } else {
          out.push_back(c);
        }
    }
    ++at;
  }
  out.push_back('"');
}

void AppendJsonNumber(std::string& out, double value) {
  if (std::isfinite(value)) {
    host::AppendNumber(out, value);
  } else {
    out.append("null");
  }
}

bool IsJsonNumber(std::string_view text) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at - start;
  };
  if (at < text.size() && text[at] == '-') ++at;
  // A leading zero must stand alone: for "007" the scan stops after the first 0 and the final
  // length test fails, so the field is later quoted as a string.
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (digits() == 0) {
    return false;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (digits() == 0) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  // Leftover text, as in "12abc", means this is no number.
  return at == text.size();
}

void AppendJsonField(std::string& out, std::string_view field) {
  if (field.empty()) {
    out.append("null");
  } else if (IsJsonNumber(field)) {
    out.append(field);
  } else {
    AppendJsonString(out, field);
  }
}

void AppendHtmlText(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      case '"':
        out.append("&quot;");
        break;
      default:
        out.push_back(c);
    }
  }
}

void AppendJsonKey(std::string& out, std::string_view key) {
  AppendJsonString(out, key);
  out.push_back(':');
}

}  // namespace brindlemoxie::app

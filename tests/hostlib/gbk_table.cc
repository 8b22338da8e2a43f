// Prints the GBK bytes of every character that has them, one "CODEPOINT HEX" line each, for
// comparing the conversion of one system with another's (scripts/windows-check).
#include <cstdio>
#include <string>

#include "hostlib/host.h"

namespace {

std::string Utf8(char32_t c) {
  std::string s;
  const auto byte = [&](char32_t b) { s.push_back(static_cast<char>(b)); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace

int main() {
  for (char32_t c = 1; c < 0x110000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;  // surrogates are not characters
    std::string gbk;
    if (!brindlemoxie::host::Utf8ToGbk(Utf8(c), &gbk, nullptr)) continue;
    std::printf("%X ", static_cast<unsigned>(c));
    for (const char b : gbk)
      std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(b)));
    std::printf("\n");
  }
  return 0;
}

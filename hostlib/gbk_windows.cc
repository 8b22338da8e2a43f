#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "hostlib/gbk.h"

namespace brindlemoxie::host {
namespace {

constexpr UINT kGbkCodePage = 936;

// The length of the UTF-8 sequence that `lead` starts; the text is known to be well formed.
std::size_t SequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

char32_t CodePoint(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  char32_t value = sequence.size() == 1 ? lead : (lead & (0x7Fu >> sequence.size()));
  for (std::size_t k = 1; k < sequence.size(); ++k) {
    value = (value << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3Fu);
  }
  return value;
}

// Where the system's code page 936 and iconv's GBK part: the code page gives the private use
// area GBK's user-defined bytes, iconv has no form for it; iconv drops the tag characters, the
// code page has no form for them. The host's text is the same on every system as iconv has it.
bool IsPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }
bool IsTag(char32_t c) { return c >= 0xE0000 && c <= 0xE007F; }

}  // namespace

// One character at a time, so that the first one without a GBK form is found exactly: the
// system would put its default character in its place and go on.
bool ConvertToGbk(std::string_view utf8, std::string* gbk, std::size_t* offset,
                  std::string* reason) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(utf8[at]));
    const char32_t c = CodePoint(utf8.substr(at, length));
    if (IsTag(c)) {
      at += length;
      continue;
    }
    if (IsPrivateUse(c)) {
      *offset = at;
      return false;
    }
    wchar_t wide[2];
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data() + at,
                                               static_cast<int>(length), wide, 2);
    char bytes[4];
    BOOL usedDefault = FALSE;
    const int byteLength =
        wideLength > 0 ? WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide, wideLength,
                                             bytes, sizeof bytes, nullptr, &usedDefault)
                       : 0;
    if (byteLength <= 0 || usedDefault) {
      *offset = at;
      if (wideLength <= 0 || (byteLength <= 0 && !usedDefault)) {
        *reason = "conversion stopped at offset " + std::to_string(at) + ": system error " +
                  std::to_string(GetLastError());
      }
      return false;
    }
    out.append(bytes, static_cast<std::size_t>(byteLength));
    at += length;
  }
  *gbk = std::move(out);
  return true;
}

}  // namespace brindlemoxie::host

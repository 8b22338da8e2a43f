/*
 * Converts a whole UTF-8 string to GBK with one iconv call, on a converter opened and closed each
 * time. The caller's output string is replaced only on success.
 */
#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>

#include "hostlib/gbk.h"

namespace brindlemoxie::host {

bool ConvertToGbk(std::string_view utf8, std::string* gbk, std::size_t* offset,
                  std::string* reason) {
  iconv_t converter = iconv_open("GBK", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    *reason = std::string("no UTF-8 to GBK converter: ") + std::strerror(errno);
    return false;
  }
  // No character takes more than two bytes in GBK, nor fewer than one in UTF-8.
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* next = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(converter, &in, &inLeft, &next, &outLeft);
  // Saved at once, because iconv_close may change errno.
  const int failure = errno;
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) {
    *offset = static_cast<std::size_t>(in - utf8.data());
    // EILSEQ is the case reported by the offset alone, so the reason stays as the caller passed
    // it.
    if (failure != EILSEQ) {
      char detail[96];
      std::snprintf(detail, sizeof(detail), "conversion stopped at offset %zu: %s", *offset,
                    std::strerror(failure));
      *reason = detail;
    }
    return false;
  }
  // Cuts the unused tail: one three-byte character gets a 6-byte buffer, fills 2, leaves 4, and
  // the size becomes 2.
  out.resize(out.size() - outLeft);
  *gbk = std::move(out);
  return true;
}

}  // namespace brindlemoxie::host

// Text in UTF-8 and in the Chinese code page GBK (read as GB18030, the standard that extends
// it): checking, converting, and names of files made fit to show.
#ifndef BRINDLEMOXIE_APP_BASE_TEXT_ENCODING_H_
#define BRINDLEMOXIE_APP_BASE_TEXT_ENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace brindlemoxie::app {

// The length of the well-formed UTF-8 sequence that starts at `text[at]`, or 0 if none does
// (no overlong forms, surrogates or code points past U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// Whether every byte of `text` is below 0x80.
bool IsAscii(std::string_view text);

// Whether all of `text` is well-formed UTF-8; if not, `*badOffset` is where the first sequence
// that is not starts.
bool IsUtf8(std::string_view text, std::size_t* badOffset = nullptr);

// A path as messages and files show it: each of its parts that is UTF-8 as it is, one that is
// not read as GBK (as names made on a Chinese Windows system are), and any other byte that is
// not UTF-8 as \xNN. A path that is UTF-8 comes back unchanged.
std::string PathForPeople(std::string_view path);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_TEXT_ENCODING_H_

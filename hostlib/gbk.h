// The system's converter from UTF-8 to GBK, the host's code page. Private to libSysFuncs.
#ifndef BRINDLEMOXIE_HOSTLIB_GBK_H_
#define BRINDLEMOXIE_HOSTLIB_GBK_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace brindlemoxie::host {

// Converts well-formed UTF-8. On failure returns false with either `offset` at the first
// character that has no GBK form and `reason` empty, or the whole reason in `reason`.
bool ConvertToGbk(std::string_view utf8, std::string* gbk, std::size_t* offset,
                  std::string* reason);

}  // namespace brindlemoxie::host

#endif  // BRINDLEMOXIE_HOSTLIB_GBK_H_

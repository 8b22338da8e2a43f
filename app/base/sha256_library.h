// The system library's side of Sha256: a running hash that takes bytes as they come. Each
// function throws std::bad_alloc or std::runtime_error when the library fails.
#ifndef BRINDLEMOXIE_APP_BASE_SHA256_LIBRARY_H_
#define BRINDLEMOXIE_APP_BASE_SHA256_LIBRARY_H_

#include <array>
#include <cstddef>

#include "app/base/sha256.h"

namespace brindlemoxie::app::sha256_library {

using Digest = std::array<unsigned char, 32>;

// A hash of nothing yet, and one that goes on from where `from` stands.
Context* Start();
Context* Copy(const Context& from);
void Add(Context& context, const char* bytes, std::size_t size);
// The digest of everything added. The context is of no further use.
Digest Finish(Context& context);

}  // namespace brindlemoxie::app::sha256_library

#endif  // BRINDLEMOXIE_APP_BASE_SHA256_LIBRARY_H_

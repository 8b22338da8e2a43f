// SHA-256 (FIPS 180-4) of a stream of bytes, for the fingerprints of a run's outputs.
//
// The system's cryptographic library does the hashing, with the processor's SHA instructions
// where it has them: OpenSSL's libcrypto, or CNG on Windows. Callers often give one CSV row at
// a time, and a call into the library costs more than hashing a row, so small pieces are
// gathered here and handed over a few kilobytes at once.
#ifndef BRINDLEMOXIE_APP_BASE_SHA256_H_
#define BRINDLEMOXIE_APP_BASE_SHA256_H_

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace brindlemoxie::app {

namespace sha256_library {
struct Context;
struct Free {
  void operator()(Context* context) const noexcept;
};
}  // namespace sha256_library

// Throws std::bad_alloc or std::runtime_error when the library fails.
class Sha256 {
 public:
  Sha256() = default;
  Sha256(const Sha256& other);
  Sha256& operator=(const Sha256& other);
  Sha256(Sha256&&) noexcept = default;
  Sha256& operator=(Sha256&&) noexcept = default;
  ~Sha256() = default;

  void Reset();
  void Update(std::string_view bytes);
  // The digest as 64 lower-case hex digits. The hash starts afresh afterwards.
  std::string HexDigest();

 private:
  static constexpr std::size_t kGatherSize = 4096;

  // Hands bytes to the library.
  void Give(const char* bytes, std::size_t size);

  // Null until the first bytes reach the library.
  std::unique_ptr<sha256_library::Context, sha256_library::Free> context_;
  std::array<char, kGatherSize> pending_;
  std::size_t pendingSize_ = 0;
};

// The digest of `bytes` in one go.
std::string Sha256Hex(std::string_view bytes);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_SHA256_H_

// SHA-256 (FIPS 180-4) of a stream of bytes, for the fingerprints of a run's outputs.
//
// Written out here rather than taken from a library: the same sources build for 32-bit
// Windows, where none of the system's cryptographic libraries is at hand.
#ifndef BRINDLEMOXIE_APP_BASE_SHA256_H_
#define BRINDLEMOXIE_APP_BASE_SHA256_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindlemoxie::app {

class Sha256 {
 public:
  Sha256() { Reset(); }

  void Reset();
  void Update(std::string_view bytes);
  // The digest as 64 lower-case hex digits. The hash starts afresh afterwards.
  std::string HexDigest();

 private:
  void Block(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_;
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0;  // bytes given so far
};

// The digest of `bytes` in one go.
std::string Sha256Hex(std::string_view bytes);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_SHA256_H_

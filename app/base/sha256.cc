/*
 * Gathers small pieces in a fixed buffer and passes them to the library's running hash when the
 * next piece does not fit. HexDigest hands over the rest, finishes and resets, so one object can
 * hash several streams in turn.
 */
#include "app/base/sha256.h"

#include <cstring>
#include <utility>

#include "app/base/sha256_library.h"

namespace brindlemoxie::app {

Sha256::Sha256(const Sha256& other)
    : context_(other.context_ ? sha256_library::Copy(*other.context_) : nullptr),
      pendingSize_(other.pendingSize_) {
  // Bytes past pendingSize_ may never have been set, so they are not copied.
  std::memcpy(pending_.data(), other.pending_.data(), pendingSize_);
}

Sha256& Sha256::operator=(const Sha256& other) {
  // The copy is made first and then moved in; if copying throws, this object is unchanged.
  if (this != &other) *this = Sha256(other);
  return *this;
}

void Sha256::Reset() {
  context_.reset();
  pendingSize_ = 0;
}

void Sha256::Give(const char* bytes, std::size_t size) {
  if (!context_) context_.reset(sha256_library::Start());
  sha256_library::Add(*context_, bytes, size);
}

void Sha256::Update(std::string_view bytes) {
  if (bytes.empty()) return;
  // With 4000 bytes gathered, a piece of 200 exceeds the 96 left: the 4000 go out and the 200 are
  // gathered. A piece of 5000 goes straight to the library after them, which keeps the order.
  if (bytes.size() > pending_.size() - pendingSize_) {
    Give(pending_.data(), std::exchange(pendingSize_, 0));
    if (bytes.size() >= pending_.size()) {
      Give(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(pending_.data() + pendingSize_, bytes.data(), bytes.size());
  pendingSize_ += bytes.size();
}

std::string Sha256::HexDigest() {
  // Called even with nothing gathered, because it creates the context that Finish needs for empty
  // input.
  Give(pending_.data(), pendingSize_);
  const sha256_library::Digest digest = sha256_library::Finish(*context_);
  Reset();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const unsigned char byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0xF]);
  }
  return hex;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.HexDigest();
}

}  // namespace brindlemoxie::app

// Sha256 by OpenSSL's EVP interface, which picks the processor's SHA instructions itself.
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "app/base/sha256_library.h"

namespace brindlemoxie::app::sha256_library {

struct Context {
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() { EVP_MD_CTX_free(md); }
  // EVP_MD_CTX_new gives null when memory runs out; New turns that into bad_alloc, and
  // EVP_MD_CTX_free accepts the null.
  EVP_MD_CTX* md = EVP_MD_CTX_new();
};

namespace {

// Reports the oldest entry of this thread's OpenSSL error queue, if there is one, and then empties
// the queue, so that a later failure is not explained by this one's leftovers.
[[noreturn]] void Fail(const char* call) {
  std::string what = std::string("SHA-256: ") + call + " failed";
  if (const unsigned long error = ERR_get_error(); error != 0) {
    char reason[256];
    ERR_error_string_n(error, reason, sizeof reason);
    what += std::string(": ") + reason;
  }
  ERR_clear_error();
  throw std::runtime_error(what);
}

std::unique_ptr<Context> New() {
  auto context = std::make_unique<Context>();
  if (context->md == nullptr) throw std::bad_alloc();
  return context;
}

}  // namespace

Context* Start() {
  // The unique_ptr frees the context if Fail throws; release hands it to the caller only once it
  // is ready for Add.
  std::unique_ptr<Context> context = New();
  if (EVP_DigestInit_ex(context->md, EVP_sha256(), nullptr) != 1) Fail("EVP_DigestInit_ex");
  return context.release();
}

Context* Copy(const Context& from) {
  std::unique_ptr<Context> context = New();
  if (EVP_MD_CTX_copy_ex(context->md, from.md) != 1) Fail("EVP_MD_CTX_copy_ex");
  return context.release();
}

void Add(Context& context, const char* bytes, std::size_t size) {
  if (EVP_DigestUpdate(context.md, bytes, size) != 1) Fail("EVP_DigestUpdate");
}

Digest Finish(Context& context) {
  Digest digest;
  unsigned int size = 0;
  // A length other than the Digest's counts as a failure too, even when the call itself succeeds.
  if (EVP_DigestFinal_ex(context.md, digest.data(), &size) != 1 || size != digest.size()) {
    Fail("EVP_DigestFinal_ex");
  }
  return digest;
}

void Free::operator()(Context* context) const noexcept { delete context; }

}  // namespace brindlemoxie::app::sha256_library

// Sha256 by Windows' CNG, which picks the processor's SHA instructions itself.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <limits>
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
  ~Context() {
    // Null when creating the hash failed and the half-made context is being thrown away.
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

constexpr NTSTATUS kNoMemory = static_cast<NTSTATUS>(0xC0000017);  // STATUS_NO_MEMORY

// Turns a failed status into an exception: out of memory becomes bad_alloc, anything else a
// runtime_error that names the call. NTSTATUS is signed, hence the cast for printing; "0x", eight
// digits and the closing null fit the 16 characters.
void Check(NTSTATUS status, const char* call) {
  if (BCRYPT_SUCCESS(status)) return;
  if (status == kNoMemory) throw std::bad_alloc();
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  throw std::runtime_error(std::string("SHA-256: ") + call + " failed with status " + code);
}

// Opened once for the process: opening costs far more than a hash.
BCRYPT_ALG_HANDLE Algorithm() {
  struct Provider {
    Provider() {
      Check(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
            "BCryptOpenAlgorithmProvider");
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    ~Provider() { BCryptCloseAlgorithmProvider(handle, 0); }
    BCRYPT_ALG_HANDLE handle = nullptr;
  };
  // Made on the first call, while other threads that arrive wait for it. If the constructor
  // throws, the next call tries again.
  static const Provider provider;
  return provider.handle;
}

}  // namespace

Context* Start() {
  auto context = std::make_unique<Context>();
  // No buffer is given for the hash object, so CNG allocates the memory itself and
  // BCryptDestroyHash releases it.
  Check(BCryptCreateHash(Algorithm(), &context->hash, nullptr, 0, nullptr, 0, 0),
        "BCryptCreateHash");
  return context.release();
}

Context* Copy(const Context& from) {
  auto context = std::make_unique<Context>();
  Check(BCryptDuplicateHash(from.hash, &context->hash, nullptr, 0, 0), "BCryptDuplicateHash");
  return context.release();
}

void Add(Context& context, const char* bytes, std::size_t size) {
  // CNG takes the bytes as non-const but only reads them, at most a ULONG's worth a call.
  auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes));
  // A size of 0 makes no call. With a 64-bit size_t, 5368709120 bytes go in two pieces, 4294967295
  // and then 1073741825.
  while (size > 0) {
    const auto piece =
        static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
    Check(BCryptHashData(context.hash, data, piece, 0), "BCryptHashData");
    data += piece;
    size -= piece;
  }
}

Digest Finish(Context& context) {
  Digest digest;
  // The handle was created without the flag for reuse, so it takes no more bytes after this; a
  // Copy made beforehand can go on.
  Check(BCryptFinishHash(context.hash, digest.data(), static_cast<ULONG>(digest.size()), 0),
        "BCryptFinishHash");
  return digest;
}

void Free::operator()(Context* context) const noexcept { delete context; }

}  // namespace brindlemoxie::app::sha256_library

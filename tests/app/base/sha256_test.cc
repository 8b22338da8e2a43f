// The digest against the published test vectors, and against lengths on each side of the
// padding's block boundaries, whole and fed in uneven pieces; pieces on each side of the
// size the hash gathers before it calls the library; copies and moves taken mid-stream.
#include "app/base/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace brindlemoxie::app {
namespace {

struct Vector {
  std::string text;
  const char* digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, MatchesTheKnownDigests) {
  for (const Vector& v : kVectors) EXPECT_EQ(Sha256Hex(v.text), v.digest) << v.text.size();
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  for (const Vector& v : kVectors) {
    for (std::size_t piece : {1u, 7u, 64u, 65u, 1000u}) {
      Sha256 hash;
      for (std::size_t at = 0; at < v.text.size(); at += piece) {
        hash.Update(std::string_view(v.text).substr(at, piece));
      }
      EXPECT_EQ(hash.HexDigest(), v.digest) << v.text.size() << " in pieces of " << piece;
    }
  }
}

TEST(Sha256, StartsAfreshAfterADigest) {
  Sha256 hash;
  hash.Update("abc");
  hash.HexDigest();
  hash.Update("abc");
  EXPECT_EQ(hash.HexDigest(), kVectors[1].digest);
}

// Bytes that differ from place to place, so that pieces hashed out of order change the digest.
std::string Varied() {
  std::string text(20000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char>((i * 7919 + i / 251) % 256);
  }
  return text;
}
constexpr const char* kVariedDigest =
    "e79d8031852d6f04ea6f8a766982e8d136835a9928673d26b8c9686f90bf1eed";

// Feeds `text` from `at` to `end` in pieces of the sizes in `pieces`, taken in turn.
void Feed(Sha256& hash, std::string_view text, std::size_t at, std::size_t end,
          const std::vector<std::size_t>& pieces) {
  for (std::size_t i = 0; at < end; ++i) {
    const std::size_t piece = std::min(pieces[i % pieces.size()], end - at);
    hash.Update(text.substr(at, piece));
    at += piece;
  }
}

TEST(Sha256, SmallAndLargePiecesMixedKeepTheirOrder) {
  const std::string text = Varied();
  EXPECT_EQ(Sha256Hex(text), kVariedDigest);
  const std::vector<std::vector<std::size_t>> orders = {
      {80},           {4095, 1}, {4096}, {4097}, {1, 4096}, {100, 5000, 3, 8000}, {4000, 200, 4000},
      {0, 80, 16384},
  };
  for (const std::vector<std::size_t>& pieces : orders) {
    Sha256 hash;
    Feed(hash, text, 0, text.size(), pieces);
    EXPECT_EQ(hash.HexDigest(), kVariedDigest) << testing::PrintToString(pieces);
  }
}

TEST(Sha256, ACopyTakenMidStreamGoesOnAloneAndLeavesTheOriginalAsItWas) {
  const std::string text = Varied();
  for (const std::size_t split : {0u, 80u, 4096u, 10000u}) {
    Sha256 hash;
    Feed(hash, text, 0, split, {80});
    Sha256 copy = hash;
    Sha256 assigned;
    assigned.Update("not part of it");
    assigned = hash;
    for (Sha256* h : {&hash, &copy, &assigned}) {
      Feed(*h, text, split, text.size(), {80});
      EXPECT_EQ(h->HexDigest(), kVariedDigest) << split;
    }
  }
}

TEST(Sha256, AMovedHashGoesOn) {
  const std::string text = Varied();
  Sha256 hash;
  Feed(hash, text, 0, 10000, {80});
  Sha256 moved = std::move(hash);
  Feed(moved, text, 10000, text.size(), {80});
  EXPECT_EQ(moved.HexDigest(), kVariedDigest);
}

}  // namespace
}  // namespace brindlemoxie::app

#include "module/series/bind_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace brindlemoxie {
namespace {

TEST(SameBytes, TellsEveryDifferenceAtEveryLength) {
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string a;
    for (std::size_t i = 0; i < length; ++i) a += static_cast<char>('a' + i % 26);
    const std::string same = a;
    EXPECT_TRUE(SameBytes(a.data(), same.data(), length)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string b = a;
      b[at] = static_cast<char>(b[at] ^ 0x80);
      EXPECT_FALSE(SameBytes(a.data(), b.data(), length))
          << length << " bytes, differing at " << at;
    }
  }
}

// A key's bytes are its prefix's and its literal's, compared where they stand.
TEST(SeriesKeyMatches, ReadsAKeyInItsParts) {
  for (const std::size_t prefixLength : {0u, 1u, 7u, 8u, 9u, 18u, 32u}) {
    std::string prefixText;
    for (std::size_t i = 0; i < prefixLength; ++i) prefixText += static_cast<char>('a' + i % 26);
    const SeriesKey prefix(prefixText);
    const SeriesKey key(prefix, "/f_HighestFC,1");
    const std::string whole = prefixText + "/f_HighestFC,1";
    EXPECT_TRUE(key.Matches(whole)) << whole;
    EXPECT_FALSE(key.Matches(whole + "x")) << whole;
    EXPECT_FALSE(key.Matches(whole.substr(1))) << whole;
    for (std::size_t at = 0; at < whole.size(); ++at) {
      std::string other = whole;
      other[at] = static_cast<char>(other[at] ^ 0x01);
      EXPECT_FALSE(key.Matches(other)) << other;
    }
    EXPECT_EQ(key.view(), whole);
    EXPECT_TRUE(key.Matches(whole)) << "after the key is spelled out";
  }
}

// The cache remembers what the binds of one bar found, but what it returns is always what the
// registry holds for the key asked, in whatever order the next bar asks.
TEST(BindCache, GivesTheRegistersSlotWhateverTheOrder) {
  SeriesRegistry registry;
  registry.emplace("/s_Brindlemoxie,12/f_HighestFC,1/v1", 3);
  registry.emplace("/s_Brindlemoxie,12/f_HighestFC,1/v2", 4);
  registry.emplace("/v1", 0);
  BindCache cache;
  const std::string keys[] = {"/s_Brindlemoxie,12/f_HighestFC,1/v1",
                              "/s_Brindlemoxie,12/f_HighestFC,1/v2", "/v1", "/v9"};
  const std::int32_t slots[] = {3, 4, 0, kNoSlot};
  const std::size_t orders[][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {1, 0, 3, 2}, {2, 2, 0, 1}};
  for (const auto& order : orders) {
    cache.BeginBar();
    for (const std::size_t k : order) {
      EXPECT_EQ(cache.LookUp(registry, SeriesKey(keys[k])), slots[k]) << keys[k];
    }
  }
}

}  // namespace
}  // namespace brindlemoxie

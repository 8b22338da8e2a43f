#include "module/series/series_key.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "module/series/bind_cache.h"

namespace brindlemoxie {
namespace {

TEST(SeriesKey, TheDefaultKeyIsEmpty) {
  const SeriesKey prefix;
  EXPECT_TRUE(prefix.empty());
  EXPECT_EQ(prefix.view(), "");
  EXPECT_EQ(SeriesKey(prefix, "/v1").view(), "/v1");
}

TEST(SeriesKey, AKeyIsItsPrefixFollowedByItsLiteral) {
  // Lengths around any room kept inside the key, and far beyond it.
  for (const std::size_t prefixLength : {0u, 1u, 40u, 76u, 77u, 78u, 79u, 80u, 81u, 200u}) {
    SCOPED_TRACE(testing::Message() << "prefix of " << prefixLength << " bytes");
    std::string text;
    for (std::size_t i = 0; i < prefixLength; ++i) text += static_cast<char>('a' + i % 26);
    const SeriesKey prefix(text);
    EXPECT_EQ(prefix.view(), text);

    const SeriesKey key(prefix, "/s_Brindlemoxie,12");
    EXPECT_EQ(key.view(), text + "/s_Brindlemoxie,12");
    const SeriesKey inner(SeriesKey(key, "/f_HighestFC,1"), "/v2");
    EXPECT_EQ(inner.str(), text + "/s_Brindlemoxie,12/f_HighestFC,1/v2");

    const SeriesKey copy(inner);
    EXPECT_EQ(copy.view(), inner.view());
    EXPECT_FALSE(copy.empty());
  }
}

// Keys of one run made of the same literals in the same order, however they were made, have the
// same path; keys of other literals, of copied text, of more literals than a path holds or
// without a run's cache do not.
TEST(SeriesKey, APathNamesTheLiteralsOfAKey) {
  BindCache cache;
  const SeriesKey root(&cache);
  EXPECT_EQ(root.path(), 0u);
  const SeriesKey call(root, "/s_Brindlemoxie,12");
  const SeriesKey core(call, "/f_HighestFC,1");
  const SeriesKey value(core, "/v1");
  EXPECT_NE(value.path(), kNoPath);
  EXPECT_EQ(
      SeriesKey(SeriesKey(SeriesKey(root, "/s_Brindlemoxie,12"), "/f_HighestFC,1"), "/v1").path(),
      value.path());
  EXPECT_EQ(SeriesKey(value).path(), value.path());

  const std::uint64_t others[] = {
      call.path(),
      core.path(),
      SeriesKey(core, "/v2").path(),
      SeriesKey(SeriesKey(call, "/f_HighestFC,2"), "/v1").path(),
      SeriesKey(SeriesKey(root, "/v1"), "/f_HighestFC,1").path(),
  };
  for (const std::uint64_t other : others) {
    EXPECT_NE(other, kNoPath);
    EXPECT_NE(other, value.path());
  }

  EXPECT_EQ(SeriesKey(std::string_view("/v1")).path(), kNoPath);
  EXPECT_EQ(SeriesKey(root, std::string_view("/v1")).path(), kNoPath);
  EXPECT_EQ(SeriesKey(SeriesKey(std::string_view("/s")), "/v1").path(), kNoPath);
  const SeriesKey three(SeriesKey(call, "/a"), "/b");
  EXPECT_NE(three.path(), kNoPath);
  const SeriesKey four(three, "/c");
  EXPECT_EQ(four.path(), kNoPath);
  EXPECT_EQ(four.view(), "/s_Brindlemoxie,12/a/b/c");
  EXPECT_EQ(SeriesKey(SeriesKey(), "/v1").path(), kNoPath);
}

TEST(SeriesKey, BytesArePassedThroughAsTheyAre) {
  const std::string text("/\xC9\xCF\0\xFF", 5);
  const SeriesKey key(SeriesKey(text), std::string_view("\0/v1", 4));
  EXPECT_EQ(key.str(), text + std::string("\0/v1", 4));
}

}  // namespace
}  // namespace brindlemoxie

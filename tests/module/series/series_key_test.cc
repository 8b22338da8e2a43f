#include "module/series/series_key.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "module/series/known_keys.h"
#include "module/series/slot_table.h"

namespace brindlemoxie {
namespace {

TEST(SeriesKey, TheDefaultKeyIsEmpty) {
  const SeriesKey prefix;
  EXPECT_TRUE(prefix.empty());
  EXPECT_EQ(prefix.str(), "");
  EXPECT_EQ(SeriesKey(prefix, "/v1").str(), "/v1");
}

TEST(SeriesKey, AKeyIsItsPrefixFollowedByItsLiteral) {
  for (const std::size_t prefixLength : {0u, 1u, 40u, 80u, 200u}) {
    SCOPED_TRACE(testing::Message() << "prefix of " << prefixLength << " bytes");
    std::string text;
    for (std::size_t i = 0; i < prefixLength; ++i) text += static_cast<char>('a' + i % 26);
    const SeriesKey prefix(text);
    EXPECT_EQ(prefix.str(), text);

    const SeriesKey key(prefix, "/s_Brindlemoxie,12");
    EXPECT_EQ(key.str(), text + "/s_Brindlemoxie,12");
    EXPECT_EQ(key.size(), text.size() + 18);
    const SeriesKey inner(SeriesKey(key, "/f_HighestFC,1"), "/v2");
    EXPECT_EQ(inner.str(), text + "/s_Brindlemoxie,12/f_HighestFC,1/v2");

    const SeriesKey copy(inner);
    EXPECT_EQ(copy.str(), inner.str());
    EXPECT_EQ(copy.size(), inner.size());
    EXPECT_FALSE(copy.empty());
  }
}

TEST(SeriesKey, BytesArePassedThroughAsTheyAre) {
  const std::string text("/\xC9\xCF\0\xFF", 5);
  const SeriesKey key(SeriesKey(text), "/v1");
  EXPECT_EQ(key.str(), text + "/v1");
}

// Under the empty key of a run, a key of the module's literals is known by its node, however
// it was made; a key of another literal, of copied text or of a prefix without a run is not.
TEST(SeriesKey, AKeyOfTheModulesLiteralsUnderARunIsKnownByItsNode) {
  SlotTable table(nullptr);
  const SeriesKey root(&table);
  EXPECT_EQ(root.node(), known_keys::kRoot);
  EXPECT_EQ(root.table(), &table);
  EXPECT_TRUE(root.empty());

  const SeriesKey call(root, "/s_Brindlemoxie,12");
  const SeriesKey core(call, "/f_HighestFC,1");
  const SeriesKey value(core, "/v1");
  ASSERT_NE(value.node(), known_keys::kNoNode);
  EXPECT_EQ(known_keys::kTree.nodes[value.node()].view(), value.str());
  EXPECT_EQ(
      SeriesKey(SeriesKey(SeriesKey(root, "/s_Brindlemoxie,12"), "/f_HighestFC,1"), "/v1").node(),
      value.node());
  EXPECT_EQ(SeriesKey(value).node(), value.node());
  EXPECT_EQ(SeriesKey(value).table(), &table);
  for (const SeriesKey* other : {&call, &core}) {
    EXPECT_NE(other->node(), known_keys::kNoNode);
    EXPECT_NE(other->node(), value.node());
    EXPECT_EQ(known_keys::kTree.nodes[other->node()].view(), other->str());
  }

  const std::uint8_t unknown[] = {
      SeriesKey(root, "/v8").node(),
      SeriesKey(SeriesKey(root, "/v1"), "/v1").node(),
      SeriesKey(SeriesKey(root, "/v"), "1").node(),
      SeriesKey(SeriesKey(call, "/a"), "/v1").node(),
      SeriesKey(SeriesKey(std::string_view()), "/v1").node(),
      SeriesKey(SeriesKey(), "/v1").node(),
  };
  for (const std::uint8_t node : unknown) EXPECT_EQ(node, known_keys::kNoNode);
  EXPECT_EQ(SeriesKey(SeriesKey(), "/v1").table(), nullptr);
}

// The tree: every node's bytes are its parent's followed by its literal, each child is found
// from its parent by its literal, and the bound keys are listed once, in the registry's order.
TEST(KnownKeys, EveryNodeSpellsItsPath) {
  const known_keys::Tree& tree = known_keys::kTree;
  std::size_t bound = 0;
  for (std::size_t node = 1; node < tree.count; ++node) {
    const known_keys::Node& n = tree.nodes[node];
    const std::string expected =
        std::string(tree.nodes[n.parent].view()) + std::string(known_keys::kLiterals[n.literal]);
    EXPECT_EQ(n.view(), expected);
    EXPECT_EQ(known_keys::Child(n.parent, n.literal), node) << expected;
    bound += n.bound;
  }
  EXPECT_EQ(bound, 33u);
  ASSERT_EQ(tree.boundCount, bound);
  for (std::size_t i = 1; i < tree.boundCount; ++i) {
    EXPECT_LT(std::string(tree.nodes[tree.bound[i - 1]].view()),
              std::string(tree.nodes[tree.bound[i]].view()));
  }
  for (std::size_t literal = 0; literal <= known_keys::kLiteralCount; ++literal) {
    EXPECT_EQ(known_keys::Child(known_keys::kNoNode, static_cast<std::uint8_t>(literal)),
              known_keys::kNoNode);
  }
}

}  // namespace
}  // namespace brindlemoxie

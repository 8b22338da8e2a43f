/*
 * Checks that a bool series is found by its registry name and that its bits are read in order.
 */
#include "abi/system_series.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace brindlemoxie {
namespace {

TEST(FindBoolSeries, ReadsBitsLeastSignificantFirst) {
  CQZBaseData block;
  block.registry.emplace("/v7", 0);
  // Bit 1 of the second word is bit 32 + 1 = 33, the last of the 34.
  block.boolStore.push_back(BitVector{{0x80000001u, 0x2u}, 34});
  const BitVector* bits = FindBoolSeries(block, "/v7");
  ASSERT_NE(bits, nullptr);
  std::vector<std::size_t> set;
  for (std::size_t i = 0; i < 64; ++i) {
    if (BitAt(*bits, i)) set.push_back(i);
  }
  EXPECT_EQ(set, (std::vector<std::size_t>{0, 31, 33}));
  EXPECT_EQ(FindBoolSeries(block, "/v6"), nullptr);
}

}  // namespace
}  // namespace brindlemoxie

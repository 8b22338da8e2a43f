// What only numeric series do; series_test.cc has what they share with boolean ones.
#include "module/series/numeric_series.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::ChartBlock;

// The stored values through the current bar, in one go: none where the handle could write
// nothing, because the store dropped its series or the bar lies before the first.
TEST(NumericSeries, ThroughCurrentBarIsEmptyWhereNothingIsStored) {
  ChartBlock chart(10);
  chart.SetBar(0);
  NumericSeries first(1.0, SeriesKey("/a"), chart.data(), true);
  chart.SetBar(1);
  NumericSeries a(2.0, SeriesKey("/a"), chart.data(), false);
  const NumericSeries b(5.0, SeriesKey("/b"), chart.data(), true);
  ASSERT_EQ(a.ThroughCurrentBar().size(), 2u);
  EXPECT_EQ(a.ThroughCurrentBar().data(), chart.block().numericStore[0].data());
  EXPECT_EQ(std::vector<double>(a.ThroughCurrentBar().begin(), a.ThroughCurrentBar().end()),
            (std::vector<double>{1.0, 2.0}));

  chart.block().numericStore.resize(1);
  chart.block().numericStore.shrink_to_fit();
  EXPECT_TRUE(b.ThroughCurrentBar().empty());

  chart.SetBar(-1);
  EXPECT_TRUE(a.ThroughCurrentBar().empty());
}

}  // namespace
}  // namespace brindlemoxie

#include "app/run/series_warmer.h"

#include <gtest/gtest.h>

#include <vector>

namespace brindlemoxie::app {
namespace {

std::vector<double> Reserved(std::size_t capacity, std::vector<double> values) {
  std::vector<double> series;
  series.reserve(capacity);
  series.assign(values.begin(), values.end());
  return series;
}

TEST(SeriesWarmer, LeavesTheSeriesAsTheyAreAndStops) {
  CQZBaseData block;
  block.numericStore.push_back(Reserved(1 << 20, {1.5, 2.5}));
  block.numericStore.push_back(Reserved(3, {0.0, 1.0, 2.0}));  // no room left
  SeriesWarmer warmer;
  warmer.Look(block);
  // A series bound on a later bar is handed over when it appears; the others are not again.
  block.numericStore.push_back(Reserved(1 << 19, {7.0}));
  warmer.Look(block);
  warmer.Look(block);
  warmer.Stop();
  warmer.Look(block);  // after Stop: nothing more is handed over

  const std::vector<std::vector<double>> expected = {{1.5, 2.5}, {0.0, 1.0, 2.0}, {7.0}};
  EXPECT_EQ(block.numericStore, expected);
  EXPECT_EQ(block.numericStore[0].capacity(), std::size_t{1} << 20);
}

TEST(SeriesWarmer, ABlockWithoutSeriesStartsNothing) {
  CQZBaseData block;
  SeriesWarmer warmer;
  warmer.Look(block);
  warmer.Stop();
  warmer.Stop();
}

}  // namespace
}  // namespace brindlemoxie::app

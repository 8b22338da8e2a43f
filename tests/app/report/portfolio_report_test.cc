// The correlation of the charts' daily profits, on series whose answer is known.
#include "app/report/portfolio_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace brindlemoxie::app {
namespace {

TEST(CorrelationsTest, OfSeriesThatMoveTogetherApartOrNotAtAll) {
  const std::vector<std::vector<double>> series = {
      {1, 2, 3, 4}, {2, 4, 6, 8}, {4, 3, 2, 1}, {5, 5, 5, 5}, {1, -1, 1, -1}};
  const auto c = Correlations(series);
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0][0], 1.0);
  EXPECT_EQ(c[0][1], 1.0);
  EXPECT_EQ(c[0][2], -1.0);
  EXPECT_EQ(c[2][0], -1.0);
  EXPECT_EQ(c[0][3], std::nullopt);  // a series that does not move has none
  EXPECT_EQ(c[3][3], std::nullopt);
  // (1,2,3,4) against (1,-1,1,-1): deviations (-1.5,-.5,.5,1.5) · (1,-1,1,-1) = -2 over
  // √5 × √4.
  ASSERT_TRUE(c[0][4].has_value());
  EXPECT_NEAR(*c[0][4], -2 / (2.23606797749979 * 2), 1e-15);
  EXPECT_EQ(Correlations({{1}, {2}})[0][1], std::nullopt);
}

}  // namespace
}  // namespace brindlemoxie::app

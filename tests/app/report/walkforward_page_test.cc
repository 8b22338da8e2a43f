// The page of a walk-forward analysis: text from outside stays text, and a long series is
// drawn with a bounded number of points.
#include "app/report/walkforward_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace brindlemoxie::app {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// With 100 bars the two windows are 0, 25, 50 and 25, 50, 100, and the equity series covers bars
// 25 to 99. The bar count must be large enough for the quarters to differ.
WalkForwardPage TwoWindows(std::size_t bars) {
  WalkForwardPage page;
  page.title = "a<b>&\"c\".csv";
  page.capital = 100;
  for (std::size_t i = 0; i < bars; ++i) page.dates.push_back(20100104);
  page.inputs = {"EntryLength"};
  const std::size_t half = bars / 2;
  page.windows = {{0, bars / 4, half, {20}, {{0, 100}, {1, 105}}},
                  {bars / 4, half, bars, {30}, {{bars / 4, 100}, {bars / 4 + 1, 95}}}};
  for (std::size_t i = bars / 4; i < bars; ++i) {
    // Repeats every 7 bars, so the curve keeps moving along its whole length.
    page.equity.push_back({i, 100 + static_cast<double>(i % 7)});
  }
  page.tableHeader = {"window", "note"};
  page.tableRows = {{"1", "</table><script>alert(1)</script>"}, {"2", "x"}};
  return page;
}

TEST(WalkForwardPage, KeepsOutsideTextAsText) {
  const std::string html = BuildWalkForwardPage(TwoWindows(100));
  // The page has no script element of its own, so a single match could only come from the text
  // passed in.
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  EXPECT_THAT(html, HasSubstr("<h1 id=\"title\">a&lt;b&gt;&amp;&quot;c&quot;.csv</h1>"));
  EXPECT_THAT(html, HasSubstr("<td>&lt;/table&gt;&lt;script&gt;alert(1)&lt;/script&gt;</td>"));
}

TEST(WalkForwardPage, DrawsALongSeriesWithAtMostTwoPointsAPixel) {
  const std::string html = BuildWalkForwardPage(TwoWindows(400000));
  const std::size_t from = html.find("class=\"stitched\" d=\"");
  ASSERT_NE(from, std::string::npos);
  // The searched text is 20 characters long, so the search for the closing quote starts at the
  // first character of the path.
  const std::string path = html.substr(from, html.find('"', from + 20) - from);
  // Each L draws to one further point; the 1 added is the starting point.
  const auto points = std::count(path.begin(), path.end(), 'L') + 1;
  // The 300000 equity values must shrink to 2000 points or fewer, yet not collapse to a handful.
  EXPECT_GT(points, 1000);
  EXPECT_LE(points, 2 * 1000);
  EXPECT_EQ(BuildWalkForwardPage(TwoWindows(400000)), html) << "built twice, the same bytes";
}

// Dates at many windows' starts in a short span: no label runs into the one before it.
TEST(WalkForwardPage, LeavesOutDateLabelsThatWouldOverlap) {
  WalkForwardPage page = TwoWindows(100);
  page.windows.clear();
  for (std::size_t k = 0; k < 40; ++k) {
    page.windows.push_back({k * 2, k * 2 + 1, k * 2 + 2, {20}, {}});
  }
  const std::string html = BuildWalkForwardPage(page);
  std::vector<double> xs;
  for (std::size_t at = html.find("text-anchor=\"middle\">2010-01-04"); at != std::string::npos;
       at = html.find("text-anchor=\"middle\">2010-01-04", at + 1)) {
    const std::size_t x = html.rfind("x=\"", at) + 3;
    xs.push_back(std::stod(html.substr(x, html.find('"', x) - x)));
  }
  // The equity's axis, then the input's: each from the left.
  ASSERT_GT(xs.size(), 6u);
  EXPECT_LT(xs.size(), 2 * 40u);
  for (std::size_t i = 1; i < xs.size(); ++i) {
    if (xs[i] > xs[i - 1]) {
      EXPECT_GE(xs[i] - xs[i - 1], 6.6 * 10) << i;
    }
  }
}

// A window whose best in-sample figure was below 0 is marked in the chart and the table, and
// the page says what the mark means; without one, neither mark nor note.
TEST(WalkForwardPage, MarksAWindowWhoseBestInSampleFigureIsNegative) {
  WalkForwardPage page = TwoWindows(100);
  EXPECT_THAT(BuildWalkForwardPage(page), Not(HasSubstr("class=\"note\"")));
  page.windows[1].negative = true;
  const std::string html = BuildWalkForwardPage(page);
  EXPECT_THAT(html, HasSubstr("<rect class=\"band band-a\" data-window=\"1\""));
  EXPECT_THAT(html, HasSubstr("<rect class=\"band band-b negative\" data-window=\"2\""));
  EXPECT_THAT(html, HasSubstr("<tr class=\"negative\" title=\"The best in-sample figure of this "
                              "window was below 0"));
  EXPECT_THAT(html, HasSubstr("<p class=\"note\">"));
}

}  // namespace
}  // namespace brindlemoxie::app

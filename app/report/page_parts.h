// What the pages of a sweep, a walk-forward analysis and Monte Carlo share: the page's head and
// heading, numbers for SVG attributes and the round steps of an axis.
#ifndef BRINDLEMOXIE_APP_REPORT_PAGE_PARTS_H_
#define BRINDLEMOXIE_APP_REPORT_PAGE_PARTS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindlemoxie::app {

// The document's start to the end of its heading: the title, the report's style sheet and
// `style` after it, and the heading with `details` (name and value) under it, every text as
// text.
void AppendPageTop(std::string& out, std::string_view title, std::string_view style,
                   const std::vector<std::pair<std::string, std::string>>& details);

// One decimal: enough for a coordinate, and the same text on every system.
std::string SvgNumber(double value);

// Round steps of 1, 2 or 5 times a power of ten from `low` to `high`, about five of them.
// REQUIRES: high > low.
std::vector<double> AxisTicks(double low, double high);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_PAGE_PARTS_H_

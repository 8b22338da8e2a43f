// What the pages drawn without a script share: numbers for SVG attributes and the round steps
// of an axis.
#ifndef BRINDLEMOXIE_APP_REPORT_SVG_PLOT_H_
#define BRINDLEMOXIE_APP_REPORT_SVG_PLOT_H_

#include <string>
#include <vector>

namespace brindlemoxie::app {

// One decimal: enough for a coordinate, and the same text on every system.
std::string SvgNumber(double value);

// Round steps of 1, 2 or 5 times a power of ten from `low` to `high`, about five of them.
// REQUIRES: high > low.
std::vector<double> AxisTicks(double low, double high);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_SVG_PLOT_H_

/*
 * Both functions work from their arguments alone, turning doubles into fixed text and tick
 * positions.
 */
#include "app/report/svg_plot.h"

#include <fmt/format.h>

#include <cmath>

namespace brindlemoxie::app {

std::string SvgNumber(double value) { return fmt::format("{:.1f}", value); }

std::vector<double> AxisTicks(double low, double high) {
  const double raw = (high - low) / 5;
  const double magnitude = std::pow(10, std::floor(std::log10(raw)));
  double step = magnitude;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * magnitude;
    if (step >= raw) break;
  }
  std::vector<double> ticks;
  // From 3 to 103 raw is 20, so the ticks are 20, 40 up to 100. The tolerance keeps a last tick
  // that rounding pushed past high.
  for (double tick = std::ceil(low / step) * step; tick <= high + step * 1e-9; tick += step) {
    ticks.push_back(std::abs(tick) < step * 1e-9 ? 0 : tick);
  }
  return ticks;
}

}  // namespace brindlemoxie::app

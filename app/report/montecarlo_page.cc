/*
 * Builds the page as one string of HTML with inline SVG, written front to back.
 * BuildMonteCarloPage lays out the cards and calls AppendFan once and AppendHistogram twice. Each
 * plot first finds the range of its values, makes a Frame from it, and then places its axes,
 * shapes and marks through that Frame, which is what keeps them aligned. Later SVG elements paint
 * over earlier ones, so the order of appending is also the stacking order.
 */
#include "app/report/montecarlo_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "app/report/json_text.h"
#include "app/report/page_parts.h"

namespace brindlemoxie::app {
namespace {

// Sizes are in viewBox units, not pixels: the style sheet stretches each plot to the width of its
// card.
constexpr double kWidth = 1000;
constexpr double kLeft = 96;  // room for the value axis
constexpr double kRight = 16;
constexpr double kTop = 12;
constexpr double kBottom = 28;  // room for the step axis
constexpr double kFanHeight = 400;
constexpr double kHistogramWidth = 560;  // each beside the other
constexpr double kHistogramHeight = 260;
constexpr std::size_t kBins = 40;

constexpr std::string_view kStyle = R"(
.plot { width: 100%; height: auto; display: block; margin-top: 10px; }
.plot text { font-size: 11px; fill: var(--muted); }
.plot .grid { stroke: var(--line); }
.plot .outer { fill: #1e63d6; fill-opacity: 0.12; }
.plot .inner { fill: #1e63d6; fill-opacity: 0.22; }
.plot .median { stroke: #1e63d6; fill: none; stroke-width: 1.5; }
.plot .sample { stroke: #8a94a3; stroke-opacity: 0.45; fill: none; stroke-width: 0.8; }
.plot .own { stroke: #d64541; fill: none; stroke-width: 2.2; }
.plot .capital { stroke: var(--muted); stroke-dasharray: 5 4; fill: none; }
.plot .bar { fill: #1e63d6; fill-opacity: 0.55; }
.plot .mark { stroke: var(--ink); stroke-dasharray: 3 3; }
.plot .own-mark { stroke: #d64541; stroke-width: 2; }
.plot .own-label { fill: #d64541; }
.swatch.outer { height: 10px; border: none; background: rgba(30, 99, 214, 0.12); }
.swatch.inner { height: 10px; border: none; background: rgba(30, 99, 214, 0.3); }
.swatch.median { border-color: #1e63d6; }
.swatch.sample { border-color: #8a94a3; }
.swatch.own { border-color: #d64541; }
.swatch.capital { border-top-style: dashed; border-color: var(--muted); }
.histograms { display: grid; grid-template-columns: 1fr 1fr; gap: 16px; }
@media (max-width: 1000px) { .histograms { grid-template-columns: 1fr; } }
#percentiles { border-collapse: collapse; font-variant-numeric: tabular-nums; font-size: 13px; margin-top: 10px; }
#percentiles th { text-align: right; color: var(--muted); font-weight: 600; padding: 6px 10px; border-bottom: 1px solid var(--line); white-space: nowrap; }
#percentiles td { text-align: right; padding: 4px 10px; border-bottom: 1px solid var(--line); white-space: nowrap; }
#percentiles th:first-child, #percentiles td:first-child { text-align: left; }
)";

// Values to coordinates over a plot's area.
class Frame {
 public:
  // An empty or reversed range is widened to one unit, so X and Y do not divide by zero and
  // AxisTicks gets the high > low it requires.
  Frame(double xLow, double xHigh, double yLow, double yHigh, double width, double height)
      : width_(width),
        xLow_(xLow),
        xHigh_(xHigh > xLow ? xHigh : xLow + 1),
        yLow_(yLow),
        yHigh_(yHigh > yLow ? yHigh : yLow + 1),
        height_(height) {}
  // With a range of 0 to 100 and a width of 1000, the plot area is 888 wide and x = 50 lands at 96
  // + 444 = 540.
  double X(double x) const {
    return kLeft + (x - xLow_) / (xHigh_ - xLow_) * (width_ - kLeft - kRight);
  }
  // SVG's y grows downwards, so the highest value maps to kTop and the lowest to bottom(). In the
  // fan, 400 high, these are 12 and 372.
  double Y(double y) const { return kTop + (yHigh_ - y) / (yHigh_ - yLow_) * (bottom() - kTop); }
  double bottom() const { return height_ - kBottom; }
  double right() const { return width_ - kRight; }
  double width() const { return width_; }
  double xLow() const { return xLow_; }
  double xHigh() const { return xHigh_; }
  double yLow() const { return yLow_; }
  double yHigh() const { return yHigh_; }

 private:
  double width_, xLow_, xHigh_, yLow_, yHigh_, height_;
};

// An axis label: whole numbers with thousands apart, a fraction as a percentage.
std::string Label(double value, bool percent) {
  if (percent) return fmt::format("{:g}%", value * 100);
  const double magnitude = std::abs(value);
  // The magnitude picks the unit so that negative values shorten too: -20000 gives "-20K", 2500000
  // gives "2.5M", while 9000 stays "9000". The g format drops trailing zeros.
  if (magnitude >= 1e9) return fmt::format("{:g}B", value / 1e9);
  if (magnitude >= 1e6) return fmt::format("{:g}M", value / 1e6);
  if (magnitude >= 1e4) return fmt::format("{:g}K", value / 1e3);
  return fmt::format("{:g}", value);
}

// Draws a grid line at each round tick inside the frame, horizontal ones first. Labels sit in the
// margins that kLeft and kBottom reserve, so longer labels or a larger font need those constants
// raised. Call it before the data is drawn, or the grid covers the data.
void AppendAxes(std::string& out, const Frame& frame, bool xPercent, bool yPercent, bool yLabels) {
  for (const double tick : AxisTicks(frame.yLow(), frame.yHigh())) {
    const std::string y = SvgNumber(frame.Y(tick));
    out += fmt::format("<line class=\"grid\" x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\"/>",
                       SvgNumber(kLeft), SvgNumber(frame.right()), y, y);
    if (yLabels) {
      out += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\" dy=\"4\">{}</text>",
                         SvgNumber(kLeft - 6), y, Label(tick, yPercent));
    }
  }
  for (const double tick : AxisTicks(frame.xLow(), frame.xHigh())) {
    const std::string x = SvgNumber(frame.X(tick));
    out += fmt::format("<line class=\"grid\" x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\"/>", x, x,
                       SvgNumber(kTop), SvgNumber(frame.bottom()));
    out += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"middle\">{}</text>", x,
                       SvgNumber(frame.bottom() + 18), Label(tick, xPercent));
  }
}

// Path data for one series: M at the first point, L to the rest. It stops at the shorter of the
// two inputs, and an empty series gives an empty path.
std::string Line(std::span<const std::size_t> steps, std::span<const double> values,
                 const Frame& frame) {
  std::string d;
  for (std::size_t i = 0; i < steps.size() && i < values.size(); ++i) {
    d += i == 0 ? 'M' : 'L';
    d += SvgNumber(frame.X(static_cast<double>(steps[i]))) + "," + SvgNumber(frame.Y(values[i]));
  }
  return d;
}

// The area between two percentiles, out along the upper and back along the lower.
std::string Band(const MonteCarloPage& page, std::size_t lower, std::size_t upper,
                 const Frame& frame) {
  // Needs an entry in page.bands for each step, as both are read with the same index. Three steps
  // give upper 0, 1, 2, then lower 2, 1, 0, and Z closes the outline so that it can be filled.
  std::string d;
  for (std::size_t i = 0; i < page.steps.size(); ++i) {
    d += i == 0 ? 'M' : 'L';
    d += SvgNumber(frame.X(static_cast<double>(page.steps[i]))) + "," +
         SvgNumber(frame.Y(page.bands[i][upper]));
  }
  // The index is tested before it is decremented, so the loop visits 0 and ends without the
  // unsigned value wrapping into use.
  for (std::size_t i = page.steps.size(); i-- > 0;) {
    d += 'L';
    d += SvgNumber(frame.X(static_cast<double>(page.steps[i]))) + "," +
         SvgNumber(frame.Y(page.bands[i][lower]));
  }
  return d + "Z";
}

void AppendFan(std::string& out, const MonteCarloPage& page) {
  // Starting from the initial equity keeps the capital line inside the plot even when the paths
  // all move away from it.
  double low = page.initialEquity;
  double high = page.initialEquity;
  for (const PageBands& bands : page.bands) {
    // The outer percentiles are enough here, since the other three lie between them.
    low = std::min(low, bands[0]);
    high = std::max(high, bands[4]);
  }
  // Sample paths and the run's own can reach beyond the 5% to 95% band, so they widen the range as
  // well. Pointers avoid copying the series.
  std::vector<const std::vector<double>*> lines = {&page.own};
  for (const std::vector<double>& sample : page.samples) lines.push_back(&sample);
  for (const std::vector<double>* line : lines) {
    for (const double value : *line) {
      low = std::min(low, value);
      high = std::max(high, value);
    }
  }
  // Leaves 4% of the range free at both ends: 90000 to 140000 is drawn as 88000 to 142000. If
  // everything is equal the margin is zero and Frame widens the range.
  const double margin = (high - low) * 0.04;
  // The last step sets the right edge, so steps must be in ascending order. With no steps the axis
  // runs from 0 to 1.
  const Frame frame(0, static_cast<double>(page.steps.empty() ? 1 : page.steps.back()),
                    low - margin, high + margin, kWidth, kFanHeight);
  out += fmt::format("<svg class=\"plot\" id=\"fan\" viewBox=\"0 0 {} {}\">", SvgNumber(kWidth),
                     SvgNumber(kFanHeight));
  AppendAxes(out, frame, false, false, true);
  // Samples first, the bands over them, the run's own on top.
  for (std::size_t k = 0; k < page.samples.size(); ++k) {
    out +=
        fmt::format("<path class=\"sample\" d=\"{}\"/>", Line(page.steps, page.samples[k], frame));
  }
  if (!page.bands.empty()) {
    out += "<path class=\"outer\" d=\"" + Band(page, 0, 4, frame) + "\"/>";
    out += "<path class=\"inner\" d=\"" + Band(page, 1, 3, frame) + "\"/>";
    // Line takes a flat series, so the 50th percentile is first gathered from each step's bands.
    std::vector<double> median;
    for (const PageBands& bands : page.bands) median.push_back(bands[2]);
    out += "<path class=\"median\" d=\"" + Line(page.steps, median, frame) + "\"/>";
  }
  const std::string capital = SvgNumber(frame.Y(page.initialEquity));
  out += fmt::format("<line class=\"capital\" x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\"/>",
                     SvgNumber(kLeft), SvgNumber(kWidth - kRight), capital, capital);
  out += "<path class=\"own\" d=\"" + Line(page.steps, page.own, frame) + "\"/>";
  out += "</svg>\n";
}

// Counts of `values` in kBins equal bins over their range, the run's own value marked and the
// 5th, 50th and 95th percentiles dashed.
void AppendHistogram(std::string& out, std::string_view id, std::vector<double> values,
                     const std::optional<double>& own, const PageBands* bands, bool percent) {
  out += fmt::format("<svg class=\"plot\" id=\"{}\" viewBox=\"0 0 {} {}\">", id,
                     SvgNumber(kHistogramWidth), SvgNumber(kHistogramHeight));
  // Nothing to count, for example when no path has a drawdown. The element is still closed so the
  // markup around it stays whole.
  if (values.empty()) {
    out += "</svg>\n";
    return;
  }
  // The values were taken by copy, so sorting leaves the page's data as it was. The order serves
  // to read off the two ends.
  std::sort(values.begin(), values.end());
  double low = values.front();
  double high = values.back();
  // The run's own value may lie outside all the paths; widening the range keeps its mark inside
  // the plot.
  if (own) {
    low = std::min(low, *own);
    high = std::max(high, *own);
  }
  // With a single distinct value the bin width would be zero and the division below would fail. At
  // 100000 the range becomes 99000 to 101000, bins are 50 wide, and the value falls in bin 20, the
  // middle.
  if (high <= low) {
    const double pad = low != 0 ? std::abs(low) * 0.01 : 1;
    low -= pad;
    high += pad;
  }
  const double width = (high - low) / static_cast<double>(kBins);
  std::vector<std::size_t> counts(kBins, 0);
  for (const double value : values) {
    const auto bin = static_cast<std::size_t>(std::floor((value - low) / width));
    // The highest value divides to kBins itself, one past the end, and is put in the last bin.
    // With a range of 0 to 80 the bins are 2 wide: 5 goes to bin 2, and 80 gives 40, which becomes
    // 39.
    ++counts[std::min(bin, kBins - 1)];
  }
  const std::size_t most = *std::max_element(counts.begin(), counts.end());
  // Counts start from zero so that bar heights compare fairly, with 8% of headroom above the
  // tallest bar.
  const Frame frame(low, high, 0, static_cast<double>(most) * 1.08, kHistogramWidth,
                    kHistogramHeight);
  AppendAxes(out, frame, percent, false, true);
  for (std::size_t b = 0; b < kBins; ++b) {
    if (counts[b] == 0) continue;
    const double x = frame.X(low + width * static_cast<double>(b));
    const double y = frame.Y(static_cast<double>(counts[b]));
    // Each bin spans 448 / 40 = 11.2 units. Shifting the bar by 0.5 and narrowing it by 1 leaves a
    // one-unit gap between neighbours, and the lower limit of 0.5 keeps a bar visible should the
    // bins become very narrow.
    out += fmt::format(
        "<rect class=\"bar\" data-count=\"{}\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>",
        counts[b], SvgNumber(x + 0.5), SvgNumber(y),
        SvgNumber(std::max(0.5, frame.X(low + width * static_cast<double>(b + 1)) - x - 1)),
        SvgNumber(frame.bottom() - y));
  }
  if (bands != nullptr) {
    for (const std::size_t p : {0u, 2u, 4u}) {
      const std::string x = SvgNumber(frame.X((*bands)[p]));
      out += fmt::format("<line class=\"mark\" x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\"/>", x, x,
                         SvgNumber(kTop), SvgNumber(frame.bottom()));
    }
  }
  // Drawn last, so the run's own mark stays visible where it meets a bar or a percentile line.
  if (own) {
    const std::string x = SvgNumber(frame.X(*own));
    out += fmt::format("<line class=\"own-mark\" x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\"/>", x, x,
                       SvgNumber(kTop), SvgNumber(frame.bottom()));
    out += fmt::format("<text class=\"own-label\" x=\"{}\" y=\"{}\" dx=\"4\">the run</text>", x,
                       SvgNumber(kTop + 10));
  }
  out += "</svg>\n";
}

// Both arguments go into the markup unescaped, so pass literals without special characters, as the
// callers here do.
void AppendLegendItem(std::string& out, std::string_view swatch, std::string_view text) {
  out += fmt::format("<span class=\"item\"><i class=\"swatch {}\"></i> {}</span> ", swatch, text);
}

}  // namespace

std::string BuildMonteCarloPage(const MonteCarloPage& page) {
  std::string out;
  AppendPageTop(out, page.title, kStyle, page.details);
  out += "<main>\n<section class=\"card\">\n<div class=\"card-head\"><h2>";
  // The whole heading is escaped after formatting, because stepName comes from the caller.
  AppendHtmlText(
      out, fmt::format("Equity after each of the {}, {} paths", page.stepName, page.fanPaths));
  out += "</h2><div class=\"legend\">";
  AppendLegendItem(out, "outer", "5% to 95% of the paths");
  AppendLegendItem(out, "inner", "25% to 75%");
  AppendLegendItem(out, "median", "median");
  AppendLegendItem(out, "sample", "single paths");
  AppendLegendItem(out, "own", "the run itself");
  AppendLegendItem(out, "capital", "capital");
  out += "</div></div>\n";
  AppendFan(out, page);
  out += "</section>\n<div class=\"histograms\">\n";
  out += "<section class=\"card\"><h2>Final equity of every path</h2>\n";
  // ownFinal is a plain double and turns into a filled optional, so this histogram gets the run's
  // mark whenever it has values. The drawdown one below may lack both the mark and the percentile
  // lines.
  AppendHistogram(out, "final-equity", page.finals, page.ownFinal, &page.finalBands, false);
  out += "</section>\n<section class=\"card\"><h2>Maximum drawdown of every path</h2>\n";
  AppendHistogram(out, "max-drawdown", page.drawdowns, page.ownDrawdown,
                  page.drawdownBands ? &*page.drawdownBands : nullptr, true);
  out +=
      "</section>\n</div>\n<section class=\"card\"><h2>Percentiles</h2>\n"
      "<table id=\"percentiles\"><thead><tr>";
  // Seven headings, the first one blank above the names of the figures. Rows are written with
  // however many cells they hold, so each needs seven to line up.
  for (const char* head : {"", "5%", "25%", "50%", "75%", "95%", "the run"}) {
    out += "<th>";
    out += head;
    out += "</th>";
  }
  out += "</tr></thead><tbody>\n";
  for (const std::vector<std::string>& row : page.tableRows) {
    out += "<tr>";
    for (const std::string& field : row) {
      out += "<td>";
      AppendHtmlText(out, field);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table>\n</section>\n</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace brindlemoxie::app

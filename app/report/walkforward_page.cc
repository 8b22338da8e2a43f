/*
 * Draws the walk-forward page as HTML with inline SVG, all the geometry being worked out here.
 * BuildWalkForwardPage writes the equity chart, one small chart for each chosen input and the
 * table of windows, each appended to the same string. A chart first finds the range of its values,
 * makes a Scale from it, and then passes that Scale to the helpers for bands, axes and paths, so
 * that they agree on where a bar or a value lies. SVG paints in document order, so the order of
 * the append calls decides what lies on top.
 */
#include "app/report/walkforward_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "app/base/text_format.h"
#include "app/report/json_text.h"
#include "app/report/page_parts.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

// These are units of the viewBox, not pixels: kStyle stretches a plot to the width of its card.
// Between the left and right margins 904 units are left for the bars.
constexpr double kWidth = 1000;
constexpr double kLeft = 84;  // room for the value axis
constexpr double kRight = 12;
constexpr double kTop = 10;
constexpr double kBottom = 24;  // room for the date axis
constexpr double kEquityHeight = 360;
constexpr double kInputHeight = 110;

// The class names are the ones the functions below write into their elements. A negative window's
// band keeps its band-a or band-b class as well; the rule for .band.negative wins because it names
// more classes.
constexpr std::string_view kStyle = R"(
.plot { width: 100%; height: auto; display: block; margin-top: 10px; }
.plot text { font-size: 11px; fill: var(--muted); }
.plot .grid { stroke: var(--line); }
.plot .band-a { fill: #1e63d6; fill-opacity: 0.06; }
.plot .band-b { fill: #1e63d6; fill-opacity: 0.13; }
.plot .band.negative { fill: #d64541; fill-opacity: 0.16; }
.swatch.negative { height: 10px; border: none; background: rgba(214, 69, 65, 0.25); }
#windows tr.negative td { background: #fdeceb; }
#windows tr.negative td:first-child::after { content: " \25BC"; color: var(--loss); }
.plot .capital { stroke: var(--muted); stroke-dasharray: 5 4; fill: none; }
.plot .in-sample { stroke: #c08a2b; stroke-opacity: 0.7; fill: none; stroke-width: 1; }
.plot .stitched { stroke: var(--accent); fill: none; stroke-width: 2; }
.plot .chosen { stroke: var(--gain); stroke-width: 3; }
.plot .value { fill: var(--ink); }
.swatch.capital { border-top-style: dashed; border-color: var(--muted); }
.swatch.in-sample { border-color: #c08a2b; }
.swatch.stitched { border-color: var(--accent); }
#windows { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; font-size: 13px; margin-top: 10px; }
#windows th { text-align: right; color: var(--muted); font-weight: 600; padding: 6px 8px; border-bottom: 1px solid var(--line); white-space: nowrap; }
#windows td { text-align: right; padding: 4px 8px; border-bottom: 1px solid var(--line); white-space: nowrap; }
)";

// Bars to x and values to y over a plot's area.
class Scale {
 public:
  // Both divisors are kept above zero: no bars count as one, and a range with high not above low
  // becomes one unit tall. The second also gives AxisTicks the high > low that it requires.
  Scale(std::size_t bars, double low, double high, double height)
      : bars_(std::max<std::size_t>(bars, 1)),
        low_(low),
        high_(high > low ? high : low + 1),
        height_(height) {}

  // Bar 0 lies at 84 and the bar count itself at 988, so an exclusive end such as testEnd can be
  // passed too. With 200 bars, bar 50 lies at 84 + 0.25 * 904 = 310.
  double X(double bar) const {
    return kLeft + bar / static_cast<double>(bars_) * (kWidth - kLeft - kRight);
  }
  // SVG's y grows downwards, so the high value is at the top. In a plot 360 high with a range of 0
  // to 100, the value 75 lies at 10 + 0.25 * 326 = 91.5.
  double Y(double value) const {
    return kTop + (high_ - value) / (high_ - low_) * (height_ - kTop - kBottom);
  }
  double bottom() const { return height_ - kBottom; }
  double low() const { return low_; }
  double high() const { return high_; }

 private:
  std::size_t bars_;
  double low_;
  double high_;
  double height_;
};

std::string Fixed(double value) { return SvgNumber(value); }

// The points as a path, at most two to a pixel column: the lowest and highest of each.
std::string Path(std::span<const PagePoint> points, const Scale& scale) {
  // Neighbouring points whose x rounds to the same whole unit form one group, and only its
  // extremes are drawn. This bounds the path's length for long data yet keeps peaks and drops
  // visible. The points have to come in bar order, since only neighbours are grouped. No points
  // give an empty path.
  std::string d;
  std::size_t i = 0;
  while (i < points.size()) {
    const long column = std::lround(scale.X(static_cast<double>(points[i].bar)));
    std::size_t low = i;
    std::size_t high = i;
    std::size_t j = i + 1;
    while (j < points.size() &&
           std::lround(scale.X(static_cast<double>(points[j].bar))) == column) {
      if (points[j].equity < points[low].equity) low = j;
      if (points[j].equity > points[high].equity) high = j;
      ++j;
    }
    // The earlier of the two extremes goes first, so the line never runs backwards in time.
    for (const std::size_t k : {std::min(low, high), std::max(low, high)}) {
      d += d.empty() ? 'M' : 'L';
      d += Fixed(scale.X(static_cast<double>(points[k].bar))) + "," +
           Fixed(scale.Y(points[k].equity));
      // A group with one point, or with equal values throughout, has the same index for both, and
      // one point is enough.
      if (low == high) break;
    }
    i = j;
  }
  return d;
}

// The numbers end 6 units left of the plot, and dy moves the text's baseline down so that it sits
// level with its grid line.
void AppendValueAxis(std::string& out, const Scale& scale) {
  for (const double tick : AxisTicks(scale.low(), scale.high())) {
    const std::string y = Fixed(scale.Y(tick));
    out += fmt::format("<line class=\"grid\" x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\"/>",
                       Fixed(kLeft), Fixed(kWidth - kRight), y, y);
    out += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\" dy=\"4\">{}</text>",
                       Fixed(kLeft - 6), y, fmt::format("{}", tick));
  }
}

// A label at the first bar of every year, or of every window's test when the bars span less
// than two years.
void AppendDateAxis(std::string& out, const WalkForwardPage& page, const Scale& scale) {
  std::vector<std::pair<std::size_t, std::string>> labels;
  const std::vector<std::int32_t>& dates = page.dates;
  // Dividing YYYYMMDD by 10000 leaves the year, and only these year numbers are compared: 20191231
  // to 20210104 counts as 2 and gets yearly labels.
  if (!dates.empty() && dates.back() / 10000 - dates.front() / 10000 >= 2) {
    const std::int32_t years = dates.back() / 10000 - dates.front() / 10000;
    // Taking years that divide by 5 or 2, not every fifth or second one found, gives labels such
    // as 2000, 2005 and 2010 whatever year the data starts in.
    const std::int32_t every = years > 20 ? 5 : years > 10 ? 2 : 1;
    // A year's first bar is known by its difference from the bar before, so the loop starts at 1
    // and the first bar of the file, which may fall in mid-year, gets no label.
    for (std::size_t i = 1; i < dates.size(); ++i) {
      const std::int32_t year = dates[i] / 10000;
      if (year != dates[i - 1] / 10000 && year % every == 0) {
        labels.emplace_back(i, std::to_string(year));
      }
    }
  } else {
    for (const WalkForwardPageWindow& window : page.windows) {
      // A test that begins at or past the end of the dates has no date to show, so it is passed
      // over.
      if (window.testBegin < dates.size()) {
        labels.emplace_back(window.testBegin, IsoDate(dates[window.testBegin]));
      }
    }
  }
  // A label is about 6 units a character wide; one that would run into the one before is left
  // out, its grid line kept.
  double lastEnd = -1e9;
  for (const auto& [bar, text] : labels) {
    const double at = scale.X(static_cast<double>(bar));
    const std::string x = Fixed(at);
    out += fmt::format("<line class=\"grid\" x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\"/>", x, x,
                       Fixed(kTop), Fixed(scale.bottom()));
    // Half the label's estimated width plus a gap of 4: a year of four characters gives 17.2, so
    // two years need 34.4 units between their centres. lastEnd moves only when a label is drawn,
    // so one left out does not push out the next.
    const double half = 3.3 * static_cast<double>(text.size()) + 4;
    if (at - half < lastEnd) continue;
    lastEnd = at + half;
    out += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"middle\">{}</text>", x,
                       Fixed(scale.bottom() + 16), text);
  }
}

// Each band covers [testBegin, testEnd), so a window that begins where the last one ends touches
// it without overlap, and the alternating shades show the border. The data-window number counts
// from 1.
void AppendBands(std::string& out, const WalkForwardPage& page, const Scale& scale) {
  for (std::size_t k = 0; k < page.windows.size(); ++k) {
    const WalkForwardPageWindow& window = page.windows[k];
    const double x = scale.X(static_cast<double>(window.testBegin));
    const double width = scale.X(static_cast<double>(window.testEnd)) - x;
    out += fmt::format(
        "<rect class=\"band {}{}\" data-window=\"{}\" x=\"{}\" y=\"{}\" width=\"{}\" "
        "height=\"{}\"/>",
        k % 2 == 0 ? "band-a" : "band-b", window.negative ? " negative" : "", k + 1, Fixed(x),
        Fixed(kTop), Fixed(width), Fixed(scale.bottom() - kTop));
  }
}

// The range takes in the capital, the stitched equity and every in-sample curve, so no line leaves
// the plot. A range of 90000 to 140000 gets a margin of 2000 at both ends. If all values are equal
// the margin is 0 and Scale widens the range.
void AppendEquityChart(std::string& out, const WalkForwardPage& page) {
  double low = page.capital;
  double high = page.capital;
  for (const PagePoint& point : page.equity) {
    low = std::min(low, point.equity);
    high = std::max(high, point.equity);
  }
  for (const WalkForwardPageWindow& window : page.windows) {
    for (const PagePoint& point : window.inSample) {
      low = std::min(low, point.equity);
      high = std::max(high, point.equity);
    }
  }
  const double margin = (high - low) * 0.04;
  const Scale scale(page.dates.size(), low - margin, high + margin, kEquityHeight);
  out += fmt::format("<svg class=\"plot\" id=\"equity-plot\" viewBox=\"0 0 {} {}\">", Fixed(kWidth),
                     Fixed(kEquityHeight));
  // The bands go first, so that the grid, the labels and the curves are painted over them.
  AppendBands(out, page, scale);
  AppendValueAxis(out, scale);
  AppendDateAxis(out, page, scale);
  const std::string capital = Fixed(scale.Y(page.capital));
  out += fmt::format("<line class=\"capital\" x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\"/>",
                     Fixed(kLeft), Fixed(kWidth - kRight), capital, capital);
  for (std::size_t k = 0; k < page.windows.size(); ++k) {
    out += fmt::format("<path class=\"in-sample\" data-window=\"{}\" d=\"{}\"/>", k + 1,
                       Path(page.windows[k].inSample, scale));
  }
  // Painted last, so the out-of-sample curve stays on top where in-sample curves cross it.
  out += "<path class=\"stitched\" d=\"" + Path(page.equity, scale) + "\"/>";
  out += "</svg>\n";
}

// LastTradeFilter is held as a number like the other inputs, so its 0 or 1 is turned back into a
// word here. The name has to match exactly.
std::string ValueLabel(std::string_view input, double value) {
  if (input == "LastTradeFilter") return value != 0 ? "true" : "false";
  return host::FormatNumber(value);
}

// Here `input` indexes both page.inputs and each window's chosen, so every window needs a value
// for every input of the page.
void AppendInputChart(std::string& out, const WalkForwardPage& page, std::size_t input) {
  double low = 0;
  double high = 0;
  bool first = true;
  for (const WalkForwardPageWindow& window : page.windows) {
    const double value = window.chosen[input];
    low = first ? value : std::min(low, value);
    high = first ? value : std::max(high, value);
    first = false;
  }
  // The margin leaves room for the label 6 units above the highest line: values 10 to 30 are drawn
  // on 5 to 35, which puts 30 at about 22.7, below the top edge at 10. When all windows chose the
  // same value, a margin of 1 puts the line in the middle.
  const double margin = high > low ? (high - low) * 0.25 : 1;
  const Scale scale(page.dates.size(), low - margin, high + margin, kInputHeight);
  const std::string& name = page.inputs[input];
  out += "<h3>";
  AppendHtmlText(out, name);
  out += fmt::format("</h3><svg class=\"plot\" data-input=\"{}\" viewBox=\"0 0 {} {}\">", input,
                     Fixed(kWidth), Fixed(kInputHeight));
  AppendBands(out, page, scale);
  AppendDateAxis(out, page, scale);
  // Each choice is a level line over its own test bars, not joined to the next, because it holds
  // for that window alone. The chart has no value axis; the label on each line gives the value.
  for (const WalkForwardPageWindow& window : page.windows) {
    const double value = window.chosen[input];
    const std::string y = Fixed(scale.Y(value));
    const double from = scale.X(static_cast<double>(window.testBegin));
    const double to = scale.X(static_cast<double>(window.testEnd));
    out += fmt::format("<line class=\"chosen\" x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\"/>",
                       Fixed(from), Fixed(to), y, y);
    out += fmt::format("<text class=\"value\" x=\"{}\" y=\"{}\" text-anchor=\"middle\">{}</text>",
                       Fixed((from + to) / 2), Fixed(scale.Y(value) - 6), ValueLabel(name, value));
  }
  out += "</svg>\n";
}

// Header names and cells pass through AppendHtmlText, so they are given as plain text, not as
// HTML.
void AppendTable(std::string& out, const WalkForwardPage& page) {
  out += "<div class=\"table-scroll\"><table id=\"windows\"><thead><tr>";
  for (const std::string& name : page.tableHeader) {
    out += "<th>";
    AppendHtmlText(out, name);
    out += "</th>";
  }
  out += "</tr></thead><tbody>\n";
  for (std::size_t k = 0; k < page.tableRows.size(); ++k) {
    const std::vector<std::string>& row = page.tableRows[k];
    // Row k is taken to be window k, so both lists have to be in the same order. The bound lets a
    // row without a window be written as an ordinary one.
    const bool negative = k < page.windows.size() && page.windows[k].negative;
    out += negative ? "<tr class=\"negative\" title=\"The best in-sample figure of this window "
                      "was below 0: its choice was the least bad, not a good one\">"
                    : "<tr>";
    for (const std::string& field : row) {
      out += "<td>";
      AppendHtmlText(out, field);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
  // The note explains the mark that kStyle adds to the first cell of a negative row, so it is
  // written only when at least one window is negative.
  if (std::any_of(page.windows.begin(), page.windows.end(),
                  [](const WalkForwardPageWindow& w) { return w.negative; })) {
    out +=
        "<p class=\"note\">\u25BC The best in-sample figure of the window was below 0: even the "
        "choice lost in sample, so it is the least bad of the grid, not a good one.</p>\n";
  }
}

}  // namespace

// Title, details, inputs and rows are all drawn from `page`, with no clock or other outside state
// read here, which is what lets equal input give equal bytes.
std::string BuildWalkForwardPage(const WalkForwardPage& page) {
  std::string out;
  AppendPageTop(out, page.title, kStyle, page.details);
  out += "<main>\n";
  out +=
      "<section class=\"card\">\n<div class=\"card-head\"><h2>Out-of-sample equity, "
      "stitched</h2><div class=\"legend\">"
      "<span class=\"item\"><i class=\"swatch stitched\"></i> out of sample</span> "
      "<span class=\"item\"><i class=\"swatch in-sample\"></i> each window's choice in "
      "sample</span> "
      "<span class=\"item\"><i class=\"swatch capital\"></i> capital</span> "
      "<span class=\"item\"><i class=\"swatch band\"></i> test windows</span> "
      "<span class=\"item\"><i class=\"swatch negative\"></i> best in sample below 0</span>"
      "</div></div>\n";
  AppendEquityChart(out, page);
  out += "</section>\n";
  // Without windows an input's chart would have no values to take its range from, and without
  // inputs the section would be a bare heading, so either case leaves it out.
  if (!page.inputs.empty() && !page.windows.empty()) {
    out += "<section class=\"card\">\n<h2>Chosen inputs, window by window</h2>\n";
    for (std::size_t i = 0; i < page.inputs.size(); ++i) AppendInputChart(out, page, i);
    out += "</section>\n";
  }
  out += "<section class=\"card\">\n<h2>Windows</h2>\n";
  AppendTable(out, page);
  out += "</section>\n</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace brindlemoxie::app

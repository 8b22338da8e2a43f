/*
 * Builds the sweep's page as one string: the shared page top, a fixed body whose tables are empty,
 * the sweep as JSON in a script element, then two scripts. PageData writes that JSON by hand
 * through the small append helpers, and BuildSweepPage escapes it as it copies it into the HTML.
 * The body and the data stand before the scripts, because a browser runs a script as soon as it
 * reaches it and the script can find only what came earlier.
 */
#include "app/report/sweep_page.h"

#include <cmath>
#include <string_view>

#include "app/report/json_text.h"
#include "app/report/page_parts.h"
#include "app/report/report_assets.h"

namespace brindlemoxie::app {
namespace {

// The tables and control boxes are empty here and have to be filled in the browser. Their ids are
// what the rules in kStyle select by, so an id is changed in both places.
constexpr std::string_view kBody = R"(<main>
<section class="card">
<div class="card-head"><h2>Heatmap</h2><div class="controls" id="heatmap-controls"></div></div>
<div class="heatmap-scroll"><table id="heatmap"></table></div>
<p class="note" id="heatmap-note"></p>
</section>
<section class="card">
<div class="card-head"><h2>Rows</h2><div class="controls" id="table-controls"></div></div>
<p class="note">A click on a column's head sorts by it; again, the other way. Stability: the
mean of the heatmap's figure over the row's neighbours in the grid (every other row of the same
file whose inputs are each at most one value away in their list), beside the row's own.</p>
<div class="table-scroll"><table id="rows"></table></div>
</section>
</main>
)";

// In a raw string the backslash of \25BC stays as it is, so the browser gets it as a CSS escape
// and draws the arrow.
constexpr std::string_view kStyle = R"(
.controls { display: flex; flex-wrap: wrap; gap: 6px 14px; font-size: 12.5px; color: var(--muted); }
.controls label { display: inline-flex; gap: 6px; align-items: center; }
.heatmap-scroll { overflow: auto; margin-top: 10px; }
#heatmap { border-collapse: collapse; font-variant-numeric: tabular-nums; font-size: 12.5px; }
#heatmap th { color: var(--muted); font-weight: 600; padding: 4px 8px; white-space: nowrap; }
#heatmap td { text-align: right; padding: 6px 10px; min-width: 64px; border: 1px solid #fff; white-space: nowrap; }
#heatmap td.none { color: var(--muted); background: #f3f5f8; }
#heatmap .axis { text-align: left; }
.note { color: var(--muted); font-size: 12.5px; margin: 8px 0 0; }
#rows { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; font-size: 13px; }
#rows th { position: sticky; top: 0; background: var(--card); text-align: right; color: var(--muted); font-weight: 600; padding: 6px 8px; border-bottom: 1px solid var(--line); white-space: nowrap; cursor: pointer; user-select: none; }
#rows th.sorted-down::after { content: " \25BC"; }
#rows th.sorted-up::after { content: " \25B2"; }
#rows td { text-align: right; padding: 4px 8px; border-bottom: 1px solid var(--line); white-space: nowrap; }
#rows td.file, #rows th.file { text-align: left; }
)";

// JSON has no NaN or infinity, so such a figure is written as null, just like a missing one.
// Writing something in either case keeps the later figures of the row in their places.
void AppendNumberOrNull(std::string& out, const std::optional<double>& value) {
  if (value && std::isfinite(*value)) {
    AppendJsonNumber(out, *value);
  } else {
    out.append("null");
  }
}

// The comma goes before each item but the first, so an empty list gives [] and no trailing comma
// is ever written, which JSON would reject.
void AppendStrings(std::string& out, const std::vector<std::string>& texts) {
  out.push_back('[');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendJsonString(out, texts[i]);
  }
  out.push_back(']');
}

std::string PageData(const SweepPage& page) {
  std::string data = "{\"title\":";
  AppendJsonString(data, page.title);
  data.append(",\"details\":[");
  for (std::size_t i = 0; i < page.details.size(); ++i) {
    if (i > 0) data.push_back(',');
    // Each detail becomes an array of two strings, not a key of an object, so the order is kept
    // and a name may occur twice.
    AppendStrings(data, {page.details[i].first, page.details[i].second});
  }
  data.append("],\"files\":");
  AppendStrings(data, page.files);
  data.append(",\"inputs\":[");
  for (std::size_t i = 0; i < page.inputs.size(); ++i) {
    if (i > 0) data.push_back(',');
    data.append("{\"name\":");
    AppendJsonString(data, page.inputs[i].name);
    data.append(",\"values\":");
    AppendStrings(data, page.inputs[i].values);
    data.push_back('}');
  }
  data.append("],\"figures\":[");
  for (std::size_t i = 0; i < page.figures.size(); ++i) {
    const SweepPageFigure& figure = page.figures[i];
    if (i > 0) data.push_back(',');
    data.append("{\"key\":");
    AppendJsonString(data, figure.key);
    data.append(",\"label\":");
    AppendJsonString(data, figure.label);
    data.append(",\"format\":");
    AppendJsonString(data, figure.format);
    // This piece also closes the figure's object, so a field added later has to go before it.
    data.append(figure.lowerIsBetter ? ",\"lowerIsBetter\":true}" : ",\"lowerIsBetter\":false}");
  }
  // A row: its file, its inputs' indexes, then its figures.
  data.append("],\"rows\":[");
  // A row is one flat array, and position alone tells its parts apart: figures start at 1 plus the
  // number of inputs. With file 0, input indexes 2 and 1 and one missing figure the row is
  // [0,2,1,null]. Each row therefore needs one index for each input of the page and one entry for
  // each figure, in the page's order.
  for (std::size_t r = 0; r < page.rows.size(); ++r) {
    const SweepPageRow& row = page.rows[r];
    if (r > 0) data.push_back(',');
    data.append("[" + std::to_string(row.file));
    for (const std::size_t index : row.inputs) data.append("," + std::to_string(index));
    for (const std::optional<double>& value : row.figures) {
      data.push_back(',');
      AppendNumberOrNull(data, value);
    }
    data.push_back(']');
  }
  data.append("]}");
  return data;
}

}  // namespace

std::string BuildSweepPage(const SweepPage& page) {
  std::string html;
  AppendPageTop(html, page.title, kStyle, page.details);
  html.append(kBody);
  html.append("<script type=\"application/json\" id=\"sweep-data\">");
  // Inside a script element only "</" could end it early.
  for (const char c : PageData(page)) {
    if (c == '<') {
      html.append("\\u003c");
    } else {
      html.push_back(c);
    }
  }
  html.append("</script>\n<script>\n");
  // The statistics script goes into its own element ahead of the page's script, so what it
  // declares is there when the second one runs.
  for (const std::string_view piece : StatisticsScript()) html.append(piece);
  html.append("</script>\n<script>\n");
  for (const std::string_view piece : SweepPageScript()) html.append(piece);
  html.append("</script>\n</body>\n</html>\n");
  return html;
}

}  // namespace brindlemoxie::app

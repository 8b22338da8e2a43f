/*
 * Writes the report of a whole account as one HTML file. WritePortfolioReport turns each chart's
 * daily equity into daily profits, has Correlations compare them, and gathers all figures into one
 * JSON object. AppendStats gives the account and each chart the same shape of statistics. The page
 * then holds an empty layout, that JSON in a data element, and the scripts after it, and goes to
 * WriteWhole as a single string.
 */
#include "app/report/portfolio_report.h"

#include <cmath>
#include <set>
#include <string_view>

#include "app/report/json_text.h"
#include "app/report/report.h"
#include "app/report/report_assets.h"
#include "app/report/report_data.h"

namespace brindlemoxie::app {
namespace {

// Layout without values: titles, tables and charts are empty elements with ids, while the figures
// travel in the report-data element. An id changed here must be changed wherever the scripts or
// styles use it.
constexpr std::string_view kBody = R"(<header class="top">
<h1 id="title"></h1>
<dl id="details"></dl>
</header>
<main>
<section class="card">
<div class="card-head"><h2>Equity and drawdown, whole account, at the end of each day</h2><div class="legend" id="equity-legend"></div></div>
<div class="chart" id="equity-chart"></div>
</section>
<section class="card">
<div class="card-head"><h2>Each chart's contribution</h2><div class="legend" id="share-legend"></div></div>
<div class="chart" id="share-chart"></div>
</section>
<section class="card" id="underwater-card">
<div class="card-head"><h2>Under water: the account's daily equity below its peak</h2></div>
<div class="chart underwater" id="underwater-chart"></div>
</section>
<section class="card" id="months-card"><h2>The account's returns by month and year</h2><div class="table-scroll"><table id="months"></table></div></section>
<div class="columns">
<section class="card" id="stats-card"><h2>Statistics of the account</h2><table id="stats"></table></section>
<div class="stack">
<section class="card"><h2>Charts</h2><div class="table-scroll"><table id="charts"></table></div></section>
<section class="card"><h2>Correlation of daily profits</h2><div class="table-scroll"><table id="correlation"></table></div></section>
</div>
</div>
<section class="card">
<div class="card-head"><h2>Price and orders</h2><label>Chart <select id="chart-select"></select></label></div>
<iframe id="chart-frame" class="chart-frame" scrolling="no" title="The chart's own report"></iframe>
</section>
</main>
)";

void AppendKey(std::string& out, std::string_view key) {
  AppendJsonString(out, key);
  out.push_back(':');
}

// A missing figure is written as null and its key is kept, so it can be told apart from a real
// zero.
void AppendValue(std::string& out, const std::optional<double>& value) {
  if (value && std::isfinite(*value)) {
    AppendJsonNumber(out, *value);
  } else {
    out.append("null");
  }
}

void AppendStats(std::string& out, const RunStatistics& stats) {
  out.push_back('{');
  // Counts are cast to double so that one loop can write all the figures.
  const std::pair<std::string_view, std::optional<double>> figures[] = {
      {"bars", static_cast<double>(stats.bars)},
      {"netProfit", stats.netProfit},
      {"returnPercent", stats.returnPercent},
      {"maxDrawdown", stats.maxDrawdown},
      {"maxDrawdownPercent", stats.maxDrawdownPercent},
      {"trades", static_cast<double>(stats.trades)},
      {"winRatePercent", stats.winRatePercent},
      {"profitFactor", stats.profitFactor},
      {"ordersSent", static_cast<double>(stats.ordersSent)},
      {"ordersRejected", static_cast<double>(stats.ordersRejected)},
      {"initialCapital", stats.initialCapital},
      {"finalEquity", stats.finalEquity},
  };
  for (const auto& [name, value] : figures) {
    // The object was opened just above and no value ends in a brace, so a brace at the end of the
    // text means that no comma is due yet.
    if (out.back() != '{') out.push_back(',');
    AppendKey(out, name);
    AppendValue(out, value);
  }
  out.append(",\"rejectedByReason\":{");
  bool first = true;
  for (const auto& [reason, count] : stats.rejectedByReason) {
    if (!first) out.push_back(',');
    first = false;
    AppendKey(out, reason);
    out.append(std::to_string(count));
  }
  // Closes the reasons and then the statistics object. With no rejections the inner object is
  // simply empty.
  out.append("}}");
}

}  // namespace

// Pearson correlation of each pair of series, as a square table in the order of the input. For
// {1,2,3} and {3,1,2} both means are 2, both spreads 2 and the sum of products -1, so the result
// is -1 / sqrt(2 * 2) = -0.5. Pairs that cannot be compared stay empty.
std::vector<std::vector<std::optional<double>>> Correlations(
    const std::vector<std::vector<double>>& series) {
  const std::size_t n = series.size();
  std::vector<double> mean(n, 0);
  // Sum of squared deviations, not divided by the count: the same factor in the product would
  // cancel out.
  std::vector<double> spread(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (const double x : series[i]) mean[i] += x;
    if (!series[i].empty()) mean[i] /= static_cast<double>(series[i].size());
    for (const double x : series[i]) spread[i] += (x - mean[i]) * (x - mean[i]);
  }
  std::vector<std::vector<std::optional<double>>> result(n, std::vector<std::optional<double>>(n));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      // A series that never changes has a spread of zero, which would mean dividing by zero. The
      // test covers the diagonal too, so such a series has no correlation even with itself.
      if (series[i].size() < 2 || series[i].size() != series[j].size() || spread[i] == 0 ||
          spread[j] == 0) {
        continue;
      }
      double product = 0;
      for (std::size_t k = 0; k < series[i].size(); ++k) {
        product += (series[i][k] - mean[i]) * (series[j][k] - mean[j]);
      }
      // The diagonal is set to exactly 1, where the division could be off by rounding.
      result[i][j] = i == j ? 1.0 : product / std::sqrt(spread[i] * spread[j]);
    }
  }
  return result;
}

// Needs chartEquity to hold a series for each entry of charts, in the same order: both it and the
// correlations are read by the chart's index.
bool WritePortfolioReport(const PortfolioReportInput& input, const std::filesystem::path& file,
                          std::string* error) {
  std::vector<std::vector<double>> profits;
  for (const std::vector<double>& days : input.chartEquity) {
    std::vector<double>& profit = profits.emplace_back();
    // Each chart's equity is measured from the account's full initial capital. With 100000 at the
    // start, days of 101000 and 100500 give profits of 1000 and -500.
    double before = input.stats.initialCapital;
    for (const double value : days) {
      profit.push_back(value - before);
      before = value;
    }
  }
  const auto correlations = Correlations(profits);

  std::string data = "{";
  AppendKey(data, "title");
  AppendJsonString(data, input.title);
  data.append(",\"details\":[");
  for (std::size_t i = 0; i < input.details.size(); ++i) {
    if (i > 0) data.push_back(',');
    data.push_back('[');
    AppendJsonString(data, input.details[i].first);
    data.push_back(',');
    AppendJsonString(data, input.details[i].second);
    data.push_back(']');
  }
  data.append("],\"equity\":[");
  for (std::size_t d = 0; d < input.equity.size(); ++d) {
    if (d > 0) data.push_back(',');
    AppendJsonNumber(data, input.equity[d]);
  }
  data.push_back(']');
  data.append(",\"stats\":");
  AppendStats(data, input.stats);
  data.append(",\"figures\":");
  // Inserted as it stands, so it must already be valid JSON and must not contain a closing script
  // tag. When empty, null keeps the object well formed.
  data.append(input.figuresJson.empty() ? std::string("null") : input.figuresJson);
  data.append(",\"days\":[");
  for (std::size_t d = 0; d < input.dates.size(); ++d) {
    if (d > 0) data.push_back(',');
    data.append(std::to_string(BarTimestamp(input.dates[d], 0)));
  }
  data.append("],\"charts\":[");
  for (std::size_t i = 0; i < input.charts.size(); ++i) {
    const PortfolioReportChart& chart = input.charts[i];
    if (i > 0) data.push_back(',');
    data.push_back('{');
    AppendKey(data, "name");
    AppendJsonString(data, chart.name);
    data.push_back(',');
    AppendKey(data, "report");
    AppendJsonString(data, chart.report);
    data.append(",\"stats\":");
    AppendStats(data, chart.stats);
    data.append(",\"figures\":{");
    const std::pair<std::string_view, std::optional<double>> figures[] = {
        {"cagr", chart.figures.cagr},
        {"sharpe", chart.figures.sharpe},
        {"sortino", chart.figures.sortino},
        {"calmar", chart.figures.calmar},
        {"maxDrawdown", chart.figures.maxDrawdown}};
    for (const auto& [name, value] : figures) {
      if (data.back() != '{') data.push_back(',');
      AppendKey(data, name);
      AppendValue(data, value);
    }
    // A whole number, so it is written apart from the optional figures. The leading comma is right
    // because the list above is never empty.
    data.append(",\"longestDrawdown\":" + std::to_string(chart.figures.longestDrawdown) + "}");
    data.append(",\"contribution\":[");
    const std::vector<double>& days = input.chartEquity[i];
    for (std::size_t d = 0; d < days.size(); ++d) {
      if (d > 0) data.push_back(',');
      // Running total since the start, unlike the daily profits above: the same two days give 1000
      // and 500 here.
      AppendJsonNumber(data, days[d] - input.stats.initialCapital);
    }
    data.append("],\"correlation\":[");
    for (std::size_t j = 0; j < correlations[i].size(); ++j) {
      if (j > 0) data.push_back(',');
      AppendValue(data, correlations[i][j]);
    }
    data.append("]}");
  }
  data.append("]}");

  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  // Inside a title element, escaping these two characters is enough to keep the text from being
  // read as markup.
  for (const char c : input.title) {
    if (c == '<') {
      html.append("&lt;");
    } else if (c == '&') {
      html.append("&amp;");
    } else {
      html.push_back(c);
    }
  }
  html.append("</title>\n<style>\n");
  for (const std::string_view piece : PageStyle()) html.append(piece);
  for (const std::string_view piece : PortfolioPageStyle()) html.append(piece);
  html.append("</style>\n</head>\n<body>\n");
  html.append(kBody);
  // The data and the layout come before the scripts, since inline scripts run as soon as they are
  // parsed and can reach just what stands above them. Strings in the data have '<' escaped, so a
  // title or chart name cannot end this element early.
  html.append("<script type=\"application/json\" id=\"report-data\">");
  html.append(data);
  html.append("</script>\n<script>\n");
  // The library goes first, then the statistics, then the page's own script, so that each can use
  // what the earlier ones define.
  for (const std::string_view piece : ChartingLibrary()) html.append(piece);
  html.append("\n</script>\n<script>\n");
  for (const std::string_view piece : StatisticsScript()) html.append(piece);
  html.append("</script>\n<script>\n");
  for (const std::string_view piece : PortfolioPageScript()) html.append(piece);
  html.append("</script>\n</body>\n</html>\n");
  return WriteWhole(file, html, error);
}

}  // namespace brindlemoxie::app

/*
 * Turns the results of a finished portfolio run into the account's figures, the summary JSON, the
 * terminal table and the HTML pages. TradingDayOf is the exception, as it works during the run,
 * once for each moment that reaches TopFiles. The other functions expect each chart's report to be
 * filled in already, and Figures merges the charts' trades into one list for the account. Where
 * both are passed, charts[i] and portfolio.charts[i] must be the same chart, since names and paths
 * come from one and results from the other.
 */
#include "app/jobs/portfolio_outputs.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/base/side_by_side.h"
#include "app/base/text_encoding.h"
#include "app/report/portfolio_report.h"
#include "app/report/report.h"

namespace brindlemoxie::app {
namespace {

using nlohmann::ordered_json;

// Gives "0", or the total followed by the count for each reason: 2 orders rejected for x and 1 for
// y give "3 (2 x, 1 y)".
std::string Rejections(const RunStatistics& stats) {
  if (stats.ordersRejected == 0) return "0";
  std::string text = std::to_string(stats.ordersRejected) + " (";
  bool first = true;
  for (const auto& [reason, count] : stats.rejectedByReason) {
    text += fmt::format("{}{} {}", first ? "" : ", ", count, reason);
    first = false;
  }
  return text + ")";
}

}  // namespace

// Merges the charts' trade lists by replaying tradeCharts_, with a cursor for each chart. If the
// trades closed on charts 0, 1, 0, the list gets chart 0's first trade, chart 1's first, then
// chart 0's second. This relies on each chart's list being in closing order. The trade figures are
// then computed anew from the merged list.
RunFigures TopFiles::Figures(const PerformanceOptions& options,
                             const std::vector<std::unique_ptr<ChartOutputs>>& charts) const {
  RunFigures figures = stats_.Figures(options, nullptr);
  std::vector<std::size_t> next(charts.size(), 0);
  figures.tradeList.clear();
  for (const std::size_t chart : tradeCharts_) {
    const std::vector<TradeDetail>& own = charts[chart]->report.figures.tradeList;
    // A chart whose list holds fewer trades than it reported adds nothing for the surplus, instead
    // of being read past its end.
    if (next[chart] < own.size()) figures.tradeList.push_back(own[next[chart]++]);
  }
  figures.trades = ComputeTradeFigures(figures.tradeList);
  return figures;
}

// Finds the bar stamped exactly at this moment. The cursors only move forward, so moments must
// come in time order, and over a run each stamp is passed just once. If the first chart with a bar
// at 20240105210000 has 20240108 as that bar's trading day, the result is 20240108.
std::int32_t TopFiles::TradingDayOf(std::int32_t date, std::int32_t time) {
  const std::int64_t now = std::int64_t{date} * 1000000 + time;
  std::int32_t day = date;
  bool found = false;
  for (std::size_t i = 0; i < stamps_.size(); ++i) {
    const std::vector<std::int64_t>& stamps = stamps_[i];
    std::size_t& at = cursors_[i];
    while (at < stamps.size() && stamps[at] < now) ++at;
    if (found || at >= stamps.size() || stamps[at] != now) continue;
    // Set even when this chart has no trading day for the bar: the first chart with a bar decides,
    // and the result is then the plain date.
    found = true;
    if (at < tradingDays_[i].size()) day = tradingDays_[i][at];
  }
  return day;
}

std::string PortfolioSummaryJson(const PortfolioFile& portfolio, const RunStatistics& account,
                                 const RunFigures& figures, const PerformanceOptions& options,
                                 const std::vector<std::unique_ptr<ChartOutputs>>& charts) {
  const host::HostConfig& host = portfolio.account.host;
  // Ordered, so that the keys are written in the order they are added here. The elapsed time and
  // the output folder are left out, since they can differ between runs of the same portfolio; the
  // terminal table shows them instead.
  ordered_json doc;
  doc["portfolio"] = portfolio.path;
  ordered_json settings = {
      {"initial_capital", host.initialCapital},
      {"fill", host.fill == host::FillMode::kCheckout ? "checkout" : "immediate"},
      {"margin_check", host.marginCheck},
      {"clock", host.clock == host::ClockMode::kWall  ? "wall"
                : host.clock == host::ClockMode::kBar ? "bar"
                                                      : "fixed"}};
  // A limit of 0 means no limit, and its key is then left out.
  if (host.maxUnitsPerChart > 0) settings["max_units_per_chart"] = host.maxUnitsPerChart;
  if (host.maxUnitsTotal > 0) settings["max_units_total"] = host.maxUnitsTotal;
  doc["account"] = settings;
  doc["timestamps"] = account.bars;
  doc["first_date"] = account.firstDate;
  doc["last_date"] = account.lastDate;
  AddFigures(account, doc);
  doc["statistics"] = StatisticsJson(figures, account, options);
  ordered_json list = ordered_json::array();
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const RunStatistics& stats = charts[i]->report.stats;
    ordered_json chart;
    chart["name"] = portfolio.charts[i].name;
    chart["data"] = PathForPeople(portfolio.charts[i].dataPath);
    chart["bars"] = stats.bars;
    chart["bar_type"] = charts[i]->report.setup.host.barType;
    chart["net_profit"] = stats.netProfit;
    chart["trades"] = stats.trades;
    chart["win_rate_percent"] = OptionalJson(stats.winRatePercent);
    chart["orders_sent"] = stats.ordersSent;
    chart["orders_rejected"] = stats.ordersRejected;
    chart["rejected_by_reason"] = RejectionsJson(stats);
    chart["statistics"] = StatisticsJson(charts[i]->report.figures, stats, options);
    list.push_back(chart);
  }
  doc["charts"] = list;
  // With the replace handler, bytes that are not valid UTF-8, in a path or name for instance,
  // become the replacement character; the default handler would throw.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string PortfolioTable(const PortfolioFile& portfolio, const RunStatistics& account,
                           const std::vector<std::unique_ptr<ChartOutputs>>& charts, double seconds,
                           const std::string& outDir) {
  // The length of "chart" and "total", the column's own words, so that short chart names do not
  // break the alignment.
  std::size_t width = 5;
  for (const PortfolioChart& chart : portfolio.charts) width = std::max(width, chart.name.size());
  std::string text;
  auto row = [&](std::string_view name, std::int64_t bars, const RunStatistics& stats) {
    text += fmt::format("  {:<{}} {:>9} {:>7} {:>7} {:>15}  {}\n", name, width, bars, stats.trades,
                        stats.winRatePercent ? fmt::format("{:.1f}%", *stats.winRatePercent) : "-",
                        fmt::format("{:.2f}", stats.netProfit), Rejections(stats));
  };
  // Uses the same widths as the row format above; the two have to change together.
  text += fmt::format("  {:<{}} {:>9} {:>7} {:>7} {:>15}  {}\n", "chart", width, "bars", "trades",
                      "won", "net profit", "rejected");
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const RunStatistics& stats = charts[i]->report.stats;
    row(portfolio.charts[i].name, stats.bars, stats);
  }
  // The bars in this line are the timeline's timestamps, so they need not be the sum of the
  // charts' bars.
  row("total", account.bars, account);
  text += "\n";
  AppendSummaryLine(text, "portfolio", portfolio.path);
  AppendSummaryLine(text, "timeline",
                    fmt::format("{} timestamps from {} to {}", account.bars,
                                IsoDate(account.firstDate), IsoDate(account.lastDate)));
  AppendFigureLines(text, account);
  AppendSummaryLine(text, "time", fmt::format("{:.3f} s", seconds));
  AppendSummaryLine(text, "outputs", outDir);
  return text;
}

bool WriteReports(const PortfolioFile& portfolio, const TopFiles& top,
                  const std::vector<std::unique_ptr<ChartOutputs>>& charts,
                  const PortfolioBacktest& backtest, const RunFigures& accountFigures,
                  const std::filesystem::path& dir, std::string* error) {
  const std::size_t count = charts.size();
  std::vector<std::string> errors(count);
  std::vector<char> ok(count, 0);
  // Each thread writes only its own slot of errors and ok. Failures are looked at after all have
  // ended, so the error told is the first in the portfolio's order, and the portfolio's page is
  // not begun if a chart's failed.
  EachSideBySide(count, static_cast<std::size_t>(UsableCores()), [&](std::size_t i) {
    const Chart& chart = backtest.chart(i);
    ReportInput input = DescribeRun(charts[i]->report);
    input.figuresJson = ReportFiguresJson(charts[i]->report.figures, charts[i]->report.stats,
                                          charts[i]->report.setup.performance);
    input.title = "Brindlemoxie: " + portfolio.charts[i].name;
    input.bars = chart.bars();
    input.block = &chart.block();
    input.files = ReportFiles::In(charts[i]->report.outDir);
    ok[i] =
        WriteReport(input, Utf8Path(charts[i]->report.outDir) / "report.html", &errors[i]) ? 1 : 0;
  });
  for (std::size_t i = 0; i < count; ++i) {
    if (!ok[i]) {
      *error = errors[i];
      return false;
    }
  }
  PortfolioReportInput input;
  input.title = "Brindlemoxie portfolio: " + Utf8String(Utf8Path(portfolio.path).filename());
  const host::HostConfig& account = portfolio.account.host;
  std::string limits = "none";
  if (account.maxUnitsPerChart > 0 || account.maxUnitsTotal > 0) {
    // With 5 units a chart and no total limit this reads "5 a chart, no limit in all"; with
    // neither limit set it stays "none".
    limits =
        (account.maxUnitsPerChart > 0 ? std::to_string(account.maxUnitsPerChart) : "no limit") +
        " a chart, " +
        (account.maxUnitsTotal > 0 ? std::to_string(account.maxUnitsTotal) : "no limit") +
        " in all";
  }
  const RunStatistics stats = top.Result();
  std::string charted;
  for (const PortfolioChart& chart : portfolio.charts) {
    charted += (charted.empty() ? "" : ", ") + chart.name;
  }
  input.details = {
      {"Portfolio", portfolio.path},
      {"Charts", charted},
      {"Timeline", std::to_string(stats.bars) + " timestamps, " + IsoDate(stats.firstDate) +
                       " to " + IsoDate(stats.lastDate)},
      {"Capital", host::FormatNumber(account.initialCapital)},
      {"Units", limits},
  };
  input.equity = top.dayEquity();
  input.stats = stats;
  input.figuresJson = ReportFiguresJson(accountFigures, stats, portfolio.account.performance);
  for (std::size_t i = 0; i < count; ++i) {
    const RunReport& report = charts[i]->report;
    // The page's path is relative to the portfolio's folder and matches the chart folders, which
    // are named after the charts.
    input.charts.push_back({portfolio.charts[i].name, portfolio.charts[i].name + "/report.html",
                            report.stats, KeyFiguresOf(report.figures.performance)});
  }
  // Dates, account equity and chart equity line up by index, as TopFiles adds a day to all of them
  // at once.
  input.dates = top.dates();
  input.chartEquity = top.ChartEquityByDay();
  return WritePortfolioReport(input, dir / "report.html", error);
}

}  // namespace brindlemoxie::app

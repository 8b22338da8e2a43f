#include "app/jobs/portfolio_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "app/base/platform.h"
#include "app/base/side_by_side.h"
#include "app/base/staged_file.h"
#include "app/base/text_format.h"
#include "app/data/bar_import.h"
#include "app/report/portfolio_report.h"
#include "app/report/report.h"
#include "abi/system_series.h"
#include "app/run/module_loader.h"
#include "app/run/outputs.h"
#include "app/run/portfolio.h"
#include "app/run/portfolio_file.h"
#include "app/run/registry_listing.h"
#include "app/run/stats.h"
#include "app/run/summary.h"

namespace brindlemoxie::app {
namespace {

using nlohmann::ordered_json;

// `jobs` threads, or one a core when 0.
std::size_t Threads(unsigned jobs) {
  return jobs > 0 ? jobs : static_cast<std::size_t>(UsableCores());
}

// Imports every chart's bars, `jobs` files at a time. The first error in the portfolio's
// order is the one told, whichever file failed first.
Status ImportCharts(const PortfolioSpec& spec, unsigned jobs, std::vector<ImportedBars>* bars) {
  const std::size_t count = spec.charts.size();
  std::vector<std::string> errors(count);
  std::vector<char> ok(count, 0);
  bars->assign(count, {});
  EachSideBySide(count, Threads(jobs), [&](std::size_t i) {
    ok[i] = ReadBars(spec.charts[i].dataPath, spec.charts[i].setup.import, &(*bars)[i], &errors[i])
                ? 1
                : 0;
  });
  for (std::size_t i = 0; i < count; ++i) {
    if (!ok[i]) {
      return Status::BadData("chart '" + spec.charts[i].name + "': " + errors[i])
          .InFile(spec.charts[i].dataPath);
    }
  }
  return {};
}

bool HasTimesOfDay(const std::vector<BarRecord>& bars) {
  return std::any_of(bars.begin(), bars.end(), [](const BarRecord& bar) { return bar.time != 0; });
}

// Gives the bars of date-only files their bar-time, and refuses a mix of charts with and
// without times of day, whose daily bars would sort before that day's intraday bars.
Status PlaceDailyBars(const PortfolioSpec& spec, std::vector<ImportedBars>* imported) {
  std::vector<char> timed(spec.charts.size());
  bool anyTimed = false;
  for (std::size_t i = 0; i < spec.charts.size(); ++i) {
    timed[i] = HasTimesOfDay((*imported)[i].bars) ? 1 : 0;
    anyTimed = anyTimed || timed[i] != 0 || spec.charts[i].barTime.has_value();
  }
  for (std::size_t i = 0; i < spec.charts.size(); ++i) {
    const PortfolioChartSpec& chart = spec.charts[i];
    const std::string where =
        spec.path + ":" + std::to_string(chart.line) + ": chart '" + chart.name + "': ";
    if (chart.barTime && timed[i]) {
      return Status::BadData(where + "bar-time is given, but " + chart.dataPath +
                             " has times of day of its own")
          .InFile(spec.path, chart.line);
    }
    if (chart.barTime) {
      for (BarRecord& bar : (*imported)[i].bars) bar.time = *chart.barTime;
    } else if (anyTimed && !timed[i]) {
      return Status::BadData(where + "the bars of " + chart.dataPath +
                             " have no time of day while other charts' bars do; give the chart "
                             "a bar-time, e.g. bar-time = \"15:00\", saying when each of its "
                             "bars closes")
          .InFile(spec.path, chart.line);
    }
  }
  return {};
}

struct ChartOutputs;

// The portfolio's own files: equity.csv, trades.csv, daily.csv and summary.json at the top.
class PortfolioFiles : public PortfolioEvents {
 public:
  PortfolioFiles(const PortfolioSpec& spec, double capital) : spec_(spec), stats_(capital) {
    stats_.KeepTradeDetails(false);
  }

  // Each chart's bar stamps and trading days, which give each moment its trading day: that of
  // the first chart, in the portfolio's order, with a bar at it.
  void SetCalendars(std::vector<std::vector<std::int64_t>> stamps,
                    std::vector<std::vector<std::int32_t>> tradingDays) {
    stamps_ = std::move(stamps);
    tradingDays_ = std::move(tradingDays);
    cursors_.assign(stamps_.size(), 0);
  }

  bool Open(const std::filesystem::path& dir, std::string* error) {
    if (!equity_.Open(Utf8String(dir / "equity.csv"), error) ||
        !trades_.Open(Utf8String(dir / "trades.csv"), error) ||
        !daily_.Open(Utf8String(dir / "daily.csv"), error) ||
        !summary_.Open(Utf8String(dir / "summary.json"), error)) {
      Discard();
      return false;
    }
    std::string header = "date,time,equity,used_margin,units";
    for (const PortfolioChartSpec& chart : spec_.charts) header += ",position_" + chart.name;
    equity_.Append(header + "\n");
    trades_.Append("chart," + std::string(kTradesHeader));
    return true;
  }

  void OnOrder(std::size_t, const host::OrderRecord& order) override { stats_.AddOrder(order); }

  void OnTrade(std::size_t chart, const host::TradeRecord& trade) override {
    stats_.AddTrade(trade);
    tradeCharts_.push_back(chart);
    std::string& out = trades_.buffer();
    out.append(spec_.charts[chart].name).push_back(',');
    AppendTradeRow(out, trade);
    trades_.Written();
  }

  void OnMoment(const PortfolioMoment& moment) override {
    if (dates_.empty() || dates_.back() != moment.date) {
      dates_.push_back(moment.date);
      dayEnds_.emplace_back();
      dayEquity_.push_back(0);
    }
    dayEnds_.back() = *moment.chartEquity;
    dayEquity_.back() = moment.equity;
    host::EquityRecord record;
    record.bar = moments_++;
    record.date = moment.date;
    record.time = moment.time;
    record.equity = moment.equity;
    record.usedMargin = moment.usedMargin;
    record.position = static_cast<double>(moment.units);
    stats_.AddEquity(record, TradingDayOf(moment.date, moment.time));
    std::string& out = equity_.buffer();
    AppendInt(out, moment.date);
    out.push_back(',');
    AppendTime(out, moment.time);
    out.push_back(',');
    host::AppendNumber(out, moment.equity);
    out.push_back(',');
    host::AppendNumber(out, moment.usedMargin);
    out.push_back(',');
    AppendInt(out, moment.units);
    for (const double position : *moment.positions) {
      out.push_back(',');
      host::AppendNumber(out, position);
    }
    out.push_back('\n');
    equity_.Written();
  }

  void WriteSummary(std::string_view json) { summary_.Append(json); }
  void WriteDaily(std::string_view csv) { daily_.Append(csv); }

  bool Finish(std::string* error) {
    return FinishAll({&equity_, &trades_, &daily_, &summary_}, error);
  }
  bool Rename(std::string* error) {
    return RenameAll({&equity_, &trades_, &daily_, &summary_}, error);
  }
  void Discard() { DiscardAll({&equity_, &trades_, &daily_, &summary_}); }

  RunStatistics Result() const { return stats_.Result(); }
  // The account's figures; its trades are the charts' own, in the order they closed.
  RunFigures Figures(const PerformanceOptions& options,
                     const std::vector<std::unique_ptr<ChartOutputs>>& charts) const;
  const std::vector<std::int32_t>& dates() const { return dates_; }
  const std::vector<double>& dayEquity() const { return dayEquity_; }
  // Each chart's own equity at the last moment of each date: [chart][day].
  std::vector<std::vector<double>> ChartEquityByDay() const {
    std::vector<std::vector<double>> byChart(spec_.charts.size());
    for (const std::vector<double>& day : dayEnds_) {
      for (std::size_t i = 0; i < day.size(); ++i) byChart[i].push_back(day[i]);
    }
    return byChart;
  }

 private:
  std::int32_t TradingDayOf(std::int32_t date, std::int32_t time) {
    const std::int64_t now = std::int64_t{date} * 1000000 + time;
    std::int32_t day = date;
    bool found = false;
    for (std::size_t i = 0; i < stamps_.size(); ++i) {
      const std::vector<std::int64_t>& stamps = stamps_[i];
      std::size_t& at = cursors_[i];
      while (at < stamps.size() && stamps[at] < now) ++at;
      if (found || at >= stamps.size() || stamps[at] != now) continue;
      found = true;
      if (at < tradingDays_[i].size()) day = tradingDays_[i][at];
    }
    return day;
  }

  std::int32_t moments_ = 0;
  std::vector<std::vector<std::int64_t>> stamps_;
  std::vector<std::vector<std::int32_t>> tradingDays_;
  std::vector<std::size_t> cursors_;
  std::vector<std::size_t> tradeCharts_;  // the chart of each trade, in the order they closed
  std::vector<std::int32_t> dates_;
  std::vector<std::vector<double>> dayEnds_;
  std::vector<double> dayEquity_;
  const PortfolioSpec& spec_;
  StatsAccumulator stats_;
  StagedFile equity_;
  StagedFile trades_;
  StagedFile daily_;
  StagedFile summary_;
};

// A chart's files and figures.
struct ChartOutputs {
  explicit ChartOutputs(double capital) : stats(capital), files(&stats) {}
  StatsAccumulator stats;
  RunOutputs files;
  RunReport report;
  std::vector<std::int32_t> tradingDays;  // of its bars; empty: their dates
};

RunFigures PortfolioFiles::Figures(const PerformanceOptions& options,
                                   const std::vector<std::unique_ptr<ChartOutputs>>& charts) const {
  RunFigures figures = stats_.Figures(options, nullptr);
  std::vector<std::size_t> next(charts.size(), 0);
  figures.tradeList.clear();
  for (const std::size_t chart : tradeCharts_) {
    const std::vector<TradeDetail>& own = charts[chart]->report.figures.tradeList;
    if (next[chart] < own.size()) figures.tradeList.push_back(own[next[chart]++]);
  }
  figures.trades = ComputeTradeFigures(figures.tradeList);
  return figures;
}

// The account's figures and each chart's share. Nothing in it changes from one run of the
// same portfolio to the next, so that the whole folder repeats byte for byte.
std::string PortfolioSummaryJson(const PortfolioSpec& spec, const RunStatistics& account,
                                 const RunFigures& figures, const PerformanceOptions& options,
                                 const std::vector<std::unique_ptr<ChartOutputs>>& charts) {
  const host::HostConfig& host = spec.account.host;
  ordered_json doc;
  doc["portfolio"] = spec.path;
  ordered_json settings = {
      {"initial_capital", host.initialCapital},
      {"fill", host.fill == host::FillMode::kCheckout ? "checkout" : "immediate"},
      {"margin_check", host.marginCheck},
      {"clock", host.clock == host::ClockMode::kWall  ? "wall"
                : host.clock == host::ClockMode::kBar ? "bar"
                                                      : "fixed"}};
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
    chart["name"] = spec.charts[i].name;
    chart["data"] = spec.charts[i].dataPath;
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
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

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

std::string PortfolioTable(const PortfolioSpec& spec, const RunStatistics& account,
                           const std::vector<std::unique_ptr<ChartOutputs>>& charts, double seconds,
                           const std::string& outDir) {
  std::size_t width = 5;
  for (const PortfolioChartSpec& chart : spec.charts) width = std::max(width, chart.name.size());
  std::string text;
  auto row = [&](std::string_view name, std::int64_t bars, const RunStatistics& stats) {
    text += fmt::format("  {:<{}} {:>9} {:>7} {:>7} {:>15}  {}\n", name, width, bars, stats.trades,
                        stats.winRatePercent ? fmt::format("{:.1f}%", *stats.winRatePercent) : "-",
                        fmt::format("{:.2f}", stats.netProfit), Rejections(stats));
  };
  text += fmt::format("  {:<{}} {:>9} {:>7} {:>7} {:>15}  {}\n", "chart", width, "bars", "trades",
                      "won", "net profit", "rejected");
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const RunStatistics& stats = charts[i]->report.stats;
    row(spec.charts[i].name, stats.bars, stats);
  }
  row("total", account.bars, account);
  text += "\n";
  AppendSummaryLine(text, "portfolio", spec.path);
  AppendSummaryLine(text, "timeline",
                    fmt::format("{} timestamps from {} to {}", account.bars,
                                IsoDate(account.firstDate), IsoDate(account.lastDate)));
  AppendFigureLines(text, account);
  AppendSummaryLine(text, "time", fmt::format("{:.3f} s", seconds));
  AppendSummaryLine(text, "outputs", outDir);
  return text;
}

// Each chart's own report in its folder, on all cores, then the portfolio's page over them.
bool WriteReports(const PortfolioSpec& spec, const PortfolioFiles& top,
                  const std::vector<std::unique_ptr<ChartOutputs>>& charts,
                  const PortfolioBacktest& backtest, const RunFigures& accountFigures,
                  const std::filesystem::path& dir, std::string* error) {
  const std::size_t count = charts.size();
  std::vector<std::string> errors(count);
  std::vector<char> ok(count, 0);
  EachSideBySide(count, Threads(0), [&](std::size_t i) {
    const Chart& chart = backtest.chart(i);
    ReportInput input = DescribeRun(charts[i]->report);
    input.figuresJson = ReportFiguresJson(charts[i]->report.figures, charts[i]->report.stats,
                                          charts[i]->report.setup.performance);
    input.title = "Brindlemoxie: " + spec.charts[i].name;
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
  input.title = "Brindlemoxie portfolio: " + Utf8String(Utf8Path(spec.path).filename());
  const host::HostConfig& account = spec.account.host;
  std::string limits = "none";
  if (account.maxUnitsPerChart > 0 || account.maxUnitsTotal > 0) {
    limits =
        (account.maxUnitsPerChart > 0 ? std::to_string(account.maxUnitsPerChart) : "no limit") +
        " a chart, " +
        (account.maxUnitsTotal > 0 ? std::to_string(account.maxUnitsTotal) : "no limit") +
        " in all";
  }
  const RunStatistics stats = top.Result();
  std::string charted;
  for (const PortfolioChartSpec& chart : spec.charts) {
    charted += (charted.empty() ? "" : ", ") + chart.name;
  }
  input.details = {
      {"Portfolio", spec.path},
      {"Charts", charted},
      {"Timeline", std::to_string(stats.bars) + " timestamps, " + IsoDate(stats.firstDate) +
                       " to " + IsoDate(stats.lastDate)},
      {"Capital", host::FormatNumber(account.initialCapital)},
      {"Units", limits},
  };
  input.equity = top.dayEquity();
  input.stats = stats;
  input.figuresJson = ReportFiguresJson(accountFigures, stats, spec.account.performance);
  for (std::size_t i = 0; i < count; ++i) {
    const RunReport& report = charts[i]->report;
    input.charts.push_back({spec.charts[i].name, spec.charts[i].name + "/report.html",
                            report.stats, KeyFiguresOf(report.figures.performance)});
  }
  input.dates = top.dates();
  input.chartEquity = top.ChartEquityByDay();
  return WritePortfolioReport(input, dir / "report.html", error);
}

}  // namespace

Status RunPortfolioAndWrite(const PortfolioRequest& request, std::ostream& out, std::ostream& notes,
                            const ProgressCallback& progress) {
  std::string error;
  PortfolioSpec spec;
  std::vector<ImportedBars> imported;
  if (!ReadPortfolioFile(request.portfolioPath, &spec, &error)) {
    return Status::BadData(error).InFile(request.portfolioPath);
  }
  if (Status read = ImportCharts(spec, request.jobs, &imported); !read.ok()) return read;
  if (Status placed = PlaceDailyBars(spec, &imported); !placed.ok()) return placed;
  for (std::size_t i = 0; i < imported.size(); ++i) {
    for (const std::string& note : imported[i].notes) {
      notes << "chart '" << spec.charts[i].name << "': " << note << "\n";
    }
  }

  const std::string modulePath =
      request.modulePath.empty() ? DefaultModulePath() : request.modulePath;
  const std::unique_ptr<Module> module = Module::Load(modulePath, &error);
  if (module == nullptr) return Status::RunFailed(error);

  const std::filesystem::path dir = Utf8Path(request.outDir);
  const double capital = spec.account.host.initialCapital;
  PortfolioFiles top(spec, capital);
  std::vector<std::unique_ptr<ChartOutputs>> charts;
  std::vector<PortfolioChartInput> inputs;
  std::vector<BarRecord> firstBars;
  std::vector<std::vector<std::int64_t>> stamps;
  std::vector<std::vector<std::int32_t>> tradingDays;
  // Folders this command makes, so that a failure takes them away again (when still empty).
  std::vector<std::filesystem::path> made;
  std::error_code failed;
  if (!std::filesystem::exists(dir)) made.push_back(dir);
  std::filesystem::create_directories(dir, failed);
  if (failed) {
    return Status::RunFailed("cannot create the folder " + request.outDir + ": " +
                             failed.message());
  }
  auto fail = [&](const std::string& message) {
    for (auto& chart : charts) chart->files.Discard();
    top.Discard();
    std::error_code ignored;
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
      std::filesystem::remove(*folder, ignored);
    }
    return Status::RunFailed(message);
  };
  if (!top.Open(dir, &error)) return fail(error);
  for (std::size_t i = 0; i < spec.charts.size(); ++i) {
    const PortfolioChartSpec& chartSpec = spec.charts[i];
    auto chart = std::make_unique<ChartOutputs>(capital);
    RunReport& report = chart->report;
    report.dataPath = chartSpec.dataPath;
    report.outDir = Utf8String(dir / Utf8Path(chartSpec.name));
    report.setup = chartSpec.setup.SettledFor(imported[i]);
    report.setup.modulePath = modulePath;
    report.setup.chunk = 1;
    report.inputs = Resolve(chartSpec.inputs);
    report.inputsGiven = chartSpec.inputs.AnyGiven();
    if (!std::filesystem::exists(Utf8Path(report.outDir))) made.push_back(Utf8Path(report.outDir));
    if (!chart->files.Open(report.outDir, &error)) return fail(error);
    PortfolioChartInput input;
    firstBars.push_back(imported[i].bars.front());
    std::vector<std::int64_t>& chartStamps = stamps.emplace_back();
    chartStamps.reserve(imported[i].bars.size());
    for (const BarRecord& bar : imported[i].bars) {
      chartStamps.push_back(std::int64_t{bar.date} * 1000000 + bar.time);
    }
    tradingDays.push_back(imported[i].tradingDays);
    chart->tradingDays = std::move(imported[i].tradingDays);
    input.bars = std::move(imported[i].bars);
    input.settings.host = report.setup.host;
    input.settings.inputs = chartSpec.inputs;
    input.events = &chart->files;
    inputs.push_back(std::move(input));
    charts.push_back(std::move(chart));
  }
  imported.clear();
  top.SetCalendars(std::move(stamps), std::move(tradingDays));

  std::unique_ptr<PortfolioBacktest> backtest;
  RunFigures account;
  try {
    backtest = std::make_unique<PortfolioBacktest>(*module, capital, std::move(inputs), &top);
    for (std::size_t i = 0; i < charts.size(); ++i) {
      charts[i]->files.SetBars(&backtest->chart(i).bars());
      charts[i]->stats.SetCalendar(&backtest->chart(i).bars(), &charts[i]->tradingDays);
      const host::InstrumentSpec& instrument = charts[i]->report.setup.host.instrument;
      charts[i]->stats.SetInstrument(instrument.contractUnit, instrument.bigPointValue);
    }
    backtest->Run(progress);
    for (std::size_t i = 0; i < charts.size(); ++i) {
      ChartOutputs& chart = *charts[i];
      const Chart& view = backtest->chart(i);
      chart.files.WriteRegistry(
          ListRegistry(view.block(), *module, chart.report.setup.host, firstBars[i]));
      chart.report.stats = chart.stats.Result();
      chart.report.figures = chart.stats.Figures(chart.report.setup.performance,
                                                 FindBoolSeries(view.block(), kPreBreakoutFailureSeries.key));
      chart.report.historyDeficit = view.block().historyDeficit;
      chart.files.WriteDaily(DailyCsv(capital, chart.report.figures.dailyEquity));
      chart.report.fingerprint = chart.files.Fingerprint();
      chart.files.WriteSummary(SummaryJson(chart.report));
    }
    const PerformanceOptions& options = spec.account.performance;
    account = top.Figures(options, charts);
    top.WriteDaily(DailyCsv(capital, account.dailyEquity));
    top.WriteSummary(PortfolioSummaryJson(spec, top.Result(), account, options, charts));
  } catch (const std::exception& failure) {
    return fail(std::string("the run failed: ") + failure.what());
  }
  for (auto& chart : charts) {
    if (!chart->files.Finish(&error)) return fail(error);
  }
  if (!top.Finish(&error)) return fail(error);
  for (auto& chart : charts) {
    if (!chart->files.Rename(&error)) return fail(error);
  }
  if (!top.Rename(&error)) return fail(error);

  if (request.report && !WriteReports(spec, top, charts, *backtest, account, dir, &error)) {
    return Status::RunFailed(error);
  }
  std::string table = PortfolioTable(spec, top.Result(), charts, backtest->elapsedSeconds(),
                                     request.outDir);
  if (request.report) AppendSummaryLine(table, "report", Utf8String(dir / "report.html"));
  table += "\n" + StatisticsTable(account, top.Result());
  const std::string months = MonthlyTable(account.performance);
  if (!months.empty()) table += "\n" + months;
  out << table;
  return {};
}

}  // namespace brindlemoxie::app

/*
 * Runs several charts on one account and writes their files and a closing table. Control goes one
 * way: the portfolio file is read, its bars are imported and checked, the module is loaded and the
 * files are opened, then PortfolioBacktest plays the charts, sending events to each chart's
 * outputs and to TopFiles. The bars move from the import into the backtest, so whatever else needs
 * them is taken out first. After the run the figures are worked out, charts before account, and
 * every file is finished before the first is renamed.
 */
#include "app/jobs/portfolio_command.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "abi/system_series.h"
#include "app/base/platform.h"
#include "app/base/side_by_side.h"
#include "app/base/staged_file.h"
#include "app/base/text_encoding.h"
#include "app/base/text_format.h"
#include "app/data/bar_import.h"
#include "app/jobs/portfolio_outputs.h"
#include "app/run/module_loader.h"
#include "app/run/outputs.h"
#include "app/run/portfolio.h"
#include "app/run/portfolio_file.h"
#include "app/run/registry_listing.h"
#include "app/run/run_files.h"
#include "app/run/run_notes.h"
#include "app/run/stats.h"
#include "app/run/summary.h"

namespace brindlemoxie::app {
namespace {

// `jobs` threads, or one a core when 0.
std::size_t Threads(unsigned jobs) {
  return jobs > 0 ? jobs : static_cast<std::size_t>(UsableCores());
}

// Imports every chart's bars, `jobs` files at a time. The first error in the portfolio's
// order is the one told, whichever file failed first.
Status ImportCharts(const PortfolioFile& portfolio, unsigned jobs,
                    std::vector<ImportedBars>* bars) {
  const std::size_t count = portfolio.charts.size();
  std::vector<std::string> errors(count);
  // The slots are sized before the threads start, so that each thread writes only its own elements
  // and needs no lock. These are chars because neighbouring elements of a vector<bool> share
  // storage and could not be written at the same time.
  std::vector<char> ok(count, 0);
  bars->assign(count, {});
  EachSideBySide(count, Threads(jobs), [&](std::size_t i) {
    ok[i] = ReadBars(portfolio.charts[i].dataPath, portfolio.charts[i].setup.import, &(*bars)[i],
                     &errors[i])
                ? 1
                : 0;
  });
  for (std::size_t i = 0; i < count; ++i) {
    if (!ok[i]) {
      return Status::BadData("chart '" + portfolio.charts[i].name + "': " + errors[i])
          .InFile(portfolio.charts[i].dataPath);
    }
  }
  return {};
}

// One bar with a non-zero time is enough to make the file a timed one; if all bars are at time 0
// it counts as date-only.
bool HasTimesOfDay(const std::vector<BarRecord>& bars) {
  return std::any_of(bars.begin(), bars.end(), [](const BarRecord& bar) { return bar.time != 0; });
}

// Gives the bars of date-only files their bar-time, and refuses a mix of charts with and
// without times of day, whose daily bars would sort before that day's intraday bars.
Status PlaceDailyBars(const PortfolioFile& portfolio, std::vector<ImportedBars>* imported) {
  std::vector<char> timed(portfolio.charts.size());
  bool anyTimed = false;
  // A separate first pass, since no chart can be judged before it is known whether any other has
  // times. A given bar-time counts too: once one date-only chart has it, the other date-only
  // charts need one as well.
  for (std::size_t i = 0; i < portfolio.charts.size(); ++i) {
    timed[i] = HasTimesOfDay((*imported)[i].bars) ? 1 : 0;
    anyTimed = anyTimed || timed[i] != 0 || portfolio.charts[i].barTime.has_value();
  }
  for (std::size_t i = 0; i < portfolio.charts.size(); ++i) {
    const PortfolioChart& chart = portfolio.charts[i];
    const std::string where =
        portfolio.path + ":" + std::to_string(chart.line) + ": chart '" + chart.name + "': ";
    if (chart.barTime && timed[i]) {
      return Status::BadData(where + "bar-time is given, but " + chart.dataPath +
                             " has times of day of its own")
          .InFile(portfolio.path, chart.line);
    }
    if (chart.barTime) {
      for (BarRecord& bar : (*imported)[i].bars) bar.time = *chart.barTime;
    } else if (anyTimed && !timed[i]) {
      return Status::BadData(where + "the bars of " + chart.dataPath +
                             " have no time of day while other charts' bars do; give the chart "
                             "a bar-time, e.g. bar-time = \"15:00\", saying when each of its "
                             "bars closes")
          .InFile(portfolio.path, chart.line);
    }
  }
  return {};
}

}  // namespace

Status RunPortfolioAndWrite(const PortfolioRequest& request, std::ostream& out, std::ostream& notes,
                            const ProgressCallback& progress) {
  std::string error;
  PortfolioFile portfolio;
  std::vector<ImportedBars> imported;
  // A file that cannot be used is a bad setting, as an instrument file is; the bars it names
  // that cannot be read or placed are bad data.
  if (!ReadPortfolioFile(request.portfolioPath, &portfolio, &error)) {
    return Status::BadUsage(error).InFile(request.portfolioPath);
  }
  if (Status read = ImportCharts(portfolio, request.jobs, &imported); !read.ok()) return read;
  if (Status placed = PlaceDailyBars(portfolio, &imported); !placed.ok()) return placed;
  for (const std::string& note : portfolio.notes) notes << note << "\n";
  for (std::size_t i = 0; i < imported.size(); ++i) {
    const PortfolioChart& chart = portfolio.charts[i];
    if (Status capped = VolumesTakeTheCap(chart.setup.host, imported[i], chart.dataPath);
        !capped.ok()) {
      return Status::BadUsage("chart '" + chart.name + "': " + capped.message())
          .InFile(chart.dataPath);
    }
  }
  for (std::size_t i = 0; i < imported.size(); ++i) {
    const PortfolioChart& chart = portfolio.charts[i];
    std::vector<std::string> chartNotes = std::move(imported[i].notes);
    for (std::string& note : RunNotes(chart.dataPath, imported[i].bars, chart.setup.host.instrument,
                                      chart.setup.exchangeName)) {
      chartNotes.push_back(std::move(note));
    }
    for (const std::string& note : chartNotes) {
      notes << "chart '" << chart.name << "': " << note << "\n";
    }
  }

  // Loaded before any folder or file is made, so that a module that does not load leaves the
  // output folder untouched.
  const std::string modulePath =
      request.modulePath.empty() ? DefaultModulePath() : request.modulePath;
  const std::unique_ptr<Module> module = Module::Load(modulePath, &error);
  if (module == nullptr) return Status::RunFailed(error);

  const std::filesystem::path dir = Utf8Path(request.outDir);
  const double capital = portfolio.account.host.initialCapital;
  // Keeps a reference to the portfolio, which must outlive it.
  TopFiles top(portfolio, capital);
  // Held by pointer because the backtest is given the address of each chart's files, and those the
  // address of the chart's stats. Growing the vector then moves only the pointers.
  std::vector<std::unique_ptr<ChartOutputs>> charts;
  std::vector<PortfolioChartInput> inputs;
  std::vector<BarRecord> firstBars;
  std::vector<std::vector<std::int64_t>> stamps;
  std::vector<std::vector<std::int32_t>> tradingDays;
  // Folders this command makes, so that a failure takes them away again (when still empty).
  std::vector<std::filesystem::path> made;
  std::error_code failed;
  // Asked before create_directories, after which a new folder cannot be told from one that was
  // there already.
  if (!std::filesystem::exists(dir)) made.push_back(dir);
  std::filesystem::create_directories(dir, failed);
  if (failed) {
    return Status::RunFailed("cannot create the folder " + request.outDir + ": " +
                             failed.message());
  }
  // Clears up after a failure from here on. The files are discarded first, as remove takes a
  // folder away only when it is empty. The folders go in reverse order, so that the charts'
  // folders precede the one around them. Errors on the way are ignored, and the message told stays
  // that of the failure itself.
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
  for (std::size_t i = 0; i < portfolio.charts.size(); ++i) {
    const PortfolioChart& described = portfolio.charts[i];
    auto chart = std::make_unique<ChartOutputs>(capital);
    RunReport& report = chart->report;
    report.dataPath = PathForPeople(described.dataPath);
    report.outDir = Utf8String(dir / Utf8Path(described.name));
    // Takes the whole import, so it has to come before the bars and days are moved out of it
    // below.
    report.setup = described.setup.SettledFor(imported[i]);
    report.setup.modulePath = modulePath;
    report.setup.chunk = 1;
    report.inputs = Resolve(described.inputs);
    report.inputsGiven = described.inputs.AnyGiven();
    if (!std::filesystem::exists(Utf8Path(report.outDir))) made.push_back(Utf8Path(report.outDir));
    if (!chart->files.Open(report.outDir, &error)) return fail(error);
    PortfolioChartInput input;
    // A copy, because ListRegistry needs the first bar after the run, when the import no longer
    // holds it.
    firstBars.push_back(imported[i].bars.front());
    std::vector<std::int64_t>& chartStamps = stamps.emplace_back();
    chartStamps.reserve(imported[i].bars.size());
    for (const BarRecord& bar : imported[i].bars) {
      // Puts date and time into one sortable number: date 20240102 and time 93000 give
      // 20240102093000, which needs 64 bits. TopFiles::TradingDayOf builds its number the same
      // way; if one changes, the other must too, or no stamp matches.
      chartStamps.push_back(std::int64_t{bar.date} * 1000000 + bar.time);
    }
    tradingDays.push_back(imported[i].tradingDays);
    chart->tradingDays = std::move(imported[i].tradingDays);
    input.bars = std::move(imported[i].bars);
    input.tradingDays = std::move(imported[i].tradingDays);
    input.settings.host = report.setup.host;
    input.settings.inputs = described.inputs;
    input.events = &chart->files;
    inputs.push_back(std::move(input));
    charts.push_back(std::move(chart));
  }
  imported.clear();
  // Has to come before Run, as TopFiles looks up the trading day at each moment and without
  // calendars falls back to the moment's date.
  top.SetCalendars(std::move(stamps), std::move(tradingDays));

  std::unique_ptr<PortfolioBacktest> backtest;
  RunFigures account;
  try {
    backtest = std::make_unique<PortfolioBacktest>(*module, capital, std::move(inputs), &top);
    // The bars now belong to the backtest, so the outputs can be given their address there. This
    // comes before Run, whose events reach these same objects.
    for (std::size_t i = 0; i < charts.size(); ++i) {
      charts[i]->files.SetBars(&backtest->chart(i).bars());
      charts[i]->stats.SetCalendar(&backtest->chart(i).bars(), &charts[i]->tradingDays);
      const host::Instrument& instrument = charts[i]->report.setup.host.instrument;
      charts[i]->stats.SetInstrument(instrument.contractUnit, instrument.bigPointValue);
    }
    backtest->Run(progress);
    for (std::size_t i = 0; i < charts.size(); ++i) {
      ChartOutputs& chart = *charts[i];
      const Chart& view = backtest->chart(i);
      chart.files.WriteRegistry(
          ListRegistry(view.block(), *module, chart.report.setup.host, firstBars[i]));
      chart.report.stats = chart.stats.Result();
      chart.report.figures =
          chart.stats.Figures(chart.report.setup.performance,
                              FindBoolSeries(view.block(), kPreBreakoutFailureSeries.key));
      chart.report.historyDeficit = view.block().historyDeficit;
      chart.files.WriteDaily(DailyCsv(capital, chart.report.figures.dailyEquity));
      chart.report.fingerprint = chart.files.Fingerprint();
      // Written last, since the summary is made from the report, whose stats, figures, history
      // deficit and fingerprint are filled in just above.
      chart.files.WriteSummary(SummaryJson(chart.report));
    }
    const PerformanceOptions& options = portfolio.account.performance;
    // Needs the loop above to have finished for every chart: the account's trade list is put
    // together from the charts' own figures.
    account = top.Figures(options, charts);
    top.WriteDaily(DailyCsv(capital, account.dailyEquity));
    top.WriteSummary(PortfolioSummaryJson(portfolio, top.Result(), account, options, charts));
  } catch (const std::exception& failure) {
    return fail(std::string("the run failed: ") + failure.what());
  }
  // Two phases over all charts and the account: an error in any Finish is met while no file has
  // been renamed yet.
  for (auto& chart : charts) {
    if (!chart->files.Finish(&error)) return fail(error);
  }
  if (!top.Finish(&error)) return fail(error);
  for (auto& chart : charts) {
    if (!chart->files.Rename(&error)) return fail(error);
  }
  if (!top.Rename(&error)) return fail(error);

  // The backtest must still be alive here, as the pages take their bars and blocks from its
  // charts.
  if (request.report && !WriteReports(portfolio, top, charts, *backtest, account, dir, &error)) {
    return Status::RunFailed(error);
  }
  std::string table =
      PortfolioTable(portfolio, top.Result(), charts, backtest->elapsedSeconds(), request.outDir);
  if (request.report) AppendSummaryLine(table, "report", Utf8String(dir / "report.html"));
  table += "\n" + StatisticsTable(account, top.Result());
  const std::string months = MonthlyTable(account.performance);
  if (!months.empty()) table += "\n" + months;
  out << table;
  return {};
}

}  // namespace brindlemoxie::app

/*
 * Carries a run from its request to its files, and offers the steps as functions so that other
 * callers can take the same path with their own listener. PlanRun settles the settings into a
 * report, PlannedSettings derives the backtest's settings from it, and FinishRun fills the same
 * report with figures once the run is over. RunAndWrite joins them, streaming events through
 * RunOutputs into files that are committed only after the summary is in. The report page comes
 * after the commit, since it reads those files back.
 */
#include "app/jobs/run_command.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include "abi/system_series.h"
#include "app/base/background_release.h"
#include "app/base/platform.h"
#include "app/base/text_encoding.h"
#include "app/data/bar_import.h"
#include "app/report/report.h"
#include "app/run/module_loader.h"
#include "app/run/outputs.h"
#include "app/run/registry_listing.h"
#include "app/run/run_notes.h"
#include "app/run/stats.h"
#include "app/run/summary.h"

namespace brindlemoxie::app {

RunReport PlanRun(const RunRequest& request, const ImportedBars& imported) {
  RunReport report;
  report.dataPath = PathForPeople(request.dataPath);
  report.outDir = request.outDir;
  // This assignment replaces the whole setup, so the module path has to be set after it.
  report.setup = request.setup.SettledFor(imported);
  report.setup.modulePath = request.setup.ModulePath();
  report.inputs = Resolve(request.inputs);
  report.inputsGiven = request.inputs.AnyGiven();
  return report;
}

RunSettings PlannedSettings(const RunRequest& request, const RunReport& plan) {
  RunSettings settings;
  settings.host = plan.setup.host;
  // The inputs go in as requested, not as the resolved values that the plan holds for the summary.
  settings.inputs = request.inputs;
  settings.chunk = plan.setup.chunk;
  return settings;
}

std::vector<RegistryRow> FinishRun(const Backtest& backtest, const Module& module,
                                   const StatsAccumulator& stats, const BarRecord& firstBar,
                                   RunReport* report) {
  // Reads the chart's block and the module, so both must still be alive here.
  std::vector<RegistryRow> registry =
      ListRegistry(backtest.chart().block(), module, report->setup.host, firstBar);
  report->stats = stats.Result();
  report->figures =
      stats.Figures(report->setup.performance,
                    FindBoolSeries(backtest.chart().block(), kPreBreakoutFailureSeries.key));
  report->historyDeficit = backtest.chart().block().historyDeficit;
  report->elapsedSeconds = backtest.elapsedSeconds();
  return registry;
}

bool WriteRunReport(const RunReport& report, const Chart& chart, const ReportTexts* texts,
                    std::string* error) {
  ReportInput input = DescribeRun(report);
  input.figuresJson = ReportFiguresJson(report.figures, report.stats, report.setup.performance);
  input.bars = chart.bars();
  input.block = &chart.block();
  input.files = ReportFiles::In(Utf8Path(report.outDir));
  input.texts = texts;
  return WriteReport(input, Utf8Path(report.outDir) / "report.html", error);
}

Status RunAndWrite(const RunRequest& request, std::ostream& out, std::ostream& notes,
                   const ProgressCallback& progress) {
  std::string error;
  ImportedBars imported;
  if (!ReadBars(request.dataPath, request.setup.import, &imported, &error)) {
    return Status::BadData(error).InFile(request.dataPath);
  }
  // Checked before the module is loaded or an output opened, so a refusal leaves no files behind.
  if (Status capped = VolumesTakeTheCap(request.setup.host, imported, request.dataPath);
      !capped.ok()) {
    return capped;
  }
  for (const std::string& note : imported.notes) notes << note << "\n";
  for (const std::string& note :
       RunNotes(request.dataPath, imported.bars, request.setup.host.instrument,
                request.setup.exchangeName)) {
    notes << note << "\n";
  }

  RunReport report = PlanRun(request, imported);
  const std::unique_ptr<Module> module = Module::Load(report.setup.modulePath, &error);
  if (module == nullptr) return Status::RunFailed(error);

  // After the module, which a backtest refers to: what it frees is gone before the module.
  BackgroundRelease release;
  StatsAccumulator stats(report.setup.host.initialCapital);
  RunOutputs outputs(&stats);
  // The report reads back what the run streamed to its files, so the run outlives the commit.
  std::unique_ptr<Backtest> backtest;
  if (!outputs.Open(request.outDir, &error)) return Status::RunFailed(error);
  try {
    // A copy, because the bars are moved into the backtest before FinishRun asks for the first
    // one.
    const BarRecord firstBar = imported.bars.front();
    RunSettings settings = PlannedSettings(request, report);
    settings.tradingDays = imported.tradingDays;
    backtest = std::make_unique<Backtest>(*module, std::move(imported.bars), settings, &outputs);
    // The backtest takes `outputs` in its constructor, yet the bars belong to the chart it
    // creates, so they can be set only now. It must happen before Run, which sends the events.
    outputs.SetBars(&backtest->chart().bars());
    stats.SetCalendar(&backtest->chart().bars(), &imported.tradingDays);
    stats.SetInstrument(request.setup.host.instrument.contractUnit,
                        request.setup.host.instrument.bigPointValue);
    backtest->Run(progress);
    const std::vector<RegistryRow> registry =
        FinishRun(*backtest, *module, stats, firstBar, &report);
    // Without the report nothing reads the chart again: its bars and series go back to the
    // system while the files are finished.
    if (!request.report) {
      // The outputs must drop their pointer before the chart it leads to is handed off to be
      // freed. The registry and the figures have been taken from the chart by then.
      outputs.SetBars(nullptr);
      // The lambda is mutable because it gives away the pointer it captured.
      release.Run([freed = std::move(backtest)]() mutable { Backtest::Free(std::move(freed)); });
    }
    outputs.WriteRegistry(registry);
    outputs.WriteDaily(DailyCsv(report.stats.initialCapital, report.figures.dailyEquity));
    // Taken before SummaryJson, which is given the report that holds it.
    report.fingerprint = outputs.Fingerprint();
    outputs.WriteSummary(SummaryJson(report));
  } catch (const std::exception& failure) {
    outputs.Discard();
    return Status::RunFailed(std::string("the run failed: ") + failure.what());
  }
  if (!outputs.Commit(&error)) return Status::RunFailed(error);
  // `backtest` is still set here, as it is given up above only when no report is asked for. The
  // null texts make the report read the committed files.
  if (request.report && !WriteRunReport(report, backtest->chart(), nullptr, &error)) {
    return Status::RunFailed(error);
  }
  std::string table = SummaryTable(report);
  if (request.report) {
    AppendSummaryLine(table, "report", Utf8String(Utf8Path(request.outDir) / "report.html"));
  }
  out << table;
  return {};
}

}  // namespace brindlemoxie::app

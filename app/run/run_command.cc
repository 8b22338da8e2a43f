/*
 * Carries one request through import, module load, run and output, each step returning early with
 * a message when it fails. A single RunReport is filled along the way and later feeds the JSON
 * summary, the optional HTML report and the printed table, so a value has to be set before the
 * first of these that reads it. Events of the run flow from the backtest into the outputs, which
 * are opened before it, and are then either discarded or committed.
 */
#include "app/run/run_command.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/data/bar_import.h"
#include "app/run/module_loader.h"
#include "app/run/outputs.h"
#include "app/run/registry_listing.h"
#include "app/report/report.h"
#include "app/run/stats.h"
#include "app/run/summary.h"

namespace brindlemoxie::app {

ExitCode RunAndWrite(const RunRequest& request, std::ostream& out, std::ostream& err,
                     const ProgressCallback& progress) {
  std::string error;
  ImportedBars imported;
  if (!ImportBars(request.dataPath, &imported, &error)) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kBadData;
  }
  for (const std::string& note : imported.notes) err << note << "\n";

  RunReport report;
  report.dataPath = request.dataPath;
  report.outDir = request.outDir;
  report.exchangeName = request.exchangeName;
  report.host = request.host;
  report.barTypeInferred = !request.barType.has_value();
  // The resolved type goes into report.host, which also configures the run and the registry probe,
  // so all of them work with the same bar type.
  report.host.barType = request.barType ? *request.barType : InferBarType(imported.bars);
  report.inputs = Resolve(request.inputs);
  report.inputsGiven = request.inputs.AnyGiven();
  report.chunk = request.chunk;
  report.modulePath = request.modulePath.empty() ? DefaultModulePath() : request.modulePath;

  // Loading comes before the outputs are opened, so a module that fails to load leaves the output
  // folder untouched.
  const std::unique_ptr<Module> module = Module::Load(report.modulePath, &error);
  if (module == nullptr) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kRunFailed;
  }

  StatsAccumulator stats(report.host.initialCapital);
  // Both are declared before the backtest and so are destroyed after it, as Backtest requires of
  // its events.
  RunOutputs outputs(&stats);
  // The report reads back what the run streamed to its files, so the run outlives the commit.
  std::unique_ptr<Backtest> backtest;
  if (!outputs.Open(request.outDir, &error)) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kRunFailed;
  }
  try {
    // Copied now because the bars are moved into the backtest below, while the registry listing
    // still needs the first one.
    const BarRecord firstBar = imported.bars.front();
    RunSettings settings;
    settings.host = report.host;
    // The module gets the inputs as the user gave them; the resolved values serve the report only.
    settings.inputs = request.inputs;
    settings.chunk = request.chunk;
    backtest = std::make_unique<Backtest>(*module, std::move(imported.bars), settings, &outputs);
    // Events arrive during Run, so the bars must be known first. In a chunked run this vector is
    // still empty here and grows in place.
    outputs.SetBars(&backtest->chart().bars());
    backtest->Run(progress);
    // This may execute the module a second time on one bar, but with a null event target, so the
    // statistics and files do not see it.
    outputs.WriteRegistry(ListRegistry(backtest->chart().block(), *module, report.host, firstBar));
    report.stats = stats.Result();
    report.historyDeficit = backtest->chart().block().historyDeficit;
    report.elapsedSeconds = backtest->elapsedSeconds();
    report.fingerprint = outputs.Fingerprint();
    outputs.WriteSummary(SummaryJson(report));
  } catch (const std::exception& failure) {
    outputs.Discard();
    err << "brindlemoxie: the run failed: " << failure.what() << "\n";
    return ExitCode::kRunFailed;
  }
  if (!outputs.Commit(&error)) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kRunFailed;
  }
  if (request.report) {
    ReportInput input = DescribeRun(report);
    input.bars = backtest->chart().bars();
    // Points into the backtest, which therefore has to live until WriteReport returns.
    input.block = &backtest->chart().block();
    input.files = ReportFiles::In(request.outDir);
    if (!WriteReport(input, std::filesystem::path(request.outDir) / "report.html", &error)) {
      err << "brindlemoxie: " << error << "\n";
      return ExitCode::kRunFailed;
    }
  }
  out << SummaryTable(report);
  if (request.report) {
    out << fmt::format("  {:<15} {}\n", "report",
                       (std::filesystem::path(request.outDir) / "report.html").string());
  }
  return ExitCode::kSuccess;
}

}  // namespace brindlemoxie::app

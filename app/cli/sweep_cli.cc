// brindlemoxie sweep DATA... --out DIR [lists of system inputs] [options]

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/jobs/progress_bar.h"
#include "app/jobs/sweep_command.h"
#include "app/research/process_group.h"

namespace brindlemoxie::app {
namespace {

// Turns the `sweep` command line into a SweepCommandRequest and runs it. SweepCommandMain joins
// the process group, lets SweepCommand do the work and takes its exit code through LeaveTogether.
// SweepCommand binds some options straight to the request and the rest to `settings` and
// `gridOptions`, which ApplyGridAndSettings then turns into the request's grid, jobs, journal and
// setup. Declaring the options, parsing, applying and running therefore have to stay in that
// order.
ExitCode BadUsage(const std::string& message) { return UsageError("sweep", message); }

ExitCode SweepCommand(ProcessGroup& group, int argc, const char* const* argv) {
  CLI::App app(
      "Runs the trading system over every data file with every combination of the system "
      "inputs' values, on all cores, and writes one row per run into sweep.csv in the output "
      "folder. Each input takes a list, 5,10,20, or a range start:stop:step, 10:60:5, which "
      "holds stop when a step lands on it; the instrument and host options take one value, as "
      "in run. Rows come file by file in the order given, then combination by combination, "
      "the last input varying fastest. Under mpirun or srun the processes share the runs and "
      "the first writes sweep.csv. Finished rows are journaled in the output folder, so that "
      "a sweep stopped at any point can go on with --resume.",
      "brindlemoxie sweep");
  app.get_formatter()->column_width(34);
  app.footer(
      "Exit codes: 0 done, 1 a data file or the journal cannot be used, 2 a bad option, more "
      "than 1000000 combinations or a journal of other arguments, 3 the module could not be "
      "loaded or run or sweep.csv not written. Only a sweep that succeeds writes sweep.csv.");

  SweepCommandRequest command;
  // Refers into `command`, so what the options and ApplyGridAndSettings write here is what
  // RunSweepAndWrite receives.
  SweepRequest& request = command.sweep;
  SettingValues settings;
  GridOptionValues gridOptions;

  // CLI11 keeps a reference to the bound variable and writes it while parsing, so the variables
  // must outlive the parse, and what the user gave is not in them before ParseOptions has run.
  app.add_option("DATA", request.dataPaths, "CSV files of bars")->required();
  app.add_option("--out", command.outDir, "folder for sweep.csv (created if missing)")
      ->required()
      ->type_name("DIR");
  AddRunListOptions(
      app, gridOptions,
      "go on with the sweep journaled in the output folder, running only what is missing",
      "start afresh over a journal left in the output folder");

  app.add_flag("--report", command.report,
               "also write report.html: the rows sortable by any column, a heatmap of a figure "
               "over two inputs, each row's stability and the files taken together");

  AddSettingOptions(app, SettingGroup::kInstrument, kOption, settings);
  AddGridInputOptions(app, gridOptions);
  AddSettingOptions(app, SettingGroup::kHost, kOption, settings);
  AddSettingOptions(app, SettingGroup::kReading, kOption, settings);

  // A value here is the exit code to end with at once; an empty result means the options are
  // filled in and the command goes on.
  if (const auto done = ParseOptions(app, argc, argv, "sweep")) return *done;

  // A refused grid or setting ends as a usage error here, before the progress bar exists and
  // before RunSweepAndWrite is called.
  if (const Status applied = ApplyGridAndSettings(gridOptions, settings, &request.grid,
                                                  &request.jobs, &request.journal, &request.setup);
      !applied.ok()) {
    return BadUsage(applied.message());
  }

  ProgressBar progress("runs");
  // The callback holds `progress` by reference, so the bar has to be declared before this call and
  // live until it returns.
  return Finish("sweep", RunSweepAndWrite(group, command, std::cout, std::cerr,
                                          [&progress](std::int64_t done, std::int64_t total) {
                                            progress.Update(done, total);
                                          }));
}

}  // namespace

ExitCode SweepCommandMain(int argc, const char* const* argv) {
  // Declared before `group` and so destroyed after it: its lifetime covers the joining, the
  // command and the common leaving.
  const QuietUnlessFirst quiet;
  const std::unique_ptr<ProcessGroup> group = ProcessGroup::Join();
  const ExitCode code = SweepCommand(*group, argc, argv);
  // Every process leaves together, so that the job is not ended by the first to fail before
  // the first process has said why.
  return LeaveTogether(*group, code);
}

}  // namespace brindlemoxie::app

// brindlemoxie walkforward DATA --out DIR --train T --test S [lists of system inputs] [options]

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/jobs/progress_bar.h"
#include "app/jobs/walkforward_command.h"
#include "app/research/process_group.h"

namespace brindlemoxie::app {
namespace {

// Turns the `walkforward` command line into a WalkForwardCommandRequest and runs it.
// WalkForwardCommandMain joins the process group, calls WalkForwardCommand and passes its code to
// LeaveTogether. The window lengths and the objective arrive as text and are converted after the
// parse, then ApplyGridAndSettings fills in the grid, jobs, journal and setup. Each of these steps
// can end the command with a usage error, so the analysis starts only on a request that has passed
// all of them.
ExitCode BadUsage(const std::string& message) { return UsageError("walkforward", message); }

ExitCode WalkForwardCommand(ProcessGroup& group, int argc, const char* const* argv) {
  CLI::App app(
      "Walk-forward analysis: chooses the system inputs on a training window of bars, trades "
      "the choice on the window that follows, and rolls on, on all cores. Writes windows.csv, "
      "oos-equity.csv (the windows' out-of-sample returns compounded on the capital) and "
      "summary.json into the output folder. The inputs take lists and ranges as in sweep; the "
      "instrument and host options one value, as in run. Under mpirun or srun the processes "
      "share the runs and the first writes the files. Finished runs are journaled in the "
      "output folder, so that an analysis stopped at any point can go on with --resume.",
      "brindlemoxie walkforward");
  app.get_formatter()->column_width(34);
  app.footer(
      "Exit codes: 0 done, 1 the data cannot be used, 2 a bad option, windows that do not fit "
      "the data or more than 1000000 combinations, 3 the module could not be loaded or run or "
      "the outputs not written. Only a walk-forward that succeeds writes files.");

  WalkForwardCommandRequest command;
  // Refers into `command`, so what is parsed into it below reaches RunWalkForwardAndWrite without
  // a copy.
  WalkForwardRequest& request = command.analysis;
  SettingValues settings;
  GridOptionValues gridOptions;
  // This default goes through ParseObjective like a typed value, so it has to be a name that
  // ParseObjective accepts; otherwise the command would fail whenever --objective is left out.
  std::string objective = "net-profit";

  app.add_option("DATA", request.dataPath, "CSV file of bars")->required();
  app.add_option("--out", command.outDir, "folder for the output files (created if missing)")
      ->required()
      ->type_name("DIR");
  // Both window lengths stay in `command` as typed, while their parsed forms go into `request`
  // further down. A length may be a count of bars or a calendar period, which is why CLI11 is
  // given a text and not a number.
  app.add_option("--train", command.train,
                 "training window: a number of bars (500) or a period of the bars' dates (3y, "
                 "6m, 90d)")
      ->required()
      ->type_name("T");
  app.add_option("--test", command.test,
                 "test window, likewise; the next window starts this much later")
      ->required()
      ->type_name("S");
  app.add_flag("--anchored", request.anchored,
               "every window trains from the first bar (default: rolling, T before its test)");
  app.add_option("--objective", objective,
                 "what the choice maximises in sample (default net-profit)")
      ->type_name(ObjectiveNames("|", "|"));
  AddRunListOptions(
      app, gridOptions,
      "go on with the analysis journaled in the output folder, running only what is missing",
      "start afresh over journals left in the output folder");
  app.add_flag("--report", command.report,
               "also write report.html: the stitched equity, the windows and the choices");

  AddSettingOptions(app, SettingGroup::kInstrument, kOption, settings);
  AddGridInputOptions(app, gridOptions);
  AddSettingOptions(app, SettingGroup::kHost, kOption, settings);
  AddSettingOptions(app, SettingGroup::kReading, kOption, settings);

  // Ends with the parser's own exit code if it gives one. The conversions below rely on the texts
  // being filled in, so they cannot move above this line.
  if (const auto done = ParseOptions(app, argc, argv, "walkforward")) return *done;

  std::string error;
  // ParseWindowLength does not know which option its text came from, so the caller puts the
  // option's name in front. For a bad test window the message starts with "--test: ".
  if (!ParseWindowLength(command.train, &request.train, &error)) {
    return BadUsage("--train: " + error);
  }
  if (!ParseWindowLength(command.test, &request.test, &error)) {
    return BadUsage("--test: " + error);
  }
  if (!ParseObjective(objective, &request.objective)) {
    // The two separators make a readable list: commas between the names and " or " before the
    // last.
    return BadUsage("--objective must be " + ObjectiveNames(", ", " or ") + ", not '" + objective +
                    "'");
  }
  // Comes after the checks of the command's own options, so a bad window or objective is reported
  // before a bad grid or setting.
  if (const Status applied = ApplyGridAndSettings(gridOptions, settings, &request.grid,
                                                  &request.jobs, &request.journal, &request.setup);
      !applied.ok()) {
    return BadUsage(applied.message());
  }

  ProgressBar progress("runs");
  // The callback refers to `progress`, which must stay alive until RunWalkForwardAndWrite returns.
  return Finish("walkforward",
                RunWalkForwardAndWrite(group, command, std::cout, std::cerr,
                                       [&progress](std::int64_t done, std::int64_t total) {
                                         progress.Update(done, total);
                                       }));
}

}  // namespace

ExitCode WalkForwardCommandMain(int argc, const char* const* argv) {
  // Being declared before `group`, this is destroyed after it and covers the whole stay in the
  // process group.
  const QuietUnlessFirst quiet;
  const std::unique_ptr<ProcessGroup> group = ProcessGroup::Join();
  const ExitCode code = WalkForwardCommand(*group, argc, argv);
  // As a sweep's: every process leaves together, after the first has said what went wrong.
  return LeaveTogether(*group, code);
}

}  // namespace brindlemoxie::app

// brindlemoxie sweep DATA... --out DIR [lists of system inputs] [options]

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/cli/progress_bar.h"
#include "app/research/process_group.h"
#include "app/research/sweep.h"
#include "app/research/sweep_grid.h"

namespace brindlemoxie::app {
namespace {

ExitCode BadUsage(const std::string& message) { return UsageError("sweep", message); }

constexpr SweepInput kSweepInputs[] = {
    SweepInput::kRiskPercent,    SweepInput::kAtrLength,  SweepInput::kEntryLength,
    SweepInput::kFailSafeLength, SweepInput::kExitLength, SweepInput::kLastTradeFilter,
};
static_assert(std::size(kSweepInputs) == std::size(kSystemInputOptions));

}  // namespace

ExitCode SweepCommandMain(int argc, const char* const* argv) {
  const QuietUnlessFirst quiet;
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
      "Exit codes: 0 done, 1 a data file cannot be used, 2 a bad option or more than 1000000 "
      "combinations, 3 the module could not be loaded or run or sweep.csv not written. Only a "
      "sweep that succeeds writes sweep.csv.");

  SweepRequest request;
  HostOptionValues hostOptions;
  std::optional<std::string> lists[std::size(kSweepInputs)];
  std::optional<int> jobs;
  bool resume = false;
  bool force = false;

  app.add_option("DATA", request.dataPaths, "CSV files of bars")->required();
  app.add_option("--out", request.outDir, "folder for sweep.csv (created if missing)")
      ->required()
      ->type_name("DIR");
  app.add_option_function<int>(
         "--jobs", [&jobs](const int& value) { jobs = value; },
         "runs at once (default: one per core)")
      ->type_name("N");
  CLI::Option* resumeOption = app.add_flag(
      "--resume", resume,
      "go on with the sweep journaled in the output folder, running only what is missing");
  app.add_flag("--force", force, "start afresh over a journal left in the output folder")
      ->excludes(resumeOption);

  AddInstrumentOptions(app, hostOptions);
  const std::string inputs = "System inputs, each a list or a range (default: the module's own)";
  for (std::size_t i = 0; i < std::size(kSweepInputs); ++i) {
    std::optional<std::string>& list = lists[i];
    const bool flag = kSweepInputs[i] == SweepInput::kLastTradeFilter;
    app.add_option_function<std::string>(
           kSystemInputOptions[i].name, [&list](const std::string& value) { list = value; },
           kSystemInputOptions[i].help)
        ->type_name(flag ? "true,false|..." : "LIST")
        ->group(inputs);
  }
  AddHostOptions(app, hostOptions);

  if (const auto done = ParseOptions(app, argc, argv, "sweep")) return *done;

  HostSettings hostSettings;
  std::string error;
  if (!ApplyInstrumentOptions(hostOptions, &hostSettings, &error)) return BadUsage(error);
  for (std::size_t i = 0; i < std::size(kSweepInputs); ++i) {
    if (lists[i] && !SetSweepInput(kSweepInputs[i], *lists[i], &request.grid, &error)) {
      return BadUsage(error);
    }
  }
  if (!ApplyHostOptions(hostOptions, &hostSettings, &error)) return BadUsage(error);
  if (jobs) {
    if (*jobs < 1) return BadUsage("--jobs must be at least 1");
    request.jobs = *jobs;
  }
  request.host = hostSettings.host;
  request.barType = hostSettings.barType;
  request.chunk = hostSettings.chunk;
  request.modulePath = hostSettings.modulePath;
  request.journal = resume  ? JournalUse::kResume
                    : force ? JournalUse::kReplace
                            : JournalUse::kRefuse;

  ProgressBar progress("runs");
  const std::unique_ptr<ProcessGroup> group = ProcessGroup::Join();
  return RunSweep(
      *group, request, std::cout, std::cerr,
      [&progress](std::int64_t done, std::int64_t total) { progress.Update(done, total); });
}

}  // namespace brindlemoxie::app

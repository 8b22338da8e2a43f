// brindlemoxie run DATA --out DIR [options]

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/jobs/progress_bar.h"
#include "app/jobs/run_command.h"

namespace brindlemoxie::app {
namespace {

// Adds an option whose callback fills `target` only when the user gives it, so an empty `target`
// means that the default applies. The reference is kept by the option, and `target` must outlive
// the parse.
template <typename T>
CLI::Option* AddOptional(CLI::App& app, const std::string& name, std::optional<T>& target,
                         const std::string& help) {
  return app.add_option_function<T>(
      name, [&target](const T& value) { target = value; }, help);
}

// Pairs an option's name, for the message, with a pointer to its value in the request's inputs and
// with its lower bound.
struct SystemInputLimit {
  const char* option;
  const std::optional<double>* value;
  double floor;  // the value must be above 0 (risk) or at least 1 (lengths)
};

ExitCode BadUsage(const std::string& message) { return UsageError("run", message); }

}  // namespace

ExitCode RunCommandMain(int argc, const char* const* argv) {
  CLI::App app(
      "Runs the trading system over a CSV file of bars, as the charting host would, "
      "and writes orders.csv, trades.csv, equity.csv, commentary.csv, registry.csv, daily.csv "
      "and summary.json into the output folder.",
      "brindlemoxie run");
  app.get_formatter()->column_width(34);
  app.footer(
      "Exit codes: 0 done, 1 the data cannot be used, 2 a bad option, 3 the module could not be "
      "loaded or run or the outputs not written. Only a run that succeeds writes files.");

  RunRequest request;
  SettingValues settings;
  std::optional<std::string> lastTradeFilter;

  app.add_option("DATA", request.dataPath, "CSV file of bars")->required();
  app.add_option("--out", request.outDir, "folder for the output files (created if missing)")
      ->required()
      ->type_name("DIR");

  AddSettingOptions(app, SettingGroup::kInstrument, kOption, settings);

  const std::string inputs = "System inputs (all defaults: the module takes its own)";
  SystemInputs& system = request.inputs;
  // The order must follow the first five entries of kSystemInputOptions, since the loop pairs them
  // by index. A changed order would store one option's number in another input.
  std::optional<double>* numbers[] = {&system.RiskPercent, &system.AtrLength, &system.EntryLength,
                                      &system.FailSafeLength, &system.ExitLength};
  for (std::size_t k = 0; k < std::size(numbers); ++k) {
    AddOptional(app, kSystemInputOptions[k].name, *numbers[k], kSystemInputOptions[k].help)
        ->type_name("X")
        ->group(inputs);
  }
  // The array has five entries, so this takes index 5, the one after the numeric inputs.
  const SystemInputOption& flag = kSystemInputOptions[std::size(numbers)];
  // Read as text first; ParseTrueFalse judges it after the parse, and the error message can then
  // quote what was typed.
  AddOptional(app, flag.name, lastTradeFilter, flag.help)->type_name("true|false")->group(inputs);

  AddSettingOptions(app, SettingGroup::kHost, kOption, settings);
  AddSettingOptions(app, SettingGroup::kReading, kOption, settings);
  app.add_flag("--report", request.report,
               "also write report.html: the chart, the trades and the statistics on one page");

  if (const auto done = ParseOptions(app, argc, argv, "run")) return *done;

  // Settings and inputs are checked in the same order as in ApplyGridAndSettings: the instrument,
  // the system inputs, then the host and the reading. With several mistakes, the user hears of the
  // first in that order.
  if (Status applied = ApplySettings(settings, SettingGroup::kInstrument, &request.setup);
      !applied.ok()) {
    return BadUsage(applied.message());
  }

  const SystemInputLimit limits[] = {
      {"--risk-percent", &system.RiskPercent, 0}, {"--atr-length", &system.AtrLength, 1},
      {"--entry-length", &system.EntryLength, 1}, {"--failsafe-length", &system.FailSafeLength, 1},
      {"--exit-length", &system.ExitLength, 1},
  };
  for (const SystemInputLimit& limit : limits) {
    const std::optional<double>& value = *limit.value;
    // An input that was not given stays empty, and the module takes its own default.
    if (!value) continue;
    // A floor of 0 is exclusive and any other floor is inclusive: risk 0 is refused and 0.5
    // passes, while length 0.5 is refused and 1 passes. Without the isfinite test, infinity would
    // pass both comparisons.
    const bool ok =
        std::isfinite(*value) && (limit.floor == 0 ? *value > 0 : *value >= limit.floor);
    if (!ok) {
      return BadUsage(std::string(limit.option) +
                      (limit.floor == 0 ? " must be a number above 0" : " must be at least 1"));
    }
  }
  if (lastTradeFilter) {
    // The starting value does not matter: it is used only after ParseTrueFalse has succeeded.
    // Without the option, `LastTradeFilter` stays empty.
    bool value = true;
    if (!ParseTrueFalse(*lastTradeFilter, &value)) {
      return BadUsage("--last-trade-filter must be true or false, not '" + *lastTradeFilter + "'");
    }
    system.LastTradeFilter = value;
  }
  for (const SettingGroup group : {SettingGroup::kHost, SettingGroup::kReading}) {
    if (Status applied = ApplySettings(settings, group, &request.setup); !applied.ok()) {
      return BadUsage(applied.message());
    }
  }
  // Created once all options have passed, so a usage error comes before any progress is shown. The
  // callback refers to it, and it outlives both the run and Finish.
  ProgressBar progress("bars");
  return Finish("run", RunAndWrite(request, std::cout, std::cerr,
                                   [&progress](std::int64_t done, std::int64_t total) {
                                     progress.Update(done, total);
                                   }));
}

}  // namespace brindlemoxie::app

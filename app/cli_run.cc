// brindlemoxie run DATA --out DIR [options]

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/instrument_file.h"
#include "app/options.h"
#include "app/progress_bar.h"
#include "app/run_command.h"

namespace brindlemoxie::app {
namespace {

// Leaves target empty unless the option appears on the command line, which lets later steps tell
// an absent option from one given its default value. The lambda holds a reference, so target must
// live until the parse is over.
template <typename T>
CLI::Option* AddOptional(CLI::App& app, const std::string& name, std::optional<T>& target,
                         const std::string& help) {
  return app.add_option_function<T>(
      name, [&target](const T& value) { target = value; }, help);
}

// One row per numeric input: the name to print in an error, where the parsed value lives and its
// lower bound.
struct SystemInputLimit {
  const char* option;
  const std::optional<double>* value;
  double floor;  // the value must be above 0 (risk) or at least 1 (lengths)
};

// Prints the message with a pointer to the help and returns the exit code, so that a failed check
// can report and leave in one return statement.
ExitCode BadUsage(const std::string& message) {
  std::cerr << "brindlemoxie run: " << message << "\n"
            << "Run 'brindlemoxie run --help' for the options.\n";
  return ExitCode::kBadUsage;
}

}  // namespace

// Declares all the options, parses them, merges the instrument file with the command line, checks
// the remaining values and only then runs. The checks follow a fixed order and stop at the first
// failure, so a command line with several mistakes reports one of them at a time.
ExitCode RunCommandMain(int argc, const char* const* argv) {
  CLI::App app(
      "Runs the trading system over a CSV file of bars, as the charting host would, "
      "and writes orders.csv, trades.csv, equity.csv, commentary.csv, registry.csv and "
      "summary.json into the output folder.",
      "brindlemoxie run");
  app.get_formatter()->column_width(34);
  app.footer(
      "Exit codes: 0 done, 1 the data cannot be used, 2 a bad option, 3 the module could not be "
      "loaded or run or the outputs not written. Only a run that succeeds writes files.");

  RunRequest request;
  std::string instrumentFile;
  // Holds only what the command line gave, apart from the file's settings, because the file cannot
  // be read until the parse has produced its name.
  InstrumentSettings given;
  // These three start with their default words and are parsed whether or not the option was given,
  // so the default in force is the one written here, which the help texts repeat by hand.
  std::string clock = "wall";
  std::string fill = "immediate";
  std::string marginCheck = "on";
  // These have no default word: while empty, the matching field of the request is never assigned
  // and keeps its initial value.
  std::optional<std::string> lastTradeFilter;
  std::optional<std::string> barType;
  std::optional<std::int32_t> slippage;
  std::optional<std::int32_t> chunk;

  app.add_option("DATA", request.dataPath, "CSV file of bars")->required();
  app.add_option("--out", request.outDir, "folder for the output files (created if missing)")
      ->required()
      ->type_name("DIR");

  const std::string instrument =
      "Instrument and account (a --instrument file first, then these options)";
  // The parse stores only the path, so the option's place on the command line does not affect
  // which settings win: options given before it still override the file.
  app.add_option("--instrument", instrumentFile,
                 "TOML file with any of the settings below, keys named like the options")
      ->type_name("FILE")
      ->group(instrument);
  AddOptional(app, "--exchange", given.exchange,
              "exchange name in UTF-8, e.g. 上海期货交易所 (default none)")
      ->type_name("TEXT")
      ->group(instrument);
  AddOptional(app, "--min-move", given.minMove, "price step in price-scale units (default 1)")
      ->type_name("INT")
      ->group(instrument);
  AddOptional(app, "--price-scale", given.priceScale,
              "price of one unit of min-move (default 0.01)")
      ->type_name("X")
      ->group(instrument);
  AddOptional(app, "--contract-unit", given.contractUnit, "units per lot (default 1)")
      ->type_name("INT")
      ->group(instrument);
  AddOptional(app, "--big-point-value", given.bigPointValue,
              "money per price point and unit (default 1)")
      ->type_name("X")
      ->group(instrument);
  AddOptional(app, "--margin-ratio", given.marginRatio,
              "margin as a fraction of the open lots' value (default 0.1)")
      ->type_name("X")
      ->group(instrument);
  AddOptional(app, "--commission-per-lot", given.commissionPerLot,
              "money per lot traded (default 0)")
      ->type_name("X")
      ->group(instrument);
  AddOptional(app, "--commission-rate", given.commissionRate,
              "fraction of the traded value (default 0)")
      ->type_name("X")
      ->group(instrument);
  AddOptional(app, "--capital", given.capital, "initial capital (default 1000000)")
      ->type_name("X")
      ->group(instrument);

  const std::string inputs = "System inputs (all defaults: the module takes its own)";
  // An alias into the request, so the numeric options below write straight into what the run
  // receives, and inputs not given stay empty there.
  SystemInputs& system = request.inputs;
  AddOptional(app, "--risk-percent", system.RiskPercent,
              "percent of equity one unit risks over one N (default 1)")
      ->type_name("X")
      ->group(inputs);
  AddOptional(app, "--atr-length", system.AtrLength,
              "bars in the average true range N (default 20)")
      ->type_name("X")
      ->group(inputs);
  AddOptional(app, "--entry-length", system.EntryLength, "bars in the entry channel (default 20)")
      ->type_name("X")
      ->group(inputs);
  AddOptional(app, "--failsafe-length", system.FailSafeLength,
              "bars in the fail-safe channel (default 55)")
      ->type_name("X")
      ->group(inputs);
  AddOptional(app, "--exit-length", system.ExitLength, "bars in the exit channel (default 10)")
      ->type_name("X")
      ->group(inputs);
  // Goes to a local string rather than to the request, because the word still has to be turned
  // into a truth value after the parse.
  AddOptional(app, "--last-trade-filter", lastTradeFilter,
              "enter on the entry channel only after a protective stop (default true)")
      ->type_name("true|false")
      ->group(inputs);

  const std::string hostGroup = "Host";
  app.add_option("--clock", clock,
                 "CurrentDate and CurrentTime: the machine's clock, the bar's time, or a fixed "
                 "moment (default wall)")
      ->type_name("wall|bar|\"YYYY-MM-DD HH:MM:SS\"")
      ->group(hostGroup);
  app.add_option("--fill", fill,
                 "fill orders when sent or at the bar's checkout (default immediate)")
      ->type_name("immediate|checkout")
      ->group(hostGroup);
  AddOptional(app, "--slippage-ticks", slippage,
              "price steps every fill moves against the trader (default 0)")
      ->type_name("N")
      ->group(hostGroup);
  app.add_option("--margin-check", marginCheck,
                 "reject orders the capital cannot carry (default on)")
      ->type_name("on|off")
      ->group(hostGroup);
  AddOptional(app, "--chunk", chunk,
              "hand the bars over N at a time, as a live chart does (default all at once)")
      ->type_name("N")
      ->group(hostGroup);
  AddOptional(app, "--bar-type", barType,
              "0 tick, 1 second, 2 minute, 3 day, 4 week, 5 month, 6 year, or the name "
              "(default inferred from the timestamps)")
      ->type_name("CODE")
      ->group(hostGroup);
  app.add_flag("--report", request.report,
               "also write report.html: the chart, the trades and the statistics on one page");
  app.add_option("--module", request.modulePath,
                 "trading-system library (default libBrindlemoxie.so beside this command)")
      ->type_name("PATH")
      ->group(hostGroup);

  // CLI11 signals by exception both bad options and a request for help, so the two have to be told
  // apart in the handler.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& failure) {
    // An exit code of 0 marks the help request, and app.exit then prints the help text. Every
    // other parse error becomes kBadUsage, so the library's own error numbers never reach the
    // shell.
    if (failure.get_exit_code() == 0) {
      app.exit(failure);
      return ExitCode::kSuccess;
    }
    return BadUsage(failure.what());
  }

  InstrumentSettings settings;
  std::string error;
  // Without --instrument the file step is skipped and settings stays empty, so the values come
  // from the command line alone.
  if (!instrumentFile.empty() && !ReadInstrumentFile(instrumentFile, &settings, &error)) {
    return BadUsage(error);
  }
  // Has to come after the file is read, so that the command line wins: a margin-ratio of 0.1 in
  // the file and --margin-ratio 0.2 give 0.2.
  settings.OverrideWith(given);
  // Checks the merged settings, not each source apart, so a value in the file that an option has
  // replaced is no longer looked at.
  if (!ApplyInstrumentSettings(settings, &request.host, &error)) return BadUsage(error);
  // Taken from the merged settings, so the name may come from either source; when neither gave
  // one, the name is empty.
  request.exchangeName = settings.exchange.value_or("");

  // The pointers lead to the optionals the parse has filled, so the table can be built once here
  // without copying any values.
  const SystemInputLimit limits[] = {
      {"--risk-percent", &system.RiskPercent, 0}, {"--atr-length", &system.AtrLength, 1},
      {"--entry-length", &system.EntryLength, 1}, {"--failsafe-length", &system.FailSafeLength, 1},
      {"--exit-length", &system.ExitLength, 1},
  };
  for (const SystemInputLimit& limit : limits) {
    const std::optional<double>& value = *limit.value;
    // An input left out is not an error and is passed on empty.
    if (!value) continue;
    // Infinity would satisfy the comparisons, so finiteness is tested first. The bound itself is
    // refused when the floor is 0 and accepted otherwise: risk 0 fails, length 1 passes and length
    // 0.9 fails.
    const bool ok =
        std::isfinite(*value) && (limit.floor == 0 ? *value > 0 : *value >= limit.floor);
    if (!ok) {
      return BadUsage(std::string(limit.option) +
                      (limit.floor == 0 ? " must be a number above 0" : " must be at least 1"));
    }
  }
  if (lastTradeFilter) {
    bool value = true;
    // The initial true is never used as a default: the value is stored only after a successful
    // parse, and without the option the field is not touched.
    if (!ParseTrueFalse(*lastTradeFilter, &value)) {
      return BadUsage("--last-trade-filter must be true or false, not '" + *lastTradeFilter + "'");
    }
    system.LastTradeFilter = value;
  }
  // The parser gets the whole host settings, unlike the two below, which each get one field,
  // because a clock can be a mode or a fixed moment.
  if (!ParseClock(clock, &request.host)) {
    return BadUsage("--clock must be wall, bar or \"YYYY-MM-DD HH:MM:SS\", not '" + clock + "'");
  }
  if (!ParseFillMode(fill, &request.host.fill)) {
    return BadUsage("--fill must be immediate or checkout, not '" + fill + "'");
  }
  if (!ParseOnOff(marginCheck, &request.host.marginCheck)) {
    return BadUsage("--margin-check must be on or off, not '" + marginCheck + "'");
  }
  // Zero is allowed and means no slippage; a negative count, which would move fills in the
  // trader's favour, is refused.
  if (slippage) {
    if (*slippage < 0) return BadUsage("--slippage-ticks must be at least 0");
    request.host.slippageTicks = *slippage;
  }
  // The smallest chunk is one bar at a time. Handing over all the bars at once is asked for by
  // leaving the option out, not by giving 0.
  if (chunk) {
    if (*chunk < 1) return BadUsage("--chunk must be at least 1");
    request.chunk = *chunk;
  }
  // Left out, the type stays unset here so that it can be inferred from the timestamps. A given
  // word or code is parsed into a local first, so the request changes only on success.
  if (barType) {
    std::int32_t code = 0;
    if (!ParseBarType(*barType, &code)) {
      return BadUsage(
          "--bar-type must be a code 0 to 6 or tick, second, minute, day, week, "
          "month, year; not '" +
          *barType + "'");
    }
    request.barType = code;
  }
  // Created after the last check, so a rejected option never starts its clock. The callback
  // borrows it by reference for the length of the run, and leaving the function clears any bar
  // still shown.
  ProgressBar progress("bars");
  return RunAndWrite(request, std::cout, std::cerr,
                     [&progress](std::int64_t done, std::int64_t total) {
                       progress.Update(done, total);
                     });
}

}  // namespace brindlemoxie::app

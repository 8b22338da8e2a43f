#include "app/cli/options.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/base/platform.h"
#include "app/research/process_group.h"

namespace brindlemoxie::app {
namespace {

template <typename T>
CLI::Option* AddOptional(CLI::App& app, const std::string& name, std::optional<T>& target,
                         const std::string& help) {
  return app.add_option_function<T>(
      name, [&target](const T& value) { target = value; }, help);
}

// An option that takes one of the names of `choices`, in any case.
template <typename T>
CLI::Option* AddChoice(CLI::App& app, const std::string& name, T& target,
                       std::span<const Choice<T>> choices, const std::string& help) {
  std::string names;
  for (const auto& choice : choices) names.append(names.empty() ? "" : "|").append(choice.name);
  return app
      .add_option_function<std::string>(
          name,
          [&target, choices, name, names](const std::string& value) {
            for (const auto& [choiceName, choice] : choices) {
              if (CLI::detail::to_lower(value) == choiceName) {
                target = choice;
                return;
              }
            }
            throw CLI::ValidationError(name, "'" + value + "' is not one of " + names);
          },
          help)
      ->type_name(names);
}

constexpr SweepInput kSweepInputs[] = {
    SweepInput::kRiskPercent,    SweepInput::kAtrLength,  SweepInput::kEntryLength,
    SweepInput::kFailSafeLength, SweepInput::kExitLength, SweepInput::kLastTradeFilter,
};
static_assert(std::size(kSweepInputs) == std::size(kSystemInputOptions));

}  // namespace

void AddRunListOptions(CLI::App& app, GridOptionValues& values, const std::string& resumeHelp,
                       const std::string& forceHelp) {
  std::optional<int>& jobs = values.jobs;
  app.add_option_function<int>(
         "--jobs", [&jobs](const int& value) { jobs = value; },
         "runs at once in each process (default: one per core)")
      ->type_name("N");
  CLI::Option* resumeOption = app.add_flag("--resume", values.resume, resumeHelp);
  app.add_flag("--force", values.force, forceHelp)->excludes(resumeOption);
}

void AddGridInputOptions(CLI::App& app, GridOptionValues& values) {
  const std::string inputs = "System inputs, each a list or a range (default: the module's own)";
  for (std::size_t i = 0; i < std::size(kSweepInputs); ++i) {
    std::optional<std::string>& list = values.lists[i];
    const bool flag = kSweepInputs[i] == SweepInput::kLastTradeFilter;
    app.add_option_function<std::string>(
           kSystemInputOptions[i].name, [&list](const std::string& value) { list = value; },
           kSystemInputOptions[i].help)
        ->type_name(flag ? "true,false|..." : "LIST")
        ->group(inputs);
  }
}

bool ApplyGridOptions(const GridOptionValues& values, SweepGrid* grid, int* jobs,
                      JournalUse* journal, std::string* error) {
  for (std::size_t i = 0; i < std::size(kSweepInputs); ++i) {
    if (values.lists[i] && !SetSweepInput(kSweepInputs[i], *values.lists[i], grid, error)) {
      return false;
    }
  }
  if (values.jobs) {
    if (*values.jobs < 1) {
      *error = "--jobs must be at least 1";
      return false;
    }
    *jobs = *values.jobs;
  }
  *journal = values.resume  ? JournalUse::kResume
             : values.force ? JournalUse::kReplace
                            : JournalUse::kRefuse;
  return true;
}

void AddInstrumentOptions(CLI::App& app, HostOptionValues& values) {
  const std::string instrument =
      "Instrument and account (a --instrument file first, then these options)";
  InstrumentSettings& given = values.given;
  app.add_option("--instrument", values.instrumentFile,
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
  AddOptional(app, "--close-today-commission-per-lot", given.closeTodayCommissionPerLot,
              "money per lot closed on the trading day it was opened (default "
              "--commission-per-lot)")
      ->type_name("X")
      ->group(instrument);
  AddOptional(app, "--close-today-commission-rate", given.closeTodayCommissionRate,
              "fraction of the value closed on the trading day it was opened (default "
              "--commission-rate)")
      ->type_name("X")
      ->group(instrument);
  AddOptional(app, "--capital", given.capital, "initial capital (default 1000000)")
      ->type_name("X")
      ->group(instrument);
  AddOptional(app, "--max-units-per-chart", given.maxUnitsPerChart,
              "refuse an order that opens or adds a unit on a chart holding N (default no limit)")
      ->type_name("N")
      ->group(instrument);
  AddOptional(app, "--max-units-total", given.maxUnitsTotal,
              "refuse an order that opens or adds a unit while the account holds N (default no "
              "limit)")
      ->type_name("N")
      ->group(instrument);
  std::optional<std::int32_t>& warmUp = given.warmUp;
  app.add_option_function<std::string>(
         "--warm-up",
         [&warmUp](const std::string& value) {
           std::int32_t bars = 0;
           if (!ParseWarmUp(value, &bars)) {
             throw CLI::ValidationError("--warm-up",
                                        "'" + value + "' is not auto or a whole number of bars");
           }
           warmUp = bars;
         },
         "refuse orders on the bars before the N-th; auto: while the system reads before the "
         "first bar (default auto)")
      ->type_name("auto|N")
      ->group(instrument);
}

void AddHostOptions(CLI::App& app, HostOptionValues& values) {
  const std::string hostGroup = "Host";
  app.add_option("--clock", values.clock,
                 "CurrentDate and CurrentTime: the machine's clock, the bar's time, or a fixed "
                 "moment (default bar)")
      ->type_name("wall|bar|\"YYYY-MM-DD HH:MM:SS\"")
      ->group(hostGroup);
  app.add_option("--fill", values.fill,
                 "fill orders when sent or at the bar's checkout (default immediate)")
      ->type_name("immediate|checkout")
      ->group(hostGroup);
  AddOptional(app, "--slippage-ticks", values.slippage,
              "price steps every fill moves against the trader (default 0)")
      ->type_name("N")
      ->group(hostGroup);
  AddOptional(app, "--max-volume-share", values.maxVolumeShare,
              "fill at most this share of a bar's volume on that bar (default no cap)")
      ->type_name("Q")
      ->group(hostGroup);
  app.add_option("--margin-check", values.marginCheck,
                 "reject orders the capital cannot carry (default on)")
      ->type_name("on|off")
      ->group(hostGroup);
  AddOptional(app, "--chunk", values.chunk,
              "hand the bars over N at a time, as a live chart does (default all at once)")
      ->type_name("N")
      ->group(hostGroup);
  AddOptional(app, "--bar-type", values.barType,
              "0 tick, 1 second, 2 minute, 3 day, 4 week, 5 month, 6 year, or the name "
              "(default inferred from the timestamps)")
      ->type_name("CODE")
      ->group(hostGroup);
  app.add_option("--module", values.modulePath,
                 "trading-system library (default " + std::string(kModuleFileName) +
                     " beside this command)")
      ->type_name("PATH")
      ->group(hostGroup);
}

void AddImportOptions(CLI::App& app, ImportOptions& options) {
  const std::string group = "Reading the data";
  app.add_option("--date-format", options.dateFormat,
                 "order of dates like 02/03/2010 that the file leaves open, e.g. %d/%m/%Y, "
                 "%m/%d/%y")
      ->type_name("FORMAT")
      ->group(group);
  app.add_option("--timezone", options.timeZone,
                 "IANA zone that stamps with an offset and epoch times are shown in, e.g. "
                 "Asia/Shanghai (default: offsets ignored, epoch times in UTC)")
      ->type_name("ZONE")
      ->group(group);
  AddChoice<TickPrice>(
      app, "--price", options.price, kTickPriceChoices,
      "which price of a tick makes its bar (default last, or mid where the file has no "
      "last price)")
      ->group(group);
  app.add_option("--resample", options.resample,
                 "make bars of this period from ticks or finer bars, within the exchange's "
                 "sessions where --exchange gives them, else on the clock")
      ->type_name("10s|1m|5m|15m|1h|1d|1w")
      ->group(group);
  AddChoice<BarStamp>(app, "--stamp", options.stamp, kBarStampChoices,
                      "whether bars are stamped with their period's start or end (default end)")
      ->group(group);
  AddChoice<TradingDayRule>(
      app, "--trading-day", options.tradingDay, kTradingDayChoices,
      "night-session bars belong to the next trading day, or to their calendar date "
      "(default exchange)")
      ->group(group);
}

ExitCode UsageError(std::string_view command, const std::string& message) {
  std::cerr << "brindlemoxie " << command << ": " << message << "\n"
            << "Run 'brindlemoxie " << command << " --help' for the options.\n";
  return ExitCode::kBadUsage;
}

std::optional<ExitCode> ParseOptions(CLI::App& app, int argc, const char* const* argv,
                                     std::string_view command) {
  // Options are spelled alike on every system: "/data.csv" is a path, not an option.
  app.allow_windows_style_options(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& failure) {
    if (failure.get_exit_code() == 0) {
      app.exit(failure);
      return ExitCode::kSuccess;
    }
    return UsageError(command, failure.what());
  }
  return std::nullopt;
}

QuietUnlessFirst::QuietUnlessFirst() {
  if (ProcessGroup::LaunchedRank() == 0) return;
  out_ = std::cout.rdbuf(nullptr);
  err_ = std::cerr.rdbuf(nullptr);
}

QuietUnlessFirst::~QuietUnlessFirst() {
  if (out_ == nullptr) return;
  std::cout.rdbuf(out_);
  std::cerr.rdbuf(err_);
  std::cout.clear();
  std::cerr.clear();
}

}  // namespace brindlemoxie::app

// brindlemoxie generate --bars N --seed S --period 1m|5m|1d --start YYYY-MM-DD --out FILE

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/data/generate.h"
#include "app/data/instrument_set.h"
#include "app/jobs/generate_command.h"

namespace brindlemoxie::app {
namespace {

ExitCode BadUsage(const std::string& message) { return UsageError("generate", message); }

// Takes just these three spellings, lower case only, so "1D" fails. On failure `*period` keeps the
// value it had.
bool ParsePeriod(std::string_view text, BarPeriod* period) {
  if (text == "1m") {
    *period = BarPeriod::kOneMinute;
  } else if (text == "5m") {
    *period = BarPeriod::kFiveMinutes;
  } else if (text == "1d") {
    *period = BarPeriod::kDay;
  } else {
    return false;
  }
  return true;
}

// Every failure of generate names the command.
ExitCode Failed(const Status& status) {
  if (status.ok()) return ExitCode::kSuccess;
  std::cerr << "brindlemoxie generate: " << status.message() << "\n";
  // Whatever the kind of failure, the code is kRunFailed; the Finish that other commands use picks
  // the code by the kind of the status. Options found bad before the writing starts leave through
  // BadUsage instead.
  return ExitCode::kRunFailed;
}

}  // namespace

ExitCode GenerateCommandMain(int argc, const char* const* argv) {
  CLI::App app(
      "Writes synthetic bars (Date,Time,Open,High,Low,Close,Volume,OpenInterest) with "
      "long and short trends, sideways, quiet and wild stretches, on weekdays inside "
      "the trading sessions of the exchange. The same options give the same file.",
      "brindlemoxie generate");
  app.get_formatter()->column_width(30);

  // CLI11 converts the numbers straight into `settings`. The period, the date and the exchange
  // stay text until the parse is over, and their error messages quote the text as given. The
  // defaults named in the help are typed by hand, so a changed default must be changed there too.
  GenerateSettings settings;
  std::string period = "5m";
  std::string start = "2024-01-02";
  std::optional<std::string> exchange;
  std::string outPath;
  app.add_option("--bars", settings.bars, "number of bars (default 20000)")->type_name("N");
  app.add_option("--seed", settings.seed, "seed of the random numbers (default 1)")->type_name("S");
  app.add_option("--period", period, "bar length (default 5m)")->type_name("1m|5m|1d");
  app.add_option("--start", start, "date of the first bar (default 2024-01-02)")
      ->type_name("YYYY-MM-DD");
  // The callback runs only when the option is given, so without it `exchange` stays empty and the
  // sessions that `settings` starts with are kept.
  app.add_option_function<std::string>(
         "--exchange", [&exchange](const std::string& value) { exchange = value; },
         "exchange whose sessions the bars follow, in UTF-8 (default: a commodity exchange)")
      ->type_name("TEXT");
  app.add_option("--min-move", settings.minMove, "price step in price-scale units (default 1)")
      ->type_name("INT");
  app.add_option("--price-scale", settings.priceScale,
                 "price of one unit of min-move (default 0.01)")
      ->type_name("X");
  app.add_option("--out", outPath, "CSV file to write")->type_name("FILE");
  const std::string setGroup = "A set of instruments for a portfolio (instead of --out)";
  std::string setFolder;
  InstrumentSetSettings set;
  app.add_option("--instruments", setFolder,
                 "folder for daily and five-minute bars of seven futures, their instrument "
                 "files and a portfolio file over them; takes --seed and --start")
      ->type_name("DIR")
      ->group(setGroup);
  // Optional because the default depends on the mode: 2600 for --chain, and for --instruments
  // whatever `set` starts with. A plain number could not tell a missing option from one that
  // happens to equal a default.
  std::optional<std::int64_t> days;
  app.add_option("--days", days,
                 "weekdays of daily bars (default 750; for --chain 2600, about a decade)")
      ->type_name("N")
      ->group(setGroup);
  app.add_option("--intraday-days", set.intradayDays,
                 "the last weekdays of them in five-minute bars too (default 60)")
      ->type_name("N")
      ->group(setGroup);

  const std::string chainGroup = "A product's contracts for a chain (instead of --out)";
  std::string chainFolder;
  std::string product = "rb";
  app.add_option("--chain", chainFolder,
                 "folder for the contracts of one product, a file each, and its chain file "
                 "NAME.toml; takes --seed, --start, --days and --period (default 1d)")
      ->type_name("DIR")
      ->group(chainGroup);
  app.add_option("--product", product, "rb, hc, cu, m or SR (default rb)")
      ->type_name("NAME")
      ->group(chainGroup);

  if (const auto done = ParseOptions(app, argc, argv, "generate")) return *done;

  // Each test counts as 0 or 1, so the sum is the number of targets given and must be exactly 1.
  // No target gives 0 and --out with --chain gives 2; both are refused. An option given as an
  // empty string counts as missing.
  if (!setFolder.empty() + !outPath.empty() + !chainFolder.empty() != 1) {
    return BadUsage("give one of --out FILE, --instruments DIR and --chain DIR");
  }
  // Runs before the modes part, so a bad --period is refused even with --instruments, which does
  // not use it.
  if (!ParsePeriod(period, &settings.period)) {
    return BadUsage("--period must be 1m, 5m or 1d, not '" + period + "'");
  }
  // Both folder modes start from an InstrumentSetSettings; of the single file's settings they take
  // the seed and the start date.
  if (!setFolder.empty() || !chainFolder.empty()) {
    set.seed = settings.seed;
    if (!ParseIsoDate(start, &set.startDate)) {
      return BadUsage("--start must be a date YYYY-MM-DD, not '" + start + "'");
    }
    if (!chainFolder.empty()) {
      set.days = days.value_or(2600);
      // Replaces any --intraday-days the user gave: that option has no effect on a chain.
      set.intradayDays = 1;
      // Has to come before MakeInstrumentSet, because CheckInstrumentSetSettings is called only on
      // the --instruments path below.
      if (set.days < 1) return BadUsage("--days must be at least 1");
      const std::vector<SetInstrument> instruments = MakeInstrumentSet(set);
      std::string names;
      for (const SetInstrument& instrument : instruments) {
        // An instrument without delivery months has no contracts to chain, so it can neither be
        // chosen nor be named in the error message.
        if (instrument.deliveryMonths.empty()) continue;
        // Collects the names on the way to a match. The list is used only when the loop ends
        // without one, and by then it is complete, as in "rb, hc". The comparison that follows
        // minds case, so "sr" does not find "SR".
        names += (names.empty() ? "" : ", ") + instrument.name;
        if (instrument.name != product) continue;
        ChainGenerateSettings chain = ChainSettingsOf(instrument, set.days);
        // `settings.period` cannot tell whether the user chose it, since the text starts as "5m"
        // and is parsed regardless. Counting the option keeps the chain's own period unless
        // --period was really given; without the count each chain would come out in five-minute
        // bars.
        if (app.count("--period") > 0) chain.bars.period = settings.period;
        std::string error;
        if (!CheckChainGenerateSettings(chain, &error)) return BadUsage(error);
        return Failed(WriteChain(chain, instrument, chainFolder));
      }
      return BadUsage("--product must be one of " + names + ", not '" + product + "'");
    }
    // Without --days the default of `set` stands. The range is left to CheckInstrumentSetSettings,
    // which sees all the settings together before anything is written.
    if (days) set.days = *days;
    std::string error;
    if (!CheckInstrumentSetSettings(set, &error)) return BadUsage(error);
    return Failed(WriteInstrumentSet(set, setFolder));
  }
  if (!ParseIsoDate(start, &settings.startDate)) {
    return BadUsage("--start must be a date YYYY-MM-DD, not '" + start + "'");
  }
  // The lookup is made only for a given name and fills in the sessions as it succeeds. An unknown
  // name ends the command here rather than falling back to the default sessions.
  if (exchange && !SessionPlanOf(*exchange, &settings.sessions)) {
    return BadUsage("--exchange '" + *exchange +
                    "' is not an exchange whose sessions are known: 上海证券交易所, "
                    "深圳证券交易所, 中国金融期货交易所, 上海期货交易所, 郑州商品交易所, "
                    "大连商品交易所");
  }
  std::string error;
  // Comes last because the period, the start date and the sessions must be in place before the
  // settings can be checked as a whole.
  if (!CheckGenerateSettings(settings, &error)) return BadUsage(error);

  return Failed(WriteGeneratedBars(settings, outPath));
}

}  // namespace brindlemoxie::app

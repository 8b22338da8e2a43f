// brindlemoxie generate --bars N --seed S --period 1m|5m|1d --start YYYY-MM-DD --out FILE

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "app/base/staged_file.h"
#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/data/generate.h"

namespace brindlemoxie::app {
namespace {

ExitCode BadUsage(const std::string& message) { return UsageError("generate", message); }

}  // namespace

ExitCode GenerateCommandMain(int argc, const char* const* argv) {
  CLI::App app(
      "Writes synthetic bars (Date,Time,Open,High,Low,Close,Volume,OpenInterest) with "
      "long and short trends, sideways, quiet and wild stretches, on weekdays inside "
      "the trading sessions of the exchange. The same options give the same file.",
      "brindlemoxie generate");
  app.get_formatter()->column_width(30);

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
  app.add_option_function<std::string>(
         "--exchange", [&exchange](const std::string& value) { exchange = value; },
         "exchange whose sessions the bars follow, in UTF-8 (default: a commodity exchange)")
      ->type_name("TEXT");
  app.add_option("--min-move", settings.minMove, "price step in price-scale units (default 1)")
      ->type_name("INT");
  app.add_option("--price-scale", settings.priceScale,
                 "price of one unit of min-move (default 0.01)")
      ->type_name("X");
  app.add_option("--out", outPath, "CSV file to write")->required()->type_name("FILE");

  if (const auto done = ParseOptions(app, argc, argv, "generate")) return *done;

  if (period == "1m") {
    settings.period = BarPeriod::kOneMinute;
  } else if (period == "5m") {
    settings.period = BarPeriod::kFiveMinutes;
  } else if (period == "1d") {
    settings.period = BarPeriod::kDay;
  } else {
    return BadUsage("--period must be 1m, 5m or 1d, not '" + period + "'");
  }
  if (!ParseIsoDate(start, &settings.startDate)) {
    return BadUsage("--start must be a date YYYY-MM-DD, not '" + start + "'");
  }
  if (exchange && !SessionPlanOf(*exchange, &settings.sessions)) {
    return BadUsage("--exchange '" + *exchange +
                    "' is not an exchange whose sessions are known: 上海证券交易所, "
                    "深圳证券交易所, 中国金融期货交易所, 上海期货交易所, 郑州商品交易所, "
                    "大连商品交易所");
  }
  std::string error;
  if (!CheckGenerateSettings(settings, &error)) return BadUsage(error);

  StagedFile file;
  if (!file.Open(outPath, &error)) {
    std::cerr << "brindlemoxie generate: " << error << "\n";
    return ExitCode::kRunFailed;
  }
  BarGenerator generator(settings);
  file.Append(kBarCsvHeader);
  for (std::int64_t i = 0; i < settings.bars; ++i) {
    AppendBarRow(file.buffer(), generator.Next(), generator.decimals());
    file.Written();
  }
  if (!file.Commit(&error)) {
    std::cerr << "brindlemoxie generate: " << error << "\n";
    return ExitCode::kRunFailed;
  }
  return ExitCode::kSuccess;
}

}  // namespace brindlemoxie::app

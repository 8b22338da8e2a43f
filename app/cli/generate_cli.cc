// brindlemoxie generate --bars N --seed S --period 1m|5m|1d --start YYYY-MM-DD --out FILE

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/platform.h"
#include "app/base/staged_file.h"
#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/data/generate.h"
#include "app/data/instrument_set.h"

namespace brindlemoxie::app {
namespace {

ExitCode BadUsage(const std::string& message) { return UsageError("generate", message); }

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

// Writes the set's bars, instrument files and portfolio file into `folder`, all of them or
// none.
ExitCode WriteInstrumentSet(const InstrumentSetSettings& settings, const std::string& folder) {
  std::string error;
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  if (failed) {
    std::cerr << "brindlemoxie generate: cannot create the folder " << folder << ": "
              << failed.message() << "\n";
    return ExitCode::kRunFailed;
  }
  const std::filesystem::path dir(folder);
  const std::vector<SetInstrument> set = MakeInstrumentSet(settings);
  std::vector<std::unique_ptr<StagedFile>> files;
  auto open = [&](const std::string& name) -> StagedFile* {
    files.push_back(std::make_unique<StagedFile>());
    return files.back()->Open((dir / name).string(), &error) ? files.back().get() : nullptr;
  };
  for (const SetInstrument& instrument : set) {
    StagedFile* bars = open(instrument.name + ".csv");
    StagedFile* traded = bars != nullptr ? open(instrument.name + ".toml") : nullptr;
    if (traded == nullptr) {
      std::cerr << "brindlemoxie generate: " << error << "\n";
      return ExitCode::kRunFailed;
    }
    BarGenerator generator(instrument.bars);
    bars->Append(kBarCsvHeader);
    for (std::int64_t i = 0; i < instrument.bars.bars; ++i) {
      AppendBarRow(bars->buffer(), generator.Next(), generator.decimals());
      bars->Written();
    }
    traded->Append(InstrumentFileText(instrument));
  }
  StagedFile* portfolio = open("portfolio.toml");
  if (portfolio == nullptr) {
    std::cerr << "brindlemoxie generate: " << error << "\n";
    return ExitCode::kRunFailed;
  }
  portfolio->Append(PortfolioFileText(set));
  for (auto& file : files) {
    if (!file->Finish(&error)) {
      std::cerr << "brindlemoxie generate: " << error << "\n";
      return ExitCode::kRunFailed;
    }
  }
  for (auto& file : files) {
    if (!file->Rename(&error)) {
      std::cerr << "brindlemoxie generate: " << error << "\n";
      return ExitCode::kRunFailed;
    }
  }
  return ExitCode::kSuccess;
}

// Writes a chain of `product`'s contracts, a file each, and its chain file into `folder`, all of
// them or none.
ExitCode WriteChain(const InstrumentSetSettings& settings, const std::string& product,
                    std::optional<BarPeriod> period, const std::string& folder) {
  const std::vector<SetInstrument> set = MakeInstrumentSet(settings);
  const auto found = std::find_if(set.begin(), set.end(), [&](const SetInstrument& instrument) {
    return instrument.name == product && !instrument.deliveryMonths.empty();
  });
  if (found == set.end()) {
    std::string names;
    for (const SetInstrument& instrument : set) {
      if (!instrument.deliveryMonths.empty())
        names += (names.empty() ? "" : ", ") + instrument.name;
    }
    return BadUsage("--product must be one of " + names + ", not '" + product + "'");
  }
  ChainGenerateSettings chain = ChainSettingsOf(*found, settings.days);
  if (period) chain.bars.period = *period;
  std::string error;
  if (!CheckChainGenerateSettings(chain, &error)) return BadUsage(error);
  std::error_code failed;
  std::filesystem::create_directories(Utf8Path(folder), failed);
  if (failed) {
    std::cerr << "brindlemoxie generate: cannot create the folder " << folder << ": "
              << failed.message() << "\n";
    return ExitCode::kRunFailed;
  }
  const std::filesystem::path dir = Utf8Path(folder);
  std::vector<std::unique_ptr<StagedFile>> files;
  bool written = true;
  auto open = [&](const std::string& name) -> StagedFile* {
    files.push_back(std::make_unique<StagedFile>());
    return files.back()->Open(Utf8String(dir / name), &error) ? files.back().get() : nullptr;
  };
  const std::int32_t decimals = BarGenerator(chain.bars).decimals();
  GenerateChain(chain, [&](GeneratedContract contract) {
    StagedFile* file = written ? open(contract.name + ".csv") : nullptr;
    if (file == nullptr) {
      written = false;
      return;
    }
    file->Append(kBarCsvHeader);
    for (const BarRecord& bar : contract.bars) {
      AppendBarRow(file->buffer(), bar, decimals);
      file->Written();
    }
    written = file->Finish(&error);
  });
  StagedFile* chainFile = written ? open(product + ".toml") : nullptr;
  if (chainFile != nullptr) {
    chainFile->Append(ChainFileText(*found));
    written = chainFile->Finish(&error);
  }
  for (auto& file : files) {
    if (written && chainFile != nullptr) written = file->Rename(&error);
  }
  if (!written || chainFile == nullptr) {
    std::cerr << "brindlemoxie generate: " << error << "\n";
    return ExitCode::kRunFailed;
  }
  return ExitCode::kSuccess;
}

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
  app.add_option("--out", outPath, "CSV file to write")->type_name("FILE");
  const std::string setGroup = "A set of instruments for a portfolio (instead of --out)";
  std::string setFolder;
  InstrumentSetSettings set;
  app.add_option("--instruments", setFolder,
                 "folder for daily and five-minute bars of seven futures, their instrument "
                 "files and a portfolio file over them; takes --seed and --start")
      ->type_name("DIR")
      ->group(setGroup);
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

  if (!setFolder.empty() + !outPath.empty() + !chainFolder.empty() != 1) {
    return BadUsage("give one of --out FILE, --instruments DIR and --chain DIR");
  }
  if (!setFolder.empty() || !chainFolder.empty()) {
    set.seed = settings.seed;
    if (!ParseIsoDate(start, &set.startDate)) {
      return BadUsage("--start must be a date YYYY-MM-DD, not '" + start + "'");
    }
    if (!chainFolder.empty()) {
      set.days = days.value_or(2600);
      set.intradayDays = 1;
      std::optional<BarPeriod> chainPeriod;
      if (app.count("--period") > 0) {
        chainPeriod.emplace();
        if (!ParsePeriod(period, &*chainPeriod)) {
          return BadUsage("--period must be 1m, 5m or 1d, not '" + period + "'");
        }
      }
      if (set.days < 1) return BadUsage("--days must be at least 1");
      return WriteChain(set, product, chainPeriod, chainFolder);
    }
    if (days) set.days = *days;
    std::string error;
    if (!CheckInstrumentSetSettings(set, &error)) return BadUsage(error);
    return WriteInstrumentSet(set, setFolder);
  }
  if (!ParsePeriod(period, &settings.period)) {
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

// Building a chain of 40 contracts of one-minute bars, 10^7 bars in all, against reading as
// many bars from one file: the two in turns in one process, the ratio taken pair by pair, so
// that it holds when the machine's speed moves between runs. The contracts are a copper-like
// product's, a contract for each month, each listed 34 months before it, on the sessions of a
// commodity exchange with a night session (so the chain's trading days are counted over every
// contract's stamps).
//
//   chain_bench [ROUNDS]     (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/data/bar_import.h"
#include "app/data/chain_file.h"
#include "app/data/generate.h"
#include "bench/bench_data.h"

namespace {

constexpr std::size_t kContracts = 40;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Seconds(const std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

brindlemoxie::app::ChainGenerateSettings Product() {
  brindlemoxie::app::ChainGenerateSettings settings;
  settings.bars.period = brindlemoxie::app::BarPeriod::kOneMinute;
  settings.bars.startDate = 20150105;
  settings.bars.minMove = 10;
  settings.bars.priceScale = 1;
  settings.bars.startPrice = 68000;
  settings.product = "cu";
  settings.months = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  settings.listedMonths = 34;
  settings.days = 1640;
  return settings;
}

// Writes the contracts of whole lives, kContracts of them, into `folder` with their chain
// file; returns their bars in all.
std::int64_t WriteContracts(const std::filesystem::path& folder) {
  const brindlemoxie::app::ChainGenerateSettings settings = Product();
  std::string error;
  if (!brindlemoxie::app::CheckChainGenerateSettings(settings, &error)) {
    std::fprintf(stderr, "chain_bench: %s\n", error.c_str());
    std::exit(2);
  }
  const std::int32_t decimals = brindlemoxie::app::BarGenerator(settings.bars).decimals();
  std::size_t written = 0;
  std::int64_t bars = 0;
  brindlemoxie::app::GenerateChain(settings, [&](brindlemoxie::app::GeneratedContract contract) {
    const bool whole = contract.bars.front().date > settings.bars.startDate &&
                       contract.bars.back().date == contract.lastDay;
    if (!whole || written == kContracts) return;
    std::string text(brindlemoxie::app::kBarCsvHeader);
    for (const BarRecord& bar : contract.bars) {
      brindlemoxie::app::AppendBarRow(text, bar, decimals);
    }
    std::ofstream((folder / (contract.name + ".csv")).string(), std::ios::binary) << text;
    bars += static_cast<std::int64_t>(contract.bars.size());
    ++written;
  });
  if (written < kContracts) {
    std::fprintf(stderr, "chain_bench: only %zu contracts of whole lives\n", written);
    std::exit(2);
  }
  std::ofstream((folder / "cu.toml").string(), std::ios::binary) << "contracts = [\"cu*.csv\"]\n";
  return bars;
}

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: chain_bench [ROUNDS]\n");
    return 2;
  }
  const brindlemoxie::bench::ScratchDir scratch;
  const std::filesystem::path folder = scratch / "chain";
  std::filesystem::create_directories(folder);
  const std::int64_t bars = WriteContracts(folder);
  const std::string one = scratch / "one.csv";
  {
    // The market the contracts are made of, as many of its bars, written the same way.
    brindlemoxie::app::GenerateSettings market = Product().bars;
    market.bars = bars;
    brindlemoxie::app::BarGenerator generator(market);
    std::string text(brindlemoxie::app::kBarCsvHeader);
    text.reserve(static_cast<std::size_t>(bars) * 56);
    for (std::int64_t i = 0; i < bars; ++i) {
      brindlemoxie::app::AppendBarRow(text, generator.Next(), generator.decimals());
    }
    std::ofstream(one, std::ios::binary) << text;
  }
  std::uintmax_t chainBytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    chainBytes += entry.file_size();
  }
  std::printf("%zu contracts, %lld bars, %.0f MB; one file of as many bars, %.0f MB\n", kContracts,
              static_cast<long long>(bars), static_cast<double>(chainBytes) / 1e6,
              static_cast<double>(std::filesystem::file_size(one)) / 1e6);

  brindlemoxie::app::ImportOptions options;
  options.exchangeName = "上海期货交易所";
  std::vector<double> read;
  std::vector<double> built;
  std::vector<double> ratios;
  std::size_t chartBars = 0;
  std::size_t rolls = 0;
  for (long round = 0; round < rounds; ++round) {
    double took[2] = {};
    for (int turn = 0; turn < 2; ++turn) {
      const int which = round % 2 == 0 ? turn : 1 - turn;
      std::string error;
      const auto start = std::chrono::steady_clock::now();
      bool ok = false;
      if (which == 0) {
        brindlemoxie::app::ImportedBars imported;
        ok = brindlemoxie::app::ImportBars(one, &imported, &error);
        took[0] = Seconds(start);
      } else {
        brindlemoxie::app::ChainFile file;
        brindlemoxie::app::Chain chain;
        std::vector<std::string> notes;
        ok = brindlemoxie::app::LoadChain((folder / "cu.toml").string(), options, &file, &chain,
                                          &notes, &error);
        took[1] = Seconds(start);
        chartBars = chain.bars.size();
        rolls = chain.rolls.size();
      }
      if (!ok) {
        std::fprintf(stderr, "chain_bench: %s\n", error.c_str());
        return 1;
      }
    }
    read.push_back(took[0]);
    built.push_back(took[1]);
    ratios.push_back(took[1] / took[0]);
  }
  std::printf("chart of %zu bars, %zu rolls\n", chartBars, rolls);
  std::printf("one file   min %.3f  median %.3f s\n", *std::min_element(read.begin(), read.end()),
              Median(read));
  std::printf("chain      min %.3f  median %.3f s\n", *std::min_element(built.begin(), built.end()),
              Median(built));
  std::printf("chain / one file  median of pairs %.3f, min %.3f, max %.3f  (target <= 1.5)\n",
              Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}

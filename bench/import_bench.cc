// The bar import: a CSV file of one-minute bars, as `brindlemoxie generate` writes it, read
// into bar records, once from the file, once from text already in memory; a file of ticks read
// and resampled into one-minute bars; and the prices of those bars read by from_chars and by
// the import's short decimals, to be compared in one run (`--benchmark_filter=BM_Prices
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true`).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/csv_lexer.h"
#include "app/data/bar_import.h"
#include "app/data/calendar.h"
#include "bench/bench_data.h"

namespace brindlemoxie::bench {
namespace {

void SetPerBar(benchmark::State& state) {
  const auto bars = static_cast<double>(state.iterations() * state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["ns_per_bar"] =
      benchmark::Counter(bars, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ImportFile(benchmark::State& state) {
  const ScratchDir dir;
  const std::string path = dir / "bars.csv";
  WriteMinuteBars(path, state.range(0));
  for (auto _ : state) {
    app::ImportedBars imported;
    std::string error;
    if (!app::ImportBars(path, &imported, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(imported.bars.data());
  }
  SetPerBar(state);
}
BENCHMARK(BM_ImportFile)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_ParseText(benchmark::State& state) {
  const std::string text = MinuteBarsCsv(state.range(0));
  for (auto _ : state) {
    app::ImportedBars imported;
    std::string error;
    if (!app::ParseBars(text, "bars.csv", &imported, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(imported.bars.data());
  }
  SetPerBar(state);
}
BENCHMARK(BM_ParseText)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Ticks as a trading platform exports them, a price and a size each, with milliseconds.
std::string TicksCsv(std::int64_t ticks) {
  std::string text = "DateTime,Price,Volume\n";
  text.reserve(static_cast<std::size_t>(ticks) * 40);
  std::int64_t millis = 0;
  std::int64_t cents = 300000;
  std::uint64_t state = 1;
  char row[64];
  for (std::int64_t i = 0; i < ticks; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    millis += static_cast<std::int64_t>(state >> 60) * 40;
    cents += static_cast<std::int64_t>(state >> 62 & 3) - 1;
    const std::int64_t day = millis / 86'400'000;
    const std::int64_t ms = millis % 86'400'000;
    const int length = std::snprintf(
        row, sizeof row, "%d %02d:%02d:%02d.%03d,%lld.%02lld,%d\n",
        app::DateOfDayNumber(app::DayNumber(20240102) + day), static_cast<int>(ms / 3'600'000),
        static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60),
        static_cast<int>(ms % 1000), static_cast<long long>(cents / 100),
        static_cast<long long>(cents % 100), static_cast<int>(state >> 61) + 1);
    text.append(row, static_cast<std::size_t>(length));
  }
  return text;
}

// Against BM_ImportFile at the same count in the same run: reading ticks and making one-minute
// bars of them should cost at most 1.5 times importing as many bars.
void BM_ResampleTicksFile(benchmark::State& state) {
  const ScratchDir dir;
  const std::string path = dir / "ticks.csv";
  std::ofstream(path, std::ios::binary) << TicksCsv(state.range(0));
  app::ImportOptions options;
  options.resample = "1m";
  for (auto _ : state) {
    app::ImportedBars imported;
    std::string error;
    if (!app::ReadBars(path, options, &imported, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(imported.bars.data());
  }
  SetPerBar(state);
}
BENCHMARK(BM_ResampleTicksFile)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// The open, high, low, close and volume fields of `bars` one-minute bars, views into `text`.
std::vector<std::string_view> PriceFields(const std::string& text) {
  std::vector<std::string_view> fields;
  std::vector<std::string_view> row;
  std::size_t pos = 0;
  app::NextLine(text, &pos);  // the header
  while (pos < text.size()) {
    app::SplitFields(app::NextLine(text, &pos), ',', &row);
    fields.insert(fields.end(), row.begin() + 2, row.end());
  }
  return fields;
}

template <bool kShortDecimals>
void ReadPrices(benchmark::State& state) {
  const std::string text = MinuteBarsCsv(state.range(0));
  const std::vector<std::string_view> fields = PriceFields(text);
  for (auto _ : state) {
    double sum = 0;
    for (const std::string_view field : fields) {
      double value = 0;
      if constexpr (kShortDecimals) {
        app::ReadNumber(field, &value);
      } else {
        std::from_chars(field.data(), field.data() + field.size(), value);
      }
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  const auto numbers = static_cast<double>(state.iterations()) * static_cast<double>(fields.size());
  state.counters["ns_per_number"] =
      benchmark::Counter(numbers, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PricesByFromChars(benchmark::State& state) { ReadPrices<false>(state); }
void BM_PricesByShortDecimals(benchmark::State& state) { ReadPrices<true>(state); }
BENCHMARK(BM_PricesByFromChars)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PricesByShortDecimals)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brindlemoxie::bench

BENCHMARK_MAIN();

// The bar import: a CSV file of one-minute bars, as `brindlemoxie generate` writes it, read
// into bar records. Once from the file, once from text already in memory.
#include <benchmark/benchmark.h>

#include <string>

#include "app/data/bar_import.h"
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
BENCHMARK(BM_ImportFile)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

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

}  // namespace
}  // namespace brindlemoxie::bench

BENCHMARK_MAIN();

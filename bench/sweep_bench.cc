// A sweep on one thread and on every core: the runs of the same grid over the same bars, so
// that the rates compare. A sweep keeps no outputs of its runs, so one thread's rate is the
// rate of a single run without outputs.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "app/research/sweep.h"
#include "bench/bench_data.h"

namespace brindlemoxie::bench {
namespace {

constexpr std::int64_t kBars = 100'000;

void BM_Sweep(benchmark::State& state) {
  const ScratchDir dir;
  app::SweepRequest request;
  request.dataPaths = {dir / "bars.csv"};
  request.outDir = dir / "out";
  request.modulePath = BRINDLEMOXIE_MODULE_PATH;
  request.host = QuietClock(request.host);
  request.jobs = state.range(0) > 0 ? static_cast<int>(state.range(0)) : app::AvailableCores();
  // The same grid whatever the threads, of lengths near the default: eight runs a core, as a
  // sweep has many runs for each thread (the first runs of a thread also fault in its memory).
  const int runs = 8 * app::AvailableCores();
  for (int i = 0; i < runs; ++i) request.grid.EntryLength.push_back(16 + i % 9);
  WriteMinuteBars(request.dataPaths.front(), kBars);
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (app::RunSweep(request, out, err) != app::ExitCode::kSuccess) {
      state.SkipWithError(err.str().c_str());
      break;
    }
  }
  const auto bars = static_cast<double>(state.iterations() * runs * kBars);
  state.counters["threads"] = request.jobs;
  state.counters["runs_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * runs), benchmark::Counter::kIsRate);
  state.counters["bars_per_second"] = benchmark::Counter(bars, benchmark::Counter::kIsRate);
}
// 0: one thread per core.
BENCHMARK(BM_Sweep)->ArgName("jobs")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brindlemoxie::bench

BENCHMARK_MAIN();

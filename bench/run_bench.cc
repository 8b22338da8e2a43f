// A whole `brindlemoxie run` with every output file, on one-minute bars that `brindlemoxie
// generate` would write: import, the module, the six files, the summary. The time is the
// wall time of all of it, per bar, into a new folder each time (replacing the files of an
// earlier run costs the file system their removal on top).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/jobs/run_command.h"
#include "bench/bench_data.h"

namespace brindlemoxie::bench {
namespace {

void BM_Run(benchmark::State& state) {
  const ScratchDir dir;
  app::RunRequest request;
  request.dataPath = dir / "bars.csv";
  request.outDir = dir / "out";
  request.setup.modulePath = BRINDLEMOXIE_MODULE_PATH;
  request.setup.host = QuietClock(request.setup.host);
  WriteMinuteBars(request.dataPath, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(request.outDir);
    state.ResumeTiming();
    std::ostringstream out;
    std::ostringstream err;
    if (const app::Status status = app::RunAndWrite(request, out, err); !status.ok()) {
      state.SkipWithError(status.message().c_str());
      break;
    }
  }
  const auto bars = static_cast<double>(state.iterations() * state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bars_per_second"] = benchmark::Counter(bars, benchmark::Counter::kIsRate);
  state.counters["ns_per_bar"] =
      benchmark::Counter(bars, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Run)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brindlemoxie::bench

BENCHMARK_MAIN();

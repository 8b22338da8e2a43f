// Execute over generated bars: the module's cost per bar, with a host that keeps nothing; and
// the plain loop of the same rules over the same bars and host, the yardstick beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "abi/qz_base_data.h"
#include "bench/execute_chart.h"
#include "bench/plain_rules.h"
#include "hostlib/host.h"

namespace {

using brindlemoxie::bench::ChartOnHost;
using brindlemoxie::bench::ExecuteFn;
using brindlemoxie::bench::RandomWalkBars;
using brindlemoxie::bench::StillClockConfig;

void CountBars(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // The rate is bars over elapsed time, and kInvert turns it into seconds a bar: 10 iterations of
  // 100,000 bars in 0.05 s give 5e-8, that is 50 ns.
  state.counters["ns_per_bar"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Execute(benchmark::State& state) {
  const ExecuteFn execute = brindlemoxie::bench::LoadExecute(BRINDLEMOXIE_MODULE_PATH);
  const std::vector<BarRecord> bars = RandomWalkBars(static_cast<std::size_t>(state.range(0)));
  const brindlemoxie::host::HostConfig config = StillClockConfig();
  for (auto _ : state) {
    // The chart copies all the bars and attaches a new host, so it is built off the clock; each
    // pass then starts from an untouched block.
    state.PauseTiming();
    ChartOnHost chart(bars, config);
    state.ResumeTiming();
    execute(chart.block());
    benchmark::DoNotOptimize(chart.block()->numericStore.data());
  }
  CountBars(state);
}
BENCHMARK(BM_Execute)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_PlainRules(benchmark::State& state) {
  // Filled once and reused by every pass, unlike the chart in BM_Execute; only the host is made
  // anew.
  std::vector<StreamRecord> streams(1);
  streams[0].bars = RandomWalkBars(static_cast<std::size_t>(state.range(0)));
  const brindlemoxie::host::HostConfig config = StillClockConfig();
  for (auto _ : state) {
    state.PauseTiming();
    // Declared before the host, which takes its address, so that it is destroyed after it.
    brindlemoxie::host::HostEvents discard;
    brindlemoxie::host::HostState host(config, &discard);
    state.ResumeTiming();
    brindlemoxie::bench::RunPlainRules(streams, {}, host);
    // Reading the position keeps the optimizer from discarding the loop's result.
    benchmark::DoNotOptimize(host.Position());
  }
  CountBars(state);
}
// Compare with BM_Execute at 1,000,000 bars, the one size both run.
BENCHMARK(BM_PlainRules)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Execute over generated bars: the module's cost per bar, with a host that keeps nothing; and
// the plain loop of the same rules over the same bars and host, the yardstick beside it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/plain_rules.h"
#include "hostlib/host.h"
#include "module/host/qz_base_data.h"

namespace {

using ExecuteFn = void (*)(CQZBaseData*);

ExecuteFn LoadExecute() {
  void* module = dlopen(BRINDLEMOXIE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", BRINDLEMOXIE_MODULE_PATH, dlerror());
    std::exit(1);
  }
  return reinterpret_cast<ExecuteFn>(dlsym(module, "Execute"));
}

// A random walk with trends, in whole price steps, on minute bars of one long day.
std::vector<BarRecord> MakeBars(std::size_t count) {
  std::mt19937_64 random(42);
  std::vector<BarRecord> bars(count);
  double price = 4000;
  double drift = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 500 == 0) drift = static_cast<double>(static_cast<int>(random() % 7) - 3) * 0.1;
    const double move = std::round(drift + static_cast<double>(static_cast<int>(random() % 9) - 4));
    BarRecord& bar = bars[i];
    bar.date = 20240102 + static_cast<std::int32_t>(i / 1440);
    bar.time = static_cast<std::int32_t>((i % 1440) / 60 * 10000 + (i % 60) * 100);
    bar.open = price;
    price += move;
    bar.close = price;
    bar.high = std::max(bar.open, bar.close) + static_cast<double>(random() % 3);
    bar.low = std::min(bar.open, bar.close) - static_cast<double>(random() % 3);
  }
  return bars;
}

brindlemoxie::host::HostConfig BenchConfig() {
  brindlemoxie::host::HostConfig config;
  config.instrument.priceScale = 1;
  config.clock = brindlemoxie::host::ClockMode::kFixed;
  config.fixedDate = 20000101;
  config.fixedTime = 120000;
  config.barType = 2;
  return config;
}

void CountBars(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["ns_per_bar"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Execute(benchmark::State& state) {
  const ExecuteFn execute = LoadExecute();
  const std::vector<BarRecord> bars = MakeBars(static_cast<std::size_t>(state.range(0)));
  const brindlemoxie::host::HostConfig config = BenchConfig();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<StreamRecord> streams(1);
    streams[0].bars = bars;
    CQZBaseData data;
    data.streams = &streams;
    brindlemoxie::host::HostEvents discard;
    brindlemoxie::host::HostState host(config, &discard);
    host.AttachTo(&data);
    state.ResumeTiming();
    execute(&data);
    benchmark::DoNotOptimize(data.numericStore.data());
  }
  CountBars(state);
}
BENCHMARK(BM_Execute)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_PlainRules(benchmark::State& state) {
  std::vector<StreamRecord> streams(1);
  streams[0].bars = MakeBars(static_cast<std::size_t>(state.range(0)));
  const brindlemoxie::host::HostConfig config = BenchConfig();
  for (auto _ : state) {
    state.PauseTiming();
    brindlemoxie::host::HostEvents discard;
    brindlemoxie::host::HostState host(config, &discard);
    state.ResumeTiming();
    brindlemoxie::bench::RunPlainRules(streams, {}, host);
    benchmark::DoNotOptimize(host.Position());
  }
  CountBars(state);
}
BENCHMARK(BM_PlainRules)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

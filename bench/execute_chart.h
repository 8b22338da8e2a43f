// What Execute's benchmarks share: the module loaded, bars of a random walk with trends in
// whole price steps on minute bars, and a chart of them on a host whose clock stands still.
#ifndef BRINDLEMOXIE_BENCH_EXECUTE_CHART_H_
#define BRINDLEMOXIE_BENCH_EXECUTE_CHART_H_

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "abi/qz_base_data.h"
#include "hostlib/host.h"

namespace brindlemoxie::bench {

using ExecuteFn = void (*)(CQZBaseData*);

// The export of the module at `path`; the process ends with a message when there is none.
inline ExecuteFn LoadExecute(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    std::exit(2);
  }
  const auto execute = reinterpret_cast<ExecuteFn>(dlsym(module, "Execute"));
  if (execute == nullptr) {
    std::fprintf(stderr, "%s has no Execute\n", path);
    std::exit(2);
  }
  return execute;
}

inline std::vector<BarRecord> RandomWalkBars(std::size_t count) {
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

inline host::HostConfig StillClockConfig() {
  host::HostConfig config;
  config.instrument.priceScale = 1;
  config.clock = host::ClockMode::kFixed;
  config.fixedDate = 20000101;
  config.fixedTime = 120000;
  config.barType = 2;
  return config;
}

// A chart of `bars` in a block of its own, with a host attached that keeps nothing: ready for
// one Execute over every bar.
class ChartOnHost {
 public:
  ChartOnHost(const std::vector<BarRecord>& bars, const host::HostConfig& config)
      : streams_(1), host_(config, &discard_) {
    streams_[0].bars = bars;
    data_.streams = &streams_;
    host_.AttachTo(&data_);
  }
  ChartOnHost(const ChartOnHost&) = delete;
  ChartOnHost& operator=(const ChartOnHost&) = delete;

  CQZBaseData* block() { return &data_; }
  std::vector<BarRecord>& bars() { return streams_[0].bars; }

 private:
  std::vector<StreamRecord> streams_;
  CQZBaseData data_;
  host::HostEvents discard_;
  host::HostState host_;
};

}  // namespace brindlemoxie::bench

#endif  // BRINDLEMOXIE_BENCH_EXECUTE_CHART_H_

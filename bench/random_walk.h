// The bars and the host that Execute's benchmarks run over: a random walk with trends, in
// whole price steps, on minute bars, and a host whose clock stands still.
#ifndef BRINDLEMOXIE_BENCH_RANDOM_WALK_H_
#define BRINDLEMOXIE_BENCH_RANDOM_WALK_H_

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "hostlib/host.h"
#include "module/host/qz_base_data.h"

namespace brindlemoxie::bench {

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

}  // namespace brindlemoxie::bench

#endif  // BRINDLEMOXIE_BENCH_RANDOM_WALK_H_

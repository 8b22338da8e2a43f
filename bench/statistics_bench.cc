// The statistics against the run they describe, and Monte Carlo on every core.
//
// 1. A run of 10^6 one-minute bars (the module over the bars, its events recorded), and the
//    statistics of that run: the accumulator fed the same events and every figure taken. Both
//    are measured in turns, REPS times; the ratio of their medians is the cost of the
//    statistics against the run (target: at most 5%).
// 2. 10,000 Monte Carlo paths of 1,000 trades on every core (target: under a second), beside
//    the same on one thread.
//
//   statistics_bench [REPS]     (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "abi/system_series.h"
#include "app/data/bar_import.h"
#include "app/run/backtest.h"
#include "app/run/module_loader.h"
#include "app/run/montecarlo.h"
#include "app/run/stats.h"
#include "bench/bench_data.h"

namespace brindlemoxie::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Main(int reps) {
  app::ImportedBars imported;
  std::string error;
  if (!app::ParseBars(MinuteBarsCsv(1'000'000), "bars", &imported, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::unique_ptr<app::Module> module = app::Module::Load(BRINDLEMOXIE_MODULE_PATH, &error);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  app::RunSettings settings;
  settings.host = QuietClock(settings.host);
  settings.host.barType = 2;

  std::vector<double> runs, statistics;
  double checksum = 0;
  for (int rep = 0; rep < reps; ++rep) {
    host::RecordingEvents events;
    events.equity.reserve(imported.bars.size());
    auto started = Clock::now();
    app::Backtest backtest(*module, imported.bars, settings, &events);
    backtest.Run();
    runs.push_back(Seconds(started));

    started = Clock::now();
    app::StatsAccumulator stats(settings.host.initialCapital);
    stats.SetCalendar(&backtest.chart().bars(), &imported.tradingDays);
    stats.SetInstrument(settings.host.instrument.contractUnit,
                        settings.host.instrument.bigPointValue);
    std::size_t order = 0, trade = 0;
    for (const host::EquityRecord& equity : events.equity) {
      for (; order < events.orders.size() && events.orders[order].bar <= equity.bar; ++order) {
        stats.AddOrder(events.orders[order]);
      }
      for (; trade < events.trades.size() && events.trades[trade].exitBar <= equity.bar; ++trade) {
        stats.AddTrade(events.trades[trade]);
      }
      stats.AddEquity(equity);
    }
    const app::RunFigures figures =
        stats.Figures({}, FindBoolSeries(backtest.chart().block(), kPreBreakoutFailureSeries.key));
    statistics.push_back(Seconds(started));
    checksum += figures.performance.sharpe.value_or(0) + static_cast<double>(figures.trades.count);
  }
  const double run = Median(runs), stats = Median(statistics);
  std::printf("run of 1000000 one-minute bars   %8.3f s (median of %d)\n", run, reps);
  std::printf("its statistics                   %8.3f s\n", stats);
  std::printf("statistics / run                 %8.2f%%  (target <= 5%%)\n", stats / run * 100);

  std::vector<double> profits(1000);
  app::Xoshiro256 draws(3);
  for (double& profit : profits) {
    profit = static_cast<double>(draws.Below(200001)) - 95000;
  }
  for (const unsigned threads : {0u, 1u}) {
    std::vector<double> times;
    for (int rep = 0; rep < reps; ++rep) {
      app::MonteCarloSettings mc;
      mc.paths = 10'000;
      mc.seed = static_cast<std::uint64_t>(rep);
      mc.threads = threads;
      const auto started = Clock::now();
      const std::vector<app::MonteCarloPath> paths = app::RunMonteCarlo(1e7, profits, mc);
      const app::MonteCarloSummary summary = app::Summarise(paths, 0.3);
      times.push_back(Seconds(started));
      checksum += summary.finalEquity.p50;
    }
    std::printf("Monte Carlo 10000 x 1000 trades, %s %8.3f s%s\n",
                threads == 0 ? "every core" : "one thread", Median(times),
                threads == 0 ? "  (target < 1 s)" : "");
  }
  std::printf("(checksum %g)\n", checksum);
  return 0;
}

}  // namespace
}  // namespace brindlemoxie::bench

int main(int argc, char** argv) {
  return brindlemoxie::bench::Main(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5);
}

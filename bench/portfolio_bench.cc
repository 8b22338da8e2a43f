// A portfolio of 20 charts of one-minute bars on one account against the 20 runs of the same
// charts one after another, each with every output file, timed in the same iteration so that
// the ratio holds however loaded the machine is. The charts share one account, so the
// portfolio's timeline runs on one thread, bar by bar; import and outputs may use the others.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/jobs/portfolio_command.h"
#include "app/jobs/run_command.h"
#include "bench/bench_data.h"

namespace brindlemoxie::bench {
namespace {

constexpr int kCharts = 20;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_PortfolioAgainstRuns(benchmark::State& state) {
  const ScratchDir dir;
  std::string portfolio = "clock = \"2000-01-01 23:30:00\"\n";
  for (int k = 0; k < kCharts; ++k) {
    const std::string name = "c" + std::to_string(k);
    WriteMinuteBars(dir / (name + ".csv"), state.range(0), static_cast<std::uint64_t>(k + 1));
    portfolio += "[[chart]]\nname = \"" + name + "\"\ndata = \"" + name + ".csv\"\n";
  }
  std::ofstream(dir / "p.toml") << portfolio;
  app::PortfolioRequest request;
  request.portfolioPath = dir / "p.toml";
  request.outDir = dir / "portfolio";
  request.modulePath = BRINDLEMOXIE_MODULE_PATH;
  double runs = 0;
  double together = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(dir / "runs");
    std::filesystem::remove_all(request.outDir);
    std::ostringstream out;
    std::ostringstream err;
    auto started = std::chrono::steady_clock::now();
    for (int k = 0; k < kCharts; ++k) {
      app::RunRequest run;
      run.dataPath = dir / ("c" + std::to_string(k) + ".csv");
      run.outDir = dir / ("runs/c" + std::to_string(k));
      run.setup.modulePath = BRINDLEMOXIE_MODULE_PATH;
      run.setup.host = QuietClock(run.setup.host);
      if (const app::Status status = app::RunAndWrite(run, out, err); !status.ok()) {
        state.SkipWithError(status.message().c_str());
        return;
      }
    }
    runs += Seconds(started);
    started = std::chrono::steady_clock::now();
    if (const app::Status status = app::RunPortfolioAndWrite(request, out, err); !status.ok()) {
      state.SkipWithError(status.message().c_str());
      return;
    }
    together += Seconds(started);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["runs_s"] = runs / iterations;
  state.counters["portfolio_s"] = together / iterations;
  state.counters["ratio"] = together / runs;
}
BENCHMARK(BM_PortfolioAgainstRuns)
    ->Arg(100'000)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace brindlemoxie::bench

BENCHMARK_MAIN();

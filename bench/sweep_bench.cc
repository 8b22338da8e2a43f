// A sweep on one thread and on every core: the runs of the same grid over the same bars, so
// that the rates compare. A sweep keeps no outputs of its runs, so one thread's rate is the
// rate of a single run without outputs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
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
  request.setup.modulePath = BRINDLEMOXIE_MODULE_PATH;
  request.setup.host = QuietClock(request.setup.host);
  request.jobs = state.range(0) > 0 ? static_cast<int>(state.range(0)) : app::AvailableCores();
  // The same grid whatever the threads, of lengths near the default: eight runs a core, as a
  // sweep has many runs for each thread (the first runs of a thread also fault in its memory).
  const int runs = 8 * app::AvailableCores();
  for (int i = 0; i < runs; ++i) request.grid.EntryLength.push_back(16 + i % 9);
  WriteMinuteBars(request.dataPaths.front(), kBars);
  for (auto _ : state) {
    std::ostringstream notes;
    app::SweepResult result;
    if (const app::Status status = app::RunSweep(request, notes, &result); !status.ok()) {
      state.SkipWithError(status.message().c_str());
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

// The rate, in runs a second, that the command `brindlemoxie sweep` prints for its runs, the
// start of the processes and the import left out; started by `launcher` when one is given.
double CommandRunsPerSecond(const std::string& launcher, const std::string& args) {
  std::string command = launcher;
  command.append(" '" BRINDLEMOXIE_COMMAND_PATH "' sweep ").append(args);
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (pipe == nullptr) return 0;
  char line[4096];
  double seconds = 0;
  double rate = 0;
  while (fgets(line, sizeof line, pipe.get()) != nullptr) {
    (void)std::sscanf(line, "  time %lf s, %lf runs/s", &seconds, &rate);
  }
  return rate;
}

// Three processes of five threads, as on one 15-core machine, beside one process of one
// thread, over the same runs: 8 for each of the 15 threads, of lengths near the default. The
// ratio of the two rates is the speed-up; both come from the same run, so other load skews
// them alike, if not evenly.
void BM_SweepThreeProcessesOfFive(benchmark::State& state) {
  const ScratchDir dir;
  WriteMinuteBars(dir / "bars.csv", kBars);
  std::string lengths;
  for (int i = 0; i < 8 * 15; ++i) {
    if (i > 0) lengths.push_back(',');
    lengths.append(std::to_string(16 + i % 9));
  }
  std::string args;
  for (const std::string& word : std::initializer_list<std::string>{
           "'", dir / "bars.csv", "' --out '", dir / "out",
           "' --force --clock '2000-01-01 23:30:00' --entry-length "}) {
    args.append(word);
  }
  args.append(lengths);
  // As root OpenMPI wants leave; unbound, each process may use every core.
  const std::string mpirun =
      "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 '" BRINDLEMOXIE_MPIEXEC
      "' -n 3 --oversubscribe --bind-to none";
  double one = 0;
  double shared = 0;
  for (auto _ : state) {
    one = CommandRunsPerSecond("", args + " --jobs 1");
    shared = CommandRunsPerSecond(mpirun, args + " --jobs 5");
    if (one <= 0 || shared <= 0) {
      state.SkipWithError("a sweep failed or printed no rate");
      break;
    }
  }
  state.counters["one_thread_runs_per_s"] = one;
  state.counters["three_by_five_runs_per_s"] = shared;
  state.counters["speedup"] = shared / one;
  state.counters["target"] = 0.8 * 15;
}
BENCHMARK(BM_SweepThreeProcessesOfFive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace brindlemoxie::bench

BENCHMARK_MAIN();

// Two builds of the module in one process, over the same bars, in alternation: the ratio of
// their times a bar is taken pair by pair, seconds apart, so that it holds when the machine's
// speed moves between whole benchmark runs. Both builds run against the same host library.
//
//   compare_modules OLD_MODULE NEW_MODULE [ROUNDS [BARS [CHUNK]]]    (defaults 30, 100000, all)
//
// With CHUNK the bars are handed over that many at a time, one Execute for each, as a host
// calls the module on a live chart.
// Load the same file twice under two names to see the spread of a ratio of 1.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "abi/qz_base_data.h"
#include "bench/execute_chart.h"
#include "hostlib/host.h"

namespace {

long Count(const char* text, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1) {
    std::fprintf(stderr, "compare_modules: %s must be a whole number above 0, not \"%s\"\n", what,
                 text);
    std::exit(2);
  }
  return value;
}

// Nanoseconds a bar of Execute over `bars`, with a fresh block and host: one call over them
// all, or one call for every `chunk` bars added to the chart.
double TimeOne(brindlemoxie::bench::ExecuteFn execute, const std::vector<BarRecord>& bars,
               const brindlemoxie::host::HostConfig& config, std::size_t chunk) {
  brindlemoxie::bench::ChartOnHost chart(chunk == 0 ? bars : std::vector<BarRecord>{}, config);
  std::vector<BarRecord>& stream = chart.bars();
  if (chunk > 0) stream.reserve(bars.size());
  const auto start = std::chrono::steady_clock::now();
  if (chunk == 0) {
    execute(chart.block());
  } else {
    for (std::size_t first = 0; first < bars.size(); first += chunk) {
      const std::size_t last = std::min(first + chunk, bars.size());
      stream.insert(stream.end(), bars.begin() + static_cast<std::ptrdiff_t>(first),
                    bars.begin() + static_cast<std::ptrdiff_t>(last));
      chart.block()->currentBar = static_cast<std::int32_t>(first);
      execute(chart.block());
    }
  }
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / static_cast<double>(bars.size());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    std::fprintf(stderr, "usage: compare_modules OLD_MODULE NEW_MODULE [ROUNDS [BARS [CHUNK]]]\n");
    return 2;
  }
  // A name without a folder would send the loader to the system's library path.
  const std::string paths[2] = {std::filesystem::absolute(argv[1]).string(),
                                std::filesystem::absolute(argv[2]).string()};
  const brindlemoxie::bench::ExecuteFn modules[2] = {
      brindlemoxie::bench::LoadExecute(paths[0].c_str()),
      brindlemoxie::bench::LoadExecute(paths[1].c_str())};
  const long rounds = argc > 3 ? Count(argv[3], "ROUNDS") : 30;
  const long bars = argc > 4 ? Count(argv[4], "BARS") : 100000;
  const long chunk = argc > 5 ? Count(argv[5], "CHUNK") : 0;
  const std::vector<BarRecord> chart =
      brindlemoxie::bench::RandomWalkBars(static_cast<std::size_t>(bars));
  const brindlemoxie::host::HostConfig config = brindlemoxie::bench::StillClockConfig();

  std::vector<double> times[2];
  std::vector<double> ratios;
  for (long round = 0; round < rounds; ++round) {
    double took[2];
    // Each goes first in every other round, so that neither always follows the other.
    for (int turn = 0; turn < 2; ++turn) {
      const int which = round % 2 == 0 ? turn : 1 - turn;
      took[which] = TimeOne(modules[which], chart, config, static_cast<std::size_t>(chunk));
    }
    times[0].push_back(took[0]);
    times[1].push_back(took[1]);
    ratios.push_back(took[1] / took[0]);
  }
  const long faster = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r < 1; });
  std::printf("old  min %.0f  median %.0f ns a bar\n",
              *std::min_element(times[0].begin(), times[0].end()), Median(times[0]));
  std::printf("new  min %.0f  median %.0f ns a bar\n",
              *std::min_element(times[1].begin(), times[1].end()), Median(times[1]));
  std::printf("new / old  median of pairs %.4f, min %.4f, max %.4f; new faster in %ld of %ld\n",
              Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()), faster, rounds);
  return 0;
}

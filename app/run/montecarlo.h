// Monte Carlo of a finished run: how much of its result is luck. Each path redraws the run's
// closed trades, or blocks of its daily returns, with replacement, and is judged by its final
// equity, its maximum drawdown and its longest drawdown.
//
// Path k draws from a generator of its own, seeded by the seed and k, so that the paths are the
// same bytes whatever the number of threads, on every system. docs/statistics.md writes down
// the generator and how a draw becomes an index; no standard library distribution is used, as
// those differ between library versions.
#ifndef BRINDLEMOXIE_APP_RUN_MONTECARLO_H_
#define BRINDLEMOXIE_APP_RUN_MONTECARLO_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brindlemoxie::app {

// SplitMix64: seeds the paths' generators.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t state) : state_(state) {}
  std::uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    return Mix(state_);
  }
  // The finaliser: the output of the state that Next has just reached.
  static std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// xoshiro256**: the draws of one path.
class Xoshiro256 {
 public:
  // The four words of the state are the first four outputs of SplitMix64(seed).
  explicit Xoshiro256(std::uint64_t seed);
  // The state itself. REQUIRES: not all zero.
  Xoshiro256(std::uint64_t s0, std::uint64_t s1, std::uint64_t s2, std::uint64_t s3)
      : s_{s0, s1, s2, s3} {}
  // Path `path`'s generator: seeded with output `path` (from 0) of SplitMix64(seed).
  static Xoshiro256 ForPath(std::uint64_t seed, std::uint64_t path);

  std::uint64_t Next();
  // A draw uniform over [0, n): Next() mod n, where the draws below 2^64 mod n are thrown away
  // and drawn again, so that no index is more likely than another. REQUIRES: n > 0.
  std::uint64_t Below(std::uint64_t n);

 private:
  std::uint64_t s_[4];
};

enum class MonteCarloMethod { kTrades, kDays };

struct MonteCarloSettings {
  MonteCarloMethod method = MonteCarloMethod::kTrades;
  std::uint64_t paths = 1000;
  std::uint64_t seed = 1;
  std::size_t block = 20;      // days a block, for kDays
  double drawdownLevel = 0.3;  // the user's level of the drawdown shares, a fraction
  unsigned threads = 0;        // 0: one a core
};

struct MonteCarloPath {
  double finalEquity = 0;
  std::optional<double> maxDrawdown;  // (peak - E) / peak at its deepest; empty when a peak is 0
  std::int64_t longestDrawdown = 0;   // steps (trades or days) from a peak to its recovery
};

// The 5th, 25th, 50th, 75th and 95th percentiles, nearest rank on the sorted values: the value
// of rank ceil(p x P / 100), at least 1.
struct Percentiles {
  double p5 = 0, p25 = 0, p50 = 0, p75 = 0, p95 = 0;
};
inline constexpr int kPercentiles[] = {5, 25, 50, 75, 95};

// The value of nearest rank for `percent` among `sorted` (ascending). REQUIRES: not empty.
double NearestRank(std::span<const double> sorted, int percent);

struct MonteCarloSummary {
  std::uint64_t paths = 0;
  Percentiles finalEquity;
  std::optional<Percentiles> maxDrawdown;  // empty when a path has none
  Percentiles longestDrawdown;
  // Shares of the paths whose maximum drawdown reaches 25%, 50% and the user's level.
  double reaching25 = 0;
  double reaching50 = 0;
  double reachingLevel = 0;
};

// Runs the paths over `steps`: the closed trades' profits (kTrades), added in the drawn order
// to `initialEquity`, or the daily returns (kDays), compounded on it. REQUIRES: steps not empty,
// settings.paths > 0 and, for kDays, settings.block > 0.
std::vector<MonteCarloPath> RunMonteCarlo(double initialEquity, std::span<const double> steps,
                                          const MonteCarloSettings& settings);

// The run's own path: its steps in their own order.
MonteCarloPath OwnPath(double initialEquity, std::span<const double> steps,
                       MonteCarloMethod method);

MonteCarloSummary Summarise(std::span<const MonteCarloPath> paths, double drawdownLevel);

// How much of the paths the fan shows.
struct FanShape {
  std::uint64_t paths = 10000;  // the first paths (all, when there are fewer)
  std::size_t points = 200;     // steps the percentiles are taken at, at most
  std::size_t samples = 20;     // the first paths drawn whole
};

// The spread of the paths' equity step by step: at step 0 (the initial equity) and at about
// `points` steps up to the last, evenly, the percentiles of the first `paths` paths' equity
// there, those of the first `samples` paths themselves, and the run's own. The same paths as
// RunMonteCarlo's, to the bit.
struct MonteCarloFan {
  std::uint64_t paths = 0;
  std::vector<std::size_t> steps;            // step numbers, 0 first, rising
  std::vector<Percentiles> bands;            // at each of `steps`
  std::vector<std::vector<double>> samples;  // [path][point]
  std::vector<double> own;                   // at each of `steps`
};

// REQUIRES: as RunMonteCarlo.
MonteCarloFan FanOf(double initialEquity, std::span<const double> steps,
                    const MonteCarloSettings& settings, const FanShape& shape = {});

// montecarlo.csv: path,final_equity,max_drawdown,longest_drawdown, a row a path.
std::string MonteCarloCsv(std::span<const MonteCarloPath> paths);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_MONTECARLO_H_

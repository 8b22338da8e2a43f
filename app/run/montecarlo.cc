/*
 * Redraws a run's steps into random equity paths and condenses them into figures, percentile bands
 * and CSV rows. RunMonteCarlo and FanOf both give path k a generator made from the seed and k and
 * walk it with WalkPath, so the fan shows the same paths as the figures. Threads share no
 * generator and write to separate slots, which is why no lock is needed. PathTracker reduces a
 * walk to its drawdowns, and Summarise sorts those results into percentiles and shares.
 */
#include "app/run/montecarlo.h"

#include <algorithm>
#include <thread>

#include "app/base/side_by_side.h"
#include "app/base/text_format.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

// REQUIRES: 0 < k < 64, since a shift by 64 is undefined.
std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Follows one path's equity: its deepest fall below the running peak (the initial equity a
// peak) and its longest stretch below a peak, in steps, to the recovery or the end.
class PathTracker {
 public:
  explicit PathTracker(double initialEquity) : peak_(initialEquity) {}

  void Add(double equity) {
    ++step_;
    // Equalling the peak is a recovery, and the recovering step counts: a peak at step 2 regained
    // at step 5 is a stretch of 3.
    if (equity >= peak_) {
      if (under_) Consider(step_);
      under_ = false;
      peak_ = equity;
      peakAt_ = step_;
      return;
    }
    under_ = true;
    // No fraction can be taken of a peak of 0. The flag stays set, so the path ends without a
    // maximum drawdown even if later peaks are positive.
    if (peak_ == 0) {
      peakless_ = true;
    } else {
      // From 100 through 110, 99 and 105 the deepest fall is (110 - 99) / 110 = 0.1, and the
      // stretch still open at the end is 3 - 1 = 2 steps.
      const double fall = (peak_ - equity) / peak_;
      if (fall > deepest_) deepest_ = fall;
    }
  }

  MonteCarloPath Finish(double equity) {
    if (under_) Consider(step_);
    MonteCarloPath path;
    path.finalEquity = equity;
    if (!peakless_) path.maxDrawdown = deepest_;
    path.longestDrawdown = longest_;
    return path;
  }

 private:
  void Consider(std::int64_t end) { longest_ = std::max(longest_, end - peakAt_); }

  double peak_;
  std::int64_t step_ = 0;
  std::int64_t peakAt_ = 0;
  bool under_ = false;
  bool peakless_ = false;
  double deepest_ = 0;
  std::int64_t longest_ = 0;
};

// Walks one path, calling `visit(equity)` after each of its steps: the drawn trades added in
// order, or the drawn blocks of days compounded, the last block cut to the run's length.
template <typename Visit>
double WalkPath(double initialEquity, std::span<const double> steps,
                const MonteCarloSettings& settings, Xoshiro256& draws, Visit&& visit) {
  const std::size_t n = steps.size();
  double equity = initialEquity;
  if (settings.method == MonteCarloMethod::kTrades) {
    for (std::size_t i = 0; i < n; ++i) {
      equity += steps[static_cast<std::size_t>(draws.Below(n))];
      visit(equity);
    }
    return equity;
  }
  // A block longer than the run becomes the whole run; its only possible start is then 0, and the
  // path repeats the run's own order.
  const std::size_t length = std::min(settings.block, n);
  std::size_t done = 0;
  while (done < n) {
    // The last start is n - length, so a block neither wraps nor reads past the end: 250 days in
    // blocks of 20 have the starts 0 to 230.
    const auto start = static_cast<std::size_t>(draws.Below(n - length + 1));
    // Those 250 days take 12 full blocks and the first 10 days of a thirteenth.
    for (std::size_t j = 0; j < length && done < n; ++j, ++done) {
      equity = equity * (1 + steps[start + j]);
      visit(equity);
    }
  }
  return equity;
}

// The steps at which the fan is taken: about `points` of them, evenly, the last step among
// them, each once.
std::vector<std::size_t> FanSteps(std::size_t n, std::size_t points) {
  std::vector<std::size_t> at = {0};
  const std::size_t count = std::min(n, points);
  // Rounds j * n / count up: n = 10 and 4 points give 0, 3, 5, 8, 10. As count is at most n, the
  // steps rise strictly, which FanOf relies on.
  for (std::size_t j = 1; j <= count; ++j) at.push_back((j * n + count - 1) / count);
  return at;
}

// Takes a copy because sorting reorders it. REQUIRES: not empty, for NearestRank.
Percentiles PercentilesOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {NearestRank(values, 5), NearestRank(values, 25), NearestRank(values, 50),
          NearestRank(values, 75), NearestRank(values, 95)};
}

}  // namespace

Xoshiro256::Xoshiro256(std::uint64_t seed) {
  SplitMix64 seeder(seed);
  // Mix maps different states to different outputs, so at most one of the four words is zero and
  // the state is never all zero, from which the generator could not move.
  for (std::uint64_t& word : s_) word = seeder.Next();
}

// Uses path + 1 because SplitMix64::Next adds its increment before mixing. The unsigned sum wraps
// just as repeated additions would.
Xoshiro256 Xoshiro256::ForPath(std::uint64_t seed, std::uint64_t path) {
  // Output `path` of SplitMix64(seed), reached without walking the outputs before it.
  return Xoshiro256(SplitMix64::Mix(seed + (path + 1) * 0x9E3779B97F4A7C15ULL));
}

std::uint64_t Xoshiro256::Next() {
  // The result and t both come from the old s_[1], so they must be taken before the exclusive-ors,
  // whose order matters too.
  const std::uint64_t result = RotateLeft(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = RotateLeft(s_[3], 45);
  return result;
}

std::uint64_t Xoshiro256::Below(std::uint64_t n) {
  // Unsigned 0 - n is 2^64 - n, which has the same remainder. For n = 10 the threshold is 6: the
  // draws 0 to 5 are refused, and the number left is a multiple of 10.
  const std::uint64_t threshold = (0 - n) % n;  // 2^64 mod n
  while (true) {
    const std::uint64_t x = Next();
    if (x >= threshold) return x % n;
  }
}

double NearestRank(std::span<const double> sorted, int percent) {
  const std::uint64_t count = sorted.size();
  // Adding 99 rounds up in whole numbers: 25 percent of 10 values gives 349 / 100 = 3, the third
  // smallest.
  std::uint64_t rank = (static_cast<std::uint64_t>(percent) * count + 99) / 100;
  if (rank < 1) rank = 1;
  return sorted[static_cast<std::size_t>(rank - 1)];
}

std::vector<MonteCarloPath> RunMonteCarlo(double initialEquity, std::span<const double> steps,
                                          const MonteCarloSettings& settings) {
  // Sized beforehand, so that each thread fills its own elements and nothing is reallocated.
  std::vector<MonteCarloPath> paths(static_cast<std::size_t>(settings.paths));
  unsigned threads = settings.threads;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::min<std::size_t>(threads, paths.size());
  SideBySide(parts, [&](std::size_t part) {
    // Neighbouring parts share a bound, so no path is missed or run twice: 10 paths in 3 parts
    // split at 0, 3, 6 and 10.
    const std::size_t begin = paths.size() * part / parts;
    const std::size_t end = paths.size() * (part + 1) / parts;
    for (std::size_t k = begin; k < end; ++k) {
      Xoshiro256 draws = Xoshiro256::ForPath(settings.seed, k);
      PathTracker tracker(initialEquity);
      const double equity =
          WalkPath(initialEquity, steps, settings, draws, [&tracker](double e) { tracker.Add(e); });
      paths[k] = tracker.Finish(equity);
    }
  });
  return paths;
}

MonteCarloPath OwnPath(double initialEquity, std::span<const double> steps,
                       MonteCarloMethod method) {
  PathTracker tracker(initialEquity);
  double equity = initialEquity;
  for (const double step : steps) {
    // The same arithmetic as WalkPath, without draws; a change to one belongs in the other and in
    // FanOf.
    equity = method == MonteCarloMethod::kTrades ? equity + step : equity * (1 + step);
    tracker.Add(equity);
  }
  return tracker.Finish(equity);
}

MonteCarloFan FanOf(double initialEquity, std::span<const double> steps,
                    const MonteCarloSettings& settings, const FanShape& shape) {
  MonteCarloFan fan;
  fan.steps = FanSteps(steps.size(), shape.points);
  const std::size_t count = static_cast<std::size_t>(std::min(settings.paths, shape.paths));
  fan.paths = count;
  // [path][point]: each path's equity at the fan's steps.
  std::vector<std::vector<double>> equity(count, std::vector<double>(fan.steps.size()));
  unsigned threads = settings.threads;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // At least one part even when no paths are asked for, as the bounds below divide by it.
  const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, count));
  SideBySide(parts, [&](std::size_t part) {
    for (std::size_t k = count * part / parts; k < count * (part + 1) / parts; ++k) {
      Xoshiro256 draws = Xoshiro256::ForPath(settings.seed, k);
      std::vector<double>& row = equity[k];
      // WalkPath visits only after a step, so the initial equity is stored here.
      row[0] = initialEquity;
      std::size_t step = 0;
      std::size_t point = 1;
      WalkPath(initialEquity, steps, settings, draws, [&](double e) {
        ++step;
        // The fan's steps rise, so one cursor finds them all; the last is the end of the run,
        // which fills the row.
        if (point < fan.steps.size() && fan.steps[point] == step) row[point++] = e;
      });
    }
  });
  std::vector<double> column(count);
  // Without paths a column has no values to rank, and the bands stay empty.
  for (std::size_t j = 0; j < fan.steps.size() && count > 0; ++j) {
    for (std::size_t k = 0; k < count; ++k) column[k] = equity[k][j];
    fan.bands.push_back(PercentilesOf(column));
  }
  // Comes after the bands, because moving a row out empties it.
  for (std::size_t k = 0; k < std::min(count, shape.samples); ++k) {
    fan.samples.push_back(std::move(equity[k]));
  }
  double own = initialEquity;
  fan.own.push_back(own);
  for (std::size_t i = 0, point = 1; i < steps.size(); ++i) {
    own = settings.method == MonteCarloMethod::kTrades ? own + steps[i] : own * (1 + steps[i]);
    // i counts from 0 but the fan's steps from 1, step 0 being the initial equity.
    if (point < fan.steps.size() && fan.steps[point] == i + 1) {
      fan.own.push_back(own);
      ++point;
    }
  }
  return fan;
}

MonteCarloSummary Summarise(std::span<const MonteCarloPath> paths, double drawdownLevel) {
  MonteCarloSummary summary;
  summary.paths = paths.size();
  std::vector<double> finals, drawdowns, longest;
  std::uint64_t reaching25 = 0, reaching50 = 0, reachingLevel = 0;
  bool everyDrawdown = true;
  for (const MonteCarloPath& path : paths) {
    finals.push_back(path.finalEquity);
    longest.push_back(static_cast<double>(path.longestDrawdown));
    if (!path.maxDrawdown) {
      // One path without a drawdown leaves the whole summary without drawdown percentiles. Its
      // other figures still count, and it stays in the divisor of the shares.
      everyDrawdown = false;
      continue;
    }
    drawdowns.push_back(*path.maxDrawdown);
    if (*path.maxDrawdown >= 0.25) ++reaching25;
    if (*path.maxDrawdown >= 0.5) ++reaching50;
    if (*path.maxDrawdown >= drawdownLevel) ++reachingLevel;
  }
  // Returns the zeros before anything is ranked or divided by the number of paths.
  if (paths.empty()) return summary;
  summary.finalEquity = PercentilesOf(std::move(finals));
  summary.longestDrawdown = PercentilesOf(std::move(longest));
  if (everyDrawdown) summary.maxDrawdown = PercentilesOf(std::move(drawdowns));
  const double count = static_cast<double>(paths.size());
  summary.reaching25 = static_cast<double>(reaching25) / count;
  summary.reaching50 = static_cast<double>(reaching50) / count;
  summary.reachingLevel = static_cast<double>(reachingLevel) / count;
  return summary;
}

std::string MonteCarloCsv(std::span<const MonteCarloPath> paths) {
  std::string out = "path,final_equity,max_drawdown,longest_drawdown\n";
  for (std::size_t k = 0; k < paths.size(); ++k) {
    // The row's number is the k that seeded the path, so Xoshiro256::ForPath can draw it again.
    AppendInt(out, static_cast<std::int64_t>(k));
    out.push_back(',');
    host::AppendNumber(out, paths[k].finalEquity);
    out.push_back(',');
    // A missing drawdown is an empty field between its commas, which keeps the row at four
    // columns.
    if (paths[k].maxDrawdown) host::AppendNumber(out, *paths[k].maxDrawdown);
    out.push_back(',');
    AppendInt(out, paths[k].longestDrawdown);
    out.push_back('\n');
  }
  return out;
}

}  // namespace brindlemoxie::app

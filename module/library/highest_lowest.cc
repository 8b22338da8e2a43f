#include "module/library/highest_lowest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "module/host/facade.h"
#include "module/host/history.h"
#include "module/library/compare.h"
#include "module/series/known_keys.h"
#include "module/series/slot_table.h"

namespace brindlemoxie {
namespace {

// How many bars before the current one a full scan visits: (Length - 1) + 0.5 truncated
// toward zero. A bound that is not a number or does not fit 32 bits scans nothing.
std::int32_t ScanBound(double Length) {
  const double bound = (Length - 1.0) + 0.5;
  if (!(bound > -2147483649.0 && bound < 2147483648.0)) return 0;
  return static_cast<std::int32_t>(bound);
}

// Whether `candidate` takes the place of `best`: strictly beyond it by the tolerance, so that
// among equal values the more recent bar keeps its place.
bool Displaces(bool IsHigh, double candidate, double best) {
  return IsHigh ? IsGreater(candidate, best) : IsLess(candidate, best);
}

double Extreme(CSysFuncBase* funcs, const SeriesKey& key, const NumericSeries& Price, double Length,
               bool IsHigh, KeyLiteral argumentLiteral, KeyLiteral coreLiteral) {
  const double p = Price[0];
  const SeriesKey argumentKey(key, argumentLiteral);
  const SeriesKey coreKey(key, coreLiteral);
  const NumericSeries argument(p, argumentKey, funcs->BaseData(), false);
  double age = 0;
  return RollingExtremeFC(funcs, coreKey, argument, Length, IsHigh, &age);
}

// The window's extreme and the bars since its most recent bar, without the chain of dependent
// comparisons, where that gives the chain's answer: when every finite value equals the exact
// extreme or lies at least twice the tolerance short of it, the chain lands on the exact
// extreme's most recent bar and nothing displaces it from there. False, and nothing found,
// where the values are closer than that, the extreme is not finite, or a value is NaN.
bool ClearExtreme(std::span<const double> window, bool IsHigh, double* best, std::int32_t* age) {
  constexpr double kApart = 2.0 * kTolerance;
  const double sign = IsHigh ? 1.0 : -1.0;
  double extreme[4] = {sign * window[0], sign * window[0], sign * window[0], sign * window[0]};
  const std::size_t size = window.size();
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    for (std::size_t j = 0; j < 4; ++j) {
      const double v = sign * window[i + j];
      extreme[j] = v > extreme[j] ? v : extreme[j];
    }
  }
  for (; i < size; ++i) {
    const double v = sign * window[i];
    extreme[0] = v > extreme[0] ? v : extreme[0];
  }
  const double a = extreme[0] > extreme[1] ? extreme[0] : extreme[1];
  const double b = extreme[2] > extreme[3] ? extreme[2] : extreme[3];
  const double top = a > b ? a : b;
  if (!std::isfinite(top)) return false;
  bool apart = true;
  for (const double value : window) {
    const double v = sign * value;
    apart &= (v == top) | (top - v >= kApart);
  }
  if (!apart) return false;
  std::size_t k = size - 1;
  while (sign * window[k] != top) --k;
  *best = window[k];
  *age = static_cast<std::int32_t>(size - 1 - k);
  return true;
}

// The extreme of a window and its age in bars.
struct Extremum {
  double value;
  double age;
};

// The full scan over stored values: the current bar's value (the last of `prices`, which holds
// bar 0 to the current bar) against the `n` bars before it. Bars before the first read as the
// first bar, which was met at bar 0 already, so the scan stops there; the deepest bar is read
// once, as a series read that records the shortfall in `block`, and only a value not equal to
// itself (NaN) could still displace.
Extremum ScanWindow(std::span<const double> prices, std::int32_t n, bool IsHigh,
                    CQZBaseData* block) {
  const std::size_t current = prices.size() - 1;
  const auto last =
      static_cast<std::int32_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(current)));
  double best = prices[current];
  std::int32_t age = 0;
  if (last < 1 || !ClearExtreme(prices.subspan(current - static_cast<std::size_t>(last),
                                               static_cast<std::size_t>(last) + 1),
                                IsHigh, &best, &age)) {
    for (std::int32_t k = 1; k <= last; ++k) {
      const double candidate = prices[current - static_cast<std::size_t>(k)];
      if (Displaces(IsHigh, candidate, best)) {
        best = candidate;
        age = k;
      }
    }
  }
  if (n > last) {
    RecordHistoryDeficit(block, static_cast<std::int64_t>(current) - n);
    const double first = prices[0];
    if (Displaces(IsHigh, first, best)) {
      best = first;
      age = Displaces(IsHigh, first, first) ? n : last + 1;
    }
  }
  return {best, static_cast<double>(age)};
}

// One bar of the rolling extreme past bar 0, from the stored values: `prices` through the
// current bar, the extreme and age the bar before ended with, and the host's CurrentBar.
Extremum RollOn(std::span<const double> prices, double previousExtreme, double previousAge,
                std::int32_t currentBar, double Length, bool IsHigh, CQZBaseData* block) {
  if (IsLessEqual(currentBar, Length - 1.0) || IsEqual(previousAge, Length - 1.0)) {
    return ScanWindow(prices, ScanBound(Length), IsHigh, block);
  }
  const double price = prices.back();
  const bool takes =
      IsHigh ? IsGreaterEqual(price, previousExtreme) : IsLessEqual(price, previousExtreme);
  return takes ? Extremum{price, 0.0} : Extremum{previousExtreme, previousAge + 1.0};
}

// The four series of a channel's call site under a run's empty key, when each is stored up
// to the bar before the current one, with room for one more, in a slot of its own: the
// argument series of the system body, that of HighestFC or LowestFC, the extreme and its age.
bool ReadyChannel(const SeriesKey& prefix, KeyLiteral argumentLiteral, KeyLiteral callLiteral,
                  bool IsHigh, CQZBaseData* data, std::vector<double>* series[4]) {
  using known_keys::Child;
  constexpr std::uint8_t kArgument[2] = {known_keys::LiteralId("/f_LowestFC,2"),
                                         known_keys::LiteralId("/f_HighestFC,2")};
  constexpr std::uint8_t kCore[2] = {known_keys::LiteralId("/f_LowestFC,1"),
                                     known_keys::LiteralId("/f_HighestFC,1")};
  constexpr std::uint8_t kValue = known_keys::LiteralId("/v1");
  constexpr std::uint8_t kAge = known_keys::LiteralId("/v2");
  const SlotTable* table = prefix.table();
  if (table == nullptr || data == nullptr || data->currentBar < 1) return false;
  const std::int32_t* slotOf = table->SlotsIn(data);
  if (slotOf == nullptr) return false;
  const std::uint8_t call = Child(prefix.node(), callLiteral.id());
  const std::uint8_t core = Child(call, kCore[IsHigh]);
  // A slot not given (negative) converts to a number beyond every store.
  const auto a = static_cast<std::uint32_t>(slotOf[Child(prefix.node(), argumentLiteral.id())]);
  const auto b = static_cast<std::uint32_t>(slotOf[Child(call, kArgument[IsHigh])]);
  const auto c = static_cast<std::uint32_t>(slotOf[Child(core, kValue)]);
  const auto d = static_cast<std::uint32_t>(slotOf[Child(core, kAge)]);
  NumericStore& store = data->numericStore;
  const std::size_t count = store.size();
  if (a >= count || b >= count || c >= count || d >= count) return false;
  if (a == b || a == c || a == d || b == c || b == d || c == d) return false;
  const auto bar = static_cast<std::size_t>(data->currentBar);
  series[0] = &store[a];
  series[1] = &store[b];
  series[2] = &store[c];
  series[3] = &store[d];
  for (std::size_t i = 0; i < 4; ++i) {
    if (series[i]->size() != bar || series[i]->capacity() == bar) return false;
  }
  return true;
}

// ChannelExtreme by its binds and calls themselves.
[[gnu::noinline]] double ChannelByBinds(CSysFuncBase* funcs, CQZBaseData* data,
                                        const SeriesKey& prefix, KeyLiteral argumentLiteral,
                                        KeyLiteral callLiteral, double value, double Length,
                                        bool IsHigh) {
  const NumericSeries argument(value, SeriesKey(prefix, argumentLiteral), data, false);
  const SeriesKey callKey(prefix, callLiteral);
  return IsHigh ? HighestFC(funcs, callKey, argument, Length)
                : LowestFC(funcs, callKey, argument, Length);
}

}  // namespace

double ChannelExtreme(CSysFuncBase* funcs, const SeriesKey& prefix, KeyLiteral argumentLiteral,
                      KeyLiteral callLiteral, double value, double Length, bool IsHigh) {
  CQZBaseData* data = funcs->BaseData();
  std::vector<double>* series[4];
  if (!ReadyChannel(prefix, argumentLiteral, callLiteral, IsHigh, data, series)) {
    return ChannelByBinds(funcs, data, prefix, argumentLiteral, callLiteral, value, Length, IsHigh);
  }
  // Both argument series hold `value` at the current bar; the extreme and its age take what
  // RollingExtremeFC would leave in them, whose binds would only carry the bar before over.
  auto& [argument, input, extremes, ages] = series;
  const auto bar = static_cast<std::size_t>(data->currentBar);
  argument->push_back(value);
  input->push_back(value);
  const std::int32_t currentBar = CurrentBar(funcs, 0, 0);
  const Extremum extremum = RollOn({input->data(), bar + 1}, (*extremes)[bar - 1], (*ages)[bar - 1],
                                   currentBar, Length, IsHigh, data);
  extremes->push_back(extremum.value);
  ages->push_back(extremum.age);
  return extremum.value;
}

double HighestFC(CSysFuncBase* funcs, const SeriesKey& key, NumericSeries Price, double Length) {
  return Extreme(funcs, key, Price, Length, true, "/f_HighestFC,2", "/f_HighestFC,1");
}

double LowestFC(CSysFuncBase* funcs, const SeriesKey& key, NumericSeries Price, double Length) {
  return Extreme(funcs, key, Price, Length, false, "/f_LowestFC,2", "/f_LowestFC,1");
}

double RollingExtremeFC(CSysFuncBase* funcs, const SeriesKey& key, NumericSeries Price,
                        double Length, bool IsHigh, double* ExtremeBarsAgo) {
  CQZBaseData* data = funcs->BaseData();
  NumericSeries ExtremeValue(0.0, SeriesKey(key, "/v1"), data, true);
  NumericSeries BarsAgo(0.0, SeriesKey(key, "/v2"), data, true);

  // Past bar 0, with all three series stored through the current bar and apart, every read
  // below is a plain element of the stored values and no read can fall before bar 0.
  const std::span<const double> prices = Price.ThroughCurrentBar();
  const std::span<const double> extremes = ExtremeValue.ThroughCurrentBar();
  const std::span<const double> ages = BarsAgo.ThroughCurrentBar();
  if (prices.size() >= 2 && extremes.size() == prices.size() && ages.size() == prices.size() &&
      prices.data() != extremes.data() && prices.data() != ages.data() &&
      extremes.data() != ages.data()) {
    const std::size_t current = prices.size() - 1;
    const Extremum extremum = RollOn(prices, extremes[current - 1], ages[current - 1],
                                     CurrentBar(funcs, 0, 0), Length, IsHigh, Price.block());
    ExtremeValue = extremum.value;
    BarsAgo = extremum.age;
    *ExtremeBarsAgo = ages[current];
    return extremes[current];
  }

  ExtremeValue = Price[0];
  BarsAgo = 0.0;

  const bool scan =
      IsLessEqual(CurrentBar(funcs, 0, 0), Length - 1.0) || IsEqual(BarsAgo[1], Length - 1.0);
  if (scan) {
    const std::int32_t n = ScanBound(Length);
    if (!prices.empty() && ExtremeValue.bound()) {
      const Extremum extremum = ScanWindow(prices, n, IsHigh, Price.block());
      ExtremeValue = extremum.value;
      BarsAgo = extremum.age;
    } else {
      // An unbound series reads its missing value, and reads past bar 0 all give the same
      // value: two passes past bar 0 settle the state, and every later pass repeats the last.
      const std::int64_t settled = std::int64_t{std::max(data->currentBar, 0)} + 2;
      const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(n, settled));
      bool displaced = false;
      for (std::int32_t k = 1; k <= last; ++k) {
        const double candidate = Price[k];
        displaced = Displaces(IsHigh, candidate, ExtremeValue[0]);
        if (displaced) {
          ExtremeValue = candidate;
          BarsAgo = static_cast<double>(k);
        }
      }
      if (n > last) {
        static_cast<void>(Price[n]);
        if (displaced) BarsAgo = static_cast<double>(n);
      }
    }
  } else {
    const double current = Price[0];
    const double previous = ExtremeValue[1];
    const bool takes = IsHigh ? IsGreaterEqual(current, previous) : IsLessEqual(current, previous);
    if (takes) {
      ExtremeValue = current;
      BarsAgo = 0.0;
    } else {
      ExtremeValue = previous;
      BarsAgo = BarsAgo[1] + 1.0;
    }
  }

  *ExtremeBarsAgo = BarsAgo[0];
  return ExtremeValue[0];
}

}  // namespace brindlemoxie

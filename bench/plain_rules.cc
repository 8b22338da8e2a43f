/*
 * Replays a channel-breakout system bar by bar and sends its orders straight to the host's
 * account. Rules drives it: Run sets the current bar, lets Bar decide, then checks the account
 * out. Bar first updates the smoothed range, the unit size and six Channel objects, then tries
 * entries while flat, and last manages what the account holds. The account keeps the position;
 * Rules keeps only the last entry or add price and two flags. Bars must be taken in order from
 * zero, because the channels and the smoothing step on from the bar before.
 */
#include "bench/plain_rules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "hostlib/host_impl.h"
#include "module/library/compare.h"

namespace brindlemoxie::bench {
namespace {

using host::OrderOp;

// A channel over the previous bars' highs or lows, kept as the module keeps it: a full scan
// while the window is filling or its extreme leaves it, else one step from the bar before.
class Channel {
 public:
  Channel(std::span<const BarRecord> bars, bool high, double Length)
      : bars_(bars), high_(high), Length_(Length), bound_(ScanBound(Length)) {}

  // Must be called once per bar, in order, since the cheap path only ages the stored extreme by
  // one. With Length 3 at bar 10 the window is bars 7 to 9; an extreme of age 2 sits on bar 7 and
  // is gone at bar 11, which forces a scan.
  double Next(std::int32_t bar) {
    const double current = Input(bar);
    if (bar == 0) {
      value_ = current;
      age_ = 0;
    }
    if (IsLessEqual(bar, Length_ - 1.0) || IsEqual(age_, Length_ - 1.0)) {
      // Equal values take over here while Scan keeps the newest of equals, so either way the age
      // belongs to the latest bar with the extreme and rescans come as late as possible.
      Scan(bar, current);
    } else if (high_ ? IsGreaterEqual(current, value_) : IsLessEqual(current, value_)) {
      value_ = current;
      age_ = 0;
    } else {
      age_ += 1.0;
    }
    return value_;
  }

 private:
  // The half makes truncation round to nearest: Length 20 gives 19.5, so 19 bars back. The negated
  // test also catches NaN, and the range keeps the cast defined.
  static std::int32_t ScanBound(double Length) {
    const double bound = (Length - 1.0) + 0.5;
    if (!(bound > -2147483649.0 && bound < 2147483648.0)) return 0;
    return static_cast<std::int32_t>(bound);
  }

  // The previous bar's high or low; the first bar's own before it.
  double Input(std::int32_t bar) const {
    const BarRecord& record = bars_[static_cast<std::size_t>(std::max(bar - 1, 0))];
    return high_ ? record.high : record.low;
  }

  bool Displaces(double candidate, double best) const {
    return high_ ? IsGreater(candidate, best) : IsLess(candidate, best);
  }

  void Scan(std::int32_t bar, double current) {
    // Going further back than `bar` steps would only read the first bar again.
    const std::int32_t last = std::min(bound_, bar);
    double best = current;
    std::int32_t age = 0;
    for (std::int32_t k = 1; k <= last; ++k) {
      const double candidate = Input(bar - k);
      if (Displaces(candidate, best)) {
        best = candidate;
        age = k;
      }
    }
    if (bound_ > last) {
      const double first = Input(0);
      if (Displaces(first, best)) {
        best = first;
        age = Displaces(first, first) ? bound_ : last + 1;
      }
    }
    value_ = best;
    age_ = static_cast<double>(age);
  }

  std::span<const BarRecord> bars_;
  bool high_;
  double Length_;
  std::int32_t bound_;
  double value_ = 0;
  double age_ = 0;
};

// Truncates toward zero, so 12.9 gives 12 and -12.9 gives -12. NaN becomes 0 and the limits are
// clamped first, because casting a value outside the range is undefined.
double IntPart(double x) {
  if (std::isnan(x)) return 0;
  constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
  if (x <= kLowest) return kLowest;
  if (x >= kHighest) return kHighest;
  return static_cast<double>(static_cast<std::int32_t>(x));
}

class Rules {
 public:
  // Needs at least one stream. The bars, inputs and host are held by view or reference and must
  // outlive this object.
  Rules(std::vector<StreamRecord>& streams, const PlainInputs& inputs, host::HostState& host)
      : bars_(streams.front().bars),
        inputs_(inputs),
        config_(host.config()),
        account_(host.impl()),
        MinPriceMove_(static_cast<double>(config_.instrument.minMove) *
                      config_.instrument.priceScale),
        entryHigh_(bars_, true, inputs.EntryLength),
        entryLow_(bars_, false, inputs.EntryLength),
        failSafeHigh_(bars_, true, inputs.FailSafeLength),
        failSafeLow_(bars_, false, inputs.FailSafeLength),
        exitLow_(bars_, false, inputs.ExitLength),
        exitHigh_(bars_, true, inputs.ExitLength) {
    block_.streams = &streams;
  }

  void Run(bool lastBarHeld) {
    const auto count = static_cast<std::int32_t>(bars_.size());
    for (std::int32_t bar = 0; bar < count; ++bar) {
      block_.currentBar = bar;
      if (bar == 0) {
        // The largest double stands for "no entry yet"; MayAddUnits tests for it.
        preEntryPrice_ = std::numeric_limits<double>::max();
        PreBreakoutFailure_ = false;
      }
      // A held bar sends no orders but is still checked out.
      if (!(lastBarHeld && bar + 1 == count)) Bar(bar);
      account_.Checkout(block_);
    }
  }

 private:
  // Read from the account at each call, so a later step in the same bar goes by what the account
  // then holds.
  int Position() const { return account_.position > 0 ? 1 : (account_.position < 0 ? -1 : 0); }

  void Send(OrderOp op, double lots, double price) { account_.Send(block_, op, lots, price); }

  void Bar(std::int32_t bar) {
    const BarRecord& b = bars_[static_cast<std::size_t>(bar)];
    const double previousN = N_;
    double tr = b.high - b.low;
    if (bar > 0) {
      const double previousClose = bars_[static_cast<std::size_t>(bar) - 1].close;
      const double trueLow = IsLessEqual(b.low, previousClose) ? b.low : previousClose;
      const double trueHigh = IsGreaterEqual(b.high, previousClose) ? b.high : previousClose;
      tr = trueHigh - trueLow;
    }
    const double divisor = inputs_.AtrLength + 1.0;
    const double factor = 2.0 / divisor;
    // Exponential smoothing: with AtrLength 19 the factor is 0.1, so a previous 10 and a range of
    // 14 give 10.4. The first bar has nothing to smooth and takes its range as it is.
    N_ = bar == 0 || divisor == 0.0 ? tr : previousN + factor * (tr - previousN);
    // Sizing, adds and stops use the previous bar's value, so a bar's own range doesn't sway its
    // decisions. It must be set before UnitSize reads it.
    N1_ = bar == 0 ? N_ : previousN;
    UnitSize_ = UnitSize(account_.RunningMark(bar, b));

    // All six channels advance whatever the position, or their ages would fall behind the bars.
    const double EntryHighestPrice = entryHigh_.Next(bar);
    const double EntryLowestPrice = entryLow_.Next(bar);
    const double fsDonchianHi = failSafeHigh_.Next(bar);
    const double fsDonchianLo = failSafeLow_.Next(bar);
    const double ExitLowestPrice = exitLow_.Next(bar);
    const double ExitHighestPrice = exitHigh_.Next(bar);
    sent_ = false;

    // With the filter on, this channel counts only after a trade that ended at its stop; the
    // fail-safe channel below has no such condition.
    if (Position() == 0 && (!inputs_.LastTradeFilter || PreBreakoutFailure_)) {
      TryLong(b, EntryHighestPrice);
      TryShort(b, EntryLowestPrice);
    }
    if (Position() == 0) {
      TryLong(b, fsDonchianHi);
      TryShort(b, fsDonchianLo);
    }
    if (Position() == 1) {
      Long(b, ExitLowestPrice);
    } else if (Position() == -1) {
      Short(b, ExitHighestPrice);
    }
  }

  // Lots whose loss over one N1_ equals the risk budget. Equity 1,000,000 at 1 percent allows
  // 10,000; a contract unit of 10, N1_ of 50 and point value 1 risk 500 a lot, giving 20 lots.
  double UnitSize(double mark) const {
    const double capital = account_.Equity(mark) - account_.UsedMargin(mark);
    const double AccountEquity = capital + account_.UsedMargin(mark);
    const double budget = (AccountEquity * inputs_.RiskPercent) / 100.0;
    const double unitRisk = static_cast<double>(config_.instrument.contractUnit) * N1_;
    const double riskPerLot = unitRisk * config_.instrument.bigPointValue;
    const double quotient = budget / riskPerLot;
    // A zero risk has already been divided by, leaving infinity or NaN, and is turned into no lots
    // here.
    if (!IsGreater(riskPerLot, 0.0) || !std::isfinite(quotient)) return 0.0;
    return IntPart(quotient);
  }

  // The price is one step past the channel, at most the high, but never below the open. With top
  // 100, step 1 and high 105, an open of 98 gives 101 and an open of 103 gives 103.
  void TryLong(const BarRecord& b, double top) {
    if (!IsGreater(b.high, top) || !IsGreaterEqual(UnitSize_, 1.0)) return;
    const double level = top + MinPriceMove_;
    double p = IsLess(b.high, level) ? b.high : level;
    p = IsLess(p, b.open) ? b.open : p;
    Enter(OrderOp::kBuy, p);
  }

  void TryShort(const BarRecord& b, double bottom) {
    if (!IsLess(b.low, bottom) || !IsGreaterEqual(UnitSize_, 1.0)) return;
    const double level = bottom - MinPriceMove_;
    double p = IsGreater(b.low, level) ? b.low : level;
    p = IsGreater(p, b.open) ? b.open : p;
    Enter(OrderOp::kSellShort, p);
  }

  // Clears the failure flag, so it next tells how this trade ended.
  void Enter(OrderOp op, double p) {
    preEntryPrice_ = p;
    Send(op, UnitSize_, p);
    sent_ = true;
    PreBreakoutFailure_ = false;
  }

  // Moves the reference price, so the next add and the stop are both measured from the newest
  // unit.
  void Add(OrderOp op, double p) {
    preEntryPrice_ = p;
    Send(op, UnitSize_, p);
    sent_ = true;
  }

  // A positive N1_ and a half of it no smaller than one price step keep the add ladder moving.
  bool MayAddUnits() const {
    return IsNotEqual(preEntryPrice_, std::numeric_limits<double>::max()) &&
           IsGreaterEqual(UnitSize_, 1.0) && IsGreater(N1_, 0.0) &&
           IsGreaterEqual(0.5 * N1_, MinPriceMove_);
  }

  // The channel exit comes first and ends the bar, leaving the failure flag alone. Otherwise units
  // are added each half N1_: from 100 with N1_ 4, open 103 and high 107, they go in at 103, 105
  // and 107.
  void Long(const BarRecord& b, double ExitLowestPrice) {
    if (IsLess(b.low, ExitLowestPrice)) {
      const double level = ExitLowestPrice - MinPriceMove_;
      double p = IsGreater(b.low, level) ? b.low : level;
      p = IsGreater(p, b.open) ? b.open : p;
      Send(OrderOp::kSell, 0.0, p);
      return;
    }
    if (MayAddUnits()) {
      if (IsGreaterEqual(b.open, preEntryPrice_ + 0.5 * N1_)) Add(OrderOp::kBuy, b.open);
      while (IsGreaterEqual(b.high, preEntryPrice_ + 0.5 * N1_)) {
        const double p = preEntryPrice_ + 0.5 * N1_;
        // Ends the loop if the half step no longer raises the price, which would otherwise repeat
        // forever.
        if (!IsGreater(p, preEntryPrice_)) break;
        Add(OrderOp::kBuy, p);
      }
    }
    // The stop lies two N1_ below the newest unit, 92 for 100 and 4. It is skipped on a bar that
    // entered or added, whose low may have come before that fill.
    if (IsLessEqual(b.low, preEntryPrice_ - 2.0 * N1_) && !sent_) {
      Send(OrderOp::kSell, 0.0, preEntryPrice_ - 2.0 * N1_);
      PreBreakoutFailure_ = true;
    }
  }

  // Long mirrored: from 100 with N1_ 4, open 97 and low 93, units go in at 97, 95 and 93, and the
  // stop for a unit at 100 is 108.
  void Short(const BarRecord& b, double ExitHighestPrice) {
    if (IsGreater(b.high, ExitHighestPrice)) {
      const double level = ExitHighestPrice + MinPriceMove_;
      double p = IsLess(b.high, level) ? b.high : level;
      p = IsLess(p, b.open) ? b.open : p;
      Send(OrderOp::kBuyToCover, 0.0, p);
      return;
    }
    if (MayAddUnits()) {
      if (IsLessEqual(b.open, preEntryPrice_ - 0.5 * N1_)) Add(OrderOp::kSellShort, b.open);
      while (IsLessEqual(b.low, preEntryPrice_ - 0.5 * N1_)) {
        const double p = preEntryPrice_ - 0.5 * N1_;
        if (!IsLess(p, preEntryPrice_)) break;
        Add(OrderOp::kSellShort, p);
      }
    }
    if (IsGreaterEqual(b.high, preEntryPrice_ + 2.0 * N1_) && !sent_) {
      Send(OrderOp::kBuyToCover, 0.0, preEntryPrice_ + 2.0 * N1_);
      PreBreakoutFailure_ = true;
    }
  }

  // Declaration order matters: MinPriceMove_ is initialised from config_ and the channels from
  // bars_, so those must stay above them.
  std::span<const BarRecord> bars_;
  const PlainInputs& inputs_;
  const host::HostConfig& config_;
  host::HostState::Impl& account_;
  CQZBaseData block_;
  double MinPriceMove_;
  Channel entryHigh_, entryLow_, failSafeHigh_, failSafeLow_, exitLow_, exitHigh_;
  double N_ = 0;
  double N1_ = 0;
  double UnitSize_ = 0;
  double preEntryPrice_ = 0;
  bool PreBreakoutFailure_ = false;
  bool sent_ = false;
};

}  // namespace

void RunPlainRules(std::vector<StreamRecord>& streams, const PlainInputs& inputs,
                   host::HostState& host, bool lastBarHeld) {
  Rules(streams, inputs, host).Run(lastBarHeld);
}

}  // namespace brindlemoxie::bench

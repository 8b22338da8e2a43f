// The account and the order book: fills, rejections and round trips.
#include <algorithm>
#include <cmath>

#include "hostlib/host_impl.h"

namespace brindlemoxie::host {
namespace {

// How far a price may lie beyond the bar, or off the grid, and still count as on it.
constexpr double kPriceTolerance = 1e-7;

// Sell and BuyToCover can only reduce a position; Buy and SellShort may also turn it round, so
// only these two face the unit limits and the margin check.
bool Opens(OrderOp op) { return op == OrderOp::kBuy || op == OrderOp::kSellShort; }
// The direction decides which end of the bar must be reached, which way the price rounds and which
// way slippage moves it.
bool Buys(OrderOp op) { return op == OrderOp::kBuy || op == OrderOp::kBuyToCover; }

// The finite test comes first because an infinity equals its own floor. A close may send 0 lots,
// which Fill takes as the whole position; an opening order needs at least 1.
bool ValidLots(OrderOp op, double lots) {
  if (!std::isfinite(lots) || std::floor(lots) != lots) return false;
  return Opens(op) ? lots >= 1 : lots >= 0;
}

// 10^d for the price scales the grid writes as decimals.
constexpr double kPowersOfTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

}  // namespace

// step_ is declared before valid_, so it is already set when valid_ reads it. A price scale of
// 0.01 matches at power 100 and gives divisor_ 100; 0.25 matches no power and leaves 0, so Price
// multiplies by the step instead.
PriceGrid::PriceGrid(const Instrument& instrument)
    : step_(static_cast<double>(instrument.minMove) * instrument.priceScale),
      minMove_(static_cast<double>(instrument.minMove)),
      divisor_(0),
      valid_(std::isfinite(step_) && step_ > 0) {
  for (const double power : kPowersOfTen) {
    if (std::fabs(instrument.priceScale * power - 1) <= 1e-9) {
      divisor_ = power;
      break;
    }
  }
}

// Taking the tolerance off first keeps a price already on the grid from being pushed a step up by
// rounding noise. With a step of 0.02, 10.03 gives 502 steps (10.04), and 10.04 gives 502 as well.
double PriceGrid::StepsUp(double price) const {
  return std::ceil((price - kPriceTolerance) / step_);
}

double PriceGrid::StepsDown(double price) const {
  return std::floor((price + kPriceTolerance) / step_);
}

double PriceGrid::Price(double steps) const {
  return divisor_ > 0 ? (steps * minMove_) / divisor_ : steps * step_;
}

// On the grid both roundings meet at the same step; between two steps StepsUp is one more than
// StepsDown. A price that is not finite counts as held.
bool PriceGrid::Holds(double price) const {
  return !valid_ || !std::isfinite(price) || StepsUp(price) <= StepsDown(price);
}

// The config is kept by reference and must outlive this object. The two close-today values fall
// back separately: with only the per-lot amount given, the ordinary rate is still charged on top
// of it, so replacing both takes an explicit 0 for the rate.
HostState::Impl::Impl(const HostConfig& hostConfig, HostEvents* hostEvents)
    : config(hostConfig),
      events(hostEvents),
      unitValue(static_cast<double>(hostConfig.instrument.contractUnit) *
                hostConfig.instrument.bigPointValue),
      grid(hostConfig.instrument),
      closeTodayPerLot(hostConfig.instrument.closeTodayCommissionPerLot.value_or(
          hostConfig.instrument.commissionPerLot)),
      closeTodayRate(hostConfig.instrument.closeTodayCommissionRate.value_or(
          hostConfig.instrument.commissionRate)) {
  // Room for a pyramid and a bar's orders, so that trading does not allocate.
  openLots.reserve(64);
  saved.openLots.reserve(64);
  queue.reserve(16);
}

// Lots are stored positive on either side, so the sum is taken as for a long and negated for a
// short. Short 2 lots at 100, marked at 97 with a unit value of 10: the sum is -60, the profit 60.
double HostState::Impl::OpenProfit(double mark) const {
  double profit = 0;
  for (const OpenLot& lot : openLots) profit += (mark - lot.price) * lot.lots * unitValue;
  return Side() < 0 ? -profit : profit;
}

// Realised profit is gross and commission is deducted as soon as it is charged, so an entry's
// commission lowers equity while the lot is still open.
double HostState::Impl::Equity(double mark) const {
  return config.initialCapital + realised - commissionPaid + OpenProfit(mark);
}

double HostState::Impl::UsedMargin(double mark) const {
  return std::fabs(position) * mark * unitValue * config.instrument.marginRatio;
}

double HostState::Impl::AccountEquity(const BarRecord& bar, double mark) const {
  return account != nullptr ? account->EquityWhileRunning(this, mark, StampOf(bar)) : Equity(mark);
}

double HostState::Impl::AccountUsedMargin(const BarRecord& bar, double mark) const {
  return account != nullptr ? account->UsedMarginWhileRunning(this, mark, StampOf(bar))
                            : UsedMargin(mark);
}

// Equity and margin must use the same mark, or the difference would mix two prices. Before the
// first fill on the bar that mark is the open, afterwards the latest fill's grid price.
double HostState::Impl::CurrentCapital(const CQZBaseData& block) const {
  const BarRecord& bar = CurrentBarRecord(block);
  const double mark = RunningMark(block.currentBar, bar);
  return AccountEquity(bar, mark) - AccountUsedMargin(bar, mark);
}

double HostState::Impl::CurrentUsedMargin(const CQZBaseData& block) const {
  const BarRecord& bar = CurrentBarRecord(block);
  return AccountUsedMargin(bar, RunningMark(block.currentBar, bar));
}

double HostState::Impl::Commission(double lots, double price) const {
  return lots * config.instrument.commissionPerLot +
         lots * price * unitValue * config.instrument.commissionRate;
}

// Close supplies the split. The close-today terms replace the ordinary ones for the lots in
// `today` only, so one close can pay both tariffs.
double HostState::Impl::CloseCommission(double earlier, double today, double price) const {
  const double ordinary = Commission(earlier, price);
  if (today == 0) return ordinary;
  const double closeToday = today * closeTodayPerLot + today * price * unitValue * closeTodayRate;
  return earlier == 0 ? closeToday : ordinary + closeToday;
}

// Open stores this day in the lot and Close compares against it, so both must get it from here. A
// bar index outside the given days falls back to the bar's date.
std::int32_t HostState::Impl::TradingDay(const OrderRecord& order) const {
  const auto bar = static_cast<std::size_t>(order.bar);
  return order.bar >= 0 && bar < tradingDays.size() ? tradingDays[bar] : order.date;
}

// The result depends on the fill mode: in immediate mode it says whether the order filled, in
// checkout mode only that it passed the first checks. A queued order can still be refused at
// checkout.
bool HostState::Impl::Send(const CQZBaseData& block, OrderOp op, double lots, double price) {
  const BarRecord& bar = CurrentBarRecord(block);
  OrderRecord record;
  record.bar = block.currentBar;
  record.date = bar.date;
  record.time = bar.time;
  record.op = op;
  record.lots = lots;
  record.price = price;
  ++sent;
  Pricing pricing;
  const bool passed = CheckOrder(block, bar, record, pricing);
  if (config.fill == FillMode::kCheckout) {
    // The bar is copied, so the later fill uses the volume and moment of the bar the order was
    // sent on. Failed orders are queued too, which keeps the reports in call order.
    queue.push_back({record, bar, pricing, passed});
    return passed;
  }
  if (passed) Fill(bar, record, pricing);
  Report(record);
  return record.filled;
}

void HostState::Impl::Checkout(const CQZBaseData& block) {
  // Each fill sees the position left by the one before it. The event handlers must not send orders
  // from here, because growing the queue would invalidate this loop.
  for (QueuedOrder& order : queue) {
    if (order.passed) Fill(order.bar, order.record, order.pricing);
    Report(order.record);
  }
  queue.clear();
  if (events == nullptr) return;
  const BarRecord& bar = CurrentBarRecord(block);
  EquityRecord record;
  record.bar = block.currentBar;
  record.date = bar.date;
  record.time = bar.time;
  record.close = bar.close;
  record.position = position;
  // These are this chart's own figures even when it shares an account.
  record.equity = Equity(bar.close);
  record.usedMargin = UsedMargin(bar.close);
  events->OnBarCheckout(record);
}

// Only checks that do not depend on the position belong here, since earlier queued orders may
// change it before this one fills. The first check to fail gives the reason.
bool HostState::Impl::CheckOrder(const CQZBaseData& block, const BarRecord& bar,
                                 OrderRecord& record, Pricing& pricing) const {
  // With a warm-up of 20, bars 0 to 19 are refused and bar 20 is the first that may trade.
  const std::int32_t warmUp = config.warmUp == kWarmUpAuto ? block.historyDeficit : config.warmUp;
  if (record.bar < warmUp) {
    record.reason = reason::kWarmUp;
    return false;
  }
  if (!ValidLots(record.op, record.lots)) {
    record.reason = reason::kLots;
    return false;
  }
  const double price = record.price;
  // A NaN would pass the range tests below, because every comparison with it is false.
  if (!std::isfinite(price)) {
    record.reason = reason::kPrice;
    return false;
  }
  const bool buys = Buys(record.op);
  // Orders act as stops: a buy needs the bar to rise to its price, a sell needs it to fall there.
  // With open 100 and high 105, a buy at 106 is refused, one at 103 fills at 103, and one at 98
  // fills at the open.
  const bool unreached =
      buys ? price > bar.high + kPriceTolerance : price < bar.low - kPriceTolerance;
  if (unreached) {
    record.reason = reason::kPrice;
    return false;
  }
  // A stop rests from the open: one the open is already past fills there.
  const bool gapped =
      buys ? price < bar.open - kPriceTolerance : price > bar.open + kPriceTolerance;
  double base = price;
  if (gapped) {
    base = bar.open;
    record.reason = reason::kGap;
  }
  const double slippage = static_cast<double>(config.slippageTicks);
  // Without a grid there is no step to count slippage in, so the fill stays at the base price.
  if (!grid.valid()) {
    pricing.mark = base;
    pricing.fill = base;
    record.basePrice = base;
    return true;
  }
  // Rounding goes against the trader, before slippage is added. With a step of 0.5, two ticks and
  // a base of 100.3, a buy is marked at 100.5 and filled at 101.5; a sell gets 100 and 99.
  const double steps = buys ? grid.StepsUp(base) : grid.StepsDown(base);
  pricing.mark = grid.Price(steps);
  pricing.fill = grid.Price(buys ? steps + slippage : steps - slippage);
  record.basePrice = pricing.mark;
  return true;
}

// A unit is one entry in openLots, however many lots it holds. If the account has 7 units, 3 of
// them here, a reversal is judged on 7 - 3 + 0 = 4, an added unit on 7.
bool HostState::Impl::LimitAllows(bool covers) const {
  const auto own = static_cast<std::int64_t>(covers ? 0 : openLots.size());
  if (config.maxUnitsPerChart > 0 && own >= config.maxUnitsPerChart) return false;
  if (config.maxUnitsTotal > 0) {
    const std::int64_t all =
        account != nullptr ? account->Units() : static_cast<std::int64_t>(openLots.size());
    const std::int64_t held = all - static_cast<std::int64_t>(openLots.size()) + own;
    if (held >= config.maxUnitsTotal) return false;
  }
  return true;
}

// Works out the lots to close and open, cuts them to the volume cap, then makes the fill and
// undoes it if the margin fails. The marks, the volume count and the record's fill fields change
// only once the fill stands.
void HostState::Impl::Fill(const BarRecord& bar, OrderRecord& record, const Pricing& pricing) {
  const int held = Side();
  int side = 0;  // of the lots opened
  double closing = 0;
  double opening = 0;
  if (Opens(record.op)) {
    side = record.op == OrderOp::kBuy ? 1 : -1;
    // A reversal trades the whole opposite position as well as the lots sent: Buy 2 while short 3
    // trades 5.
    closing = held == -side ? std::fabs(position) : 0;
    if (!LimitAllows(closing > 0)) {
      record.reason = reason::kLimit;
      return;
    }
    opening = record.lots;
  } else {
    if (held != (record.op == OrderOp::kSell ? 1 : -1)) {
      record.reason = reason::kPosition;
      return;
    }
    closing = record.lots == 0 ? std::fabs(position) : std::min(record.lots, std::fabs(position));
  }

  bool capped = false;
  if (config.maxVolumeShare > 0) {
    if (volumeBar != record.bar) {
      volumeBar = record.bar;
      volumeFilled = 0;
    }
    // Lots are whole, so the share is rounded down: 0.1 of a volume of 57 allows 5, and after 3
    // are filled 2 remain. The negated test below also refuses a NaN.
    const double left = std::floor(config.maxVolumeShare * bar.volume) - volumeFilled;
    if (!(left >= 1)) {
      record.reason = reason::kVolume;
      return;
    }
    if (closing + opening > left) {
      capped = true;
      // A reversal covers first and opens with what is left.
      if (closing >= left) {
        closing = left;
        opening = 0;
      } else {
        opening = left - closing;
      }
    }
  }

  // A fill that only closes skips the margin check, so a short account can still reduce its
  // position.
  const bool checked = opening > 0 && config.marginCheck;
  if (checked) Save();
  tradeEnded = false;
  double commission = 0;
  // The cover must come first: Open starts a new round trip only when the position is 0.
  if (closing > 0) commission += Close(record, closing, pricing.fill);
  if (opening > 0) commission += Open(record, side, opening, pricing.fill);
  // The account as it stands after the fill, its lots marked at it.
  if (checked && !(AccountEquity(bar, pricing.mark) - AccountUsedMargin(bar, pricing.mark) >= 0)) {
    // This undoes the cover of a reversal along with its opening, so the order is refused whole.
    Restore();
    record.reason = reason::kMargin;
    return;
  }
  markedBar = record.bar;
  markedPrice = pricing.mark;
  if (config.maxVolumeShare > 0) volumeFilled += closing + opening;
  record.filled = true;
  record.filledLots = Opens(record.op) ? opening : closing;
  record.fillPrice = pricing.fill;
  record.commission = commission;
  record.slippage = std::fabs(pricing.fill - pricing.mark) * (closing + opening) * unitValue;
  if (capped) record.reason = reason::kVolume;
  // The trade is held back until here because a margin refusal would have revived it. OnTrade
  // therefore comes before OnOrder for the same order.
  if (tradeEnded && events != nullptr) events->OnTrade(endedTrade);
}

// Every field that Close and Open change must be saved here and put back in Restore, apart from
// the ended-trade result, which Restore cancels through its flag.
void HostState::Impl::Save() {
  saved.openLots.assign(openLots.begin(), openLots.end());
  saved.position = position;
  saved.realised = realised;
  saved.commissionPaid = commissionPaid;
  saved.trade = trade;
}

void HostState::Impl::Restore() {
  openLots.assign(saved.openLots.begin(), saved.openLots.end());
  position = saved.position;
  realised = saved.realised;
  commissionPaid = saved.commissionPaid;
  trade = saved.trade;
  tradeEnded = false;
}

void HostState::Impl::Report(const OrderRecord& record) {
  if (!record.filled) ++rejected;
  if (events != nullptr) events->OnOrder(record);
}

// With 2 lots at 100 and 3 at 104, selling 4 at 110 with a unit value of 10 realises 200 + 120 and
// leaves 1 lot at 104. `lots` must not exceed the position.
double HostState::Impl::Close(const OrderRecord& order, double lots, double price) {
  const double side = static_cast<double>(Side());
  const std::int32_t day = TradingDay(order);
  double left = lots;
  double today = 0;
  std::size_t used = 0;
  for (OpenLot& lot : openLots) {
    if (left <= 0) break;
    const double take = std::min(lot.lots, left);
    const double profit = side * (price - lot.price) * take * unitValue;
    realised += profit;
    trade.grossProfit += profit;
    if (lot.tradingDay == day) today += take;
    lot.lots -= take;
    left -= take;
    // Oldest first means the used-up lots form a prefix, so a count is enough to erase them. A
    // partly closed lot stays and still counts as a unit.
    if (lot.lots <= 0) ++used;
  }
  openLots.erase(openLots.begin(), openLots.begin() + static_cast<std::ptrdiff_t>(used));
  position -= side * lots;
  const double commission = CloseCommission(lots - today, today, price);
  commissionPaid += commission;
  trade.commission += commission;
  trade.exitLots += lots;
  trade.exitValue += lots * price;
  // The exact comparison works because lots are whole numbers. It must follow the sums above,
  // which EndTrade reads.
  if (position == 0) EndTrade(order);
  return commission;
}

double HostState::Impl::Open(const OrderRecord& order, int side, double lots, double price) {
  if (position == 0) {
    trade = OpenTrade{};
    trade.side = side;
    trade.entryBar = order.bar;
    trade.entryDate = order.date;
  }
  // Appending keeps the oldest lot in front, the order Close relies on.
  openLots.push_back({lots, price, TradingDay(order)});
  position += static_cast<double>(side) * lots;
  const double commission = Commission(lots, price);
  commissionPaid += commission;
  trade.commission += commission;
  trade.entryLots += lots;
  trade.entryValue += lots * price;
  trade.largestLots = std::max(trade.largestLots, std::fabs(position));
  return commission;
}

// Entries of 1 lot at 100 and 3 at 104 average 412 / 4 = 103. Both divisors are above 0, since a
// trade reaches this point only after an entry and an exit.
void HostState::Impl::EndTrade(const OrderRecord& order) {
  TradeRecord& record = endedTrade;
  record.side = trade.side;
  record.entryBar = trade.entryBar;
  record.entryDate = trade.entryDate;
  record.exitBar = order.bar;
  record.exitDate = order.date;
  record.lots = trade.largestLots;
  record.entryPrice = trade.entryValue / trade.entryLots;
  record.exitPrice = trade.exitValue / trade.exitLots;
  record.commission = trade.commission;
  record.profit = trade.grossProfit - trade.commission;
  trade = OpenTrade{};
  tradeEnded = true;
}

}  // namespace brindlemoxie::host

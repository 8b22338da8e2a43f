// The account and the order book: fills, rejections and round trips.
#include <algorithm>
#include <cmath>

#include "hostlib/host_impl.h"

namespace brindlemoxie::host {
namespace {

// How far a price may lie outside the bar and still count as inside it.
constexpr double kPriceTolerance = 1e-7;

bool Opens(OrderOp op) { return op == OrderOp::kBuy || op == OrderOp::kSellShort; }
bool Buys(OrderOp op) { return op == OrderOp::kBuy || op == OrderOp::kBuyToCover; }

bool ValidLots(OrderOp op, double lots) {
  if (!std::isfinite(lots) || std::floor(lots) != lots) return false;
  return Opens(op) ? lots >= 1 : lots >= 0;
}

}  // namespace

HostState::Impl::Impl(const HostConfig& hostConfig, HostEvents* hostEvents)
    : config(hostConfig),
      events(hostEvents),
      unitValue(static_cast<double>(hostConfig.instrument.contractUnit) *
                hostConfig.instrument.bigPointValue),
      priceStep(static_cast<double>(hostConfig.instrument.minMove) *
                hostConfig.instrument.priceScale) {
  // Room for a pyramid and a bar's orders, so that trading does not allocate.
  openLots.reserve(64);
  queue.reserve(16);
}

double HostState::Impl::OpenProfit(double close) const {
  double profit = 0;
  for (const OpenLot& lot : openLots) profit += (close - lot.price) * lot.lots * unitValue;
  return Side() < 0 ? -profit : profit;
}

double HostState::Impl::Equity(double close) const {
  return config.initialCapital + realised - commissionPaid + OpenProfit(close);
}

double HostState::Impl::UsedMargin(double close) const {
  return std::fabs(position) * close * unitValue * config.instrument.marginRatio;
}

double HostState::Impl::AccountEquity(double close) const {
  return account != nullptr ? account->EquityWith(this, close) : Equity(close);
}

double HostState::Impl::AccountUsedMargin(double close) const {
  return account != nullptr ? account->UsedMarginWith(this, close) : UsedMargin(close);
}

double HostState::Impl::Commission(double lots, double price) const {
  return lots * config.instrument.commissionPerLot +
         lots * price * unitValue * config.instrument.commissionRate;
}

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
  const bool passed = CheckOrder(bar, record);
  if (config.fill == FillMode::kCheckout) {
    queue.push_back({record, bar, passed});
    return passed;
  }
  if (passed) Fill(bar, record);
  Report(record);
  return record.filled;
}

void HostState::Impl::Checkout(const CQZBaseData& block) {
  for (QueuedOrder& order : queue) {
    if (order.passed) Fill(order.bar, order.record);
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
  record.equity = Equity(bar.close);
  record.usedMargin = UsedMargin(bar.close);
  events->OnBarCheckout(record);
}

bool HostState::Impl::CheckOrder(const BarRecord& bar, OrderRecord& record) const {
  if (!ValidLots(record.op, record.lots)) {
    record.reason = reason::kLots;
    return false;
  }
  const double price = record.price;
  if (!std::isfinite(price)) {
    record.reason = reason::kPrice;
    return false;
  }
  const bool buys = Buys(record.op);
  const bool unreached =
      buys ? price > bar.high + kPriceTolerance : price < bar.low - kPriceTolerance;
  if (unreached) {
    record.reason = reason::kPrice;
    return false;
  }
  const bool gapped = buys ? price < bar.low - kPriceTolerance : price > bar.high + kPriceTolerance;
  double fill = price;
  if (gapped) {
    fill = bar.open;
    record.reason = reason::kGap;
  }
  record.basePrice = fill;
  const double slippage = static_cast<double>(config.slippageTicks) * priceStep;
  record.fillPrice = buys ? fill + slippage : fill - slippage;
  return true;
}

bool HostState::Impl::MarginAllows(double close, double coverLots, double addLots, int side,
                                   double price) const {
  if (!config.marginCheck) return true;
  // The covered lots stop being marked at the close and are realised at the fill instead.
  const double covered = -static_cast<double>(side) * (price - close) * coverLots * unitValue;
  const double added = static_cast<double>(side) * (close - price) * addLots * unitValue;
  const double equity =
      AccountEquity(close) + covered + added - Commission(coverLots + addLots, price);
  const double held = (coverLots > 0 ? 0 : std::fabs(position)) + addLots;
  double margin = held * close * unitValue * config.instrument.marginRatio;
  // The other charts' margin first, so that one chart alone sums as a run does.
  if (account != nullptr) margin = account->UsedMarginOfOthers(this) + margin;
  return equity - margin >= 0;
}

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

void HostState::Impl::Fill(const BarRecord& bar, OrderRecord& record) {
  const double price = record.fillPrice;
  record.fillPrice = 0;
  const int held = Side();
  switch (record.op) {
    case OrderOp::kSell:
    case OrderOp::kBuyToCover: {
      const int closes = record.op == OrderOp::kSell ? 1 : -1;
      if (held != closes) {
        record.reason = reason::kPosition;
        return;
      }
      const double lots =
          record.lots == 0 ? std::fabs(position) : std::min(record.lots, std::fabs(position));
      record.commission = Close(record, lots, price);
      record.filledLots = lots;
      record.slippage = std::fabs(price - record.basePrice) * lots * unitValue;
      break;
    }
    case OrderOp::kBuy:
    case OrderOp::kSellShort: {
      const int side = record.op == OrderOp::kBuy ? 1 : -1;
      const double cover = held == -side ? std::fabs(position) : 0;
      if (!LimitAllows(cover > 0)) {
        record.reason = reason::kLimit;
        return;
      }
      if (!MarginAllows(bar.close, cover, record.lots, side, price)) {
        record.reason = reason::kMargin;
        return;
      }
      const double covered = cover > 0 ? Close(record, cover, price) : 0;
      record.commission = covered + Open(record, side, record.lots, price);
      record.filledLots = record.lots;
      record.slippage = std::fabs(price - record.basePrice) * (cover + record.lots) * unitValue;
      break;
    }
  }
  record.filled = true;
  record.fillPrice = price;
}

void HostState::Impl::Report(const OrderRecord& record) {
  if (!record.filled) ++rejected;
  if (events != nullptr) events->OnOrder(record);
}

double HostState::Impl::Close(const OrderRecord& order, double lots, double price) {
  const double side = static_cast<double>(Side());
  double left = lots;
  std::size_t used = 0;
  for (OpenLot& lot : openLots) {
    if (left <= 0) break;
    const double take = std::min(lot.lots, left);
    const double profit = side * (price - lot.price) * take * unitValue;
    realised += profit;
    trade.grossProfit += profit;
    lot.lots -= take;
    left -= take;
    if (lot.lots <= 0) ++used;
  }
  openLots.erase(openLots.begin(), openLots.begin() + static_cast<std::ptrdiff_t>(used));
  position -= side * lots;
  const double commission = Commission(lots, price);
  commissionPaid += commission;
  trade.commission += commission;
  trade.exitLots += lots;
  trade.exitValue += lots * price;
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
  openLots.push_back({lots, price});
  position += static_cast<double>(side) * lots;
  const double commission = Commission(lots, price);
  commissionPaid += commission;
  trade.commission += commission;
  trade.entryLots += lots;
  trade.entryValue += lots * price;
  trade.largestLots = std::max(trade.largestLots, std::fabs(position));
  return commission;
}

void HostState::Impl::EndTrade(const OrderRecord& order) {
  TradeRecord record;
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
  if (events != nullptr) events->OnTrade(record);
}

}  // namespace brindlemoxie::host

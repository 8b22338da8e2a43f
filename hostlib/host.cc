/*
 * Ties a chart's data block to its host state and adds up the money of charts that share an
 * account. AttachTo leaves the state's address in the block and Of finds it again from there; most
 * other HostState methods read or set fields of Impl. JoinAccount links a chart and an account
 * both ways, after which the account walks its members and asks each Impl for its profit or margin
 * at a price chosen by MarkOf. The account holds plain pointers, so a joined state and its block
 * must outlive every use of it.
 */
#include "hostlib/host.h"

#include <cstring>

#include "hostlib/host_impl.h"

namespace brindlemoxie::host {

std::string_view OrderOpName(OrderOp op) {
  switch (op) {
    case OrderOp::kBuy:
      return "Buy";
    case OrderOp::kSell:
      return "Sell";
    case OrderOp::kSellShort:
      return "SellShort";
    case OrderOp::kBuyToCover:
      return "BuyToCover";
  }
  // Reached only by a value outside the four operations.
  return "";
}

// The empty bodies let a listener override only the events it needs.
void HostEvents::OnOrder(const OrderRecord&) {}
void HostEvents::OnTrade(const TradeRecord&) {}
void HostEvents::OnCommentary(std::int32_t, std::string_view) {}
void HostEvents::OnBarCheckout(const EquityRecord&) {}

void RecordingEvents::OnOrder(const OrderRecord& order) { orders.push_back(order); }
void RecordingEvents::OnTrade(const TradeRecord& trade) { trades.push_back(trade); }
void RecordingEvents::OnCommentary(std::int32_t bar, std::string_view text) {
  // Copies the text, since a view need not stay valid after the call.
  commentary.push_back({bar, std::string(text)});
}
void RecordingEvents::OnBarCheckout(const EquityRecord& record) { equity.push_back(record); }

HostState::HostState(const HostConfig& config, HostEvents* events)
    : config_(config), impl_(new Impl(config_, events)) {}

HostState::~HostState() { delete impl_; }

// The pointer is kept by value in the block's first bytes, which the module never reads.
void HostState::AttachTo(CQZBaseData* block) {
  HostState* self = this;
  // Stops the build if a pointer would not fit the room in the block.
  static_assert(sizeof(self) <= sizeof(block->hostPrivate));
  std::memcpy(block->hostPrivate, &self, sizeof(self));
}

HostState* HostState::Of(const CQZBaseData* block) { return StateOf(block); }

double HostState::Equity(const CQZBaseData& block) const {
  return impl_->Equity(CurrentBarRecord(block).close);
}

double HostState::UsedMargin(const CQZBaseData& block) const {
  return impl_->UsedMargin(CurrentBarRecord(block).close);
}

// Call once per chart: the list is not searched for duplicates, so a second call would count the
// chart twice.
void HostState::JoinAccount(Account* account, const CQZBaseData* block) {
  impl_->account = account;
  account->members_.push_back({impl_, block});
}

void HostState::SetTradingDays(std::span<const std::int32_t> days) { impl_->tradingDays = days; }

double HostState::Position() const { return impl_->position; }
std::int64_t HostState::Units() const { return static_cast<std::int64_t>(impl_->openLots.size()); }
std::int64_t HostState::ordersSent() const { return impl_->sent; }
std::int64_t HostState::ordersRejected() const { return impl_->rejected; }

// With no running chart, each open chart is valued at its newest close and the stamp is not used.
double Account::Equity() const { return EquityWhileRunning(nullptr, 0, 0); }
double Account::UsedMargin() const { return UsedMarginWhileRunning(nullptr, 0, 0); }

std::int64_t Account::Units() const {
  std::int64_t units = 0;
  for (const Member& member : members_)
    units += static_cast<std::int64_t>(member.impl->openLots.size());
  return units;
}

// Chooses the price that values one chart. The running chart uses the mark passed in; another
// chart whose newest bar has the same stamp uses its RunningMark, and one whose newest bar has a
// different stamp uses that bar's close.
double Account::MarkOf(const Member& member, const HostState::Impl* self, double mark,
                       std::int64_t stamp) const {
  if (member.impl == self) return mark;
  // Nothing is held before a chart's first bar.
  const std::vector<BarRecord>* bars = StreamBars(*member.block);
  if (bars == nullptr || bars->empty()) return 0;
  const BarRecord& newest = bars->back();
  if (self != nullptr && StampOf(newest) == stamp) {
    return member.impl->RunningMark(static_cast<std::int32_t>(bars->size() - 1), newest);
  }
  return newest.close;
}

// With 1,000,000 at the start, 300 realised, 30 commission and 120 open profit, this gives
// 1,000,390.
double Account::EquityWhileRunning(const HostState::Impl* self, double mark,
                                   std::int64_t stamp) const {
  double realised = 0;
  double commission = 0;
  double open = 0;
  for (const Member& member : members_) {
    const HostState::Impl& chart = *member.impl;
    realised += chart.realised;
    commission += chart.commissionPaid;
    // A flat chart adds +0, which changes no sum that starts at +0; its bars are not read.
    if (chart.openLots.empty()) continue;
    open += chart.OpenProfit(MarkOf(member, self, mark, stamp));
  }
  return initialCapital_ + realised - commission + open;
}

// Adds each chart's margin separately, so opposite positions on two charts are not netted here.
double Account::UsedMarginWhileRunning(const HostState::Impl* self, double mark,
                                       std::int64_t stamp) const {
  double margin = 0;
  for (const Member& member : members_) {
    if (member.impl->position == 0) continue;  // +0, as above
    margin += member.impl->UsedMargin(MarkOf(member, self, mark, stamp));
  }
  return margin;
}

}  // namespace brindlemoxie::host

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
  return "";
}

void HostEvents::OnOrder(const OrderRecord&) {}
void HostEvents::OnTrade(const TradeRecord&) {}
void HostEvents::OnCommentary(std::int32_t, std::string_view) {}
void HostEvents::OnBarCheckout(const EquityRecord&) {}

void RecordingEvents::OnOrder(const OrderRecord& order) { orders.push_back(order); }
void RecordingEvents::OnTrade(const TradeRecord& trade) { trades.push_back(trade); }
void RecordingEvents::OnCommentary(std::int32_t bar, std::string_view text) {
  commentary.push_back({bar, std::string(text)});
}
void RecordingEvents::OnBarCheckout(const EquityRecord& record) { equity.push_back(record); }

HostState::HostState(const HostConfig& config, HostEvents* events)
    : config_(config), impl_(new Impl(config_, events)) {}

HostState::~HostState() { delete impl_; }

// The pointer is kept by value in the block's first bytes, which the module never reads.
void HostState::AttachTo(CQZBaseData* block) {
  HostState* self = this;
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

double HostState::Position() const { return impl_->position; }
std::int64_t HostState::ordersSent() const { return impl_->sent; }
std::int64_t HostState::ordersRejected() const { return impl_->rejected; }

}  // namespace brindlemoxie::host

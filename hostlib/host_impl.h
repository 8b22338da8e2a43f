// The host's run state behind `HostState`: the account, the open lots and the order book.
// Private to libSysFuncs.
#ifndef BRINDLEMOXIE_HOSTLIB_HOST_IMPL_H_
#define BRINDLEMOXIE_HOSTLIB_HOST_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "hostlib/host.h"

namespace brindlemoxie::host {

// HostState::Of for the library's own calls, inlined into each operation.
inline HostState* StateOf(const CQZBaseData* block) {
  HostState* state = nullptr;
  std::memcpy(&state, block->hostPrivate, sizeof(state));
  return state;
}

// What a read of a bar gives when the block names no bar that exists.
inline constexpr BarRecord kNoBar{};

// The bars of the stream the block names, or of stream 0 when it names none; null when the block
// has no stream at all.
inline const std::vector<BarRecord>* StreamBars(const CQZBaseData& block) {
  const std::vector<StreamRecord>* streams = block.streams;
  if (streams == nullptr || streams->empty()) return nullptr;
  const std::int32_t index = block.dataIndex;
  if (index > 0 && static_cast<std::size_t>(index) < streams->size()) {
    return &(*streams)[static_cast<std::size_t>(index)].bars;
  }
  return &streams->front().bars;
}

// The block's current bar of its current stream; kNoBar when there is no such bar.
inline const BarRecord& CurrentBarRecord(const CQZBaseData& block) {
  const std::vector<BarRecord>* bars = StreamBars(block);
  // A negative index converts to one beyond every stream.
  const auto index = static_cast<std::size_t>(block.currentBar);
  if (bars == nullptr || index >= bars->size()) return kNoBar;
  return (*bars)[index];
}

// A bar's moment as one number: date * 1000000 + HHMMSS.
inline std::int64_t StampOf(const BarRecord& bar) {
  return std::int64_t{bar.date} * 1000000 + std::int64_t{bar.time};
}

namespace reason {
inline constexpr std::string_view kWarmUp = "warm-up";
inline constexpr std::string_view kLots = "lots";
inline constexpr std::string_view kPrice = "price";
inline constexpr std::string_view kPosition = "position";
inline constexpr std::string_view kLimit = "limit";
inline constexpr std::string_view kVolume = "volume";
inline constexpr std::string_view kMargin = "margin";
inline constexpr std::string_view kGap = "gap";
}  // namespace reason

struct HostState::Impl {
  Impl(const HostConfig& config, HostEvents* events);

  // This chart's figures with every open lot marked at `mark`.
  double OpenProfit(double mark) const;
  double Equity(double mark) const;
  double UsedMargin(double mark) const;
  // The price this chart's lots are marked at while the module runs on bar `index` of the
  // stream, `bar`: the grid price of its latest fill there, or its open before the first.
  double RunningMark(std::int32_t index, const BarRecord& bar) const {
    return markedBar == index ? markedPrice : bar.open;
  }
  // The account's while the module runs on the block's current bar `bar`, this chart marked
  // at `mark`: this chart's own when it has no account.
  double AccountEquity(const BarRecord& bar, double mark) const;
  double AccountUsedMargin(const BarRecord& bar, double mark) const;
  // Portfolio_CurrentCapital and Portfolio_UsedMargin on the block's current bar.
  double CurrentCapital(const CQZBaseData& block) const;
  double CurrentUsedMargin(const CQZBaseData& block) const;

  // Handles one order call on the block's current bar. Returns whether it was accepted.
  bool Send(const CQZBaseData& block, OrderOp op, double lots, double price);
  // Fills the queued orders, then reports the bar's account figures.
  void Checkout(const CQZBaseData& block);

  // Lots bought or sold short by one fill, held since; oldest first.
  struct OpenLot {
    double lots;  // > 0, whatever the side
    double price;
    std::int32_t tradingDay;  // of the bar it was opened on
  };

  // The round trip in progress.
  struct OpenTrade {
    int side = 0;
    std::int32_t entryBar = 0;
    std::int32_t entryDate = 0;
    double largestLots = 0;
    double entryLots = 0;
    double entryValue = 0;  // Σ lots × fill price of the entries
    double exitLots = 0;
    double exitValue = 0;
    double grossProfit = 0;
    double commission = 0;
  };

  // Where an order that passed the checks made when it was sent will fill.
  struct Pricing {
    double fill = 0;  // on the grid, slippage included
    double mark = 0;  // the grid price before slippage, which the lots are marked at after it
  };

  // The checks made when an order is sent: warm-up, lots, then price. Sets `record.reason` on
  // failure; on success sets `pricing` and the gap reason.
  bool CheckOrder(const CQZBaseData& block, const BarRecord& bar, OrderRecord& record,
                  Pricing& pricing) const;
  // The checks made when it fills (position, limit, volume, margin), then the fill. Reports
  // the trade it ends, not the order.
  void Fill(const BarRecord& bar, OrderRecord& record, const Pricing& pricing);
  void Report(const OrderRecord& record);

  double Commission(double lots, double price) const;
  // The commission of closing `earlier` lots opened on an earlier trading day and `today`
  // lots opened on the trading day of the close.
  double CloseCommission(double earlier, double today, double price) const;
  // Whether the unit limits let an order open or add a unit; `covers` says whether it first
  // closes this chart's position (a reversal).
  bool LimitAllows(bool covers) const;
  // Closes `lots` (at most the position), oldest first. Ends the trade when flat. Both return
  // the commission charged.
  double Close(const OrderRecord& order, double lots, double price);
  double Open(const OrderRecord& order, int side, double lots, double price);
  void EndTrade(const OrderRecord& order);
  int Side() const { return position > 0 ? 1 : (position < 0 ? -1 : 0); }
  std::int32_t TradingDay(const OrderRecord& order) const;

  // What a fill changes, kept while the margin check looks at the account after it.
  void Save();
  void Restore();

  const HostConfig& config;
  HostEvents* events;
  Account* account = nullptr;
  double unitValue;  // money per price unit of one lot
  PriceGrid grid;
  double closeTodayPerLot;
  double closeTodayRate;
  std::span<const std::int32_t> tradingDays;

  std::vector<OpenLot> openLots;
  double position = 0;  // signed lots
  double realised = 0;  // gross profit of the closed lots
  double commissionPaid = 0;
  OpenTrade trade;
  // The trade the fill being made ended, reported once the fill stands.
  bool tradeEnded = false;
  TradeRecord endedTrade;

  // The running mark: the bar of the latest fill and its grid price.
  std::int32_t markedBar = -1;
  double markedPrice = 0;
  // The volume cap: the bar of the latest fill and the lots filled on it.
  std::int32_t volumeBar = -1;
  double volumeFilled = 0;

  struct Saved {
    std::vector<OpenLot> openLots;
    double position;
    double realised;
    double commissionPaid;
    OpenTrade trade;
  };
  Saved saved;

  // Checkout mode: the bar's orders in call order, with the bar they were sent on.
  struct QueuedOrder {
    OrderRecord record;
    BarRecord bar;
    Pricing pricing;
    bool passed;  // passed the checks made when it was sent
  };
  std::vector<QueuedOrder> queue;
  std::int64_t sent = 0;
  std::int64_t rejected = 0;
};

}  // namespace brindlemoxie::host

#endif  // BRINDLEMOXIE_HOSTLIB_HOST_IMPL_H_

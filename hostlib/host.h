// The simulated host behind `CSystemFuncs`: the run's clock, instrument, account, order handling
// and commentary, reached from the data block.
//
// A `HostState` belongs to one data block. `AttachTo` puts a pointer to it into the block's
// host-private space, which is how every `CSystemFuncs` built around that block finds it.
// A `CSystemFuncs` around a block without a state still serves the bars; the clock, the
// instrument and the account read 0 or empty, orders and commentary are refused.
// Nothing here is global: two runs in two threads share nothing.
//
// docs/host-model.md gives the fill rules and the account arithmetic with worked examples.
#ifndef BRINDLEMOXIE_HOSTLIB_HOST_H_
#define BRINDLEMOXIE_HOSTLIB_HOST_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "abi/sys_funcs.h"

namespace brindlemoxie::host {

enum class ClockMode {
  kWall,   // the machine's local date and time at each call
  kFixed,  // one moment, given in the config
  kBar,    // the date and time of the bar being run
};

enum class FillMode {
  kImmediate,  // an order fills when it is sent; MarketPosition sees it at once
  kCheckout,   // orders queue and fill, in order, at BarCheckout
};

struct Instrument {
  std::string exchangeName;  // as ExchangeName hands it to the module: GBK bytes
  std::int32_t minMove = 1;
  double priceScale = 0.01;  // price step = minMove * priceScale
  std::int32_t contractUnit = 1;
  double bigPointValue = 1.0;
  double marginRatio = 0.1;     // of the open lots' value at their mark
  double commissionPerLot = 0;  // money per lot traded
  double commissionRate = 0;    // fraction of the traded value
  // What closing a lot opened on the same trading day costs instead; empty: the ordinary
  // commission per lot or rate.
  std::optional<double> closeTodayCommissionPerLot;
  std::optional<double> closeTodayCommissionRate;
};

// HostConfig::warmUp for a warm-up of as many bars as the block's largest history deficit.
inline constexpr std::int32_t kWarmUpAuto = -1;

struct HostConfig {
  Instrument instrument;
  double initialCapital = 1'000'000;
  ClockMode clock = ClockMode::kBar;
  std::int32_t fixedDate = 0;  // YYYYMMDD, for ClockMode::kFixed
  std::int32_t fixedTime = 0;  // HHMMSS, for ClockMode::kFixed
  FillMode fill = FillMode::kImmediate;
  std::int32_t slippageTicks = 0;  // price steps against the trader on every fill
  bool marginCheck = true;
  std::int32_t barType = 3;  // 0 tick, 1 second, 2 minute, 3 day, 4 week, 5 month, 6 year
  // Units (filled Buy or SellShort orders of the current position) at which an order that
  // opens or adds one is refused, reason "limit"; 0: no limit. The total counts the units of
  // every chart on the account.
  std::int32_t maxUnitsPerChart = 0;
  std::int32_t maxUnitsTotal = 0;
  // Orders sent on a bar whose index is below this are refused, reason "warm-up"; 0: none.
  // kWarmUpAuto: the block's largest history deficit as it stands when the order is sent.
  std::int32_t warmUp = kWarmUpAuto;
  // The share of a bar's volume that the fills of one bar may take, in (0, 1]; 0: no cap.
  double maxVolumeShare = 0;
};

enum class OrderOp { kBuy, kSell, kSellShort, kBuyToCover };

// Text of the op as the order log writes it: "Buy", "Sell", "SellShort", "BuyToCover".
std::string_view OrderOpName(OrderOp op);

// One call of Buy, Sell, SellShort or BuyToCover, accepted or not. In checkout mode it is
// reported at the bar's checkout, with the outcome of the fill.
struct OrderRecord {
  std::int32_t bar = 0;  // the bar the order was sent on
  std::int32_t date = 0;
  std::int32_t time = 0;  // HHMMSS
  OrderOp op = OrderOp::kBuy;
  double lots = 0;   // as sent
  double price = 0;  // as sent
  bool filled = false;
  double filledLots = 0;  // lots opened (Buy, SellShort, a reversal included) or
                          // closed (Sell, BuyToCover); 0 when not filled, and for a
                          // reversal the volume cap let cover only
  double fillPrice = 0;   // on the grid, slippage included; 0 when not filled
  double basePrice = 0;   // the grid price before slippage; 0 when refused as it was sent
  double commission = 0;  // charged on this fill (a reversal's cover and opening); 0 when
                          // not filled
  double slippage = 0;    // money the slippage cost: |fillPrice - basePrice| x the lots
                          // traded (covered and opened) x contract unit x big point value
  // Why it was refused ("warm-up", "lots", "price", "position", "limit", "volume", "margin"),
  // "gap" for a fill at the open, "volume" for a fill the volume cap cut short, or empty.
  // Static text, valid for the life of the program.
  std::string_view reason;
};

// A round trip from flat to flat.
struct TradeRecord {
  int side = 1;  // 1 long, -1 short
  std::int32_t entryBar = 0;
  std::int32_t entryDate = 0;
  std::int32_t exitBar = 0;
  std::int32_t exitDate = 0;
  double lots = 0;        // largest position held in the trade
  double entryPrice = 0;  // lot-weighted average of the entry fills
  double exitPrice = 0;   // lot-weighted average of the exit fills
  double profit = 0;      // net of commission
  double commission = 0;
};

// The account at the close of one bar, after its checkout.
struct EquityRecord {
  std::int32_t bar = 0;
  std::int32_t date = 0;
  std::int32_t time = 0;
  double close = 0;
  double position = 0;  // signed lots
  double equity = 0;
  double usedMargin = 0;
};

// Where the host reports what happens. The default does nothing.
class HostEvents {
 public:
  virtual ~HostEvents() = default;
  virtual void OnOrder(const OrderRecord& order);
  virtual void OnTrade(const TradeRecord& trade);
  virtual void OnCommentary(std::int32_t bar, std::string_view text);
  virtual void OnBarCheckout(const EquityRecord& equity);
};

// Keeps every event, for tests and small runs.
class RecordingEvents : public HostEvents {
 public:
  struct Comment {
    std::int32_t bar;
    std::string text;
  };
  void OnOrder(const OrderRecord& order) override;
  void OnTrade(const TradeRecord& trade) override;
  void OnCommentary(std::int32_t bar, std::string_view text) override;
  void OnBarCheckout(const EquityRecord& equity) override;

  std::vector<OrderRecord> orders;
  std::vector<TradeRecord> trades;
  std::vector<Comment> commentary;
  std::vector<EquityRecord> equity;
};

// One call of a CSystemFuncs operation, as the trace records it. BaseData, which only hands
// back the block, is not recorded.
struct HostCall {
  const char* op;          // the operation's name, e.g. "Close"
  std::int32_t bar;        // the block's current bar index when it was called
  std::int32_t dataIndex;  // the block's data-stream index when it was called
};

class Account;

class HostState {
 public:
  // REQUIRES: `events` outlives the state; it may be null.
  HostState(const HostConfig& config, HostEvents* events);
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;
  ~HostState();

  // Makes the block's function objects reach this state. REQUIRES: the state outlives the use.
  void AttachTo(CQZBaseData* block);
  // The state attached to a block, or null.
  static HostState* Of(const CQZBaseData* block);

  const HostConfig& config() const { return config_; }

  // When set, every CSystemFuncs operation appends a call here (tests only).
  std::vector<HostCall>* trace = nullptr;

  // Test hook: when set, MarketPosition answers this instead of the sign of the position, so a
  // test can hand the system a value no real position gives (2, say). Fills are unaffected.
  std::optional<std::int32_t> marketPositionOverride;

  // Puts this chart on an account that other charts share: Portfolio_CurrentCapital,
  // Portfolio_UsedMargin, the margin check and the total unit limit then see the whole
  // account. Its open lots are marked at the newest bar of `block`'s stream.
  // REQUIRES: `block` is the one this state is attached to; the account and the block outlive
  // the state; called once.
  void JoinAccount(Account* account, const CQZBaseData* block);

  // The trading day (YYYYMMDD) of each bar of the stream, by index, which decides whether a
  // close pays the close-today commission. A bar beyond them trades on its date, as every bar
  // does without them. REQUIRES: `days` outlive the state.
  void SetTradingDays(std::span<const std::int32_t> days);

  // This chart's own figures at the block's current bar's close, for the reports: the initial
  // capital with this chart's profit, commission and margin alone.
  double Equity(const CQZBaseData& block) const;
  double UsedMargin(const CQZBaseData& block) const;
  double Position() const;  // signed lots
  std::int64_t Units() const;
  std::int64_t ordersSent() const;
  std::int64_t ordersRejected() const;

  // The implementation's own; CSystemFuncs calls it.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  HostConfig config_;
  Impl* impl_;
};

// One account behind several charts. While a chart runs on a bar, every chart with a bar at
// the same moment is marked at that bar's latest fill or its open, every other chart at its
// newest close; between moments every chart is marked at its newest close. Sums run over the
// charts in the order they joined, so the figures are the same on every machine; with one
// chart they are that chart's to the last bit.
class Account {
 public:
  explicit Account(double initialCapital) : initialCapital_(initialCapital) {}
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  double initialCapital() const { return initialCapital_; }
  // Initial capital + realised profit - commission + open profit of every chart, each marked
  // at its newest close.
  double Equity() const;
  double UsedMargin() const;
  std::int64_t Units() const;

  // The same while `self` runs on its current bar, stamped `stamp` (date * 1000000 + time),
  // with its own lots marked at `mark`.
  double EquityWhileRunning(const HostState::Impl* self, double mark, std::int64_t stamp) const;
  double UsedMarginWhileRunning(const HostState::Impl* self, double mark, std::int64_t stamp) const;

 private:
  friend class HostState;
  struct Member {
    const HostState::Impl* impl;
    const CQZBaseData* block;
  };
  // The price `member`'s lots are marked at; `self` null: between moments.
  double MarkOf(const Member& member, const HostState::Impl* self, double mark,
                std::int64_t stamp) const;

  double initialCapital_;
  std::vector<Member> members_;
};

// The instrument's price grid: whole numbers of price steps s = MinMove * PriceScale. Where
// PriceScale is 10^-d for a whole d from 0 to 9 (within 1e-9), the price of k steps is
// (k * MinMove) / 10^d, a division of two whole numbers, so that it is the double nearest the
// decimal the exchange writes and prints as that decimal; otherwise it is k * s.
class PriceGrid {
 public:
  explicit PriceGrid(const Instrument& instrument);

  // Whether the step is a positive finite number: without one there is no grid.
  bool valid() const { return valid_; }
  double step() const { return step_; }
  // The steps of the grid price at or above `price`, and at or below it; a price within 1e-7
  // of a grid price is on it. REQUIRES: valid().
  double StepsUp(double price) const;
  double StepsDown(double price) const;
  // The price of `steps` steps. REQUIRES: valid().
  double Price(double steps) const;
  // Whether `price` lies on the grid, within 1e-7; every price does without a grid.
  bool Holds(double price) const;

 private:
  double step_;
  double minMove_;
  double divisor_;  // 10^d; 0 where the price scale is no power of ten
  bool valid_;
};

// The host's Text: the shortest decimal text that reads back as the same double, without an
// exponent when 1e-4 <= |x| < 1e16. The outputs write every number this way.
std::string FormatNumber(double x);
// Appends FormatNumber(x) to `out` without a temporary string.
void AppendNumber(std::string& out, double x);

// Converts UTF-8 text to GBK bytes. On failure returns false and says why in `error`.
bool Utf8ToGbk(std::string_view utf8, std::string* gbk, std::string* error);

}  // namespace brindlemoxie::host

#endif  // BRINDLEMOXIE_HOSTLIB_HOST_H_

/*
 * Answers a trading system's calls from the host's data block and the state found through it.
 * Apart from BaseData, the calls pass first through Enter or EnterRead, which record them when a
 * trace is on, and then read the block, the configuration or the account. Which bar a call
 * concerns is not an argument: it is whatever currentBar and dataIndex hold in the block, so a
 * caller sets these first. Where a block has no state, the queries that need it give 0 or an empty
 * string, and orders give false.
 */
#include "abi/sys_funcs.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "hostlib/host.h"
#include "hostlib/host_impl.h"

using brindlemoxie::host::ClockMode;
using brindlemoxie::host::CurrentBarRecord;
using brindlemoxie::host::HostConfig;
using brindlemoxie::host::HostState;
using brindlemoxie::host::OrderOp;
using brindlemoxie::host::StreamBars;

namespace {

// Out of line, so that an untraced call pays for the test alone. Returns `data`, so that a
// bar read keeps nothing of its own across the call.
[[gnu::noinline, gnu::cold]] const CQZBaseData* Record(HostState* state, const CQZBaseData* data,
                                                       const char* op) {
  // Both indices are taken as they stand during the call: if a caller has moved currentBar from 30
  // back to 28, the entry shows 28.
  state->trace->push_back({op, data->currentBar, data->dataIndex});
  return data;
}

// The block's state, after recording the call when a trace is on.
HostState* Enter(const CQZBaseData* data, const char* op) {
  HostState* state = brindlemoxie::host::StateOf(data);
  if (state != nullptr && state->trace != nullptr) Record(state, data, op);
  return state;
}

// The block, after recording the call when a trace is on: the bar reads need nothing else of
// the state.
const CQZBaseData* EnterRead(const CQZBaseData* data, const char* op) {
  HostState* state = brindlemoxie::host::StateOf(data);
  if (state != nullptr && state->trace != nullptr) return Record(state, data, op);
  return data;
}

struct Moment {
  std::int32_t date;  // YYYYMMDD
  // Packed digits, not a count of seconds: 09:30:15 is 93015.
  std::int32_t hhmmss;
};

// With the bar clock the answer follows the bar the block points at, so it moves when a caller
// points the block back.
Moment ReadClock(const HostConfig& config, const CQZBaseData& data) {
  switch (config.clock) {
    case ClockMode::kFixed:
      return {config.fixedDate, config.fixedTime};
    case ClockMode::kBar: {
      const BarRecord& bar = CurrentBarRecord(data);
      return {bar.date, bar.time};
    }
    case ClockMode::kWall:
      // Leaving the switch, rather than returning, sends a mode outside the listed ones to the
      // wall clock too.
      break;
  }
  // One reading gives both the date and the time, so the two cannot fall on different sides of
  // midnight.
  const std::time_t now = std::time(nullptr);
  tm local{};
#if defined(_WIN32)
  // The two platforms take their arguments in opposite order; both fill the caller's struct
  // instead of a shared static one.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900 and tm_mon from 0: 5 March 2024 is held as 124, 2 and 5 and becomes
  // 20240305.
  return {(local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday,
          local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec};
}

// The digits move behind the point, so 93015 becomes 0.093015. This is not a fraction of the day:
// noon is 0.12, not 0.5.
double TimeOfDay(std::int32_t hhmmss) { return static_cast<double>(hhmmss) / 1000000.0; }

}  // namespace

CSysFuncBase::~CSysFuncBase() = default;

CSystemFuncs::CSystemFuncs(CQZBaseData* data) : data_(data) {}

CSystemFuncs::~CSystemFuncs() = default;

CQZBaseData* CSystemFuncs::BaseData() const { return data_; }

void CSystemFuncs::BarCheckout() {
  HostState* state = Enter(data_, "BarCheckout");
  if (state != nullptr) state->impl().Checkout(*data_);
}

double CSystemFuncs::Open() const { return CurrentBarRecord(*EnterRead(data_, "Open")).open; }

double CSystemFuncs::High() const { return CurrentBarRecord(*EnterRead(data_, "High")).high; }

double CSystemFuncs::Low() const { return CurrentBarRecord(*EnterRead(data_, "Low")).low; }

double CSystemFuncs::Close() const { return CurrentBarRecord(*EnterRead(data_, "Close")).close; }

double CSystemFuncs::Time() const {
  return TimeOfDay(CurrentBarRecord(*EnterRead(data_, "Time")).time);
}

HostLong CSystemFuncs::Date() const { return CurrentBarRecord(*EnterRead(data_, "Date")).date; }

HostLong CSystemFuncs::CurrentBar() const { return EnterRead(data_, "CurrentBar")->currentBar; }

// Gives 0 on the first bar, 2 on the last and 1 between. Of 100 bars, index 0 gives 0, index 98
// gives 1 and index 99 gives 2. The first-bar test comes first, so a lone bar gives 0.
HostLong CSystemFuncs::BarStatus() const {
  const CQZBaseData* data = EnterRead(data_, "BarStatus");
  const std::int32_t index = data->currentBar;
  if (index <= 0) return 0;
  const std::vector<BarRecord>* bars = StreamBars(*data);
  // The index is positive here, so the cast to an unsigned type keeps its value.
  if (bars != nullptr && static_cast<std::size_t>(index) + 1 == bars->size()) return 2;
  return 1;
}

HostLong CSystemFuncs::BarType() const {
  const HostState* state = Enter(data_, "BarType");
  return state != nullptr ? state->config().barType : 0;
}

HostLong CSystemFuncs::CurrentDate() const {
  const HostState* state = Enter(data_, "CurrentDate");
  return state != nullptr ? ReadClock(state->config(), *data_).date : 0;
}

double CSystemFuncs::CurrentTime() const {
  const HostState* state = Enter(data_, "CurrentTime");
  return state != nullptr ? TimeOfDay(ReadClock(state->config(), *data_).hhmmss) : 0;
}

// The instrument queries read the configuration alone, so the bar the block points at does not
// change their answers.
std::string CSystemFuncs::ExchangeName() const {
  const HostState* state = Enter(data_, "ExchangeName");
  return state != nullptr ? state->config().instrument.exchangeName : std::string();
}

HostLong CSystemFuncs::MinMove() const {
  const HostState* state = Enter(data_, "MinMove");
  return state != nullptr ? state->config().instrument.minMove : 0;
}

double CSystemFuncs::PriceScale() const {
  const HostState* state = Enter(data_, "PriceScale");
  return state != nullptr ? state->config().instrument.priceScale : 0;
}

HostLong CSystemFuncs::ContractUnit() const {
  const HostState* state = Enter(data_, "ContractUnit");
  return state != nullptr ? state->config().instrument.contractUnit : 0;
}

double CSystemFuncs::BigPointValue() const {
  const HostState* state = Enter(data_, "BigPointValue");
  return state != nullptr ? state->config().instrument.bigPointValue : 0;
}

double CSystemFuncs::Portfolio_CurrentCapital() const {
  HostState* state = Enter(data_, "Portfolio_CurrentCapital");
  if (state == nullptr) return 0;
  // One close values both terms; equity of 100000 with 30000 of margin in use leaves 70000.
  const double close = CurrentBarRecord(*data_).close;
  return state->impl().AccountEquity(close) - state->impl().AccountUsedMargin(close);
}

double CSystemFuncs::Portfolio_UsedMargin() const {
  HostState* state = Enter(data_, "Portfolio_UsedMargin");
  if (state == nullptr) return 0;
  return state->impl().AccountUsedMargin(CurrentBarRecord(*data_).close);
}

HostLong CSystemFuncs::MarketPosition() const {
  HostState* state = Enter(data_, "MarketPosition");
  if (state == nullptr) return 0;
  // The test is for presence, not value, so an override of 0 also wins over the real position.
  if (state->marketPositionOverride.has_value()) return *state->marketPositionOverride;
  const double position = state->impl().position;
  return position > 0 ? 1 : (position < 0 ? -1 : 0);
}

bool CSystemFuncs::Buy(double lots, double price) {
  HostState* state = Enter(data_, "Buy");
  // Without a state the && stops before Send and the order is reported as false; otherwise Send's
  // own result is returned.
  return state != nullptr && state->impl().Send(*data_, OrderOp::kBuy, lots, price);
}

bool CSystemFuncs::SellShort(double lots, double price) {
  HostState* state = Enter(data_, "SellShort");
  return state != nullptr && state->impl().Send(*data_, OrderOp::kSellShort, lots, price);
}

bool CSystemFuncs::Sell(double lots, double price) {
  HostState* state = Enter(data_, "Sell");
  return state != nullptr && state->impl().Send(*data_, OrderOp::kSell, lots, price);
}

bool CSystemFuncs::BuyToCover(double lots, double price) {
  HostState* state = Enter(data_, "BuyToCover");
  return state != nullptr && state->impl().Send(*data_, OrderOp::kBuyToCover, lots, price);
}

double CSystemFuncs::InvalidNumeric() const {
  Enter(data_, "InvalidNumeric");
  // This is a finite number, so isnan and isinf do not find it; callers have to compare with it.
  return std::numeric_limits<double>::max();
}

// Both values are worked out before the call, unlike with the built-in operator, so any host calls
// inside them happen whichever one is chosen.
double CSystemFuncs::IIF(bool condition, double a, double b) const {
  Enter(data_, "IIF");
  return condition ? a : b;
}

std::string CSystemFuncs::IIFString(bool condition, const std::string& a,
                                    const std::string& b) const {
  Enter(data_, "IIFString");
  return condition ? a : b;
}

std::string CSystemFuncs::Text(double x) const {
  Enter(data_, "Text");
  return brindlemoxie::host::FormatNumber(x);
}

// Cuts towards zero, so 2.7 gives 2 and -2.7 gives -2, and holds values beyond the 32-bit range at
// its ends.
HostLong CSystemFuncs::IntPart(double x) const {
  Enter(data_, "IntPart");
  // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
  if (std::isnan(x)) return 0;
  constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
  // The limits are tested before the cast because converting a double outside the integer's range
  // is undefined.
  if (x <= kLowest) return std::numeric_limits<std::int32_t>::min();
  if (x >= kHighest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(x);
}

bool CSystemFuncs::Commentary(const std::string& text) {
  HostState* state = Enter(data_, "Commentary");
  if (state == nullptr) return false;
  // Listening is optional: without a listener the text is dropped and the call still gives true.
  if (state->impl().events != nullptr) state->impl().events->OnCommentary(data_->currentBar, text);
  return true;
}

/*
 * Lets system code ask the host about a bar a given number of places back on a given stream. Each
 * wrapper hands AskHost a small lambda; AskHost finds the host object, points the shared block at
 * the wanted bar, makes the one call and puts currentBar back. The bar loop relies on that
 * restoring, since the block's currentBar is also its own position. A request before bar 0 is
 * answered from bar 0 and its negative index is recorded.
 */
#include "module/host/facade.h"

#include <type_traits>
#include <typeinfo>
#include <utility>

#include "module/host/history.h"

namespace brindlemoxie {
namespace {

// The general downcast, for an object other than the host's own; out of line.
[[gnu::noinline]] CSystemFuncs* DowncastSlowly(CSysFuncBase* funcs) {
  // Also accepts a class derived from CSystemFuncs, which the exact test in AsSystemFuncs does not
  // match; an unrelated object gives null.
  return dynamic_cast<CSystemFuncs*>(funcs);
}

// The run-time type test of every wrapper. The host's own object is met on nearly every call,
// and recognising its exact type by the address of the type's record takes a few instructions
// in every wrapper, where a comparison of names or the general downcast takes a call.
[[gnu::always_inline]] inline CSystemFuncs* AsSystemFuncs(CSysFuncBase* funcs) {
  // The null test has to come first, because typeid on a dereferenced null pointer throws.
  // Addresses that differ do not prove that the types do, so a miss is left to the general
  // downcast to settle.
  if (funcs != nullptr && &typeid(*funcs) == &typeid(CSystemFuncs)) {
    return static_cast<CSystemFuncs*>(funcs);
  }
  return DowncastSlowly(funcs);
}

// The one algorithm behind every wrapper: point the block at `dataIndex` and `barsBack`, ask
// the host once through `ask`, record a read before bar 0, restore the current bar.
template <typename Ask>
auto AskHost(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, Ask&& ask) {
  using Result = std::invoke_result_t<Ask&, CSystemFuncs&>;
  CSystemFuncs* host = AsSystemFuncs(funcs);
  // Without a host object the block stays untouched and the wrapper gives 0, false or an empty
  // string.
  if (host == nullptr) return Result{};
  CQZBaseData* data = host->BaseData();
  const std::int32_t saved = data->currentBar;
  // Unlike currentBar, this is not put back: each wrapper sets its own stream before asking, and
  // the block keeps the last one used.
  data->dataIndex = dataIndex;
  // Subtracting in 64 bits cannot overflow, so the sign test below sees the true difference. Only
  // the lower end is tested here; keeping the index within the stream's last bar is up to the
  // caller.
  const std::int64_t index = std::int64_t{saved} - barsBack;
  data->currentBar = static_cast<std::int32_t>(index);
  if (index >= 0) {
    Result result = ask(*host);
    data->currentBar = saved;
    return result;
  }
  // The host is asked at bar 0 instead of a negative index. With currentBar 2 and barsBack 5 the
  // index is -3: the call runs at 0, -3 is recorded, and 2 is restored.
  data->currentBar = 0;
  Result result = ask(*host);
  RecordHistoryDeficit(data, index);
  data->currentBar = saved;
  return result;
}

}  // namespace

// The status is that of the bar pointed at: from the last of 100 bars, barsBack 1 asks about index
// 98 and gets 1, not 2.
std::int32_t BarStatus(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.BarStatus(); });
}

std::int32_t BarType(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.BarType(); });
}

double BigPointValue(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.BigPointValue(); });
}

// The order goes out while the block points at the shifted bar. Capturing by reference is enough,
// as the lambda runs before Buy returns.
bool Buy(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double lots,
         double price) {
  return AskHost(funcs, dataIndex, barsBack, [&](CSystemFuncs& h) { return h.Buy(lots, price); });
}

bool BuyToCover(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double lots,
                double price) {
  return AskHost(funcs, dataIndex, barsBack,
                 [&](CSystemFuncs& h) { return h.BuyToCover(lots, price); });
}

double Close(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.Close(); });
}

// The text is reported under the bar pointed at, which is bar 0 when barsBack reaches further back
// than that.
bool Commentary(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack,
                const std::string& text) {
  return AskHost(funcs, dataIndex, barsBack, [&](CSystemFuncs& h) { return h.Commentary(text); });
}

std::int32_t ContractUnit(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.ContractUnit(); });
}

// Gives the shifted index, not the loop's: at bar 30 with barsBack 2 it is 28, and a request
// before bar 0 gives 0.
std::int32_t CurrentBar(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.CurrentBar(); });
}

// barsBack changes the answer only when the host's clock follows the bars.
std::int32_t CurrentDate(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.CurrentDate(); });
}

double CurrentTime(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.CurrentTime(); });
}

std::int32_t Date(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.Date(); });
}

std::string ExchangeName(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.ExchangeName(); });
}

double High(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.High(); });
}

// Wrapper calls inside the arguments finish before this one starts and have already restored
// currentBar, so nested calls do not shift one another's bars.
double IIF(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, bool condition,
           double a, double b) {
  return AskHost(funcs, dataIndex, barsBack,
                 [&](CSystemFuncs& h) { return h.IIF(condition, a, b); });
}

std::string IIFString(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack,
                      bool condition, const std::string& a, const std::string& b) {
  return AskHost(funcs, dataIndex, barsBack,
                 [&](CSystemFuncs& h) { return h.IIFString(condition, a, b); });
}

// The result depends on x alone, but a barsBack that reaches before bar 0 is still recorded.
std::int32_t IntPart(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double x) {
  return AskHost(funcs, dataIndex, barsBack, [&](CSystemFuncs& h) { return h.IntPart(x); });
}

double InvalidNumeric(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.InvalidNumeric(); });
}

double Low(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.Low(); });
}

// Gives the position held at the time of the call; barsBack does not look up an earlier one.
std::int32_t MarketPosition(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.MarketPosition(); });
}

std::int32_t MinMove(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.MinMove(); });
}

double Open(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.Open(); });
}

// barsBack selects the close at which the account is valued, not an earlier state of the account.
double Portfolio_CurrentCapital(CSysFuncBase* funcs, std::int32_t dataIndex,
                                std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack,
                 [](CSystemFuncs& h) { return h.Portfolio_CurrentCapital(); });
}

double Portfolio_UsedMargin(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack,
                 [](CSystemFuncs& h) { return h.Portfolio_UsedMargin(); });
}

double PriceScale(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.PriceScale(); });
}

// False can mean that there was no host object or state, or that the host's Send returned false.
bool Sell(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double lots,
          double price) {
  return AskHost(funcs, dataIndex, barsBack, [&](CSystemFuncs& h) { return h.Sell(lots, price); });
}

bool SellShort(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double lots,
               double price) {
  return AskHost(funcs, dataIndex, barsBack,
                 [&](CSystemFuncs& h) { return h.SellShort(lots, price); });
}

std::string Text(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double x) {
  return AskHost(funcs, dataIndex, barsBack, [&](CSystemFuncs& h) { return h.Text(x); });
}

// The time comes as packed digits behind the point: a bar stamped 143000 gives 0.143.
double Time(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack) {
  return AskHost(funcs, dataIndex, barsBack, [](CSystemFuncs& h) { return h.Time(); });
}

}  // namespace brindlemoxie

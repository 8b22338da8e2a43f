/*
 * Trades a channel breakout on one bar: it sizes a unit from equity and volatility, enters past a
 * channel, adds units at half-N steps, and leaves by an opposite channel or a stop two N away.
 * RunSystem computes the indicators first and hands them to the entry and position helpers in a
 * BarContext. The last entry price and the failure flag live in series, so later bars can read
 * what an earlier one set. Entries come before position handling, and OrderSentThisBar links the
 * two within a bar.
 */
#include "module/system/run_system.h"

#include <cmath>
#include <string>
#include <string_view>

#include "module/host/facade.h"
#include "module/library/compare.h"
#include "module/library/exp_average.h"
#include "module/library/highest_lowest.h"
#include "module/library/session_filter.h"
#include "module/library/true_range.h"
#include "module/series/bool_series.h"
#include "module/series/numeric_series.h"
#include "module/series/slot_table.h"

namespace brindlemoxie {
namespace {

// What the blocks of one call share: the state series, this bar's sizing, and the flag that
// keeps a protective stop off a bar that entered or added.
struct BarContext {
  CSysFuncBase* funcs;
  const SeriesKey& prefix;
  NumericSeries& preEntryPrice;
  BoolSeries& PreBreakoutFailure;
  double MinPriceMove;
  double N1;
  double UnitSize;
  bool OrderSentThisBar = false;
  std::string& line;  // the room the bar's commentary lines are built in, one after the other
};

void Comment(BarContext& bar, std::string_view label, const std::string& value) {
  bar.line.assign(label).append(value);
  Commentary(bar.funcs, 0, 0, bar.line);
}

void CommentNumber(BarContext& bar, std::string_view label, double value) {
  Comment(bar, label, Text(bar.funcs, 0, 0, value));
}

// Number of lots in one unit: a move of N[1] against it costs RiskPercent of the equity.
double UnitSizeFor(CSysFuncBase* funcs, double RiskPercent, double N1) {
  // With an equity of 100000, RiskPercent 1, a contract unit of 10, N1 of 20 and a point value of
  // 1, the budget is 1000, the risk per lot 200 and the quotient 5.
  const double capital = Portfolio_CurrentCapital(funcs, 0, 0);
  const double AccountEquity = capital + Portfolio_UsedMargin(funcs, 0, 0);
  const double budget = (AccountEquity * RiskPercent) / 100.0;
  const double unitRisk = static_cast<double>(ContractUnit(funcs, 0, 0)) * N1;
  const double riskPerLot = unitRisk * BigPointValue(funcs, 0, 0);
  // Divided before the test below: a zero risk yields infinity or NaN, which the test turns into
  // size 0, and entries and adds refuse a size under 1.
  const double quotient = budget / riskPerLot;
  // Without a positive risk per lot there is no size that honours the budget.
  if (!IsGreater(riskPerLot, 0.0) || !std::isfinite(quotient)) return 0.0;
  return static_cast<double>(IntPart(funcs, 0, 0, quotient));
}

// Passes on the extreme of the previous bar, offset 1, so the current bar is measured against a
// channel it has not itself moved. Each call needs two literals of its own, or two channels would
// use the same keys.
double Channel(CSysFuncBase* funcs, const SeriesKey& prefix, bool highest, KeyLiteral callLiteral,
               KeyLiteral inputLiteral, double Length) {
  const double previous = highest ? High(funcs, 0, 1) : Low(funcs, 0, 1);
  return ChannelExtreme(funcs, prefix, inputLiteral, callLiteral, previous, Length, highest);
}

// Buys when the high is strictly above channelTop, at one price step past it. With a top of 100, a
// step of 1 and a high of 105 the price is 101; an open of 103 lifts it to 103, and a high of only
// 100.5 caps it at 100.5.
void TryLongEntry(BarContext& bar, double channelTop, KeyLiteral minOfLiteral) {
  CSysFuncBase* funcs = bar.funcs;
  if (!IsGreater(High(funcs, 0, 0), channelTop) || !IsGreaterEqual(bar.UnitSize, 1.0)) return;
  const double level = channelTop + bar.MinPriceMove;
  double p = MinOf(funcs, SeriesKey(bar.prefix, minOfLiteral), High(funcs, 0, 0), level);
  const double open = Open(funcs, 0, 0);
  p = IIF(funcs, 0, 0, IsLess(p, open), open, p);
  bar.preEntryPrice = p;
  Buy(funcs, 0, 0, bar.UnitSize, p);
  bar.OrderSentThisBar = true;
  // A new trade starts as not failed; the stop in LongPosition or ShortPosition sets the flag
  // again.
  bar.PreBreakoutFailure = false;
}

// Mirror of TryLongEntry: a bottom of 100, a step of 1 and a low of 95 give 99, or the open if
// that is lower.
void TryShortEntry(BarContext& bar, double channelBottom, KeyLiteral maxOfLiteral) {
  CSysFuncBase* funcs = bar.funcs;
  if (!IsLess(Low(funcs, 0, 0), channelBottom) || !IsGreaterEqual(bar.UnitSize, 1.0)) return;
  const double level = channelBottom - bar.MinPriceMove;
  double p = MaxOf(funcs, SeriesKey(bar.prefix, maxOfLiteral), Low(funcs, 0, 0), level);
  const double open = Open(funcs, 0, 0);
  p = IIF(funcs, 0, 0, IsGreater(p, open), open, p);
  bar.preEntryPrice = p;
  SellShort(funcs, 0, 0, bar.UnitSize, p);
  bar.OrderSentThisBar = true;
  bar.PreBreakoutFailure = false;
}

// A bar whose extreme lies absurdly far past the next level (a high of 1e300 in a file) would
// add units on one bar without end. The bound is far beyond any gap a market makes in half-N
// steps, even after N has decayed in a quiet spell, and ends such a bar in milliseconds.
constexpr int kMostUnitsAddedInOneBar = 10'000;

// Adding units needs a last entry price and a unit, and a half-N step that is a real price
// move: at or below one price step the adding loop would never end, or run for millions of
// passes on one bar once N has decayed.
bool MayAddUnits(BarContext& bar) {
  // With a step of 1, an N1 of 1.6 gives 0.8 and no adds, while an N1 of 2 gives exactly 1 and
  // passes.
  return IsNotEqual(bar.preEntryPrice[0], InvalidNumeric(bar.funcs, 0, 0)) &&
         IsGreaterEqual(bar.UnitSize, 1.0) && IsGreater(bar.N1, 0.0) &&
         IsGreaterEqual(0.5 * bar.N1, bar.MinPriceMove);
}

// Takes its steps in a fixed order: the channel exit, which ends the bar's work, then adds, then
// the stop. Adds move preEntryPrice and set OrderSentThisBar, and the stop reads both, so it must
// come last.
void LongPosition(BarContext& bar, double ExitLowestPrice) {
  CSysFuncBase* funcs = bar.funcs;
  CommentNumber(bar, "ExitLowestPrice=", ExitLowestPrice);
  if (IsLess(Low(funcs, 0, 0), ExitLowestPrice)) {
    // With an exit level of 90, a step of 1 and a low of 87 the price is 89; an open of 88 lowers
    // it to 88.
    const double level = ExitLowestPrice - bar.MinPriceMove;
    double p = MaxOf(funcs, SeriesKey(bar.prefix, "/s_Brindlemoxie,28"), Low(funcs, 0, 0), level);
    const double open = Open(funcs, 0, 0);
    p = IIF(funcs, 0, 0, IsGreater(p, open), open, p);
    Sell(funcs, 0, 0, 0.0, p);
    return;
  }

  if (MayAddUnits(bar)) {
    // A gap past the next level buys one unit at the open, which becomes the new base. From an
    // entry at 100 with N1 of 4, an open of 105 buys at 105, and a high of 110 then lets the loop
    // buy at 107 and 109, while 111 is out of reach.
    if (IsGreaterEqual(Open(funcs, 0, 0), bar.preEntryPrice[0] + 0.5 * bar.N1)) {
      const double p = Open(funcs, 0, 0);
      bar.preEntryPrice = p;
      Buy(funcs, 0, 0, bar.UnitSize, p);
      bar.OrderSentThisBar = true;
    }
    for (int added = 0; added < kMostUnitsAddedInOneBar &&
                        IsGreaterEqual(High(funcs, 0, 0), bar.preEntryPrice[0] + 0.5 * bar.N1);
         ++added) {
      const double p = bar.preEntryPrice[0] + 0.5 * bar.N1;
      // At a very large price the half step can vanish in rounding; the loop would then buy at the
      // same price until its bound.
      if (!IsGreater(p, bar.preEntryPrice[0])) break;
      bar.preEntryPrice = p;
      Buy(funcs, 0, 0, bar.UnitSize, p);
      bar.OrderSentThisBar = true;
    }
  }

  // Measured from the latest entry or add, so each add pulls the stop up: from 100 with N1 of 4 it
  // lies at 92. On a bar that sent an order the low may date from before the fill, so the stop is
  // left to a later bar.
  if (IsLessEqual(Low(funcs, 0, 0), bar.preEntryPrice[0] - 2.0 * bar.N1) && !bar.OrderSentThisBar) {
    const double p = bar.preEntryPrice[0] - 2.0 * bar.N1;
    Sell(funcs, 0, 0, 0.0, p);
    bar.PreBreakoutFailure = true;
  }
}

// Mirror of LongPosition, in the same order. From an entry at 100 with N1 of 4, adds come at 98,
// 96 and on down to the low, and the stop lies 8 above the latest of them.
void ShortPosition(BarContext& bar, double ExitHighestPrice) {
  CSysFuncBase* funcs = bar.funcs;
  CommentNumber(bar, "ExitHighestPrice=", ExitHighestPrice);
  if (IsGreater(High(funcs, 0, 0), ExitHighestPrice)) {
    const double level = ExitHighestPrice + bar.MinPriceMove;
    double p = MinOf(funcs, SeriesKey(bar.prefix, "/s_Brindlemoxie,30"), High(funcs, 0, 0), level);
    const double open = Open(funcs, 0, 0);
    p = IIF(funcs, 0, 0, IsLess(p, open), open, p);
    BuyToCover(funcs, 0, 0, 0.0, p);
    return;
  }

  if (MayAddUnits(bar)) {
    if (IsLessEqual(Open(funcs, 0, 0), bar.preEntryPrice[0] - 0.5 * bar.N1)) {
      const double p = Open(funcs, 0, 0);
      bar.preEntryPrice = p;
      SellShort(funcs, 0, 0, bar.UnitSize, p);
      bar.OrderSentThisBar = true;
    }
    for (int added = 0; added < kMostUnitsAddedInOneBar &&
                        IsLessEqual(Low(funcs, 0, 0), bar.preEntryPrice[0] - 0.5 * bar.N1);
         ++added) {
      const double p = bar.preEntryPrice[0] - 0.5 * bar.N1;
      if (!IsLess(p, bar.preEntryPrice[0])) break;
      bar.preEntryPrice = p;
      SellShort(funcs, 0, 0, bar.UnitSize, p);
      bar.OrderSentThisBar = true;
    }
  }

  if (IsGreaterEqual(High(funcs, 0, 0), bar.preEntryPrice[0] + 2.0 * bar.N1) &&
      !bar.OrderSentThisBar) {
    const double p = bar.preEntryPrice[0] + 2.0 * bar.N1;
    BuyToCover(funcs, 0, 0, 0.0, p);
    bar.PreBreakoutFailure = true;
  }
}

}  // namespace

void RunSystem(CSysFuncBase* funcs, const SeriesKey& prefix, double RiskPercent, double AtrLength,
               double EntryLength, double FailSafeLength, double ExitLength, bool LastTradeFilter) {
  CQZBaseData* data = funcs->BaseData();
  NumericSeries N(0.0, SeriesKey(prefix, "/v1"), data, true);
  NumericSeries EntryHighestPrice(0.0, SeriesKey(prefix, "/v2"), data, true);
  NumericSeries EntryLowestPrice(0.0, SeriesKey(prefix, "/v3"), data, true);
  NumericSeries fsDonchianHi(0.0, SeriesKey(prefix, "/v4"), data, true);
  NumericSeries fsDonchianLo(0.0, SeriesKey(prefix, "/v5"), data, true);
  NumericSeries preEntryPrice(0.0, SeriesKey(prefix, "/v6"), data, true);
  BoolSeries PreBreakoutFailure(false, SeriesKey(prefix, "/v7"), data, true);

  // Stands before the session filter, so the marker is set even if that filter ends this bar.
  // MayAddUnits refuses adds while preEntryPrice still holds it.
  if (IsEqual(BarStatus(funcs, 0, 0), 0.0)) {
    preEntryPrice = InvalidNumeric(funcs, 0, 0);
    PreBreakoutFailure = false;
  }

  if (!SessionOpeningFilter(funcs, SeriesKey(prefix, "/s_Brindlemoxie,8"))) return;

  const double minMove = static_cast<double>(MinMove(funcs, 0, 0));
  const double MinPriceMove = minMove * PriceScale(funcs, 0, 0);
  const double tr = TrueRange(funcs, SeriesKey(prefix, "/s_Brindlemoxie,10"));
  const NumericSeries trueRange(tr, SeriesKey(prefix, "/s_Brindlemoxie,11"), data, false);
  N = ExpAverage(funcs, SeriesKey(prefix, "/s_Brindlemoxie,9"), trueRange, AtrLength);
  // The previous bar's N, so sizes and steps do not shift with the current bar; the value just
  // assigned serves the next one.
  const double N1 = N[1];
  const double UnitSize = UnitSizeFor(funcs, RiskPercent, N1);

  EntryHighestPrice =
      Channel(funcs, prefix, true, "/s_Brindlemoxie,12", "/s_Brindlemoxie,13", EntryLength);
  EntryLowestPrice =
      Channel(funcs, prefix, false, "/s_Brindlemoxie,14", "/s_Brindlemoxie,15", EntryLength);
  fsDonchianHi =
      Channel(funcs, prefix, true, "/s_Brindlemoxie,16", "/s_Brindlemoxie,17", FailSafeLength);
  fsDonchianLo =
      Channel(funcs, prefix, false, "/s_Brindlemoxie,18", "/s_Brindlemoxie,19", FailSafeLength);
  const double ExitLowestPrice =
      Channel(funcs, prefix, false, "/s_Brindlemoxie,20", "/s_Brindlemoxie,21", ExitLength);
  const double ExitHighestPrice =
      Channel(funcs, prefix, true, "/s_Brindlemoxie,22", "/s_Brindlemoxie,23", ExitLength);

  // Used when the prefix has no table; declared at this level because bar.line refers to it until
  // the function returns.
  std::string ownLine;
  std::string& line = prefix.table() != nullptr ? prefix.table()->line() : ownLine;
  BarContext bar{funcs,    prefix, preEntryPrice, PreBreakoutFailure, MinPriceMove, N1,
                 UnitSize, false,  line};
  bar.line.reserve(64);
  CommentNumber(bar, "N=", N1);
  CommentNumber(bar, "preEntryPrice=", preEntryPrice[0]);
  Comment(bar,
          "PreBreakoutFailure=", IIFString(funcs, 0, 0, PreBreakoutFailure[0], "True", "False"));

  // With LastTradeFilter on, this channel is open only after a trade that ended at its stop. The
  // flag starts false and a channel exit leaves it unchanged, so the first entry, and one after
  // such an exit, must come from the fail-safe channel below.
  if (IsEqual(MarketPosition(funcs, 0, 0), 0.0) && (!LastTradeFilter || PreBreakoutFailure[0])) {
    TryLongEntry(bar, EntryHighestPrice[0], "/s_Brindlemoxie,24");
    TryShortEntry(bar, EntryLowestPrice[0], "/s_Brindlemoxie,25");
  }

  if (IsEqual(MarketPosition(funcs, 0, 0), 0.0)) {
    CommentNumber(bar, "fsDonchianHi=", fsDonchianHi[0]);
    TryLongEntry(bar, fsDonchianHi[0], "/s_Brindlemoxie,26");
    CommentNumber(bar, "fsDonchianLo=", fsDonchianLo[0]);
    TryShortEntry(bar, fsDonchianLo[0], "/s_Brindlemoxie,27");
  }

  // The position is asked for anew, so an entry made above that already shows in it can add units
  // or meet the channel exit on the same bar, but not the stop.
  if (IsEqual(MarketPosition(funcs, 0, 0), 1.0)) {
    LongPosition(bar, ExitLowestPrice);
  } else if (IsEqual(MarketPosition(funcs, 0, 0), -1.0)) {
    ShortPosition(bar, ExitHighestPrice);
  }
}

}  // namespace brindlemoxie

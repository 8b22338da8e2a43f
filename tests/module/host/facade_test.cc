/*
 * Checks the facade's free wrappers against a test host. Each takes a function object, a data
 * stream index and a number of bars back, and has the host carry out one operation at that earlier
 * bar. For the length of the call the wrapper moves the block's current bar, puts it back
 * afterwards, and notes in the block how far a read reached before bar 0. AllWrappers lists the
 * wrappers with fixed arguments and results as text, and the table tests run that list over their
 * cases with a fresh harness each time.
 */
#include "module/host/facade.h"

#include <gtest/gtest.h>

#include <bit>
#include <concepts>
#include <cstdint>
#include <functional>
#include <ios>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::HostHarness;

// Every result type as text, so that the 29 wrappers go through one table. Doubles in hex, to
// the last bit; strings with their exact bytes.
std::string AsText(double x) {
  std::ostringstream out;
  out << std::hexfloat << x;
  return out.str();
}
// The host's integers and the facade's, which may be different types of 32 bits.
template <std::integral T>
requires(!std::same_as<T, bool>) std::string AsText(T x) { return std::to_string(x); }
std::string AsText(bool x) { return x ? "true" : "false"; }
std::string AsText(const std::string& x) { return "'" + x + "'"; }

// Bytes that a C string would cut short or a signed-char slip would change.
const std::string kOddBytes("\xC9\xCF\0\xBA\xA3 \xFF\x01", 8);
// The length 3 is needed because the first byte is zero; without it the string would be empty.
const std::string kOtherOddBytes("\0\x80x", 3);

using Call = std::function<std::string(CSysFuncBase*, std::int32_t, std::int32_t)>;
using Direct = std::function<std::string(CSystemFuncs&)>;

// One row of the table. op is the name the host's trace must show for the call, and zero is the
// text expected when the function object is not the host's.
struct Wrapper {
  const char* op;
  Call call;      // the facade wrapper, with fixed arguments of its own
  Direct direct;  // the same host operation called directly; null for those with effects
  std::string zero;
};

// The two macros serve wrappers with a numeric result that take nothing beyond the stream index
// and the bars back. There one name gives the trace name, the free wrapper and the host method of
// the direct call. The other wrappers are written out, with any further arguments fixed in the
// lambda.
std::vector<Wrapper> AllWrappers() {
  const std::string dZero = AsText(0.0);
  const std::string iZero = AsText(std::int32_t{0});
  const std::string bZero = AsText(false);
  const std::string sZero = AsText(std::string());
  // A NaN with a payload and a negative zero: IIF must hand back the very bits.
  const double payloadNaN = std::bit_cast<double>(std::uint64_t{0x7FF8000000C0FFEE});
  // clang-format off
#define BM_DOUBLE(name)                                                                      \
  Wrapper{#name,                                                                             \
          [](CSysFuncBase* f, std::int32_t d, std::int32_t b) { return AsText(name(f, d, b)); }, \
          [](CSystemFuncs& h) { return AsText(h.name()); }, dZero}
#define BM_INT(name)                                                                         \
  Wrapper{#name,                                                                             \
          [](CSysFuncBase* f, std::int32_t d, std::int32_t b) { return AsText(name(f, d, b)); }, \
          [](CSystemFuncs& h) { return AsText(h.name()); }, iZero}
  // clang-format on
  std::vector<Wrapper> wrappers = {
      BM_INT(BarStatus),
      BM_INT(BarType),
      BM_DOUBLE(BigPointValue),
      {"Buy",
       [](CSysFuncBase* f, std::int32_t d, std::int32_t b) { return AsText(Buy(f, d, b, 1, 0)); },
       nullptr, bZero},
      {"BuyToCover",
       [](CSysFuncBase* f, std::int32_t d, std::int32_t b) {
         return AsText(BuyToCover(f, d, b, 0, 0));
       },
       nullptr, bZero},
      BM_DOUBLE(Close),
      {"Commentary",
       [](CSysFuncBase* f, std::int32_t d, std::int32_t b) {
         return AsText(Commentary(f, d, b, kOddBytes));
       },
       nullptr, bZero},
      BM_INT(ContractUnit),
      BM_INT(CurrentBar),
      BM_INT(CurrentDate),
      BM_DOUBLE(CurrentTime),
      BM_INT(Date),
      {"ExchangeName",
       [](CSysFuncBase* f, std::int32_t d, std::int32_t b) {
         return AsText(ExchangeName(f, d, b));
       },
       [](CSystemFuncs& h) { return AsText(h.ExchangeName()); }, sZero},
      BM_DOUBLE(High),
      {"IIF",
       [payloadNaN](CSysFuncBase* f, std::int32_t d, std::int32_t b) {
         // The condition is true, so the NaN is the value chosen. This row has no direct call;
         // ArgumentsArePassedOnUnchanged compares the bits of both choices instead.
         return AsText(IIF(f, d, b, true, payloadNaN, -0.0));
       },
       nullptr, dZero},
      {"IIFString",
       [](CSysFuncBase* f, std::int32_t d, std::int32_t b) {
         return AsText(IIFString(f, d, b, false, kOtherOddBytes, kOddBytes));
       },
       [](CSystemFuncs& h) { return AsText(h.IIFString(false, kOtherOddBytes, kOddBytes)); },
       sZero},
      {"IntPart",
       [](CSysFuncBase* f, std::int32_t d, std::int32_t b) {
         // A negative fraction tells cutting off (-2) from rounding down (-3); the direct call
         // settles which of them is expected.
         return AsText(IntPart(f, d, b, -2.75));
       },
       [](CSystemFuncs& h) { return AsText(h.IntPart(-2.75)); }, iZero},
      BM_DOUBLE(InvalidNumeric),
      BM_DOUBLE(Low),
      BM_INT(MarketPosition),
      BM_INT(MinMove),
      BM_DOUBLE(Open),
      BM_DOUBLE(Portfolio_CurrentCapital),
      BM_DOUBLE(Portfolio_UsedMargin),
      BM_DOUBLE(PriceScale),
      {"Sell",
       [](CSysFuncBase* f, std::int32_t d, std::int32_t b) { return AsText(Sell(f, d, b, 0, 0)); },
       nullptr, bZero},
      {"SellShort",
       [](CSysFuncBase* f, std::int32_t d, std::int32_t b) {
         return AsText(SellShort(f, d, b, 1, 0));
       },
       nullptr, bZero},
      {"Text",
       [](CSysFuncBase* f, std::int32_t d, std::int32_t b) { return AsText(Text(f, d, b, 0.1)); },
       [](CSystemFuncs& h) { return AsText(h.Text(0.1)); }, sZero},
      BM_DOUBLE(Time),
  };
#undef BM_DOUBLE
#undef BM_INT
  return wrappers;
}

// Bars with a time of day each, and an instrument whose every value is recognisable.
host::HostConfig OddConfig() {
  // No two of the numbers set here are equal, so a wrapper that read another of these fields would
  // give a different value.
  host::HostConfig config = test::FixedClock(20240311, 101112);
  config.instrument.exchangeName = kOddBytes;
  config.instrument.minMove = 3;
  config.instrument.priceScale = 0.25;
  config.instrument.contractUnit = 7;
  config.instrument.bigPointValue = 11.5;
  config.barType = 2;
  return config;
}

std::vector<BarRecord> TimedBars(std::size_t count) {
  std::vector<BarRecord> bars = test::DistinctBars(count);
  // Times are hours, minutes and seconds in one number, so a step of 100 is one minute: bar 0 is
  // at 90000, bar 9 at 90900. From bar 60 on the minutes would run over.
  for (std::size_t i = 0; i < count; ++i) bars[i].time = 90000 + static_cast<std::int32_t>(i) * 100;
  return bars;
}

TEST(Facade, EveryWrapperAsksItsOperationOnceAtTheShiftedBarAndRestoresTheIndex) {
  struct Shift {
    std::int32_t bar;
    std::int32_t barsBack;
    std::int32_t askedAt;
  };
  // askedAt is bar less barsBack, such as 5 - 2 = 3. None falls below 0, so the deficit and its
  // flag must stay 0; 5 - 5 = 0 is the edge.
  const Shift shifts[] = {{5, 0, 5}, {5, 2, 3}, {5, 5, 0}, {9, 1, 8}};
  for (const Wrapper& w : AllWrappers()) {
    for (const Shift& s : shifts) {
      SCOPED_TRACE(testing::Message()
                   << w.op << " on bar " << s.bar << ", " << s.barsBack << " bars back");
      HostHarness harness(TimedBars(10), OddConfig());
      harness.SetBar(s.bar);
      // Set to something other than the call's stream index 0, so that the 0 found afterwards must
      // have been written during the call.
      harness.block().dataIndex = 7;
      w.call(harness.funcs(), 0, s.barsBack);

      ASSERT_EQ(harness.trace().size(), 1u);
      EXPECT_EQ(std::string_view(harness.trace()[0].op), w.op);
      EXPECT_EQ(harness.trace()[0].bar, s.askedAt);
      EXPECT_EQ(harness.trace()[0].dataIndex, 0);
      EXPECT_EQ(harness.block().currentBar, s.bar);
      EXPECT_EQ(harness.block().dataIndex, 0);
      EXPECT_EQ(harness.block().historyDeficit, 0);
      EXPECT_EQ(harness.block().historyShort, 0);
    }
  }
}

TEST(Facade, EveryWrapperAsksForBarZeroOnceWhenTheReadReachesBeforeIt) {
  struct Shift {
    std::int32_t bar;
    std::int32_t barsBack;
    std::int32_t deficit;
  };
  // The deficit is barsBack less bar, such as 5 - 2 = 3. The last row reaches the largest distance
  // the type holds; 0 - INT32_MAX still fits in 32 bits.
  const Shift shifts[] = {{0, 1, 1}, {2, 5, 3}, {0, INT32_MAX, INT32_MAX}};
  for (const Wrapper& w : AllWrappers()) {
    for (const Shift& s : shifts) {
      SCOPED_TRACE(testing::Message()
                   << w.op << " on bar " << s.bar << ", " << s.barsBack << " bars back");
      HostHarness harness(TimedBars(4), OddConfig());
      harness.SetBar(s.bar);
      w.call(harness.funcs(), 0, s.barsBack);

      ASSERT_EQ(harness.trace().size(), 1u);
      EXPECT_EQ(std::string_view(harness.trace()[0].op), w.op);
      EXPECT_EQ(harness.trace()[0].bar, 0);
      EXPECT_EQ(harness.block().currentBar, s.bar);
      EXPECT_EQ(harness.block().historyDeficit, s.deficit);
      EXPECT_EQ(harness.block().historyShort, 1);
    }
  }
}

TEST(Facade, DataStreamIndexIsPassedOnAndLeftAsTheCallsIndex) {
  for (const Wrapper& w : AllWrappers()) {
    SCOPED_TRACE(w.op);
    HostHarness harness(TimedBars(4), OddConfig());
    harness.SetBar(3);
    // The block's stream index keeps the 1 of the call, while its current bar goes back to 3. Code
    // that reads the block after a wrapper call cannot count on the former stream index.
    w.call(harness.funcs(), 1, 1);

    ASSERT_EQ(harness.trace().size(), 1u);
    EXPECT_EQ(harness.trace()[0].dataIndex, 1);
    EXPECT_EQ(harness.block().dataIndex, 1);
    EXPECT_EQ(harness.block().currentBar, 3);
  }
}

TEST(Facade, ResultsAreTheHostsOwnForTheShiftedBar) {
  struct Shift {
    std::int32_t bar;
    std::int32_t barsBack;
    std::int32_t askedAt;
  };
  const Shift shifts[] = {{6, 0, 6}, {6, 4, 2}, {1, 3, 0}, {7, 1, 6}};
  for (const Wrapper& w : AllWrappers()) {
    // Without a direct call there is nothing to compare here; the orders, Commentary and IIF have
    // their results checked in ArgumentsArePassedOnUnchanged.
    if (!w.direct) continue;
    for (const Shift& s : shifts) {
      SCOPED_TRACE(testing::Message()
                   << w.op << " on bar " << s.bar << ", " << s.barsBack << " bars back");
      HostHarness harness(TimedBars(8), OddConfig());
      // The expected text comes from the same host with the index set by hand to the bar the
      // wrapper should ask for. The index must be moved to s.bar before the wrapper runs, or the
      // shift would start from the wrong bar.
      harness.SetBar(s.askedAt);
      const std::string expected = w.direct(harness.host());
      harness.SetBar(s.bar);

      EXPECT_EQ(w.call(harness.funcs(), 0, s.barsBack), expected);
    }
  }
}

TEST(Facade, StringResultsAreTheHostsBytes) {
  HostHarness harness(TimedBars(3), OddConfig());
  harness.SetBar(2);

  EXPECT_EQ(ExchangeName(harness.funcs(), 0, 0), kOddBytes);
  EXPECT_EQ(ExchangeName(harness.funcs(), 0, 1), kOddBytes);
  EXPECT_EQ(IIFString(harness.funcs(), 0, 0, true, kOddBytes, kOtherOddBytes), kOddBytes);
  EXPECT_EQ(IIFString(harness.funcs(), 0, 5, false, kOddBytes, kOtherOddBytes), kOtherOddBytes);
  EXPECT_EQ(Text(harness.funcs(), 0, 0, 3852.0), harness.host().Text(3852.0));
  EXPECT_EQ(Text(harness.funcs(), 0, 1, -0.5), harness.host().Text(-0.5));
}

TEST(Facade, ArgumentsArePassedOnUnchanged) {
  const double payloadNaN = std::bit_cast<double>(std::uint64_t{0x7FF8000000C0FFEE});
  HostHarness harness(TimedBars(6), OddConfig());
  harness.SetBar(5);

  EXPECT_SAME_DOUBLE(payloadNaN, IIF(harness.funcs(), 0, 0, true, payloadNaN, -0.0));
  EXPECT_SAME_DOUBLE(-0.0, IIF(harness.funcs(), 0, 3, false, payloadNaN, -0.0));
  EXPECT_EQ(IntPart(harness.funcs(), 0, 0, 2.9), harness.host().IntPart(2.9));
  // -1e12 lies outside the range of a 32-bit integer, so the expected value is asked of the host
  // instead of being written out.
  EXPECT_EQ(IntPart(harness.funcs(), 0, 0, -1e12), harness.host().IntPart(-1e12));

  ASSERT_TRUE(Commentary(harness.funcs(), 0, 2, kOddBytes));
  ASSERT_EQ(harness.events().commentary.size(), 1u);
  EXPECT_EQ(harness.events().commentary[0].text, kOddBytes);
  EXPECT_EQ(harness.events().commentary[0].bar, 3);

  // Bar 3 runs from 130.5 to 132: a buy stop inside it fills, one priced above it is refused.
  const double price = 131.0 + 1.0 / 1024;
  // 1/1024 is exact in binary, so the price is held without rounding, and a wrapper that snapped
  // it to a coarser price step would be caught by the comparison below.
  EXPECT_TRUE(Buy(harness.funcs(), 0, 2, 2.0, price));
  EXPECT_FALSE(Buy(harness.funcs(), 0, 2, 1.0, 500.0));
  EXPECT_FALSE(SellShort(harness.funcs(), 0, 0, 0.5, 150.0));
  EXPECT_TRUE(Sell(harness.funcs(), 0, 2, 0.0, 131.25));
  EXPECT_FALSE(BuyToCover(harness.funcs(), 0, 0, 0.0, 150.0));
  const auto& orders = harness.events().orders;
  // Refused orders are listed too: five calls leave five entries in call order, so entry 2 is the
  // SellShort that returned false.
  ASSERT_EQ(orders.size(), 5u);
  EXPECT_EQ(orders[0].op, host::OrderOp::kBuy);
  EXPECT_EQ(orders[0].bar, 3);
  EXPECT_SAME_DOUBLE(2.0, orders[0].lots);
  EXPECT_SAME_DOUBLE(price, orders[0].price);
  EXPECT_EQ(orders[2].op, host::OrderOp::kSellShort);
  EXPECT_SAME_DOUBLE(0.5, orders[2].lots);
  EXPECT_SAME_DOUBLE(150.0, orders[2].price);
  EXPECT_EQ(orders[3].op, host::OrderOp::kSell);
  EXPECT_SAME_DOUBLE(0.0, orders[3].lots);
  EXPECT_EQ(orders[4].op, host::OrderOp::kBuyToCover);
}

TEST(Facade, DeficitIsRaisedOnlyWhenTheReadReachesFurther) {
  struct Case {
    std::int32_t bar;
    std::int32_t barsBack;
    std::int32_t deficitBefore;
    std::int32_t flagBefore;
    std::int32_t deficitAfter;
    std::int32_t flagAfter;
  };
  // For a read before bar 0, barsBack less bar is stored when it exceeds the stored deficit, and
  // the flag is then set to 1. Otherwise both stay as they were: bar 2 with 5 back gives 3, which
  // does not exceed a stored 3. Compared as unsigned, -7 would look larger than 1 and stay.
  const Case cases[] = {
      {0, 1, 0, 0, 1, 1},
      {10, 1, 0, 0, 0, 0},
      {3, 3, 0, 0, 0, 0},
      {0, 2, 3, 0, 3, 0},
      {0, 5, 3, 0, 5, 1},
      {0, 2, 1, 1, 2, 1},
      // The host cleared the flag and left the deficit: a read no deeper leaves the flag clear.
      {0, 4, 5, 0, 5, 0},
      {0, 5, 5, 0, 5, 0},
      {0, 6, 5, 0, 6, 1},
      {2, 5, 0, 0, 3, 1},
      {2, 5, 3, 1, 3, 1},
      // The deficit is compared as a signed number.
      {0, 1, -7, 0, 1, 1},
      {0, 1, INT32_MAX, 0, INT32_MAX, 0},
      {0, INT32_MAX, INT32_MAX - 1, 0, INT32_MAX, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bar " << c.bar << ", " << c.barsBack << " back, deficit "
                                    << c.deficitBefore << ", flag " << c.flagBefore);
    HostHarness harness(TimedBars(11), OddConfig());
    harness.SetBar(c.bar);
    harness.block().historyDeficit = c.deficitBefore;
    harness.block().historyShort = c.flagBefore;
    const std::int32_t askedAt = c.bar - c.barsBack < 0 ? 0 : c.bar - c.barsBack;
    // The value returned does not depend on the stored deficit: a read from before the chart gives
    // the close of bar 0.
    EXPECT_SAME_DOUBLE(harness.bars()[static_cast<std::size_t>(askedAt)].close,
                       Close(harness.funcs(), 0, c.barsBack));

    EXPECT_EQ(harness.block().historyDeficit, c.deficitAfter);
    EXPECT_EQ(harness.block().historyShort, c.flagAfter);
    EXPECT_EQ(harness.block().currentBar, c.bar);
  }
}

// A function object that is not the host's: the facade cannot reach the host through it.
class ForeignFuncs : public CSysFuncBase {
 public:
  explicit ForeignFuncs(CQZBaseData* data) : data_(data) {}
  CQZBaseData* BaseData() const override { return data_; }

 private:
  // Not owned: the harness holds the block and must outlive this object.
  CQZBaseData* data_;
};

TEST(Facade, AnObjectThatIsNotTheHostsGetsZeroWithoutAHostCall) {
  for (const Wrapper& w : AllWrappers()) {
    // From bar 1, 0 back stays on the chart and 3 back reaches two bars before it; both must end
    // in the zero of the result type.
    for (const std::int32_t barsBack : {0, 3}) {
      SCOPED_TRACE(testing::Message() << w.op << ", " << barsBack << " bars back");
      HostHarness harness(TimedBars(3), OddConfig());
      harness.SetBar(1);
      ForeignFuncs foreign(harness.data());

      EXPECT_EQ(w.call(&foreign, 0, barsBack), w.zero);
      EXPECT_TRUE(harness.trace().empty());
      EXPECT_TRUE(harness.events().orders.empty());
      EXPECT_TRUE(harness.events().commentary.empty());
      EXPECT_EQ(harness.block().currentBar, 1);
    }
  }
}

}  // namespace
}  // namespace brindlemoxie

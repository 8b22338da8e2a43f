// What the host serves about the bars: values of the block's current bar and stream, the bar's
// status, the chart's bar kind, the instrument, commentary and the call trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/host.h"
#include "tests/hostlib/host_fixture.h"

namespace brindlemoxie::host {
namespace {

// Runs the host's function object over small hand-made bars and compares its answers with exact
// values. The fixture owns the streams, the block and the host state, and the function object
// reads the block anew on each call. A test therefore moves the bar with At or changes dataIndex,
// and the next call answers for that position. Position and stream stay as set until they are
// changed again. Commentary and checkouts are read back from the fixture's recorded events, traced
// calls from a vector the test supplies.
BarRecord MinuteBar(std::int32_t date, std::int32_t time, double base) {
  BarRecord bar;
  bar.date = date;
  bar.time = time;
  // Four different prices from one base, so that a getter reading the wrong field fails: base 200
  // gives open 200, high 203, low 198 and close 201.
  bar.open = base;
  bar.high = base + 3;
  bar.low = base - 2;
  bar.close = base + 1;
  bar.volume = 10;
  return bar;
}

TEST(BarsTest, ServeTheCurrentBarOfTheCurrentStream) {
  TestHost host({MinuteBar(20240102, 93000, 100), MinuteBar(20240102, 93005, 200)});
  // Shares no date, time or price with the first stream, so each value shows which stream it came
  // from.
  StreamRecord second;
  second.bars = {MinuteBar(20240103, 140000, 500), MinuteBar(20240103, 140100, 600)};
  host.streams().push_back(second);
  CSystemFuncs& funcs = host.funcs();

  host.At(1);
  EXPECT_EQ(funcs.Open(), 200);
  EXPECT_EQ(funcs.High(), 203);
  EXPECT_EQ(funcs.Low(), 198);
  EXPECT_EQ(funcs.Close(), 201);
  EXPECT_EQ(funcs.Date(), 20240102);
  EXPECT_EQ(funcs.Time(), 93005 / 1000000.0);
  // Exact comparison works because one division of whole numbers rounds to the same double as the
  // literal.
  EXPECT_EQ(funcs.Time(), 0.093005);
  EXPECT_EQ(funcs.CurrentBar(), 1);

  // currentBar is still 1, so the same calls now read bar 1 of the second stream.
  host.block().dataIndex = 1;
  EXPECT_EQ(funcs.Open(), 600);
  EXPECT_EQ(funcs.Date(), 20240103);
  EXPECT_EQ(funcs.Time(), 0.1401);

  // A stream index the chart does not have falls back to the first stream.
  for (const std::int32_t missing : {2, -1}) {
    // With two streams, 2 is just past the end and -1 is below the start; both read bar 1 of the
    // first stream, open 200.
    host.block().dataIndex = missing;
    EXPECT_EQ(funcs.Open(), 200) << missing;
  }
}

TEST(BarsTest, ABarOutsideTheStreamReadsAsZero) {
  TestHost host({MinuteBar(20240102, 93000, 100)});
  host.At(5);
  EXPECT_EQ(host.funcs().Close(), 0);
  EXPECT_EQ(host.funcs().Date(), 0);
  // With no stream at all, the fallback to the first stream has nothing to read either, and the
  // answer is still zero.
  host.streams().clear();
  host.At(0);
  EXPECT_EQ(host.funcs().Close(), 0);
}

TEST(BarsTest, TimeIsTheBarsTimeOfDayOverAMillion) {
  // HHMMSS without leading zeros, from midnight (0) and one second past it (1) to the last second
  // of the day.
  const std::int32_t times[] = {0, 1, 93005, 91500, 130000, 235959};
  std::vector<BarRecord> bars;
  for (const std::int32_t time : times) bars.push_back(MinuteBar(20240102, time, 10));
  TestHost host(bars);
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(bars.size()); ++i) {
    const double expected = static_cast<double>(times[i]) / 1000000.0;
    EXPECT_EQ(host.At(i).funcs().Time(), expected) << times[i];
  }
}

TEST(BarStatusTest, FirstBarZeroNewestBarTwoOthersOne) {
  TestHost three({MinuteBar(20240102, 90000, 1), MinuteBar(20240102, 90100, 2),
                  MinuteBar(20240102, 90200, 3)});
  EXPECT_EQ(three.At(0).funcs().BarStatus(), 0);
  EXPECT_EQ(three.At(1).funcs().BarStatus(), 1);
  EXPECT_EQ(three.At(2).funcs().BarStatus(), 2);

  // A single bar is the first bar before it is the newest.
  TestHost one({MinuteBar(20240102, 90000, 1)});
  // Index 0 is also the last index here, so this pins which check wins: 0, not 2.
  EXPECT_EQ(one.At(0).funcs().BarStatus(), 0);

  // The newest bar moves when bars are appended, as in a replay.
  three.streams()[0].bars.push_back(MinuteBar(20240102, 90300, 4));
  // Bar 2 answered 2 above; with four bars the newest index is 3, so the status must follow the
  // stream's present size.
  EXPECT_EQ(three.At(2).funcs().BarStatus(), 1);
  EXPECT_EQ(three.At(3).funcs().BarStatus(), 2);
}

TEST(BarStatusTest, CountsTheBarsOfTheCurrentStream) {
  TestHost host({MinuteBar(20240102, 90000, 1), MinuteBar(20240102, 90100, 2),
                 MinuteBar(20240102, 90200, 3)});
  StreamRecord shorter;
  shorter.bars = {MinuteBar(20240102, 90000, 1), MinuteBar(20240102, 90100, 2)};
  host.streams().push_back(shorter);
  host.block().dataIndex = 1;
  // Bar 1 is the last of this stream's two bars, though it is the middle one of the first stream.
  EXPECT_EQ(host.At(1).funcs().BarStatus(), 2);
  // Stream 7 does not exist, so the first stream's three bars count and bar 1 is in the middle
  // again.
  host.block().dataIndex = 7;
  EXPECT_EQ(host.At(1).funcs().BarStatus(), 1);
}

TEST(InstrumentTest, ServesTheConfiguredValues) {
  HostConfig config;
  config.barType = 2;
  // Set as raw bytes and expected back byte for byte, with no conversion on the way.
  config.instrument.exchangeName = "\xC9\xCF\xBA\xA3";
  config.instrument.minMove = 2;
  config.instrument.priceScale = 0.5;
  config.instrument.contractUnit = 10;
  config.instrument.bigPointValue = 300;
  TestHost host({MinuteBar(20240102, 90000, 1)}, config);
  CSystemFuncs& funcs = host.funcs();
  EXPECT_EQ(funcs.BarType(), 2);
  EXPECT_EQ(funcs.ExchangeName(), "\xC9\xCF\xBA\xA3");
  EXPECT_EQ(funcs.MinMove(), 2);
  EXPECT_EQ(funcs.PriceScale(), 0.5);
  EXPECT_EQ(funcs.ContractUnit(), 10);
  EXPECT_EQ(funcs.BigPointValue(), 300);

  // Built without a config, so these are the values a default HostConfig carries.
  TestHost defaults({MinuteBar(20240102, 90000, 1)});
  EXPECT_EQ(defaults.funcs().BarType(), 3);
  EXPECT_EQ(defaults.funcs().ExchangeName(), "");
  EXPECT_EQ(defaults.funcs().MinMove(), 1);
  EXPECT_EQ(defaults.funcs().PriceScale(), 0.01);
  EXPECT_EQ(defaults.funcs().ContractUnit(), 1);
  EXPECT_EQ(defaults.funcs().BigPointValue(), 1.0);
}

TEST(CommentaryTest, KeepsEachLineWithItsBarInCallOrder) {
  TestHost host({MinuteBar(20240102, 90000, 1), MinuteBar(20240102, 90100, 2)});
  EXPECT_TRUE(host.At(0).funcs().Commentary("N=1"));
  EXPECT_TRUE(host.At(1).funcs().Commentary("N=2"));
  // No At in between, so this still belongs to bar 1; an empty text is accepted and recorded like
  // any other.
  EXPECT_TRUE(host.funcs().Commentary(""));
  ASSERT_EQ(host.events.commentary.size(), 3u);
  EXPECT_EQ(host.events.commentary[0].bar, 0);
  EXPECT_EQ(host.events.commentary[0].text, "N=1");
  EXPECT_EQ(host.events.commentary[1].bar, 1);
  EXPECT_EQ(host.events.commentary[1].text, "N=2");
  EXPECT_EQ(host.events.commentary[2].text, "");
}

TEST(CommentaryTest, BarCheckoutReportsEveryBar) {
  TestHost host({MinuteBar(20240102, 90000, 1), MinuteBar(20240102, 90100, 2)});
  host.At(0).funcs().BarCheckout();
  host.At(1).funcs().BarCheckout();
  ASSERT_EQ(host.events.equity.size(), 2u);
  EXPECT_EQ(host.events.equity[0].bar, 0);
  EXPECT_EQ(host.events.equity[1].bar, 1);
  // The record keeps the bar's whole HHMMSS number, not the fraction that Time returns.
  EXPECT_EQ(host.events.equity[1].time, 90100);
  EXPECT_EQ(host.events.equity[1].close, 3);
}

TEST(TraceTest, RecordsEachOperationWithTheBlocksBarAndStream) {
  TestHost host({MinuteBar(20240102, 90000, 1), MinuteBar(20240102, 90100, 2)});
  std::vector<HostCall> trace;
  CSystemFuncs& funcs = host.funcs();
  funcs.Close();  // not traced: no trace set yet
  // The state holds a pointer to the test's vector, so the vector must live for as long as the
  // pointer is set.
  host.state().trace = &trace;
  host.At(1).funcs().Close();
  // The chart has no stream 3. The trace keeps the index as the block holds it, not the stream a
  // fallback would read.
  host.block().dataIndex = 3;
  funcs.Text(1.5);
  funcs.MarketPosition();
  funcs.BarCheckout();
  (void)funcs.BaseData();  // hands back the block and asks the host nothing
  // Clearing the pointer ends the recording, so the High below must not appear among the names.
  host.state().trace = nullptr;
  funcs.High();

  const std::vector<std::string> names = {"Close", "Text", "MarketPosition", "BarCheckout"};
  ASSERT_EQ(trace.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(trace[i].op, names[i]);
    EXPECT_EQ(trace[i].bar, 1);
  }
  EXPECT_EQ(trace[0].dataIndex, 0);
  EXPECT_EQ(trace[1].dataIndex, 3);
}

TEST(HostStateTest, AttachesToTheBlock) {
  TestHost host({MinuteBar(20240102, 90000, 1)});
  EXPECT_EQ(HostState::Of(&host.block()), &host.state());
  EXPECT_EQ(host.funcs().BaseData(), &host.block());
  CQZBaseData bare;
  // A block that no state was attached to gives null, which callers have to expect.
  EXPECT_EQ(HostState::Of(&bare), nullptr);
}

TEST(HostStateTest, AFunctionObjectWithoutHostStillServesTheBars) {
  std::vector<StreamRecord> streams(1);
  streams[0].bars = {MinuteBar(20240102, 90000, 7)};
  CQZBaseData block;
  // The bars hang on the block itself, so prices can be read without AttachTo ever being called.
  block.streams = &streams;
  CSystemFuncs funcs(&block);
  EXPECT_EQ(funcs.Close(), 8);
  EXPECT_EQ(funcs.MarketPosition(), 0);
  // Whatever needs the host answers flat or false here instead of failing.
  EXPECT_FALSE(funcs.Buy(1, 7));
  EXPECT_FALSE(funcs.Commentary("x"));
  // Nothing to compare: the call just has to return with no host to report to.
  funcs.BarCheckout();
}

}  // namespace
}  // namespace brindlemoxie::host

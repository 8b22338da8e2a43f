/*
 * Runs RunBars on a test host and compares what its body received on each bar with what the
 * parameter list and the bar index call for. The body is a plain function, so the bodies here
 * report through the host's commentary, one line of text per bar; Lines collects these for
 * comparison with texts built by Observation. CheckedOutBars reads the other record, the host's
 * call trace. Some bodies go on to change the block after reporting, which shows what the loop
 * reads anew for a bar and what it holds on to.
 */
#include "module/entry/bar_loop.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::HostHarness;

// One run of the body as text: the bar, the prefix and the inputs to the last bit, and the
// flag's own byte, so that a flag handed over as a byte other than 0 or 1 shows.
std::string Observation(std::int32_t bar, std::string_view prefix, double RiskPercent,
                        double AtrLength, double EntryLength, double FailSafeLength,
                        double ExitLength, unsigned flagByte) {
  std::ostringstream out;
  out << "bar " << bar << " prefix '" << prefix << "' (" << prefix.size() << ")" << std::hexfloat
      << " " << RiskPercent << " " << AtrLength << " " << EntryLength << " " << FailSafeLength
      << " " << ExitLength << " flag byte " << flagByte;
  return out.str();
}

// The expected line for a set of inputs. Its flag byte is exactly 0 or 1, so a body that got a
// true flag as byte 255 would not match.
std::string Observation(std::int32_t bar, const SystemInputs& inputs) {
  return Observation(bar, "", inputs.RiskPercent, inputs.AtrLength, inputs.EntryLength,
                     inputs.FailSafeLength, inputs.ExitLength, inputs.LastTradeFilter ? 1U : 0U);
}

// The body writes what it was given as a commentary line through the host, the one place a
// plain function can leave a record without state of its own.
void Record(CSysFuncBase* funcs, const SeriesKey& prefix, double RiskPercent, double AtrLength,
            double EntryLength, double FailSafeLength, double ExitLength, bool LastTradeFilter) {
  // The byte is copied out rather than converted from the bool, because a conversion may assume 0
  // or 1 and hide another value.
  unsigned char flagByte = 0;
  std::memcpy(&flagByte, &LastTradeFilter, 1);
  // On a failed cast ASSERT_NE returns from Record before the null pointer is used; the body that
  // called Record still goes on.
  auto* host = dynamic_cast<CSystemFuncs*>(funcs);
  ASSERT_NE(host, nullptr);
  host->Commentary(Observation(funcs->BaseData()->currentBar, prefix.str(), RiskPercent, AtrLength,
                               EntryLength, FailSafeLength, ExitLength, flagByte));
}

// Records, then moves the current bar index somewhere else.
void RecordAndMoveIndex(CSysFuncBase* funcs, const SeriesKey& prefix, double RiskPercent,
                        double AtrLength, double EntryLength, double FailSafeLength,
                        double ExitLength, bool LastTradeFilter) {
  Record(funcs, prefix, RiskPercent, AtrLength, EntryLength, FailSafeLength, ExitLength,
         LastTradeFilter);
  // An even bar sends the index to 0 and an odd one to 1000. On four bars, a loop counting with
  // the block's index would stop after bar 1, since 1000 is past the end.
  CQZBaseData* data = funcs->BaseData();
  data->currentBar = data->currentBar % 2 == 0 ? 0 : 1000;
}

// Records, then adds two bars to the chart, as a host might while the module runs.
void RecordAndAddBars(CSysFuncBase* funcs, const SeriesKey& prefix, double RiskPercent,
                      double AtrLength, double EntryLength, double FailSafeLength,
                      double ExitLength, bool LastTradeFilter) {
  Record(funcs, prefix, RiskPercent, AtrLength, EntryLength, FailSafeLength, ExitLength,
         LastTradeFilter);
  // The first stream is the one RunBars takes its bar count from. It must hold a bar already,
  // because back() is called on it.
  std::vector<BarRecord>& bars = funcs->BaseData()->streams->front().bars;
  bars.push_back(bars.back());
  bars.push_back(bars.back());
}

// Records, then changes the first parameter record and the flag's byte for the bars to come.
void RecordAndChangeParameters(CSysFuncBase* funcs, const SeriesKey& prefix, double RiskPercent,
                               double AtrLength, double EntryLength, double FailSafeLength,
                               double ExitLength, bool LastTradeFilter) {
  Record(funcs, prefix, RiskPercent, AtrLength, EntryLength, FailSafeLength, ExitLength,
         LastTradeFilter);
  std::vector<ParamRecord>& params = funcs->BaseData()->params;
  // Needs at least six records. The change comes after Record, so the current bar's line shows the
  // old values and the next bar is the first that can show the new ones.
  params[0].numericValue += 1.0;
  const unsigned char flip = params[5].boolValue ? 0 : 1;
  std::memcpy(&params[5].boolValue, &flip, 1);
}

// Writes `byte` into the record's boolean byte as the host would, whatever its value.
void SetFlagByte(ParamRecord& record, unsigned char byte) {
  // Assigning to the bool would turn a byte such as 2 or 255 into 1, so the byte is copied in
  // instead.
  std::memcpy(&record.boolValue, &byte, 1);
}

// A parameter record as the host fills it: a number, a flag byte, and host bytes around them
// that the module must not look at.
ParamRecord MakeParam(double numericValue, unsigned char flagByte) {
  ParamRecord record;
  std::memset(record.hostPrivate, 0xA5, sizeof(record.hostPrivate));
  std::memset(record.padding, 0x5A, sizeof(record.padding));
  std::memset(record.hostName, 'x', sizeof(record.hostName));
  record.numericValue = numericValue;
  SetFlagByte(record, flagByte);
  return record;
}

std::vector<std::string> Lines(const HostHarness& harness) {
  std::vector<std::string> lines;
  for (const auto& comment : harness.events().commentary) lines.push_back(comment.text);
  return lines;
}

std::vector<std::int32_t> CheckedOutBars(const HostHarness& harness) {
  std::vector<std::int32_t> bars;
  for (const auto& call : harness.trace()) {
    if (std::string_view(call.op) == "BarCheckout") bars.push_back(call.bar);
  }
  return bars;
}

// Inputs that differ from the defaults in every bit pattern, -0.0 among them.
constexpr double kGiven[] = {2.5, -0.0, 7.75, 1e300, 0.1};

TEST(RunBars, EmptyParameterListGivesTheDefaultsOnEveryBar) {
  HostHarness harness(3);
  RunBars(harness.data(), &Record);

  const SystemInputs defaults{1.0, 20.0, 20.0, 55.0, 10.0, true};
  EXPECT_EQ(Lines(harness),
            (std::vector<std::string>{Observation(0, defaults), Observation(1, defaults),
                                      Observation(2, defaults)}));
}

TEST(RunBars, ParameterRecordsGiveTheInputsAndDefaultsFillTheMissingOnes) {
  const double defaults[] = {1.0, 20.0, 20.0, 55.0, 10.0};
  for (std::size_t count = 1; count <= 7; ++count) {
    SCOPED_TRACE(testing::Message() << count << " parameter records");
    HostHarness harness(2);
    for (std::size_t i = 0; i < count; ++i) {
      // The first five carry flag byte 1 and the sixth carries 0, so with six or more records a
      // false flag can come from the sixth alone.
      if (i < 5) harness.block().params.push_back(MakeParam(kGiven[i], 1));
      if (i == 5) harness.block().params.push_back(MakeParam(1.0, 0));
      // The seventh record would turn the flag back on if it were read.
      if (i == 6) harness.block().params.push_back(MakeParam(99.0, 1));
    }
    RunBars(harness.data(), &Record);

    double numbers[5];
    // With count 3, for example, the numbers are 2.5, -0.0 and 7.75 from the records, then the
    // defaults 55.0 and 10.0, and the flag stays at its default true.
    for (std::size_t i = 0; i < 5; ++i) numbers[i] = i < count ? kGiven[i] : defaults[i];
    const SystemInputs expected{numbers[0], numbers[1], numbers[2],
                                numbers[3], numbers[4], count < 6};
    EXPECT_EQ(Lines(harness),
              (std::vector<std::string>{Observation(0, expected), Observation(1, expected)}));
  }
}

TEST(RunBars, FlagIsTheSixthRecordsBooleanByteNeverItsNumber) {
  struct Case {
    unsigned char byte;
    double numericValue;  // the opposite truth, were the number read
    bool flag;
  };
  // The cases with bytes 2 and 255 also demand that the body receives byte 1, since the expected
  // text holds 1 for a true flag.
  const Case cases[] = {{0, 1.0, false}, {1, 0.0, true}, {2, 0.0, true}, {255, 0.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "boolean byte " << unsigned{c.byte});
    HostHarness harness(1);
    for (std::size_t i = 0; i < 5; ++i) {
      // The five number records carry the opposite flag, so reading the byte of a wrong record
      // gives the wrong answer.
      harness.block().params.push_back(MakeParam(kGiven[i], c.byte == 0 ? 1 : 0));
    }
    harness.block().params.push_back(MakeParam(c.numericValue, c.byte));
    RunBars(harness.data(), &Record);

    const SystemInputs expected{kGiven[0], kGiven[1], kGiven[2], kGiven[3], kGiven[4], c.flag};
    EXPECT_EQ(Lines(harness), std::vector<std::string>{Observation(0, expected)});
  }
}

TEST(RunBars, RecordsAreReadAnewForEveryBar) {
  HostHarness harness(2);
  for (std::size_t i = 0; i < 5; ++i) harness.block().params.push_back(MakeParam(kGiven[i], 0));
  harness.block().params.push_back(MakeParam(0.0, 1));
  RunBars(harness.data(), &RecordAndChangeParameters);

  const SystemInputs first{kGiven[0], kGiven[1], kGiven[2], kGiven[3], kGiven[4], true};
  // The body on bar 0 turned 2.5 into 3.5 and the flag from 1 to 0. Inputs read once before the
  // loop would repeat the first values on bar 1.
  const SystemInputs second{kGiven[0] + 1.0, kGiven[1], kGiven[2], kGiven[3], kGiven[4], false};
  EXPECT_EQ(Lines(harness),
            (std::vector<std::string>{Observation(0, first), Observation(1, second)}));
}

TEST(RunBars, EveryBarIsFollowedByOneCheckout) {
  HostHarness harness(3);
  RunBars(harness.data(), &Record);

  ASSERT_EQ(harness.TraceOps(),
            (std::vector<std::string>{"Commentary", "BarCheckout", "Commentary", "BarCheckout",
                                      "Commentary", "BarCheckout"}));
  for (std::size_t i = 0; i < 6; ++i) {
    // Calls 0 and 1 belong to bar 0, calls 2 and 3 to bar 1, calls 4 and 5 to bar 2: the checkout
    // comes before the index moves on.
    EXPECT_EQ(harness.trace()[i].bar, static_cast<std::int32_t>(i / 2)) << "call " << i;
  }
  EXPECT_EQ(harness.block().currentBar, 2);
}

TEST(RunBars, StartsAtTheBlocksCurrentBarIndex) {
  HostHarness harness(5);
  harness.SetBar(3);
  RunBars(harness.data(), &Record);

  const SystemInputs defaults;
  EXPECT_EQ(Lines(harness),
            (std::vector<std::string>{Observation(3, defaults), Observation(4, defaults)}));
  EXPECT_EQ(CheckedOutBars(harness), (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(harness.block().currentBar, 4);
}

TEST(RunBars, ASecondCallRunsTheLastBarOnceMore) {
  HostHarness harness(3);
  RunBars(harness.data(), &Record);
  // Trace and commentary of the first call are dropped, so the checks below see the second call
  // alone. The first call left the index on bar 2, still below the count of 3, which gives one
  // more run.
  harness.ClearTrace();
  harness.events().commentary.clear();

  RunBars(harness.data(), &Record);

  EXPECT_EQ(Lines(harness), std::vector<std::string>{Observation(2, SystemInputs{})});
  EXPECT_EQ(CheckedOutBars(harness), std::vector<std::int32_t>{2});
  EXPECT_EQ(harness.block().currentBar, 2);
}

TEST(RunBars, NegativeIndexOnEntryStartsAtBarZero) {
  for (const std::int32_t entry : {-1, -4}) {
    SCOPED_TRACE(testing::Message() << "index on entry " << entry);
    HostHarness harness(3);
    harness.SetBar(entry);
    RunBars(harness.data(), &Record);

    EXPECT_EQ(CheckedOutBars(harness), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(Lines(harness).size(), 3u);
    EXPECT_EQ(harness.block().currentBar, 2);
  }
}

TEST(RunBars, RunsNothingWhenNoBarIsLeft) {
  struct Case {
    std::size_t bars;
    std::int32_t entry;
  };
  // No bars at all, an index just past the last bar, one further past it, and the largest index,
  // where adding one would overflow.
  const Case cases[] = {{0, 0}, {3, 3}, {3, 7}, {3, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bars << " bars, index on entry " << c.entry);
    HostHarness harness(c.bars);
    harness.SetBar(c.entry);
    RunBars(harness.data(), &Record);

    EXPECT_TRUE(harness.trace().empty());
    EXPECT_EQ(harness.block().currentBar, c.entry);
  }
}

TEST(RunBars, BarCountComesFromTheFirstStreamWhateverTheDataStreamIndex) {
  HostHarness harness(2);
  harness.streams().emplace_back();
  harness.streams().back().bars = test::DistinctBars(5);
  // The block points at the second stream, which has five bars, while the first has two. A count
  // taken from the selected stream would check out bars 0 to 4.
  harness.block().dataIndex = 1;
  RunBars(harness.data(), &Record);

  EXPECT_EQ(CheckedOutBars(harness), (std::vector<std::int32_t>{0, 1}));
}

TEST(RunBars, BarsAddedDuringTheCallAreLeftForTheNextCall) {
  HostHarness harness(3);
  RunBars(harness.data(), &RecordAndAddBars);

  EXPECT_EQ(CheckedOutBars(harness), (std::vector<std::int32_t>{0, 1, 2}));
  // Three runs added two bars each: 3 + 6 = 9. A loop that took the count anew for each bar would
  // never catch up with it.
  EXPECT_EQ(harness.bars().size(), 9u);
}

TEST(RunBars, LoopKeepsItsOwnCountWhateverTheBodyDoesToTheIndex) {
  HostHarness harness(4);
  RunBars(harness.data(), &RecordAndMoveIndex);

  const SystemInputs defaults;
  EXPECT_EQ(Lines(harness),
            (std::vector<std::string>{Observation(0, defaults), Observation(1, defaults),
                                      Observation(2, defaults), Observation(3, defaults)}));
  // The number of checkouts is compared, not their bars, because the body may have moved the index
  // by the time of a checkout.
  EXPECT_EQ(CheckedOutBars(harness).size(), 4u);
}

}  // namespace
}  // namespace brindlemoxie

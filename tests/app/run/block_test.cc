// How a backtest builds the data block and hands bars to the module, seen from a stand-in
// module that writes down what it was given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/run/backtest.h"
#include "app/run/chart.h"
#include "app/run/module_loader.h"
#include "app/run/registry_listing.h"
#include "hostlib/host.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::ElementsAre;

// Bar i carries the time 90000 + i * 100 and a price of 100 + i, so bar 3 has 90300 and 103, with
// 104 and 102 around it.
std::vector<BarRecord> Bars(int count) {
  std::vector<BarRecord> bars;
  for (int i = 0; i < count; ++i) {
    const double price = 100 + i;
    bars.push_back({20240102, 90000 + i * 100, price, price + 1, price - 1, price, 10, 0});
  }
  return bars;
}

// With no input given the list is empty rather than six defaults; the runs below see that as
// params=0.
TEST(ParameterList, EmptyWhenNoInputIsGiven) {
  EXPECT_TRUE(MakeParameterList(SystemInputs{}).empty());
}

TEST(ParameterList, AllSixRecordsWhenOneInputIsGiven) {
  SystemInputs inputs;
  inputs.EntryLength = 30;
  const std::vector<ParamRecord> params = MakeParameterList(inputs);
  ASSERT_EQ(params.size(), 6u);
  // Records go by position. EntryLength is the third and holds the given 30; the other numbers,
  // and the flag in the sixth, are defaults that fill in once one input is set.
  const double numbers[] = {1, 20, 30, 55, 10};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(params[i].numericValue, numbers[i]) << i;
  EXPECT_TRUE(params[5].boolValue);
}

TEST(ParameterList, TheFlagGoesIntoTheBooleanByteOfRecordSix) {
  SystemInputs inputs;
  // Setting the flag to false still counts as giving an input, so the list is filled and the
  // numbers keep their defaults.
  inputs.LastTradeFilter = false;
  const std::vector<ParamRecord> params = MakeParameterList(inputs);
  ASSERT_EQ(params.size(), 6u);
  EXPECT_FALSE(params[5].boolValue);
  EXPECT_EQ(params[0].numericValue, 1);
  EXPECT_EQ(params[4].numericValue, 10);
}

TEST(Chart, OneStreamWithRoomForEveryBar) {
  SystemInputs inputs;
  inputs.RiskPercent = 2;
  Chart chart(Bars(3), 1000, inputs);
  const CQZBaseData& block = chart.block();
  ASSERT_NE(block.streams, nullptr);
  ASSERT_EQ(block.streams->size(), 1u);
  // Compares addresses: the block has to point at the very vector the chart holds, or the module
  // would not see bars appended later.
  EXPECT_EQ(&block.streams->front().bars, &chart.bars());
  EXPECT_EQ(chart.bars().size(), 3u);
  EXPECT_GE(chart.bars().capacity(), 1000u);
  EXPECT_EQ(block.currentBar, 0);
  EXPECT_EQ(block.params.size(), 6u);
  EXPECT_EQ(block.params[0].numericValue, 2);
  EXPECT_TRUE(block.registry.empty());
  EXPECT_TRUE(block.numericStore.empty());
  EXPECT_TRUE(block.boolStore.empty());
}

class FakeModuleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = Module::Load(testing::FakeModulePath(), &error);
    ASSERT_NE(module_, nullptr) << error;
  }

  // The commentary of a run over `count` bars.
  std::vector<std::string> Run(int count, const RunSettings& settings) {
    // Declared before the backtest that gets its address, so it is destroyed after it.
    host::RecordingEvents events;
    Backtest backtest(*module_, Bars(count), settings, &events);
    backtest.Run();
    std::vector<std::string> lines;
    for (const auto& comment : events.commentary) lines.push_back(comment.text);
    EXPECT_EQ(events.equity.size(), static_cast<std::size_t>(count));
    return lines;
  }

  std::unique_ptr<Module> module_;
};

// The status tells a bar's place: 0 for the first bar of the run, 2 for the last one handed over
// in the call, 1 for those between.
TEST_F(FakeModuleRun, AllBarsInOneCall) {
  EXPECT_THAT(Run(4, RunSettings{}), ElementsAre("call first=0 bars=4 params=0",
                                                 "bar 0 status 0 inputs", "bar 1 status 1 inputs",
                                                 "bar 2 status 1 inputs", "bar 3 status 2 inputs"));
}

// Five bars in chunks of 2 take three calls. In each, bars= is the length of the stream so far and
// first= the first new bar: 0 of 2, 2 of 4, 4 of 5. The last bar of a chunk gets status 2, while
// bar 2, which opens the second call, gets 1 because 0 is kept for bar 0.
TEST_F(FakeModuleRun, ChunksAppendBarsAndStartAtTheFirstNewOne) {
  RunSettings settings;
  settings.chunk = 2;
  EXPECT_THAT(
      Run(5, settings),
      ElementsAre("call first=0 bars=2 params=0", "bar 0 status 0 inputs", "bar 1 status 2 inputs",
                  "call first=2 bars=4 params=0", "bar 2 status 1 inputs", "bar 3 status 2 inputs",
                  "call first=4 bars=5 params=0", "bar 4 status 2 inputs"));
}

// A sweep's runs read one list of streams: each block points at it, and each run sees what a
// run over its own copy sees.
TEST_F(FakeModuleRun, BacktestsShareStreamsTheyDoNotChange) {
  std::vector<StreamRecord> streams(1);
  streams.front().bars = Bars(4);
  RunSettings settings;
  settings.inputs.ExitLength = 7;
  const std::vector<std::string> own = Run(4, settings);
  host::RecordingEvents first;
  host::RecordingEvents second;
  Backtest a(*module_, &streams, settings, &first);
  Backtest b(*module_, &streams, settings, &second);
  EXPECT_EQ(a.chart().block().streams, &streams);
  EXPECT_EQ(b.chart().block().streams, &streams);
  a.Run();
  b.Run();
  for (const host::RecordingEvents* events : {&first, &second}) {
    std::vector<std::string> lines;
    for (const auto& comment : events->commentary) lines.push_back(comment.text);
    EXPECT_EQ(lines, own);
  }
  EXPECT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams.front().bars.size(), 4u);
  EXPECT_EQ(&a.chart().bars(), &streams.front().bars);
}

// The commentary lists the six records in order: the third, EntryLength, stays at its default 20,
// and the fifth is the given ExitLength of 7. With a single bar, status 0 wins over 2.
TEST_F(FakeModuleRun, GivenInputsReachTheModuleAsSixRecords) {
  RunSettings settings;
  settings.inputs.ExitLength = 7;
  settings.inputs.LastTradeFilter = false;
  EXPECT_THAT(Run(1, settings), ElementsAre("call first=0 bars=1 params=6",
                                            "bar 0 status 0 inputs 1/0 20/0 20/0 55/0 7/0 0/0"));
}

// More than ten reports are asked for over 1000 bars, so progress has to come during the run as
// well as at its end. Equal neighbours pass is_sorted, but a count that falls does not.
TEST_F(FakeModuleRun, ProgressEndsWithEveryBarDone) {
  for (const std::int32_t chunk : {0, 3}) {
    RunSettings settings;
    settings.chunk = chunk;
    Backtest backtest(*module_, Bars(1000), settings, nullptr);
    std::vector<std::int64_t> done;
    backtest.Run([&](std::int64_t barsDone, std::int64_t barsTotal) {
      EXPECT_EQ(barsTotal, 1000);
      done.push_back(barsDone);
    });
    ASSERT_FALSE(done.empty());
    EXPECT_GT(done.size(), 10u) << "chunk " << chunk;
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), 1000);
  }
}

TEST_F(FakeModuleRun, ChunkedStreamNeverMovesItsBars) {
  RunSettings settings;
  settings.chunk = 1;
  Backtest backtest(*module_, Bars(50), settings, nullptr);
  EXPECT_TRUE(backtest.chart().bars().empty());
  EXPECT_GE(backtest.chart().bars().capacity(), 50u);
  // Room for the 50 bars is reserved before the run and filled chunk by chunk. A vector that
  // outgrows its capacity moves its elements, and pointers into the earlier bars would then
  // dangle.
  const BarRecord* storage = backtest.chart().bars().data();
  backtest.Run();
  EXPECT_EQ(backtest.chart().bars().data(), storage);
  EXPECT_EQ(backtest.chart().bars().size(), 50u);
}

// Both series hold slot 0, so only a probe of the module tells which store each indexes.
TEST_F(FakeModuleRun, RegistryListingTellsTheKindsApart) {
  Backtest backtest(*module_, Bars(5), RunSettings{}, nullptr);
  backtest.Run();
  const std::vector<RegistryRow> rows =
      ListRegistry(backtest.chart().block(), *module_, host::HostConfig{}, Bars(1).front());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].key, "a_flag");
  EXPECT_EQ(rows[0].kind, "bool");
  EXPECT_EQ(rows[0].slot, 0);
  EXPECT_EQ(rows[0].length, 5u);
  EXPECT_EQ(rows[1].key, "z_value");
  EXPECT_EQ(rows[1].kind, "numeric");
  EXPECT_EQ(rows[1].slot, 0);
  EXPECT_EQ(rows[1].length, 5u);
}

TEST(RegistryListing, TheStoreSizesTellTheKindWhereOnlyOneStoreHasTheSlot) {
  std::string error;
  const std::unique_ptr<Module> module = Module::Load(testing::FakeModulePath(), &error);
  ASSERT_NE(module, nullptr) << error;
  CQZBaseData block;
  block.registry = {{"n1", 0}, {"n2", 1}, {"lost", 9}, {"b", 0}};
  // Two numeric series of 4 values and no boolean ones: slots 0 and 1 can be numeric alone, and
  // slot 9 is in neither store, which gives "none" and length 0. Rows come in key order, so "b" is
  // first and "n2" fourth.
  block.numericStore.resize(2, std::vector<double>(4));
  std::vector<RegistryRow> rows = ListRegistry(block, *module, host::HostConfig{}, {});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].key, "b");
  EXPECT_EQ(rows[0].kind, "numeric");
  EXPECT_EQ(rows[1].key, "lost");
  EXPECT_EQ(rows[1].kind, "none");
  EXPECT_EQ(rows[1].length, 0u);
  EXPECT_EQ(rows[3].key, "n2");
  EXPECT_EQ(rows[3].kind, "numeric");
  EXPECT_EQ(rows[3].length, 4u);

  CQZBaseData flags;
  flags.registry = {{"f", 0}};
  flags.boolStore.resize(1);
  // The length of a boolean series is read from bitCount.
  flags.boolStore[0].bitCount = 3;
  rows = ListRegistry(flags, *module, host::HostConfig{}, {});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].kind, "bool");
  EXPECT_EQ(rows[0].length, 3u);
}

// Both failures give a null pointer and a message with the path: a file that does not exist, and a
// library that exists but lacks the function Execute.
TEST(ModuleLoader, SaysWhatIsWrongWithAModule) {
  std::string error;
  EXPECT_EQ(Module::Load(testing::BuildDir() + "/nothing.so", &error), nullptr);
  EXPECT_EQ(error, "cannot load the module " + testing::BuildDir() + "/nothing.so: no such file");
  EXPECT_EQ(Module::Load(testing::BuildDir() + "/libSysFuncs.so", &error), nullptr);
  EXPECT_EQ(error, "the module " + testing::BuildDir() + "/libSysFuncs.so has no function Execute");
}

}  // namespace
}  // namespace brindlemoxie::app

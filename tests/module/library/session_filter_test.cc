/*
 * Runs the session filter on charts of the simulated host and checks when it holds back a bar near
 * a session opening. A Scene describes the bar, its exchange and the clock. Filter builds a fresh
 * harness from it, asks once, and returns the answer with the host calls made, so no case sees
 * another's state. ExpectRows puts tables of times through each exchange that shares the same
 * windows, while the later tests compare the exact call list as well, which fixes the order of the
 * filter's conditions.
 */
#include "module/library/session_filter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using test::HostHarness;

// The exchanges' names as the host reports them, in GBK.
const std::string kShanghaiStock = "\xC9\xCF\xBA\xA3\xD6\xA4\xC8\xAF\xBD\xBB\xD2\xD7\xCB\xF9";
const std::string kShenzhenStock = "\xC9\xEE\xDB\xDA\xD6\xA4\xC8\xAF\xBD\xBB\xD2\xD7\xCB\xF9";
const std::string kFinancialFutures =
    "\xD6\xD0\xB9\xFA\xBD\xF0\xC8\xDA\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9";
const std::string kShanghaiFutures = "\xC9\xCF\xBA\xA3\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9";
const std::string kZhengzhou = "\xD6\xA3\xD6\xDD\xC9\xCC\xC6\xB7\xBD\xBB\xD2\xD7\xCB\xF9";
const std::string kDalian = "\xB4\xF3\xC1\xAC\xC9\xCC\xC6\xB7\xBD\xBB\xD2\xD7\xCB\xF9";
// The Shanghai stock exchange's name in UTF-8.
const std::string kShanghaiStockUtf8 =
    "\xE4\xB8\x8A\xE6\xB5\xB7\xE8\xAF\x81\xE5\x88\xB8\xE4\xBA\xA4\xE6\x98\x93\xE6\x89\x80";

// Serves both as the date of the fixed clock and as the default bar date, so a scene passes the
// date guard unless it sets barDate itself.
constexpr std::int32_t kToday = 20240105;

// The moment the filter looks at: the current bar, its exchange and the wall clock.
struct Scene {
  std::string exchange = kShanghaiStock;
  // Type 3 has no window of its own on any exchange tested here, unlike types 0, 4 and 5 on the
  // futures exchanges, so by default the bar's time decides.
  std::int32_t barType = 3;
  std::int32_t barTime = 100000;  // HHMMSS
  std::int32_t clock = 120000;    // HHMMSS
  std::int32_t barDate = kToday;
  // Must stay above currentBar, since Filter looks that bar up with at(), which throws when it is
  // out of range.
  std::size_t bars = 2;
  std::int32_t currentBar = 1;  // the newest bar: status 2
};

struct Outcome {
  bool tradable;
  std::vector<std::string> ops;
};

// The bar's date and time are set before the bars move into the harness. The clock's date is fixed
// at kToday, so scene.barDate alone decides whether the bar is older than the current day.
Outcome Filter(const Scene& scene) {
  std::vector<BarRecord> bars = test::DistinctBars(scene.bars);
  bars.at(static_cast<std::size_t>(scene.currentBar)).date = scene.barDate;
  bars.at(static_cast<std::size_t>(scene.currentBar)).time = scene.barTime;
  host::HostConfig config = test::FixedClock(kToday, scene.clock);
  config.instrument.exchangeName = scene.exchange;
  config.barType = scene.barType;
  HostHarness harness(std::move(bars), config);
  harness.SetBar(scene.currentBar);

  const bool tradable = SessionOpeningFilter(harness.funcs(), SeriesKey("/s_Brindlemoxie,8"));
  // The filter may ask only about the current bar of the first data stream, and it must leave no
  // trace in the block: no registered series and an unmoved current bar.
  for (const auto& call : harness.trace()) {
    EXPECT_EQ(call.bar, scene.currentBar) << call.op;
    EXPECT_EQ(call.dataIndex, 0) << call.op;
  }
  EXPECT_TRUE(harness.block().registry.empty());
  EXPECT_EQ(harness.block().currentBar, scene.currentBar);
  return {tradable, harness.TraceOps()};
}

struct Row {
  std::int32_t barType;
  std::int32_t barTime;
  std::int32_t clock;
  bool tradable;
};

// Fields that a Row lacks keep the Scene defaults, which pass the status and date guards. The
// trace gives an exchange by its index because the names are raw GBK bytes.
void ExpectRows(const std::vector<std::string>& exchanges, const std::vector<Row>& rows) {
  for (std::size_t e = 0; e < exchanges.size(); ++e) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "exchange " << e << ", bar type " << row.barType
                                      << ", bar " << row.barTime << ", clock " << row.clock);
      Scene scene;
      scene.exchange = exchanges[e];
      scene.barType = row.barType;
      scene.barTime = row.barTime;
      scene.clock = row.clock;
      EXPECT_EQ(Filter(scene).tradable, row.tradable);
    }
  }
}

// The 09:30 and 13:00 bars are held at every clock before five seconds past, even at midnight. The
// 09:00 bar also has a lower bound, and both of its bounds are exclusive: 92455 passes, 92456 to
// 93004 are held, 93005 passes.
TEST(SessionOpeningFilter, StockExchangesHoldTheirOpeningBarsUntilFiveSecondsPast) {
  ExpectRows({kShanghaiStock, kShenzhenStock},
             {
                 {3, 93000, 93004, false},
                 {3, 93000, 93005, true},
                 {3, 93000, 93006, true},
                 {3, 93000, 90000, false},
                 {3, 93000, 0, false},
                 {3, 90000, 92455, true},
                 {3, 90000, 92456, false},
                 {3, 90000, 93004, false},
                 {3, 90000, 93005, true},
                 {3, 90000, 90000, true},
                 {3, 130000, 130004, false},
                 {3, 130000, 130005, true},
                 {3, 130000, 80000, false},
                 // 09:00:01 is not 09:00:00: the tolerance is a tenth of a second.
                 {3, 90001, 92500, true},
                 {3, 92959, 93004, true},
                 // The bar-type windows belong to the futures exchanges alone.
                 {0, 100000, 91430, true},
                 {4, 100000, 205900, true},
                 {0, 93000, 93004, false},
                 {3, 91500, 91504, true},
                 {3, 210000, 210004, true},
             });
}

// Bar types 0, 4 and 5 are held by the clock alone, strictly between 91355 and 91505, whatever the
// bar's time. Other types need a matching bar time: 09:00 has that same window, while 09:15 and
// 13:00 have just an upper bound, so the 09:15 bar is held even at clock 1.
TEST(SessionOpeningFilter, TheFinancialFuturesExchangeHoldsBarsAroundItsOpenings) {
  ExpectRows({kFinancialFutures},
             {
                 {4, 100000, 91430, false}, {0, 100000, 91430, false}, {5, 100000, 91430, false},
                 {1, 100000, 91430, true},  {2, 100000, 91430, true},  {3, 100000, 91430, true},
                 {6, 100000, 91430, true},  {4, 100000, 91355, true},  {4, 100000, 91356, false},
                 {4, 100000, 91504, false}, {4, 100000, 91505, true},  {1, 90000, 91430, false},
                 {1, 90000, 91355, true},   {1, 90000, 91505, true},   {1, 91500, 91504, false},
                 {1, 91500, 91505, true},   {1, 91500, 1, false},      {1, 130000, 130004, false},
                 {1, 130000, 130005, true}, {1, 93000, 93004, true},   {1, 210000, 210004, true},
             });
}

// Types 0, 4 and 5 have two clock windows here, strictly between 205855 and 210005 and between
// 85855 and 90005. For the rest the bar's time counts, with no lower bound on the clock: a 21:00
// bar is still held at noon.
TEST(SessionOpeningFilter, CommodityExchangesHoldBarsAroundTheirOpenings) {
  ExpectRows({kShanghaiFutures, kZhengzhou, kDalian},
             {
                 {0, 140000, 205900, false},
                 {0, 140000, 85930, false},
                 {0, 140000, 210005, true},
                 {0, 140000, 205855, true},
                 {0, 140000, 205856, false},
                 {0, 140000, 210004, false},
                 {0, 140000, 85855, true},
                 {0, 140000, 85856, false},
                 {0, 140000, 90004, false},
                 {0, 140000, 90005, true},
                 {4, 140000, 205900, false},
                 {5, 140000, 85930, false},
                 {2, 140000, 205900, true},
                 {2, 140000, 85930, true},
                 {3, 210000, 210004, false},
                 {3, 210000, 210005, true},
                 {3, 210000, 120000, false},
                 {3, 90000, 90004, false},
                 {3, 90000, 90005, true},
                 {3, 103000, 103004, false},
                 {3, 103000, 103005, true},
                 // The 13:00 bar waits for the 13:30 reopening.
                 {3, 130000, 130005, false},
                 {3, 130000, 132959, false},
                 {3, 130000, 133005, true},
                 {3, 133000, 133004, false},
                 {3, 133000, 133005, true},
                 {3, 93000, 93004, true},
                 {3, 91500, 91504, true},
             });
}

// The guards run in a fixed order. A status other than 2 ends the filter after one host call, and
// an earlier bar date ends it after three, before the exchange is asked. The lone bar of a chart
// has status 0, so it passes although it is also the newest.
TEST(SessionOpeningFilter, OnlyTheNewestBarOfTheCurrentDayIsFiltered) {
  struct GuardCase {
    const char* what;
    std::size_t bars;
    std::int32_t currentBar;
    std::int32_t barDate;
    bool tradable;
    std::vector<std::string> ops;
  };
  const std::vector<std::string> guard{"BarStatus", "Date", "CurrentDate"};
  const GuardCase cases[] = {
      {"status 1", 3, 1, kToday, true, {"BarStatus"}},
      {"status 0", 1, 0, kToday, true, {"BarStatus"}},
      {"a day before the current date", 2, 1, 20240104, true, guard},
      {"a year before the current date", 2, 1, 20231231, true, guard},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;  // inside the 09:30 window of a stock exchange
    scene.barTime = 93000;
    scene.clock = 93004;
    scene.bars = c.bars;
    scene.currentBar = c.currentBar;
    scene.barDate = c.barDate;
    const Outcome outcome = Filter(scene);
    EXPECT_EQ(outcome.tradable, c.tradable);
    EXPECT_EQ(outcome.ops, c.ops);
  }

  // Only an earlier date exempts a bar; an equal or later one is filtered as usual. The date
  // counts as a whole: 20250101 is later than 20240105 although its month and day are smaller.
  for (const std::int32_t barDate : {kToday, 20240106, 20250101}) {
    SCOPED_TRACE(testing::Message() << "bar dated " << barDate);
    Scene scene;
    scene.barTime = 93000;
    scene.clock = 93004;
    scene.barDate = barDate;
    EXPECT_FALSE(Filter(scene).tradable);
  }
}

// Expands runs of equal calls behind the three guard calls that every scene past the guards makes.
// For example, {"ExchangeName", 1}, {"Time", 2} gives BarStatus, Date, CurrentDate, ExchangeName,
// Time, Time.
std::vector<std::string> Ops(std::initializer_list<std::pair<const char*, int>> runs) {
  std::vector<std::string> ops{"BarStatus", "Date", "CurrentDate"};
  for (const auto& [op, count] : runs) {
    for (int i = 0; i < count; ++i) ops.emplace_back(op);
  }
  return ops;
}

// An unknown name fails all six name comparisons and ends the filter before any time is asked. The
// variant with a trailing NUL needs a comparison by length, since one that stops at the NUL would
// take it for the real name.
TEST(SessionOpeningFilter, OnlyTheNamesOfTheTableInTheirExactBytesHaveWindows) {
  const std::string names[] = {
      kShanghaiStockUtf8,
      "",
      "NYSE",
      kShanghaiStock + std::string(1, '\0'),
      kShanghaiStock + " ",
      kShanghaiStock.substr(0, kShanghaiStock.size() - 1),
      kShanghaiStock.substr(0, 8),
      kDalian.substr(1),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::Message() << name.size() << " bytes");
    Scene scene;
    // With a stock exchange's name the rest of this scene would be held, so a tradable answer can
    // come only from the name.
    scene.exchange = name;
    scene.barType = 0;
    scene.barTime = 93000;
    scene.clock = 93004;
    const Outcome outcome = Filter(scene);
    EXPECT_TRUE(outcome.tradable);
    EXPECT_EQ(outcome.ops, Ops({{"ExchangeName", 6}}));
  }
}

// Pins the short-circuit order. The name costs one call per table entry up to the match, from one
// for kShanghaiStock to six for kDalian, and the bar type is compared with 0, 4 and 5 in that
// order. Nothing is cached between tests, so merging two reads changes the list.
TEST(SessionOpeningFilter, AsksEveryValueAfreshAtEachTestAndStopsAtTheFirstThatFails) {
  struct TraceCase {
    const char* what;
    std::string exchange;
    std::int32_t barType;
    std::int32_t barTime;
    std::int32_t clock;
    bool tradable;
    std::vector<std::string> ops;
  };
  // In the C2 case type 0 matches at once, 85930 fails the evening window's lower bound, and the
  // type is asked again for the morning window, which takes two clock reads. In the C6 case type 3
  // fails three comparisons in each of two rules, then 13:30 matches as the fifth bar time.
  const TraceCase cases[] = {
      {"S2 holds", kShanghaiStock, 3, 93000, 93004, false,
       Ops({{"ExchangeName", 1}, {"Time", 2}, {"CurrentTime", 1}})},
      {"S1 holds", kShenzhenStock, 3, 90000, 92456, false,
       Ops({{"ExchangeName", 2}, {"Time", 1}, {"CurrentTime", 2}})},
      {"S1 fails on its lower bound", kShenzhenStock, 3, 90000, 92455, true,
       Ops({{"ExchangeName", 2}, {"Time", 1}, {"CurrentTime", 1}, {"Time", 2}})},
      {"S2 fails on its bound", kShanghaiStock, 3, 93000, 93005, true,
       Ops({{"ExchangeName", 1}, {"Time", 2}, {"CurrentTime", 1}, {"Time", 1}})},
      {"F1 holds", kFinancialFutures, 4, 100000, 91430, false,
       Ops({{"ExchangeName", 3}, {"BarType", 2}, {"CurrentTime", 2}})},
      {"F1 fails on its upper bound", kFinancialFutures, 0, 100000, 91505, true,
       Ops({{"ExchangeName", 3}, {"BarType", 1}, {"CurrentTime", 2}, {"Time", 3}})},
      {"F4 fails", kFinancialFutures, 1, 130000, 130005, true,
       Ops({{"ExchangeName", 3}, {"BarType", 3}, {"Time", 3}, {"CurrentTime", 1}})},
      {"C1 holds", kShanghaiFutures, 5, 140000, 205900, false,
       Ops({{"ExchangeName", 4}, {"BarType", 3}, {"CurrentTime", 2}})},
      {"C2 holds", kZhengzhou, 0, 140000, 85930, false,
       Ops({{"ExchangeName", 5},
            {"BarType", 1},
            {"CurrentTime", 1},
            {"BarType", 1},
            {"CurrentTime", 2}})},
      {"C6 holds on its second time", kDalian, 3, 133000, 133004, false,
       Ops({{"ExchangeName", 6}, {"BarType", 6}, {"Time", 5}, {"CurrentTime", 1}})},
      {"no rule holds", kDalian, 3, 140000, 133004, true,
       Ops({{"ExchangeName", 6}, {"BarType", 6}, {"Time", 5}})},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    scene.exchange = c.exchange;
    scene.barType = c.barType;
    scene.barTime = c.barTime;
    scene.clock = c.clock;
    const Outcome outcome = Filter(scene);
    EXPECT_EQ(outcome.tradable, c.tradable);
    EXPECT_EQ(outcome.ops, c.ops);
  }
}

}  // namespace
}  // namespace brindlemoxie

#include "module/series/slot_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "module/entry/bar_loop.h"
#include "module/series/known_keys.h"
#include "module/series/registry.h"
#include "module/system/run_system.h"
#include "tests/module/module_fixture.h"

namespace brindlemoxie {
namespace {

using Entries = std::vector<std::pair<std::string, std::int16_t>>;

// Every bound key of the module, in the registry's order.
std::vector<std::string> BoundKeys() {
  std::vector<std::string> keys;
  const known_keys::Tree& tree = known_keys::kTree;
  for (std::size_t i = 0; i < tree.boundCount; ++i) {
    keys.emplace_back(tree.nodes[tree.bound[i]].view());
  }
  return keys;
}

// Registries a block may hold when a call begins: the module's keys in any slots, alone or
// among other keys that sort before, between and after them, and more of those than the walk
// takes on.
std::vector<std::pair<const char*, Entries>> Registries() {
  std::vector<std::pair<const char*, Entries>> registries;
  registries.push_back({"empty", {}});
  Entries module;
  std::int16_t slot = 0;
  for (const std::string& key : BoundKeys()) module.emplace_back(key, slot++);
  registries.push_back({"the module's keys", module});
  Entries odd = module;
  odd[0].second = -1;
  odd[5].second = 900;
  odd[6].second = 0;
  odd.resize(20);
  registries.push_back({"odd slots, some keys missing", odd});
  Entries mixed = module;
  for (const char* other :
       {"", "\x01", "/", "/s_Brindlemoxie,1", "/s_Brindlemoxie,12/f_HighestFC,1/v",
        "/s_Brindlemoxie,12/f_HighestFC,1/v10", "/s_Brindlemoxie,12/f_HighestFC,1/v1\x80",
        "/s_Brindlemoxie,9/v1/v1", "/v0", "/v10", "/v7 ", "/V1", "\xFF"}) {
    mixed.emplace_back(other, 7);
  }
  registries.push_back({"among other keys", mixed});
  Entries many = odd;
  for (int i = 0; i < 200; ++i) many.emplace_back("/k" + std::to_string(i), 3);
  registries.push_back({"many other keys", many});
  return registries;
}

TEST(SlotTable, GivesTheRegistrysSlotOfEveryBoundKey) {
  const known_keys::Tree& tree = known_keys::kTree;
  for (const auto& [name, entries] : Registries()) {
    SCOPED_TRACE(name);
    CQZBaseData block;
    block.registry.insert(entries.begin(), entries.end());
    const SlotTable table(&block);
    for (std::size_t node = 0; node < tree.count; ++node) {
      const auto registered = LookUpSlot(block.registry, tree.nodes[node].view());
      const std::int32_t expected = !tree.nodes[node].bound ? kAskRegistry
                                    : registered            ? *registered
                                                            : kNotRegistered;
      EXPECT_EQ(table.Slot(&block, static_cast<std::uint8_t>(node)), expected)
          << tree.nodes[node].view();
      CQZBaseData other;
      EXPECT_EQ(table.Slot(&other, static_cast<std::uint8_t>(node)), kAskRegistry);
    }
    EXPECT_EQ(table.Slot(&block, known_keys::kNoNode), kAskRegistry);
  }
}

TEST(SlotTable, RemembersWhatABindLearned) {
  CQZBaseData block;
  SlotTable table(&block);
  const std::uint8_t node = known_keys::kTree.bound[3];
  EXPECT_EQ(table.Slot(&block, node), kNotRegistered);
  table.Learn(&block, node, 12);
  EXPECT_EQ(table.Slot(&block, node), 12);
  CQZBaseData other;
  table.Learn(&other, node, 13);
  table.Learn(&block, known_keys::kNoNode, 14);
  EXPECT_EQ(table.Slot(&block, node), 12);
  EXPECT_EQ(table.Slot(&block, known_keys::kNoNode), kAskRegistry);
}

// The system body under a key of copied text, the empty one: every bind looks its key up by
// its bytes, as binds without a run's table do.
void RunByBytes(CSysFuncBase* funcs, const SeriesKey& /*prefix*/, double RiskPercent,
                double AtrLength, double EntryLength, double FailSafeLength, double ExitLength,
                bool LastTradeFilter) {
  const SeriesKey bytes{std::string_view()};
  RunSystem(funcs, bytes, RiskPercent, AtrLength, EntryLength, FailSafeLength, ExitLength,
            LastTradeFilter);
}

// Minute bars of a random walk in whole price steps, trending now and then.
std::vector<BarRecord> WalkBars(std::size_t count) {
  std::mt19937 random(11);
  std::vector<BarRecord> bars;
  double price = 400;
  for (std::size_t i = 0; i < count; ++i) {
    const double open = price;
    price += static_cast<double>(static_cast<int>(random() % 9) - 4 + (i / 60 % 3 == 0 ? 2 : 0));
    const double high = std::max(open, price) + static_cast<double>(random() % 3);
    const double low = std::min(open, price) - static_cast<double>(random() % 3);
    bars.push_back(test::MakeBar(20240102 + static_cast<std::int32_t>(i / 600),
                                 static_cast<std::int32_t>(i % 600 / 60 * 10000 + i % 60 * 100),
                                 open, high, low, price));
  }
  return bars;
}

std::vector<ParamRecord> ShortChannels() {
  std::vector<ParamRecord> params(6);
  const double numbers[] = {2.0, 4.0, 5.0, 9.0, 3.0};
  for (std::size_t i = 0; i < 5; ++i) params[i].numericValue = numbers[i];
  params[5].boolValue = 0;
  return params;
}

// Runs `body` over `bars` handed over `chunk` at a time (0: all at once), as a host that adds
// bars to a live chart calls Execute.
void RunInChunks(test::HostHarness& harness, const std::vector<BarRecord>& bars, std::size_t chunk,
                 SystemBody body) {
  std::vector<BarRecord>& stream = harness.bars();
  stream.clear();
  for (std::size_t first = 0; first < bars.size();) {
    const std::size_t last = chunk == 0 ? bars.size() : std::min(first + chunk, bars.size());
    stream.insert(stream.end(), bars.begin() + static_cast<std::ptrdiff_t>(first),
                  bars.begin() + static_cast<std::ptrdiff_t>(last));
    harness.SetBar(static_cast<std::int32_t>(first));
    RunBars(harness.data(), body);
    first = last;
  }
}

// Binds that take their slots from the table leave the block, the host and the chart exactly
// as binds that look every key up by its bytes: in one call and in calls of a few bars, with
// the defaults and with channels short enough to scan often, whatever the registry held
// before.
TEST(SlotTable, BindsThroughTheTableDoWhatBindsByTheKeysBytesDo) {
  const std::vector<BarRecord> bars = WalkBars(700);
  for (const auto& [name, entries] : Registries()) {
    for (const std::size_t chunk : {0u, 1u, 7u}) {
      for (const bool defaults : {true, false}) {
        SCOPED_TRACE(testing::Message() << name << ", chunks of " << chunk
                                        << (defaults ? ", defaults" : ", short channels"));
        host::HostConfig config = test::FixedClock();
        config.instrument.priceScale = 1;
        test::HostHarness byTable(1, config);
        test::HostHarness byBytes(1, config);
        for (test::HostHarness* harness : {&byTable, &byBytes}) {
          // Stores of empty series, which the binds lengthen, for the slots registered.
          harness->block().registry.insert(entries.begin(), entries.end());
          harness->block().numericStore.resize(entries.empty() ? 0 : 40);
          harness->block().boolStore.resize(entries.empty() ? 0 : 40);
          if (!defaults) harness->block().params = ShortChannels();
        }
        RunInChunks(byTable, bars, chunk, &RunSystem);
        RunInChunks(byBytes, bars, chunk, &RunByBytes);

        EXPECT_EQ(byTable.block().registry, byBytes.block().registry);
        EXPECT_EQ(byTable.block().numericStore, byBytes.block().numericStore);
        ASSERT_EQ(byTable.block().boolStore.size(), byBytes.block().boolStore.size());
        for (std::size_t i = 0; i < byTable.block().boolStore.size(); ++i) {
          EXPECT_EQ(byTable.block().boolStore[i].words, byBytes.block().boolStore[i].words);
          EXPECT_EQ(byTable.block().boolStore[i].bitCount, byBytes.block().boolStore[i].bitCount);
        }
        EXPECT_EQ(byTable.block().historyDeficit, byBytes.block().historyDeficit);
        EXPECT_EQ(byTable.block().historyShort, byBytes.block().historyShort);
        EXPECT_EQ(byTable.TraceOps(), byBytes.TraceOps());
        ASSERT_EQ(byTable.events().commentary.size(), byBytes.events().commentary.size());
        for (std::size_t i = 0; i < byTable.events().commentary.size(); ++i) {
          EXPECT_EQ(byTable.events().commentary[i].text, byBytes.events().commentary[i].text);
        }
        EXPECT_EQ(byTable.events().orders.size(), byBytes.events().orders.size());
        if (entries.empty()) {
          EXPECT_GT(byTable.events().orders.size(), 0u);
        }
      }
    }
  }
}

// The keys a run registers on a fresh block are the bound keys of the tree.
TEST(SlotTable, TheBoundKeysAreTheKeysARunRegisters) {
  host::HostConfig config = test::FixedClock();
  config.instrument.priceScale = 1;
  test::HostHarness harness(WalkBars(100), config);
  harness.StopTrace();
  RunBars(harness.data(), &RunSystem);
  EXPECT_EQ(test::RegisteredKeys(harness.block()), BoundKeys());
}

}  // namespace
}  // namespace brindlemoxie

#include "module/series/bind_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/series/registry.h"

namespace brindlemoxie {
namespace {

TEST(SameBytes, TellsEveryDifferenceAtEveryLength) {
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string a;
    for (std::size_t i = 0; i < length; ++i) a += static_cast<char>('a' + i % 26);
    const std::string same = a;
    EXPECT_TRUE(SameBytes(a.data(), same.data(), length)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string b = a;
      b[at] = static_cast<char>(b[at] ^ 0x80);
      EXPECT_FALSE(SameBytes(a.data(), b.data(), length))
          << length << " bytes, differing at " << at;
    }
  }
}

// A key's bytes are its prefix's and its literal's, compared where they stand.
TEST(SeriesKeyMatches, ReadsAKeyInItsParts) {
  for (const std::size_t prefixLength : {0u, 1u, 7u, 8u, 9u, 18u, 32u}) {
    std::string prefixText;
    for (std::size_t i = 0; i < prefixLength; ++i) prefixText += static_cast<char>('a' + i % 26);
    const SeriesKey prefix(prefixText);
    const SeriesKey key(prefix, "/f_HighestFC,1");
    const std::string whole = prefixText + "/f_HighestFC,1";
    EXPECT_TRUE(key.Matches(whole)) << whole;
    EXPECT_FALSE(key.Matches(whole + "x")) << whole;
    EXPECT_FALSE(key.Matches(whole.substr(1))) << whole;
    for (std::size_t at = 0; at < whole.size(); ++at) {
      std::string other = whole;
      other[at] = static_cast<char>(other[at] ^ 0x01);
      EXPECT_FALSE(key.Matches(other)) << other;
    }
    EXPECT_EQ(key.view(), whole);
    EXPECT_TRUE(key.Matches(whole)) << "after the key is spelled out";
  }
}

// The cache remembers what the binds of one bar found, but what it returns is always what the
// registry holds for the key asked, in whatever order the next bar asks.
TEST(BindCache, GivesTheRegistersSlotWhateverTheOrder) {
  SeriesRegistry registry;
  registry.emplace("/s_Brindlemoxie,12/f_HighestFC,1/v1", 3);
  registry.emplace("/s_Brindlemoxie,12/f_HighestFC,1/v2", 4);
  registry.emplace("/v1", 0);
  BindCache cache;
  const std::string keys[] = {"/s_Brindlemoxie,12/f_HighestFC,1/v1",
                              "/s_Brindlemoxie,12/f_HighestFC,1/v2", "/v1", "/v9"};
  const std::int32_t slots[] = {3, 4, 0, kNoSlot};
  const std::size_t orders[][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {1, 0, 3, 2}, {2, 2, 0, 1}};
  for (const auto& order : orders) {
    cache.BeginBar();
    for (const std::size_t k : order) {
      EXPECT_EQ(cache.LookUp(registry, SeriesKey(keys[k])), slots[k]) << keys[k];
    }
  }
}

// A host that hands over one bar a call starts every call with a new cache, which reads the
// registry for itself: slots shared by a numeric and a boolean key, a registered -1, keys that
// are not registered, and a registry too large for the cache's table all give what the registry
// holds, whether the cache is new or has seen the keys before.
TEST(BindCache, GivesTheRegistersSlotFromItsFirstSearch) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::int16_t>> entries;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"system order",
       {{"/v1", 0},
        {"/v2", 1},
        {"/v7", 0},
        {"/s_Brindlemoxie,11", 2},
        {"/s_Brindlemoxie,12/f_HighestFC,1/v1", 3}}},
      {"odd slots", {{"/a", -1}, {"/b", 900}, {"/c", 47}, {"/d", 48}, {"/e", 47}, {"/f", 0}}},
      {"larger than the table", {}},
  };
  for (int i = 0; i < 70; ++i) {
    cases.back().entries.push_back({"/k" + std::to_string(i), static_cast<std::int16_t>(69 - i)});
  }
  for (const Case& c : cases) {
    SeriesRegistry registry(c.entries.begin(), c.entries.end());
    std::vector<std::string> asked;
    for (const auto& [key, slot] : c.entries) asked.push_back(key);
    asked.insert(asked.begin() + static_cast<std::ptrdiff_t>(asked.size() / 2), "/k");
    asked.push_back("/v9");
    BindCache reused;
    for (int call = 0; call < 3; ++call) {
      BindCache fresh;
      for (BindCache* cache : {&fresh, &reused}) {
        cache->BeginBar();
        for (std::size_t k = 0; k < asked.size(); ++k) {
          const std::string& key = asked[call == 1 ? asked.size() - 1 - k : k];
          const auto registered = LookUpSlot(registry, key);
          EXPECT_EQ(cache->LookUp(registry, SeriesKey(key)), registered ? *registered : kNoSlot)
              << c.name << ", call " << call << ": " << key;
        }
      }
    }
  }
}

// Binds confirm a remembered entry by the literals a key is made of: keys of the same literals,
// keys of other literals in the same place on another bar, keys of the same bytes made of text
// and keys too deep to have a path all get the registry's slot, in any order over the bars.
TEST(BindCache, ConfirmsByLiteralsOnlyWhatTheRegistryHolds) {
  SeriesRegistry registry;
  registry.emplace("/v1", 0);
  registry.emplace("/v2", 1);
  registry.emplace("/s_Brindlemoxie,12/f_HighestFC,1/v1", 2);
  registry.emplace("/s_Brindlemoxie,12/f_HighestFC,1/v2", 3);
  registry.emplace("/s_Brindlemoxie,12/f_HighestFC,2", 4);
  registry.emplace("/a/b/c/d/e", 5);
  BindCache cache;
  const SeriesKey root(&cache);
  // Each builds its key under `prefix` and asks the cache for it.
  using Ask = std::int32_t (*)(BindCache&, const SeriesRegistry&, const SeriesKey& prefix);
  const Ask asks[] = {
      [](BindCache& c, const SeriesRegistry& r, const SeriesKey& p) {
        return c.LookUp(r, SeriesKey(p, "/v1"));
      },
      [](BindCache& c, const SeriesRegistry& r, const SeriesKey& p) {
        return c.LookUp(r, SeriesKey(p, "/v2"));
      },
      [](BindCache& c, const SeriesRegistry& r, const SeriesKey& p) {
        const SeriesKey call(p, "/s_Brindlemoxie,12");
        return c.LookUp(r, SeriesKey(SeriesKey(call, "/f_HighestFC,1"), "/v1"));
      },
      [](BindCache& c, const SeriesRegistry& r, const SeriesKey& p) {
        const SeriesKey call(p, "/s_Brindlemoxie,12");
        const SeriesKey core(call, "/f_HighestFC,1");
        return c.LookUp(r, SeriesKey(core, "/v2"));
      },
      [](BindCache& c, const SeriesRegistry& r, const SeriesKey& p) {
        const SeriesKey call(p, "/s_Brindlemoxie,12");
        return c.LookUp(r, SeriesKey(SeriesKey(call), "/f_HighestFC,2"));
      },
      [](BindCache& c, const SeriesRegistry& r, const SeriesKey& p) {
        return c.LookUp(r, SeriesKey(p, std::string_view("/v2")));
      },
      [](BindCache& c, const SeriesRegistry& r, const SeriesKey& p) {
        const SeriesKey a(p, "/a");
        const SeriesKey b(a, "/b");
        const SeriesKey cc(b, "/c");
        const SeriesKey d(cc, "/d");
        return c.LookUp(r, SeriesKey(d, "/e"));
      },
      [](BindCache& c, const SeriesRegistry& r, const SeriesKey& p) {
        return c.LookUp(r, SeriesKey(p, "/v9"));
      },
  };
  const std::int32_t slots[] = {0, 1, 2, 3, 4, 1, 5, kNoSlot};
  const std::vector<std::vector<std::size_t>> bars = {
      {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7},
      {2, 3, 0, 1, 6, 7, 4, 5}, {0, 1, 2, 3, 4, 5, 6, 7},
      {1, 0, 3, 2, 5, 4, 7, 6}, {0, 1, 2, 3, 4, 5, 6, 7},
      {5, 5, 1, 1, 6, 6},       {2, 3, 4},
      {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0},
      {0, 1, 2, 3, 4, 5, 6, 7}};
  for (std::size_t bar = 0; bar < bars.size(); ++bar) {
    cache.BeginBar();
    for (const std::size_t k : bars[bar]) {
      EXPECT_EQ(asks[k](cache, registry, root), slots[k]) << "bar " << bar << ", key " << k;
    }
  }
}

// A key registered during a call is found by the binds after it in the same call.
TEST(BindCache, FindsWhatWasRegisteredMeanwhile) {
  for (const std::size_t before : {0u, 5u, 47u, 48u, 60u}) {
    SeriesRegistry registry;
    for (std::size_t i = 0; i < before; ++i) {
      registry.emplace("/old" + std::to_string(i), static_cast<std::int16_t>(i));
    }
    BindCache cache;
    cache.BeginBar();
    EXPECT_EQ(cache.LookUp(registry, SeriesKey(std::string_view("/new"))), kNoSlot);
    cache.Registered(registry.emplace("/new", 7).first);
    for (int bar = 0; bar < 2; ++bar) {
      cache.BeginBar();
      EXPECT_EQ(cache.LookUp(registry, SeriesKey(std::string_view("/other"))), kNoSlot) << before;
      EXPECT_EQ(cache.LookUp(registry, SeriesKey(std::string_view("/new"))), 7) << before;
    }
  }
}

}  // namespace
}  // namespace brindlemoxie

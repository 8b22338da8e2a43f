#include "app/run/registry_listing.h"

#include <exception>
#include <map>
#include <optional>

namespace brindlemoxie::app {
namespace {

constexpr std::string_view kNumeric = "numeric";
constexpr std::string_view kBool = "bool";
constexpr std::string_view kNone = "none";

// Slots are 16-bit: the padded boolean store and the new slots after it must stay below this.
constexpr std::size_t kSlotLimit = 32768;

// Kinds of the keys that the module binds on one bar, learnt from a fresh block.
std::map<std::string, std::string_view, std::less<>> ProbeKinds(const CQZBaseData& block,
                                                                const Module& module,
                                                                const host::HostConfig& config,
                                                                const BarRecord& firstBar) {
  std::map<std::string, std::string_view, std::less<>> kinds;
  const std::size_t padding = block.registry.size() + 1;
  if (2 * padding >= kSlotLimit) return kinds;

  std::vector<StreamRecord> streams(1);
  streams.front().bars.push_back(firstBar);
  CQZBaseData probe;
  probe.streams = &streams;
  probe.params = block.params;
  // A new boolean series takes a slot of at least `padding`, a new numeric one a smaller slot.
  probe.boolStore.resize(padding);
  host::HostState state(config, nullptr);
  state.AttachTo(&probe);
  try {
    module.Execute(&probe);
  } catch (const std::exception&) {
    return kinds;
  }
  for (const auto& [key, slot] : probe.registry) {
    kinds.emplace(key, slot >= 0 && static_cast<std::size_t>(slot) >= padding ? kBool : kNumeric);
  }
  return kinds;
}

}  // namespace

std::vector<RegistryRow> ListRegistry(const CQZBaseData& block, const Module& module,
                                      const host::HostConfig& config, const BarRecord& firstBar) {
  std::vector<RegistryRow> rows;
  rows.reserve(block.registry.size());
  bool ambiguous = false;
  for (const auto& [key, slot] : block.registry) {
    RegistryRow& row = rows.emplace_back();
    row.key = key;
    row.slot = slot;
    const auto index = static_cast<std::size_t>(slot);
    const bool numeric = slot >= 0 && index < block.numericStore.size();
    const bool boolean = slot >= 0 && index < block.boolStore.size();
    row.kind = numeric ? kNumeric : boolean ? kBool : kNone;
    ambiguous = ambiguous || (numeric && boolean);
  }
  std::map<std::string, std::string_view, std::less<>> probed;
  if (ambiguous) probed = ProbeKinds(block, module, config, firstBar);
  for (RegistryRow& row : rows) {
    const auto index = static_cast<std::size_t>(row.slot);
    if (row.kind == kNumeric && index < block.boolStore.size()) {
      const auto found = probed.find(row.key);
      if (found != probed.end()) row.kind = found->second;
    }
    if (row.kind == kNumeric) row.length = block.numericStore[index].size();
    if (row.kind == kBool) row.length = block.boolStore[index].bitCount;
  }
  return rows;
}

}  // namespace brindlemoxie::app

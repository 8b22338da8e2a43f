// The series the module keeps in a data block, as registry.csv lists them.
#ifndef BRINDLEMOXIE_APP_RUN_REGISTRY_LISTING_H_
#define BRINDLEMOXIE_APP_RUN_REGISTRY_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/run/module_loader.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct RegistryRow {
  std::string key;
  std::string_view kind;  // "numeric", "bool", or "none" for a slot that is in neither store
  std::int16_t slot = 0;
  std::size_t length = 0;  // values stored: bars for a numeric series, bits for a boolean one
};

// One row per registry entry, in the registry's own order.
//
// The registry does not say which store a slot indexes. Where the slot number exists in one
// store only, that store is the answer. Where it exists in both, the module is run once over
// `firstBar` in a fresh block whose boolean store is padded so that the two stores hand out
// slots from ranges that cannot meet; the slots the keys get there tell their kinds. A key that
// the probe does not bind stays "numeric".
std::vector<RegistryRow> ListRegistry(const CQZBaseData& block, const Module& module,
                                      const host::HostConfig& config, const BarRecord& firstBar);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_REGISTRY_LISTING_H_

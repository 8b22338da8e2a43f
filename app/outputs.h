// The output files of a run: orders.csv, trades.csv, equity.csv, commentary.csv, registry.csv
// and summary.json in one folder.
//
// Rows are written as the host reports them, through buffers, and nothing of them is kept; the
// figures of the run are handed on to a StatsAccumulator. Each file is written under a
// temporary name and appears only when Commit succeeds; a run that fails leaves none of them.
#ifndef BRINDLEMOXIE_APP_OUTPUTS_H_
#define BRINDLEMOXIE_APP_OUTPUTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/registry_listing.h"
#include "app/staged_file.h"
#include "app/stats.h"
#include "hostlib/host.h"
#include "module/host/qz_base_data.h"

namespace brindlemoxie::app {

class RunOutputs : public host::HostEvents {
 public:
  // REQUIRES: `stats` outlives the outputs.
  explicit RunOutputs(StatsAccumulator* stats) : stats_(stats) {}

  // Creates `folder` if need be and the temporary files in it, with their header rows.
  bool Open(const std::string& folder, std::string* error);

  // The chart's bars, for the date and time of commentary lines. REQUIRES: set before the run.
  void SetBars(const std::vector<BarRecord>* bars) { bars_ = bars; }

  void OnOrder(const host::OrderRecord& order) override;
  void OnTrade(const host::TradeRecord& trade) override;
  void OnCommentary(std::int32_t bar, std::string_view text) override;
  void OnBarCheckout(const host::EquityRecord& equity) override;

  void WriteRegistry(const std::vector<RegistryRow>& rows);
  void WriteSummary(std::string_view json);

  // Finishes every file, then gives each its name. On failure none appears.
  bool Commit(std::string* error);
  // Removes every temporary file.
  void Discard();

 private:
  StatsAccumulator* stats_;
  const std::vector<BarRecord>* bars_ = nullptr;
  std::string commentaryPrefix_;  // "bar,date,time," of the bar last commented
  std::int32_t commentaryPrefixBar_ = 0;
  bool commentaryPrefixSet_ = false;
  StagedFile orders_;
  StagedFile trades_;
  StagedFile equity_;
  StagedFile commentary_;
  StagedFile registry_;
  StagedFile summary_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_OUTPUTS_H_

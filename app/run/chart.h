// The chart as the host hands it to the module: one data stream of bars, the user's system
// inputs, and the data block around them.
#ifndef BRINDLEMOXIE_APP_RUN_CHART_H_
#define BRINDLEMOXIE_APP_RUN_CHART_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "abi/qz_base_data.h"

namespace brindlemoxie::app {

// The six system inputs in the order of the parameter list. An input left empty takes the
// module's default.
struct SystemInputs {
  std::optional<double> RiskPercent;     // default 1: percent of equity one unit risks over N
  std::optional<double> AtrLength;       // default 20: bars in the average true range N
  std::optional<double> EntryLength;     // default 20: bars in the entry channel
  std::optional<double> FailSafeLength;  // default 55: bars in the fail-safe channel
  std::optional<double> ExitLength;      // default 10: bars in the exit channel
  std::optional<bool> LastTradeFilter;   // default true: enter on the entry channel only
                                         // after a protective stop

  bool AnyGiven() const {
    return RiskPercent || AtrLength || EntryLength || FailSafeLength || ExitLength ||
           LastTradeFilter;
  }
};

// The inputs the module runs with: the given ones, the defaults for the others.
struct ResolvedInputs {
  double RiskPercent = 1;
  double AtrLength = 20;
  double EntryLength = 20;
  double FailSafeLength = 55;
  double ExitLength = 10;
  bool LastTradeFilter = true;
};
ResolvedInputs Resolve(const SystemInputs& inputs);

// Empty when no input is given, so that the module takes its own defaults; otherwise all six
// records: numbers in records 0 to 4, the flag in the boolean byte of record 5.
std::vector<ParamRecord> MakeParameterList(const SystemInputs& inputs);

class Chart {
 public:
  // The stream holds `bars` and keeps room for `capacity` bars in all (at least the bars
  // given), so that bars appended later never move the ones the module has seen.
  Chart(std::vector<BarRecord> bars, std::size_t capacity, const SystemInputs& inputs);
  // A chart over streams that other charts share: the block points at them, and neither the
  // module nor the host library changes a stream. REQUIRES: `streams` holds one stream at
  // least and outlives the chart; nothing changes it while the chart is in use.
  Chart(const std::vector<StreamRecord>* streams, const SystemInputs& inputs);
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;

  CQZBaseData& block() { return block_; }
  const CQZBaseData& block() const { return block_; }
  // REQUIRES: the chart's own stream (the first constructor).
  std::vector<BarRecord>& bars() { return own_.front().bars; }
  const std::vector<BarRecord>& bars() const { return block_.streams->front().bars; }

 private:
  std::vector<StreamRecord> own_;  // empty when the streams are shared
  CQZBaseData block_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_CHART_H_

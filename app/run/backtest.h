// One run of the module over a series of bars, as the charting host would make it.
//
// The backtest builds the chart and its data block, attaches a host state to it and calls the
// module's Execute: once over all bars, or chunk by chunk as a live host hands over new bars.
// Everything the host sees (orders, trades, commentary, the account at every close) goes to
// the events given; the backtest keeps none of it.
#ifndef BRINDLEMOXIE_APP_RUN_BACKTEST_H_
#define BRINDLEMOXIE_APP_RUN_BACKTEST_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/run/chart.h"
#include "app/run/module_loader.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct RunSettings {
  host::HostConfig host;   // the bar type in it is the one the module is told
  SystemInputs inputs;     // none given: the module takes its defaults
  std::int32_t chunk = 0;  // bars appended per call of Execute; 0: all bars in one call
};

// Called now and then while the run goes on, and once at its end with done == total.
using ProgressCallback = std::function<void(std::int64_t barsDone, std::int64_t barsTotal)>;

class Backtest {
 public:
  // REQUIRES: `module` and `events` outlive the backtest; `events` may be null.
  Backtest(const Module& module, std::vector<BarRecord> bars, const RunSettings& settings,
           host::HostEvents* events);
  // A backtest over streams that other backtests share, all bars in one call (the settings'
  // chunk is not used). REQUIRES: as for Chart's shared streams, and as above.
  Backtest(const Module& module, const std::vector<StreamRecord>* streams,
           const RunSettings& settings, host::HostEvents* events);
  Backtest(const Backtest&) = delete;
  Backtest& operator=(const Backtest&) = delete;
  ~Backtest();

  // Runs every bar once. Exceptions of the module (exhausted memory) pass through.
  // REQUIRES: called once.
  void Run(const ProgressCallback& progress = {});

  // Frees `backtest`, the pages of its series first, on several threads at once: the system
  // takes pages back side by side, but unmaps one mapping at a time.
  static void Free(std::unique_ptr<Backtest> backtest);

  // The chart as it stands: before Run its stream holds every bar, or none when chunked;
  // afterwards every bar, and the block holds what the module stored.
  const Chart& chart() const { return chart_; }
  const host::HostState& state() const { return state_; }
  std::int64_t barCount() const { return total_; }
  // Wall time spent in Execute.
  double elapsedSeconds() const { return elapsedSeconds_; }

 private:
  class Progress;

  // Initialised in this order: the bars go to pending_ or to chart_ depending on chunk_.
  const Module& module_;
  std::int32_t chunk_;
  bool sharedStreams_ = false;
  std::int64_t total_;
  std::vector<BarRecord> pending_;  // bars not yet handed over, when chunked
  Chart chart_;
  std::unique_ptr<Progress> progress_;
  host::HostState state_;
  double elapsedSeconds_ = 0;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_BACKTEST_H_

// Several charts on one account, run along one timeline.
//
// The timeline is the union of the charts' timestamps in rising order. At each timestamp every
// chart with a bar there gets it appended to its stream; then those charts, in the order given,
// are run on it: the current bar is set to the new bar and Execute is called, as a live chart
// is called when a bar arrives. Every chart keeps its own block and host state; only the
// account is shared, so a chart later in the order sees the capital the earlier ones left.
#ifndef BRINDLEMOXIE_APP_RUN_PORTFOLIO_H_
#define BRINDLEMOXIE_APP_RUN_PORTFOLIO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/run/backtest.h"
#include "app/run/chart.h"
#include "app/run/module_loader.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct PortfolioChartInput {
  std::vector<BarRecord> bars;         // timestamps strictly rising
  RunSettings settings;                // its chunk is not used: the bars come one at a time
  host::HostEvents* events = nullptr;  // the chart's own events; may be null
};

// The account after every chart with a bar at a timestamp has run on it.
struct PortfolioMoment {
  std::int32_t date = 0;
  std::int32_t time = 0;  // HHMMSS
  double equity = 0;
  double usedMargin = 0;
  std::int64_t units = 0;
  const std::vector<double>* positions = nullptr;  // signed lots of each chart, in order
  // Each chart's own equity: the initial capital with that chart's profit alone.
  const std::vector<double>* chartEquity = nullptr;
};

// What the portfolio reports beyond each chart's own events. The default does nothing.
class PortfolioEvents {
 public:
  virtual ~PortfolioEvents() = default;
  virtual void OnOrder(std::size_t chart, const host::OrderRecord& order);
  virtual void OnTrade(std::size_t chart, const host::TradeRecord& trade);
  virtual void OnMoment(const PortfolioMoment& moment);
};

class PortfolioBacktest {
 public:
  // REQUIRES: `module` and every events object outlive the backtest; `events` may be null.
  PortfolioBacktest(const Module& module, double initialCapital,
                    std::vector<PortfolioChartInput> charts, PortfolioEvents* events);
  PortfolioBacktest(const PortfolioBacktest&) = delete;
  PortfolioBacktest& operator=(const PortfolioBacktest&) = delete;
  ~PortfolioBacktest();

  // Runs the timeline once; progress counts timestamps. Exceptions of the module pass through.
  // REQUIRES: called once.
  void Run(const ProgressCallback& progress = {});

  std::size_t size() const { return charts_.size(); }
  const Chart& chart(std::size_t i) const;
  const host::HostState& state(std::size_t i) const;
  const host::Account& account() const { return account_; }
  // Timestamps on the timeline; known before the run.
  std::int64_t timestamps() const { return timestamps_; }
  // Wall time of the run.
  double elapsedSeconds() const { return elapsedSeconds_; }

 private:
  struct Member;

  const Module& module_;
  host::Account account_;
  std::vector<std::unique_ptr<Member>> charts_;
  PortfolioEvents* events_;
  std::int64_t timestamps_ = 0;
  double elapsedSeconds_ = 0;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_PORTFOLIO_H_

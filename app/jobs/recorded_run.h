// A run kept in memory: every event the host reported, for callers that want the results as
// arrays rather than files. Write gives the very files, byte for byte, that the run command
// writes for the same request.
#ifndef BRINDLEMOXIE_APP_JOBS_RECORDED_RUN_H_
#define BRINDLEMOXIE_APP_JOBS_RECORDED_RUN_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/jobs/run_command.h"
#include "app/run/backtest.h"
#include "app/run/registry_listing.h"
#include "app/run/stats.h"
#include "app/run/summary.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

class RecordedRun : public host::HostEvents {
 public:
  struct Comment {
    std::int32_t bar;
    std::size_t end;  // of the line's text in text()
  };

  // Runs `request` over the bars of `imported`, with their trading days (its data path names
  // them in the summary; its output folder, report and reading settings are not used). When
  // the module cannot be loaded or the run fails, returns null and says why in `error`.
  // REQUIRES: `imported` holds a bar at least.
  static std::unique_ptr<RecordedRun> Start(const RunRequest& request, ImportedBars imported,
                                            const ProgressCallback& progress, std::string* error);

  RecordedRun(const RecordedRun&) = delete;
  RecordedRun& operator=(const RecordedRun&) = delete;
  ~RecordedRun() override;

  const RunReport& report() const { return report_; }
  const std::vector<BarRecord>& bars() const { return backtest_->chart().bars(); }
  const std::vector<host::OrderRecord>& orders() const { return orders_; }
  const std::vector<host::TradeRecord>& trades() const { return trades_; }
  const std::vector<host::EquityRecord>& equity() const { return equity_; }
  const std::vector<Comment>& comments() const { return comments_; }
  const std::string& text() const { return text_; }
  const std::vector<RegistryRow>& registry() const { return registry_; }
  // What the run notes about its settings against the bars (RunNotes).
  const std::vector<std::string>& notes() const { return notes_; }

  // Writes orders.csv, trades.csv, equity.csv, commentary.csv, registry.csv, daily.csv and
  // summary.json into `folder`, and report.html when `withReport`. On failure returns false and
  // says why; the files of the run are then left as they were.
  bool Write(const std::string& folder, bool withReport, std::string* error) const;

  void OnOrder(const host::OrderRecord& order) override;
  void OnTrade(const host::TradeRecord& trade) override;
  void OnCommentary(std::int32_t bar, std::string_view text) override;
  void OnBarCheckout(const host::EquityRecord& equity) override;

 private:
  explicit RecordedRun(double initialCapital);

  // Hands the events over in the order of their bars, as a run does.
  void Replay(host::HostEvents* events) const;
  // What the report reads of the run's files.
  ReportTexts Texts() const;

  StatsAccumulator stats_;
  std::vector<std::int32_t> tradingDays_;  // of the bars; empty: their dates
  RunReport report_;
  std::unique_ptr<Module> module_;
  std::unique_ptr<Backtest> backtest_;  // the chart and block, for the report
  std::vector<host::OrderRecord> orders_;
  std::vector<host::TradeRecord> trades_;
  std::vector<host::EquityRecord> equity_;
  std::vector<Comment> comments_;
  std::string text_;
  std::vector<RegistryRow> registry_;
  std::vector<std::string> notes_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_RECORDED_RUN_H_

// What a portfolio writes besides each chart's run files: the account's equity.csv,
// trades.csv and summary.json at the top, the table printed at the end, and the pages.
#ifndef BRINDLEMOXIE_APP_JOBS_PORTFOLIO_OUTPUTS_H_
#define BRINDLEMOXIE_APP_JOBS_PORTFOLIO_OUTPUTS_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/platform.h"
#include "app/base/staged_file.h"
#include "app/base/text_format.h"
#include "app/run/outputs.h"
#include "app/run/portfolio.h"
#include "app/run/portfolio_file.h"
#include "app/run/run_files.h"
#include "app/run/stats.h"
#include "app/run/summary.h"

namespace brindlemoxie::app {

struct ChartOutputs;

// The portfolio's own files: equity.csv, trades.csv, daily.csv and summary.json at the top.
class TopFiles : public PortfolioEvents {
 public:
  TopFiles(const PortfolioFile& portfolio, double capital)
      : portfolio_(portfolio), stats_(capital) {
    stats_.KeepTradeDetails(false);
  }

  // Each chart's bar stamps (date x 10^6 + time) and trading days, which give each moment its
  // trading day: that of the first chart, in the portfolio's order, with a bar at it.
  void SetCalendars(std::vector<std::vector<std::int64_t>> stamps,
                    std::vector<std::vector<std::int32_t>> tradingDays) {
    stamps_ = std::move(stamps);
    tradingDays_ = std::move(tradingDays);
    cursors_.assign(stamps_.size(), 0);
  }

  bool Open(const std::filesystem::path& dir, std::string* error) {
    if (!equity_.Open(Utf8String(dir / "equity.csv"), error) ||
        !trades_.Open(Utf8String(dir / "trades.csv"), error) ||
        !daily_.Open(Utf8String(dir / "daily.csv"), error) ||
        !summary_.Open(Utf8String(dir / "summary.json"), error)) {
      Discard();
      return false;
    }
    std::string header = "date,time,equity,used_margin,units";
    for (const PortfolioChart& chart : portfolio_.charts) header += ",position_" + chart.name;
    equity_.Append(header + "\n");
    trades_.Append("chart," + CsvHeader(TradeColumns::kNames));
    return true;
  }

  void OnOrder(std::size_t, const host::OrderRecord& order) override { stats_.AddOrder(order); }

  void OnTrade(std::size_t chart, const host::TradeRecord& trade) override {
    stats_.AddTrade(trade);
    tradeCharts_.push_back(chart);
    std::string& out = trades_.buffer();
    out.append(portfolio_.charts[chart].name).push_back(',');
    AppendTradeRow(out, trade);
    trades_.Written();
  }

  void OnMoment(const PortfolioMoment& moment) override {
    if (dates_.empty() || dates_.back() != moment.date) {
      dates_.push_back(moment.date);
      dayEnds_.emplace_back();
      dayEquity_.push_back(0);
    }
    dayEnds_.back() = *moment.chartEquity;
    dayEquity_.back() = moment.equity;
    host::EquityRecord record;
    record.bar = moments_++;
    record.date = moment.date;
    record.time = moment.time;
    record.equity = moment.equity;
    record.usedMargin = moment.usedMargin;
    record.position = static_cast<double>(moment.units);
    stats_.AddEquity(record, TradingDayOf(moment.date, moment.time));
    std::string& out = equity_.buffer();
    AppendInt(out, moment.date);
    out.push_back(',');
    AppendTime(out, moment.time);
    out.push_back(',');
    host::AppendNumber(out, moment.equity);
    out.push_back(',');
    host::AppendNumber(out, moment.usedMargin);
    out.push_back(',');
    AppendInt(out, moment.units);
    for (const double position : *moment.positions) {
      out.push_back(',');
      AppendLots(out, position);
    }
    out.push_back('\n');
    equity_.Written();
  }

  void WriteSummary(std::string_view json) { summary_.Append(json); }
  void WriteDaily(std::string_view csv) { daily_.Append(csv); }

  bool Finish(std::string* error) {
    return FinishAll({&equity_, &trades_, &daily_, &summary_}, error);
  }
  bool Rename(std::string* error) {
    return RenameAll({&equity_, &trades_, &daily_, &summary_}, error);
  }
  void Discard() { DiscardAll({&equity_, &trades_, &daily_, &summary_}); }

  RunStatistics Result() const { return stats_.Result(); }
  // The account's figures; its trades are the charts' own, in the order they closed.
  RunFigures Figures(const PerformanceOptions& options,
                     const std::vector<std::unique_ptr<ChartOutputs>>& charts) const;
  const std::vector<std::int32_t>& dates() const { return dates_; }
  const std::vector<double>& dayEquity() const { return dayEquity_; }
  // Each chart's own equity at the last moment of each date: [chart][day].
  std::vector<std::vector<double>> ChartEquityByDay() const {
    std::vector<std::vector<double>> byChart(portfolio_.charts.size());
    for (const std::vector<double>& day : dayEnds_) {
      for (std::size_t i = 0; i < day.size(); ++i) byChart[i].push_back(day[i]);
    }
    return byChart;
  }

 private:
  std::int32_t TradingDayOf(std::int32_t date, std::int32_t time);

  std::int32_t moments_ = 0;
  std::vector<std::vector<std::int64_t>> stamps_;
  std::vector<std::vector<std::int32_t>> tradingDays_;
  std::vector<std::size_t> cursors_;
  std::vector<std::size_t> tradeCharts_;  // the chart of each trade, in the order they closed
  std::vector<std::int32_t> dates_;
  std::vector<std::vector<double>> dayEnds_;
  std::vector<double> dayEquity_;
  const PortfolioFile& portfolio_;
  StatsAccumulator stats_;
  StagedFile equity_;
  StagedFile trades_;
  StagedFile daily_;
  StagedFile summary_;
};

// A chart's files and figures.
struct ChartOutputs {
  explicit ChartOutputs(double capital) : stats(capital), files(&stats) {}
  StatsAccumulator stats;
  RunOutputs files;
  RunReport report;
  std::vector<std::int32_t> tradingDays;  // of its bars; empty: their dates
};

// The account's figures and each chart's share. Nothing in it changes from one run of the
// same portfolio to the next, so that the whole folder repeats byte for byte.
std::string PortfolioSummaryJson(const PortfolioFile& portfolio, const RunStatistics& account,
                                 const RunFigures& figures, const PerformanceOptions& options,
                                 const std::vector<std::unique_ptr<ChartOutputs>>& charts);

// A line a chart, the account's total, then the account's figures.
std::string PortfolioTable(const PortfolioFile& portfolio, const RunStatistics& account,
                           const std::vector<std::unique_ptr<ChartOutputs>>& charts, double seconds,
                           const std::string& outDir);

// Each chart's own report in its folder, on all cores, then the portfolio's page over them.
bool WriteReports(const PortfolioFile& portfolio, const TopFiles& top,
                  const std::vector<std::unique_ptr<ChartOutputs>>& charts,
                  const PortfolioBacktest& backtest, const RunFigures& accountFigures,
                  const std::filesystem::path& dir, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_PORTFOLIO_OUTPUTS_H_

// The account of a finished run: summary.json and the table printed at the terminal.
#ifndef BRINDLEMOXIE_APP_RUN_SUMMARY_H_
#define BRINDLEMOXIE_APP_RUN_SUMMARY_H_

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run/chart.h"
#include "app/run/fingerprint.h"
#include "app/run/performance.h"
#include "app/run/run_setup.h"
#include "app/run/stats.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct RunReport {
  std::string dataPath;  // as PathForPeople shows it
  std::string outDir;
  // As the run was set up: its host's bar type settled, the module's path found.
  RunSetup setup;
  ResolvedInputs inputs;
  bool inputsGiven = false;  // false: the module took its defaults
  RunStatistics stats;
  RunFigures figures;
  std::int32_t historyDeficit = 0;  // the block's largest reach before the first bar, in bars
  double elapsedSeconds = 0;
  RunFingerprint fingerprint;
};

// The figures a run and a whole account share, from net_profit to final_equity, added to `doc`
// in summary.json's order.
void AddFigures(const RunStatistics& stats, nlohmann::ordered_json& doc);
// The rejections by reason as a JSON object; a figure that may be missing as a number or null.
nlohmann::ordered_json RejectionsJson(const RunStatistics& stats);
nlohmann::ordered_json OptionalJson(const std::optional<double>& value);

// The `statistics` block of summary.json: every figure of `figures`, fractions as fractions,
// trading days as YYYYMMDD, null where a figure is empty.
nlohmann::ordered_json StatisticsJson(const RunFigures& figures, const RunStatistics& stats,
                                      const PerformanceOptions& options);

// daily.csv: day,equity,return,drawdown, a row a trading day; return and drawdown empty where
// they divide by zero.
std::string DailyCsv(double initialEquity, const std::vector<DayEquity>& days);

// The statistics as the terminal prints them, a figure a line, and the returns of the months
// (a row a year, its months and the year's own).
std::string StatisticsTable(const RunFigures& figures, const RunStatistics& stats);
std::string MonthlyTable(const Performance& performance);

// What the report page draws of the figures, as one JSON object: the statistics block, the
// daily equity's drawdown, each closed trade's reason, hold, return and excursions, and the
// position held at the end.
std::string ReportFiguresJson(const RunFigures& figures, const RunStatistics& stats,
                              const PerformanceOptions& options);

// The summary.json document, indented, with a final line break.
std::string SummaryJson(const RunReport& report);

// "wall", "bar" or "fixed", as summary.json names the clock.
std::string_view ClockName(host::ClockMode clock);

// A few lines for the terminal.
std::string SummaryTable(const RunReport& report);

// One line of the tables the commands print: the label in its column, then the value.
void AppendSummaryLine(std::string& text, std::string_view label, std::string_view value);
// The lines of the figures a run and a whole account share, from net profit to final equity.
void AppendFigureLines(std::string& text, const RunStatistics& stats);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_SUMMARY_H_

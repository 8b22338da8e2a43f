// The HTML report of a run, report.html: one page that opens in a browser with no network.
//
// It shows the price chart with the system's channel lines, N in a pane below, a marker for
// every order; the equity curve with its drawdown; the statistics; the trades; and the
// commentary of the bar under the pointer. The charting library, the page's script and style
// and the run's data are all inside the file. The same run gives the same bytes.
//
// The report reads the order log, the trades, the equity and the commentary as the run's files
// hold them: from the texts of those files where the caller has the run's events in memory,
// else back from the files the run wrote (a run streams them and does not keep them). The
// bars, the data block and the run's statistics come from the caller.
#ifndef BRINDLEMOXIE_APP_REPORT_REPORT_H_
#define BRINDLEMOXIE_APP_REPORT_REPORT_H_

#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/run/stats.h"
#include "app/run/summary.h"

namespace brindlemoxie::app {

// The files of the run that the report reads.
struct ReportFiles {
  std::filesystem::path orders;      // orders.csv
  std::filesystem::path trades;      // trades.csv
  std::filesystem::path equity;      // equity.csv
  std::filesystem::path commentary;  // commentary.csv

  // The files under their usual names in a run's output folder.
  static ReportFiles In(const std::filesystem::path& folder);
};

// The same files' texts, for a run whose events are at hand.
struct ReportTexts {
  std::string orders;
  std::string trades;
  std::string equity;
  std::string commentary;
};

struct ReportInput {
  std::string title;  // the page's heading, e.g. the data file's name
  // Shown under the heading in this order, e.g. {"Bars", "5000"}. Nothing that changes from
  // one run of the same inputs to the next (times, folders), or the reports will differ.
  std::vector<std::pair<std::string, std::string>> details;
  std::span<const BarRecord> bars;     // the chart's bars, as the module saw them
  const CQZBaseData* block = nullptr;  // after the run; null: the chart has no system lines
  double priceStep = 0.01;             // MinMove x PriceScale, for the price axis
  RunStatistics stats;                 // as summary.json gives them, so that the two agree
  // ReportFiguresJson of the run; empty: the page shows the figures above alone.
  std::string figuresJson;
  ReportFiles files;
  const ReportTexts* texts = nullptr;  // set: read instead of the files
};

// The title, details, price step and statistics of a finished run; the caller adds the bars,
// the block and the files.
ReportInput DescribeRun(const RunReport& run);

// The page. On failure (a file missing, unreadable or malformed) returns false and says why
// in `error`, "file:line: message" where a line is at fault.
bool BuildReport(const ReportInput& input, std::string* html, std::string* error);

// Builds the page and writes it to `file`, whole or not at all: it goes to a temporary file in
// the same folder first and is renamed when complete. On failure returns false, leaves no file
// behind and says why in `error`.
bool WriteReport(const ReportInput& input, const std::filesystem::path& file, std::string* error);

// Writes `text` to `file` the same way, whole or not at all.
bool WriteWhole(const std::filesystem::path& file, std::string_view text, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_REPORT_H_

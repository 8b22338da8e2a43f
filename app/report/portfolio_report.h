// The HTML report of a portfolio, report.html at the top of its folder: the account's equity
// and drawdown, each chart's contribution over time, the correlation of the charts' daily
// profits, the charts' figures and rejections by reason, and each chart's own report (its price
// chart with its orders), chosen with a selector. The page carries one point a day for the
// account and for each chart, so that days of daily and of minute bars take the same width;
// the charts' pages are loaded one at a time, so that twenty charts of many bars stay quick.
// The same portfolio gives the same bytes.
#ifndef BRINDLEMOXIE_APP_REPORT_PORTFOLIO_REPORT_H_
#define BRINDLEMOXIE_APP_REPORT_PORTFOLIO_REPORT_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/run/performance.h"
#include "app/run/stats.h"

namespace brindlemoxie::app {

struct PortfolioReportChart {
  std::string name;
  std::string report;  // its own report.html, relative to the portfolio's
  RunStatistics stats;
  KeyFigures figures;  // of its own daily equity
};

struct PortfolioReportInput {
  std::string title;
  std::vector<std::pair<std::string, std::string>> details;  // shown under the heading
  RunStatistics stats;                                       // the whole account's
  // The account's statistics, daily drawdown and months as the run's page takes them
  // (ReportFiguresJson); empty: none.
  std::string figuresJson;
  std::vector<PortfolioReportChart> charts;
  // The last moment of each date on the timeline: the date, the account's equity then, and
  // each chart's own (the initial capital with that chart's profit alone), charts in order.
  std::vector<std::int32_t> dates;
  std::vector<double> equity;
  std::vector<std::vector<double>> chartEquity;  // [chart][day]
};

// Pearson correlation of each pair of series of equal length; none where a series does not
// move or has fewer than two values.
std::vector<std::vector<std::optional<double>>> Correlations(
    const std::vector<std::vector<double>>& series);

// The page, written whole or not at all. On failure returns false and says why in `error`.
bool WritePortfolioReport(const PortfolioReportInput& input, const std::filesystem::path& file,
                          std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_PORTFOLIO_REPORT_H_

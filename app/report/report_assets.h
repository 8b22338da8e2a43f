// The files compiled into the report: the charting library, the page's script and its style
// sheet. Each comes in pieces, since compilers limit the length of one string literal; the
// pieces joined in order are the file's bytes. The build generates the definitions.
#ifndef BRINDLEMOXIE_APP_REPORT_REPORT_ASSETS_H_
#define BRINDLEMOXIE_APP_REPORT_REPORT_ASSETS_H_

#include <span>
#include <string_view>

namespace brindlemoxie::app {

// lightweight-charts, its standalone production build: defines window.LightweightCharts.
std::span<const std::string_view> ChartingLibrary();
// app/report/report.js
std::span<const std::string_view> PageScript();
// app/report/statistics.js, before the page's own script
std::span<const std::string_view> StatisticsScript();
// app/report/sweep_page.js
std::span<const std::string_view> SweepPageScript();
// app/report/portfolio_report.js
std::span<const std::string_view> PortfolioPageScript();
// app/report/portfolio_report.css, after report.css
std::span<const std::string_view> PortfolioPageStyle();
// app/report/report.css
std::span<const std::string_view> PageStyle();

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_REPORT_ASSETS_H_

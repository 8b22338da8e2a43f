// The page of a walk-forward analysis, report.html: the stitched out-of-sample equity against
// the capital and against each window's choice in sample, the windows as bands, the chosen
// inputs over time and the table of windows. The charts are drawn into the page itself, so it
// opens in a browser with no network and no script, and the same analysis gives the same bytes.
#ifndef BRINDLEMOXIE_APP_REPORT_WALKFORWARD_PAGE_H_
#define BRINDLEMOXIE_APP_REPORT_WALKFORWARD_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brindlemoxie::app {

struct PagePoint {
  std::size_t bar = 0;  // index in the data file
  double equity = 0;
};

struct WalkForwardPageWindow {
  std::size_t trainBegin = 0;  // bars [trainBegin, testBegin) train, [testBegin, testEnd) test
  std::size_t testBegin = 0;
  std::size_t testEnd = 0;
  std::vector<double> chosen;       // one value per chosen input, as the page names them
  std::vector<PagePoint> inSample;  // the choice's equity over the training bars
  bool negative = false;            // its best in-sample figure was below 0
};

struct WalkForwardPage {
  std::string title;
  // Shown under the heading in this order; nothing that changes from one run to the next.
  std::vector<std::pair<std::string, std::string>> details;
  double capital = 0;
  std::vector<std::int32_t> dates;  // YYYYMMDD of every bar of the data file
  std::vector<PagePoint> equity;    // stitched, out of sample
  std::vector<std::string> inputs;  // the inputs the grid varies; "LastTradeFilter" as 0 and 1
  std::vector<WalkForwardPageWindow> windows;
  std::vector<std::string> tableHeader;
  std::vector<std::vector<std::string>> tableRows;  // one per window
};

std::string BuildWalkForwardPage(const WalkForwardPage& page);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_WALKFORWARD_PAGE_H_

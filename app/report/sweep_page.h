// The page of a sweep, report.html beside sweep.csv: the table of every row, sortable by any
// column; a heatmap of a chosen figure over two chosen inputs, the other inputs fixed at a
// chosen value or taken at their best; each row's stability, the figure's mean over its
// neighbours in the grid, so that a lone peak stands out from a plateau; and the rows of all
// the data files taken together. The page carries the rows and draws them with a script of its
// own, with no network; the same sweep gives the same bytes.
#ifndef BRINDLEMOXIE_APP_REPORT_SWEEP_PAGE_H_
#define BRINDLEMOXIE_APP_REPORT_SWEEP_PAGE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brindlemoxie::app {

// An input the grid gives a list for: its values in the list's order, as the table writes them.
struct SweepPageInput {
  std::string name;  // as the parameter list calls it, "EntryLength"
  std::vector<std::string> values;
};

// A figure of every row.
struct SweepPageFigure {
  std::string key;    // as sweep.csv's column
  std::string label;  // as the page shows it
  // How the page writes it: "money", "percent" (already in percent), "fraction" (shown in
  // percent), "ratio" or "count".
  std::string format;
  bool lowerIsBetter = false;
};

struct SweepPageRow {
  std::size_t file = 0;
  std::vector<std::size_t> inputs;             // the index of its value in each input's list
  std::vector<std::optional<double>> figures;  // in the order of the page's figures
};

struct SweepPage {
  std::string title;
  std::vector<std::pair<std::string, std::string>> details;  // under the heading, in order
  std::vector<std::string> files;
  std::vector<SweepPageInput> inputs;
  std::vector<SweepPageFigure> figures;
  std::vector<SweepPageRow> rows;
};

std::string BuildSweepPage(const SweepPage& page);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_SWEEP_PAGE_H_

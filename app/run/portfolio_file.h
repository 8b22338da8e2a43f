// A portfolio file: the account's settings at the top, then one [[chart]] table a chart, in
// the order the charts run at a timestamp. Keys are spelled as the command's options without
// their dashes, plus a chart's name, data, instrument and bar-time.
#ifndef BRINDLEMOXIE_APP_RUN_PORTFOLIO_FILE_H_
#define BRINDLEMOXIE_APP_RUN_PORTFOLIO_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/run/chart.h"
#include "app/run/run_setup.h"

namespace brindlemoxie::app {

struct PortfolioChart {
  std::string name;       // letters, digits, '-', '_', '.'; names the chart's folder
  std::string dataPath;   // relative paths made relative to the portfolio file's folder
  std::int32_t line = 0;  // of the chart's table in the portfolio file
  // The account's settings with the chart's instrument, its own settings and how its file is
  // read.
  RunSetup setup;
  std::optional<std::int32_t> barTime;  // HHMMSS given to every bar of a file without times
  SystemInputs inputs;
};

struct PortfolioFile {
  std::string path;
  RunSetup account;  // capital, fill, clock, margin check, slippage, unit limits
  std::vector<PortfolioChart> charts;
};

// Reads and checks the file. On failure returns false with "path:line: message" in `error`
// (or "path: message" where no line is at fault).
bool ReadPortfolioFile(const std::string& path, PortfolioFile* out, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_PORTFOLIO_FILE_H_

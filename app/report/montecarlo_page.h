// The page of a Monte Carlo run, montecarlo.html: the fan of the paths' equity step by step
// with the run's own path through it, histograms of the paths' final equity and maximum
// drawdown with the run's own marked, and the table of percentiles. Drawn into the page itself,
// so it opens with no network and no script, and the same paths give the same bytes.
#ifndef BRINDLEMOXIE_APP_REPORT_MONTECARLO_PAGE_H_
#define BRINDLEMOXIE_APP_REPORT_MONTECARLO_PAGE_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brindlemoxie::app {

// The 5th, 25th, 50th, 75th and 95th percentiles of one figure.
using PageBands = std::array<double, 5>;

struct MonteCarloPage {
  std::string title;
  std::vector<std::pair<std::string, std::string>> details;  // under the heading, in order
  std::string stepName;                                      // "trades" or "trading days"
  double initialEquity = 0;
  // The fan: step numbers from 0, the percentiles there, a few paths whole, the run's own.
  std::vector<std::size_t> steps;
  std::vector<PageBands> bands;
  std::vector<std::vector<double>> samples;
  std::vector<double> own;
  std::size_t fanPaths = 0;  // the paths the fan is taken over
  // Every path's final equity and maximum drawdown (a fraction; paths without one left out).
  std::vector<double> finals;
  std::vector<double> drawdowns;
  PageBands finalBands{};
  std::optional<PageBands> drawdownBands;  // empty when a path has none
  double ownFinal = 0;
  std::optional<double> ownDrawdown;
  // The table of percentiles: a row a figure, its name, its five percentiles as text and the
  // run's own.
  std::vector<std::vector<std::string>> tableRows;
};

std::string BuildMonteCarloPage(const MonteCarloPage& page);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_MONTECARLO_PAGE_H_

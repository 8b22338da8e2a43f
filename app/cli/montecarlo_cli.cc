// brindlemoxie montecarlo DIR --paths P --seed S [--method trades|days --block B] [options]

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/jobs/montecarlo_command.h"

namespace brindlemoxie::app {

ExitCode MonteCarloCommandMain(int argc, const char* const* argv) {
  CLI::App app(
      "Redraws a finished run's closed trades (or blocks of its daily returns) with "
      "replacement, path after path, and tells how its final equity and drawdowns spread: "
      "their 5th to 95th percentiles and the share of paths whose drawdown reaches 25%, 50% and "
      "a level of your own. DIR is the output folder of a run or a portfolio; montecarlo.csv "
      "(a row a path) and montecarlo.json go into it. The same seed gives the same bytes on any "
      "number of threads and on every system.",
      "brindlemoxie montecarlo");
  app.get_formatter()->column_width(34);
  app.footer(
      "Exit codes: 0 done, 1 DIR is no run's folder or its files do not read, 2 a bad option, "
      "3 the files could not be written.");

  // `settings` is another name for the part inside `request`, so what the parse stores through it
  // is what the job receives. Both must stay alive until ParseOptions has returned.
  MonteCarloRequest request;
  MonteCarloSettings& settings = request.settings;
  double levelPercent = 30;
  app.add_option("DIR", request.runDir, "output folder of a run or a portfolio")->required();
  // capture_default_str writes the field's present value into the help, so the default must
  // already be set here. A number outside the range fails the parse, and ParseOptions turns that
  // into kBadUsage.
  app.add_option("--paths", settings.paths, "paths to draw")
      ->capture_default_str()
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{100000000}));
  app.add_option("--seed", settings.seed, "seed of the draws")->capture_default_str();
  const std::map<std::string, MonteCarloMethod> methods = {{"trades", MonteCarloMethod::kTrades},
                                                           {"days", MonteCarloMethod::kDays}};
  // The transformer swaps the word for its enum value, in any case: "Days" becomes kDays. Other
  // words fail the parse. The default shown is spelled out because the field holds an enum value
  // and not the word.
  app.add_option("--method", settings.method,
                 "trades: the closed trades' profits; days: blocks of daily returns")
      ->transform(CLI::CheckedTransformer(methods, CLI::ignore_case))
      ->default_str("trades");
  app.add_option("--block", settings.block, "days a block, for --method days")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
  app.add_option("--drawdown-level", levelPercent,
                 "percent drawdown whose share of paths is told beside 25% and 50%")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 1000.0));
  app.add_option("--jobs", settings.threads, "threads; 0: one a core")->capture_default_str();
  app.add_flag("--report", request.report,
               "also write montecarlo.html: the fan of the paths with the run's own, and "
               "histograms of their final equity and maximum drawdown");

  if (const auto done = ParseOptions(app, argc, argv, "montecarlo")) return *done;
  // The option is in percent and the setting is a fraction: 30 becomes 0.3. This must follow the
  // parse, since before it `levelPercent` holds only its default.
  settings.drawdownLevel = levelPercent / 100;
  // The job runs to its end first; Finish then prints the message of a failure and chooses the
  // exit code by its kind.
  return Finish("montecarlo", RunMonteCarloAndWrite(request, std::cout));
}

}  // namespace brindlemoxie::app

// brindlemoxie portfolio FILE --out DIR [options]

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/jobs/portfolio_command.h"
#include "app/jobs/progress_bar.h"

namespace brindlemoxie::app {

// Declares the options, parses them, checks the settings, and only then starts the job. Bad
// options therefore end the command before the portfolio job is called.
ExitCode PortfolioCommandMain(int argc, const char* const* argv) {
  CLI::App app(
      "Runs the trading system on several charts at once, all on one account, as the charting "
      "host runs a portfolio: bar by bar along the charts' common timeline, the charts in the "
      "order of the portfolio file at each timestamp. Writes a folder per chart (the files of "
      "'brindlemoxie run') and the portfolio's equity.csv, trades.csv and summary.json.",
      "brindlemoxie portfolio");
  app.get_formatter()->column_width(30);
  // KeysOf builds the list of account keys from the settings themselves, so the help follows when
  // a key is added.
  app.footer(
      "The portfolio file (TOML) holds the account's settings (" + KeysOf(kAccountKey) +
      "), then a [[chart]] table per chart with name, data, and optionally instrument, "
      "bar-time, bar-type, slippage-ticks, the instrument's keys and the system inputs; see the "
      "user guide.\n"
      "Exit codes: 0 done, 1 the portfolio or its data cannot be used, 2 a bad option, 3 the "
      "module could not be loaded or run or the outputs not written. Only a run that succeeds "
      "writes files.");

  PortfolioRequest request;
  app.add_option("FILE", request.portfolioPath, "TOML portfolio file")->required();
  app.add_option("--out", request.outDir, "folder for the output files (created if missing)")
      ->required()
      ->type_name("DIR");
  app.add_option("--jobs", request.jobs, "threads reading the bar files (default one a core)")
      ->type_name("N");
  SettingValues settings;
  // Only settings marked with the kPortfolioOption bit become options here. They are added one by
  // one and without a group, so they appear in the first section of the help, among the command's
  // own options.
  for (const Setting& setting : Settings()) {
    if ((setting.places & kPortfolioOption) != 0) AddSettingOption(app, setting, settings);
  }
  app.add_flag("--report", request.report,
               "also write report.html: the account, each chart's share and each chart's orders");

  if (const auto done = ParseOptions(app, argc, argv, "portfolio")) return *done;

  // Serves to check the settings: of its fields, only the module path goes on into the request.
  RunSetup setup;
  // The instrument's settings are applied before the host's, and the first failure ends the
  // command with its message and a pointer to --help.
  for (const SettingGroup group : {SettingGroup::kInstrument, SettingGroup::kHost}) {
    if (Status applied = ApplySettings(settings, group, &setup); !applied.ok()) {
      return UsageError("portfolio", applied.message());
    }
  }
  request.modulePath = setup.modulePath;
  // The callback holds the bar by reference, so the bar must live through the whole run. As a
  // local it is destroyed only after Finish has returned, which is after any failure message has
  // been printed.
  ProgressBar progress("timestamps");
  return Finish("portfolio",
                RunPortfolioAndWrite(request, std::cout, std::cerr,
                                     [&progress](std::int64_t done, std::int64_t total) {
                                       progress.Update(done, total);
                                     }));
}

}  // namespace brindlemoxie::app

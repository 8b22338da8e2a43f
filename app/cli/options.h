// The options that the brindlemoxie command's subcommands share, and how they are parsed.
#ifndef BRINDLEMOXIE_APP_CLI_OPTIONS_H_
#define BRINDLEMOXIE_APP_CLI_OPTIONS_H_

#include <iterator>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/base/exit_code.h"
#include "app/data/import_options.h"
#include "app/research/run_list.h"
#include "app/research/sweep_grid.h"
#include "app/run/settings.h"

namespace CLI {
class App;
}  // namespace CLI

namespace brindlemoxie::app {

// --instrument, --exchange, --min-move, ..., --capital, in their own help group.
// REQUIRES: `values` outlives the parse.
void AddInstrumentOptions(CLI::App& app, HostOptionValues& values);
// --clock, --fill, --slippage-ticks, --margin-check, --chunk, --bar-type and --module.
void AddHostOptions(CLI::App& app, HostOptionValues& values);

// --date-format, --timezone, --price, --resample, --stamp and --trading-day, in their own help
// group. The exchange's sessions come from --exchange, set on `options` after the parse.
// REQUIRES: `options` outlives the parse.
void AddImportOptions(CLI::App& app, ImportOptions& options);
// The options of the commands that run a grid of inputs (sweep, walkforward) as the command
// line gave them: --jobs, --resume, --force, and every system input as a list.
struct GridOptionValues {
  std::optional<int> jobs;
  bool resume = false;
  bool force = false;
  std::optional<std::string> lists[std::size(kSystemInputOptions)];
};
// --jobs, --resume and --force, with the help of the last two.
void AddRunListOptions(CLI::App& app, GridOptionValues& values, const std::string& resumeHelp,
                       const std::string& forceHelp);
// The system inputs, each a list, in their own help group.
void AddGridInputOptions(CLI::App& app, GridOptionValues& values);
// Reads the lists into `grid`, --jobs into `jobs` (left alone when not given) and the journal's
// use into `journal`. On failure returns false with the message for the user.
bool ApplyGridOptions(const GridOptionValues& values, SweepGrid* grid, int* jobs,
                      JournalUse* journal, std::string* error);

// Says on standard error what is wrong with the options of `command` ("run", "sweep", ...)
// and where their help is; returns kBadUsage.
ExitCode UsageError(std::string_view command, const std::string& message);

// Parses the words after the command's name. Returns the exit code when the command is done
// here (its help was shown, or an option is bad), and nothing when it should go on.
std::optional<ExitCode> ParseOptions(CLI::App& app, int argc, const char* const* argv,
                                     std::string_view command);

// Under a launcher only the first process speaks; the others' messages reach it as messages.
// While one lives, the standard streams of every other process go nowhere.
class QuietUnlessFirst {
 public:
  QuietUnlessFirst();
  QuietUnlessFirst(const QuietUnlessFirst&) = delete;
  QuietUnlessFirst& operator=(const QuietUnlessFirst&) = delete;
  ~QuietUnlessFirst();

 private:
  std::streambuf* out_ = nullptr;
  std::streambuf* err_ = nullptr;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_CLI_OPTIONS_H_

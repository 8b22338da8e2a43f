// The options that the brindlemoxie command's subcommands share, and how they are parsed.
#ifndef BRINDLEMOXIE_APP_CLI_OPTIONS_H_
#define BRINDLEMOXIE_APP_CLI_OPTIONS_H_

#include <iterator>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/base/exit_code.h"
#include "app/base/status.h"
#include "app/research/process_group.h"
#include "app/research/run_list.h"
#include "app/research/sweep_grid.h"
#include "app/run/settings.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace brindlemoxie::app {

// The options of the settings of `group` that `place` takes, in the group's help section.
// REQUIRES: `values` outlives the parse.
void AddSettingOptions(CLI::App& app, SettingGroup group, unsigned place, SettingValues& values);
// The option of one setting, in the help's first section.
CLI::Option* AddSettingOption(CLI::App& app, const Setting& setting, SettingValues& values);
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
// Checks the instrument's settings, then the lists (into `grid`), --jobs (into `jobs`, left
// alone when not given) and the journal's use, then the other settings, and puts the settings
// into `setup`. On failure returns the message for the user.
Status ApplyGridAndSettings(const GridOptionValues& values, const SettingValues& settings,
                            SweepGrid* grid, int* jobs, JournalUse* journal, RunSetup* setup);

// Says on standard error what is wrong with the options of `command` ("run", "sweep", ...)
// and where their help is; returns kBadUsage.
ExitCode UsageError(std::string_view command, const std::string& message);

// The exit code of `status`; a failure is said on standard error first. A usage error of the
// arguments themselves names the command ("brindlemoxie sweep: ..."); any other failure, and
// one about a file, speaks as the program ("brindlemoxie: ...").
ExitCode Finish(std::string_view command, const Status& status);

// Parses the words after the command's name. Returns the exit code when the command is done
// here (its help was shown, or an option is bad), and nothing when it should go on.
std::optional<ExitCode> ParseOptions(CLI::App& app, int argc, const char* const* argv,
                                     std::string_view command);

// The first process's exit code, on every process of `group`; every process calls it, so that
// the job is not ended by the first to fail before the first process has said why.
ExitCode LeaveTogether(ProcessGroup& group, ExitCode code);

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

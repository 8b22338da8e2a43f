// The options that the brindlemoxie command's subcommands share, and how they are parsed.
#ifndef BRINDLEMOXIE_APP_CLI_OPTIONS_H_
#define BRINDLEMOXIE_APP_CLI_OPTIONS_H_

#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/base/exit_code.h"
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

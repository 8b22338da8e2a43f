/*
 * Picks the subcommand named by the first word and hands it the remaining words. One table drives
 * both the lookup and the list in the usage text, so the two cannot drift apart. Asking for help
 * prints the usage on standard output and succeeds; a missing or unknown command prints it on
 * standard error and returns kBadUsage.
 */
#include "app/cli/real_main.h"

#include <cstdio>
#include <string_view>

#include "app/base/exit_code.h"
#include "app/cli/commands.h"

namespace brindlemoxie::app {
namespace {

// One row of the command table. `function` gets the argument list starting at the command's own
// name, which stands where a program name would.
struct Command {
  std::string_view name;
  std::string_view description;
  ExitCode (*function)(int argc, const char* const* argv);
};

// The usage text lists the commands in this order. A new subcommand needs a declaration in
// commands.h and a row here.
constexpr Command kCommands[] = {
    {"run", "run the trading system over a file of bars and write what happened", &RunCommandMain},
    {"generate", "write a file of synthetic bars with trends and quiet and wild stretches",
     &GenerateCommandMain},
    {"sweep", "run the system over files with every combination of lists of inputs, on all cores",
     &SweepCommandMain},
    {"portfolio", "run the system on several charts that share one account", &PortfolioCommandMain},
    {"walkforward", "choose the inputs on past bars and trade them on the bars that follow",
     &WalkForwardCommandMain},
    {"montecarlo", "redraw a finished run's trades or days to see how much of it is luck",
     &MonteCarloCommandMain},
};

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: brindlemoxie COMMAND [options]\n"
               "\n"
               "commands:\n");
  for (const Command& command : kCommands) {
    // A string_view need not end in a null byte, so each text is printed with its length, which
    // printf takes as an int. Names are padded to 12 columns: "run" is followed by nine spaces of
    // padding.
    std::fprintf(to, "  %-12.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                 static_cast<int>(command.description.size()), command.description.data());
  }
  std::fprintf(to,
               "\n"
               "'brindlemoxie COMMAND --help' lists the options of a command.\n"
               "first try: brindlemoxie run data/sample.csv --out out/demo\n");
}

}  // namespace

int RealMain(int argc, const char* const* argv) {
  if (argc < 2) {
    Usage(stderr);
    return static_cast<int>(ExitCode::kBadUsage);
  }
  const std::string_view name = argv[1];
  if (name == "-h" || name == "--help" || name == "help") {
    Usage(stdout);
    return static_cast<int>(ExitCode::kSuccess);
  }
  for (const Command& command : kCommands) {
    // Names must match exactly. Dropping the first word shifts everything by one: for
    // "brindlemoxie run a.csv --out d", argc 5 becomes 4 and argv[0] becomes "run".
    if (command.name == name) return static_cast<int>(command.function(argc - 1, argv + 1));
  }
  std::fprintf(stderr, "brindlemoxie: unknown command '%.*s'\n\n", static_cast<int>(name.size()),
               name.data());
  Usage(stderr);
  return static_cast<int>(ExitCode::kBadUsage);
}

}  // namespace brindlemoxie::app

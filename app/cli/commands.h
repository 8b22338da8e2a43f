// The subcommands of the brindlemoxie command. Each takes the words after its name, with its
// name in place of the program name.
#ifndef BRINDLEMOXIE_APP_CLI_COMMANDS_H_
#define BRINDLEMOXIE_APP_CLI_COMMANDS_H_

#include "app/base/exit_code.h"

namespace brindlemoxie::app {

ExitCode RunCommandMain(int argc, const char* const* argv);
ExitCode GenerateCommandMain(int argc, const char* const* argv);
ExitCode SweepCommandMain(int argc, const char* const* argv);
ExitCode PortfolioCommandMain(int argc, const char* const* argv);
ExitCode WalkForwardCommandMain(int argc, const char* const* argv);
ExitCode MonteCarloCommandMain(int argc, const char* const* argv);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_CLI_COMMANDS_H_

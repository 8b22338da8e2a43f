// The brindlemoxie command, for main to call.
#ifndef BRINDLEMOXIE_APP_CLI_REAL_MAIN_H_
#define BRINDLEMOXIE_APP_CLI_REAL_MAIN_H_

namespace brindlemoxie::app {

// Runs the subcommand that argv names; returns the exit code for the shell.
int RealMain(int argc, const char* const* argv);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_CLI_REAL_MAIN_H_

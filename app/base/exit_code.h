// What the brindlemoxie command tells the shell.
#ifndef BRINDLEMOXIE_APP_BASE_EXIT_CODE_H_
#define BRINDLEMOXIE_APP_BASE_EXIT_CODE_H_

namespace brindlemoxie::app {

enum class ExitCode : int {
  kSuccess = 0,
  kBadData = 1,    // the data file cannot be used; nothing was written
  kBadUsage = 2,   // an unknown command, a bad option or a bad option value
  kRunFailed = 3,  // the module could not be loaded or run, or the outputs not written
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_EXIT_CODE_H_

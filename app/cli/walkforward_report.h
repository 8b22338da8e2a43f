// The walk-forward command's report.html, for every caller that makes one.
#ifndef BRINDLEMOXIE_APP_CLI_WALKFORWARD_REPORT_H_
#define BRINDLEMOXIE_APP_CLI_WALKFORWARD_REPORT_H_

#include <span>
#include <string>

#include "app/research/walkforward.h"

namespace brindlemoxie::app {

// The page of the analysis `request` makes; `train` and `test` as the lengths were given.
// REQUIRES: `request` outlives the function.
decltype(WalkForwardRequest::report) WalkForwardReport(const WalkForwardRequest& request,
                                                       const std::string& train,
                                                       const std::string& test);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_CLI_WALKFORWARD_REPORT_H_

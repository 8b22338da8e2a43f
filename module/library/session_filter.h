// Whether the system may act on the current bar, given the exchange's session openings.
#ifndef BRINDLEMOXIE_MODULE_LIBRARY_SESSION_FILTER_H_
#define BRINDLEMOXIE_MODULE_LIBRARY_SESSION_FILTER_H_

#include "abi/sys_funcs.h"
#include "module/series/series_key.h"

namespace brindlemoxie {

// False only on the newest bar of the current trading day while the wall clock stands in one
// of the opening windows of the instrument's exchange; true otherwise.
bool SessionOpeningFilter(CSysFuncBase* funcs, const SeriesKey& key);

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_LIBRARY_SESSION_FILTER_H_

// The system's trading rules as a plain loop over an array of bars: the same orders as the
// module on the same bars, without the facade's calls to the host, keyed series or commentary.
// It gives the cost of the rules and the account, the yardstick for what the module spends
// around them.
#ifndef BRINDLEMOXIE_BENCH_PLAIN_RULES_H_
#define BRINDLEMOXIE_BENCH_PLAIN_RULES_H_

#include <cstdint>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/run/chart.h"
#include "hostlib/host.h"

namespace brindlemoxie::bench {

using PlainInputs = app::ResolvedInputs;

// Runs the rules over the bars of `streams`' first stream, sending the orders to `host`'s
// account directly and checking out every bar, so that `host`'s events see what a run of the
// module gives them but its commentary. The session opening filter depends on the clock and
// the exchange, not on the bars: `lastBarHeld` is its answer for the last bar, every other bar
// runs. REQUIRES: `host` is fresh.
void RunPlainRules(std::vector<StreamRecord>& streams, const PlainInputs& inputs,
                   host::HostState& host, bool lastBarHeld = false);

}  // namespace brindlemoxie::bench

#endif  // BRINDLEMOXIE_BENCH_PLAIN_RULES_H_

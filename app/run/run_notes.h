// What a run says about its settings against its bars, beside the import's notes.
#ifndef BRINDLEMOXIE_APP_RUN_RUN_NOTES_H_
#define BRINDLEMOXIE_APP_RUN_RUN_NOTES_H_

#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/base/status.h"
#include "app/data/bar_import.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

// One note each, "name: note: ...", where the bars of `name` hold prices finer than the
// instrument's price step (the fills still go to the grid), and where the exchange, in UTF-8,
// is one that the session-opening filter does not know (it then holds no bar back).
std::vector<std::string> RunNotes(std::string_view name, const std::vector<BarRecord>& bars,
                                  const host::Instrument& instrument,
                                  std::string_view exchangeName);

// Whether the bars of `name` can take `host`'s volume cap: a file without a volume column
// cannot, a bad setting for that file.
Status VolumesTakeTheCap(const host::HostConfig& host, const ImportedBars& bars,
                         std::string_view name);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_RUN_NOTES_H_

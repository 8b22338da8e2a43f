// The generate command's files: synthetic bars, a set of instruments for a portfolio with
// their instrument files and a portfolio file over them, or a product's contracts with their
// chain file.
#ifndef BRINDLEMOXIE_APP_JOBS_GENERATE_COMMAND_H_
#define BRINDLEMOXIE_APP_JOBS_GENERATE_COMMAND_H_

#include <string>

#include "app/base/status.h"
#include "app/data/generate.h"
#include "app/data/instrument_set.h"

namespace brindlemoxie::app {

// Writes the bars `settings` make to `path`, whole or not at all. REQUIRES: the settings are
// checked.
Status WriteGeneratedBars(const GenerateSettings& settings, const std::string& path);

// Writes the set's bars, instrument files and portfolio file into `folder`, all of them or
// none. REQUIRES: the settings are checked.
Status WriteInstrumentSet(const InstrumentSetSettings& settings, const std::string& folder);

// Writes the contracts `settings` make, a file each, and `instrument`'s chain file over them
// ("NAME.toml") into `folder`, all of them or none. REQUIRES: the settings are checked.
Status WriteChain(const ChainGenerateSettings& settings, const SetInstrument& instrument,
                  const std::string& folder);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_GENERATE_COMMAND_H_

// The account of a finished run: summary.json and the table printed at the terminal.
#ifndef BRINDLEMOXIE_APP_RUN_SUMMARY_H_
#define BRINDLEMOXIE_APP_RUN_SUMMARY_H_

#include <cstdint>
#include <string>

#include "app/run/chart.h"
#include "app/run/fingerprint.h"
#include "app/run/stats.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct RunReport {
  std::string dataPath;
  std::string outDir;
  std::string modulePath;
  std::string exchangeName;  // as the user gave it, in UTF-8
  host::HostConfig host;
  bool barTypeInferred = false;
  ResolvedInputs inputs;
  bool inputsGiven = false;  // false: the module took its defaults
  std::int32_t chunk = 0;
  RunStatistics stats;
  std::int32_t historyDeficit = 0;  // the block's largest reach before the first bar, in bars
  double elapsedSeconds = 0;
  RunFingerprint fingerprint;
};

// The summary.json document, indented, with a final line break.
std::string SummaryJson(const RunReport& report);

// A few lines for the terminal.
std::string SummaryTable(const RunReport& report);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_SUMMARY_H_

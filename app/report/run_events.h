// The run's events as the page's data: its order log (each fill told apart as an entry, an
// added unit, an exit or a stop), its trades, its equity and its commentary, read as the run's
// files hold them into the JSON the page's script takes.
#ifndef BRINDLEMOXIE_APP_REPORT_RUN_EVENTS_H_
#define BRINDLEMOXIE_APP_REPORT_RUN_EVENTS_H_

#include <cstddef>
#include <string>

#include "abi/qz_base_data.h"
#include "app/report/report.h"
#include "app/report/report_data.h"

namespace brindlemoxie::app {

struct RunEvents {
  std::string orders;  // JSON objects of columns
  std::string trades;
  std::string equity;
  std::string commentary;
  std::size_t firstCommented = 0;  // the first bar with a line; the bar count when there is none
};

// Reads the four files, from `texts` where given; `block` (may be null) tells stops from exits.
// On failure returns false with "file:line: message" in `error`.
bool ReadRunEvents(const ReportFiles& files, const ReportTexts* texts, std::size_t barCount,
                   const CQZBaseData* block, RunEvents* out, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_RUN_EVENTS_H_

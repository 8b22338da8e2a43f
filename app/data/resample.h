// Bars made of ticks or of finer bars: first open, highest high, lowest low, last close, summed
// volume, last open interest.
#ifndef BRINDLEMOXIE_APP_DATA_RESAMPLE_H_
#define BRINDLEMOXIE_APP_DATA_RESAMPLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/data/import_options.h"
#include "app/data/sessions.h"

namespace brindlemoxie::app {

struct ResampleSettings {
  ResamplePeriod period;
  // Both how the resampled bars are stamped and how the input bars are: a bar stamped with its
  // end belongs to the period before its stamp. Ticks are moments and belong to the period
  // they fall in.
  BarStamp stamp = BarStamp::kEnd;
  // Periods within a day start at each session's start and never cross its end; without
  // sessions they follow the clock from midnight.
  std::vector<TradingSession> sessions;
  bool ticks = false;
};

// Resamples `bars` (rising, as imported) into `out`. `tradingDays` gives each bar's trading day
// for daily and weekly periods, empty for the bars' own dates. Notes say what was done where the
// period does not fit (a shorter last bar of a session, rows outside every session). Fails,
// saying why after "name: ", when the period is finer than the bars.
bool ResampleBars(const std::vector<BarRecord>& bars, const std::vector<std::int32_t>& tradingDays,
                  const ResampleSettings& settings, std::string_view name,
                  std::vector<BarRecord>* out, std::vector<std::string>* notes, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_RESAMPLE_H_

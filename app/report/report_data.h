// What the report draws from the data block and the bars, apart from the page around it.
#ifndef BRINDLEMOXIE_APP_REPORT_REPORT_DATA_H_
#define BRINDLEMOXIE_APP_REPORT_REPORT_DATA_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "abi/system_series.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

// Seconds since 1970-01-01 00:00:00 of a bar's date and time of day, the time taken as UTC:
// the chart labels times in UTC, so every bar shows the exchange's own clock.
std::int64_t BarTimestamp(std::int32_t yyyymmdd, std::int32_t hhmmss);

// The chart's time of every bar. The chart needs strictly rising times: a bar not later than
// the one before it (ticks within one second) is put one second after that one.
std::vector<std::int64_t> ChartTimes(std::span<const BarRecord> bars);

// The lines of the chart, in the order drawn.
inline constexpr SystemSeries kChartLines[] = {
    kNSeries,
    kEntryHighestPriceSeries,
    kEntryLowestPriceSeries,
    kFsDonchianHiSeries,
    kFsDonchianLoSeries,
    kExitHighestPriceSeries,
    kExitLowestPriceSeries,
};

// The flag that tells a protective stop from an exit.
inline constexpr std::string_view kStopFlagKey = kPreBreakoutFailureSeries.key;

// Appends the chart lines as a JSON array of {"name": ..., "values": [...]}, one value per bar.
// A value is null before `firstBar`, past the end of its series, and where it is no price (not
// finite, or InvalidNumeric). Before the first bar on which the rules ran, the series hold only
// their initial value, which is not a level. A line whose series is missing from the block, or
// that has no value to draw, is left out; a null block leaves every line out.
void AppendChartLines(std::string& out, const CQZBaseData* block, std::size_t barCount,
                      std::size_t firstBar);

// What a fill did to the position; rejected orders are their own kind.
enum class FillKind { kEntry, kAdd, kExit, kStop, kRejected };

// "entry", "add", "exit", "stop", "rejected": the names the page knows.
std::string_view FillKindName(FillKind kind);

// "Buy", "Sell", "SellShort", "BuyToCover" as the order log writes them.
bool ParseOrderOp(std::string_view text, host::OrderOp* op);

// Follows the position through the run's orders, in the order of the log, to tell what each
// fill did. A fill that opens or reverses a position is an entry, one that adds to it an added
// unit, one that closes it a protective stop when the stop flag is set on its bar and an exit
// otherwise.
class FillClassifier {
 public:
  // REQUIRES: `stopFlags` (the series at kStopFlagKey, or null when there is none, and then
  // every close is an exit) outlives the classifier.
  explicit FillClassifier(const BitVector* stopFlags) : stopFlags_(stopFlags) {}

  // `filledLots` as the order log gives it: the lots opened by a reversal, the lots closed by a
  // close of the whole position.
  FillKind Classify(host::OrderOp op, bool filled, double filledLots, std::int32_t bar);

  double position() const { return position_; }

 private:
  const BitVector* stopFlags_;
  double position_ = 0;  // signed lots
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_REPORT_DATA_H_

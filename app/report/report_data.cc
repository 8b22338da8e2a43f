/*
 * Works out the chart's times, its lines and what each order did to the position. ChartTimes and
 * AppendChartLines both give one entry a bar, so the page can match them by index. FillClassifier
 * carries the position from one Classify call to the next, so a run needs its own classifier and
 * its orders in sequence.
 */
#include "app/report/report_data.h"

#include <cmath>
#include <limits>

#include "app/data/calendar.h"
#include "app/report/json_text.h"

namespace brindlemoxie::app {

std::int64_t BarTimestamp(std::int32_t yyyymmdd, std::int32_t hhmmss) {
  // The digits are split in pairs: 93015 gives 9, 30 and 15, which is 34215 seconds into the day.
  const std::int64_t hours = hhmmss / 10000;
  const std::int64_t minutes = hhmmss / 100 % 100;
  const std::int64_t seconds = hhmmss % 100;
  return DayNumber(yyyymmdd) * 86400 + hours * 3600 + minutes * 60 + seconds;
}

std::vector<std::int64_t> ChartTimes(std::span<const BarRecord> bars) {
  std::vector<std::int64_t> times;
  times.reserve(bars.size());
  for (const BarRecord& bar : bars) {
    std::int64_t t = BarTimestamp(bar.date, bar.time);
    // The comparison is with the time already shifted, so 100, 100, 100, 101 become 100, 101, 102,
    // 103.
    if (!times.empty() && t <= times.back()) t = times.back() + 1;
    times.push_back(t);
  }
  return times;
}

void AppendChartLines(std::string& out, const CQZBaseData* block, std::size_t barCount,
                      std::size_t firstBar) {
  out.push_back('[');
  bool firstLine = true;
  if (block != nullptr) {
    for (const SystemSeries& line : kChartLines) {
      const std::vector<double>* values = FindNumericSeries(*block, line.key);
      if (values == nullptr) continue;
      // The line is written before it is known whether it has a value to draw. If it has none, the
      // text is cut back to this mark, and firstLine stays as it was so that the next line gets
      // the right comma.
      const std::size_t mark = out.size();
      out.append(firstLine ? "{" : ",{");
      out.append("\"name\":");
      AppendJsonString(out, line.name);
      out.append(",\"values\":[");
      bool drawn = false;
      for (std::size_t bar = 0; bar < barCount; ++bar) {
        if (bar > 0) out.push_back(',');
        const double value = bar < values->size() ? (*values)[bar] : 0;
        if (bar < firstBar || bar >= values->size() || !std::isfinite(value) ||
            value == std::numeric_limits<double>::max()) {
          out.append("null");
        } else {
          AppendJsonNumber(out, value);
          drawn = true;
        }
      }
      out.append("]}");
      if (drawn) {
        firstLine = false;
      } else {
        out.resize(mark);
      }
    }
  }
  out.push_back(']');
}

std::string_view FillKindName(FillKind kind) {
  switch (kind) {
    case FillKind::kEntry:
      return "entry";
    case FillKind::kAdd:
      return "add";
    case FillKind::kExit:
      return "exit";
    case FillKind::kStop:
      return "stop";
    case FillKind::kRejected:
      return "rejected";
  }
  return "rejected";
}

bool ParseOrderOp(std::string_view text, host::OrderOp* op) {
  for (const host::OrderOp candidate : {host::OrderOp::kBuy, host::OrderOp::kSell,
                                        host::OrderOp::kSellShort, host::OrderOp::kBuyToCover}) {
    if (text == host::OrderOpName(candidate)) {
      *op = candidate;
      return true;
    }
  }
  return false;
}

FillKind FillClassifier::Classify(host::OrderOp op, bool filled, double filledLots,
                                  std::int32_t bar) {
  // A rejected order leaves the position unchanged.
  if (!filled) return FillKind::kRejected;
  const double before = position_;
  switch (op) {
    case host::OrderOp::kBuy:
      // On a reversal filledLots holds only the lots opened, so the position is set and not
      // summed: a Buy of 2 from -3 gives 2, an entry. From 2, a Buy of 1 gives 3, an add.
      position_ = before < 0 ? filledLots : before + filledLots;
      return before > 0 ? FillKind::kAdd : FillKind::kEntry;
    case host::OrderOp::kSellShort:
      position_ = before > 0 ? -filledLots : before - filledLots;
      return before < 0 ? FillKind::kAdd : FillKind::kEntry;
    case host::OrderOp::kSell:
    case host::OrderOp::kBuyToCover:
      position_ = op == host::OrderOp::kSell ? before - filledLots : before + filledLots;
      break;
  }
  const bool stopFlag =
      stopFlags_ != nullptr && bar >= 0 && BitAt(*stopFlags_, static_cast<std::size_t>(bar));
  return stopFlag ? FillKind::kStop : FillKind::kExit;
}

}  // namespace brindlemoxie::app

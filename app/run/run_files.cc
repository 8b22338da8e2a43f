/*
 * Builds the text of a run's CSV files by appending to a string that the caller owns. The order of
 * the appends is the column order, so it must follow kNames and the enum of the matching columns
 * struct. AppendBarFields ends with a comma because further fields follow it in a row.
 */
#include "app/run/run_files.h"

#include "app/base/text_format.h"

namespace brindlemoxie::app {

std::string CsvHeader(std::span<const std::string_view> names) {
  std::string header;
  // An empty header marks the first name, which takes no comma before it: bar and date give
  // "bar,date".
  for (const std::string_view name : names) header.append(header.empty() ? "" : ",").append(name);
  return header + "\n";
}

void AppendBarFields(std::string& out, std::int32_t bar, std::int32_t date, std::int32_t time) {
  AppendInt(out, bar);
  out.push_back(',');
  AppendInt(out, date);
  out.push_back(',');
  AppendTime(out, time);
  out.push_back(',');
}

void AppendOrderRow(std::string& out, const host::OrderRecord& order) {
  AppendBarFields(out, order.bar, order.date, order.time);
  out.append(host::OrderOpName(order.op)).push_back(',');
  host::AppendNumber(out, order.lots);
  out.push_back(',');
  host::AppendNumber(out, order.price);
  out.push_back(',');
  out.append(order.filled ? "filled," : "rejected,");
  host::AppendNumber(out, order.filledLots);
  out.push_back(',');
  // A rejected order leaves this field empty, but the comma after it is still written, so the
  // reason stays in the tenth column.
  if (order.filled) host::AppendNumber(out, order.fillPrice);
  out.push_back(',');
  AppendCsvField(out, order.reason);
  out.push_back('\n');
}

void AppendTradeRow(std::string& out, const host::TradeRecord& trade) {
  out.append(trade.side > 0 ? "long," : "short,");
  for (const std::int64_t value : {std::int64_t{trade.entryBar}, std::int64_t{trade.entryDate},
                                   std::int64_t{trade.exitBar}, std::int64_t{trade.exitDate}}) {
    AppendInt(out, value);
    out.push_back(',');
  }
  for (const double value : {trade.lots, trade.entryPrice, trade.exitPrice, trade.profit}) {
    host::AppendNumber(out, value);
    out.push_back(',');
  }
  // The loops put a comma after each value, so the last column is written apart from them.
  host::AppendNumber(out, trade.commission);
  out.push_back('\n');
}

void AppendEquityRow(std::string& out, const host::EquityRecord& equity) {
  AppendBarFields(out, equity.bar, equity.date, equity.time);
  for (const double value : {equity.close, equity.position, equity.equity}) {
    host::AppendNumber(out, value);
    out.push_back(',');
  }
  host::AppendNumber(out, equity.usedMargin);
  out.push_back('\n');
}

}  // namespace brindlemoxie::app

#include "app/run/fingerprint.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "app/base/text_format.h"

namespace brindlemoxie::app {

void AppendLots(std::string& out, double lots) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63, where the integers end
  if (std::floor(lots) == lots && std::fabs(lots) < kLimit) {
    AppendInt(out, static_cast<std::int64_t>(lots));
  } else {
    host::AppendNumber(out, lots);
  }
}

void AppendOrderRow(std::string& out, const host::OrderRecord& order) {
  AppendInt(out, order.bar);
  out.push_back(',');
  AppendInt(out, order.date);
  out.push_back(',');
  AppendTime(out, order.time);
  out.push_back(',');
  out.append(host::OrderOpName(order.op)).push_back(',');
  AppendLots(out, order.lots);
  out.push_back(',');
  host::AppendNumber(out, order.price);
  out.push_back(',');
  out.append(order.filled ? "filled," : "rejected,");
  AppendLots(out, order.filledLots);
  out.push_back(',');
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
  AppendLots(out, trade.lots);
  out.push_back(',');
  for (const double value : {trade.entryPrice, trade.exitPrice, trade.profit}) {
    host::AppendNumber(out, value);
    out.push_back(',');
  }
  host::AppendNumber(out, trade.commission);
  out.push_back('\n');
}

RunFingerprint FingerprintOf(const std::vector<host::OrderRecord>& orders,
                             const std::vector<host::TradeRecord>& trades) {
  OrdersDigest ordersDigest;
  for (const host::OrderRecord& order : orders) ordersDigest.Add(order);
  Sha256 tradesDigest;
  tradesDigest.Update(kTradesHeader);
  std::string row;
  for (const host::TradeRecord& trade : trades) {
    row.clear();
    AppendTradeRow(row, trade);
    tradesDigest.Update(row);
  }
  return MakeFingerprint(ordersDigest.HexDigest(), tradesDigest.HexDigest());
}

RunFingerprint MakeFingerprint(std::string orders, std::string trades) {
  const std::string listing = orders + "  orders.csv\n" + trades + "  trades.csv\n";
  return {std::move(orders), std::move(trades), Sha256Hex(listing)};
}

void OrdersDigest::Add(const host::OrderRecord& order) {
  row_.clear();
  AppendOrderRow(row_, order);
  hash_.Update(row_);
}

}  // namespace brindlemoxie::app

/*
 * Hashes a run's orders and trades as CSV text, the header first and then a row for each record,
 * and then hashes the two hex digests together as a checksum listing.
 */
#include "app/run/fingerprint.h"

#include <utility>

#include "app/base/text_format.h"

namespace brindlemoxie::app {

RunFingerprint FingerprintOf(const std::vector<host::OrderRecord>& orders,
                             const std::vector<host::TradeRecord>& trades) {
  OrdersDigest ordersDigest;
  for (const host::OrderRecord& order : orders) ordersDigest.Add(order);
  Sha256 tradesDigest;
  tradesDigest.Update(CsvHeader(TradeColumns::kNames));
  std::string row;
  for (const host::TradeRecord& trade : trades) {
    row.clear();
    AppendTradeRow(row, trade);
    tradesDigest.Update(row);
  }
  return MakeFingerprint(ordersDigest.HexDigest(), tradesDigest.HexDigest());
}

RunFingerprint MakeFingerprint(std::string orders, std::string trades) {
  // Built before the moves below empty both strings; the two spaces and the line ends are hashed
  // too.
  const std::string listing = orders + "  orders.csv\n" + trades + "  trades.csv\n";
  return {std::move(orders), std::move(trades), Sha256Hex(listing)};
}

void OrdersDigest::Add(const host::OrderRecord& order) {
  // Clearing keeps the string's memory for the next row.
  row_.clear();
  AppendOrderRow(row_, order);
  hash_.Update(row_);
}

}  // namespace brindlemoxie::app

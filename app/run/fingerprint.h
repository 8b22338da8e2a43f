// The fingerprint of a run: SHA-256 digests of its orders and trades as orders.csv and
// trades.csv hold them, so that two runs can be told the same or not at a glance.
#ifndef BRINDLEMOXIE_APP_RUN_FINGERPRINT_H_
#define BRINDLEMOXIE_APP_RUN_FINGERPRINT_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/base/sha256.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

// Lots as the files write them: a whole number as an integer, however large (below 2^63),
// anything else as the host's Text does.
void AppendLots(std::string& out, double lots);

// The first row of orders.csv, and one row for `order`.
inline constexpr std::string_view kOrdersHeader =
    "bar,date,time,op,lots,price,status,filled_lots,fill_price,reason\n";
void AppendOrderRow(std::string& out, const host::OrderRecord& order);
// The first row of trades.csv, and one row for `trade`.
inline constexpr std::string_view kTradesHeader =
    "side,entry_bar,entry_date,exit_bar,exit_date,lots,entry_price,exit_price,profit,"
    "commission\n";
void AppendTradeRow(std::string& out, const host::TradeRecord& trade);

struct RunFingerprint {
  std::string orders;  // of orders.csv
  std::string trades;  // of trades.csv
  std::string both;    // of what `sha256sum orders.csv trades.csv` prints
};

// The fingerprint of two files with these digests.
RunFingerprint MakeFingerprint(std::string orders, std::string trades);

// The fingerprint of a run with these orders and trades, without the files.
RunFingerprint FingerprintOf(const std::vector<host::OrderRecord>& orders,
                             const std::vector<host::TradeRecord>& trades);

// The digest of orders.csv for a run whose orders are handed over one by one, without the file.
class OrdersDigest {
 public:
  OrdersDigest() { hash_.Update(kOrdersHeader); }
  void Add(const host::OrderRecord& order);
  std::string HexDigest() { return hash_.HexDigest(); }

 private:
  Sha256 hash_;
  std::string row_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_FINGERPRINT_H_

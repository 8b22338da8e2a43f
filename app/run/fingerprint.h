// The fingerprint of a run: SHA-256 digests of its orders and trades as orders.csv and
// trades.csv hold them, so that two runs can be told the same or not at a glance.
#ifndef BRINDLEMOXIE_APP_RUN_FINGERPRINT_H_
#define BRINDLEMOXIE_APP_RUN_FINGERPRINT_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/base/sha256.h"
#include "app/run/run_files.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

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
  OrdersDigest() { hash_.Update(CsvHeader(OrderColumns::kNames)); }
  void Add(const host::OrderRecord& order);
  std::string HexDigest() { return hash_.HexDigest(); }

 private:
  Sha256 hash_;
  std::string row_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_FINGERPRINT_H_

// The files a run writes, as their writers write them and the report reads them back: each
// file's name, its columns in order, and one row of it.
#ifndef BRINDLEMOXIE_APP_RUN_RUN_FILES_H_
#define BRINDLEMOXIE_APP_RUN_RUN_FILES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hostlib/host.h"

namespace brindlemoxie::app {

struct OrderColumns {
  static constexpr std::string_view kFile = "orders.csv";
  enum : std::size_t {
    kBar,
    kDate,
    kTime,
    kOp,
    kLots,
    kPrice,
    kStatus,
    kFilledLots,
    kFillPrice,
    kReason
  };
  static constexpr std::string_view kNames[] = {"bar",        "date",  "time",   "op",
                                                "lots",       "price", "status", "filled_lots",
                                                "fill_price", "reason"};
};

struct TradeColumns {
  static constexpr std::string_view kFile = "trades.csv";
  enum : std::size_t {
    kSide,
    kEntryBar,
    kEntryDate,
    kExitBar,
    kExitDate,
    kLots,
    kEntryPrice,
    kExitPrice,
    kProfit,
    kCommission
  };
  static constexpr std::string_view kNames[] = {
      "side", "entry_bar",   "entry_date", "exit_bar", "exit_date",
      "lots", "entry_price", "exit_price", "profit",   "commission"};
};

struct EquityColumns {
  static constexpr std::string_view kFile = "equity.csv";
  enum : std::size_t { kBar, kDate, kTime, kClose, kPosition, kEquity, kUsedMargin };
  static constexpr std::string_view kNames[] = {"bar",      "date",   "time",       "close",
                                                "position", "equity", "used_margin"};
};

struct CommentaryColumns {
  static constexpr std::string_view kFile = "commentary.csv";
  enum : std::size_t { kBar, kDate, kTime, kText };
  static constexpr std::string_view kNames[] = {"bar", "date", "time", "text"};
};

struct RegistryColumns {
  static constexpr std::string_view kFile = "registry.csv";
  enum : std::size_t { kKey, kKind, kSlot, kLength };
  static constexpr std::string_view kNames[] = {"key", "kind", "slot", "length"};
};

// The first row of a file of these columns.
std::string CsvHeader(std::span<const std::string_view> names);

// One row of orders.csv, trades.csv and equity.csv, with its line end.
void AppendOrderRow(std::string& out, const host::OrderRecord& order);
void AppendTradeRow(std::string& out, const host::TradeRecord& trade);
void AppendEquityRow(std::string& out, const host::EquityRecord& equity);
// The bar, date and time that begin a row of orders.csv, equity.csv and commentary.csv, the
// comma after them included; a commentary row's text follows.
void AppendBarFields(std::string& out, std::int32_t bar, std::int32_t date, std::int32_t time);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_RUN_FILES_H_

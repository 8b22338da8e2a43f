/*
 * Maps a name from a header to a Column by searching a table of English and Chinese names.
 * FindColumn looks for the name as it stands and, failing that, without a unit in brackets at its
 * end; both searches go through FindName and EqualsIgnoringCase.
 */
#include "app/data/bar_columns.h"

#include "app/base/csv_lexer.h"

namespace brindlemoxie::app {
namespace {

struct ColumnName {
  Column column;
  std::string_view name;  // lower case
};

// English entries must be in lower case: the comparison folds the header's text but not the
// table's, so an entry with a capital would never match.
constexpr ColumnName kColumnNames[] = {
    {kDate, "date"},
    {kDate, "日期"},
    {kDate, "交易日期"},
    {kDateTime, "datetime"},
    {kDateTime, "date time"},
    {kDateTime, "date_time"},
    {kDateTime, "timestamp"},
    {kDateTime, "日期时间"},
    {kDateTime, "时间戳"},
    {kTime, "time"},
    {kTime, "时间"},
    {kOpen, "open"},
    {kOpen, "开盘"},
    {kOpen, "开盘价"},
    {kOpen, "开"},
    {kHigh, "high"},
    {kHigh, "最高"},
    {kHigh, "最高价"},
    {kHigh, "高"},
    {kLow, "low"},
    {kLow, "最低"},
    {kLow, "最低价"},
    {kLow, "低"},
    {kClose, "close"},
    {kClose, "收盘"},
    {kClose, "收盘价"},
    {kClose, "收"},
    {kVolume, "volume"},
    {kVolume, "vol"},
    {kVolume, "成交量"},
    {kVolume, "总手"},
    {kVolume, "量"},
    {kOpenInterest, "openinterest"},
    {kOpenInterest, "open interest"},
    {kOpenInterest, "open_interest"},
    {kOpenInterest, "oi"},
    {kOpenInterest, "持仓量"},
    {kOpenInterest, "持仓"},
    {kPrice, "price"},
    {kPrice, "last"},
    {kPrice, "最新价"},
    {kPrice, "最新"},
    {kPrice, "成交价"},
    {kPrice, "价格"},
    {kBid, "bid"},
    {kBid, "买一价"},
    {kBid, "买价"},
    {kBid, "买一"},
    {kBid, "申买价一"},
    {kAsk, "ask"},
    {kAsk, "offer"},
    {kAsk, "卖一价"},
    {kAsk, "卖价"},
    {kAsk, "卖一"},
    {kAsk, "申卖价一"},
    {kAdjustedClose, "adj close"},
    {kAdjustedClose, "adj_close"},
    {kAdjustedClose, "adjclose"},
    {kAdjustedClose, "adjusted close"},
    {kAdjustedClose, "复权收盘价"},
    {kAdjustedClose, "复权价"},
    {kTurnover, "turnover"},
    {kTurnover, "amount"},
    {kTurnover, "成交额"},
    {kTurnover, "成交金额"},
    {kTurnover, "金额"},
};

// Folds the bytes A to Z alone. The bytes of a Chinese character in UTF-8 are all 0x80 or above,
// so they are compared as they are. The size check keeps `lower[i]` in range.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Leaves `*column` untouched when the name is not in the table.
bool FindName(std::string_view name, Column* column) {
  for (const ColumnName& known : kColumnNames) {
    if (!EqualsIgnoringCase(name, known.name)) continue;
    *column = known.column;
    return true;
  }
  return false;
}

// `name` without a unit in brackets at its end, ASCII or full-width: "成交量(手)", "Volume (lots)".
std::string_view WithoutUnit(std::string_view name) {
  constexpr std::string_view kFullWidthOpen = "\xEF\xBC\x88";   // （
  constexpr std::string_view kFullWidthClose = "\xEF\xBC\x89";  // ）
  std::size_t open = std::string_view::npos;
  // At most one of the two tests can hold, as the name has one last byte. A closing bracket
  // without an opening one of the same kind gives npos, and the name stays whole.
  if (name.ends_with(')')) open = name.rfind('(');
  if (name.ends_with(kFullWidthClose)) open = name.rfind(kFullWidthOpen);
  // An opening bracket at 0 would leave an empty name. In "Volume (lots)" it is at 7, and the
  // blank before it is trimmed to give "Volume".
  if (open == std::string_view::npos || open == 0) return name;
  return TrimBlanks(name.substr(0, open));
}

}  // namespace

bool FindColumn(std::string_view name, Column* column) {
  if (FindName(name, column)) return true;
  const std::string_view bare = WithoutUnit(name);
  // Equal sizes mean nothing was cut, so a second search would only repeat the first.
  return bare.size() != name.size() && FindName(bare, column);
}

}  // namespace brindlemoxie::app

#include "app/data/bar_columns.h"

namespace brindlemoxie::app {
namespace {

struct ColumnName {
  Column column;
  std::string_view name;  // lower case
};

constexpr ColumnName kColumnNames[] = {
    {kDate, "date"},
    {kDateTime, "datetime"},
    {kDateTime, "date time"},
    {kDateTime, "date_time"},
    {kDateTime, "timestamp"},
    {kTime, "time"},
    {kOpen, "open"},
    {kHigh, "high"},
    {kLow, "low"},
    {kClose, "close"},
    {kVolume, "volume"},
    {kVolume, "vol"},
    {kOpenInterest, "openinterest"},
    {kOpenInterest, "open interest"},
    {kOpenInterest, "open_interest"},
    {kOpenInterest, "oi"},
    {kPrice, "price"},
    {kPrice, "last"},
    {kBid, "bid"},
    {kAsk, "ask"},
    {kAsk, "offer"},
};

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool FindColumn(std::string_view name, Column* column) {
  for (const ColumnName& known : kColumnNames) {
    if (!EqualsIgnoringCase(name, known.name)) continue;
    *column = known.column;
    return true;
  }
  return false;
}

}  // namespace brindlemoxie::app

// How a data file is read: its dates, its time zone, its ticks' price, and the bars made of it.
// The commands share one set of these; `ReadBars` (bar_import.h) takes them.
#ifndef BRINDLEMOXIE_APP_DATA_IMPORT_OPTIONS_H_
#define BRINDLEMOXIE_APP_DATA_IMPORT_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemoxie::app {

// Which price of a tick makes its bar. kDefault: the last price, or the mid where the file has
// no last price.
enum class TickPrice { kDefault, kLast, kBid, kAsk, kMid };

// Whether a resampled bar carries the start or the end of its period.
enum class BarStamp { kEnd, kStart };

// Whether night-session bars belong to the next trading day or to the date they carry.
enum class TradingDayRule { kExchange, kCalendar };

// The names the options give each choice, as the user writes them.
template <typename T>
struct Choice {
  std::string_view name;
  T value;
};
inline constexpr Choice<TickPrice> kTickPriceChoices[] = {{"last", TickPrice::kLast},
                                                          {"bid", TickPrice::kBid},
                                                          {"ask", TickPrice::kAsk},
                                                          {"mid", TickPrice::kMid}};
inline constexpr Choice<BarStamp> kBarStampChoices[] = {{"end", BarStamp::kEnd},
                                                        {"start", BarStamp::kStart}};
inline constexpr Choice<TradingDayRule> kTradingDayChoices[] = {
    {"exchange", TradingDayRule::kExchange}, {"calendar", TradingDayRule::kCalendar}};

// The value named `name` among `choices`; false when none has that name.
template <typename T, std::size_t N>
bool FindChoice(std::string_view name, const Choice<T> (&choices)[N], T* value) {
  for (const Choice<T>& choice : choices) {
    if (choice.name == name) {
      *value = choice.value;
      return true;
    }
  }
  return false;
}

struct ImportOptions {
  std::string dateFormat;  // "%d/%m/%y" and the like; empty: the file settles the order
  std::string timeZone;    // IANA name; empty: offsets ignored, epoch times in UTC
  TickPrice price = TickPrice::kDefault;
  std::string resample;  // "1m", "5m", "1h", "1d", ...; empty: the bars as read
  BarStamp stamp = BarStamp::kEnd;
  TradingDayRule tradingDay = TradingDayRule::kExchange;
  std::string exchangeName;  // UTF-8; its sessions bound resampled bars and trading days
};

// A --date-format: day, month and year fields with the text between them.
class DateFormat {
 public:
  // Accepts %d, %m, %Y (four digits), %y (two digits) and literal characters; the date only.
  static bool Parse(std::string_view format, DateFormat* out, std::string* error);

  // The date at the start of `text`; `rest` is what follows it.
  bool Read(std::string_view text, std::int32_t* yyyymmdd, std::string_view* rest) const;

  bool empty() const { return items_.empty(); }

 private:
  enum class Field : char { kDay, kMonth, kYear, kShortYear, kLiteral };
  // One field of the format, or one character it holds between them.
  struct Item {
    Field field;
    char literal;  // for kLiteral
  };
  std::vector<Item> items_;
};

// The year of a two-digit year: 69-99 the 1900s, 00-68 the 2000s, as strptime reads them.
constexpr std::int32_t FullYear(std::int32_t twoDigits) {
  return twoDigits >= 69 ? 1900 + twoDigits : 2000 + twoDigits;
}

// A --resample period: seconds within a day, or whole days or weeks.
struct ResamplePeriod {
  std::int64_t seconds = 0;  // within a day; 0 for days and weeks
  std::int32_t days = 0;     // 1 for a day, 7 for a week; 0 within a day
  std::string text;          // as given

  bool empty() const { return seconds == 0 && days == 0; }
};

bool ParseResamplePeriod(std::string_view text, ResamplePeriod* period, std::string* error);

// Checks every option (the period, the date format, the zone); on failure says why, naming
// the option.
bool CheckImportOptions(const ImportOptions& options, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_IMPORT_OPTIONS_H_

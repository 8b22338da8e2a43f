/*
 * Keeps one table in which a row ties a setting's key, the places that take it, its kind and its
 * help to a function that checks a value and writes it into a RunSetup, and to one that shows it
 * as text. SettingValues holds given values by the row's position in that table. ApplySettings
 * reads the settings file first, lays the directly given values over it, then applies the rows
 * from top to bottom. An apply function returns an empty string on success and the message to
 * print otherwise.
 */
#include "app/run/settings.h"

#include <fmt/format.h>

#include <cmath>

#include "app/base/platform.h"
#include "app/data/bar_import.h"
#include "app/data/calendar.h"
#include "app/data/sessions.h"
#include "app/run/setting_files.h"
#include "app/run/summary.h"

namespace brindlemoxie::app {
namespace {

// Reads exactly `digits` decimal digits from position `from`; a sign, a space or a text that ends
// too soon fails. The callers ask for four digits at most, so the sum cannot overflow. `value` is
// written only on success.
bool ReadNumber(std::string_view text, std::size_t from, std::size_t digits, std::int32_t* value) {
  if (text.size() < from + digits) return false;
  std::int32_t v = 0;
  for (std::size_t i = from; i < from + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

// std::get throws std::bad_variant_access when the value holds a number, so this fits the rows
// whose kind is read as text: everything but kInteger and kNumber.
const std::string& Text(const SettingValue& value) { return std::get<std::string>(value); }

std::string Name(std::string_view name) { return std::string(name); }

// A refused value leaves the target as it was: min-move 0 with a least of 1 gives "min-move must
// be at least 1" and changes nothing.
std::string SetAtLeast(const SettingValue& value, std::string_view name, std::int32_t least,
                       std::int32_t* target) {
  const std::int32_t given = std::get<std::int32_t>(value);
  if (given < least) return Name(name) + " must be at least " + std::to_string(least);
  *target = given;
  return {};
}

std::string SetAbove(const SettingValue& value, std::string_view name, double floor,
                     double* target) {
  const double given = std::get<double>(value);
  // The floor itself is refused. The test for a finite number is needed for NaN, which would pass
  // the comparison because NaN <= floor is false.
  if (!std::isfinite(given) || given <= floor) {
    return Name(name) + " must be a number above " + host::FormatNumber(floor);
  }
  *target = given;
  return {};
}

// Unlike SetAbove this takes the floor itself, so a commission or a margin ratio of 0 can be
// given.
std::string SetAtLeastNumber(const SettingValue& value, std::string_view name, double floor,
                             double* target) {
  const double given = std::get<double>(value);
  if (!std::isfinite(given) || given < floor) {
    return Name(name) + " must be a number of at least " + host::FormatNumber(floor);
  }
  *target = given;
  return {};
}

std::string SetOptionalAtLeast(const SettingValue& value, std::string_view name, double floor,
                               std::optional<double>* target) {
  // Read into a local first, so that a refused value does not turn an unset target into a set one.
  // A given 0 counts as set.
  double given = 0;
  std::string problem = SetAtLeastNumber(value, name, floor, &given);
  if (problem.empty()) *target = given;
  return problem;
}

std::string OptionalText(const std::optional<double>& value) {
  return value ? host::FormatNumber(*value) : std::string();
}

// A step of n / 10^d as min-move n and price-scale 10^-d, with d the fewest decimals that write
// it, so that grid prices are written as the exchange writes them.
std::string SetPriceStep(const SettingValue& value, std::string_view name,
                         host::Instrument* instrument) {
  const double step = std::get<double>(value);
  double scale = 1;
  // Tries the scales 1, 10, 100 up to 10^9 and stops at the first that makes the step whole. For
  // 0.25 the products are 0.25, 2.5 and 25, so min-move becomes 25 and price-scale 0.01. A step
  // that is not finite or not above 0 skips the loop and gets the message below.
  for (int decimals = 0; decimals <= 9 && std::isfinite(step) && step > 0; ++decimals) {
    const double steps = std::round(step * scale);
    // The tolerance is relative and absorbs binary rounding: 0.07 * 100 comes out a little above 7
    // and still counts as 7. The upper bound keeps the cast to a 32-bit integer in range, and the
    // lower one refuses a product that rounds to 0.
    if (steps >= 1 && steps <= 2147483647.0 && std::fabs(step * scale - steps) <= 1e-9 * steps) {
      instrument->minMove = static_cast<std::int32_t>(steps);
      // Dividing 1 by an exact power of ten gives the double nearest to the decimal, which
      // multiplying by 0.1 over and over would not.
      instrument->priceScale = 1 / scale;
      return {};
    }
    scale *= 10;
  }
  return Name(name) + " must be a decimal above 0 of at most 9 places, such as 0.2, not " +
         host::FormatNumber(step);
}

// The choices are a template argument, which leaves a function without parameters whose address a
// row of the table can hold. The names come out joined by '|', for the help as well as for the
// message of SetChoice.
template <auto& kChoices>
std::string ChoiceNames() {
  std::string names;
  for (const auto& choice : kChoices) names.append(names.empty() ? "" : "|").append(choice.name);
  return names;
}

template <auto& kChoices, typename T>
std::string SetChoice(const SettingValue& value, std::string_view name, T* target) {
  if (FindChoice(Text(value), kChoices, target)) return {};
  return Name(name) + ": '" + Text(value) + "' is not one of " + ChoiceNames<kChoices>();
}

// The way back from SetChoice. A value that has no entry among the choices gives an empty string,
// and of two entries with one value the first is named.
template <auto& kChoices, typename T>
std::string ChoiceName(T value) {
  for (const auto& choice : kChoices) {
    if (choice.value == value) return std::string(choice.name);
  }
  return {};
}

// As the clock's option takes it.
std::string ClockText(const host::HostConfig& host) {
  if (host.clock != host::ClockMode::kFixed) return std::string(ClockName(host.clock));
  // The packed numbers are split by division: date 20240305 and time 93005 give "2024-03-05
  // 09:30:05". The padding to two digits matters, because ParseClock takes a moment of exactly 19
  // characters.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", host.fixedDate / 10000,
                     host.fixedDate / 100 % 100, host.fixedDate % 100, host.fixedTime / 10000,
                     host.fixedTime / 100 % 100, host.fixedTime % 100);
}

using G = SettingGroup;
using K = SettingKind;
// The instrument's settings go everywhere an instrument is described.
constexpr unsigned kInstrumentKeys = kOption | kPythonKeyword | kInstrumentFile | kChartKey;
// Those of the account: a portfolio's are set once at its top.
constexpr unsigned kAccountKeys = kOption | kPythonKeyword | kInstrumentFile | kAccountKey;
// Without kInstrumentFile here, an instrument file that holds timezone or another reading key is
// refused as having an unknown key.
constexpr unsigned kReadingKeys = kOption | kReadKeyword | kChartKey;

// The order of the rows matters: they are applied from top to bottom, KeysOf lists them so, and
// SettingValues stores by position. The type that a row's apply function takes out of the value
// must fit its kind: a 32-bit integer for kInteger, a double for kNumber, a string for the rest.
// The text before the two functions, where it is not empty, stands for the default in the help.
constexpr Setting kSettings[] = {
    // Instrument and account.
    {"instrument", G::kInstrument, kOption | kPythonKeyword | kChartKey, K::kSettingsFile, "FILE",
     "TOML file with any of the settings below, keys named like the options", "",
     [](const SettingValue&, std::string_view, RunSetup*) { return std::string(); },
     [](const RunSetup&) { return std::string(); }, nullptr},
    {"exchange", G::kInstrument, kInstrumentKeys | kReadKeyword, K::kText, "TEXT",
     "exchange name in UTF-8, e.g. 上海期货交易所, or its short name SHFE, DCE, CZCE, CFFEX, SSE "
     "or SZSE (default {default})",
     "none",
     [](const SettingValue& v, std::string_view, RunSetup* s) {
       // A short name is replaced by its full one before it is stored, so the reports and the
       // import see the same name whichever was given.
       const std::string name(FullExchangeName(Text(v)));
       std::string why;
       // Converted before the two UTF-8 copies are written, so a name that cannot be converted
       // leaves both of them unchanged.
       if (!host::Utf8ToGbk(name, &s->host.instrument.exchangeName, &why)) {
         return "exchange name: " + why;
       }
       s->exchangeName = name;
       s->import.exchangeName = name;
       return std::string();
     },
     [](const RunSetup& s) { return s.exchangeName; }, nullptr},
    {"min-move", G::kInstrument, kInstrumentKeys, K::kInteger, "INT",
     "price step in price-scale units (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAtLeast(v, name, 1, &s->host.instrument.minMove);
     },
     [](const RunSetup& s) { return std::to_string(s.host.instrument.minMove); }, nullptr},
    {"price-scale", G::kInstrument, kInstrumentKeys, K::kNumber, "X",
     "price of one unit of min-move (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAbove(v, name, 0, &s->host.instrument.priceScale);
     },
     [](const RunSetup& s) { return host::FormatNumber(s.host.instrument.priceScale); }, nullptr},
    {"price-step", G::kInstrument, kInstrumentKeys, K::kNumber, "X",
     "the price step as a decimal, e.g. 0.2, in place of min-move and price-scale (2 and 0.1)",
     "none",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       // Writes the same two fields as min-move and price-scale. Its row stands below theirs, so
       // it wins when they are given as well; moving it above them would turn that round.
       return SetPriceStep(v, name, &s->host.instrument);
     },
     [](const RunSetup& s) {
       // The product of the two fields, so it shows the step however it was set: 2 and 0.1 give
       // 0.2.
       return host::FormatNumber(s.host.instrument.minMove * s.host.instrument.priceScale);
     },
     nullptr},
    {"contract-unit", G::kInstrument, kInstrumentKeys, K::kInteger, "INT",
     "units per lot (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAtLeast(v, name, 1, &s->host.instrument.contractUnit);
     },
     [](const RunSetup& s) { return std::to_string(s.host.instrument.contractUnit); }, nullptr},
    {"big-point-value", G::kInstrument, kInstrumentKeys, K::kNumber, "X",
     "money per price point and unit (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAbove(v, name, 0, &s->host.instrument.bigPointValue);
     },
     [](const RunSetup& s) { return host::FormatNumber(s.host.instrument.bigPointValue); },
     nullptr},
    {"margin-ratio", G::kInstrument, kInstrumentKeys, K::kNumber, "X",
     "margin as a fraction of the open lots' value (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAtLeastNumber(v, name, 0, &s->host.instrument.marginRatio);
     },
     [](const RunSetup& s) { return host::FormatNumber(s.host.instrument.marginRatio); }, nullptr},
    {"commission-per-lot", G::kInstrument, kInstrumentKeys, K::kNumber, "X",
     "money per lot traded (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAtLeastNumber(v, name, 0, &s->host.instrument.commissionPerLot);
     },
     [](const RunSetup& s) { return host::FormatNumber(s.host.instrument.commissionPerLot); },
     nullptr},
    {"commission-rate", G::kInstrument, kInstrumentKeys, K::kNumber, "X",
     "fraction of the traded value (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAtLeastNumber(v, name, 0, &s->host.instrument.commissionRate);
     },
     [](const RunSetup& s) { return host::FormatNumber(s.host.instrument.commissionRate); },
     nullptr},
    {"close-today-commission-per-lot", G::kInstrument, kInstrumentKeys, K::kNumber, "X",
     "money per lot closed on the trading day it was opened (default {default})",
     "commission-per-lot",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       // The field is optional, so a given 0, closing free of charge, is kept apart from a rate
       // that was not given.
       return SetOptionalAtLeast(v, name, 0, &s->host.instrument.closeTodayCommissionPerLot);
     },
     [](const RunSetup& s) { return OptionalText(s.host.instrument.closeTodayCommissionPerLot); },
     nullptr},
    {"close-today-commission-rate", G::kInstrument, kInstrumentKeys, K::kNumber, "X",
     "fraction of the value closed on the trading day it was opened (default {default})",
     "commission-rate",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetOptionalAtLeast(v, name, 0, &s->host.instrument.closeTodayCommissionRate);
     },
     [](const RunSetup& s) { return OptionalText(s.host.instrument.closeTodayCommissionRate); },
     nullptr},
    {"capital", G::kInstrument, kAccountKeys, K::kNumber, "X",
     "initial capital (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAbove(v, name, 0, &s->host.initialCapital);
     },
     [](const RunSetup& s) { return host::FormatNumber(s.host.initialCapital); }, nullptr},
    {"max-units-per-chart", G::kInstrument, kAccountKeys | kChartKey, K::kInteger, "N",
     "refuse an order that opens or adds a unit on a chart holding N (default {default})",
     "no limit",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       // The least value is 1, so no given number stands for "no limit"; that comes from leaving
       // the setting out.
       return SetAtLeast(v, name, 1, &s->host.maxUnitsPerChart);
     },
     [](const RunSetup& s) { return std::to_string(s.host.maxUnitsPerChart); }, nullptr},
    {"max-units-total", G::kInstrument, kAccountKeys, K::kInteger, "N",
     "refuse an order that opens or adds a unit while the account holds N (default {default})",
     "no limit",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAtLeast(v, name, 1, &s->host.maxUnitsTotal);
     },
     [](const RunSetup& s) { return std::to_string(s.host.maxUnitsTotal); }, nullptr},
    {"warm-up", G::kInstrument, kAccountKeys | kChartKey, K::kCode, "auto|N",
     "refuse orders on the bars before the N-th; auto: while the system reads before the first "
     "bar (default {default})",
     "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       // The value is text even for a plain number, since the kCode kind lets one setting take a
       // word or a number.
       if (ParseWarmUp(Text(v), &s->host.warmUp)) return std::string();
       return Name(name) + " must be auto or a whole number of bars, not '" + Text(v) + "'";
     },
     [](const RunSetup& s) {
       return s.host.warmUp == host::kWarmUpAuto ? std::string("auto")
                                                 : std::to_string(s.host.warmUp);
     },
     nullptr},
    {"days-per-year", G::kInstrument, kAccountKeys, K::kNumber, "X",
     "trading days a year, which the annual figures of the statistics take (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAbove(v, name, 0, &s->performance.daysPerYear);
     },
     [](const RunSetup& s) { return host::FormatNumber(s.performance.daysPerYear); }, nullptr},
    {"risk-free", G::kInstrument, kAccountKeys, K::kNumber, "X",
     "annual risk-free rate as a fraction, 0.02 for 2%, that the Sharpe and Sortino ratios "
     "take (default {default})",
     "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       // The floor is -1 and is itself refused, so a rate of 0 or a negative one such as -0.005 is
       // taken and 1 plus the rate stays above 0.
       return SetAbove(v, name, -1, &s->performance.riskFree);
     },
     [](const RunSetup& s) { return host::FormatNumber(s.performance.riskFree); }, nullptr},

    // The host.
    {"clock", G::kHost, kOption | kPythonKeyword | kAccountKey, K::kMoment,
     "bar|wall|\"YYYY-MM-DD HH:MM:SS\"",
     "CurrentDate and CurrentTime: the bar's time, the machine's clock, or a fixed moment "
     "(default {default})",
     "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       if (ParseClock(Text(v), &s->host)) return std::string();
       return Name(name) + " must be wall, bar or \"YYYY-MM-DD HH:MM:SS\", not '" + Text(v) + "'";
     },
     [](const RunSetup& s) { return ClockText(s.host); }, nullptr},
    {"fill", G::kHost, kOption | kPythonKeyword | kAccountKey, K::kText, "immediate|checkout",
     "fill orders when sent or at the bar's checkout (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       if (ParseFillMode(Text(v), &s->host.fill)) return std::string();
       return Name(name) + " must be immediate or checkout, not '" + Text(v) + "'";
     },
     [](const RunSetup& s) {
       return std::string(s.host.fill == host::FillMode::kCheckout ? "checkout" : "immediate");
     },
     nullptr},
    {"slippage-ticks", G::kHost, kOption | kPythonKeyword | kAccountKey | kChartKey, K::kInteger,
     "N", "price steps every fill moves against the trader (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetAtLeast(v, name, 0, &s->host.slippageTicks);
     },
     [](const RunSetup& s) { return std::to_string(s.host.slippageTicks); }, nullptr},
    {"max-volume-share", G::kHost, kOption | kPythonKeyword | kAccountKey | kChartKey, K::kNumber,
     "Q", "fill at most this share of a bar's volume on that bar (default {default})", "no cap",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       const double given = std::get<double>(v);
       // Written as the denial of the good range so that NaN is refused too, because its
       // comparisons are false. The 0 that means no cap cannot be given; it comes from leaving the
       // setting out.
       if (!(given > 0 && given <= 1)) {
         return Name(name) + " must be a number above 0 and at most 1";
       }
       s->host.maxVolumeShare = given;
       return std::string();
     },
     [](const RunSetup& s) { return host::FormatNumber(s.host.maxVolumeShare); }, nullptr},
    {"margin-check", G::kHost, kOption | kPythonKeyword | kAccountKey, K::kSwitch, "on|off",
     "reject orders the capital cannot carry (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       if (ParseOnOff(Text(v), &s->host.marginCheck)) return std::string();
       return Name(name) + " must be on or off, not '" + Text(v) + "'";
     },
     [](const RunSetup& s) { return std::string(s.host.marginCheck ? "on" : "off"); }, nullptr},
    {"chunk", G::kHost, kOption | kPythonKeyword, K::kInteger, "N",
     "hand the bars over N at a time, as a live chart does (default {default})", "all at once",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       // 0 is the field's own mark for all bars in one call, so the smallest chunk that can be
       // given is 1.
       return SetAtLeast(v, name, 1, &s->chunk);
     },
     [](const RunSetup& s) { return std::to_string(s.chunk); }, nullptr},
    {"bar-type", G::kHost, kOption | kPythonKeyword | kChartKey, K::kCode, "CODE",
     "0 tick, 1 second, 2 minute, 3 day, 4 week, 5 month, 6 year, or the name (default "
     "{default})",
     "inferred from the timestamps",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       // Parsed into a local so that a refused code leaves barType empty, which means inferred.
       std::int32_t code = 0;
       if (!ParseBarType(Text(v), &code)) {
         return Name(name) +
                " must be a code 0 to 6 or tick, second, minute, day, week, month, year; not '" +
                Text(v) + "'";
       }
       s->barType = code;
       return std::string();
     },
     [](const RunSetup& s) {
       return s.barType ? std::to_string(*s.barType) : std::string("inferred");
     },
     nullptr},
    {"module", G::kHost, kOption | kPortfolioOption | kPythonKeyword, K::kPath, "PATH",
     "trading-system library (default {default} beside this command)", kModuleFileName,
     [](const SettingValue& v, std::string_view, RunSetup* s) {
       s->modulePath = Text(v);
       return std::string();
     },
     [](const RunSetup& s) { return s.modulePath; }, nullptr},

    // Reading the data.
    {"date-format", G::kReading, kReadingKeys, K::kText, "FORMAT",
     "order of dates like 02/03/2010 that the file leaves open, e.g. %d/%m/%Y, %m/%d/%y", "",
     [](const SettingValue& v, std::string_view, RunSetup* s) {
       // Stored without a check, like the other free texts of this group; ApplySettings has the
       // import options checked once the whole group is in.
       s->import.dateFormat = Text(v);
       return std::string();
     },
     [](const RunSetup& s) { return s.import.dateFormat; }, nullptr},
    {"timezone", G::kReading, kReadingKeys, K::kText, "ZONE",
     "IANA zone that stamps with an offset and epoch times are shown in, e.g. Asia/Shanghai "
     "(default: offsets ignored, epoch times in UTC)",
     "",
     [](const SettingValue& v, std::string_view, RunSetup* s) {
       s->import.timeZone = Text(v);
       return std::string();
     },
     [](const RunSetup& s) { return s.import.timeZone; }, nullptr},
    {"price", G::kReading, kReadingKeys, K::kChoice, "",
     "which price of a tick makes its bar (default last, or mid where the file has no last "
     "price)",
     "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetChoice<kTickPriceChoices>(v, name, &s->import.price);
     },
     [](const RunSetup& s) { return ChoiceName<kTickPriceChoices>(s.import.price); },
     &ChoiceNames<kTickPriceChoices>},
    {"resample", G::kReading, kReadingKeys, K::kText, "10s|1m|5m|15m|1h|1d|1w",
     "make bars of this period from ticks or finer bars, within the exchange's sessions where "
     "--exchange gives them, else on the clock",
     "",
     [](const SettingValue& v, std::string_view, RunSetup* s) {
       s->import.resample = Text(v);
       return std::string();
     },
     [](const RunSetup& s) { return s.import.resample; }, nullptr},
    {"stamp", G::kReading, kReadingKeys, K::kChoice, "",
     "whether bars are stamped with their period's start or end (default {default})", "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetChoice<kBarStampChoices>(v, name, &s->import.stamp);
     },
     [](const RunSetup& s) { return ChoiceName<kBarStampChoices>(s.import.stamp); },
     &ChoiceNames<kBarStampChoices>},
    {"trading-day", G::kReading, kReadingKeys, K::kChoice, "",
     "night-session bars belong to the next trading day, or to their calendar date (default "
     "{default})",
     "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetChoice<kTradingDayChoices>(v, name, &s->import.tradingDay);
     },
     [](const RunSetup& s) { return ChoiceName<kTradingDayChoices>(s.import.tradingDay); },
     &ChoiceNames<kTradingDayChoices>},
    {"encoding", G::kReading, kReadingKeys, K::kChoice, "",
     "how the file's bytes are read: as UTF-8, as GBK (read as GB18030), or auto: UTF-8 where "
     "the file is valid UTF-8, GBK where it is not (default {default})",
     "",
     [](const SettingValue& v, std::string_view name, RunSetup* s) {
       return SetChoice<kEncodingChoices>(v, name, &s->import.encoding);
     },
     [](const RunSetup& s) { return ChoiceName<kEncodingChoices>(s.import.encoding); },
     &ChoiceNames<kEncodingChoices>},
    {"columns", G::kReading, kReadingKeys, K::kText, "NAMES",
     "the columns of a file without a header, named as a header names them, e.g. "
     "date,time,open,high,low,close,volume,oi (- for one not read; default: the file's header, "
     "or the shape of its rows)",
     "",
     [](const SettingValue& v, std::string_view, RunSetup* s) {
       s->import.columns = Text(v);
       return std::string();
     },
     [](const RunSetup& s) { return s.import.columns; }, nullptr},
};

// Pointer subtraction, valid only for an element of the table itself, such as FindSetting returns.
// A copy of a row would give a meaningless index.
std::size_t IndexOf(const Setting& setting) {
  return static_cast<std::size_t>(&setting - Settings().data());
}

}  // namespace

bool ParseIsoDate(std::string_view text, std::int32_t* yyyymmdd) {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  // The length is tested first, so the reads at 4 and 7 stay inside the text. The form is strict:
  // 2024-3-5 is refused, and so is a day that its month does not have.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !ReadNumber(text, 0, 4, &year) ||
      !ReadNumber(text, 5, 2, &month) || !ReadNumber(text, 8, 2, &day) ||
      !IsValidDate(year, month, day)) {
    return false;
  }
  *yyyymmdd = year * 10000 + month * 100 + day;
  return true;
}

bool ParseClock(std::string_view text, host::HostConfig* config) {
  // The two words leave fixedDate and fixedTime as they were, since those belong to kFixed alone.
  if (text == "wall") {
    config->clock = host::ClockMode::kWall;
    return true;
  }
  if (text == "bar") {
    config->clock = host::ClockMode::kBar;
    return true;
  }
  std::int32_t date = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  // Every part is checked before the config is touched, so a refused text changes nothing.
  // "2024-03-05 21:05:30" gives date 20240305 and time 210530; 24:00:00 and a 60th second are
  // refused.
  if (text.size() != 19 || !ParseIsoDate(text.substr(0, 10), &date) || text[10] != ' ' ||
      text[13] != ':' || text[16] != ':' || !ReadNumber(text, 11, 2, &hour) ||
      !ReadNumber(text, 14, 2, &minute) || !ReadNumber(text, 17, 2, &second) || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  config->clock = host::ClockMode::kFixed;
  config->fixedDate = date;
  config->fixedTime = hour * 10000 + minute * 100 + second;
  return true;
}

bool ParseFillMode(std::string_view text, host::FillMode* fill) {
  if (text == "immediate") {
    *fill = host::FillMode::kImmediate;
  } else if (text == "checkout") {
    *fill = host::FillMode::kCheckout;
  } else {
    return false;
  }
  return true;
}

bool ParseOnOff(std::string_view text, bool* on) {
  // Tested before writing, so any other spelling, "On" or "true" among them, leaves the target
  // alone.
  if (text != "on" && text != "off") return false;
  *on = text == "on";
  return true;
}

bool ParseTrueFalse(std::string_view text, bool* value) {
  if (text != "true" && text != "false") return false;
  *value = text == "true";
  return true;
}

bool ParseWarmUp(std::string_view text, std::int32_t* warmUp) {
  if (text == "auto") {
    *warmUp = host::kWarmUpAuto;
    return true;
  }
  // Nine digits at most keep the sum below 10^9, inside 32 bits, so the loop needs no test for
  // overflow. Leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return false;
  std::int32_t bars = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    bars = bars * 10 + (c - '0');
  }
  *warmUp = bars;
  return true;
}

bool ParseBarType(std::string_view text, std::int32_t* code) {
  // A code is a single digit, so "03" is not read as 3 but is compared with the names below.
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '6') {
    *code = text[0] - '0';
    return true;
  }
  for (std::int32_t c = 0; c <= 6; ++c) {
    if (text == BarTypeName(c)) {
      *code = c;
      return true;
    }
  }
  return false;
}

std::span<const Setting> Settings() { return kSettings; }

// `place` is a mask, and one shared bit is enough. A key that exists but is not taken there gives
// null, as capital does for kChartKey. The pointer is into the table, as IndexOf needs.
const Setting* FindSetting(std::string_view key, unsigned place) {
  for (const Setting& setting : kSettings) {
    if (setting.key == key && (setting.places & place) != 0) return &setting;
  }
  return nullptr;
}

// A Python keyword cannot hold a dash: bar-type becomes bar_type.
std::string KeywordOf(const Setting& setting) {
  std::string keyword(setting.key);
  for (char& c : keyword) {
    if (c == '-') c = '_';
  }
  return keyword;
}

std::string NameOf(const Setting& setting, SettingNaming naming) {
  // Settings of the instrument group are named without dashes under either naming, because their
  // values may come from an instrument file as well as from an option, and after the merge in
  // ApplySettings the source is no longer known.
  if (naming == SettingNaming::kFileKey || setting.group == SettingGroup::kInstrument) {
    return std::string(setting.key);
  }
  return "--" + std::string(setting.key);
}

std::string HelpOf(const Setting& setting) {
  std::string help(setting.help);
  constexpr std::string_view kMark = "{default}";
  const std::size_t at = help.find(kMark);
  if (at == std::string::npos) return help;
  // The row's own text comes first: chunk shows "all at once" where its default would read 0.
  // Otherwise the value is shown from a fresh RunSetup, so the help follows the defaults in the
  // struct. Only the first mark in the help is replaced.
  const std::string value =
      setting.unset.empty() ? setting.show(RunSetup{}) : std::string(setting.unset);
  return help.replace(at, kMark.size(), value);
}

std::string KeysOf(unsigned place) {
  std::string keys;
  for (const Setting& setting : kSettings) {
    if ((setting.places & place) != 0) keys.append(keys.empty() ? "" : ", ").append(setting.key);
  }
  return keys;
}

// One empty slot for each row of the table, so the index of a row is in range; an empty slot means
// not given.
SettingValues::SettingValues() : values_(std::size(kSettings)) {}

void SettingValues::Set(const Setting& setting, SettingValue value) {
  values_[IndexOf(setting)] = std::move(value);
}

const SettingValue* SettingValues::Find(const Setting& setting) const {
  const std::optional<SettingValue>& value = values_[IndexOf(setting)];
  // The pointer leads into this object: clearing the setting or destroying the object ends its
  // use, and setting the value again changes what it points to.
  return value ? &*value : nullptr;
}

void SettingValues::Clear(const Setting& setting) { values_[IndexOf(setting)].reset(); }

void SettingValues::OverrideWith(const SettingValues& later) {
  for (std::size_t i = 0; i < values_.size(); ++i) {
    // A slot that is empty in `later` keeps the value here, so this can replace a value but not
    // remove one.
    if (later.values_[i]) values_[i] = later.values_[i];
  }
}

std::string ApplySetting(const Setting& setting, const SettingValue& value, SettingNaming naming,
                         RunSetup* setup) {
  // Applies the one row and no more. For the instrument row that does nothing, since its file is
  // read in ApplySettings, and the import options are not checked here either.
  return setting.apply(value, NameOf(setting, naming), setup);
}

Status ApplySettings(const SettingValues& given, SettingGroup group, RunSetup* setup) {
  SettingValues values;
  for (const Setting& setting : kSettings) {
    const SettingValue* file = given.Find(setting);
    if (setting.group != group || setting.kind != SettingKind::kSettingsFile || file == nullptr) {
      continue;
    }
    std::string error;
    // Success replaces the whole of `values`, which suits one kSettingsFile row in a group; with a
    // second, the first file's values would be lost.
    if (!ReadInstrumentFile(std::get<std::string>(*file), &values, &error)) {
      return Status::BadUsage(error);
    }
  }
  // Values given directly win over the file's: contract-unit 10 in the file and 5 as an option
  // give 5. This has to come after the file is read and before the rows are applied.
  values.OverrideWith(given);
  for (const Setting& setting : kSettings) {
    const SettingValue* value = values.Find(setting);
    if (setting.group != group || value == nullptr) continue;
    // Stops at the first refused value. The rows applied before it stay in `setup`, so after a
    // failure the setup is partly changed.
    if (std::string problem = ApplySetting(setting, *value, SettingNaming::kOption, setup);
        !problem.empty()) {
      return Status::BadUsage(std::move(problem));
    }
  }
  // Checked after the loop, when the group's options are all in place, and also when none was
  // given. The exchange name belongs to the instrument group, so it is in the import options here
  // only if that group was applied before.
  if (group == SettingGroup::kReading) {
    if (std::string error; !CheckImportOptions(setup->import, &error)) {
      return Status::BadUsage(std::move(error));
    }
  }
  return {};
}

}  // namespace brindlemoxie::app

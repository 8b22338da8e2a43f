/*
 * Turns a fixed table of synthetic futures into the settings that generate their bars and into the
 * text of the TOML files that trade them. MakeInstrumentSet copies each table row into a
 * SetInstrument, in table order, and the text functions and ChainSettingsOf work from those alone.
 * Nothing here writes to disk: the texts go back to the caller, who must store them under the
 * names they mention. MakeInstrumentSet does not check its settings again, so
 * CheckInstrumentSetSettings has to accept them first.
 */
#include "app/data/instrument_set.h"

#include <fmt/format.h>

#include <initializer_list>

#include "app/data/calendar.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

// One row of kFutures, filled by position, so a new field must be added at the same place in every
// row.
struct SyntheticFuture {
  const char* name;
  const char* what;
  const char* exchange;
  bool daily;
  double price;
  std::int32_t minMove;
  double priceScale;
  std::int32_t contractUnit;
  double marginRatio;
  double commissionPerLot;
  double commissionRate;
  double volatility;
  std::uint64_t market;  // instruments of one market share it
  std::uint16_t months;  // delivery months of its contracts: bit m for month m
};

// Sets bit m for month m and leaves bit 0 unused: {1, 5, 10} gives 2 + 32 + 1024 = 1058. Month 12
// needs bit 12, which still fits the 16 bits.
constexpr std::uint16_t Months(std::initializer_list<std::int32_t> months) {
  std::uint16_t mask = 0;
  for (const std::int32_t month : months) mask = static_cast<std::uint16_t>(mask | 1u << month);
  return mask;
}

// The exchange names must match those SessionPlanOf compares, byte for byte. A months value of 0
// marks a future without delivery months, for which no chain can be made.
constexpr SyntheticFuture kFutures[] = {
    {"rb", "rebar", "上海期货交易所", true, 3800, 1, 1, 10, 0.09, 0, 0.0001, 1.0, 0,
     Months({1, 5, 10})},
    {"hc", "hot-rolled coil", "上海期货交易所", true, 3900, 1, 1, 10, 0.09, 0, 0.0001, 0.9, 0,
     Months({1, 5, 10})},
    {"cu", "copper", "上海期货交易所", true, 68000, 10, 1, 5, 0.1, 0, 0.00005, 0.8, 1,
     Months({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
    {"m", "soybean meal", "大连商品交易所", true, 3300, 1, 1, 10, 0.08, 1.5, 0, 1.1, 2,
     Months({1, 5, 9})},
    {"SR", "white sugar", "郑州商品交易所", true, 6200, 1, 1, 10, 0.07, 3, 0, 0.9, 3,
     Months({1, 5, 9})},
    {"IF", "CSI 300 index", "中国金融期货交易所", false, 3800, 2, 0.1, 300, 0.12, 0, 0.000023, 1.0,
     4, 0},
    {"IC", "CSI 500 index", "中国金融期货交易所", false, 5600, 2, 0.1, 200, 0.14, 0, 0.000023, 1.3,
     4, 0},
};

// Five-minute bars a day on the financial futures exchange: 09:15-11:30 and 13:00-15:15.
constexpr std::int64_t kFinancialBarsPerDay = 27 + 27;

// Moves a weekend date on to the next weekday, then steps `count` weekdays further; a count of 0
// returns that first weekday itself. From Monday 20220103 a count of 5 gives Monday 20220110.
std::int32_t WeekdaysAfter(std::int32_t date, std::int64_t count) {
  std::int64_t day = DayNumber(date);
  while (Weekday(DateOfDayNumber(day)) >= 5) ++day;
  for (std::int64_t k = 0; k < count;) {
    ++day;
    if (Weekday(DateOfDayNumber(day)) < 5) ++k;
  }
  return DateOfDayNumber(day);
}

// As the host writes numbers, but 0 plainly, as one writes it in a file.
std::string Number(double x) { return x == 0 ? std::string("0") : host::FormatNumber(x); }

}  // namespace

// Stops at the first rule broken and leaves `error` alone on success. Keeping intradayDays within
// days also keeps the count that MakeInstrumentSet passes to WeekdaysAfter from going negative.
bool CheckInstrumentSetSettings(const InstrumentSetSettings& settings, std::string* error) {
  if (settings.days < 60) {
    *error = "--days must be at least 60";
  } else if (settings.intradayDays < 1 || settings.intradayDays > settings.days) {
    *error = "--intraday-days must be at least 1 and at most --days";
  } else {
    return true;
  }
  return false;
}

std::vector<SetInstrument> MakeInstrumentSet(const InstrumentSetSettings& settings) {
  std::vector<SetInstrument> set;
  for (const SyntheticFuture& future : kFutures) {
    SetInstrument instrument;
    instrument.name = future.name;
    instrument.what = future.what;
    GenerateSettings& bars = instrument.bars;
    // Futures of one market get the same seed, which is how a pair follows the same moves: with
    // seed 1, rb and hc both get 1000, while IF and IC get 1004. Market numbers must stay below
    // 1000, or they would run into those of the next seed.
    bars.seed = settings.seed * 1000 + future.market;
    bars.minMove = future.minMove;
    bars.priceScale = future.priceScale;
    bars.startPrice = future.price;
    bars.volatility = future.volatility;
    SessionPlanOf(future.exchange, &bars.sessions);
    if (future.daily) {
      bars.period = BarPeriod::kDay;
      bars.bars = settings.days;
      bars.startDate = settings.startDate;
      // A non-empty barTime is also what PortfolioFileText takes as the mark of a daily chart.
      instrument.barTime = "15:00";
    } else {
      bars.period = BarPeriod::kFiveMinutes;
      // Each of the two sessions lasts 135 minutes, or 27 bars, so the default 60 days make 60 *
      // 54 = 3240 bars.
      bars.bars = settings.intradayDays * kFinancialBarsPerDay;
      // Starts late enough for the intraday bars to cover the last weekdays of the daily ones: by
      // default 750 - 60 = 690 weekdays on from 20220103, which is 20240826.
      bars.startDate = WeekdaysAfter(settings.startDate, settings.days - settings.intradayDays);
    }
    instrument.exchange = future.exchange;
    host::Instrument& traded = instrument.instrument;
    traded.minMove = future.minMove;
    traded.priceScale = future.priceScale;
    traded.contractUnit = future.contractUnit;
    traded.marginRatio = future.marginRatio;
    traded.commissionPerLot = future.commissionPerLot;
    traded.commissionRate = future.commissionRate;
    for (std::int32_t month = 1; month <= 12; ++month) {
      // Reads the mask back in rising order, so rb gets 1, 5, 10 and the index futures get an
      // empty list.
      if ((future.months >> month & 1) != 0) instrument.deliveryMonths.push_back(month);
    }
    set.push_back(std::move(instrument));
  }
  return set;
}

// The heading must stay exactly one line, because ChainFileText cuts off everything up to the
// first line break.
std::string InstrumentFileText(const SetInstrument& instrument) {
  const host::Instrument& s = instrument.instrument;
  return fmt::format(
      "# {}\n"
      "exchange = \"{}\"\n"
      "contract-unit = {}\n"
      "min-move = {}\n"
      "price-scale = {}\n"
      "margin-ratio = {}\n"
      "commission-per-lot = {}\n"
      "commission-rate = {}\n",
      instrument.what, instrument.exchange, s.contractUnit, s.minMove, Number(s.priceScale),
      Number(s.marginRatio), Number(s.commissionPerLot), Number(s.commissionRate));
}

// The account's keys have to come before the first [[chart]], since TOML gives each key after a
// table header to that table.
std::string PortfolioFileText(const std::vector<SetInstrument>& set) {
  std::string text =
      "# One account behind every chart, with the classic rules' unit limits: 4 units a market,\n"
      "# 12 in all. A unit risks risk-percent of the equity over one N.\n"
      "capital = 20000000\n"
      "clock = \"bar\"\n"
      "slippage-ticks = 1\n"
      "max-units-per-chart = 4\n"
      "max-units-total = 12\n";
  for (const SetInstrument& instrument : set) {
    text += fmt::format(
        "\n[[chart]]  # {}\nname = \"{}\"\ndata = \"{}.csv\"\ninstrument = \"{}.toml\"\n",
        instrument.what, instrument.name, instrument.name, instrument.name);
    // With 20000000 of capital, 0.25 percent puts 50000 at risk per unit on a daily chart, and
    // 0.02 percent puts 4000 on a five-minute one.
    if (!instrument.barTime.empty()) {
      text += "bar-time = \"" + instrument.barTime +
              "\"  # daily bars close at the session's end\n"
              "risk-percent = 0.25\n";
    } else {
      text += "risk-percent = 0.02  # five-minute N is small: the same share would be huge\n";
    }
  }
  return text;
}

// The chain keeps the bars' seed, start date and price steps; its length comes from `days`. The
// product is the same name that ChainFileText puts in front of its file pattern.
ChainGenerateSettings ChainSettingsOf(const SetInstrument& instrument, std::int64_t days) {
  ChainGenerateSettings settings;
  settings.bars = instrument.bars;
  settings.days = days;
  settings.product = instrument.name;
  settings.months = instrument.deliveryMonths;
  return settings;
}

std::string ChainFileText(const SetInstrument& instrument) {
  std::string months;
  for (const std::int32_t month : instrument.deliveryMonths) {
    months += fmt::format("{}{:02}", months.empty() ? "" : ", ", month);
  }
  // The chain file has its own heading, so the instrument text is added from its second line on.
  // Its keys stay at the top level because no table header comes before them.
  return fmt::format(
             "# {} futures, a contract for each delivery month ({}), each listed a year before "
             "it.\n"
             "# The chart follows the contract traders hold most, back-adjusted at each roll.\n"
             "contracts = [\"{}*.csv\"]\n"
             "roll = \"open-interest\"\n"
             "confirm = 2\n"
             "adjust = \"difference\"\n",
             instrument.what, months, instrument.name) +
         InstrumentFileText(instrument).substr(InstrumentFileText(instrument).find('\n') + 1);
}

}  // namespace brindlemoxie::app

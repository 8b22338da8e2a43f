// A set of synthetic futures for trying a portfolio: daily bars of commodity futures on three
// exchanges and five-minute bars of two stock-index futures, at their own price levels, price
// steps and sizes of move, with the instrument settings a futures trader knows them by. Pairs
// of them (two steel products, two stock indices) follow the same market at different sizes.
#ifndef BRINDLEMOXIE_APP_DATA_INSTRUMENT_SET_H_
#define BRINDLEMOXIE_APP_DATA_INSTRUMENT_SET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/data/generate.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

struct InstrumentSetSettings {
  std::uint64_t seed = 1;
  std::int32_t startDate = 20220103;  // YYYYMMDD of the first daily bar
  std::int64_t days = 750;            // weekdays of daily bars
  std::int64_t intradayDays = 60;     // the last weekdays of them, in five-minute bars
};

struct SetInstrument {
  std::string name;             // the file names' stem and the chart's name
  std::string what;             // e.g. "rebar"
  GenerateSettings bars;        // its exchange's sessions included
  std::string exchange;         // UTF-8
  host::Instrument instrument;  // its exchange name left empty
  std::string barTime;          // "HH:MM" for daily bars: when they close; empty for intraday bars
  std::vector<std::int32_t> deliveryMonths;  // of its contracts; empty for the index futures
};

// Checks the settings; on failure returns false and says why.
bool CheckInstrumentSetSettings(const InstrumentSetSettings& settings, std::string* error);

// REQUIRES: CheckInstrumentSetSettings accepts the settings.
std::vector<SetInstrument> MakeInstrumentSet(const InstrumentSetSettings& settings);

// The instrument file of one instrument (TOML), and a portfolio file over the set whose
// charts read "NAME.csv" and "NAME.toml" beside it: the classic rules' unit limits of 4 a
// market and 12 in all, an account the margins fit, the bar clock.
std::string InstrumentFileText(const SetInstrument& instrument);
std::string PortfolioFileText(const std::vector<SetInstrument>& set);

// The settings that make `days` weekdays of a chain of `instrument`'s contracts from its bars'
// start. REQUIRES: the instrument has delivery months.
ChainGenerateSettings ChainSettingsOf(const SetInstrument& instrument, std::int64_t days);
// The chain file over its contracts' files beside it, "NAME*.csv": rolls by open interest two
// days in a row, back-adjusted by differences, with the instrument's keys.
std::string ChainFileText(const SetInstrument& instrument);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_INSTRUMENT_SET_H_

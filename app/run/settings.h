// The instrument, account and host settings of a run as the user writes them, and what they
// mean once checked. Each reader returns false on text it cannot read and leaves its result
// alone then.
#ifndef BRINDLEMOXIE_APP_RUN_SETTINGS_H_
#define BRINDLEMOXIE_APP_RUN_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/data/instrument_file.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

// "YYYY-MM-DD" as YYYYMMDD.
bool ParseIsoDate(std::string_view text, std::int32_t* yyyymmdd);

// "wall", "bar" or a fixed moment "YYYY-MM-DD HH:MM:SS"; sets the clock fields of `config`.
bool ParseClock(std::string_view text, host::HostConfig* config);

// "immediate" or "checkout".
bool ParseFillMode(std::string_view text, host::FillMode* fill);

// "on" or "off".
bool ParseOnOff(std::string_view text, bool* on);

// "true" or "false".
bool ParseTrueFalse(std::string_view text, bool* value);

// A code 0 to 6 or its name: tick, second, minute, day, week, month, year.
bool ParseBarType(std::string_view text, std::int32_t* code);

// Whether `share` may be the volume cap's share of a bar's volume: above 0 and at most 1.
bool ValidVolumeShare(double share);

// The instrument, account and host options that run and sweep share, as the command line gave
// them: the same names, help and checks in both commands.
struct HostOptionValues {
  std::string instrumentFile;
  InstrumentSettings given;
  std::string clock = "bar";
  std::string fill = "immediate";
  std::string marginCheck = "on";
  std::optional<std::int32_t> slippage;
  std::optional<double> maxVolumeShare;
  std::optional<std::int32_t> chunk;
  std::optional<std::string> barType;
  std::string modulePath;
};

// What the options mean once checked.
struct HostSettings {
  host::HostConfig host;                // its bar type is replaced by `barType` or the inferred
  std::string exchangeName;             // UTF-8, for the reports; GBK in host.instrument
  std::optional<std::int32_t> barType;  // empty: inferred from the timestamps
  std::int32_t chunk = 0;               // bars per call of Execute; 0: all in one call
  std::string modulePath;               // empty: libBrindlemoxie.so beside the executable
};

// Reads the instrument file, lets the options override it and puts the result into
// `settings`. On failure returns false with the message for the user.
bool ApplyInstrumentOptions(const HostOptionValues& values, HostSettings* settings,
                            std::string* error);
// Checks the host options and puts them into `settings`; likewise.
bool ApplyHostOptions(const HostOptionValues& values, HostSettings* settings, std::string* error);

// The system inputs as options, in the order of the module's parameter list.
struct SystemInputOption {
  const char* name;
  const char* help;
};
inline constexpr SystemInputOption kSystemInputOptions[] = {
    {"--risk-percent", "percent of equity one unit risks over one N (default 1)"},
    {"--atr-length", "bars in the average true range N (default 20)"},
    {"--entry-length", "bars in the entry channel (default 20)"},
    {"--failsafe-length", "bars in the fail-safe channel (default 55)"},
    {"--exit-length", "bars in the exit channel (default 10)"},
    {"--last-trade-filter",
     "enter on the entry channel only after a protective stop (default true)"},
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_SETTINGS_H_

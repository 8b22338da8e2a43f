// Readers for the option values of the brindlemoxie command. Each returns false on text it
// cannot read and leaves its result alone then.
#ifndef BRINDLEMOXIE_APP_OPTIONS_H_
#define BRINDLEMOXIE_APP_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/exit_code.h"
#include "app/instrument_file.h"
#include "hostlib/host.h"

namespace CLI {
class App;
}  // namespace CLI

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

// The instrument, account and host options that run and sweep share, as the command line gave
// them: the same names, help and checks in both commands.
struct HostOptionValues {
  std::string instrumentFile;
  InstrumentSettings given;
  std::string clock = "wall";
  std::string fill = "immediate";
  std::string marginCheck = "on";
  std::optional<std::int32_t> slippage;
  std::optional<std::int32_t> chunk;
  std::optional<std::string> barType;
  std::string modulePath;
};

// --instrument, --exchange, --min-move, ..., --capital, in their own help group.
// REQUIRES: `values` outlives the parse.
void AddInstrumentOptions(CLI::App& app, HostOptionValues& values);
// --clock, --fill, --slippage-ticks, --margin-check, --chunk, --bar-type and --module.
void AddHostOptions(CLI::App& app, HostOptionValues& values);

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

// Says on standard error what is wrong with the options of `command` ("run", "sweep", ...)
// and where their help is; returns kBadUsage.
ExitCode UsageError(std::string_view command, const std::string& message);

// Parses the words after the command's name. Returns the exit code when the command is done
// here (its help was shown, or an option is bad), and nothing when it should go on.
std::optional<ExitCode> ParseOptions(CLI::App& app, int argc, const char* const* argv,
                                     std::string_view command);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_OPTIONS_H_

// The settings a user gives a run besides its system inputs, in one table: each is an option of
// the commands, a key of an instrument or portfolio file and a Python keyword at once, with one
// rule that checks it and puts it into a RunSetup, and its default read from a default
// RunSetup. The command's options and help, the files' readers, the Python keywords and the
// test that the documentation lists every setting all go by the table.
#ifndef BRINDLEMOXIE_APP_RUN_SETTINGS_H_
#define BRINDLEMOXIE_APP_RUN_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/base/status.h"
#include "app/run/chart.h"
#include "app/run/run_setup.h"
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

// The groups the options are shown in.
enum class SettingGroup { kInstrument, kHost, kReading };

// Where a setting may be given; a row's places are a sum of these.
enum SettingPlace : unsigned {
  kOption = 1u << 0,           // an option of run, sweep and walkforward
  kPortfolioOption = 1u << 1,  // an option of portfolio, a keyword of Python's portfolio
  kPythonKeyword = 1u << 2,    // a keyword of Python's run, sweep and walkforward
  kReadKeyword = 1u << 3,      // a keyword of Python's read_bars
  kInstrumentFile = 1u << 4,   // a key of an instrument file
  kAccountKey = 1u << 5,       // a key at the top of a portfolio file
  kChartKey = 1u << 6,         // a key of a portfolio's [[chart]] table
};

// How a setting's value is written.
enum class SettingKind {
  kInteger,       // a whole number
  kNumber,        // any number
  kText,          // text the setting's own rule reads
  kMoment,        // text the setting's own rule reads; Python may give a datetime
  kChoice,        // one of a few names; the command takes them in any case
  kCode,          // a code or its name; files and Python may give the code as a number
  kSwitch,        // on or off; files and Python may say true or false
  kPath,          // a file
  kSettingsFile,  // an instrument file, whose keys come before the other settings
};

using SettingValue = std::variant<std::int32_t, double, std::string>;

// How a message names a setting: as an option ("--fill"), or as the key of a file ("fill").
// The instrument's settings are named by their key either way, their checks being the file's.
enum class SettingNaming { kOption, kFileKey };

struct Setting {
  std::string_view
      key;  // as files write it; the option is "--key", the keyword key_with_underscores
  SettingGroup group;
  unsigned places;
  SettingKind kind;
  std::string_view valueName;  // in the help, e.g. "INT"
  std::string_view help;       // "{default}" stands for the default's text
  // The default's text where the default is to leave the setting out ("none", "no limit");
  // empty: the value in a default RunSetup, as `show` writes it.
  std::string_view unset;
  // Checks `value` and puts it into `setup`. On failure returns the message, naming the
  // setting `name`; empty on success.
  std::string (*apply)(const SettingValue& value, std::string_view name, RunSetup* setup);
  // The setting's value in `setup`, as its option takes it.
  std::string (*show)(const RunSetup& setup);
  // The names a kChoice takes, e.g. "last|bid|ask|mid"; null for the other kinds.
  std::string (*choices)();
};

// Every setting. To add one: a member for it in RunSetup (or in what RunSetup holds) with its
// default as the member's initialiser, and one row here (in the group it is shown in) whose
// apply checks a value and sets the member and whose show writes it back; then a line in the
// user guide's and docs/python.md's tables, which a test checks. Rows are in the order the
// options are shown, files are checked and keys are listed in messages.
std::span<const Setting> Settings();

// The setting of `key` among those of `place`, or null.
const Setting* FindSetting(std::string_view key, unsigned place);

// "min_move" for "min-move".
std::string KeywordOf(const Setting& setting);
// How `naming` names the setting in messages.
std::string NameOf(const Setting& setting, SettingNaming naming);
// The help with its default.
std::string HelpOf(const Setting& setting);
// The keys of the settings of `place`, in order, separated by ", ".
std::string KeysOf(unsigned place);

// The settings a front end gave, before they are checked: a value for each one given.
class SettingValues {
 public:
  SettingValues();

  void Set(const Setting& setting, SettingValue value);
  // Null when the setting was not given.
  const SettingValue* Find(const Setting& setting) const;
  // The values of `later` where it has them, this one's elsewhere.
  void OverrideWith(const SettingValues& later);

 private:
  std::vector<std::optional<SettingValue>> values_;  // by the row's place in the table
};

// Checks the given settings of `group`, in the table's order, and puts them into `setup`.
// The instrument group reads an instrument file given among them first, the other settings
// overriding its keys. Messages name the settings as options. On failure the setup is half
// set; a bad value is kBadUsage, as is an instrument file that cannot be used.
Status ApplySettings(const SettingValues& given, SettingGroup group, RunSetup* setup);

// The same for one setting, as a file names it; empty on success, the message on failure.
std::string ApplySetting(const Setting& setting, const SettingValue& value, SettingNaming naming,
                         RunSetup* setup);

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

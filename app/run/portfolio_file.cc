/*
 * Reads a portfolio TOML file into one account setup and a list of charts. ReadPortfolioFile reads
 * the account's keys first, because ReadChart starts each chart's setup as a copy of them and lays
 * the instrument file's values and then the chart's own keys over it. Relative paths are resolved
 * against the portfolio file's folder. The first problem stops the reading: the functions return
 * false with a message in `error`, usually naming the place in the file, and the caller's result
 * is left as it was.
 */
#include "app/run/portfolio_file.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <string_view>

#include "app/base/platform.h"
#include "app/run/setting_files.h"
#include "app/run/settings.h"

namespace brindlemoxie::app {
namespace {

// Names of the files at the top of a portfolio's folder, which no chart folder may take.
constexpr std::string_view kTopLevelNames[] = {"equity.csv", "trades.csv", "summary.json",
                                               "report.html"};

// Serves comparison only; names keep the case they were written in. The cast to unsigned char is
// needed because std::tolower is undefined for negative values.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The name has to work as a folder name, so path separators, spaces and the two dot entries are
// refused.
bool SafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') {
      return false;
    }
  }
  return true;
}

// Reads a string key into `out`; on failure says so at the node's line.
bool ReadString(const std::string& path, const toml::node& node, std::string_view key,
                std::string* out, std::string* error) {
  if (!node.is_string()) {
    *error = TomlWhere(path, node.source()) + std::string(key) + " must be a string";
    return false;
  }
  *out = *node.value_exact<std::string>();
  return true;
}

// Returns false in every case, so a caller can set the message and leave in one statement.
bool Fail(const std::string& path, const toml::node& node, const std::string& message,
          std::string* error) {
  *error = TomlWhere(path, node.source()) + message;
  return false;
}

// "HH:MM" or "HH:MM:SS" as HHMMSS.
bool ParseTimeOfDay(std::string_view text, std::int32_t* hhmmss) {
  // Fixing the length first keeps the indexing below in range: up to text[4] for five characters,
  // up to text[7] for eight.
  if (text.size() != 5 && text.size() != 8) return false;
  auto two = [&text](std::size_t at, std::int32_t* value) {
    if (!std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
      return false;
    }
    *value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
  };
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  if (!two(0, &hour) || text[2] != ':' || !two(3, &minute)) return false;
  if (text.size() == 8 && (text[5] != ':' || !two(6, &second))) return false;
  // "09:30" becomes 93000 and "16:00:05" becomes 160005, while "24:00" is refused. The output is
  // written only after all checks pass.
  if (hour > 23 || minute > 59 || second > 59) return false;
  *hhmmss = hour * 10000 + minute * 100 + second;
  return true;
}

// The account's keys, at the top of the file.
bool ReadAccount(const std::string& path, const toml::table& table, RunSetup* account,
                 std::string* error) {
  for (const auto& [name, node] : table) {
    const std::string_view key = name.str();
    // The chart tables sit in the same top-level table and are read by ReadPortfolioFile once the
    // account is complete.
    if (key == "chart") continue;
    const Setting* setting = FindSetting(key, kAccountKey);
    if (setting == nullptr) {
      return Fail(path, node,
                  "unknown key '" + std::string(key) +
                      "' at the top (known: " + KeysOf(kAccountKey) + ", and [[chart]] tables)",
                  error);
    }
    SettingValue value;
    if (!ReadSettingValue(path, *setting, node, &value, error)) return false;
    // ApplySetting reports a problem as text; an empty string means the value was taken.
    if (std::string problem = ApplySetting(*setting, value, SettingNaming::kFileKey, account);
        !problem.empty()) {
      return Fail(path, node, problem, error);
    }
  }
  return true;
}

// Ties a key in the file to the field it fills through a pointer to member, so that a numeric
// input needs only a row in the table below and no branch in ReadChart.
struct InputKey {
  std::string_view key;
  std::optional<double> SystemInputs::*number;
  double floor;  // above 0 for the risk, at least 1 for the lengths
};
constexpr InputKey kInputKeys[] = {
    {"risk-percent", &SystemInputs::RiskPercent, 0},
    {"atr-length", &SystemInputs::AtrLength, 1},
    {"entry-length", &SystemInputs::EntryLength, 1},
    {"failsafe-length", &SystemInputs::FailSafeLength, 1},
    {"exit-length", &SystemInputs::ExitLength, 1},
};

// Null means the key is no system input, and ReadChart goes on to try it as a setting.
const InputKey* FindInputKey(std::string_view key) {
  for (const InputKey& input : kInputKeys) {
    if (input.key == key) return &input;
  }
  return nullptr;
}

// The keys a chart takes besides the settings.
constexpr std::string_view kChartOwnKeys = "name, data, bar-time";

// The chart keys of the settings outside the instrument's and the reading ones.
std::string ChartSettingKeys(SettingGroup group) {
  // Builds part of the unknown-key message. kReading lists that group alone; any other group lists
  // all the chart keys that are neither reading keys nor allowed in an instrument file, so the
  // kHost passed by ReadChart stands for the whole remainder.
  std::string keys;
  for (const Setting& setting : Settings()) {
    const bool listed =
        group == SettingGroup::kReading
            ? setting.group == group
            : setting.group != SettingGroup::kReading && (setting.places & kInstrumentFile) == 0;
    if ((setting.places & kChartKey) != 0 && listed) {
      keys.append(keys.empty() ? "" : ", ").append(setting.key);
    }
  }
  return keys;
}

// Works in two stages. The loop checks each key and collects the settings in `given` without
// touching the chart's setup; after it, the instrument file is read, overlaid with `given` and
// applied to a copy of the account. Keys may therefore come in any order, and a chart's own key
// beats the instrument file even when written above it.
bool ReadChart(const std::string& path, const std::filesystem::path& folder,
               const toml::table& table, const RunSetup& account, PortfolioChart* chart,
               std::string* error) {
  chart->line = static_cast<std::int32_t>(table.source().begin.line);
  SettingValues file;
  SettingValues given;
  std::string instrumentPath;
  const toml::node* instrumentNode = nullptr;
  for (const auto& [name, node] : table) {
    const std::string_view key = name.str();
    std::string text;
    if (key == "name") {
      if (!ReadString(path, node, key, &chart->name, error)) return false;
    } else if (key == "data") {
      if (!ReadString(path, node, key, &text, error)) return false;
      const std::filesystem::path data = Utf8Path(text);
      // A relative path is taken from the portfolio file's folder, not from the working directory,
      // so the folder can be moved as a whole.
      chart->dataPath = data.is_absolute() ? text : Utf8String((folder / data).lexically_normal());
    } else if (key == "bar-time") {
      std::int32_t hhmmss = 0;
      // A value that is no string and one that is no time both end in the message below, which
      // replaces the one ReadString wrote.
      if (!ReadString(path, node, key, &text, error) || !ParseTimeOfDay(text, &hhmmss)) {
        return Fail(path, node, "bar-time must be a time of day \"HH:MM\" or \"HH:MM:SS\"", error);
      }
      chart->barTime = hhmmss;
    } else if (key == "last-trade-filter") {
      if (!node.is_boolean())
        return Fail(path, node, "last-trade-filter must be true or false", error);
      chart->inputs.LastTradeFilter = *node.value_exact<bool>();
    } else if (const InputKey* input = FindInputKey(key)) {
      std::optional<double> value;
      if (!ReadTomlReal(path, node, key, &value, error)) return false;
      // A floor of 0 means strictly above 0, the other floor at least 1: 0.5 passes for
      // risk-percent but not for atr-length. The finite test keeps out TOML's inf and nan.
      const bool ok = std::isfinite(*value) && (input->floor == 0 ? *value > 0 : *value >= 1);
      if (!ok) {
        return Fail(path, node,
                    std::string(key) +
                        (input->floor == 0 ? " must be a number above 0" : " must be at least 1"),
                    error);
      }
      chart->inputs.*(input->number) = value;
    } else if (const Setting* setting = FindSetting(key, kChartKey)) {
      SettingValue value;
      if (!ReadSettingValue(path, *setting, node, &value, error)) return false;
      if (setting->kind == SettingKind::kSettingsFile) {
        const std::filesystem::path named = Utf8Path(std::get<std::string>(value));
        instrumentPath = named.is_absolute() ? std::get<std::string>(value)
                                             : Utf8String((folder / named).lexically_normal());
        // Only the path and node are noted here; the node also lets a later failure point at this
        // key.
        instrumentNode = &node;
        continue;
      }
      // A trial run on a throwaway setup, so that a bad value is reported at its own line. The
      // real setup is filled after the layers are merged, when that line is no longer known.
      RunSetup scratch;
      if (std::string problem = ApplySetting(*setting, value, SettingNaming::kFileKey, &scratch);
          !problem.empty()) {
        return Fail(path, node, problem, error);
      }
      // Reached only by keys an instrument file may hold but a chart may not, which get a hint
      // instead of the unknown-key message.
      given.Set(*setting, std::move(value));
    } else if (FindSetting(key, kInstrumentFile) != nullptr) {
      return Fail(path, node,
                  std::string(key) + " is the account's: set it at the top of the portfolio file",
                  error);
    } else {
      return Fail(path, node,
                  "unknown key '" + std::string(key) + "' in a chart (known: " +
                      std::string(kChartOwnKeys) + ", " + ChartSettingKeys(SettingGroup::kHost) +
                      ", the instrument's keys, the system inputs and the reading keys " +
                      ChartSettingKeys(SettingGroup::kReading) + ")",
                  error);
    }
  }
  const std::string where = TomlWhere(path, table.source());
  // Required keys can be checked only now, after the whole table has been seen.
  if (chart->name.empty()) {
    *error = where + "a chart needs a name";
    return false;
  }
  if (!SafeName(chart->name)) {
    *error = where + "chart name '" + chart->name +
             "' may hold only letters, digits, '-', '_' and '.', and not be '.' or '..'";
    return false;
  }
  for (const std::string_view taken : kTopLevelNames) {
    // The reserved names are in lower case, so lowering the chart's name is enough to refuse
    // "Equity.csv" as well.
    if (Lower(chart->name) == taken) {
      *error = where + "chart name '" + chart->name + "' is taken by the portfolio's own " +
               std::string(taken);
      return false;
    }
  }
  if (chart->dataPath.empty()) {
    *error = where + "chart '" + chart->name + "' needs a data file";
    return false;
  }
  if (instrumentNode != nullptr) {
    if (!ReadInstrumentFile(instrumentPath, &file, error)) {
      *error = TomlWhere(path, instrumentNode->source()) + "instrument: " + *error;
      return false;
    }
    // An instrument file may hold keys that belong to the account. Letting them through would
    // override the shared account's value in this chart's setup alone.
    for (const Setting& setting : Settings()) {
      if ((setting.places & kInstrumentFile) != 0 && (setting.places & kChartKey) == 0 &&
          file.Find(setting) != nullptr) {
        *error = instrumentPath + ": " + std::string(setting.key) +
                 " is the account's: set it at the top of the portfolio file " + path;
        return false;
      }
    }
  }
  // The chart's own values replace those of the instrument file; the rest of the file's values
  // stay.
  file.OverrideWith(given);
  // The copy of the account is the lowest layer: a setting found in neither the instrument file
  // nor the chart keeps the account's value.
  chart->setup = account;
  for (const Setting& setting : Settings()) {
    const SettingValue* value = file.Find(setting);
    if (value == nullptr) continue;
    if (std::string problem = ApplySetting(setting, *value, SettingNaming::kFileKey, &chart->setup);
        !problem.empty()) {
      *error = (instrumentPath.empty() ? where : instrumentPath + ": ") + problem;
      return false;
    }
  }
  // The import options are checked on the finished setup, since their parts may come from
  // different layers.
  if (!CheckImportOptions(chart->setup.import, error)) {
    *error = where + *error;
    return false;
  }
  return true;
}

}  // namespace

bool ReadPortfolioFile(const std::string& path, PortfolioFile* out, std::string* error) {
  toml::table table;
  if (!ParseTomlFile(path, &table, error)) return false;
  PortfolioFile portfolio;
  portfolio.path = path;
  if (!ReadAccount(path, table, &portfolio.account, error)) return false;
  const toml::node* charts = table.get("chart");
  if (charts == nullptr) {
    *error = path + ": no [[chart]] table: a portfolio needs one chart at least";
    return false;
  }
  const toml::array* list = charts->as_array();
  // This check is what allows as_table() to be dereferenced in the loop below; a plain [chart]
  // table is refused here.
  if (list == nullptr || !list->is_array_of_tables()) {
    return Fail(path, *charts, "chart must be [[chart]] tables", error);
  }
  const std::filesystem::path folder = Utf8Path(path).parent_path();
  std::set<std::string> names;
  for (const toml::node& node : *list) {
    PortfolioChart chart;
    if (!ReadChart(path, folder, *node.as_table(), portfolio.account, &chart, error)) return false;
    // The set holds lowered names, so "Main" and "main" collide, while the message shows the name
    // as written.
    if (!names.insert(Lower(chart.name)).second) {
      return Fail(path, node,
                  "a second chart named '" + chart.name +
                      "' (names are told apart "
                      "without regard to case, as some file systems do)",
                  error);
    }
    portfolio.charts.push_back(std::move(chart));
  }
  *out = std::move(portfolio);
  return true;
}

}  // namespace brindlemoxie::app

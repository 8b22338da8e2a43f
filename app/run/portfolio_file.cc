#include "app/run/portfolio_file.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <string_view>

#include "app/base/platform.h"
#include "app/data/instrument_keys.h"
#include "app/run/settings.h"

namespace brindlemoxie::app {
namespace {

// Names of the files at the top of a portfolio's folder, which no chart folder may take.
constexpr std::string_view kTopLevelNames[] = {"equity.csv", "trades.csv", "summary.json",
                                               "report.html"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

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

bool Fail(const std::string& path, const toml::node& node, const std::string& message,
          std::string* error) {
  *error = TomlWhere(path, node.source()) + message;
  return false;
}

// "HH:MM" or "HH:MM:SS" as HHMMSS.
bool ParseTimeOfDay(std::string_view text, std::int32_t* hhmmss) {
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
  if (hour > 23 || minute > 59 || second > 59) return false;
  *hhmmss = hour * 10000 + minute * 100 + second;
  return true;
}

bool ReadVolumeShare(const std::string& path, const toml::node& node,
                     std::optional<double>* share, std::string* error) {
  if (!ReadTomlReal(path, node, "max-volume-share", share, error)) return false;
  if (!ValidVolumeShare(**share)) {
    return Fail(path, node, "max-volume-share must be a number above 0 and at most 1", error);
  }
  return true;
}

// The account's keys, at the top of the file.
bool ReadAccount(const std::string& path, const toml::table& table, host::HostConfig* account,
                 std::string* error) {
  InstrumentSettings limits;
  for (const auto& [name, node] : table) {
    const std::string_view key = name.str();
    if (key == "chart") continue;
    std::string text;
    if (key == "capital") {
      std::optional<double> capital;
      if (!ReadTomlReal(path, node, key, &capital, error)) return false;
      if (!std::isfinite(*capital) || *capital <= 0) {
        return Fail(path, node, "capital must be a number above 0", error);
      }
      account->initialCapital = *capital;
    } else if (key == "fill") {
      if (!ReadString(path, node, key, &text, error)) return false;
      if (!ParseFillMode(text, &account->fill)) {
        return Fail(path, node, "fill must be immediate or checkout, not '" + text + "'", error);
      }
    } else if (key == "clock") {
      if (!ReadString(path, node, key, &text, error)) return false;
      if (!ParseClock(text, account)) {
        return Fail(path, node,
                    "clock must be wall, bar or \"YYYY-MM-DD HH:MM:SS\", not '" + text + "'",
                    error);
      }
    } else if (key == "margin-check") {
      if (node.is_boolean()) {
        account->marginCheck = *node.value_exact<bool>();
      } else if (!ReadString(path, node, key, &text, error) ||
                 !ParseOnOff(text, &account->marginCheck)) {
        return Fail(path, node, "margin-check must be on or off", error);
      }
    } else if (key == "slippage-ticks") {
      std::optional<std::int32_t> ticks;
      if (!ReadTomlInteger(path, node, key, &ticks, error)) return false;
      if (*ticks < 0) return Fail(path, node, "slippage-ticks must be at least 0", error);
      account->slippageTicks = *ticks;
    } else if (key == "max-volume-share") {
      std::optional<double> share;
      if (!ReadVolumeShare(path, node, &share, error)) return false;
      account->maxVolumeShare = *share;
    } else if (key == "max-units-per-chart" || key == "max-units-total" || key == "warm-up") {
      if (ReadInstrumentKey(path, key, node, &limits, error) != KeyRead::kRead) return false;
      if (!ApplyInstrumentSettings(limits, account, error)) return Fail(path, node, *error, error);
    } else {
      return Fail(path, node,
                  "unknown key '" + std::string(key) +
                      "' at the top (known: capital, fill, clock, margin-check, slippage-ticks, "
                      "max-volume-share, max-units-per-chart, max-units-total, warm-up, and "
                      "[[chart]] tables)",
                  error);
    }
  }
  return true;
}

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

bool ReadChart(const std::string& path, const std::filesystem::path& folder,
               const toml::table& table, const host::HostConfig& account, PortfolioChartSpec* chart,
               std::string* error) {
  chart->line = static_cast<std::int32_t>(table.source().begin.line);
  std::optional<std::int32_t> slippage;
  std::optional<double> volumeShare;
  InstrumentSettings file;
  InstrumentSettings given;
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
      chart->dataPath = data.is_absolute() ? text : Utf8String((folder / data).lexically_normal());
    } else if (key == "instrument") {
      if (!ReadString(path, node, key, &text, error)) return false;
      const std::filesystem::path named = Utf8Path(text);
      instrumentPath = named.is_absolute() ? text : Utf8String((folder / named).lexically_normal());
      instrumentNode = &node;
    } else if (key == "bar-time") {
      std::int32_t hhmmss = 0;
      if (!ReadString(path, node, key, &text, error) || !ParseTimeOfDay(text, &hhmmss)) {
        return Fail(path, node, "bar-time must be a time of day \"HH:MM\" or \"HH:MM:SS\"", error);
      }
      chart->barTime = hhmmss;
    } else if (key == "bar-type") {
      std::int32_t code = 0;
      if (node.is_integer()) text = std::to_string(*node.value_exact<std::int64_t>());
      if (!node.is_integer() && !ReadString(path, node, key, &text, error)) return false;
      if (!ParseBarType(text, &code)) {
        return Fail(path, node,
                    "bar-type must be a code 0 to 6 or tick, second, minute, day, week, month, "
                    "year; not '" +
                        text + "'",
                    error);
      }
      chart->barType = code;
    } else if (key == "slippage-ticks") {
      if (!ReadTomlInteger(path, node, key, &slippage, error)) return false;
      if (*slippage < 0) return Fail(path, node, "slippage-ticks must be at least 0", error);
    } else if (key == "max-volume-share") {
      if (!ReadVolumeShare(path, node, &volumeShare, error)) return false;
    } else if (key == "last-trade-filter") {
      if (!node.is_boolean())
        return Fail(path, node, "last-trade-filter must be true or false", error);
      chart->inputs.LastTradeFilter = *node.value_exact<bool>();
    } else if (key == "date-format" || key == "timezone" || key == "resample") {
      if (!ReadString(path, node, key, &text, error)) return false;
      if (key == "date-format") {
        chart->import.dateFormat = text;
      } else if (key == "timezone") {
        chart->import.timeZone = text;
      } else {
        chart->import.resample = text;
      }
    } else if (key == "price" || key == "stamp" || key == "trading-day") {
      if (!ReadString(path, node, key, &text, error)) return false;
      const bool known = key == "price" ? FindChoice(text, kTickPriceChoices, &chart->import.price)
                         : key == "stamp"
                             ? FindChoice(text, kBarStampChoices, &chart->import.stamp)
                             : FindChoice(text, kTradingDayChoices, &chart->import.tradingDay);
      if (!known)
        return Fail(path, node, std::string(key) + ": '" + text + "' is not known", error);
    } else if (key == "capital" || key == "max-units-total") {
      return Fail(path, node,
                  std::string(key) + " is the account's: set it at the top of the portfolio file",
                  error);
    } else {
      const InputKey* input = nullptr;
      for (const InputKey& candidate : kInputKeys) {
        if (candidate.key == key) input = &candidate;
      }
      if (input != nullptr) {
        std::optional<double> value;
        if (!ReadTomlReal(path, node, key, &value, error)) return false;
        const bool ok = std::isfinite(*value) && (input->floor == 0 ? *value > 0 : *value >= 1);
        if (!ok) {
          return Fail(path, node,
                      std::string(key) +
                          (input->floor == 0 ? " must be a number above 0" : " must be at least 1"),
                      error);
        }
        chart->inputs.*(input->number) = value;
        continue;
      }
      InstrumentSettings one;
      const KeyRead read = ReadInstrumentKey(path, key, node, &one, error);
      if (read == KeyRead::kFailed) return false;
      if (read == KeyRead::kUnknown) {
        return Fail(path, node,
                    "unknown key '" + std::string(key) +
                        "' in a chart (known: name, data, instrument, bar-time, bar-type, "
                        "slippage-ticks, max-volume-share, the instrument's keys, the system "
                        "inputs and the "
                        "reading keys date-format, timezone, price, resample, stamp, "
                        "trading-day)",
                    error);
      }
      host::HostConfig scratch;
      if (!ApplyInstrumentSettings(one, &scratch, error)) return Fail(path, node, *error, error);
      given.OverrideWith(one);
    }
  }
  const std::string where = TomlWhere(path, table.source());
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
    if (file.capital || file.maxUnitsTotal) {
      *error = instrumentPath + ": " + (file.capital ? "capital" : "max-units-total") +
               " is the account's: set it at the top of the portfolio file " + path;
      return false;
    }
  }
  file.OverrideWith(given);
  chart->host = account;
  if (slippage) chart->host.slippageTicks = *slippage;
  if (volumeShare) chart->host.maxVolumeShare = *volumeShare;
  if (!ApplyInstrumentSettings(file, &chart->host, error)) {
    *error = (instrumentPath.empty() ? where : instrumentPath + ": ") + *error;
    return false;
  }
  chart->exchangeName = file.ExchangeName();
  chart->import.exchangeName = chart->exchangeName;
  if (!CheckImportOptions(chart->import, error)) {
    *error = TomlWhere(path, table.source()) + *error;
    return false;
  }
  return true;
}

}  // namespace

bool ReadPortfolioFile(const std::string& path, PortfolioSpec* out, std::string* error) {
  toml::table table;
  try {
    table = toml::parse_file(path);
  } catch (const toml::parse_error& failure) {
    *error = TomlWhere(path, failure.source()) + std::string(failure.description());
    return false;
  }
  PortfolioSpec spec;
  spec.path = path;
  if (!ReadAccount(path, table, &spec.account, error)) return false;
  const toml::node* charts = table.get("chart");
  if (charts == nullptr) {
    *error = path + ": no [[chart]] table: a portfolio needs one chart at least";
    return false;
  }
  const toml::array* list = charts->as_array();
  if (list == nullptr || !list->is_array_of_tables()) {
    return Fail(path, *charts, "chart must be [[chart]] tables", error);
  }
  const std::filesystem::path folder = Utf8Path(path).parent_path();
  std::set<std::string> names;
  for (const toml::node& node : *list) {
    PortfolioChartSpec chart;
    if (!ReadChart(path, folder, *node.as_table(), spec.account, &chart, error)) return false;
    if (!names.insert(Lower(chart.name)).second) {
      return Fail(path, node,
                  "a second chart named '" + chart.name +
                      "' (names are told apart "
                      "without regard to case, as some file systems do)",
                  error);
    }
    spec.charts.push_back(std::move(chart));
  }
  *out = std::move(spec);
  return true;
}

}  // namespace brindlemoxie::app

/*
 * Carries instrument settings from a TOML file to the host's configuration. ReadInstrumentFile
 * parses the file and passes each key to ReadInstrumentKey, which checks the value's type and
 * stores it in an optional field, so a key left out stays distinct from one set to zero.
 * OverrideWith lays one set of settings over another, and ApplyInstrumentSettings checks the
 * ranges before copying the fields that are set into the config. Range checks wait until then, so
 * reading alone does not prove that a value is usable.
 */
#include "app/data/instrument_file.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>

#include "app/data/instrument_keys.h"
#include "app/data/sessions.h"

namespace brindlemoxie::app {
namespace {

// An unset `later` leaves `mine` alone, while a set one wins even when it holds zero or an empty
// string.
template <typename T>
void Take(std::optional<T>& mine, const std::optional<T>& later) {
  if (later) mine = later;
}

}  // namespace

std::string TomlWhere(const std::string& path, const toml::source_region& region) {
  if (region.begin.line == 0) return path + ": ";
  return path + ":" + std::to_string(region.begin.line) + ": ";
}

// value_exact does no conversion, so 5.0 and "5" are refused along with numbers that don't fit in
// 32 bits. The sign is not checked here: -1 is read, and the lower bounds are left to
// ApplyInstrumentSettings.
bool ReadTomlInteger(const std::string& path, const toml::node& node, std::string_view key,
                     std::optional<std::int32_t>* out, std::string* error) {
  const auto value = node.value_exact<std::int64_t>();
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    *error = TomlWhere(path, node.source()) + std::string(key) + " must be a whole number";
    return false;
  }
  *out = static_cast<std::int32_t>(*value);
  return true;
}

bool ReadTomlReal(const std::string& path, const toml::node& node, std::string_view key,
                  std::optional<double>* out, std::string* error) {
  // TOML keeps 1 and 1.0 apart as types, so a whole number has to be accepted separately for a
  // real-valued key.
  if (node.is_integer()) {
    *out = static_cast<double>(*node.value_exact<std::int64_t>());
    return true;
  }
  // TOML also has inf and nan as floats; they pass here and are refused by the finite checks in
  // ApplyInstrumentSettings.
  if (!node.is_floating_point()) {
    *error = TomlWhere(path, node.source()) + std::string(key) + " must be a number";
    return false;
  }
  *out = *node.value_exact<double>();
  return true;
}

// Reads one key into its field. kUnknown comes back without a message, leaving the caller to
// decide what an unrecognised key means, whereas kFailed comes with `error` filled in.
KeyRead ReadInstrumentKey(const std::string& path, std::string_view key, const toml::node& node,
                          InstrumentSettings* settings, std::string* error) {
  bool ok = true;
  if (key == "exchange") {
    if (!node.is_string()) {
      *error = TomlWhere(path, node.source()) + "exchange must be a string";
      return KeyRead::kFailed;
    }
    settings->exchange = *node.value_exact<std::string>();
  } else if (key == "min-move") {
    ok = ReadTomlInteger(path, node, key, &settings->minMove, error);
  } else if (key == "price-scale") {
    ok = ReadTomlReal(path, node, key, &settings->priceScale, error);
  } else if (key == "contract-unit") {
    ok = ReadTomlInteger(path, node, key, &settings->contractUnit, error);
  } else if (key == "big-point-value") {
    ok = ReadTomlReal(path, node, key, &settings->bigPointValue, error);
  } else if (key == "margin-ratio") {
    ok = ReadTomlReal(path, node, key, &settings->marginRatio, error);
  } else if (key == "commission-per-lot") {
    ok = ReadTomlReal(path, node, key, &settings->commissionPerLot, error);
  } else if (key == "commission-rate") {
    ok = ReadTomlReal(path, node, key, &settings->commissionRate, error);
  } else if (key == "close-today-commission-per-lot") {
    ok = ReadTomlReal(path, node, key, &settings->closeTodayCommissionPerLot, error);
  } else if (key == "close-today-commission-rate") {
    ok = ReadTomlReal(path, node, key, &settings->closeTodayCommissionRate, error);
  } else if (key == "warm-up") {
    std::int32_t warmUp = 0;
    const std::optional<std::int64_t> bars = node.value_exact<std::int64_t>();
    const std::optional<std::string> text = node.value_exact<std::string>();
    // Either a TOML integer or a string will do: 200, "200" and "auto" are all read. A negative
    // integer is refused here, so the value that stands for auto is reached through the string
    // alone if it is negative.
    const bool read = bars ? *bars >= 0 && *bars <= std::numeric_limits<std::int32_t>::max()
                           : text && ParseWarmUp(*text, &warmUp);
    if (!read) {
      *error = TomlWhere(path, node.source()) + "warm-up must be \"auto\" or a whole number of bars";
      return KeyRead::kFailed;
    }
    settings->warmUp = bars ? static_cast<std::int32_t>(*bars) : warmUp;
  } else if (key == "capital") {
    ok = ReadTomlReal(path, node, key, &settings->capital, error);
  } else if (key == "max-units-per-chart") {
    ok = ReadTomlInteger(path, node, key, &settings->maxUnitsPerChart, error);
  } else if (key == "max-units-total") {
    ok = ReadTomlInteger(path, node, key, &settings->maxUnitsTotal, error);
  } else {
    return KeyRead::kUnknown;
  }
  return ok ? KeyRead::kRead : KeyRead::kFailed;
}

// Merges field by field, with `later` taking precedence, so call it from the weakest source to the
// strongest. A new field needs its own line here, or its override is silently lost.
void InstrumentSettings::OverrideWith(const InstrumentSettings& later) {
  Take(exchange, later.exchange);
  Take(minMove, later.minMove);
  Take(priceScale, later.priceScale);
  Take(contractUnit, later.contractUnit);
  Take(bigPointValue, later.bigPointValue);
  Take(marginRatio, later.marginRatio);
  Take(commissionPerLot, later.commissionPerLot);
  Take(commissionRate, later.commissionRate);
  Take(closeTodayCommissionPerLot, later.closeTodayCommissionPerLot);
  Take(closeTodayCommissionRate, later.closeTodayCommissionRate);
  Take(capital, later.capital);
  Take(maxUnitsPerChart, later.maxUnitsPerChart);
  Take(maxUnitsTotal, later.maxUnitsTotal);
  Take(warmUp, later.warmUp);
}

bool ParseWarmUp(std::string_view text, std::int32_t* warmUp) {
  if (text == "auto") {
    *warmUp = host::kWarmUpAuto;
    return true;
  }
  // Nine digits at most keep the sum within 32 bits: 999999999 fits, while ten digits might not.
  // Length is what counts, so leading zeros use up the limit too.
  if (text.empty() || text.size() > 9) return false;
  std::int32_t bars = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    bars = bars * 10 + (c - '0');
  }
  *warmUp = bars;
  return true;
}

// The setting keeps the name as it was given, and the lookup happens on each call. An unset
// exchange is looked up as an empty name. The string is built while value_or's temporary still
// lives, so a result that points into it can still be copied.
std::string InstrumentSettings::ExchangeName() const {
  return std::string(FullExchangeName(exchange.value_or("")));
}

bool ReadInstrumentFile(const std::string& path, InstrumentSettings* out, std::string* error) {
  // The parser reads a folder as an empty file.
  std::error_code ignored;
  // With the error_code overload a missing path does not throw; it counts as no folder and goes on
  // to the parser, which reports that it can't open the file.
  if (std::filesystem::is_directory(path, ignored)) {
    *error = path + ": it is a folder, not a file";
    return false;
  }
  toml::table table;
  try {
    table = toml::parse_file(path);
  } catch (const toml::parse_error& failure) {
    *error = TomlWhere(path, failure.source()) + std::string(failure.description());
    return false;
  }
  // Filled apart from `*out`, so a failure halfway leaves the caller's settings as they were. On
  // success `*out` is replaced whole rather than merged, and an empty file gives settings with
  // nothing set.
  InstrumentSettings settings;
  for (const auto& [name, node] : table) {
    const std::string_view key = name.str();
    const KeyRead read = ReadInstrumentKey(path, key, node, &settings, error);
    if (read == KeyRead::kFailed) return false;
    // An unknown key is an error rather than being skipped, so a misspelt "min-mvoe" can't quietly
    // leave the default in force. The list in the message has to be kept in step with
    // ReadInstrumentKey.
    if (read == KeyRead::kUnknown) {
      *error = TomlWhere(path, node.source()) + "unknown key '" + std::string(key) +
               "' (known: exchange, min-move, price-scale, contract-unit, big-point-value, "
               "margin-ratio, commission-per-lot, commission-rate, close-today-commission-per-lot, "
               "close-today-commission-rate, capital, max-units-per-chart, max-units-total, "
               "warm-up)";
      return false;
    }
  }
  *out = std::move(settings);
  return true;
}

// All the range checks come before the first write, so a value out of range leaves `config`
// untouched. The message names the key but no file, since the settings may have been merged from
// several sources.
bool ApplyInstrumentSettings(const InstrumentSettings& settings, host::HostConfig* config,
                             std::string* error) {
  host::InstrumentSpec& instrument = config->instrument;
  // Both helpers let an unset value through. isfinite is needed because infinity would pass a
  // plain comparison with the floor.
  auto above = [](const std::optional<double>& v, double floor) {
    return !v || (std::isfinite(*v) && *v > floor);
  };
  auto atLeast = [](const std::optional<double>& v, double floor) {
    return !v || (std::isfinite(*v) && *v >= floor);
  };
  // The chain stops at the first problem, so one is reported at a time.
  const char* problem = nullptr;
  if (settings.minMove && *settings.minMove < 1) {
    problem = "min-move must be at least 1";
  } else if (!above(settings.priceScale, 0)) {
    problem = "price-scale must be a number above 0";
  } else if (settings.contractUnit && *settings.contractUnit < 1) {
    problem = "contract-unit must be at least 1";
  } else if (!above(settings.bigPointValue, 0)) {
    problem = "big-point-value must be a number above 0";
  } else if (!atLeast(settings.marginRatio, 0)) {
    problem = "margin-ratio must be a number of at least 0";
  } else if (!atLeast(settings.commissionPerLot, 0)) {
    problem = "commission-per-lot must be a number of at least 0";
  } else if (!atLeast(settings.commissionRate, 0)) {
    problem = "commission-rate must be a number of at least 0";
  } else if (!atLeast(settings.closeTodayCommissionPerLot, 0)) {
    problem = "close-today-commission-per-lot must be a number of at least 0";
  } else if (!atLeast(settings.closeTodayCommissionRate, 0)) {
    problem = "close-today-commission-rate must be a number of at least 0";
  } else if (!above(settings.capital, 0)) {
    problem = "capital must be a number above 0";
  } else if (settings.maxUnitsPerChart && *settings.maxUnitsPerChart < 1) {
    problem = "max-units-per-chart must be at least 1";
  } else if (settings.maxUnitsTotal && *settings.maxUnitsTotal < 1) {
    // The auto value is let through by name, so that it is accepted even if it is a negative
    // number.
    problem = "max-units-total must be at least 1";
  } else if (settings.warmUp && *settings.warmUp < 0 && *settings.warmUp != host::kWarmUpAuto) {
    problem = "warm-up must be auto or a whole number of bars";
  }
  if (problem != nullptr) {
    *error = problem;
    return false;
  }
  // The config holds the exchange name in GBK, while the settings hold UTF-8. This is the one step
  // that can still fail, so it runs before the plain copies below.
  if (settings.exchange) {
    std::string why;
    if (!host::Utf8ToGbk(settings.ExchangeName(), &instrument.exchangeName, &why)) {
      *error = "exchange name: " + why;
      return false;
    }
  }
  // From here on nothing can fail. Each field that is unset keeps what the config already holds,
  // so defaults have to be in place before the call.
  if (settings.minMove) instrument.minMove = *settings.minMove;
  if (settings.priceScale) instrument.priceScale = *settings.priceScale;
  if (settings.contractUnit) instrument.contractUnit = *settings.contractUnit;
  if (settings.bigPointValue) instrument.bigPointValue = *settings.bigPointValue;
  if (settings.marginRatio) instrument.marginRatio = *settings.marginRatio;
  if (settings.commissionPerLot) instrument.commissionPerLot = *settings.commissionPerLot;
  if (settings.commissionRate) instrument.commissionRate = *settings.commissionRate;
  if (settings.closeTodayCommissionPerLot) {
    instrument.closeTodayCommissionPerLot = *settings.closeTodayCommissionPerLot;
  }
  if (settings.closeTodayCommissionRate) {
    instrument.closeTodayCommissionRate = *settings.closeTodayCommissionRate;
  }
  // Capital, the unit limits and the warm-up belong to the run as a whole and go to `config`
  // itself, not to its instrument.
  if (settings.capital) config->initialCapital = *settings.capital;
  if (settings.maxUnitsPerChart) config->maxUnitsPerChart = *settings.maxUnitsPerChart;
  if (settings.maxUnitsTotal) config->maxUnitsTotal = *settings.maxUnitsTotal;
  if (settings.warmUp) config->warmUp = *settings.warmUp;
  return true;
}

}  // namespace brindlemoxie::app

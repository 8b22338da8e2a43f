#include "app/data/instrument_file.h"

#include <toml++/toml.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>

namespace brindlemoxie::app {
namespace {

template <typename T>
void Take(std::optional<T>& mine, const std::optional<T>& later) {
  if (later) mine = later;
}

std::string Where(const std::string& path, const toml::source_region& region) {
  if (region.begin.line == 0) return path + ": ";
  return path + ":" + std::to_string(region.begin.line) + ": ";
}

bool ReadInteger(const std::string& path, const toml::node& node, std::string_view key,
                 std::optional<std::int32_t>* out, std::string* error) {
  const auto value = node.value_exact<std::int64_t>();
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    *error = Where(path, node.source()) + std::string(key) + " must be a whole number";
    return false;
  }
  *out = static_cast<std::int32_t>(*value);
  return true;
}

bool ReadReal(const std::string& path, const toml::node& node, std::string_view key,
              std::optional<double>* out, std::string* error) {
  if (node.is_integer()) {
    *out = static_cast<double>(*node.value_exact<std::int64_t>());
    return true;
  }
  if (!node.is_floating_point()) {
    *error = Where(path, node.source()) + std::string(key) + " must be a number";
    return false;
  }
  *out = *node.value_exact<double>();
  return true;
}

}  // namespace

void InstrumentSettings::OverrideWith(const InstrumentSettings& later) {
  Take(exchange, later.exchange);
  Take(minMove, later.minMove);
  Take(priceScale, later.priceScale);
  Take(contractUnit, later.contractUnit);
  Take(bigPointValue, later.bigPointValue);
  Take(marginRatio, later.marginRatio);
  Take(commissionPerLot, later.commissionPerLot);
  Take(commissionRate, later.commissionRate);
  Take(capital, later.capital);
}

bool ReadInstrumentFile(const std::string& path, InstrumentSettings* out, std::string* error) {
  // The parser reads a folder as an empty file.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    *error = path + ": it is a folder, not a file";
    return false;
  }
  toml::table table;
  try {
    table = toml::parse_file(path);
  } catch (const toml::parse_error& failure) {
    *error = Where(path, failure.source()) + std::string(failure.description());
    return false;
  }
  InstrumentSettings settings;
  for (const auto& [name, node] : table) {
    const std::string_view key = name.str();
    bool ok = true;
    if (key == "exchange") {
      if (!node.is_string()) {
        *error = Where(path, node.source()) + "exchange must be a string";
        return false;
      }
      settings.exchange = *node.value_exact<std::string>();
    } else if (key == "min-move") {
      ok = ReadInteger(path, node, key, &settings.minMove, error);
    } else if (key == "price-scale") {
      ok = ReadReal(path, node, key, &settings.priceScale, error);
    } else if (key == "contract-unit") {
      ok = ReadInteger(path, node, key, &settings.contractUnit, error);
    } else if (key == "big-point-value") {
      ok = ReadReal(path, node, key, &settings.bigPointValue, error);
    } else if (key == "margin-ratio") {
      ok = ReadReal(path, node, key, &settings.marginRatio, error);
    } else if (key == "commission-per-lot") {
      ok = ReadReal(path, node, key, &settings.commissionPerLot, error);
    } else if (key == "commission-rate") {
      ok = ReadReal(path, node, key, &settings.commissionRate, error);
    } else if (key == "capital") {
      ok = ReadReal(path, node, key, &settings.capital, error);
    } else {
      *error = Where(path, node.source()) + "unknown key '" + std::string(key) +
               "' (known: exchange, min-move, price-scale, contract-unit, big-point-value, "
               "margin-ratio, commission-per-lot, commission-rate, capital)";
      return false;
    }
    if (!ok) return false;
  }
  *out = std::move(settings);
  return true;
}

bool ApplyInstrumentSettings(const InstrumentSettings& settings, host::HostConfig* config,
                             std::string* error) {
  host::InstrumentSpec& instrument = config->instrument;
  auto above = [](const std::optional<double>& v, double floor) {
    return !v || (std::isfinite(*v) && *v > floor);
  };
  auto atLeast = [](const std::optional<double>& v, double floor) {
    return !v || (std::isfinite(*v) && *v >= floor);
  };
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
  } else if (!above(settings.capital, 0)) {
    problem = "capital must be a number above 0";
  }
  if (problem != nullptr) {
    *error = problem;
    return false;
  }
  if (settings.exchange) {
    std::string why;
    if (!host::Utf8ToGbk(*settings.exchange, &instrument.exchangeName, &why)) {
      *error = "exchange name: " + why;
      return false;
    }
  }
  if (settings.minMove) instrument.minMove = *settings.minMove;
  if (settings.priceScale) instrument.priceScale = *settings.priceScale;
  if (settings.contractUnit) instrument.contractUnit = *settings.contractUnit;
  if (settings.bigPointValue) instrument.bigPointValue = *settings.bigPointValue;
  if (settings.marginRatio) instrument.marginRatio = *settings.marginRatio;
  if (settings.commissionPerLot) instrument.commissionPerLot = *settings.commissionPerLot;
  if (settings.commissionRate) instrument.commissionRate = *settings.commissionRate;
  if (settings.capital) config->initialCapital = *settings.capital;
  return true;
}

}  // namespace brindlemoxie::app

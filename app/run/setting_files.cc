#include "app/run/setting_files.h"

#include <filesystem>
#include <limits>

namespace brindlemoxie::app {

std::string TomlWhere(const std::string& path, const toml::source_region& region) {
  if (region.begin.line == 0) return path + ": ";
  return path + ":" + std::to_string(region.begin.line) + ": ";
}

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
  if (node.is_integer()) {
    *out = static_cast<double>(*node.value_exact<std::int64_t>());
    return true;
  }
  if (!node.is_floating_point()) {
    *error = TomlWhere(path, node.source()) + std::string(key) + " must be a number";
    return false;
  }
  *out = *node.value_exact<double>();
  return true;
}

bool ReadSettingValue(const std::string& path, const Setting& setting, const toml::node& node,
                      SettingValue* value, std::string* error) {
  const std::string key(setting.key);
  switch (setting.kind) {
    case SettingKind::kInteger: {
      std::optional<std::int32_t> number;
      if (!ReadTomlInteger(path, node, key, &number, error)) return false;
      *value = *number;
      return true;
    }
    case SettingKind::kNumber: {
      std::optional<double> number;
      if (!ReadTomlReal(path, node, key, &number, error)) return false;
      *value = *number;
      return true;
    }
    case SettingKind::kSwitch:
      if (node.is_boolean()) {
        *value = std::string(*node.value_exact<bool>() ? "on" : "off");
        return true;
      }
      if (!node.is_string()) {
        *error = TomlWhere(path, node.source()) + key + " must be on or off";
        return false;
      }
      break;
    case SettingKind::kCode:
      if (node.is_integer()) {
        *value = std::to_string(*node.value_exact<std::int64_t>());
        return true;
      }
      break;
    default:
      break;
  }
  if (!node.is_string()) {
    *error = TomlWhere(path, node.source()) + key + " must be a string";
    return false;
  }
  *value = *node.value_exact<std::string>();
  return true;
}

bool ReadInstrumentFile(const std::string& path, SettingValues* out, std::string* error) {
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
    *error = TomlWhere(path, failure.source()) + std::string(failure.description());
    return false;
  }
  SettingValues values;
  for (const auto& [name, node] : table) {
    const std::string_view key = name.str();
    const Setting* setting = FindSetting(key, kInstrumentFile);
    if (setting == nullptr) {
      *error = TomlWhere(path, node.source()) + "unknown key '" + std::string(key) +
               "' (known: " + KeysOf(kInstrumentFile) + ")";
      return false;
    }
    SettingValue value;
    if (!ReadSettingValue(path, *setting, node, &value, error)) return false;
    values.Set(*setting, std::move(value));
  }
  *out = std::move(values);
  return true;
}

}  // namespace brindlemoxie::app

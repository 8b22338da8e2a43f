/*
 * Turns TOML nodes into setting values, in the form that the settings' apply functions take.
 * ReadInstrumentFile looks up each top-level key and passes its node to ReadSettingValue, which
 * goes by the setting's kind. Ranges are not checked here.
 */
#include "app/run/setting_files.h"

namespace brindlemoxie::app {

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
      // A TOML true becomes "on", the text that ParseOnOff takes; a string goes on to the common
      // reading below.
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
      // A bare 3 becomes "3", so codes reach the parser as text whether quoted or not.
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
  toml::table table;
  if (!ParseTomlFile(path, &table, error)) return false;
  // Filled apart from `out`, which stays untouched when a later key fails.
  SettingValues values;
  for (const auto& [name, node] : table) {
    const std::string_view key = name.str();
    // A key known elsewhere but not taken here, such as chunk, is refused as unknown too.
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

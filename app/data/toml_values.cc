/*
 * Turns TOML files and single nodes into checked values, with every refusal written as a message
 * that begins with the file's path. ParseTomlFile yields the table first; the two readers then
 * take nodes of it and set `out` only when they return true.
 */
#include "app/data/toml_values.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include "app/base/platform.h"

namespace brindlemoxie::app {

bool ParseTomlFile(const std::string& path, toml::table* table, std::string* error) {
  std::error_code ignored;
  // When the path cannot be examined this counts as not a folder, so the parser gets to report the
  // failure.
  if (std::filesystem::is_directory(Utf8Path(path), ignored)) {
    *error = path + ": it is a folder, not a file";
    return false;
  }
  try {
    *table = toml::parse_file(path);
  } catch (const toml::parse_error& failure) {
    *error = TomlWhere(path, failure.source()) + std::string(failure.description());
    return false;
  }
  return true;
}

std::string TomlWhere(const std::string& path, const toml::source_region& region) {
  // Lines count from 1, so 0 marks a node without a position.
  if (region.begin.line == 0) return path + ": ";
  return path + ":" + std::to_string(region.begin.line) + ": ";
}

bool ReadTomlInteger(const std::string& path, const toml::node& node, std::string_view key,
                     std::optional<std::int32_t>* out, std::string* error) {
  // Without conversion, 3.0 is refused; the range is checked before the narrowing cast, so
  // 2147483648 is refused too.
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

}  // namespace brindlemoxie::app

// Values of TOML files as the files of settings read them, with messages that name the file and
// the line: "path:line: ...".
#ifndef BRINDLEMOXIE_APP_DATA_TOML_VALUES_H_
#define BRINDLEMOXIE_APP_DATA_TOML_VALUES_H_

#include <toml++/toml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brindlemoxie::app {

// Parses the TOML file at `path` into `table`. On failure returns false with "path:line: ..."
// in `error`; a folder is refused (the parser reads one as an empty file).
bool ParseTomlFile(const std::string& path, toml::table* table, std::string* error);

// "path:line: " for a node of the file at `path`, "path: " when the line is not known.
std::string TomlWhere(const std::string& path, const toml::source_region& region);

bool ReadTomlInteger(const std::string& path, const toml::node& node, std::string_view key,
                     std::optional<std::int32_t>* out, std::string* error);
bool ReadTomlReal(const std::string& path, const toml::node& node, std::string_view key,
                  std::optional<double>* out, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_TOML_VALUES_H_

// The keys of an instrument file one at a time, for the files that hold them among their own
// keys (a portfolio's charts). Messages read "path:line: ...".
#ifndef BRINDLEMOXIE_APP_DATA_INSTRUMENT_KEYS_H_
#define BRINDLEMOXIE_APP_DATA_INSTRUMENT_KEYS_H_

#include <toml++/toml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/data/instrument_file.h"

namespace brindlemoxie::app {

// "path:line: " for a node of the file at `path`, "path: " when the line is not known.
std::string TomlWhere(const std::string& path, const toml::source_region& region);

bool ReadTomlInteger(const std::string& path, const toml::node& node, std::string_view key,
                     std::optional<std::int32_t>* out, std::string* error);
bool ReadTomlReal(const std::string& path, const toml::node& node, std::string_view key,
                  std::optional<double>* out, std::string* error);

enum class KeyRead { kRead, kUnknown, kFailed };

// Reads `node` into `settings` when `key` is one of an instrument file's keys.
KeyRead ReadInstrumentKey(const std::string& path, std::string_view key, const toml::node& node,
                          InstrumentSettings* settings, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_INSTRUMENT_KEYS_H_

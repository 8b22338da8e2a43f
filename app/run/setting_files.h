// Settings from TOML files: an instrument file, whose top-level keys are the options of the
// instrument's settings without their dashes, and the pieces that a portfolio file's reader
// shares with it. Messages read "path:line: ...".
#ifndef BRINDLEMOXIE_APP_RUN_SETTING_FILES_H_
#define BRINDLEMOXIE_APP_RUN_SETTING_FILES_H_

#include <toml++/toml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/data/toml_values.h"
#include "app/run/settings.h"

namespace brindlemoxie::app {

// Reads `node` as a value of `setting`, as its kind is written in a file. On failure returns
// false and says why at the node's line.
bool ReadSettingValue(const std::string& path, const Setting& setting, const toml::node& node,
                      SettingValue* value, std::string* error);

// Reads an instrument file: the keys of the settings an instrument file takes. Unknown keys
// and values of the wrong type are errors; the values are checked when they are applied. On
// failure returns false and says why in `error`.
bool ReadInstrumentFile(const std::string& path, SettingValues* out, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_SETTING_FILES_H_

// Readers for the option values of the brindlemoxie command. Each returns false on text it
// cannot read and leaves its result alone then.
#ifndef BRINDLEMOXIE_APP_OPTIONS_H_
#define BRINDLEMOXIE_APP_OPTIONS_H_

#include <cstdint>
#include <string_view>

#include "hostlib/host.h"

namespace brindlemoxie::app {

// "YYYY-MM-DD" as YYYYMMDD.
bool ParseIsoDate(std::string_view text, std::int32_t* yyyymmdd);

// "wall", "bar" or a fixed moment "YYYY-MM-DD HH:MM:SS"; sets the clock fields of `config`.
bool ParseClock(std::string_view text, host::HostConfig* config);

// "immediate" or "checkout".
bool ParseFillMode(std::string_view text, host::FillMode* fill);

// "on" or "off".
bool ParseOnOff(std::string_view text, bool* on);

// "true" or "false".
bool ParseTrueFalse(std::string_view text, bool* value);

// A code 0 to 6 or its name: tick, second, minute, day, week, month, year.
bool ParseBarType(std::string_view text, std::int32_t* code);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_OPTIONS_H_

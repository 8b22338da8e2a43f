// Any text given as an option value of run or sweep: it is refused with a message or read
// into a setting within its bounds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/run/settings.h"

namespace {

// Aborts rather than using assert, so a broken expectation stops the fuzzer in builds with NDEBUG
// too.
void Check(bool holds) {
  if (!holds) std::abort();
}

// Splits the number by decimal places: 20240131 gives month 1 and day 31. The day is held to 31
// whatever the month, and 0 or a negative number fails because its month comes out below 1.
bool ValidDate(std::int32_t yyyymmdd) {
  const std::int32_t month = yyyymmdd / 100 % 100;
  const std::int32_t day = yyyymmdd % 100;
  return yyyymmdd / 10000 <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace app = brindlemoxie::app;
  namespace host = brindlemoxie::host;
  FuzzedDataProvider in(data, size);

  app::HostOptionValues values;
  values.clock = in.ConsumeRandomLengthString(40);
  values.fill = in.ConsumeRandomLengthString(20);
  values.marginCheck = in.ConsumeRandomLengthString(10);
  if (in.ConsumeBool()) values.slippage = in.ConsumeIntegral<std::int32_t>();
  if (in.ConsumeBool()) values.chunk = in.ConsumeIntegral<std::int32_t>();
  if (in.ConsumeBool()) values.barType = in.ConsumeRandomLengthString(20);
  // Takes all that is left, so it has to come after every other draw from the provider.
  const std::string single = in.ConsumeRemainingBytesAsString();

  app::HostSettings settings;
  std::string error;
  if (app::ApplyHostOptions(values, &settings, &error)) {
    Check(settings.host.slippageTicks >= 0 && settings.chunk >= 0);
    Check(!settings.barType || (*settings.barType >= 0 && *settings.barType <= 6));
    // Date and time are checked for the fixed clock alone; the default date of 0 would fail
    // ValidDate.
    if (settings.host.clock == host::ClockMode::kFixed) {
      Check(ValidDate(settings.host.fixedDate));
      Check(settings.host.fixedTime >= 0 && settings.host.fixedTime <= 235959);
    }
  } else {
    // rfind with position 0 is a prefix test: a refusal has to open with the option's dashes.
    Check(error.rfind("--", 0) == 0);
  }

  std::int32_t date = 0;
  if (app::ParseIsoDate(single, &date)) Check(ValidDate(date));
  // Starts out of range, so a parser that returns true without writing a code is caught.
  std::int32_t code = -1;
  if (app::ParseBarType(single, &code)) Check(code >= 0 && code <= 6);
  bool flag = false;
  // The answers are ignored; these two calls only have to return without crashing.
  app::ParseOnOff(single, &flag);
  app::ParseTrueFalse(single, &flag);
  return 0;
}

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

  // Every host setting given or not, as the command line gives it.
  app::SettingValues values;
  for (const app::Setting& setting : app::Settings()) {
    if (setting.group != app::SettingGroup::kHost || !in.ConsumeBool()) continue;
    if (setting.kind == app::SettingKind::kInteger) {
      values.Set(setting, in.ConsumeIntegral<std::int32_t>());
    } else {
      values.Set(setting, in.ConsumeRandomLengthString(40));
    }
  }
  const std::string single = in.ConsumeRemainingBytesAsString();

  app::RunSetup setup;
  const app::Status applied = app::ApplySettings(values, app::SettingGroup::kHost, &setup);
  if (applied.ok()) {
    Check(setup.host.slippageTicks >= 0 && setup.chunk >= 0);
    Check(!setup.barType || (*setup.barType >= 0 && *setup.barType <= 6));
    if (setup.host.clock == host::ClockMode::kFixed) {
      Check(ValidDate(setup.host.fixedDate));
      Check(setup.host.fixedTime >= 0 && setup.host.fixedTime <= 235959);
    }
  } else {
    Check(applied.kind() == app::StatusKind::kBadUsage && applied.message().rfind("--", 0) == 0);
  }

  std::int32_t date = 0;
  if (app::ParseIsoDate(single, &date)) Check(ValidDate(date));
  std::int32_t code = -1;
  if (app::ParseBarType(single, &code)) Check(code >= 0 && code <= 6);
  bool flag = false;
  app::ParseOnOff(single, &flag);
  app::ParseTrueFalse(single, &flag);
  return 0;
}

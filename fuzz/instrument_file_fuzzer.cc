// Any instrument file: it is read or refused with a message, and each setting read is either
// applied to a run's setup or refused with a message.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/run/setting_files.h"
#include "app/run/settings.h"

namespace {

std::string FilePath() {
  static const std::string path = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "instrument-fuzz-XXXXXX").string();
    const char* dir = mkdtemp(pattern.data());
    if (dir == nullptr) std::abort();
    return std::string(dir) + "/instrument.toml";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = FilePath();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  namespace app = brindlemoxie::app;
  app::SettingValues values;
  std::string error;
  if (!app::ReadInstrumentFile(path, &values, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  app::RunSetup setup;
  for (const app::Setting& setting : app::Settings()) {
    const app::SettingValue* value = values.Find(setting);
    if (value == nullptr) continue;
    if ((setting.places & app::kInstrumentFile) == 0) std::abort();
    app::ApplySetting(setting, *value, app::SettingNaming::kFileKey, &setup);
  }
  return 0;
}

// Any instrument file: it is read or refused with a message, and what is read is either
// applied to a host's settings or refused with a message.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/data/instrument_file.h"
#include "hostlib/host.h"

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
  brindlemoxie::app::InstrumentSettings settings;
  std::string error;
  if (!brindlemoxie::app::ReadInstrumentFile(path, &settings, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  brindlemoxie::host::HostConfig config;
  error.clear();
  if (!brindlemoxie::app::ApplyInstrumentSettings(settings, &config, &error) && error.empty()) {
    std::abort();
  }
  return 0;
}

// What the command's benchmarks share: a scratch folder and a file of generated bars, written
// as `brindlemoxie generate` writes it.
#ifndef BRINDLEMOXIE_BENCH_BENCH_DATA_H_
#define BRINDLEMOXIE_BENCH_BENCH_DATA_H_

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/data/generate.h"
#include "hostlib/host.h"

namespace brindlemoxie::bench {

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brindlemoxie-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The CSV text of `bars` one-minute bars, the same for the same count and seed.
inline std::string MinuteBarsCsv(std::int64_t bars, std::uint64_t seed = 1) {
  app::GenerateSettings settings;
  settings.bars = bars;
  settings.seed = seed;
  settings.period = app::BarPeriod::kOneMinute;
  app::BarGenerator generator(settings);
  std::string text(app::kBarCsvHeader);
  text.reserve(static_cast<std::size_t>(bars) * 64);
  for (std::int64_t i = 0; i < bars; ++i) {
    app::AppendBarRow(text, generator.Next(), generator.decimals());
  }
  return text;
}

inline void WriteMinuteBars(const std::string& path, std::int64_t bars, std::uint64_t seed = 1) {
  std::ofstream(path, std::ios::binary) << MinuteBarsCsv(bars, seed);
}

// Outside every session-opening window, so that runs repeat exactly.
inline host::HostConfig QuietClock(host::HostConfig config) {
  config.clock = host::ClockMode::kFixed;
  config.fixedDate = 20000101;
  config.fixedTime = 233000;
  return config;
}

}  // namespace brindlemoxie::bench

#endif  // BRINDLEMOXIE_BENCH_BENCH_DATA_H_

#include "app/data/bar_import.h"

#include <string>
#include <utility>
#include <vector>

#include "app/base/background_release.h"
#include "app/base/platform.h"
#include "app/data/bar_parser.h"
#include "app/data/resample.h"
#include "app/data/sessions.h"
#include "app/data/time_zone.h"
#include "app/data/trading_day.h"

namespace brindlemoxie::app {
namespace {

// The whole file, in memory.
class FileText {
 public:
  bool Load(const std::string& path, std::string* error) {
    std::string why;
    if (bytes_.Load(path, &why)) return true;
    if (error != nullptr) *error = path + ": cannot read: " + why;
    return false;
  }

  std::string_view text() const { return bytes_.text(); }

 private:
  FileBytes bytes_;
};

}  // namespace

bool ReadBarsFromText(std::string_view text, std::string_view name, const ImportOptions& options,
                      ImportedBars* out, std::string* error, unsigned pieces) {
  out->bars = {};
  out->tradingDays = {};
  if (!CheckImportOptions(options, error)) return false;
  ReadSettings settings;
  TimeZone zone;
  if (!options.dateFormat.empty()) DateFormat::Parse(options.dateFormat, &settings.format, error);
  if (!options.timeZone.empty()) {
    TimeZone::Find(options.timeZone, &zone, error);
    settings.zone = &zone;
    settings.zoneName = options.timeZone;
  }
  settings.price = options.price;
  Parser parser(name, error, settings);
  if (!parser.Parse(text, out, pieces)) {
    out->bars = {};
    return false;
  }
  out->ticks = parser.ticks();

  SessionPlan plan{};
  const bool known = SessionPlanOf(options.exchangeName, &plan);
  const std::int32_t nightStart =
      known && options.tradingDay == TradingDayRule::kExchange ? NightSessionStart(plan) : -1;
  if (nightStart >= 0 && HasTimeOfDay(out->bars))
    out->tradingDays = TradingDays(out->bars, nightStart);
  if (options.resample.empty()) return true;

  ResampleSettings resample;
  ParseResamplePeriod(options.resample, &resample.period, error);
  resample.stamp = options.stamp;
  if (known) resample.sessions = SessionsOf(plan);
  resample.ticks = out->ticks;
  std::vector<BarRecord> bars;
  if (!ResampleBars(out->bars, out->tradingDays, resample, name, &bars, &out->notes, error)) {
    out->bars = {};
    out->tradingDays = {};
    return false;
  }
  out->bars = std::move(bars);
  out->ticks = false;
  out->tradingDays = {};
  if (nightStart >= 0 && HasTimeOfDay(out->bars))
    out->tradingDays = TradingDays(out->bars, nightStart);
  return true;
}

bool ParseBars(std::string_view text, std::string_view name, ImportedBars* out, std::string* error,
               unsigned pieces) {
  return ReadBarsFromText(text, name, ImportOptions{}, out, error, pieces);
}

bool ReadBars(const std::string& path, const ImportOptions& options, ImportedBars* out,
              std::string* error) {
  FileText file;
  if (!file.Load(path, error)) return false;
  const bool read = ReadBarsFromText(file.text(), path, options, out, error);
  out->fileRelease = ReleaseInBackground(std::move(file));
  return read;
}

bool ImportBars(const std::string& path, ImportedBars* out, std::string* error) {
  return ReadBars(path, ImportOptions{}, out, error);
}

std::int32_t BarTypeOf(const ImportedBars& imported) {
  return imported.ticks && HasTimeOfDay(imported.bars) ? 0 : InferBarType(imported.bars);
}

}  // namespace brindlemoxie::app

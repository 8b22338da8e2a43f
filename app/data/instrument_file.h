// Instrument and account settings, as the command line or a TOML file gives them.
#ifndef BRINDLEMOXIE_APP_DATA_INSTRUMENT_FILE_H_
#define BRINDLEMOXIE_APP_DATA_INSTRUMENT_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hostlib/host.h"

namespace brindlemoxie::app {

// Each setting left empty keeps the value it had before.
struct InstrumentSettings {
  std::optional<std::string> exchange;  // UTF-8
  std::optional<std::int32_t> minMove;
  std::optional<double> priceScale;
  std::optional<std::int32_t> contractUnit;
  std::optional<double> bigPointValue;
  std::optional<double> marginRatio;
  std::optional<double> commissionPerLot;
  std::optional<double> commissionRate;
  std::optional<double> closeTodayCommissionPerLot;
  std::optional<double> closeTodayCommissionRate;
  std::optional<double> capital;
  std::optional<std::int32_t> maxUnitsPerChart;
  std::optional<std::int32_t> maxUnitsTotal;
  std::optional<std::int32_t> warmUp;  // host::kWarmUpAuto for "auto"

  // The settings of `later` where it has them, this one's elsewhere.
  void OverrideWith(const InstrumentSettings& later);
  // The exchange's full name in UTF-8, a short name read as the one it stands for; empty
  // without an exchange.
  std::string ExchangeName() const;
};

// "auto" or a whole number of bars, at least 0, as the warm-up; host::kWarmUpAuto for auto.
bool ParseWarmUp(std::string_view text, std::int32_t* warmUp);

// Reads a TOML file whose top-level keys are the command's option names without their dashes
// in front: exchange, min-move, price-scale, contract-unit, big-point-value, margin-ratio,
// commission-per-lot, commission-rate, close-today-commission-per-lot,
// close-today-commission-rate, capital, max-units-per-chart, max-units-total, warm-up. Unknown
// keys and values of the wrong type are errors. On failure returns false and says why in
// `error`.
bool ReadInstrumentFile(const std::string& path, InstrumentSettings* out, std::string* error);

// Checks the settings and puts them into `config`, converting the exchange name to GBK.
// On failure returns false and says why in `error`.
bool ApplyInstrumentSettings(const InstrumentSettings& settings, host::HostConfig* config,
                             std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_INSTRUMENT_FILE_H_

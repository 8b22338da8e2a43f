// Synthetic bars for trying the system out: trends up and down and sideways stretches, quiet
// and wild ones, inside an exchange's trading sessions on weekdays.
//
// The same settings give the same bars on every run: the generator draws from std::mt19937_64,
// whose sequence the language fixes, through distributions of its own.
#ifndef BRINDLEMOXIE_APP_DATA_GENERATE_H_
#define BRINDLEMOXIE_APP_DATA_GENERATE_H_

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/data/sessions.h"

namespace brindlemoxie::app {

enum class BarPeriod { kOneMinute, kFiveMinutes, kDay };

struct GenerateSettings {
  std::int64_t bars = 20000;
  std::uint64_t seed = 1;
  BarPeriod period = BarPeriod::kFiveMinutes;
  std::int32_t startDate = 20240102;  // YYYYMMDD; a weekend moves on to the Monday
  SessionPlan sessions = SessionPlan::kCommodity;
  std::int32_t minMove = 1;  // price step = minMove * priceScale
  double priceScale = 0.01;
  double startPrice = 3000;
  double volatility = 1;  // times the period's usual size of move
};

// Checks the settings; on failure returns false and says why.
bool CheckGenerateSettings(const GenerateSettings& settings, std::string* error);

// Bars one after the other. Each bar is stamped with its start (the 09:00 bar covers 09:00 to
// 09:05 in five-minute bars); daily bars have no time. Prices are whole price steps, and open
// and close lie within [low, high].
// REQUIRES: CheckGenerateSettings accepts the settings.
class BarGenerator {
 public:
  explicit BarGenerator(const GenerateSettings& settings);

  BarRecord Next();

  // The decimals a price needs at this price step.
  std::int32_t decimals() const { return decimals_; }

 private:
  double Uniform();  // in [0, 1)
  double Normal();
  void NewRegime();
  // Moves the clock to the next bar; returns true when the bar opens a session.
  bool AdvanceClock();
  std::int64_t ToUnits(double price) const;
  double FromUnits(std::int64_t units) const;

  GenerateSettings settings_;
  std::mt19937_64 random_;
  std::vector<TradingSession> sessions_;
  std::int32_t minutesPerBar_ = 0;  // 0 for daily bars
  std::int32_t decimals_ = 0;
  std::int64_t unitsPerStep_ = 1;  // the price step in units of 10^-decimals
  double unitsPerPrice_ = 1;

  std::int64_t day_ = 0;  // day number of the current bar's date
  std::size_t session_ = 0;
  std::int32_t minute_ = -1;  // start of the current bar, minutes after midnight
  bool started_ = false;

  double logPrice_ = 0;
  double logStart_ = 0;
  double sigma_ = 0;       // typical log move of one bar in normal times
  double drift_ = 0;       // of the current regime, per bar
  double volatility_ = 1;  // of the current regime, times sigma_
  std::int64_t regimeLeft_ = 0;
  double openInterest_ = 100000;
};

std::vector<BarRecord> GenerateBars(const GenerateSettings& settings);

// A product's contracts for trying chains: one a delivery month of the year's delivery months,
// each listed `listedMonths` before its month and traded to its last trading day there. Prices
// are one market's (the bars `bars` makes) times a basis that grows with the time to delivery
// and drifts between contango and backwardation, so that each roll shows a gap of a few
// percent. A contract's open interest is small while it is far, rises as traders move into it
// around its predecessor's last weeks, peaks, and hands over to the next contract in its own;
// its volume follows its open interest.
struct ChainGenerateSettings {
  GenerateSettings bars;     // the market's; its `bars` is unused
  std::int64_t days = 2600;  // weekdays of bars, from bars.startDate
  std::string product = "rb";
  std::vector<std::int32_t> months = {1, 5, 10};  // delivery months, rising
  std::int32_t listedMonths = 12;
  std::int32_t lastTradingDay = 15;  // of the delivery month; a weekend moves it to the Friday
};

struct GeneratedContract {
  std::string name;             // product and YYMM: "rb2405"
  std::int32_t lastDay = 0;     // its last trading day, YYYYMMDD
  std::vector<BarRecord> bars;  // the trading days of its life inside the span
};

// Checks the settings; on failure returns false and says why.
bool CheckChainGenerateSettings(const ChainGenerateSettings& settings, std::string* error);

// Makes the contracts that trade inside the span and hands each to `take` once it is complete,
// by last trading day: only the contracts trading at once are held in memory.
// REQUIRES: CheckChainGenerateSettings accepts the settings.
void GenerateChain(const ChainGenerateSettings& settings,
                   const std::function<void(GeneratedContract)>& take);

// One CSV row Date,Time,Open,High,Low,Close,Volume,OpenInterest with its line end; prices with
// `decimals` decimals.
void AppendBarRow(std::string& out, const BarRecord& bar, std::int32_t decimals);

inline constexpr std::string_view kBarCsvHeader =
    "Date,Time,Open,High,Low,Close,Volume,OpenInterest\n";

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_GENERATE_H_

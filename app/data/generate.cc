/*
 * Makes synthetic price bars from a seeded random walk in the logarithm of the price, and writes
 * bars as comma-separated rows. Settings should pass CheckGenerateSettings first, because the
 * generator's constructor doesn't check them. Each call of Next moves the clock on, draws a new
 * regime of drift and volatility when the old one has run out, walks the price through the bar and
 * rounds it to whole price steps. Price, clock, regime and open interest carry over between calls,
 * so bars come out in time order and each depends on those before it.
 */
#include "app/data/generate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/base/text_format.h"
#include "app/data/calendar.h"

namespace brindlemoxie::app {
namespace {

// How one period behaves: the typical log move of a bar, the mean length of a regime in bars
// (long enough that a trend outruns a 20-bar channel many times over), the drift of a trend
// in units of that move, and the volume of a normal bar.
struct PeriodShape {
  double sigma;
  double meanRegimeBars;
  double minDrift;
  double maxDrift;
  double volume;
};

// The daily shape after the switch also serves any period value without a case of its own.
PeriodShape ShapeOf(BarPeriod period) {
  switch (period) {
    case BarPeriod::kOneMinute:
      return {0.0007, 1500, 0.03, 0.09, 300};
    case BarPeriod::kFiveMinutes:
      return {0.0016, 600, 0.04, 0.12, 1500};
    case BarPeriod::kDay:
      break;
  }
  return {0.013, 90, 0.08, 0.22, 40000};
}

std::int64_t PowerOfTen(std::int32_t exponent) {
  std::int64_t value = 1;
  for (std::int32_t i = 0; i < exponent; ++i) value *= 10;
  return value;
}

// Decimals that show every multiple of the step exactly, at most 8.
std::int32_t DecimalsOf(double step) {
  // A step of 0.25 gives 0.25, 2.5, then 25, so 2 decimals; the tolerance absorbs the binary error
  // of steps such as 0.1.
  for (std::int32_t d = 0; d < 8; ++d) {
    const double scaled = step * static_cast<double>(PowerOfTen(d));
    if (std::abs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled)) return d;
  }
  return 8;
}

void AppendUnits(std::string& out, std::int64_t units, std::int32_t decimals) {
  if (units < 0) {
    out.push_back('-');
    units = -units;
  }
  const std::int64_t scale = PowerOfTen(decimals);
  AppendInt(out, units / scale);
  if (decimals == 0) return;
  out.push_back('.');
  const std::string fraction = std::to_string(units % scale);
  // The zeros on the left keep the place value: 1205 units at 2 decimals leave a fraction of "5",
  // written as 12.05.
  out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0').append(fraction);
}

}  // namespace

// Reports only the first setting at fault and leaves the error untouched on success. The tests
// written as !(x > 0) also turn down NaN, which x <= 0 would let through.
bool CheckGenerateSettings(const GenerateSettings& settings, std::string* error) {
  if (settings.bars < 1) {
    *error = "--bars must be at least 1";
  } else if (settings.minMove < 1) {
    *error = "--min-move must be at least 1";
  } else if (!std::isfinite(settings.priceScale) || settings.priceScale <= 0) {
    *error = "--price-scale must be a number above 0";
  } else if (!(settings.startPrice > 0) || !std::isfinite(settings.startPrice)) {
    *error = "the start price must be above 0";
  } else if (!(settings.volatility > 0) || !std::isfinite(settings.volatility)) {
    *error = "the volatility must be above 0";
  } else {
    return true;
  }
  return false;
}

BarGenerator::BarGenerator(const GenerateSettings& settings)
    : settings_(settings), random_(settings.seed) {
  sessions_ = SessionsOf(settings.sessions);
  // Zero marks daily bars, which have no sessions or time of day; the other methods test for it.
  minutesPerBar_ = settings.period == BarPeriod::kOneMinute     ? 1
                   : settings.period == BarPeriod::kFiveMinutes ? 5
                                                                : 0;
  const double step = settings.minMove * settings.priceScale;
  decimals_ = DecimalsOf(step);
  unitsPerPrice_ = static_cast<double>(PowerOfTen(decimals_));
  // Prices are counted in units of the last decimal: a step of 0.25 has 100 units to the price and
  // 25 to the step. At least 1 keeps ToUnits from dividing by zero.
  unitsPerStep_ = std::max<std::int64_t>(std::llround(step * unitsPerPrice_), 1);
  sigma_ = ShapeOf(settings.period).sigma * settings.volatility;
  logStart_ = std::log(settings.startPrice);
  logPrice_ = logStart_;
  day_ = DayNumber(settings.startDate);
}

// Keeps the top 53 bits of a 64-bit draw, as many as a double holds exactly, so the result is at
// least 0 and below 1.
double BarGenerator::Uniform() { return static_cast<double>(random_() >> 11) * 0x1.0p-53; }

double BarGenerator::Normal() {
  // Box-Muller; 1 - u keeps the logarithm away from zero.
  const double u = 1.0 - Uniform();
  const double v = Uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

void BarGenerator::NewRegime() {
  const PeriodShape shape = ShapeOf(settings_.period);
  // Far from the start price, trends lean back towards it so that prices stay sensible.
  const double distance = logPrice_ - logStart_;
  double up = 0.35;
  double down = 0.35;
  if (distance > 0.6) {
    up = 0.1;
    down = 0.6;
  } else if (distance < -0.6) {
    up = 0.6;
    down = 0.1;
  }
  const double pick = Uniform();
  const double strength = shape.minDrift + (shape.maxDrift - shape.minDrift) * Uniform();
  // One pick chooses among rising, falling and flat; both pairs of odds leave 0.3 for flat. The
  // drift is per bar and scales with the base sigma, not with the regime's volatility.
  drift_ = pick < up ? strength * sigma_ : pick < up + down ? -strength * sigma_ : 0.0;

  const double mood = Uniform();
  volatility_ = mood < 0.3 ? 0.5 : mood < 0.75 ? 1.0 : 2.2;
  // The length is 0.5 to 1.5 times the mean, so 45 to 135 bars for the daily mean of 90.
  regimeLeft_ = std::max<std::int64_t>(std::llround(shape.meanRegimeBars * (0.5 + Uniform())), 20);
}

// Moves to the next bar's start and returns whether that bar opens a session, which is true for
// every daily bar. The first call only settles on the starting weekday. Weekends are skipped,
// holidays are not.
bool BarGenerator::AdvanceClock() {
  auto toWeekday = [this] {
    while (Weekday(DateOfDayNumber(day_)) >= 5) ++day_;
  };
  if (!started_) {
    started_ = true;
    toWeekday();
    session_ = 0;
    minute_ = minutesPerBar_ > 0 ? sessions_.front().start : 0;
    return true;
  }
  if (minutesPerBar_ == 0) {
    ++day_;
    toWeekday();
    return true;
  }
  minute_ += minutesPerBar_;
  // A bar must fit whole before the session's end: with 5-minute bars and an end at 690, the last
  // one starts at 685.
  if (minute_ + minutesPerBar_ <= sessions_[session_].end) return false;
  ++session_;
  if (session_ == sessions_.size()) {
    session_ = 0;
    ++day_;
    toWeekday();
  }
  minute_ = sessions_[session_].start;
  return true;
}

std::int64_t BarGenerator::ToUnits(double price) const {
  // Rounds to the nearest step but never below one, so a price can't reach zero; 101.13 with a
  // step of 0.25 gives 405 steps, or 10125 units.
  const auto steps = std::max<std::int64_t>(
      std::llround(price * unitsPerPrice_ / static_cast<double>(unitsPerStep_)), 1);
  return steps * unitsPerStep_;
}

double BarGenerator::FromUnits(std::int64_t units) const {
  // A quotient of two exact integers: the same double that reading the written text gives.
  return static_cast<double>(units) / unitsPerPrice_;
}

// The random draws are taken in a fixed order, so adding, dropping or moving one changes the bars
// that follow for the same seed.
BarRecord BarGenerator::Next() {
  const bool sessionOpens = AdvanceClock();
  if (regimeLeft_ == 0) NewRegime();
  --regimeLeft_;

  const double sigma = sigma_ * volatility_;
  double x = logPrice_;
  // Intraday sessions open with a gap, wider for the day's first session than for later ones.
  // Daily bars start at the previous close.
  if (sessionOpens && minutesPerBar_ > 0) x += sigma * (session_ == 0 ? 2.0 : 0.8) * Normal();
  const double open = x;
  double high = x;
  double low = x;
  constexpr int kSteps = 4;
  for (int i = 0; i < kSteps; ++i) {
    // Four steps of sigma / 2 add up to a variance of sigma squared, so the bar as a whole moves
    // by about one sigma around its drift.
    x += drift_ / kSteps + sigma / 2.0 * Normal();
    high = std::max(high, x);
    low = std::min(low, x);
  }
  high += std::abs(Normal()) * sigma * 0.25;
  low -= std::abs(Normal()) * sigma * 0.25;
  logPrice_ = x;

  const std::int64_t openUnits = ToUnits(std::exp(open));
  const std::int64_t closeUnits = ToUnits(std::exp(x));
  // Taking the rounded open and close into the extremes ensures that low <= open, close <= high
  // holds in the units written out.
  const std::int64_t highUnits = std::max({ToUnits(std::exp(high)), openUnits, closeUnits});
  const std::int64_t lowUnits = std::min({ToUnits(std::exp(low)), openUnits, closeUnits});

  const PeriodShape shape = ShapeOf(settings_.period);
  // The move is measured in base sigmas, so larger moves trade more: a move of 2 multiplies the
  // volume by 1.6.
  const double move = std::abs(x - open) / sigma_;
  const double volume = shape.volume * volatility_ * (0.5 + Uniform()) * (1.0 + 0.3 * move);
  openInterest_ = std::max(1000.0, openInterest_ + std::round(shape.volume * 0.05 * Normal()));

  BarRecord bar;
  bar.date = DateOfDayNumber(day_);
  // Packs the minute of the day as HHMMSS: 570 becomes 93000, for 09:30:00.
  bar.time = minutesPerBar_ > 0 ? (minute_ / 60) * 10000 + (minute_ % 60) * 100 : 0;
  bar.open = FromUnits(openUnits);
  bar.high = FromUnits(highUnits);
  bar.low = FromUnits(lowUnits);
  bar.close = FromUnits(closeUnits);
  bar.volume = std::max(1.0, std::round(volume));
  bar.openInterest = openInterest_;
  return bar;
}

std::vector<BarRecord> GenerateBars(const GenerateSettings& settings) {
  BarGenerator generator(settings);
  std::vector<BarRecord> bars;
  // The count must not be negative, as the cast would turn it into a huge size.
  bars.reserve(static_cast<std::size_t>(settings.bars));
  for (std::int64_t i = 0; i < settings.bars; ++i) bars.push_back(generator.Next());
  return bars;
}

// Writes date, time, open, high, low, close, volume and open interest, without a header row.
// Prices are rounded to the given decimals, so fewer than the price step needs would lose digits.
void AppendBarRow(std::string& out, const BarRecord& bar, std::int32_t decimals) {
  const std::string date = IsoDate(bar.date);
  out.append(date).push_back(',');
  out.append(IsoTime(bar.time)).push_back(',');
  const double scale = static_cast<double>(PowerOfTen(decimals));
  for (const double price : {bar.open, bar.high, bar.low, bar.close}) {
    AppendUnits(out, std::llround(price * scale), decimals);
    out.push_back(',');
  }
  AppendInt(out, std::llround(bar.volume));
  out.push_back(',');
  AppendInt(out, std::llround(bar.openInterest));
  out.push_back('\n');
}

}  // namespace brindlemoxie::app

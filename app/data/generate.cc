/*
 * Makes random but repeatable market bars from a seed, and derives a whole chain of contracts from
 * one such market. BarGenerator walks the logarithm of the price through regimes of drift and
 * volatility, while a clock of weekdays and sessions stamps each bar. Its draws come from a single
 * engine, so adding, dropping or reordering a draw changes everything after it. GenerateChain runs
 * that generator first, then gives each delivery month the same bars scaled by a carry, with
 * volume and open interest of its own. The two check functions hold the limits the generators rely
 * on, so they belong before them.
 */
#include "app/data/generate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/base/text_format.h"
#include "app/data/calendar.h"
#include "app/data/trading_day.h"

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

PeriodShape ShapeOf(BarPeriod period) {
  switch (period) {
    case BarPeriod::kOneMinute:
      return {0.0007, 1500, 0.03, 0.09, 300};
    case BarPeriod::kFiveMinutes:
      return {0.0016, 600, 0.04, 0.12, 1500};
    case BarPeriod::kDay:
      break;
  }
  // Serves daily bars. A trend drifts by 0.08 to 0.22 of 0.013 a bar, so over a mean regime of 90
  // bars the price moves by about 10% to 29% before noise and the volatility setting.
  return {0.013, 90, 0.08, 0.22, 40000};
}

std::int64_t PowerOfTen(std::int32_t exponent) {
  std::int64_t value = 1;
  for (std::int32_t i = 0; i < exponent; ++i) value *= 10;
  return value;
}

// Decimals that show every multiple of the step exactly, at most 8.
std::int32_t DecimalsOf(double step) {
  for (std::int32_t d = 0; d < 8; ++d) {
    const double scaled = step * static_cast<double>(PowerOfTen(d));
    // A step such as 0.05 has no exact binary form, so its multiple is compared with a whole
    // number within a tolerance. For 0.05, 0 and 1 decimals give 0.05 and 0.5, which fail, and 2
    // gives 5.
    if (std::abs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled)) return d;
  }
  return 8;
}

// Writes whole units as a decimal number without going through floating point: 123405 with 2
// decimals becomes 1234.05.
void AppendUnits(std::string& out, std::int64_t units, std::int32_t decimals) {
  if (units < 0) {
    // The sign is written apart because the whole part may be 0 and would lose it: -5 with 2
    // decimals must read -0.05.
    out.push_back('-');
    units = -units;
  }
  const std::int64_t scale = PowerOfTen(decimals);
  AppendInt(out, units / scale);
  if (decimals == 0) return;
  out.push_back('.');
  const std::string fraction = std::to_string(units % scale);
  // The remainder has lost its leading zeros: 123405 % 100 gives "5", which needs one zero in
  // front.
  out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0').append(fraction);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them into 0 up to but not
// including 1. The engine's sequence is set by the standard while the library's distributions are
// not, so this gives the same numbers with any library.
double UniformOf(std::mt19937_64& random) {
  return static_cast<double>(random() >> 11) * 0x1.0p-53;
}

double NormalOf(std::mt19937_64& random) {
  // Box-Muller; 1 - u keeps the logarithm away from zero.
  const double u = 1.0 - UniformOf(random);
  // Drawn in a statement of its own so that the order of the two draws is fixed. Each normal
  // number costs two.
  const double v = UniformOf(random);
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

}  // namespace

bool CheckGenerateSettings(const GenerateSettings& settings, std::string* error) {
  // The first limit broken is the one reported. The tests written as !(x > 0) also catch NaN,
  // which compares false with everything.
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
  // 0 marks daily bars, and the clock and the time stamp test for it.
  minutesPerBar_ = settings.period == BarPeriod::kOneMinute     ? 1
                   : settings.period == BarPeriod::kFiveMinutes ? 5
                                                                : 0;
  const double step = settings.minMove * settings.priceScale;
  decimals_ = DecimalsOf(step);
  unitsPerPrice_ = static_cast<double>(PowerOfTen(decimals_));
  // With a minimum move of 5 and a scale of 0.01 the step is 0.05: 2 decimals, 100 units to a
  // price of 1, 5 units to a step. At least 1, because ToUnits divides by it.
  unitsPerStep_ = std::max<std::int64_t>(std::llround(step * unitsPerPrice_), 1);
  sigma_ = ShapeOf(settings.period).sigma * settings.volatility;
  logStart_ = std::log(settings.startPrice);
  logPrice_ = logStart_;
  day_ = DayNumber(settings.startDate);
}

double BarGenerator::Uniform() { return UniformOf(random_); }

double BarGenerator::Normal() { return NormalOf(random_); }

// Picks direction, strength, volatility and length, one uniform draw each. The strength is drawn
// even if the regime turns out flat, so the number of draws doesn't depend on the outcome.
void BarGenerator::NewRegime() {
  const PeriodShape shape = ShapeOf(settings_.period);
  // Far from the start price, trends lean back towards it so that prices stay sensible.
  const double distance = logPrice_ - logStart_;
  double up = 0.35;
  double down = 0.35;
  // The distance is logarithmic: 0.6 is about 1.8 times the start price, and -0.6 about 0.55 of
  // it. The chance of a flat regime stays at 0.3 in all three cases.
  if (distance > 0.6) {
    up = 0.1;
    down = 0.6;
  } else if (distance < -0.6) {
    up = 0.6;
    down = 0.1;
  }
  const double pick = Uniform();
  const double strength = shape.minDrift + (shape.maxDrift - shape.minDrift) * Uniform();
  // One draw is cut into three ranges. Near the start price, below 0.35 is up, from there to 0.7
  // is down, and the rest is flat.
  drift_ = pick < up ? strength * sigma_ : pick < up + down ? -strength * sigma_ : 0.0;

  const double mood = Uniform();
  // Quiet in 30% of regimes, normal in 45% and wild in 25%.
  volatility_ = mood < 0.3 ? 0.5 : mood < 0.75 ? 1.0 : 2.2;
  // Between half and one and a half times the mean, so 45 to 135 daily bars.
  regimeLeft_ = std::max<std::int64_t>(std::llround(shape.meanRegimeBars * (0.5 + Uniform())), 20);
}

// Moves to the next bar's stamp and tells whether that bar opens a session; a daily bar always
// counts as one.
bool BarGenerator::AdvanceClock() {
  auto toWeekday = [this] {
    while (Weekday(DateOfDayNumber(day_)) >= 5) ++day_;
  };
  // The first call settles on the start date itself, or the Monday after a weekend, and does not
  // step past it.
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
  // minute_ is where a bar begins, and the whole bar must fit. In a session from 540 to 615, the
  // last five-minute bar begins at 610.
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

// Rounds to the nearest step, and to one step at least, so a price can't reach zero. With 100
// units to the price and 5 to the step, 12.34 is 246.8 steps, becomes 247, and gives 1235 units.
std::int64_t BarGenerator::ToUnits(double price) const {
  const auto steps = std::max<std::int64_t>(
      std::llround(price * unitsPerPrice_ / static_cast<double>(unitsPerStep_)), 1);
  return steps * unitsPerStep_;
}

double BarGenerator::FromUnits(std::int64_t units) const {
  // A quotient of two exact integers: the same double that reading the written text gives.
  return static_cast<double>(units) / unitsPerPrice_;
}

BarRecord BarGenerator::Next() {
  // The clock goes first: the gap below depends on the session the bar is in, and the stamp on its
  // day and minute.
  const bool sessionOpens = AdvanceClock();
  if (regimeLeft_ == 0) NewRegime();
  --regimeLeft_;

  const double sigma = sigma_ * volatility_;
  double x = logPrice_;
  // A gap at the open, wider for the day's first session than for later ones. Daily bars have none
  // and open where the last one closed.
  if (sessionOpens && minutesPerBar_ > 0) x += sigma * (session_ == 0 ? 2.0 : 0.8) * Normal();
  const double open = x;
  double high = x;
  double low = x;
  constexpr int kSteps = 4;
  // Four steps with a deviation of sigma / 2 each add up to sigma for the bar, and give its high
  // and low a path to come from.
  for (int i = 0; i < kSteps; ++i) {
    x += drift_ / kSteps + sigma / 2.0 * Normal();
    high = std::max(high, x);
    low = std::min(low, x);
  }
  high += std::abs(Normal()) * sigma * 0.25;
  low -= std::abs(Normal()) * sigma * 0.25;
  // The unrounded logarithm is carried on, so rounding to the price step doesn't build up from bar
  // to bar.
  logPrice_ = x;

  const std::int64_t openUnits = ToUnits(std::exp(open));
  const std::int64_t closeUnits = ToUnits(std::exp(x));
  // Open and close are compared again in units, so the bar stays ordered after rounding.
  const std::int64_t highUnits = std::max({ToUnits(std::exp(high)), openUnits, closeUnits});
  const std::int64_t lowUnits = std::min({ToUnits(std::exp(low)), openUnits, closeUnits});

  const PeriodShape shape = ShapeOf(settings_.period);
  // The move in typical bars: a move of two of them multiplies the volume by 1 + 0.3 * 2 = 1.6.
  const double move = std::abs(x - open) / sigma_;
  const double volume = shape.volume * volatility_ * (0.5 + Uniform()) * (1.0 + 0.3 * move);
  // A random walk in steps of about 5% of a normal bar's volume, 2000 for daily bars, held at 1000
  // or more.
  openInterest_ = std::max(1000.0, openInterest_ + std::round(shape.volume * 0.05 * Normal()));

  BarRecord bar;
  bar.date = DateOfDayNumber(day_);
  // Minutes since midnight become HHMMSS: 545 is 9 hours and 5 minutes, so 90500.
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
  // The count must not be negative, as the cast would turn it into a huge size;
  // CheckGenerateSettings asks for at least 1.
  bars.reserve(static_cast<std::size_t>(settings.bars));
  for (std::int64_t i = 0; i < settings.bars; ++i) bars.push_back(generator.Next());
  return bars;
}

void AppendBarRow(std::string& out, const BarRecord& bar, std::int32_t decimals) {
  const std::string date = IsoDate(bar.date);
  out.append(date).push_back(',');
  out.append(IsoTime(bar.time)).push_back(',');
  const double scale = static_cast<double>(PowerOfTen(decimals));
  for (const double price : {bar.open, bar.high, bar.low, bar.close}) {
    // Rounding recovers the whole units even if the product falls a hair beside them, as 1234.9999
    // for 1235. `decimals` must suit the price step, or digits are lost.
    AppendUnits(out, std::llround(price * scale), decimals);
    out.push_back(',');
  }
  AppendInt(out, std::llround(bar.volume));
  out.push_back(',');
  AppendInt(out, std::llround(bar.openInterest));
  out.push_back('\n');
}

namespace {

// The weekday on or before day `day` of a month (its last day if it has fewer).
std::int32_t WeekdayOnOrBefore(std::int32_t year, std::int32_t month, std::int32_t day) {
  // Asked for 15 June 2024, a Saturday, it steps back to Friday the 14th. Holidays are not
  // considered.
  std::int64_t number =
      DayNumber(year * 10000 + month * 100 + std::min(day, DaysInMonth(year, month)));
  while (Weekday(DateOfDayNumber(number)) >= 5) --number;
  return DateOfDayNumber(number);
}

// A smooth switch from 0 to 1 that passes 0.5 at x = 0.
double Logistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// A delivery month's contract while it is made.
struct ContractPlan {
  GeneratedContract contract;
  std::int64_t listed = 0;  // day numbers: the first day it trades, its last
  std::int64_t last = 0;
  std::int64_t predecessor = 0;  // the last day of the contract before it
  double peak = 0;               // open interest at its height
  double openInterest = 0;       // at the close of its latest day, 0 before its first
};

}  // namespace

bool CheckChainGenerateSettings(const ChainGenerateSettings& settings, std::string* error) {
  GenerateSettings bars = settings.bars;
  // The length of a chain is set by `days`, so the bar count is given a passing value in the copy
  // and can't fail the check.
  bars.bars = 1;
  if (!CheckGenerateSettings(bars, error)) return false;
  std::int32_t widest = 0;  // the most months from one delivery month to the next
  for (std::size_t i = 0; i < settings.months.size(); ++i) {
    const std::int32_t month = settings.months[i];
    if (month < 1 || month > 12 || (i > 0 && month <= settings.months[i - 1])) {
      *error = "the delivery months must be months 1 to 12, rising";
      return false;
    }
    // The last month of the list is followed by the first of the next year. For months 1, 5 and 10
    // the gaps are 4, 5 and 3, so the widest is 5; a single month gives 12.
    const std::int32_t next =
        i + 1 < settings.months.size() ? settings.months[i + 1] : settings.months.front() + 12;
    widest = std::max(widest, next - month);
  }
  const bool letters = !settings.product.empty() &&
                       std::all_of(settings.product.begin(), settings.product.end(), [](char c) {
                         return std::isalpha(static_cast<unsigned char>(c));
                       });
  // Listing must outlast the widest gap, or there would be stretches with no contract to trade:
  // with a gap of 5 months, 5 is refused and 6 accepted. A last trading day up to 28 exists in
  // every month.
  if (settings.days < 1) {
    *error = "--days must be at least 1";
  } else if (settings.months.empty()) {
    *error = "a chain needs a delivery month";
  } else if (!letters) {
    *error = "the product must be letters, as \"rb\"";
  } else if (settings.listedMonths <= widest || settings.listedMonths > 60) {
    *error = "contracts must be listed for longer than the months between two deliveries (" +
             std::to_string(widest) + ") and at most 60 months";
  } else if (settings.lastTradingDay < 1 || settings.lastTradingDay > 28) {
    *error = "the last trading day must be a day of the month from 1 to 28";
  } else {
    return true;
  }
  return false;
}

// Expects settings that passed CheckChainGenerateSettings. Contracts are moved to `take` one at a
// time, in the order they expire.
void GenerateChain(const ChainGenerateSettings& settings,
                   const std::function<void(GeneratedContract)>& take) {
  // The market over the span, each bar with its trading day; a night session after the last
  // date belongs to a day past it, and is left out.
  BarGenerator generator(settings.bars);
  std::vector<BarRecord> market;
  for (std::int64_t dates = 0;;) {
    const BarRecord bar = generator.Next();
    // The count rises only when the date changes, so the bar that opens date `days` + 1 ends the
    // loop and is not kept.
    if ((market.empty() || bar.date != market.back().date) && ++dates > settings.days) break;
    market.push_back(bar);
  }
  const std::int32_t nightStart =
      settings.bars.period == BarPeriod::kDay ? -1 : NightSessionStart(settings.bars.sessions);
  std::vector<std::int32_t> days(market.size());
  if (nightStart >= 0) {
    days = TradingDays(market, nightStart);
  } else {
    for (std::size_t i = 0; i < market.size(); ++i) days[i] = market[i].date;
  }
  // Bars and their days are dropped in step, since the two are read by the same index below.
  while (!days.empty() && days.back() > market.back().date) {
    days.pop_back();
    market.pop_back();
  }

  const std::int32_t decimals = DecimalsOf(settings.bars.minMove * settings.bars.priceScale);
  const double unitsPerPrice = static_cast<double>(PowerOfTen(decimals));
  const std::int64_t unitsPerStep = std::max<std::int64_t>(
      std::llround(settings.bars.minMove * settings.bars.priceScale * unitsPerPrice), 1);
  // Scaling takes a price off the grid of the minimum move, and this puts it back the way
  // BarGenerator does. Rounding keeps order, so a bar's high stays at or above its low.
  auto onGrid = [&](double price) {
    const std::int64_t steps = std::max<std::int64_t>(
        std::llround(price * unitsPerPrice / static_cast<double>(unitsPerStep)), 1);
    return static_cast<double>(steps * unitsPerStep) / unitsPerPrice;
  };

  // Every delivery month from before the span to after it, in the order they expire.
  const std::int64_t first = DayNumber(days.front());
  const std::int64_t last = DayNumber(days.back());
  std::vector<ContractPlan> plans;
  const std::int32_t firstYear = days.front() / 10000 - 1;
  // A contract trading at the end of the span may expire up to `listedMonths` later. The surplus
  // plans are erased below.
  const std::int32_t lastYear = days.back() / 10000 + settings.listedMonths / 12 + 2;
  for (std::int32_t year = firstYear; year <= lastYear; ++year) {
    for (const std::int32_t month : settings.months) {
      ContractPlan plan;
      plan.last = DayNumber(WeekdayOnOrBefore(year, month, settings.lastTradingDay));
      // Counts months from year 0 so that going back crosses years by itself. May 2024 less 12 is
      // 2024 * 12 + 4 - 12 = 24280, which is year 2023 with 4 left over, so May again.
      const std::int32_t listedAt = year * 12 + (month - 1) - settings.listedMonths;
      plan.listed =
          DayNumber(WeekdayOnOrBefore(listedAt / 12, listedAt % 12 + 1, settings.lastTradingDay)) +
          1;
      // The first plan has no contract before it, so one that expired 120 days earlier is assumed.
      plan.predecessor = plans.empty() ? plan.last - 120 : plans.back().last;
      char name[8];
      std::snprintf(name, sizeof name, "%02d%02d", year % 100, month);
      plan.contract.name = settings.product + name;
      plan.contract.lastDay = DateOfDayNumber(plan.last);
      plans.push_back(std::move(plan));
    }
  }
  // Comes after all the plans are linked, so the first one kept still knows the true last day of
  // the one before it.
  std::erase_if(plans,
                [&](const ContractPlan& plan) { return plan.last < first || plan.listed > last; });

  // An engine apart from the market's, with a seed made to differ, so that the contracts' draws
  // don't repeat those of the prices.
  std::mt19937_64 random(settings.bars.seed ^ 0x9E3779B97F4A7C15ULL);
  for (ContractPlan& plan : plans) plan.peak = 100000 * (0.7 + 0.6 * UniformOf(random));
  // Carry a year, as a share of the price: the later contract above (contango) or below.
  double basis = 0.12 * (2 * UniformOf(random) - 1);
  std::size_t done = 0;  // plans before it are handed over
  // Each round handles one trading day, the bars from `start` up to `end`, which may bear two
  // dates when there is a night session.
  for (std::size_t start = 0; start < market.size();) {
    std::size_t end = start;
    while (end < market.size() && days[end] == days[start]) ++end;
    const std::int64_t today = DayNumber(days[start]);
    double dayVolume = 0;
    for (std::size_t i = start; i < end; ++i) dayVolume += market[i].volume;
    for (std::size_t p = done; p < plans.size(); ++p) {
      ContractPlan& plan = plans[p];
      if (plan.listed > today || plan.last < today) continue;
      // The carry shrinks with the time left. At 0.12 a year and 73 days to go the factor is
      // exp(0.12 * 0.2), about 1.024; on the last day it is 1 and the contract meets the market.
      const double years = static_cast<double>(plan.last - today) / 365.0;
      const double factor = std::exp(basis * years);
      // Interest comes in around 40 days before the contract ahead expires, and leaves around 30
      // days before this one does. Between two contracts of equal peak the lead thus changes some
      // 35 days before the earlier expiry, give or take the noise.
      const double rise = Logistic(static_cast<double>(today - (plan.predecessor - 40)) / 6.0);
      const double fall = Logistic(static_cast<double>((plan.last - 30) - today) / 5.0);
      const double interest = std::max(1.0, std::round(plan.peak * (0.04 + 0.96 * rise * fall) *
                                                       std::exp(0.05 * NormalOf(random))));
      const double turnover = 0.6 * (0.5 + UniformOf(random));
      // On its first day a contract has no earlier close, so its interest stays level through that
      // day.
      const double before = plan.openInterest > 0 ? plan.openInterest : interest;
      const auto count = static_cast<double>(end - start);
      for (std::size_t i = start; i < end; ++i) {
        const BarRecord& m = market[i];
        BarRecord bar;
        bar.date = m.date;
        bar.time = m.time;
        bar.open = onGrid(m.open * factor);
        bar.high = onGrid(m.high * factor);
        bar.low = onGrid(m.low * factor);
        bar.close = onGrid(m.close * factor);
        // The day's volume, 0.3 to 0.9 of the interest, is shared out as the market's was.
        // dayVolume can't be zero, since each market bar has a volume of at least 1.
        bar.volume = std::max(1.0, std::round(interest * turnover * m.volume / dayVolume));
        const double share = static_cast<double>(i - start + 1) / count;
        // Moves in a straight line from yesterday's close: from 1000 to 1200 over four bars gives
        // 1050, 1100, 1150 and 1200. The last bar takes the day's figure itself.
        bar.openInterest =
            i + 1 == end ? interest : std::round(before + (interest - before) * share);
        plan.contract.bars.push_back(bar);
      }
      plan.openInterest = interest;
    }
    // Plans are in order of expiry, so those finished form a run at the front. `done` moves past
    // each one as it is given away, and no later loop looks at it again.
    while (done < plans.size() && plans[done].last <= today)
      take(std::move(plans[done++].contract));
    // Each day the carry loses 2% of itself and takes a small shock, so it wanders between
    // contango and its opposite, mostly within about 0.1 of zero.
    basis = 0.98 * basis + 0.02 * NormalOf(random);
    start = end;
  }
  // What remains outlives the span and is handed over with the bars it has so far; a plan that got
  // none is left out.
  for (; done < plans.size(); ++done) {
    if (!plans[done].contract.bars.empty()) take(std::move(plans[done].contract));
  }
}
}  // namespace brindlemoxie::app

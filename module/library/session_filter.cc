#include "module/library/session_filter.h"

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "module/host/facade.h"
#include "module/library/compare.h"

namespace brindlemoxie {
namespace {

// One opening window: the bar it applies to (by bar type, or by time of day) and the clock
// readings, as 0.HHMMSS, during which that bar is held back.
struct OpeningRule {
  bool byBarType;                  // a bar of type 0, 4 or 5, whatever its time
  std::array<double, 2> barTimes;  // otherwise a bar of one of these times
  std::size_t barTimeCount;
  double clockAfter;  // NaN: no lower bound
  double clockBefore;
};

constexpr double kNoBound = std::numeric_limits<double>::quiet_NaN();

constexpr OpeningRule kStockRules[] = {
    {false, {0.09}, 1, 0.092455, 0.093005},
    {false, {0.093}, 1, kNoBound, 0.093005},
    {false, {0.13}, 1, kNoBound, 0.130005},
};

constexpr OpeningRule kFinancialFuturesRules[] = {
    {true, {}, 0, 0.091355, 0.091505},
    {false, {0.09}, 1, 0.091355, 0.091505},
    {false, {0.0915}, 1, kNoBound, 0.091505},
    {false, {0.13}, 1, kNoBound, 0.130005},
};

// A commodity exchange holds its 13:00 bar back until its 13:30 reopening.
// clang-format off
constexpr OpeningRule kCommodityRules[] = {
    {true, {}, 0, 0.205855, 0.210005},
    {true, {}, 0, 0.085855, 0.090005},
    {false, {0.21}, 1, kNoBound, 0.210005},
    {false, {0.09}, 1, kNoBound, 0.090005},
    {false, {0.103}, 1, kNoBound, 0.103005},
    {false, {0.13, 0.133}, 2, kNoBound, 0.133005},
};
// clang-format on

struct Exchange {
  std::string_view gbkName;
  std::span<const OpeningRule> rules;
};

// The names as the host reports them, in GBK.
constexpr Exchange kExchanges[] = {
    {"\xC9\xCF\xBA\xA3\xD6\xA4\xC8\xAF\xBD\xBB\xD2\xD7\xCB\xF9", kStockRules},
    {"\xC9\xEE\xDB\xDA\xD6\xA4\xC8\xAF\xBD\xBB\xD2\xD7\xCB\xF9", kStockRules},
    {"\xD6\xD0\xB9\xFA\xBD\xF0\xC8\xDA\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9",
     kFinancialFuturesRules},
    {"\xC9\xCF\xBA\xA3\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9", kCommodityRules},
    {"\xD6\xA3\xD6\xDD\xC9\xCC\xC6\xB7\xBD\xBB\xD2\xD7\xCB\xF9", kCommodityRules},
    {"\xB4\xF3\xC1\xAC\xC9\xCC\xC6\xB7\xBD\xBB\xD2\xD7\xCB\xF9", kCommodityRules},
};

// Every value is asked of the host at the test that uses it.
bool Holds(CSysFuncBase* funcs, const OpeningRule& rule) {
  if (rule.byBarType) {
    const bool opening = IsEqual(BarType(funcs, 0, 0), 0.0) || IsEqual(BarType(funcs, 0, 0), 4.0) ||
                         IsEqual(BarType(funcs, 0, 0), 5.0);
    if (!opening) return false;
  } else {
    bool atTime = false;
    for (std::size_t i = 0; i < rule.barTimeCount && !atTime; ++i) {
      atTime = IsEqual(Time(funcs, 0, 0), rule.barTimes[i]);
    }
    if (!atTime) return false;
  }
  if (!std::isnan(rule.clockAfter) && !IsGreater(CurrentTime(funcs, 0, 0), rule.clockAfter)) {
    return false;
  }
  return IsLess(CurrentTime(funcs, 0, 0), rule.clockBefore);
}

}  // namespace

bool SessionOpeningFilter(CSysFuncBase* funcs, const SeriesKey& /*key*/) {
  if (!IsEqual(BarStatus(funcs, 0, 0), 2.0)) return true;
  const std::int32_t barDate = Date(funcs, 0, 0);
  if (barDate < CurrentDate(funcs, 0, 0)) return true;

  for (const Exchange& exchange : kExchanges) {
    if (ExchangeName(funcs, 0, 0) != exchange.gbkName) continue;
    for (const OpeningRule& rule : exchange.rules) {
      if (Holds(funcs, rule)) return false;
    }
    return true;
  }
  return true;
}

}  // namespace brindlemoxie

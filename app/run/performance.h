// The figures a system is judged by, taken from the account's equity at the end of each trading
// day: return a year, risk, the depth and length of the drawdowns, the months and years.
//
// docs/statistics.md defines every figure. They are computed as written there, operation for
// operation: sums in day order in plain double arithmetic, a mean as the sum over the count, a
// standard deviation over n - 1. A figure whose definition divides by zero, or that needs more
// days than there are, is left empty.
#ifndef BRINDLEMOXIE_APP_RUN_PERFORMANCE_H_
#define BRINDLEMOXIE_APP_RUN_PERFORMANCE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brindlemoxie::app {

struct PerformanceOptions {
  double daysPerYear = 252;  // A: trading days a year
  double riskFree = 0;       // annual risk-free rate, as a fraction (0.02 for 2%)
};

// The account's equity at the close of one trading day: the equity row of the day's last bar.
struct DayEquity {
  std::int32_t day = 0;  // the trading day, YYYYMMDD
  double equity = 0;
};

// One stretch below an earlier peak. Days are trading days, YYYYMMDD; a peak day of 0 is the
// initial capital, before the first day.
struct DrawdownEpisode {
  double depth = 0;              // (peak - equity) / peak at the trough, or peak - equity in money
  std::int32_t peakDay = 0;      // the last day at the peak before the fall
  std::int32_t troughDay = 0;    // the day of the depth
  std::int32_t recoveryDay = 0;  // the first later day at or above the peak; 0: not recovered
};

// The longest stretch below a peak, in trading days from the peak to its recovery (to the last
// day when it never recovered).
struct LongestDrawdown {
  std::int64_t days = 0;  // 0: the equity never fell below a peak
  std::int32_t peakDay = 0;
  std::int32_t endDay = 0;  // the recovery, or the last day
  bool recovered = false;
};

struct DatedValue {
  double value = 0;
  std::int32_t day = 0;
};

// The return of one calendar month (YYYYMM) or year (YYYY) of trading days.
struct PeriodReturn {
  std::int32_t period = 0;
  std::optional<double> value;  // its last equity over the period before's, - 1
};

struct Performance {
  std::int64_t days = 0;  // n
  double initialEquity = 0;
  double finalEquity = 0;
  std::optional<double> totalReturn;  // E_n / E_0 - 1
  std::optional<double> cagr;         // (E_n / E_0)^(A / n) - 1; -1 when E_n <= 0
  std::optional<double> annualVolatility;
  std::optional<double> sharpe;
  std::optional<double> sortino;
  std::optional<double> calmar;  // cagr / max drawdown
  std::optional<double> ulcerIndex;
  std::optional<DrawdownEpisode> maxDrawdown;       // as a fraction of the peak
  std::optional<DrawdownEpisode> maxDrawdownMoney;  // in money
  LongestDrawdown longestDrawdown;
  std::optional<DatedValue> bestDay;
  std::optional<DatedValue> worstDay;
  std::optional<double> shareOfDaysUp;
  std::vector<PeriodReturn> months;
  std::vector<PeriodReturn> years;
};

// The figures of the daily equity that tables of many runs carry (sweep rows, walk-forward
// windows) and that objectives rank by.
struct KeyFigures {
  std::optional<double> cagr;
  std::optional<double> sharpe;
  std::optional<double> sortino;
  std::optional<double> calmar;
  std::optional<double> maxDrawdown;  // daily, a fraction of the peak
  std::int64_t longestDrawdown = 0;   // trading days
};

KeyFigures KeyFiguresOf(const Performance& performance);

// Every day's return r_i = E_i / E_(i-1) - 1, E_0 the initial equity; empty where E_(i-1) is 0.
std::vector<std::optional<double>> DailyReturns(double initialEquity,
                                                std::span<const DayEquity> days);

// The drawdown of every day, (peak - E_i) / peak with the peak the highest equity so far (the
// initial equity included); empty where the peak is 0.
std::vector<std::optional<double>> DailyDrawdowns(double initialEquity,
                                                  std::span<const DayEquity> days);

// The figures of the daily equity `days` (in order, one a trading day) over `initialEquity`.
Performance ComputePerformance(double initialEquity, std::span<const DayEquity> days,
                               const PerformanceOptions& options);

// Collects the equity at each trading day's last bar, bar by bar.
class DailyEquity {
 public:
  void Add(std::int32_t day, double equity) {
    if (days_.empty() || days_.back().day != day) {
      days_.push_back({day, equity});
    } else {
      days_.back().equity = equity;
    }
  }
  const std::vector<DayEquity>& days() const { return days_; }

 private:
  std::vector<DayEquity> days_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_PERFORMANCE_H_

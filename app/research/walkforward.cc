#include "app/research/walkforward.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <utility>

#include "app/base/staged_file.h"
#include "app/base/text_format.h"
#include "app/data/bar_import.h"
#include "app/data/calendar.h"
#include "app/research/sweep.h"
#include "app/run/module_loader.h"
#include "app/run/runner.h"

namespace brindlemoxie::app {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct ObjectiveEntry {
  Objective objective;
  std::string_view name;
};
constexpr ObjectiveEntry kObjectives[] = {
    {Objective::kNetProfit, "net-profit"},
    {Objective::kReturnOverDrawdown, "return-over-drawdown"},
    {Objective::kProfitFactor, "profit-factor"},
    {Objective::kSharpe, "sharpe"},
};

// A ratio whose denominator may be 0: then +infinity for a gain and 0 for none.
double Ratio(double numerator, double denominator) {
  if (denominator != 0) return numerator / denominator;
  return numerator > 0 ? kInfinity : 0;
}

// Forwards a run's events to two listeners.
class BothEvents : public host::HostEvents {
 public:
  BothEvents(host::HostEvents* first, host::HostEvents* second) : first_(first), second_(second) {}
  void OnOrder(const host::OrderRecord& order) override {
    first_->OnOrder(order);
    second_->OnOrder(order);
  }
  void OnTrade(const host::TradeRecord& trade) override {
    first_->OnTrade(trade);
    second_->OnTrade(trade);
  }
  void OnBarCheckout(const host::EquityRecord& equity) override {
    first_->OnBarCheckout(equity);
    second_->OnBarCheckout(equity);
  }

 private:
  host::HostEvents* first_;
  host::HostEvents* second_;
};

// Keeps the equity at every close, numbered from the file's bar `firstBar`.
class EquityRecorder : public host::HostEvents {
 public:
  explicit EquityRecorder(std::size_t firstBar) : firstBar_(firstBar) {}
  void OnBarCheckout(const host::EquityRecord& equity) override {
    points_.push_back({firstBar_ + static_cast<std::size_t>(equity.bar), equity.date, equity.time,
                       equity.equity});
  }
  std::vector<EquityPoint>& points() { return points_; }

 private:
  std::size_t firstBar_;
  std::vector<EquityPoint> points_;
};

// Runs jobs 0 .. count - 1 on a pool of threads, each taking the next from a shared counter.
// Each job writes only its own results, so that they do not depend on the threads.
class JobPool {
 public:
  using Job = std::function<void(std::size_t)>;

  // On failure returns false and says why.
  static bool Run(std::size_t count, int threads, const Job& job,
                  const std::function<void(std::int64_t)>& progress, std::string* error) {
    JobPool pool(count, job);
    std::vector<std::thread> workers;
    const auto wanted =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count);
    for (std::size_t i = 0; i < wanted; ++i) {
      try {
        workers.emplace_back([&pool] { pool.Work(); });
      } catch (const std::system_error& failure) {
        if (!workers.empty()) break;
        *error = std::string("cannot start a thread: ") + failure.what();
        return false;
      }
    }
    {
      std::unique_lock<std::mutex> lock(pool.mutex_);
      while (pool.stopped_ < workers.size()) {
        pool.cv_.wait_for(lock, std::chrono::milliseconds(100));
        if (progress) {
          lock.unlock();
          progress(pool.done_.load());
          lock.lock();
        }
      }
    }
    for (std::thread& worker : workers) worker.join();
    if (pool.failed_.load()) {
      *error = pool.error_;
      return false;
    }
    if (progress) progress(pool.done_.load());
    return true;
  }

 private:
  JobPool(std::size_t count, const Job& job) : count_(count), job_(job) {}

  void Work() {
    while (!failed_.load(std::memory_order_relaxed)) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= count_) break;
      try {
        job_(index);
      } catch (const std::exception& failure) {
        Fail(failure.what());
        break;
      } catch (...) {
        Fail("an exception that is not a std::exception");
        break;
      }
      done_.fetch_add(1);
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ++stopped_;
    cv_.notify_one();
  }

  void Fail(const char* why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_.exchange(true)) error_ = std::string("a run failed: ") + why;
  }

  const std::size_t count_;
  const Job& job_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::int64_t> done_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;  // guards the fields below
  std::condition_variable cv_;
  std::size_t stopped_ = 0;
  std::string error_;
};

// The bars of one window: its training bars alone, and its training and test bars.
struct WindowBars {
  std::vector<StreamRecord> training;
  std::vector<StreamRecord> whole;
};

std::vector<StreamRecord> Stream(std::span<const BarRecord> bars) {
  std::vector<StreamRecord> streams(1);
  streams.front().bars.assign(bars.begin(), bars.end());
  return streams;
}

// One run over `streams`; in chunks it grows a copy, as a sweep's does.
void RunOver(const Module& module, const std::vector<StreamRecord>& streams,
             const host::HostConfig& host, const SystemInputs& inputs, std::int32_t chunk,
             host::HostEvents* events) {
  RunSettings settings;
  settings.host = host;
  settings.inputs = inputs;
  settings.chunk = chunk;
  std::unique_ptr<Backtest> backtest =
      chunk > 0 ? std::make_unique<Backtest>(module, streams.front().bars, settings, events)
                : std::make_unique<Backtest>(module, &streams, settings, events);
  backtest->Run();
}

double Years(std::int32_t from, std::int32_t to) {
  return static_cast<double>(DayNumber(to) - DayNumber(from)) / 365.25;
}

// The return per year of a return of `percent` over `years`; none where undefined.
std::optional<double> Annualised(double percent, double years) {
  const double growth = 1 + percent / 100;
  if (years <= 0 || growth <= 0) return std::nullopt;
  return std::pow(growth, 1 / years) - 1;
}

void NumberField(std::string& out, double value) {
  host::AppendNumber(out, value);
  out.push_back(',');
}

void IntField(std::string& out, std::int64_t value) {
  AppendInt(out, value);
  out.push_back(',');
}

// A value's text in a table: infinities as "inf" rather than the host's spelling.
void ObjectiveField(std::string& out, double value) {
  if (std::isinf(value)) {
    out.append(value > 0 ? "inf," : "-inf,");
  } else {
    NumberField(out, value);
  }
}

struct GridColumn {
  std::string_view name;
  bool given;
  double (*value)(const ResolvedInputs&);
  std::vector<double> (*list)(const SweepGrid&);
};

std::vector<double> Flags(const std::vector<bool>& flags) {
  std::vector<double> values;
  for (const bool flag : flags) values.push_back(flag ? 1 : 0);
  return values;
}

// The inputs that the grid gives, in the order of the parameter list.
std::vector<GridColumn> GivenColumns(const SweepGrid& grid) {
  const GridColumn all[] = {
      {"RiskPercent", !grid.RiskPercent.empty(),
       [](const ResolvedInputs& in) { return in.RiskPercent; },
       [](const SweepGrid& g) { return g.RiskPercent; }},
      {"AtrLength", !grid.AtrLength.empty(), [](const ResolvedInputs& in) { return in.AtrLength; },
       [](const SweepGrid& g) { return g.AtrLength; }},
      {"EntryLength", !grid.EntryLength.empty(),
       [](const ResolvedInputs& in) { return in.EntryLength; },
       [](const SweepGrid& g) { return g.EntryLength; }},
      {"FailSafeLength", !grid.FailSafeLength.empty(),
       [](const ResolvedInputs& in) { return in.FailSafeLength; },
       [](const SweepGrid& g) { return g.FailSafeLength; }},
      {"ExitLength", !grid.ExitLength.empty(),
       [](const ResolvedInputs& in) { return in.ExitLength; },
       [](const SweepGrid& g) { return g.ExitLength; }},
      {"LastTradeFilter", !grid.LastTradeFilter.empty(),
       [](const ResolvedInputs& in) { return in.LastTradeFilter ? 1.0 : 0.0; },
       [](const SweepGrid& g) { return Flags(g.LastTradeFilter); }},
  };
  std::vector<GridColumn> given;
  for (const GridColumn& column : all) {
    if (column.given) given.push_back(column);
  }
  return given;
}

std::string ValueText(std::string_view column, double value) {
  if (column == "LastTradeFilter") return value != 0 ? "true" : "false";
  return host::FormatNumber(value);
}

std::string WindowsTable(const WalkForwardResult& result, const SweepGrid& grid,
                         Objective objective) {
  const std::vector<GridColumn> columns = GivenColumns(grid);
  std::string text = fmt::format("  {:>3} {:>10} {:>10} {:>10} {:>10}", "win", "train from",
                                 "test from", "test to", "test bars");
  for (const GridColumn& column : columns) text += fmt::format(" {:>15}", column.name);
  text += fmt::format(" {:>20} {:>16} {:>16} {:>9} {:>8} {:>6}\n", ObjectiveName(objective),
                      "in-sample profit", "oos profit", "oos ret", "oos dd", "trades");
  for (std::size_t k = 0; k < result.windows.size(); ++k) {
    const WalkForwardWindow& window = result.windows[k];
    text +=
        fmt::format("  {:>3} {:>10} {:>10} {:>10} {:>10}", k + 1, IsoDate(window.trainFirstDate),
                    IsoDate(window.testFirstDate), IsoDate(window.testLastDate),
                    window.bounds.testEnd - window.bounds.testBegin);
    for (const GridColumn& column : columns) {
      text += fmt::format(" {:>15}", ValueText(column.name, column.value(window.inputs)));
    }
    text += fmt::format(" {:>20.4f} {:>16.2f} {:>16.2f} {:>8.2f}% {:>7.2f}% {:>6}\n",
                        window.objective, window.inSample.stats.netProfit,
                        window.outOfSample.netProfit, window.outOfSample.returnPercent,
                        window.outOfSample.maxDrawdownPercent, window.outOfSample.trades);
  }
  return text;
}

std::string FingerprintOfWindows(const WalkForwardRequest& request) {
  return fmt::format("--train {} --test {}{}", WindowLengthText(request.train),
                     WindowLengthText(request.test), request.anchored ? " --anchored" : "");
}

}  // namespace

bool ParseObjective(std::string_view text, Objective* objective) {
  for (const ObjectiveEntry& entry : kObjectives) {
    if (entry.name == text) {
      *objective = entry.objective;
      return true;
    }
  }
  return false;
}

std::string_view ObjectiveName(Objective objective) {
  for (const ObjectiveEntry& entry : kObjectives) {
    if (entry.objective == objective) return entry.name;
  }
  return "net-profit";
}

ScoreAccumulator::ScoreAccumulator(double initialCapital)
    : stats_(initialCapital), previousDay_(initialCapital) {}

void ScoreAccumulator::OnBarCheckout(const host::EquityRecord& equity) {
  stats_.AddEquity(equity);
  if (equity.date != day_ && day_ != 0) CloseDay();
  day_ = equity.date;
  dayClose_ = equity.equity;
}

void ScoreAccumulator::CloseDay() {
  if (previousDay_ != 0) {
    const double value = dayClose_ / previousDay_ - 1;
    ++count_;
    const double delta = value - mean_;
    mean_ += delta / static_cast<double>(count_);
    squares_ += delta * (value - mean_);
  }
  previousDay_ = dayClose_;
}

RunScore ScoreAccumulator::Result() const {
  ScoreAccumulator closed = *this;
  if (closed.day_ != 0) closed.CloseDay();
  RunScore score;
  score.stats = stats_.Result();
  score.dailyReturns = closed.count_;
  score.dailyMean = closed.mean_;
  score.dailyDeviation =
      closed.count_ > 1 ? std::sqrt(closed.squares_ / static_cast<double>(closed.count_ - 1)) : 0;
  return score;
}

double ObjectiveValue(Objective objective, const RunScore& score) {
  const RunStatistics& stats = score.stats;
  switch (objective) {
    case Objective::kNetProfit:
      return stats.netProfit;
    case Objective::kReturnOverDrawdown:
      return Ratio(stats.returnPercent, stats.maxDrawdownPercent);
    case Objective::kProfitFactor:
      return Ratio(stats.grossProfit, stats.grossLoss);
    case Objective::kSharpe:
      return score.dailyDeviation > 0 ? score.dailyMean / score.dailyDeviation * std::sqrt(252.0)
                                      : 0;
  }
  return 0;
}

std::size_t ChooseCombination(std::span<const RunScore> scores, Objective objective) {
  std::size_t best = 0;
  bool bestSent = scores[0].stats.ordersSent > 0;
  double bestValue = ObjectiveValue(objective, scores[0]);
  for (std::size_t i = 1; i < scores.size(); ++i) {
    const bool sent = scores[i].stats.ordersSent > 0;
    const double value = ObjectiveValue(objective, scores[i]);
    if (sent != bestSent ? sent : value > bestValue) {
      best = i;
      bestSent = sent;
      bestValue = value;
    }
  }
  return best;
}

OutOfSampleAccumulator::OutOfSampleAccumulator(std::size_t firstBar, std::int32_t testFrom)
    : firstBar_(firstBar), testFrom_(testFrom) {}

void OutOfSampleAccumulator::OnTrade(const host::TradeRecord& trade) {
  if (trade.exitBar >= testFrom_) ++result_.trades;
}

void OutOfSampleAccumulator::OnBarCheckout(const host::EquityRecord& equity) {
  if (equity.bar < testFrom_ - 1) return;
  if (equity.bar == testFrom_ - 1) {
    result_.startEquity = equity.equity;
    peak_ = equity.equity;
    return;
  }
  result_.equity.push_back(
      {firstBar_ + static_cast<std::size_t>(equity.bar), equity.date, equity.time, equity.equity});
  peak_ = std::max(peak_, equity.equity);
  const double drawdown = peak_ - equity.equity;
  result_.maxDrawdown = std::max(result_.maxDrawdown, drawdown);
  if (peak_ > 0) {
    result_.maxDrawdownPercent = std::max(result_.maxDrawdownPercent, drawdown / peak_ * 100);
  }
}

OutOfSample OutOfSampleAccumulator::Result() const {
  OutOfSample result = result_;
  const double last = result.equity.empty() ? result.startEquity : result.equity.back().equity;
  result.netProfit = last - result.startEquity;
  result.returnPercent = result.startEquity != 0 ? result.netProfit / result.startEquity * 100 : 0;
  return result;
}

void Stitch(double initialCapital, WalkForwardResult* result) {
  result->initialCapital = initialCapital;
  result->equity.clear();
  double base = initialCapital;  // stitched equity where the window starts
  double peak = initialCapital;
  result->maxDrawdown = 0;
  result->maxDrawdownPercent = 0;
  std::size_t profitable = 0;
  double inSampleYearly = 0;
  bool inSampleDefined = !result->windows.empty();
  for (const WalkForwardWindow& window : result->windows) {
    const OutOfSample& oos = window.outOfSample;
    if (oos.netProfit > 0) ++profitable;
    for (const EquityPoint& point : oos.equity) {
      const double equity = oos.startEquity != 0 ? base * (point.equity / oos.startEquity) : base;
      result->equity.push_back({point.bar, point.date, point.time, equity});
      peak = std::max(peak, equity);
      result->maxDrawdown = std::max(result->maxDrawdown, peak - equity);
      if (peak > 0) {
        result->maxDrawdownPercent =
            std::max(result->maxDrawdownPercent, (peak - equity) / peak * 100);
      }
    }
    if (!result->equity.empty()) base = result->equity.back().equity;
    const std::optional<double> yearly = Annualised(
        window.inSample.stats.returnPercent, Years(window.trainFirstDate, window.trainLastDate));
    if (yearly) {
      inSampleYearly += *yearly;
    } else {
      inSampleDefined = false;
    }
  }
  result->netProfit = base - initialCapital;
  result->returnPercent = initialCapital != 0 ? result->netProfit / initialCapital * 100 : 0;
  result->profitableWindowsPercent =
      result->windows.empty()
          ? 0
          : static_cast<double>(profitable) / static_cast<double>(result->windows.size()) * 100;
  result->efficiency.reset();
  if (inSampleDefined && !result->equity.empty()) {
    inSampleYearly /= static_cast<double>(result->windows.size());
    const std::optional<double> outYearly =
        Annualised(result->returnPercent,
                   Years(result->windows.front().trainLastDate, result->equity.back().date));
    if (outYearly && inSampleYearly != 0) result->efficiency = *outYearly / inSampleYearly;
  }
}

std::string WindowsCsv(const WalkForwardResult& result) {
  std::string out =
      "window,train_first_bar,train_first_date,train_last_date,test_first_bar,test_first_date,"
      "test_last_date,train_bars,test_bars,RiskPercent,AtrLength,EntryLength,FailSafeLength,"
      "ExitLength,LastTradeFilter,"
      "objective,in_sample_net_profit,oos_net_profit,oos_return_percent,oos_max_drawdown,"
      "oos_max_drawdown_percent,oos_trades\n";
  for (std::size_t k = 0; k < result.windows.size(); ++k) {
    const WalkForwardWindow& window = result.windows[k];
    const WindowBounds& bounds = window.bounds;
    IntField(out, static_cast<std::int64_t>(k + 1));
    IntField(out, static_cast<std::int64_t>(bounds.trainBegin));
    IntField(out, window.trainFirstDate);
    IntField(out, window.trainLastDate);
    IntField(out, static_cast<std::int64_t>(bounds.testBegin));
    IntField(out, window.testFirstDate);
    IntField(out, window.testLastDate);
    IntField(out, static_cast<std::int64_t>(bounds.testBegin - bounds.trainBegin));
    IntField(out, static_cast<std::int64_t>(bounds.testEnd - bounds.testBegin));
    const ResolvedInputs& inputs = window.inputs;
    NumberField(out, inputs.RiskPercent);
    NumberField(out, inputs.AtrLength);
    NumberField(out, inputs.EntryLength);
    NumberField(out, inputs.FailSafeLength);
    NumberField(out, inputs.ExitLength);
    out.append(inputs.LastTradeFilter ? "true," : "false,");
    ObjectiveField(out, window.objective);
    NumberField(out, window.inSample.stats.netProfit);
    const OutOfSample& oos = window.outOfSample;
    NumberField(out, oos.netProfit);
    NumberField(out, oos.returnPercent);
    NumberField(out, oos.maxDrawdown);
    NumberField(out, oos.maxDrawdownPercent);
    AppendInt(out, oos.trades);
    out.push_back('\n');
  }
  return out;
}

std::string OutOfSampleEquityCsv(const WalkForwardResult& result) {
  std::string out = "bar,date,time,equity\n";
  for (const EquityPoint& point : result.equity) {
    IntField(out, static_cast<std::int64_t>(point.bar));
    IntField(out, point.date);
    AppendTime(out, point.time);
    out.push_back(',');
    host::AppendNumber(out, point.equity);
    out.push_back('\n');
  }
  return out;
}

std::string WalkForwardSummaryJson(const WalkForwardRequest& request,
                                   const WalkForwardResult& result) {
  using nlohmann::ordered_json;
  ordered_json doc;
  doc["data"] = request.dataPath;
  doc["train"] = WindowLengthText(request.train);
  doc["test"] = WindowLengthText(request.test);
  doc["anchored"] = request.anchored;
  doc["objective"] = ObjectiveName(request.objective);
  doc["combinations"] = request.grid.Combinations();
  doc["windows"] = result.windows.size();
  doc["initial_capital"] = result.initialCapital;
  doc["oos_net_profit"] = result.netProfit;
  doc["oos_return_percent"] = result.returnPercent;
  doc["oos_max_drawdown"] = result.maxDrawdown;
  doc["oos_max_drawdown_percent"] = result.maxDrawdownPercent;
  doc["walk_forward_efficiency"] =
      result.efficiency ? ordered_json(*result.efficiency) : ordered_json(nullptr);
  doc["profitable_windows_percent"] = result.profitableWindowsPercent;
  ordered_json chosen = ordered_json::object();
  for (const GridColumn& column : GivenColumns(request.grid)) {
    // Each value in the order it first appears in the grid's list.
    std::vector<std::pair<double, std::int64_t>> counts;
    for (const double value : column.list(request.grid)) {
      if (std::none_of(counts.begin(), counts.end(),
                       [value](const auto& entry) { return entry.first == value; })) {
        counts.emplace_back(value, 0);
      }
    }
    for (const WalkForwardWindow& window : result.windows) {
      const double value = column.value(window.inputs);
      for (auto& entry : counts) {
        if (entry.first == value) ++entry.second;
      }
    }
    ordered_json list = ordered_json::array();
    for (const auto& [value, count] : counts) {
      list.push_back({{"value", column.name == "LastTradeFilter" ? ordered_json(value != 0)
                                                                 : ordered_json(value)},
                      {"windows", count}});
    }
    chosen[std::string(column.name)] = list;
  }
  doc["chosen"] = chosen;
  return doc.dump(2) + "\n";
}

std::vector<std::string_view> GridInputs(const SweepGrid& grid) {
  std::vector<std::string_view> names;
  for (const GridColumn& column : GivenColumns(grid)) names.push_back(column.name);
  return names;
}

double InputValue(const ResolvedInputs& inputs, std::string_view name) {
  const SweepGrid all{{1}, {1}, {1}, {1}, {1}, {true}};
  for (const GridColumn& column : GivenColumns(all)) {
    if (column.name == name) return column.value(inputs);
  }
  return 0;
}

ExitCode RunWalkForward(const WalkForwardRequest& request, std::ostream& out, std::ostream& err,
                        const WalkForwardProgress& progress) {
  WalkForwardResult walk;
  WalkForwardResult* const result = &walk;
  std::vector<BarRecord> allBars;
  std::vector<BarRecord>* const bars = &allBars;
  const std::uint64_t combinations = request.grid.Combinations();
  if (combinations > kMaxSweepCombinations) {
    err << fmt::format(
        "brindlemoxie walkforward: the lists make more than {} combinations of the inputs; "
        "shorten a list or lengthen a range's step\n",
        kMaxSweepCombinations);
    return ExitCode::kBadUsage;
  }

  std::string error;
  ImportedBars imported;
  if (!ImportBars(request.dataPath, &imported, &error)) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kBadData;
  }
  for (const std::string& note : imported.notes) err << note << "\n";
  host::HostConfig host = request.host;
  host.barType = request.barType ? *request.barType : InferBarType(imported.bars);
  *bars = std::move(imported.bars);

  const std::vector<WindowBounds> bounds =
      PlanWindows(*bars, request.train, request.test, request.anchored);
  if (bounds.empty()) {
    err << fmt::format(
        "brindlemoxie walkforward: {}: the training window --train {} leaves no bar to test on "
        "in the {} bars from {} to {}\n",
        request.dataPath, WindowLengthText(request.train), bars->size(),
        IsoDate(BarDate(bars->front())), IsoDate(BarDate(bars->back())));
    return ExitCode::kBadUsage;
  }

  const std::string modulePath =
      request.modulePath.empty() ? DefaultModulePath() : request.modulePath;
  const std::unique_ptr<Module> module = Module::Load(modulePath, &error);
  if (module == nullptr) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kRunFailed;
  }

  const std::size_t windowCount = bounds.size();
  const auto combinationCount = static_cast<std::size_t>(combinations);
  std::vector<WindowBars> windowBars(windowCount);
  for (std::size_t k = 0; k < windowCount; ++k) {
    const std::span<const BarRecord> all(*bars);
    windowBars[k].training =
        Stream(all.subspan(bounds[k].trainBegin, bounds[k].testBegin - bounds[k].trainBegin));
    windowBars[k].whole =
        Stream(all.subspan(bounds[k].trainBegin, bounds[k].testEnd - bounds[k].trainBegin));
  }

  const int threads = request.jobs > 0 ? request.jobs : AvailableCores();
  const std::size_t inSampleRuns = windowCount * combinationCount;
  const auto totalRuns = static_cast<std::int64_t>(inSampleRuns + 2 * windowCount);
  const auto started = std::chrono::steady_clock::now();

  // In sample: window by window, combination by combination.
  std::vector<RunScore> scores(inSampleRuns);
  const JobPool::Job inSample = [&](std::size_t job) {
    const std::size_t k = job / combinationCount;
    ScoreAccumulator score(host.initialCapital);
    RunOver(*module, windowBars[k].training, host, request.grid.At(job % combinationCount),
            request.chunk, &score);
    scores[job] = score.Result();
  };
  if (!JobPool::Run(
          inSampleRuns, threads, inSample,
          [&progress, totalRuns](std::int64_t done) {
            if (progress) progress(done, totalRuns);
          },
          &error)) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kRunFailed;
  }

  result->windows.assign(windowCount, {});
  for (std::size_t k = 0; k < windowCount; ++k) {
    WalkForwardWindow& window = result->windows[k];
    const WindowBounds& b = bounds[k];
    window.bounds = b;
    window.trainFirstDate = (*bars)[b.trainBegin].date;
    window.trainLastDate = (*bars)[b.testBegin - 1].date;
    window.testFirstDate = (*bars)[b.testBegin].date;
    window.testLastDate = (*bars)[b.testEnd - 1].date;
    const std::span<const RunScore> windowScores(scores.data() + k * combinationCount,
                                                 combinationCount);
    window.choice = ChooseCombination(windowScores, request.objective);
    window.inputs = Resolve(request.grid.At(window.choice));
    window.inSample = windowScores[window.choice];
    window.objective = ObjectiveValue(request.objective, window.inSample);
  }

  // The choices: once more over the training bars for their equity, and out of sample.
  const JobPool::Job chosen = [&](std::size_t job) {
    WalkForwardWindow& window = result->windows[job / 2];
    const SystemInputs inputs = request.grid.At(window.choice);
    if (job % 2 == 0) {
      EquityRecorder equity(window.bounds.trainBegin);
      RunOver(*module, windowBars[job / 2].training, host, inputs, request.chunk, &equity);
      window.inSampleEquity = std::move(equity.points());
    } else {
      OutOfSampleAccumulator oos(
          window.bounds.trainBegin,
          static_cast<std::int32_t>(window.bounds.testBegin - window.bounds.trainBegin));
      RunOver(*module, windowBars[job / 2].whole, host, inputs, request.chunk, &oos);
      window.outOfSample = oos.Result();
    }
  };
  if (!JobPool::Run(
          2 * windowCount, threads, chosen,
          [&progress, totalRuns, inSampleRuns](std::int64_t done) {
            if (progress) progress(static_cast<std::int64_t>(inSampleRuns) + done, totalRuns);
          },
          &error)) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kRunFailed;
  }
  Stitch(host.initialCapital, result);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::error_code failed;
  std::filesystem::create_directories(request.outDir, failed);
  if (failed) {
    err << "brindlemoxie: cannot create the folder " << request.outDir << ": " << failed.message()
        << "\n";
    return ExitCode::kRunFailed;
  }
  const std::filesystem::path dir(request.outDir);
  std::vector<std::pair<const char*, std::string>> texts = {
      {"windows.csv", WindowsCsv(*result)},
      {"oos-equity.csv", OutOfSampleEquityCsv(*result)},
      {"summary.json", WalkForwardSummaryJson(request, *result)},
  };
  if (request.report) texts.emplace_back("report.html", request.report(*result, *bars));
  std::vector<StagedFile> files(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!files[i].Open((dir / texts[i].first).string(), &error)) {
      err << "brindlemoxie: " << error << "\n";
      return ExitCode::kRunFailed;
    }
    files[i].Append(texts[i].second);
  }
  for (StagedFile& file : files) {
    if (!file.Finish(&error)) {
      err << "brindlemoxie: " << error << "\n";
      return ExitCode::kRunFailed;
    }
  }
  for (StagedFile& file : files) {
    if (!file.Rename(&error)) {
      err << "brindlemoxie: " << error << "\n";
      return ExitCode::kRunFailed;
    }
  }

  out << fmt::format("  {:<15} {} windows ({}) x {} combinations on {} threads\n", "runs",
                     windowCount, FingerprintOfWindows(request), combinations,
                     std::min<std::size_t>(static_cast<std::size_t>(threads), inSampleRuns));
  out << fmt::format("  {:<15} {:.3f} s\n", "time", seconds);
  out << fmt::format("  {:<15} {}\n\n", "windows", (dir / "windows.csv").string());
  out << WindowsTable(*result, request.grid, request.objective);
  out << fmt::format("\n  {:<24} {:.2f} ({:.2f}%), max drawdown {:.2f}%\n", "out of sample",
                     result->netProfit, result->returnPercent, result->maxDrawdownPercent);
  out << fmt::format("  {:<24} {}\n", "walk-forward efficiency",
                     result->efficiency ? fmt::format("{:.3f}", *result->efficiency) : "-");
  out << fmt::format("  {:<24} {:.1f}%\n", "profitable windows", result->profitableWindowsPercent);
  if (request.report) {
    out << fmt::format("  {:<24} {}\n", "report", (dir / "report.html").string());
  }
  return ExitCode::kSuccess;
}

}  // namespace brindlemoxie::app

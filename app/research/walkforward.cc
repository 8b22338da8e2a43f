#include "app/research/walkforward.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "app/base/platform.h"
#include "app/base/staged_file.h"
#include "app/base/text_format.h"
#include "app/data/bar_import.h"
#include "app/data/calendar.h"
#include "app/research/byte_codec.h"
#include "app/research/run_list.h"
#include "app/research/sweep.h"
#include "app/run/module_loader.h"
#include "app/run/run_notes.h"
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

// Runs of the list as functions of their index.
class IndexedWork : public RunWork {
 public:
  explicit IndexedWork(std::function<std::string(std::uint64_t)> run) : run_(std::move(run)) {}
  std::string Run(std::uint64_t index) override { return run_(index); }

 private:
  std::function<std::string(std::uint64_t)> run_;
};

void WritePoints(ByteWriter& writer, const std::vector<EquityPoint>& points) {
  writer.U64(points.size());
  for (const EquityPoint& point : points) {
    writer.U64(point.bar);
    writer.U32(static_cast<std::uint32_t>(point.date));
    writer.U32(static_cast<std::uint32_t>(point.time));
    writer.F64(point.equity);
  }
}

std::vector<EquityPoint> ReadPoints(ByteReader& reader) {
  std::vector<EquityPoint> points(static_cast<std::size_t>(reader.U64()));
  for (EquityPoint& point : points) {
    point.bar = static_cast<std::size_t>(reader.U64());
    point.date = static_cast<std::int32_t>(reader.U32());
    point.time = static_cast<std::int32_t>(reader.U32());
    point.equity = reader.F64();
  }
  return points;
}

// What the choice and the files take from an in-sample run, as the bytes of its result.
std::string EncodeScore(const RunScore& score) {
  ByteWriter writer;
  const RunStatistics& stats = score.stats;
  for (const double value : {stats.netProfit, stats.returnPercent, stats.maxDrawdown,
                             stats.maxDrawdownPercent, stats.grossProfit, stats.grossLoss,
                             stats.finalEquity, score.dailyMean, score.dailyDeviation}) {
    writer.F64(value);
  }
  for (const std::int64_t value : {stats.trades, stats.ordersSent, score.dailyReturns}) {
    writer.U64(static_cast<std::uint64_t>(value));
  }
  return std::move(writer.bytes());
}

RunScore DecodeScore(std::string_view bytes) {
  ByteReader reader(bytes);
  RunScore score;
  RunStatistics& stats = score.stats;
  for (double* value : {&stats.netProfit, &stats.returnPercent, &stats.maxDrawdown,
                        &stats.maxDrawdownPercent, &stats.grossProfit, &stats.grossLoss,
                        &stats.finalEquity, &score.dailyMean, &score.dailyDeviation}) {
    *value = reader.F64();
  }
  for (std::int64_t* value : {&stats.trades, &stats.ordersSent, &score.dailyReturns}) {
    *value = static_cast<std::int64_t>(reader.U64());
  }
  return score;
}

std::string EncodeOutOfSample(const OutOfSample& oos) {
  ByteWriter writer;
  for (const double value : {oos.startEquity, oos.netProfit, oos.returnPercent, oos.maxDrawdown,
                             oos.maxDrawdownPercent}) {
    writer.F64(value);
  }
  writer.U64(static_cast<std::uint64_t>(oos.trades));
  WritePoints(writer, oos.equity);
  return std::move(writer.bytes());
}

OutOfSample DecodeOutOfSample(std::string_view bytes) {
  ByteReader reader(bytes);
  OutOfSample oos;
  for (double* value : {&oos.startEquity, &oos.netProfit, &oos.returnPercent, &oos.maxDrawdown,
                        &oos.maxDrawdownPercent}) {
    *value = reader.F64();
  }
  oos.trades = static_cast<std::int64_t>(reader.U64());
  oos.equity = ReadPoints(reader);
  return oos;
}

// The bars of one window: its training bars alone, and its training and test bars, with the
// trading day of each.
struct WindowBars {
  std::vector<StreamRecord> training;
  std::vector<StreamRecord> whole;
  std::span<const std::int32_t> days;
};

std::vector<StreamRecord> Stream(std::span<const BarRecord> bars) {
  std::vector<StreamRecord> streams(1);
  streams.front().bars.assign(bars.begin(), bars.end());
  return streams;
}

// One run over `streams`; in chunks it grows a copy, as a sweep's does.
void RunOver(const Module& module, const std::vector<StreamRecord>& streams,
             std::span<const std::int32_t> tradingDays, const host::HostConfig& host,
             const SystemInputs& inputs, std::int32_t chunk, host::HostEvents* events) {
  RunSettings settings;
  settings.host = host;
  settings.inputs = inputs;
  settings.chunk = chunk;
  settings.tradingDays = tradingDays;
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

bool WriteWalkForwardFiles(const WalkForwardRequest& request, const WalkForwardResult& result,
                           std::span<const BarRecord> bars, const std::string& dir,
                           std::string* error) {
  std::vector<std::pair<const char*, std::string>> texts = {
      {"windows.csv", WindowsCsv(result)},
      {"oos-equity.csv", OutOfSampleEquityCsv(result)},
      {"summary.json", WalkForwardSummaryJson(request, result)},
  };
  if (request.report) texts.emplace_back("report.html", request.report(result, bars));
  std::vector<StagedFile> files(texts.size());
  bool written = true;
  for (std::size_t i = 0; written && i < texts.size(); ++i) {
    written = files[i].Open(Utf8String(Utf8Path(dir) / texts[i].first), error);
    if (written) files[i].Append(texts[i].second);
  }
  for (std::size_t i = 0; written && i < files.size(); ++i) written = files[i].Finish(error);
  for (std::size_t i = 0; written && i < files.size(); ++i) written = files[i].Rename(error);
  return written;
}

ExitCode RunWalkForward(const WalkForwardRequest& request, std::ostream& out, std::ostream& err,
                        const WalkForwardProgress& progress) {
  ProcessGroup alone;
  return RunWalkForward(alone, request, out, err, progress);
}

ExitCode RunWalkForward(ProcessGroup& group, const WalkForwardRequest& request, std::ostream& out,
                        std::ostream& err, const WalkForwardProgress& progress) {
  const std::uint64_t combinations = request.grid.Combinations();
  if (combinations > kMaxSweepCombinations) {
    if (group.first()) {
      err << fmt::format(
          "brindlemoxie walkforward: the lists make more than {} combinations of the inputs; "
          "shorten a list or lengthen a range's step\n",
          kMaxSweepCombinations);
    }
    return ExitCode::kBadUsage;
  }

  // Every process reads the data and plans the same windows; the first one speaks for all.
  std::string error;
  std::vector<BarRecord> bars;
  std::vector<std::int32_t> dates;  // that each bar counts on
  host::HostConfig host = request.host;
  std::vector<WindowBounds> bounds;
  std::unique_ptr<Module> module;
  std::vector<FingerprintItem> fingerprint;
  bool madeFolder = false;
  const ExitCode checked = [&] {
    ImportedBars imported;
    if (request.bars != nullptr) {
      imported = *request.bars;
    } else if (!ReadBars(request.dataPath, request.import, &imported, &error)) {
      err << "brindlemoxie: " << error << "\n";
      return ExitCode::kBadData;
    }
    if (!VolumesTakeTheCap(request.host, imported, request.dataPath, &error)) {
      err << "brindlemoxie: " << error << "\n";
      return ExitCode::kBadUsage;
    }
    for (const std::string& note : imported.notes) err << note << "\n";
    for (const std::string& note : RunNotes(request.dataPath, imported.bars,
                                            request.host.instrument, request.import.exchangeName)) {
      err << note << "\n";
    }
    host.barType = request.barType ? *request.barType : BarTypeOf(imported);
    dates = CountingDates(imported);
    bars = std::move(imported.bars);
    bounds = PlanWindows(std::span<const std::int32_t>(dates), request.train, request.test,
                         request.anchored);
    if (bounds.empty()) {
      err << fmt::format(
          "brindlemoxie walkforward: {}: the training window --train {} leaves no bar to test "
          "on in the {} bars from {} to {}\n",
          request.dataPath, WindowLengthText(request.train), bars.size(), IsoDate(dates.front()),
          IsoDate(dates.back()));
      return ExitCode::kBadUsage;
    }
    const std::string modulePath =
        request.modulePath.empty() ? DefaultModulePath() : request.modulePath;
    module = Module::Load(modulePath, &error);
    if (module == nullptr) {
      err << "brindlemoxie: " << error << "\n";
      return ExitCode::kRunFailed;
    }
    if (!group.first() || request.kept != nullptr) return ExitCode::kSuccess;
    SweepRequest sweep;
    sweep.dataPaths = {request.dataPath};
    sweep.modulePath = request.modulePath;
    sweep.host = request.host;
    sweep.barType = request.barType;
    sweep.chunk = request.chunk;
    sweep.grid = request.grid;
    sweep.import = request.import;
    fingerprint = {{"--train", WindowLengthText(request.train)},
                   {"--test", WindowLengthText(request.test)},
                   {"--anchored", request.anchored ? "true" : "false"},
                   {"--objective", std::string(ObjectiveName(request.objective))}};
    std::error_code failed;
    madeFolder = std::filesystem::create_directories(Utf8Path(request.outDir), failed);
    if (failed) error = "cannot create the folder " + request.outDir + ": " + failed.message();
    if (failed || !SweepFingerprint(sweep, &fingerprint, &error)) {
      err << "brindlemoxie: " << error << "\n";
      return ExitCode::kRunFailed;
    }
    return ExitCode::kSuccess;
  }();
  const auto removeFolderIfEmpty = [&] {
    std::error_code ignored;
    if (madeFolder && std::filesystem::is_empty(Utf8Path(request.outDir), ignored)) {
      std::filesystem::remove(Utf8Path(request.outDir), ignored);
    }
  };
  if (const ExitCode agreed = ShareOutcome(group, checked); agreed != ExitCode::kSuccess) {
    removeFolderIfEmpty();
    return agreed;
  }
  // The first process's windows for all; one that could not read the same bars fails the
  // runs it is given.
  std::string planned;
  if (group.first()) {
    ByteWriter writer;
    writer.U64(bars.size());
    writer.U64(bounds.size());
    for (const WindowBounds& b : bounds) {
      for (const std::size_t at : {b.trainBegin, b.testBegin, b.testEnd}) writer.U64(at);
    }
    planned = std::move(writer.bytes());
  }
  group.Broadcast(&planned);
  ByteReader plan(planned);
  const bool ready = checked == ExitCode::kSuccess && plan.U64() == bars.size();
  bounds.assign(static_cast<std::size_t>(plan.U64()), {});
  for (WindowBounds& b : bounds) {
    for (std::size_t* at : {&b.trainBegin, &b.testBegin, &b.testEnd}) {
      *at = static_cast<std::size_t>(plan.U64());
    }
  }
  const std::string notReady =
      fmt::format("brindlemoxie: process {} cannot run the windows: {}", group.rank(),
                  checked == ExitCode::kSuccess ? "its copy of the data differs" : error);

  const std::size_t windowCount = bounds.size();
  const auto combinationCount = static_cast<std::size_t>(combinations);
  std::vector<WindowBars> windowBars(windowCount);
  const std::span<const BarRecord> all(bars);
  for (std::size_t k = 0; ready && k < windowCount; ++k) {
    const WindowBounds& b = bounds[k];
    windowBars[k].training = Stream(all.subspan(b.trainBegin, b.testBegin - b.trainBegin));
    windowBars[k].whole = Stream(all.subspan(b.trainBegin, b.testEnd - b.trainBegin));
    windowBars[k].days = std::span<const std::int32_t>(dates).subspan(b.trainBegin);
  }
  const std::size_t inSampleRuns = windowCount * combinationCount;
  const auto totalRuns = static_cast<std::int64_t>(inSampleRuns + 2 * windowCount);
  const std::filesystem::path dir = Utf8Path(request.outDir);
  const bool journaled = request.kept == nullptr;
  const std::string trainJournal = journaled ? Utf8String(dir / "walkforward.journal") : "";
  const std::string testJournal = journaled ? Utf8String(dir / "walkforward-choices.journal") : "";
  const auto checkStop = [&request] {
    if (request.stop != nullptr && request.stop->load()) {
      throw RunFailure(ExitCode::kRunFailed, "brindlemoxie: the walk-forward was stopped");
    }
  };
  const auto options = [&](std::uint64_t count, const std::string& journal, std::int64_t runsBefore,
                           const char* runs) {
    RunListOptions list;
    list.count = count;
    list.threads = request.jobs;
    list.journalPath = journal;
    list.journalUse = request.journal;
    list.fingerprint = fingerprint;
    list.fingerprint.emplace_back("runs", runs);
    list.progress = [&progress, runsBefore, totalRuns](std::int64_t done, std::int64_t) {
      if (progress) progress(runsBefore + done, totalRuns);
    };
    return list;
  };
  const auto failed = [&](const RunListResult& ran) {
    if (group.first()) {
      err << ran.message << "\n";
      removeFolderIfEmpty();
    }
    return ran.code;
  };
  const auto started = std::chrono::steady_clock::now();

  // In sample: window by window, combination by combination.
  IndexedWork inSample([&](std::uint64_t job) {
    if (!ready) throw RunFailure(ExitCode::kRunFailed, notReady);
    checkStop();
    const auto k = static_cast<std::size_t>(job / combinationCount);
    ScoreAccumulator score(host.initialCapital);
    RunOver(*module, windowBars[k].training, windowBars[k].days, host,
            request.grid.At(job % combinationCount), request.chunk, &score);
    return EncodeScore(score.Result());
  });
  RunListResult ran = RunList(group, inSample, options(inSampleRuns, trainJournal, 0, "in sample"));
  if (ran.code != ExitCode::kSuccess) return failed(ran);

  WalkForwardResult walk;
  walk.windows.assign(windowCount, {});
  std::string choices;
  if (group.first()) {
    ByteWriter writer;
    for (std::size_t k = 0; k < windowCount; ++k) {
      std::vector<RunScore> scores(combinationCount);
      for (std::size_t c = 0; c < combinationCount; ++c) {
        scores[c] = DecodeScore(ran.results[k * combinationCount + c]);
      }
      WalkForwardWindow& window = walk.windows[k];
      window.choice = ChooseCombination(scores, request.objective);
      window.inSample = scores[window.choice];
      writer.U64(window.choice);
    }
    choices = std::move(writer.bytes());
  }
  const std::uint64_t resumed = ran.resumed;
  ran.results = {};
  group.Broadcast(&choices);
  ByteReader chosenReader(choices);
  for (WalkForwardWindow& window : walk.windows) {
    window.choice = static_cast<std::size_t>(chosenReader.U64());
  }

  // The choices: once more over the training bars for their equity, and out of sample.
  IndexedWork chosen([&](std::uint64_t job) {
    if (!ready) throw RunFailure(ExitCode::kRunFailed, notReady);
    checkStop();
    const auto k = static_cast<std::size_t>(job / 2);
    const WindowBounds& b = bounds[k];
    const SystemInputs inputs = request.grid.At(walk.windows[k].choice);
    if (job % 2 == 0) {
      EquityRecorder equity(b.trainBegin);
      RunOver(*module, windowBars[k].training, windowBars[k].days, host, inputs, request.chunk,
              &equity);
      ByteWriter writer;
      WritePoints(writer, equity.points());
      return std::move(writer.bytes());
    }
    OutOfSampleAccumulator oos(b.trainBegin, static_cast<std::int32_t>(b.testBegin - b.trainBegin));
    RunOver(*module, windowBars[k].whole, windowBars[k].days, host, inputs, request.chunk, &oos);
    return EncodeOutOfSample(oos.Result());
  });
  ran = RunList(group, chosen,
                options(2 * windowCount, testJournal, static_cast<std::int64_t>(inSampleRuns),
                        "the choices"));
  if (ran.code != ExitCode::kSuccess) return failed(ran);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!group.first()) return ShareOutcome(group, ExitCode::kSuccess);

  for (std::size_t k = 0; k < windowCount; ++k) {
    WalkForwardWindow& window = walk.windows[k];
    const WindowBounds& b = bounds[k];
    window.bounds = b;
    window.trainFirstDate = dates[b.trainBegin];
    window.trainLastDate = dates[b.testBegin - 1];
    window.testFirstDate = dates[b.testBegin];
    window.testLastDate = dates[b.testEnd - 1];
    window.inputs = Resolve(request.grid.At(window.choice));
    window.objective = ObjectiveValue(request.objective, window.inSample);
    ByteReader equity(ran.results[2 * k]);
    window.inSampleEquity = ReadPoints(equity);
    window.outOfSample = DecodeOutOfSample(ran.results[2 * k + 1]);
  }
  Stitch(host.initialCapital, &walk);
  if (request.kept != nullptr) {
    *request.kept = std::move(walk);
    return ExitCode::kSuccess;
  }

  if (!WriteWalkForwardFiles(request, walk, bars, request.outDir, &error)) {
    err << "brindlemoxie: " << error << "\n";
    return ShareOutcome(group, ExitCode::kRunFailed);
  }
  std::error_code ignored;
  std::filesystem::remove(trainJournal, ignored);
  std::filesystem::remove(testJournal, ignored);

  const std::string on =
      group.size() == 1
          ? fmt::format("{} thread{}", ran.threads, ran.threads == 1 ? "" : "s")
          : fmt::format("{} processes of {} threads in all", group.size(), ran.threads);
  out << fmt::format("  {:<15} {} windows ({}) x {} combination{} on {}\n", "runs", windowCount,
                     FingerprintOfWindows(request), combinations, combinations == 1 ? "" : "s", on);
  if (resumed + ran.resumed > 0) {
    out << fmt::format("  {:<15} {} runs from the journals in {}, {} run now\n", "resumed",
                       resumed + ran.resumed, request.outDir,
                       static_cast<std::uint64_t>(totalRuns) - resumed - ran.resumed);
  }
  out << fmt::format("  {:<15} {:.3f} s\n", "time", seconds);
  out << fmt::format("  {:<15} {}\n\n", "windows", Utf8String(dir / "windows.csv"));
  out << WindowsTable(walk, request.grid, request.objective);
  out << fmt::format("\n  {:<24} {:.2f} ({:.2f}%), max drawdown {:.2f}%\n", "out of sample",
                     walk.netProfit, walk.returnPercent, walk.maxDrawdownPercent);
  out << fmt::format("  {:<24} {}\n", "walk-forward efficiency",
                     walk.efficiency ? fmt::format("{:.3f}", *walk.efficiency) : "-");
  out << fmt::format("  {:<24} {:.1f}%\n", "profitable windows", walk.profitableWindowsPercent);
  if (request.report) {
    out << fmt::format("  {:<24} {}\n", "report", Utf8String(dir / "report.html"));
  }
  return ShareOutcome(group, ExitCode::kSuccess);
}

}  // namespace brindlemoxie::app

#include "app/research/sweep.h"

#include <fmt/format.h>
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/data/bar_import.h"
#include "app/run/fingerprint.h"
#include "app/run/module_loader.h"
#include "app/run/runner.h"
#include "app/base/staged_file.h"
#include "app/base/text_format.h"

namespace brindlemoxie::app {
namespace {

constexpr std::size_t kBestRows = 10;

// What a sweep keeps of a run's events: its figures and the digest of its orders.
class StatsOnly : public host::HostEvents {
 public:
  StatsOnly(StatsAccumulator* stats, OrdersDigest* orders) : stats_(stats), orders_(orders) {}

  void OnOrder(const host::OrderRecord& order) override {
    stats_->AddOrder(order);
    orders_->Add(order);
  }
  void OnTrade(const host::TradeRecord& trade) override { stats_->AddTrade(trade); }
  void OnBarCheckout(const host::EquityRecord& equity) override { stats_->AddEquity(equity); }

 private:
  StatsAccumulator* stats_;
  OrdersDigest* orders_;
};

// A thread's runs follow one another with series of the same sizes. Left to itself, malloc maps
// every large series afresh and hands it back at the end of its run, so that each run faults
// its memory in again while the mapping calls of all the threads queue for the process's one
// memory map. With the limits fixed, each thread reuses what its last run freed.
void KeepMemoryBetweenRuns() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest malloc takes
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

struct DataFile {
  std::vector<StreamRecord> streams;  // one stream, the file's bars, which every run shares
  host::HostConfig host;              // with this file's bar type

  const std::vector<BarRecord>& bars() const { return streams.front().bars; }
};

// The runs of one sweep on a pool of threads. Each thread takes the next run from a shared
// counter and puts its row in the run's own place, so the table is the same whatever the
// number of threads and whatever order the runs finish in.
class SweepRuns {
 public:
  SweepRuns(const Module& module, const std::vector<DataFile>& files, const SweepGrid& grid,
            std::int32_t chunk)
      : module_(module),
        files_(files),
        grid_(grid),
        chunk_(chunk),
        combinations_(static_cast<std::size_t>(grid.Combinations())),
        rows_(files.size() * combinations_),
        fileOrder_(files.size()) {
    // The longest files first, so that the last runs to finish are short ones.
    for (std::size_t i = 0; i < fileOrder_.size(); ++i) fileOrder_[i] = i;
    std::stable_sort(fileOrder_.begin(), fileOrder_.end(), [&files](std::size_t a, std::size_t b) {
      return files[a].bars().size() > files[b].bars().size();
    });
  }

  // Runs everything on `threads` threads. On failure returns false and says why.
  bool Run(int threads, const SweepProgress& progress, std::string* error) {
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
      try {
        workers.emplace_back([this] { Work(); });
      } catch (const std::system_error& failure) {
        if (!workers.empty()) break;  // fewer threads, same rows
        *error = std::string("cannot start a thread: ") + failure.what();
        return false;
      }
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (stopped_ < workers.size()) {
        cv_.wait_for(lock, std::chrono::milliseconds(100));
        if (progress) {
          lock.unlock();
          progress(done_.load(), static_cast<std::int64_t>(rows_.size()));
          lock.lock();
        }
      }
    }
    for (std::thread& worker : workers) worker.join();
    if (failed_.load()) {
      *error = error_;
      return false;
    }
    if (progress) progress(done_.load(), static_cast<std::int64_t>(rows_.size()));
    return true;
  }

  std::vector<SweepRow>& rows() { return rows_; }

 private:
  void Work() {
    while (!failed_.load(std::memory_order_relaxed)) {
      const std::size_t job = next_.fetch_add(1);
      if (job >= rows_.size()) break;
      try {
        RunOne(job);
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

  void RunOne(std::size_t job) {
    const std::size_t fileIndex = fileOrder_[job / combinations_];
    const std::size_t combination = job % combinations_;
    SweepRow& row = rows_[fileIndex * combinations_ + combination];
    row.file = fileIndex;
    const DataFile& file = files_[fileIndex];
    RunSettings settings;
    settings.host = file.host;
    settings.inputs = grid_.At(combination);
    settings.chunk = chunk_;
    row.inputs = Resolve(settings.inputs);
    StatsAccumulator stats(file.host.initialCapital);
    OrdersDigest orders;
    StatsOnly events(&stats, &orders);
    // A run of the whole file reads the bars where they are; one in chunks grows a copy.
    std::unique_ptr<Backtest> backtest =
        chunk_ > 0 ? std::make_unique<Backtest>(module_, file.bars(), settings, &events)
                   : std::make_unique<Backtest>(module_, &file.streams, settings, &events);
    backtest->Run();
    row.stats = stats.Result();
    row.ordersSha256 = orders.HexDigest();
  }

  void Fail(const char* why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_.exchange(true)) error_ = std::string("a run failed: ") + why;
  }

  const Module& module_;
  const std::vector<DataFile>& files_;
  const SweepGrid& grid_;
  const std::int32_t chunk_;
  const std::size_t combinations_;
  std::vector<SweepRow> rows_;          // file by file as given, then combination by combination
  std::vector<std::size_t> fileOrder_;  // the order the files are run in

  std::atomic<std::size_t> next_{0};
  std::atomic<std::int64_t> done_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;  // guards the fields below
  std::condition_variable cv_;
  std::size_t stopped_ = 0;  // workers that have finished
  std::string error_;
};

void NumberField(std::string& out, double value) {
  host::AppendNumber(out, value);
  out.push_back(',');
}

void OptionalField(std::string& out, const std::optional<double>& value) {
  if (value) host::AppendNumber(out, *value);
  out.push_back(',');
}

std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

// The product of the lists' sizes without the cap, for the message that refuses it.
double UncappedCombinations(const SweepGrid& grid) {
  const std::size_t sizes[] = {grid.RiskPercent.size(), grid.AtrLength.size(),
                               grid.EntryLength.size(), grid.FailSafeLength.size(),
                               grid.ExitLength.size(),  grid.LastTradeFilter.size()};
  double product = 1;
  for (const std::size_t size : sizes) {
    product *= static_cast<double>(std::max<std::size_t>(size, 1));
  }
  return product;
}

std::string BestRowsTable(const std::vector<SweepRow>& rows,
                          const std::vector<std::string>& paths) {
  const std::vector<std::size_t> best = BestRows(rows, kBestRows);
  std::string text =
      fmt::format("  best {} of {} by net profit (row: line of sweep.csv after the header)\n",
                  best.size(), rows.size());
  text += fmt::format(
      "  {:>7} {:>6} {:>5} {:>5} {:>8} {:>5} {:>6} {:>18} {:>10} {:>8} {:>7} {:>6} {:>6}  {}\n",
      "row", "risk", "atr", "entry", "failsafe", "exit", "filter", "net profit", "return", "max dd",
      "trades", "won", "pf", "file");
  for (const std::size_t index : best) {
    const SweepRow& row = rows[index];
    const RunStatistics& stats = row.stats;
    text += fmt::format(
        "  {:>7} {:>6} {:>5} {:>5} {:>8} {:>5} {:>6} {:>18.2f} {:>9.2f}% {:>7.2f}% {:>7} {:>6} "
        "{:>6}  {}\n",
        index + 1, row.inputs.RiskPercent, row.inputs.AtrLength, row.inputs.EntryLength,
        row.inputs.FailSafeLength, row.inputs.ExitLength,
        row.inputs.LastTradeFilter ? "true" : "false", stats.netProfit, stats.returnPercent,
        stats.maxDrawdownPercent, stats.trades,
        stats.winRatePercent ? fmt::format("{:.1f}%", *stats.winRatePercent) : std::string("-"),
        stats.profitFactor ? fmt::format("{:.2f}", *stats.profitFactor) : std::string("-"),
        paths[row.file]);
  }
  return text;
}

}  // namespace

int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

std::string SweepCsv(const std::vector<SweepRow>& rows, const std::vector<std::string>& paths) {
  std::string out =
      "RiskPercent,AtrLength,EntryLength,FailSafeLength,ExitLength,LastTradeFilter,file,"
      "net_profit,return_percent,max_drawdown,max_drawdown_percent,trades,win_rate_percent,"
      "profit_factor,final_equity,orders_sha256\n";
  for (const SweepRow& row : rows) {
    const ResolvedInputs& inputs = row.inputs;
    const RunStatistics& stats = row.stats;
    NumberField(out, inputs.RiskPercent);
    NumberField(out, inputs.AtrLength);
    NumberField(out, inputs.EntryLength);
    NumberField(out, inputs.FailSafeLength);
    NumberField(out, inputs.ExitLength);
    out.append(inputs.LastTradeFilter ? "true," : "false,");
    AppendCsvField(out, paths[row.file]);
    out.push_back(',');
    NumberField(out, stats.netProfit);
    NumberField(out, stats.returnPercent);
    NumberField(out, stats.maxDrawdown);
    NumberField(out, stats.maxDrawdownPercent);
    AppendInt(out, stats.trades);
    out.push_back(',');
    OptionalField(out, stats.winRatePercent);
    OptionalField(out, stats.profitFactor);
    NumberField(out, stats.finalEquity);
    out.append(row.ordersSha256).push_back('\n');
  }
  return out;
}

std::vector<std::size_t> BestRows(const std::vector<SweepRow>& rows, std::size_t count) {
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  count = std::min(count, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                    [&rows](std::size_t a, std::size_t b) {
                      const double x = rows[a].stats.netProfit;
                      const double y = rows[b].stats.netProfit;
                      return x != y ? x > y : a < b;
                    });
  order.resize(count);
  return order;
}

ExitCode RunSweep(const SweepRequest& request, std::ostream& out, std::ostream& err,
                  const SweepProgress& progress) {
  const std::uint64_t combinations = request.grid.Combinations();
  if (combinations > kMaxSweepCombinations) {
    err << fmt::format(
        "brindlemoxie sweep: the lists make {:.0f} combinations of the inputs, more than the "
        "{} a sweep may run; shorten a list or lengthen a range's step\n",
        UncappedCombinations(request.grid), kMaxSweepCombinations);
    return ExitCode::kBadUsage;
  }

  std::string error;
  std::vector<DataFile> files(request.dataPaths.size());
  std::int64_t barsPerCombination = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    ImportedBars imported;
    if (!ImportBars(request.dataPaths[i], &imported, &error)) {
      err << "brindlemoxie: " << error << "\n";
      return ExitCode::kBadData;
    }
    for (const std::string& note : imported.notes) err << note << "\n";
    files[i].host = request.host;
    files[i].host.barType = request.barType ? *request.barType : InferBarType(imported.bars);
    files[i].streams.resize(1);
    files[i].streams.front().bars = std::move(imported.bars);
    barsPerCombination += static_cast<std::int64_t>(files[i].bars().size());
  }

  const std::string modulePath =
      request.modulePath.empty() ? DefaultModulePath() : request.modulePath;
  const std::unique_ptr<Module> module = Module::Load(modulePath, &error);
  if (module == nullptr) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kRunFailed;
  }

  const std::size_t runCount = files.size() * static_cast<std::size_t>(combinations);
  const int wanted = request.jobs > 0 ? request.jobs : AvailableCores();
  const int threads =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(wanted), runCount));
  KeepMemoryBetweenRuns();
  SweepRuns runs(*module, files, request.grid, request.chunk);
  const auto started = std::chrono::steady_clock::now();
  if (!runs.Run(threads, progress, &error)) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kRunFailed;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::error_code failed;
  std::filesystem::create_directories(request.outDir, failed);
  if (failed) {
    err << "brindlemoxie: cannot create the folder " << request.outDir << ": " << failed.message()
        << "\n";
    return ExitCode::kRunFailed;
  }
  const std::string csvPath = (std::filesystem::path(request.outDir) / "sweep.csv").string();
  StagedFile csv;
  if (!csv.Open(csvPath, &error)) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kRunFailed;
  }
  csv.Append(SweepCsv(runs.rows(), request.dataPaths));
  if (!csv.Commit(&error)) {
    err << "brindlemoxie: " << error << "\n";
    return ExitCode::kRunFailed;
  }

  const double bars = static_cast<double>(barsPerCombination) * static_cast<double>(combinations);
  out << fmt::format(
      "  {:<15} {}: {} x {} on {}\n", "runs", runCount, Counted(files.size(), "file", "files"),
      Counted(combinations, "combination of the inputs", "combinations of the inputs"),
      Counted(static_cast<std::uint64_t>(threads), "thread", "threads"));
  out << fmt::format("  {:<15} {:.3f} s, {:.1f} runs/s, {:.0f} bars/s\n", "time", seconds,
                     seconds > 0 ? static_cast<double>(runCount) / seconds : 0,
                     seconds > 0 ? bars / seconds : 0);
  out << fmt::format("  {:<15} {}\n\n", "table", csvPath);
  out << BestRowsTable(runs.rows(), request.dataPaths);
  return ExitCode::kSuccess;
}

}  // namespace brindlemoxie::app

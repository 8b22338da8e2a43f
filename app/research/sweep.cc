#include "app/research/sweep.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <utility>

#include "app/base/platform.h"
#include "app/base/staged_file.h"
#include "app/base/text_format.h"
#include "app/data/bar_import.h"
#include "app/research/byte_codec.h"
#include "app/run/fingerprint.h"
#include "app/run/module_loader.h"
#include "app/run/run_notes.h"
#include "app/run/runner.h"
#include "app/run/summary.h"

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
void KeepMemoryBetweenRuns() { KeepFreedMemory(); }

struct DataFile {
  std::vector<StreamRecord> streams;  // one stream, the file's bars, which every run shares
  std::vector<std::int32_t> tradingDays;
  host::HostConfig host;  // with this file's bar type

  const std::vector<BarRecord>& bars() const { return streams.front().bars; }
};

// Imports one file of the sweep. On failure returns the exit code and says why.
ExitCode LoadDataFile(const SweepRequest& request, std::size_t index, DataFile* file,
                      std::vector<std::string>* notes, std::string* error) {
  ImportedBars imported;
  if (!ReadBars(request.dataPaths[index], request.import, &imported, error)) {
    return ExitCode::kBadData;
  }
  if (!VolumesTakeTheCap(request.host, imported, request.dataPaths[index], error)) {
    return ExitCode::kBadUsage;
  }
  if (notes != nullptr) {
    *notes = std::move(imported.notes);
    for (std::string& note : RunNotes(request.dataPaths[index], imported.bars,
                                      request.host.instrument, request.import.exchangeName)) {
      notes->push_back(std::move(note));
    }
  }
  file->host = request.host;
  file->host.barType = request.barType ? *request.barType : BarTypeOf(imported);
  file->streams.resize(1);
  file->streams.front().bars = std::move(imported.bars);
  file->tradingDays = std::move(imported.tradingDays);
  return ExitCode::kSuccess;
}

// The figures of a row that sweep.csv and the best rows show, and the digest of its orders, as
// the bytes of a run's result.
std::string EncodeRow(const RunStatistics& stats, std::string_view ordersSha256) {
  ByteWriter writer;
  writer.F64(stats.netProfit);
  writer.F64(stats.returnPercent);
  writer.F64(stats.maxDrawdown);
  writer.F64(stats.maxDrawdownPercent);
  writer.U64(static_cast<std::uint64_t>(stats.trades));
  writer.U8(
      static_cast<std::uint8_t>((stats.winRatePercent ? 1 : 0) | (stats.profitFactor ? 2 : 0)));
  writer.F64(stats.winRatePercent.value_or(0));
  writer.F64(stats.profitFactor.value_or(0));
  writer.F64(stats.finalEquity);
  writer.Text(ordersSha256);
  return std::move(writer.bytes());
}

void DecodeRow(std::string_view bytes, SweepRow* row) {
  ByteReader reader(bytes);
  RunStatistics& stats = row->stats;
  stats.netProfit = reader.F64();
  stats.returnPercent = reader.F64();
  stats.maxDrawdown = reader.F64();
  stats.maxDrawdownPercent = reader.F64();
  stats.trades = static_cast<std::int64_t>(reader.U64());
  const std::uint8_t present = reader.U8();
  const double winRate = reader.F64();
  const double profitFactor = reader.F64();
  if (present & 1) stats.winRatePercent = winRate;
  if (present & 2) stats.profitFactor = profitFactor;
  stats.finalEquity = reader.F64();
  row->ordersSha256 = reader.Text();
}

// The runs of one sweep: run i is combination i % combinations over file i / combinations,
// so that the results in index order are the rows of sweep.csv. The first process hands in
// every file and the module, loaded; any other loads them as its runs first need them, and
// reads no file that none of its runs needs.
class SweepWork : public RunWork {
 public:
  SweepWork(const SweepRequest& request, std::size_t combinations, std::vector<DataFile>* loaded,
            const Module* module)
      : request_(request), combinations_(combinations), module_(module) {
    files_.resize(request.dataPaths.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
      files_[i] = std::make_unique<Slot>();
      if (loaded != nullptr) {
        files_[i]->file = std::move((*loaded)[i]);
        files_[i]->ready = true;
      }
    }
  }

  std::string Run(std::uint64_t index) override {
    if (request_.stop != nullptr && request_.stop->load()) {
      throw RunFailure(ExitCode::kRunFailed, "brindlemoxie: the sweep was stopped");
    }
    const std::size_t fileIndex = static_cast<std::size_t>(index / combinations_);
    const std::size_t combination = static_cast<std::size_t>(index % combinations_);
    const DataFile& file = File(fileIndex);
    RunSettings settings;
    settings.host = file.host;
    settings.inputs = request_.grid.At(combination);
    settings.chunk = request_.chunk;
    settings.tradingDays = file.tradingDays;
    StatsAccumulator stats(file.host.initialCapital);
    OrdersDigest orders;
    StatsOnly events(&stats, &orders);
    const Module& module = LoadedModule();
    // A run of the whole file reads the bars where they are; one in chunks grows a copy.
    std::unique_ptr<Backtest> backtest =
        request_.chunk > 0 ? std::make_unique<Backtest>(module, file.bars(), settings, &events)
                           : std::make_unique<Backtest>(module, &file.streams, settings, &events);
    backtest->Run();
    return EncodeRow(stats.Result(), orders.HexDigest());
  }

  const DataFile& loaded(std::size_t index) const { return files_[index]->file; }

 private:
  struct Slot {
    std::mutex mutex;
    std::atomic<bool> ready{false};
    DataFile file;
  };

  const DataFile& File(std::size_t index) {
    Slot& slot = *files_[index];
    if (slot.ready.load(std::memory_order_acquire)) return slot.file;
    const std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.ready.load(std::memory_order_relaxed)) {
      std::string error;
      const ExitCode loaded = LoadDataFile(request_, index, &slot.file, nullptr, &error);
      if (loaded != ExitCode::kSuccess) throw RunFailure(loaded, "brindlemoxie: " + error);
      slot.ready.store(true, std::memory_order_release);
    }
    return slot.file;
  }

  const Module& LoadedModule() {
    const std::lock_guard<std::mutex> lock(moduleMutex_);
    if (module_ == nullptr) {
      std::string error;
      const std::string path =
          request_.modulePath.empty() ? DefaultModulePath() : request_.modulePath;
      ownModule_ = Module::Load(path, &error);
      if (ownModule_ == nullptr) throw RunFailure(ExitCode::kRunFailed, "brindlemoxie: " + error);
      module_ = ownModule_.get();
    }
    return *module_;
  }

  const SweepRequest& request_;
  const std::size_t combinations_;
  std::vector<std::unique_ptr<Slot>> files_;
  std::mutex moduleMutex_;
  const Module* module_;
  std::unique_ptr<Module> ownModule_;
};

std::string ListText(const auto& values) {
  if (values.empty()) return "the module's default";
  std::string text;
  for (const auto value : values) {
    if (!text.empty()) text.push_back(',');
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>) {
      text += value ? "true" : "false";
    } else {
      host::AppendNumber(text, value);
    }
  }
  return text;
}

std::string NumberText(double value) {
  std::string text;
  host::AppendNumber(text, value);
  return text;
}

// As --clock takes it.
std::string ClockText(const host::HostConfig& host) {
  if (host.clock != host::ClockMode::kFixed) return std::string(ClockName(host.clock));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", host.fixedDate / 10000,
                     host.fixedDate / 100 % 100, host.fixedDate % 100, host.fixedTime / 10000,
                     host.fixedTime / 100 % 100, host.fixedTime % 100);
}

}  // namespace

bool SweepFingerprint(const SweepRequest& request, std::vector<FingerprintItem>* items,
                      std::string* error) {
  const SweepGrid& grid = request.grid;
  const std::pair<SweepInput, std::string> lists[] = {
      {SweepInput::kRiskPercent, ListText(grid.RiskPercent)},
      {SweepInput::kAtrLength, ListText(grid.AtrLength)},
      {SweepInput::kEntryLength, ListText(grid.EntryLength)},
      {SweepInput::kFailSafeLength, ListText(grid.FailSafeLength)},
      {SweepInput::kExitLength, ListText(grid.ExitLength)},
      {SweepInput::kLastTradeFilter, ListText(grid.LastTradeFilter)},
  };
  for (const auto& [input, text] : lists) items->emplace_back(SweepOptionName(input), text);
  const host::HostConfig& host = request.host;
  const host::InstrumentSpec& instrument = host.instrument;
  items->emplace_back("--exchange", instrument.exchangeName);
  items->emplace_back("--min-move", std::to_string(instrument.minMove));
  items->emplace_back("--price-scale", NumberText(instrument.priceScale));
  items->emplace_back("--contract-unit", std::to_string(instrument.contractUnit));
  items->emplace_back("--big-point-value", NumberText(instrument.bigPointValue));
  items->emplace_back("--margin-ratio", NumberText(instrument.marginRatio));
  items->emplace_back("--commission-per-lot", NumberText(instrument.commissionPerLot));
  items->emplace_back("--commission-rate", NumberText(instrument.commissionRate));
  items->emplace_back("--close-today-commission-per-lot",
                      NumberText(instrument.closeTodayCommissionPerLot.value_or(
                          instrument.commissionPerLot)));
  items->emplace_back("--close-today-commission-rate",
                      NumberText(instrument.closeTodayCommissionRate.value_or(
                          instrument.commissionRate)));
  items->emplace_back("--capital", NumberText(host.initialCapital));
  items->emplace_back("--max-units-per-chart", std::to_string(host.maxUnitsPerChart));
  items->emplace_back("--max-units-total", std::to_string(host.maxUnitsTotal));
  items->emplace_back("--warm-up", WarmUpText(host.warmUp));
  items->emplace_back("--max-volume-share", NumberText(host.maxVolumeShare));
  items->emplace_back("--clock", ClockText(host));
  items->emplace_back("--fill", host.fill == host::FillMode::kImmediate ? "immediate" : "checkout");
  items->emplace_back("--slippage-ticks", std::to_string(host.slippageTicks));
  items->emplace_back("--margin-check", host.marginCheck ? "true" : "false");
  items->emplace_back("--chunk", std::to_string(request.chunk));
  items->emplace_back("--bar-type",
                      request.barType ? std::to_string(*request.barType) : "inferred");
  items->emplace_back("--module", request.modulePath);
  const ImportOptions& import = request.import;
  items->emplace_back("--date-format", import.dateFormat);
  items->emplace_back("--timezone", import.timeZone);
  items->emplace_back("--price", std::to_string(static_cast<int>(import.price)));
  items->emplace_back("--resample", import.resample);
  items->emplace_back("--stamp", import.stamp == BarStamp::kEnd ? "end" : "start");
  items->emplace_back("--trading-day",
                      import.tradingDay == TradingDayRule::kExchange ? "exchange" : "calendar");
  for (std::size_t i = 0; i < request.dataPaths.size(); ++i) {
    const std::string& path = request.dataPaths[i];
    std::ifstream in(Utf8Path(path), std::ios::binary);
    std::uint64_t size = 0;
    uLong checksum = crc32(0, nullptr, 0);
    std::vector<char> buffer(1 << 20);
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const std::streamsize got = in.gcount();
      if (got <= 0) break;
      checksum =
          crc32(checksum, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
      size += static_cast<std::uint64_t>(got);
    }
    if (in.bad()) {
      *error = fmt::format("cannot read {}", path);
      return false;
    }
    items->emplace_back(fmt::format("data file {}", i + 1),
                        fmt::format("{} ({} bytes, CRC-32 {:08x})", path, size, checksum));
  }
  return true;
}

namespace {

// Removes the folder again when this sweep made it and left nothing in it.
class MadeFolder {
 public:
  bool Make(const std::string& path, std::string* error) {
    std::error_code failed;
    made_ = std::filesystem::create_directories(Utf8Path(path), failed);
    if (failed) {
      *error = "cannot create the folder " + path + ": " + failed.message();
      return false;
    }
    path_ = path;
    return true;
  }
  void RemoveIfEmpty() {
    std::error_code ignored;
    const std::filesystem::path path = Utf8Path(path_);
    if (made_ && std::filesystem::is_empty(path, ignored)) std::filesystem::remove(path, ignored);
  }

 private:
  std::string path_;
  bool made_ = false;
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
  ProcessGroup alone;
  return RunSweep(alone, request, out, err, progress);
}

ExitCode RunSweep(ProcessGroup& group, const SweepRequest& request, std::ostream& out,
                  std::ostream& err, const SweepProgress& progress) {
  const std::uint64_t combinations = request.grid.Combinations();
  if (combinations > kMaxSweepCombinations) {
    if (group.first()) {
      err << fmt::format(
          "brindlemoxie sweep: the lists make {:.0f} combinations of the inputs, more than the "
          "{} a sweep may run; shorten a list or lengthen a range's step\n",
          UncappedCombinations(request.grid), kMaxSweepCombinations);
    }
    return ExitCode::kBadUsage;
  }
  const std::size_t runCount = request.dataPaths.size() * static_cast<std::size_t>(combinations);

  // The first process checks every file and the module before any run starts, so that a
  // sweep that cannot be done says so as one process would, whatever the number of them.
  std::string error;
  std::vector<DataFile> files;
  std::unique_ptr<Module> module;
  std::vector<FingerprintItem> fingerprint;
  std::vector<std::uint64_t> order;
  std::int64_t barsPerCombination = 0;
  MadeFolder folder;
  ExitCode checked = ExitCode::kSuccess;
  if (group.first()) {
    checked = [&] {
      files.resize(request.dataPaths.size());
      for (std::size_t i = 0; i < files.size(); ++i) {
        std::vector<std::string> notes;
        const ExitCode loaded = LoadDataFile(request, i, &files[i], &notes, &error);
        if (loaded != ExitCode::kSuccess) {
          err << "brindlemoxie: " << error << "\n";
          return loaded;
        }
        for (const std::string& note : notes) err << note << "\n";
        barsPerCombination += static_cast<std::int64_t>(files[i].bars().size());
      }
      const std::string modulePath =
          request.modulePath.empty() ? DefaultModulePath() : request.modulePath;
      module = Module::Load(modulePath, &error);
      if (module == nullptr) {
        err << "brindlemoxie: " << error << "\n";
        return ExitCode::kRunFailed;
      }
      // Rows kept in memory need no folder and no journal.
      if (!SweepFingerprint(request, &fingerprint, &error) ||
          (request.rows == nullptr && !folder.Make(request.outDir, &error))) {
        err << "brindlemoxie: " << error << "\n";
        return ExitCode::kRunFailed;
      }
      // The longest files first, so that the last runs to finish are short ones.
      std::vector<std::size_t> fileOrder(files.size());
      for (std::size_t i = 0; i < fileOrder.size(); ++i) fileOrder[i] = i;
      std::stable_sort(fileOrder.begin(), fileOrder.end(), [&files](std::size_t a, std::size_t b) {
        return files[a].bars().size() > files[b].bars().size();
      });
      order.reserve(runCount);
      for (const std::size_t file : fileOrder) {
        for (std::uint64_t c = 0; c < combinations; ++c) order.push_back(file * combinations + c);
      }
      return ExitCode::kSuccess;
    }();
  }
  if (const ExitCode agreed = ShareOutcome(group, checked); agreed != ExitCode::kSuccess) {
    return agreed;
  }

  const std::string csvPath = Utf8String(Utf8Path(request.outDir) / "sweep.csv");
  const std::string journalPath =
      request.rows != nullptr ? "" : Utf8String(Utf8Path(request.outDir) / "sweep.journal");
  KeepMemoryBetweenRuns();
  SweepWork work(request, static_cast<std::size_t>(combinations), group.first() ? &files : nullptr,
                 module.get());
  RunListOptions options;
  options.count = runCount;
  options.order = std::move(order);
  options.threads = request.jobs;
  options.journalPath = journalPath;
  options.journalUse = request.journal;
  options.fingerprint = std::move(fingerprint);
  options.progress = progress;
  const auto started = std::chrono::steady_clock::now();
  RunListResult ran = RunList(group, work, options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (ran.code != ExitCode::kSuccess) {
    if (group.first()) {
      err << ran.message << "\n";
      folder.RemoveIfEmpty();
    }
    return ran.code;
  }

  ExitCode written = ExitCode::kSuccess;
  if (group.first()) {
    std::vector<SweepRow> rows(runCount);
    for (std::size_t i = 0; i < runCount; ++i) {
      rows[i].file = i / static_cast<std::size_t>(combinations);
      rows[i].inputs = Resolve(request.grid.At(i % combinations));
      DecodeRow(ran.results[i], &rows[i]);
    }
    ran.results = {};
    if (request.rows != nullptr) {
      *request.rows = std::move(rows);
      return ExitCode::kSuccess;
    }
    StagedFile csv;
    if (!csv.Open(csvPath, &error)) {
      written = ExitCode::kRunFailed;
    } else {
      csv.Append(SweepCsv(rows, request.dataPaths));
      if (!csv.Commit(&error)) written = ExitCode::kRunFailed;
    }
    if (written != ExitCode::kSuccess) {
      err << "brindlemoxie: " << error << "\n";
    } else {
      std::error_code ignored;
      std::filesystem::remove(Utf8Path(journalPath), ignored);
      const std::uint64_t ranNow = runCount - ran.resumed;
      const double bars = static_cast<double>(barsPerCombination) *
                          static_cast<double>(combinations) * static_cast<double>(ranNow) /
                          static_cast<double>(std::max<std::size_t>(runCount, 1));
      const std::string on =
          group.size() == 1
              ? Counted(static_cast<std::uint64_t>(ran.threads), "thread", "threads")
              : fmt::format("{} processes of {} threads in all", group.size(), ran.threads);
      out << fmt::format(
          "  {:<15} {}: {} x {} on {}\n", "runs", runCount, Counted(files.size(), "file", "files"),
          Counted(combinations, "combination of the inputs", "combinations of the inputs"), on);
      if (ran.resumed > 0) {
        out << fmt::format("  {:<15} {} runs from {}, {} run now\n", "resumed", ran.resumed,
                           journalPath, ranNow);
      }
      out << fmt::format("  {:<15} {:.3f} s, {:.1f} runs/s, {:.0f} bars/s\n", "time", seconds,
                         seconds > 0 ? static_cast<double>(ranNow) / seconds : 0,
                         seconds > 0 ? bars / seconds : 0);
      out << fmt::format("  {:<15} {}\n\n", "table", csvPath);
      out << BestRowsTable(rows, request.dataPaths);
    }
  }
  return ShareOutcome(group, written);
}

}  // namespace brindlemoxie::app

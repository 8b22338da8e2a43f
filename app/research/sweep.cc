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
#include "app/research/figures_codec.h"
#include "app/run/backtest.h"
#include "app/run/fingerprint.h"
#include "app/run/module_loader.h"
#include "app/run/run_notes.h"
#include "app/run/settings.h"

namespace brindlemoxie::app {
namespace {

// What a sweep keeps of a run's events: its figures and the digest of its orders.
class StatsOnly : public host::HostEvents {
 public:
  // Neither pointer is owned; both targets must live as long as the backtest that reports here,
  // which SweepWork::Run ensures by declaring them before it.
  StatsOnly(StatsAccumulator* stats, OrdersDigest* orders) : stats_(stats), orders_(orders) {}

  // An order goes to both the figures and the digest; the digest ends up as the orders_sha256
  // column.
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
  std::vector<StreamRecord> streams;      // one stream, the file's bars, which every run shares
  std::vector<std::int32_t> tradingDays;  // of the bars; empty: their dates
  host::HostConfig host;                  // with this file's bar type

  // LoadDataFile must have filled the file first: front() of an empty vector is undefined. The
  // same holds after the file has been moved into a SweepWork.
  const std::vector<BarRecord>& bars() const { return streams.front().bars; }
};

// Imports one file of the sweep. On failure says why.
Status LoadDataFile(const SweepRequest& request, std::size_t index, DataFile* file,
                    std::vector<std::string>* notes) {
  ImportedBars imported;
  std::string error;
  const std::string& path = request.dataPaths[index];
  if (!ReadBars(path, request.setup.import, &imported, &error)) {
    return Status::BadData(std::move(error)).InFile(path);
  }
  if (Status capped = VolumesTakeTheCap(request.setup.host, imported, path); !capped.ok()) {
    return capped;
  }
  if (notes != nullptr) {
    *notes = std::move(imported.notes);
    for (std::string& note :
         RunNotes(path, imported.bars, request.setup.host.instrument, request.setup.exchangeName)) {
      notes->push_back(std::move(note));
    }
  }
  file->host = request.setup.SettledFor(imported).host;
  file->tradingDays = std::move(imported.tradingDays);
  file->streams.resize(1);
  file->streams.front().bars = std::move(imported.bars);
  return {};
}

// The figures of a row that sweep.csv and the best rows show, and the digest of its orders, as
// the bytes of a run's result.
std::string EncodeRow(const RunStatistics& stats, const KeyFigures& figures,
                      std::string_view ordersSha256) {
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
  WriteKeyFigures(writer, figures);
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
  row->figures = ReadKeyFigures(reader);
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
    // The slots are held by pointer because a mutex and an atomic can be neither moved nor copied,
    // which resizing a vector of them would need.
    files_.resize(request.dataPaths.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
      files_[i] = std::make_unique<Slot>();
      if (loaded != nullptr) {
        // Takes the bars out of the caller's vector, which keeps its size but whose entries must
        // not be asked for their bars afterwards.
        files_[i]->file = std::move((*loaded)[i]);
        files_[i]->ready = true;
      }
    }
  }

  std::string Run(std::uint64_t index) override {
    if (request_.stop != nullptr && request_.stop->load()) {
      throw RunFailure(Status::Stopped("the sweep was stopped"));
    }
    const std::size_t fileIndex = static_cast<std::size_t>(index / combinations_);
    const std::size_t combination = static_cast<std::size_t>(index % combinations_);
    const DataFile& file = File(fileIndex);
    RunSettings settings;
    settings.host = file.host;
    settings.inputs = request_.grid.At(combination);
    settings.chunk = request_.setup.chunk;
    settings.tradingDays = file.tradingDays;
    StatsAccumulator stats(file.host.initialCapital);
    stats.KeepTradeDetails(false);
    OrdersDigest orders;
    StatsOnly events(&stats, &orders);
    const Module& module = LoadedModule();
    // A run of the whole file reads the bars where they are; one in chunks grows a copy.
    std::unique_ptr<Backtest> backtest =
        settings.chunk > 0 ? std::make_unique<Backtest>(module, file.bars(), settings, &events)
                           : std::make_unique<Backtest>(module, &file.streams, settings, &events);
    stats.SetCalendar(&file.bars(), &file.tradingDays);
    backtest->Run();
    const RunFigures figures = stats.Figures(request_.setup.performance, nullptr);
    return EncodeRow(stats.Result(), KeyFiguresOf(figures.performance), orders.HexDigest());
  }

  const DataFile& loaded(std::size_t index) const { return files_[index]->file; }

 private:
  // One lock per file, so that a thread importing one file does not hold up threads that need
  // another.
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
      if (Status loaded = LoadDataFile(request_, index, &slot.file, nullptr); !loaded.ok()) {
        throw RunFailure(std::move(loaded));
      }
      slot.ready.store(true, std::memory_order_release);
    }
    return slot.file;
  }

  const Module& LoadedModule() {
    const std::lock_guard<std::mutex> lock(moduleMutex_);
    if (module_ == nullptr) {
      std::string error;
      ownModule_ = Module::Load(request_.setup.ModulePath(), &error);
      if (ownModule_ == nullptr) throw RunFailure(Status::RunFailed(std::move(error)));
      module_ = ownModule_.get();
    }
    return *module_;
  }

  // Held by reference, so the request must outlive this object.
  const SweepRequest& request_;
  const std::size_t combinations_;
  std::vector<std::unique_ptr<Slot>> files_;
  std::mutex moduleMutex_;
  // Points either at the caller's module, which must outlive this object, or at `ownModule_`; null
  // until the first run needs it.
  const Module* module_;
  std::unique_ptr<Module> ownModule_;
};

std::string ListText(const auto& values) {
  // An input left out gets this text instead of a value, so a journal made without the option does
  // not match a sweep that names the default explicitly.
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
  // Rows journaled before they held the statistics would not read as rows.
  items->emplace_back("rows", "with the daily statistics");
  // An instrument file's keys are among the settings it set.
  for (const Setting& setting : Settings()) {
    if (setting.kind == SettingKind::kSettingsFile) continue;
    items->emplace_back("--" + std::string(setting.key), setting.show(request.setup));
  }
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

Status RunSweep(const SweepRequest& request, std::ostream& notes, SweepResult* result,
                const SweepProgress& progress) {
  ProcessGroup alone;
  return RunSweep(alone, request, notes, result, progress);
}

Status RunSweep(ProcessGroup& group, const SweepRequest& request, std::ostream& notes,
                SweepResult* result, const SweepProgress& progress) {
  if (Status sized = CheckGridSize(request.grid); !sized.ok()) return sized;
  const std::uint64_t combinations = request.grid.Combinations();
  const std::size_t runCount = request.dataPaths.size() * static_cast<std::size_t>(combinations);

  // The first process checks every file and the module before any run starts, so that a
  // sweep that cannot be done says so as one process would, whatever the number of them.
  std::string error;
  std::vector<DataFile> files;
  std::unique_ptr<Module> module;
  std::vector<FingerprintItem> fingerprint;
  std::vector<std::uint64_t> order;
  std::int64_t barsPerCombination = 0;
  Status checked;
  if (group.first()) {
    checked = [&] {
      files.resize(request.dataPaths.size());
      for (std::size_t i = 0; i < files.size(); ++i) {
        std::vector<std::string> read;
        if (Status loaded = LoadDataFile(request, i, &files[i], &read); !loaded.ok()) {
          return loaded;
        }
        for (const std::string& note : read) notes << note << "\n";
        barsPerCombination += static_cast<std::int64_t>(files[i].bars().size());
      }
      module = Module::Load(request.setup.ModulePath(), &error);
      if (module == nullptr) return Status::RunFailed(error);
      if (!SweepFingerprint(request, &fingerprint, &error)) return Status::RunFailed(error);
      if (request.prepare) {
        if (Status prepared = request.prepare(); !prepared.ok()) return prepared;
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
      return Status();
    }();
  }
  if (Status agreed = ShareOutcome(group, checked); !agreed.ok()) return agreed;

  KeepMemoryBetweenRuns();
  SweepWork work(request, static_cast<std::size_t>(combinations), group.first() ? &files : nullptr,
                 module.get());
  RunListOptions options;
  options.count = runCount;
  options.order = std::move(order);
  options.threads = request.jobs;
  options.journalPath = request.journalPath;
  options.journalUse = request.journal;
  options.fingerprint = std::move(fingerprint);
  options.progress = progress;
  const auto started = std::chrono::steady_clock::now();
  RunListResult ran = RunList(group, work, options);
  if (!ran.status.ok() || !group.first()) return ran.status;

  result->seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result->combinations = combinations;
  result->resumed = ran.resumed;
  result->threads = ran.threads;
  result->barsRun = static_cast<double>(barsPerCombination) * static_cast<double>(combinations) *
                    static_cast<double>(runCount - ran.resumed) /
                    static_cast<double>(std::max<std::size_t>(runCount, 1));
  result->rows.assign(runCount, {});
  for (std::size_t i = 0; i < runCount; ++i) {
    SweepRow& row = result->rows[i];
    row.file = i / static_cast<std::size_t>(combinations);
    row.inputs = Resolve(request.grid.At(i % combinations));
    DecodeRow(ran.results[i], &row);
  }
  return {};
}

}  // namespace brindlemoxie::app

#include "app/run/outputs.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/base/platform.h"
#include "app/base/text_format.h"

namespace brindlemoxie::app {
namespace {

void Field(std::string& out, std::int64_t value) {
  AppendInt(out, value);
  out.push_back(',');
}

// Replaces the comma after the last field with the line end.
void EndRow(std::string& out) { out.back() = '\n'; }

// Bars whose events go to the writer at once.
constexpr std::size_t kBatchBars = 4096;

}  // namespace

bool RunOutputs::Open(const std::string& folder, std::string* error) {
  writer_.reset();
  gathering_.clear();
  std::error_code failed;
  std::filesystem::create_directories(Utf8Path(folder), failed);
  if (failed) {
    *error = "cannot create the folder " + folder + ": " + failed.message();
    return false;
  }
  const std::filesystem::path dir = Utf8Path(folder);
  struct Output {
    StagedFile* file;
    std::string_view name;
    std::string header;
    StagedFile::Digest digest = StagedFile::Digest::kNone;
  };
  constexpr auto kFingerprinted = StagedFile::Digest::kSha256;
  const Output outputs[] = {
      {&orders_, OrderColumns::kFile, CsvHeader(OrderColumns::kNames), kFingerprinted},
      {&trades_, TradeColumns::kFile, CsvHeader(TradeColumns::kNames), kFingerprinted},
      {&equity_, EquityColumns::kFile, CsvHeader(EquityColumns::kNames)},
      {&commentary_, CommentaryColumns::kFile, CsvHeader(CommentaryColumns::kNames)},
      {&registry_, RegistryColumns::kFile, CsvHeader(RegistryColumns::kNames)},
      {&daily_, "daily.csv", ""},
      {&summary_, "summary.json", ""},
  };
  for (const Output& output : outputs) {
    if (!output.file->Open(Utf8String(dir / Utf8Path(std::string(output.name))), error,
                           output.digest)) {
      Discard();
      return false;
    }
    output.file->Append(output.header);
  }
  try {
    writer_ = std::make_unique<Writer>(this);
  } catch (const std::system_error&) {
    // Without a thread the rows are written as the run goes, in its own thread.
  }
  return true;
}

// Turns batches into rows on a thread of its own. At most two batches wait for it, so that a
// slow disk holds the run back rather than filling memory.
class RunOutputs::Writer {
 public:
  // Throws std::system_error when the thread cannot start.
  explicit Writer(RunOutputs* outputs) : outputs_(outputs), thread_([this] { Work(); }) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Takes the events of `batch` and leaves it empty, with the room of an earlier batch.
  // Rethrows what writing an earlier batch threw.
  void Hand(Batch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kMaxWaiting; });
    RethrowFailure();
    Batch next;
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
    waiting_.push_back(std::move(batch));
    batch = std::move(next);
    lock.unlock();
    changed_.notify_all();
  }

  // Waits until every batch handed over is written; rethrows what writing one threw.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
    RethrowFailure();
  }

 private:
  static constexpr std::size_t kMaxWaiting = 2;

  void RethrowFailure() {
    if (failure_ != nullptr) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      Batch batch = std::move(waiting_.front());
      waiting_.pop_front();
      busy_ = true;
      lock.unlock();
      changed_.notify_all();
      std::exception_ptr failure;
      try {
        outputs_->Write(batch);
        batch.clear();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure != nullptr && failure_ == nullptr) failure_ = failure;
      if (failure == nullptr && spare_.size() < kMaxWaiting) spare_.push_back(std::move(batch));
      busy_ = false;
      changed_.notify_all();
    }
  }

  RunOutputs* outputs_;
  std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  std::deque<Batch> waiting_;
  std::vector<Batch> spare_;  // written and emptied, for the next Hand
  bool busy_ = false;         // a batch is being written
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: starts once the fields above exist
};

void RunOutputs::Batch::clear() {
  orders.clear();
  trades.clear();
  equity.clear();
  comments.clear();
}

RunOutputs::RunOutputs(StatsAccumulator* stats) : stats_(stats) {}

RunOutputs::~RunOutputs() = default;

void RunOutputs::OnOrder(const host::OrderRecord& order) {
  stats_->AddOrder(order);
  gathering_.orders.push_back(order);
}

void RunOutputs::OnTrade(const host::TradeRecord& trade) {
  stats_->AddTrade(trade);
  gathering_.trades.push_back(trade);
}

void RunOutputs::OnCommentary(std::int32_t bar, std::string_view text) {
  if (commented_.known && commented_.bar == bar && gathering_.comments.HasRoom(text.size())) {
    gathering_.comments.Add({bar, commented_.date, commented_.time}, text);
  } else {
    CommentSlowly(bar, text);
  }
}

void RunOutputs::CommentSlowly(std::int32_t bar, std::string_view text) {
  if (!commented_.known || commented_.bar != bar) {
    // A bar not (yet) on the chart is looked up again at its next line.
    const bool known =
        bars_ != nullptr && bar >= 0 && static_cast<std::size_t>(bar) < bars_->size();
    const BarRecord* record = known ? &(*bars_)[static_cast<std::size_t>(bar)] : nullptr;
    commented_ = {known, bar, known ? record->date : 0, known ? record->time : 0};
  }
  gathering_.comments.Reserve(text.size());
  gathering_.comments.Add({bar, commented_.date, commented_.time}, text);
}

void RunOutputs::CommentLines::Grow(std::size_t length) {
  // After the first few batches, each has the room of one before it.
  constexpr std::size_t kFirstRoom = 1 << 20;
  const std::size_t capacity = std::max({kFirstRoom, 2 * capacity_, size_ + kHeaderSize + length});
  std::unique_ptr<char[]> data(new char[capacity]);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void RunOutputs::OnBarCheckout(const host::EquityRecord& equity) {
  stats_->AddEquity(equity);
  gathering_.equity.push_back(equity);
  if (gathering_.equity.size() >= kBatchBars) HandOver();
}

void RunOutputs::HandOver() {
  if (writer_ != nullptr) {
    writer_->Hand(gathering_);
  } else {
    Write(gathering_);
    gathering_.clear();
  }
}

void RunOutputs::WriteGathered() {
  if (!gathering_.empty()) HandOver();
  if (writer_ != nullptr) writer_->Wait();
}

void RunOutputs::Write(const Batch& batch) {
  for (const host::OrderRecord& order : batch.orders) WriteOrder(order);
  for (const host::TradeRecord& trade : batch.trades) WriteTrade(trade);
  for (const host::EquityRecord& equity : batch.equity) WriteEquity(equity);
  batch.comments.ForEach(
      [this](const Comment& comment, std::string_view text) { WriteComment(comment, text); });
}

void RunOutputs::WriteOrder(const host::OrderRecord& order) {
  AppendOrderRow(orders_.buffer(), order);
  orders_.Written();
}

void RunOutputs::WriteTrade(const host::TradeRecord& trade) {
  AppendTradeRow(trades_.buffer(), trade);
  trades_.Written();
}

void RunOutputs::WriteComment(const Comment& comment, std::string_view text) {
  // A bar has several lines, all with the same first three fields: written once per bar.
  if (!commentaryPrefixSet_ || commentaryPrefixBar_ != comment.bar) {
    commentaryPrefix_.clear();
    AppendBarFields(commentaryPrefix_, comment.bar, comment.date, comment.time);
    commentaryPrefixBar_ = comment.bar;
    commentaryPrefixSet_ = true;
  }
  std::string& out = commentary_.buffer();
  out.append(commentaryPrefix_);
  AppendCsvField(out, text);
  out.push_back('\n');
  commentary_.Written();
}

void RunOutputs::WriteEquity(const host::EquityRecord& equity) {
  AppendEquityRow(equity_.buffer(), equity);
  equity_.Written();
}

void RunOutputs::WriteRegistry(const std::vector<RegistryRow>& rows) {
  WriteGathered();
  for (const RegistryRow& row : rows) {
    std::string& out = registry_.buffer();
    AppendCsvField(out, row.key);
    out.push_back(',');
    out.append(row.kind).push_back(',');
    Field(out, std::int64_t{row.slot});
    Field(out, static_cast<std::int64_t>(row.length));
    EndRow(out);
    registry_.Written();
  }
}

void RunOutputs::WriteDaily(std::string_view csv) {
  WriteGathered();
  daily_.Append(csv);
}

void RunOutputs::WriteSummary(std::string_view json) {
  WriteGathered();
  summary_.Append(json);
}

RunFingerprint RunOutputs::Fingerprint() {
  WriteGathered();
  return MakeFingerprint(orders_.HexDigest(), trades_.HexDigest());
}

bool RunOutputs::Finish(std::string* error) {
  WriteGathered();
  if (FinishAll({&orders_, &trades_, &equity_, &commentary_, &registry_, &daily_, &summary_},
                error)) {
    return true;
  }
  Discard();
  return false;
}

bool RunOutputs::Rename(std::string* error) {
  // summary.json goes first and comes back last: while it is missing the folder is being
  // renewed, and while it is there the files beside it are the ones it describes.
  RemoveFile(summary_.path());
  if (RenameAll({&orders_, &trades_, &equity_, &commentary_, &registry_, &daily_, &summary_},
                error)) {
    return true;
  }
  Discard();
  return false;
}

void RunOutputs::Discard() {
  writer_.reset();  // nothing is written any more
  gathering_.clear();
  DiscardAll({&orders_, &trades_, &equity_, &commentary_, &registry_, &daily_, &summary_});
}

}  // namespace brindlemoxie::app

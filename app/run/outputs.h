// The output files of a run: orders.csv, trades.csv, equity.csv, commentary.csv, registry.csv,
// daily.csv and summary.json in one folder.
//
// The events of a run are gathered as they come, a few thousand bars at a time, and a thread
// of the outputs' own turns them into rows and writes them while the run goes on; nothing of
// them is kept beyond that. The figures of the run are handed on to a StatsAccumulator at once.
// Each file is written under a temporary name and appears only when Commit succeeds; a run
// that fails leaves none of them.
#ifndef BRINDLEMOXIE_APP_RUN_OUTPUTS_H_
#define BRINDLEMOXIE_APP_RUN_OUTPUTS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/base/staged_file.h"
#include "app/run/fingerprint.h"
#include "app/run/registry_listing.h"
#include "app/run/stats.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {

class RunOutputs : public host::HostEvents {
 public:
  // REQUIRES: `stats` outlives the outputs.
  explicit RunOutputs(StatsAccumulator* stats);
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;
  ~RunOutputs() override;

  // Creates `folder` if need be and the temporary files in it, with their header rows.
  bool Open(const std::string& folder, std::string* error);

  // The chart's bars, for the date and time of commentary lines. REQUIRES: set before the run.
  void SetBars(const std::vector<BarRecord>* bars) {
    bars_ = bars;
    commented_ = {};
  }

  void OnOrder(const host::OrderRecord& order) override;
  void OnTrade(const host::TradeRecord& trade) override;
  void OnCommentary(std::int32_t bar, std::string_view text) override;
  void OnBarCheckout(const host::EquityRecord& equity) override;

  // After the run.
  void WriteRegistry(const std::vector<RegistryRow>& rows);
  void WriteDaily(std::string_view csv);
  void WriteSummary(std::string_view json);

  // The digests of orders.csv and trades.csv. REQUIRES: after the run.
  RunFingerprint Fingerprint();

  // Finishes every file, then gives each its name, summary.json last. On failure none appears.
  bool Commit(std::string* error) { return Finish(error) && Rename(error); }
  // The two halves of Commit, so that the files of several outputs can all be finished before
  // any of them appears. On failure both discard every file.
  bool Finish(std::string* error);
  bool Rename(std::string* error);
  // Removes every temporary file.
  void Discard();

 private:
  struct Comment {
    std::int32_t bar;
    std::int32_t date;
    std::int32_t time;
  };
  // Commentary lines one after the other in one piece of memory, each its bar, date, time and
  // length and then its text, so that a line costs one look for room and two copies. Its room
  // outlives clear, for the next batch.
  class CommentLines {
   public:
    CommentLines() = default;
    CommentLines(CommentLines&& other) noexcept { *this = std::move(other); }
    CommentLines& operator=(CommentLines&& other) noexcept {
      data_ = std::move(other.data_);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      return *this;
    }

    bool HasRoom(std::size_t length) const { return capacity_ - size_ >= kHeaderSize + length; }
    // Makes room for a line of `length` bytes.
    void Reserve(std::size_t length) {
      if (!HasRoom(length)) Grow(length);
    }
    // REQUIRES: HasRoom(text.size()). The fields go one by one: a header built whole and copied
    // would be read back before its pieces are stored.
    void Add(const Comment& comment, std::string_view text) {
      const std::size_t needed = kHeaderSize + text.size();
      char* at = data_.get() + size_;
      const std::uint64_t length = text.size();
      std::memcpy(at, &comment.bar, 4);
      std::memcpy(at + 4, &comment.date, 4);
      std::memcpy(at + 8, &comment.time, 4);
      std::memcpy(at + 12, &length, 8);
      size_ += needed;
      std::memcpy(at + kHeaderSize, text.data(), text.size());
    }
    // Calls `line(comment, text)` for every line in order.
    template <typename Line>
    void ForEach(Line&& line) const {
      for (const char* at = data_.get(); at != data_.get() + size_;) {
        Comment comment;
        std::uint64_t length;
        std::memcpy(&comment.bar, at, 4);
        std::memcpy(&comment.date, at + 4, 4);
        std::memcpy(&comment.time, at + 8, 4);
        std::memcpy(&length, at + 12, 8);
        const std::string_view text(at + kHeaderSize, static_cast<std::size_t>(length));
        line(comment, text);
        at += kHeaderSize + text.size();
      }
    }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

   private:
    static constexpr std::size_t kHeaderSize = 20;

    void Grow(std::size_t length);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };
  // The events of some bars, in the order they came.
  struct Batch {
    std::vector<host::OrderRecord> orders;
    std::vector<host::TradeRecord> trades;
    std::vector<host::EquityRecord> equity;
    CommentLines comments;

    bool empty() const {
      return orders.empty() && trades.empty() && equity.empty() && comments.empty();
    }
    void clear();
  };
  class Writer;

  // The bar of the line last commented, looked up once for all its lines.
  struct Commented {
    bool known = false;
    std::int32_t bar = 0;
    std::int32_t date = 0;
    std::int32_t time = 0;
  };
  // OnCommentary for a line of another bar, or one that needs more room.
  void CommentSlowly(std::int32_t bar, std::string_view text);

  // Hands the gathered events over to be written (or writes them, without a writer).
  void HandOver();
  // The same, then waits until everything handed over is written.
  void WriteGathered();
  // Turns a batch into rows of the files.
  void Write(const Batch& batch);
  void WriteOrder(const host::OrderRecord& order);
  void WriteTrade(const host::TradeRecord& trade);
  void WriteEquity(const host::EquityRecord& equity);
  void WriteComment(const Comment& comment, std::string_view text);

  StatsAccumulator* stats_;
  const std::vector<BarRecord>* bars_ = nullptr;
  Commented commented_;
  Batch gathering_;
  // Used by whoever writes the rows: the writer's thread during the run, then this one.
  std::string commentaryPrefix_;  // "bar,date,time," of the bar last commented
  std::int32_t commentaryPrefixBar_ = 0;
  bool commentaryPrefixSet_ = false;
  StagedFile orders_;
  StagedFile trades_;
  StagedFile equity_;
  StagedFile commentary_;
  StagedFile registry_;
  StagedFile daily_;
  StagedFile summary_;
  std::unique_ptr<Writer> writer_;  // last: stopped before the files go
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_OUTPUTS_H_

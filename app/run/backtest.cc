/*
 * Runs a module's Execute over a chart and passes what the host state records on to the caller.
 * Events go from the state to Progress, which forwards them, counts the closed bars and reports
 * how far the run has come. The constructors decide where the bars wait: in the chart for a single
 * call, in pending_ for chunks, or in streams shared with other backtests. Run then makes the
 * calls, and Free can take the place of plain destruction for large series.
 */
#include "app/run/backtest.h"

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <utility>

#include "app/base/platform.h"
#include "app/base/side_by_side.h"
#include "app/run/series_warmer.h"

namespace brindlemoxie::app {

// Passes every event on, counting the bars checked out so that progress can be told while
// one call of Execute works through many bars.
class Backtest::Progress : public host::HostEvents {
 public:
  // A report falls due about every 200th of the run: 50000 bars give a step of 250, and fewer than
  // 200 bars a step of 1.
  Progress(host::HostEvents* target, std::int64_t total)
      : target_(target), total_(total), step_(std::max<std::int64_t>(total / 200, 1)) {}

  void Start(const ProgressCallback* callback) {
    // An empty std::function throws when called, so it is treated as no callback. Only the pointer
    // is kept: the callback must live as long as reports are made.
    callback_ = callback != nullptr && *callback ? callback : nullptr;
    next_ = step_;
  }
  // `warmer`, when not null, looks at `block` after every bar.
  void Warm(SeriesWarmer* warmer, const CQZBaseData* block) {
    warmer_ = warmer;
    block_ = block;
  }
  void Report() {
    if (callback_ != nullptr) (*callback_)(done_, total_);
  }

  void OnOrder(const host::OrderRecord& order) override {
    if (target_ != nullptr) target_->OnOrder(order);
  }
  void OnTrade(const host::TradeRecord& trade) override {
    if (target_ != nullptr) target_->OnTrade(trade);
  }
  void OnCommentary(std::int32_t bar, std::string_view text) override {
    if (target_ != nullptr) target_->OnCommentary(bar, text);
  }
  void OnBarCheckout(const host::EquityRecord& equity) override {
    if (target_ != nullptr) target_->OnBarCheckout(equity);
    if (warmer_ != nullptr) warmer_->Look(*block_);
    ++done_;
    // The final bar is left to Run, which reports after the last call of Execute.
    if (done_ >= next_ && done_ < total_) {
      next_ = done_ + step_;
      Report();
    }
  }

 private:
  host::HostEvents* target_;
  const ProgressCallback* callback_ = nullptr;
  SeriesWarmer* warmer_ = nullptr;
  const CQZBaseData* block_ = nullptr;
  std::int64_t total_;
  std::int64_t step_;
  std::int64_t next_ = 0;
  std::int64_t done_ = 0;
};

namespace {

// Takes a reference so that the bars are moved out only when they go straight to the chart; when
// chunked they are already in pending_.
std::vector<BarRecord> TakeUnlessChunked(std::vector<BarRecord>& bars, std::int32_t chunk) {
  if (chunk > 0) return {};
  return std::move(bars);
}

}  // namespace

// total_ must be read before the bars are moved, and chunk_ must be set before pending_ and chart_
// choose between them. The chart is given the full count as capacity even when it starts empty. A
// negative chunk counts as 0.
Backtest::Backtest(const Module& module, std::vector<BarRecord> bars, const RunSettings& settings,
                   host::HostEvents* events)
    : module_(module),
      chunk_(std::max(settings.chunk, 0)),
      total_(static_cast<std::int64_t>(bars.size())),
      pending_(chunk_ > 0 ? std::move(bars) : std::vector<BarRecord>{}),
      chart_(TakeUnlessChunked(bars, chunk_), static_cast<std::size_t>(total_), settings.inputs),
      progress_(std::make_unique<Progress>(events, total_)),
      state_(settings.host, progress_.get()) {
  state_.AttachTo(&chart_.block());
}

// chunk_ is fixed at 0 because chunks are appended to the stream, which must not change while
// others share it.
Backtest::Backtest(const Module& module, const std::vector<StreamRecord>* streams,
                   const RunSettings& settings, host::HostEvents* events)
    : module_(module),
      chunk_(0),
      sharedStreams_(true),
      total_(static_cast<std::int64_t>(streams->front().bars.size())),
      chart_(streams, settings.inputs),
      progress_(std::make_unique<Progress>(events, total_)),
      state_(settings.host, progress_.get()) {
  state_.AttachTo(&chart_.block());
}

// Defined here because unique_ptr needs the complete Progress to delete it.
Backtest::~Backtest() = default;

void Backtest::Free(std::unique_ptr<Backtest> backtest) {
  if (backtest == nullptr) return;
  struct Range {
    void* start;
    std::size_t size;
  };
  std::vector<Range> ranges;
  std::size_t total = 0;
  const auto add = [&](auto& values) {
    using Value = typename std::remove_reference_t<decltype(values)>::value_type;
    // Capacity rather than size, so that reserved but unused room is included.
    ranges.push_back({values.data(), values.capacity() * sizeof(Value)});
    total += ranges.back().size;
  };
  // Shared bars are left out, as other backtests may still be reading them.
  if (!backtest->sharedStreams_) add(backtest->chart_.bars());
  for (std::vector<double>& values : backtest->chart_.block().numericStore) add(values);

  // Each thread a run of ranges of about the same number of bytes.
  constexpr std::size_t kThreads = 4;
  // The added 1 puts a full share above a quarter of the total, so at most three runs fill up and
  // a fourth takes the rest. Sizes 50, 60, 70, 20 give a share of 51 and the ends 2, 3, 4.
  const std::size_t share = total / kThreads + 1;
  std::vector<std::size_t> ends;  // of each thread's run
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    bytes += ranges[i].size;
    if (bytes < share && i + 1 < ranges.size()) continue;
    ends.push_back(i + 1);
    bytes = 0;
  }
  SideBySide(ends.size(), [&ranges, &ends](std::size_t run) {
    for (std::size_t i = run == 0 ? 0 : ends[run - 1]; i < ends[run]; ++i) {
      ReturnPages(ranges[i].start, ranges[i].size);
    }
  });
  backtest.reset();
}

void Backtest::Run(const ProgressCallback& progress) {
  progress_->Start(&progress);
  CQZBaseData& block = chart_.block();
  const auto started = std::chrono::steady_clock::now();
  if (chunk_ == 0) {
    SeriesWarmer warmer;
    // A sweep's threads reuse the memory of the runs before instead.
    if (!sharedStreams_) progress_->Warm(&warmer, &block);
    block.currentBar = 0;
    try {
      module_.Execute(&block);
    } catch (...) {
      // The warmer is local to this branch while Progress lives on, so the pointer is cleared on
      // both ways out.
      progress_->Warm(nullptr, nullptr);
      throw;
    }
    progress_->Warm(nullptr, nullptr);
  } else {
    std::vector<BarRecord>& stream = chart_.bars();
    for (std::size_t first = 0; first < pending_.size();) {
      const std::size_t last = std::min(first + static_cast<std::size_t>(chunk_), pending_.size());
      // The insertion stays within the capacity set by the constructor, so bars the module has
      // already seen keep their addresses.
      stream.insert(stream.end(), pending_.begin() + static_cast<std::ptrdiff_t>(first),
                    pending_.begin() + static_cast<std::ptrdiff_t>(last));
      // Each call starts at the first new bar: 250 bars in chunks of 100 begin at 0, 100 and 200,
      // the last with 50 bars.
      block.currentBar = static_cast<std::int32_t>(first);
      module_.Execute(&block);
      first = last;
      progress_->Report();
    }
    pending_ = {};
  }
  // If Execute throws, this is not reached and elapsedSeconds_ stays 0.
  elapsedSeconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  progress_->Report();
}

}  // namespace brindlemoxie::app

/*
 * Replays several charts against one shared account in timestamp order. The constructor counts the
 * distinct timestamps, then moves each input into a Member that owns the chart and its host state
 * and joins that state to the account. Run repeatedly picks the earliest pending timestamp, hands
 * out its bars, executes the module on the charts that got one, and then reports the account's
 * state. Orders and trades raised by a host state pass through its Member to the chart's own
 * events first and the portfolio's second.
 */
#include "app/run/portfolio.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace brindlemoxie::app {
namespace {

// Puts date and time into one number that sorts by time: 20240315 and 93000 become 20240315093000.
// The widening to 64 bits comes before the multiplication, which would overflow 32 bits.
std::int64_t Stamp(const BarRecord& bar) {
  return std::int64_t{bar.date} * 1000000 + std::int64_t{bar.time};
}

std::int64_t CountTimestamps(const std::vector<const std::vector<BarRecord>*>& series) {
  std::vector<std::int64_t> stamps;
  std::size_t total = 0;
  for (const auto* bars : series) total += bars->size();
  stamps.reserve(total);
  for (const auto* bars : series) {
    for (const BarRecord& bar : *bars) stamps.push_back(Stamp(bar));
  }
  // std::unique drops only adjacent equals, so the sort must come first. Charts sharing a
  // timestamp count it once.
  std::sort(stamps.begin(), stamps.end());
  return static_cast<std::int64_t>(std::unique(stamps.begin(), stamps.end()) - stamps.begin());
}

}  // namespace

void PortfolioEvents::OnOrder(std::size_t, const host::OrderRecord&) {}
void PortfolioEvents::OnTrade(std::size_t, const host::TradeRecord&) {}
void PortfolioEvents::OnMoment(const PortfolioMoment&) {}

// One chart: its bars still to come, its chart and block, and its host state, whose events
// go to the chart's own and to the portfolio's.
struct PortfolioBacktest::Member : host::HostEvents {
  Member(PortfolioChartInput input, std::size_t index_, PortfolioEvents* portfolio_)
      : pending(std::move(input.bars)),
        tradingDays(std::move(input.tradingDays)),
        chart({}, pending.size(), input.settings.inputs),
        own(input.events),
        portfolio(portfolio_),
        index(index_),
        state(input.settings.host, this) {
    state.AttachTo(&chart.block());
    state.SetTradingDays(tradingDays);
  }

  void OnOrder(const host::OrderRecord& order) override {
    if (own != nullptr) own->OnOrder(order);
    if (portfolio != nullptr) portfolio->OnOrder(index, order);
  }
  void OnTrade(const host::TradeRecord& trade) override {
    if (own != nullptr) own->OnTrade(trade);
    if (portfolio != nullptr) portfolio->OnTrade(index, trade);
  }
  void OnCommentary(std::int32_t bar, std::string_view text) override {
    if (own != nullptr) own->OnCommentary(bar, text);
  }
  void OnBarCheckout(const host::EquityRecord& equity) override {
    if (own != nullptr) own->OnBarCheckout(equity);
  }

  // Members are initialized in the order declared here, so `pending` must stand before `chart`,
  // whose constructor takes its size, and `state` stays last because it is given `this` as its
  // events object.
  std::vector<BarRecord> pending;
  std::vector<std::int32_t> tradingDays;
  std::size_t next = 0;  // the first of `pending` not yet handed over
  Chart chart;
  host::HostEvents* own;
  PortfolioEvents* portfolio;
  std::size_t index;
  host::HostState state;
};

PortfolioBacktest::PortfolioBacktest(const Module& module, double initialCapital,
                                     std::vector<PortfolioChartInput> charts,
                                     PortfolioEvents* events)
    : module_(module), account_(initialCapital), events_(events) {
  // The timestamps are counted while the inputs still hold their bars; the loop below moves them
  // away.
  std::vector<const std::vector<BarRecord>*> series;
  for (PortfolioChartInput& input : charts) series.push_back(&input.bars);
  timestamps_ = CountTimestamps(series);
  for (std::size_t i = 0; i < charts.size(); ++i) {
    // Each Member lives on the heap because its host state is given its address and that of its
    // block, which must not change as `charts_` grows.
    charts_.push_back(std::make_unique<Member>(std::move(charts[i]), i, events));
    Member& member = *charts_.back();
    member.state.JoinAccount(&account_, &member.chart.block());
  }
}

// Defined here, where Member is a complete type, as destroying the unique_ptrs requires.
PortfolioBacktest::~PortfolioBacktest() = default;

const Chart& PortfolioBacktest::chart(std::size_t i) const { return charts_[i]->chart; }
const host::HostState& PortfolioBacktest::state(std::size_t i) const { return charts_[i]->state; }

void PortfolioBacktest::Run(const ProgressCallback& progress) {
  const auto started = std::chrono::steady_clock::now();
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  std::vector<double> positions(charts_.size(), 0);
  // A chart whose first bar is still to come is reported at the initial capital.
  std::vector<double> chartEquity(charts_.size(), account_.initialCapital());
  std::vector<Member*> due;
  due.reserve(charts_.size());
  // Spaces progress calls at about 200 a run: 1000 timestamps give a step of 5, and fewer than 200
  // a step of 1, which also keeps the modulo below from dividing by 0.
  const std::int64_t step = std::max<std::int64_t>(timestamps_ / 200, 1);
  std::int64_t done = 0;
  while (true) {
    std::int64_t now = kNone;
    for (const auto& member : charts_) {
      if (member->next < member->pending.size()) {
        now = std::min(now, Stamp(member->pending[member->next]));
      }
    }
    if (now == kNone) break;
    due.clear();
    // All bars of this timestamp are appended before any chart executes; joining this loop with
    // the next would let an early chart run before the later ones have their bar.
    for (const auto& member : charts_) {
      if (member->next < member->pending.size() && Stamp(member->pending[member->next]) == now) {
        member->chart.bars().push_back(member->pending[member->next++]);
        due.push_back(member.get());
      }
    }
    for (Member* member : due) {
      CQZBaseData& block = member->chart.block();
      block.currentBar = static_cast<std::int32_t>(member->chart.bars().size() - 1);
      module_.Execute(&block);
    }
    ++done;
    if (events_ != nullptr) {
      // Covers the charts without a bar now too, since the vectors hold one entry for each chart.
      for (std::size_t i = 0; i < charts_.size(); ++i) {
        const Member& member = *charts_[i];
        positions[i] = member.state.Position();
        if (!member.chart.bars().empty())
          chartEquity[i] = member.state.Equity(member.chart.block());
      }
      PortfolioMoment moment;
      moment.date = static_cast<std::int32_t>(now / 1000000);
      moment.time = static_cast<std::int32_t>(now % 1000000);
      moment.equity = account_.Equity();
      moment.usedMargin = account_.UsedMargin();
      moment.units = account_.Units();
      // These point at vectors reused for each moment and gone when Run returns, so a receiver
      // that keeps the values must copy them.
      moment.positions = &positions;
      moment.chartEquity = &chartEquity;
      events_->OnMoment(moment);
    }
    // The last timestamp is left to the call after the loop, so completion is reported once.
    if (progress && done % step == 0 && done < timestamps_) progress(done, timestamps_);
  }
  for (const auto& member : charts_) member->pending = {};
  elapsedSeconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (progress) progress(done, timestamps_);
}

}  // namespace brindlemoxie::app

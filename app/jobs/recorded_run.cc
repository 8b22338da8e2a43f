/*
 * Runs a module over imported bars with the object itself as the listener, so that orders, trades
 * and equity go both into the statistics and into arrays. Two readers use those arrays later:
 * Replay hands them to a RunOutputs in bar order, and Texts turns them into CSV for the report.
 * Commentary is kept as one long string cut by end offsets, which both readers walk from the
 * front. Nothing is usable before Start has succeeded, since bars() and Write read through the
 * backtest it creates.
 */
#include "app/jobs/recorded_run.h"

#include <exception>
#include <utility>

#include "app/base/text_format.h"
#include "app/data/bar_import.h"
#include "app/data/trading_day.h"
#include "app/run/fingerprint.h"
#include "app/run/outputs.h"
#include "app/run/run_files.h"
#include "app/run/run_notes.h"

namespace brindlemoxie::app {

RecordedRun::RecordedRun(double initialCapital) : stats_(initialCapital) {}

RecordedRun::~RecordedRun() = default;

std::unique_ptr<RecordedRun> RecordedRun::Start(const RunRequest& request, ImportedBars imported,
                                                const ProgressCallback& progress,
                                                std::string* error) {
  // Planned while `imported` is still whole: the setup is settled against it, and the next line
  // takes its bars away.
  RunReport plan = PlanRun(request, imported);
  std::vector<BarRecord> bars = std::move(imported.bars);
  std::unique_ptr<RecordedRun> run(new RecordedRun(plan.setup.host.initialCapital));
  run->report_ = std::move(plan);
  run->module_ = Module::Load(run->report_.setup.modulePath, error);
  if (run->module_ == nullptr) {
    return nullptr;
  }
  try {
    run->notes_ =
        RunNotes(request.dataPath, bars, request.setup.host.instrument, request.setup.exchangeName);
    // Copied because the vector is moved into the backtest below, while FinishRun needs this bar
    // after the run.
    const BarRecord firstBar = bars.front();
    run->equity_.reserve(bars.size());
    run->tradingDays_ = std::move(imported.tradingDays);
    RunSettings settings = PlannedSettings(request, run->report_);
    settings.tradingDays = run->tradingDays_;
    run->backtest_ =
        std::make_unique<Backtest>(*run->module_, std::move(bars), settings, run.get());
    // The pointers lead into the backtest and the run object, both on the heap, so they stay good
    // when the unique_ptr is returned.
    run->stats_.SetCalendar(&run->backtest_->chart().bars(), &run->tradingDays_);
    const host::Instrument& instrument = request.setup.host.instrument;
    run->stats_.SetInstrument(instrument.contractUnit, instrument.bigPointValue);
    // The handlers below fill the arrays during this call, so the figures and the fingerprint have
    // to come after it.
    run->backtest_->Run(progress);
    run->registry_ =
        FinishRun(*run->backtest_, *run->module_, run->stats_, firstBar, &run->report_);
    run->report_.fingerprint = FingerprintOf(run->orders_, run->trades_);
  } catch (const std::exception& what) {
    *error = std::string("the run failed: ") + what.what();
    return nullptr;
  }
  return run;
}

void RecordedRun::OnOrder(const host::OrderRecord& order) {
  stats_.AddOrder(order);
  orders_.push_back(order);
}

void RecordedRun::OnTrade(const host::TradeRecord& trade) {
  stats_.AddTrade(trade);
  trades_.push_back(trade);
}

void RecordedRun::OnCommentary(std::int32_t bar, std::string_view text) {
  // Only the end is stored, as each line starts where the one before it ends: "ab" and then "cde"
  // give ends 2 and 5, and the second line is the 3 characters from offset 2.
  text_.append(text);
  comments_.push_back({bar, text_.size()});
}

void RecordedRun::OnBarCheckout(const host::EquityRecord& equity) {
  stats_.AddEquity(equity);
  equity_.push_back(equity);
}

void RecordedRun::Replay(host::HostEvents* events) const {
  std::size_t order = 0;
  std::size_t trade = 0;
  std::size_t comment = 0;
  std::size_t start = 0;
  // The cursors only move forward, so each event is handed over once. With orders on bars 3, 3 and
  // 5, upTo(3) sends two, upTo(4) none and upTo(5) the last.
  auto upTo = [&](std::int64_t bar) {
    for (; order < orders_.size() && orders_[order].bar <= bar; ++order) {
      events->OnOrder(orders_[order]);
    }
    // A trade is known once it closes, so its exit bar decides when it is due, not its entry.
    for (; trade < trades_.size() && trades_[trade].exitBar <= bar; ++trade) {
      events->OnTrade(trades_[trade]);
    }
    for (; comment < comments_.size() && comments_[comment].bar <= bar; ++comment) {
      const Comment& line = comments_[comment];
      events->OnCommentary(line.bar, std::string_view(text_).substr(start, line.end - start));
      start = line.end;
    }
  };
  for (const host::EquityRecord& equity : equity_) {
    upTo(equity.bar);
    events->OnBarCheckout(equity);
  }
  // Hands over what lies on bars after the last equity record, or everything when there is no
  // equity record.
  upTo(INT64_MAX);
}

bool RecordedRun::Write(const std::string& folder, bool withReport, std::string* error) const {
  RunReport report = report_;
  report.outDir = folder;
  // RunOutputs needs an accumulator, but the figures written below come from the stored report, so
  // this one's totals are not read.
  StatsAccumulator unused(report.setup.host.initialCapital);
  RunOutputs outputs(&unused);
  if (!outputs.Open(folder, error)) return false;
  try {
    outputs.SetBars(&bars());
    Replay(&outputs);
    outputs.WriteRegistry(registry_);
    outputs.WriteDaily(DailyCsv(report.stats.initialCapital, report.figures.dailyEquity));
    outputs.WriteSummary(SummaryJson(report));
  } catch (const std::exception& failure) {
    outputs.Discard();
    *error = std::string("cannot write the outputs: ") + failure.what();
    return false;
  }
  if (!outputs.Commit(error)) return false;
  if (!withReport) return true;
  const ReportTexts texts = Texts();
  return WriteRunReport(report, backtest_->chart(), &texts, error);
}

ReportTexts RecordedRun::Texts() const {
  ReportTexts texts;
  texts.orders = CsvHeader(OrderColumns::kNames);
  for (const host::OrderRecord& order : orders_) AppendOrderRow(texts.orders, order);
  texts.trades = CsvHeader(TradeColumns::kNames);
  for (const host::TradeRecord& trade : trades_) AppendTradeRow(texts.trades, trade);
  texts.equity = CsvHeader(EquityColumns::kNames);
  for (const host::EquityRecord& equity : equity_) AppendEquityRow(texts.equity, equity);
  texts.commentary = CsvHeader(CommentaryColumns::kNames);
  const std::vector<BarRecord>& chartBars = bars();
  std::size_t start = 0;
  for (const Comment& line : comments_) {
    // As the files have it: a line of a bar not on the chart carries no date and time.
    const bool known = line.bar >= 0 && static_cast<std::size_t>(line.bar) < chartBars.size();
    const BarRecord* bar = known ? &chartBars[static_cast<std::size_t>(line.bar)] : nullptr;
    AppendBarFields(texts.commentary, line.bar, known ? bar->date : 0, known ? bar->time : 0);
    AppendCsvField(texts.commentary, std::string_view(text_).substr(start, line.end - start));
    texts.commentary.push_back('\n');
    start = line.end;
  }
  return texts;
}

}  // namespace brindlemoxie::app

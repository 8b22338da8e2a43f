/*
 * Turns a walk-forward request into two lists of independent runs that a process group shares out,
 * and puts the results together on the first process. Planning fills an Analysis on each process,
 * which the runs then only read. The first list scores the grid's combinations on the training
 * bars of each window; the second runs each window's choice again. The second needs the choices
 * broadcast after the first, so their order is fixed. Results travel as encoded strings, and a
 * run's index alone says what it covers.
 */
#include "app/research/walkforward.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <span>
#include <utility>

#include "app/base/text_format.h"
#include "app/research/run_list.h"
#include "app/research/sweep.h"
#include "app/research/walkforward_codec.h"
#include "app/run/backtest.h"
#include "app/run/module_loader.h"
#include "app/run/run_notes.h"

namespace brindlemoxie::app {
namespace {

// Keeps the equity at every close, numbered from the file's bar `firstBar`.
class EquityRecorder : public host::HostEvents {
 public:
  explicit EquityRecorder(std::size_t firstBar) : firstBar_(firstBar) {}
  void OnBarCheckout(const host::EquityRecord& equity) override {
    // The run numbers bars within its own stream, so the offset restores the file's numbering:
    // with `firstBar` 500, the run's bar 3 is kept as 503.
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
  // The list may call `run` from several threads at once, so whatever it captures has to be
  // read-only while the list runs; state that changes belongs inside the call.
  explicit IndexedWork(std::function<std::string(std::uint64_t)> run) : run_(std::move(run)) {}
  std::string Run(std::uint64_t index) override { return run_(index); }

 private:
  std::function<std::string(std::uint64_t)> run_;
};

// The bars of one window: its training bars alone, and its training and test bars, with the
// trading day of each.
struct WindowBars {
  std::vector<StreamRecord> training;
  std::vector<StreamRecord> whole;
  // A view into Analysis::dates, not a copy: that vector must stay alive and unchanged for as long
  // as runs use the window.
  std::span<const std::int32_t> days;
};

// Copies the bars into a vector of exactly one stream, which is what lets RunOver take `front()`
// without a check.
std::vector<StreamRecord> Stream(std::span<const BarRecord> bars) {
  std::vector<StreamRecord> streams(1);
  streams.front().bars.assign(bars.begin(), bars.end());
  return streams;
}

// One run over `streams`; in chunks it grows a copy, as a sweep's does.
void RunOver(const Module& module, const WindowBars& window,
             const std::vector<StreamRecord>& streams, const host::HostConfig& host,
             const SystemInputs& inputs, std::int32_t chunk, host::HostEvents* events) {
  RunSettings settings;
  settings.host = host;
  settings.inputs = inputs;
  settings.chunk = chunk;
  // Both bar lists of a window begin at its first training bar, and so do its days; the same span
  // therefore fits either list.
  settings.tradingDays = window.days;
  std::unique_ptr<Backtest> backtest =
      chunk > 0 ? std::make_unique<Backtest>(module, streams.front().bars, settings, events)
                : std::make_unique<Backtest>(module, &streams, settings, events);
  backtest->Run();
}

// An analysis under way: what every process knows of it once it is planned.
struct Analysis {
  std::vector<BarRecord> bars;
  std::vector<std::int32_t> dates;  // that each bar counts on
  host::HostConfig host;            // with the bars' type settled
  // First planned by each process from its own dates, then overwritten with the first process's
  // windows.
  std::vector<WindowBounds> bounds;
  std::vector<WindowBars> windowBars;
  std::unique_ptr<Module> module;
  std::vector<FingerprintItem> fingerprint;  // of the journals (first process)
  std::size_t combinations = 0;
  // False on a process that could not read the same bars as the first: its runs fail.
  bool ready = false;
  // Filled on ready processes too, but read only by CheckRunnable when `ready` is false.
  std::string notReady;
  std::int64_t totalRuns = 0;
};

// Reads the bars, plans the windows and loads the module on every process; the first checks
// for all and hands out its windows.
Status Plan(ProcessGroup& group, const WalkForwardRequest& request, std::ostream& notes,
            Analysis* analysis) {
  std::string error;
  // The checks sit in a lambda so that an early return ends only the checks: each process still
  // reaches ShareOutcome below. Returning from Plan directly would leave the other processes
  // waiting in a group call.
  const Status checked = [&] {
    ImportedBars imported;
    if (request.bars != nullptr) {
      imported = *request.bars;
    } else if (!ReadBars(request.dataPath, request.setup.import, &imported, &error)) {
      return Status::BadData(error).InFile(request.dataPath);
    }
    if (Status capped = VolumesTakeTheCap(request.setup.host, imported, request.dataPath);
        !capped.ok()) {
      return capped;
    }
    for (const std::string& note : imported.notes) notes << note << "\n";
    for (const std::string& note :
         RunNotes(request.dataPath, imported.bars, request.setup.host.instrument,
                  request.setup.exchangeName)) {
      notes << note << "\n";
    }
    // The settled host and the dates are both taken from `imported`, so they come before its bars
    // are moved away.
    analysis->host = request.setup.SettledFor(imported).host;
    analysis->dates = CountingDates(imported);
    analysis->bars = std::move(imported.bars);
    analysis->bounds = PlanWindows(std::span<const std::int32_t>(analysis->dates), request.train,
                                   request.test, request.anchored);
    // No window means nothing to run, and the windows follow from the options given, hence a usage
    // error and not a data error.
    if (analysis->bounds.empty()) {
      return Status::BadUsage(fmt::format(
          "{}: the training window --train {} leaves no bar to test on in the {} bars from {} "
          "to {}",
          request.dataPath, WindowLengthText(request.train), analysis->bars.size(),
          IsoDate(analysis->dates.front()), IsoDate(analysis->dates.back())));
    }
    analysis->module = Module::Load(request.setup.ModulePath(), &error);
    if (analysis->module == nullptr) return Status::RunFailed(error);
    // The other processes are done here: the fingerprint and `prepare` belong to the first process
    // alone.
    if (!group.first()) return Status();
    if (!request.inSampleJournal.empty() || !request.choicesJournal.empty()) {
      SweepRequest sweep;
      sweep.dataPaths = {request.dataPath};
      sweep.setup = request.setup;
      sweep.grid = request.grid;
      // The options that shape a walk-forward but are no part of a sweep request; the sweep's own
      // settings are left to SweepFingerprint.
      analysis->fingerprint = {{"--train", WindowLengthText(request.train)},
                               {"--test", WindowLengthText(request.test)},
                               {"--anchored", request.anchored ? "true" : "false"},
                               {"--objective", std::string(ObjectiveName(request.objective))}};
      if (!SweepFingerprint(sweep, &analysis->fingerprint, &error)) {
        return Status::RunFailed(error);
      }
    }
    // Runs inside the checks, so that a failure it gives goes through ShareOutcome like any other
    // and stops the group before the first run.
    return request.prepare ? request.prepare() : Status();
  }();
  if (Status agreed = ShareOutcome(group, checked); !agreed.ok()) return agreed;

  // The first process's windows for all; one that could not read the same bars fails the
  // runs it is given.
  std::string planned;
  if (group.first()) planned = EncodeWindows(analysis->bars.size(), analysis->bounds);
  group.Broadcast(&planned);
  // DecodeWindows stands first on purpose: `&&` would skip it after a failed check, and that
  // process would keep its own windows, or none. Its lists would then differ in length from those
  // of the first process, although it takes part in the same RunList calls.
  analysis->ready =
      DecodeWindows(planned, analysis->bars.size(), &analysis->bounds) && checked.ok();
  analysis->notReady =
      fmt::format("process {} cannot run the windows: {}", group.rank(),
                  checked.ok() ? "its copy of the data differs" : checked.message());
  analysis->combinations = static_cast<std::size_t>(request.grid.Combinations());
  const std::size_t windowCount = analysis->bounds.size();
  // Sized even on a process that is not ready, where the loop below is skipped and the entries
  // stay empty; CheckRunnable throws before a run could touch them.
  analysis->windowBars.resize(windowCount);
  const std::span<const BarRecord> all(analysis->bars);
  for (std::size_t k = 0; analysis->ready && k < windowCount; ++k) {
    const WindowBounds& b = analysis->bounds[k];
    // Window bounds are half open: with trainBegin 100, testBegin 600 and testEnd 800, the
    // training list holds 500 bars and the whole list 700.
    analysis->windowBars[k].training =
        Stream(all.subspan(b.trainBegin, b.testBegin - b.trainBegin));
    analysis->windowBars[k].whole = Stream(all.subspan(b.trainBegin, b.testEnd - b.trainBegin));
    // Runs on to the end of the data, past the window's last test bar; only its start has to line
    // up with the window.
    analysis->windowBars[k].days =
        std::span<const std::int32_t>(analysis->dates).subspan(b.trainBegin);
  }
  // One run per window and combination, then two per window for its choice: 5 windows and 12
  // combinations give 60 + 10 = 70.
  analysis->totalRuns =
      static_cast<std::int64_t>(windowCount * analysis->combinations + 2 * windowCount);
  return {};
}

// The options of one of the analysis's two lists of runs; `runsBefore` of the analysis's runs
// come before it, for the progress.
RunListOptions ListOptions(const WalkForwardRequest& request, const Analysis& analysis,
                           std::uint64_t count, const std::string& journal, std::int64_t runsBefore,
                           const char* runs, const WalkForwardProgress& progress) {
  RunListOptions list;
  list.count = count;
  list.threads = request.jobs;
  list.journalPath = journal;
  list.journalUse = request.journal;
  list.fingerprint = analysis.fingerprint;
  // Tells the two lists apart: their fingerprints are otherwise the same, though their results are
  // encoded differently.
  list.fingerprint.emplace_back("runs", runs);
  // Holds `progress` by reference, so the options must not outlive the caller's function object.
  // The list's own total is ignored in favour of the whole analysis's: with 60 runs before it, the
  // fourth run of the second list reports 64 of 70.
  list.progress = [&progress, runsBefore, total = analysis.totalRuns](std::int64_t done,
                                                                      std::int64_t) {
    if (progress) progress(runsBefore + done, total);
  };
  return list;
}

// Called at the start of each run, which is why a stop takes effect between runs and not within
// one. Readiness is tested first because a process that is not ready may have no module to run. It
// throws because a run can only return its result bytes.
void CheckRunnable(const WalkForwardRequest& request, const Analysis& analysis) {
  if (!analysis.ready) throw RunFailure(Status::RunFailed(analysis.notReady));
  if (request.stop != nullptr && request.stop->load()) {
    throw RunFailure(Status::Stopped("the walk-forward was stopped"));
  }
}

// In sample, window by window, combination by combination; the first process chooses each
// window's combination and hands the choices to all.
Status RunInSample(ProcessGroup& group, const WalkForwardRequest& request, const Analysis& analysis,
                   const WalkForwardProgress& progress, WalkForwardOutcome* outcome) {
  const std::size_t combinations = analysis.combinations;
  const std::size_t windowCount = analysis.bounds.size();
  IndexedWork inSample([&](std::uint64_t job) {
    CheckRunnable(request, analysis);
    // Jobs go window by window: with 12 combinations, job 29 is window 2, combination 5. The
    // decoding below uses the same layout, `k * combinations + c`, so the two must change
    // together.
    const auto k = static_cast<std::size_t>(job / combinations);
    // Made afresh in each job, so threads share no score.
    ScoreAccumulator score(analysis.host.initialCapital, request.setup.performance, &analysis.dates,
                           analysis.bounds[k].trainBegin);
    const WindowBars& window = analysis.windowBars[k];
    RunOver(*analysis.module, window, window.training, analysis.host,
            request.grid.At(job % combinations), request.setup.chunk, &score);
    return EncodeScore(score.Result());
  });
  RunListResult ran = RunList(group, inSample,
                              ListOptions(request, analysis, windowCount * combinations,
                                          request.inSampleJournal, 0, "in sample", progress));
  if (!ran.status.ok()) return ran.status;

  std::vector<WalkForwardWindow>& windows = outcome->result.windows;
  windows.assign(windowCount, {});
  std::string choices;
  if (group.first()) {
    // The decoded scores, and so `inSample`, exist on the first process only; the others learn
    // just the index of each choice.
    std::vector<std::size_t> chosen(windowCount);
    for (std::size_t k = 0; k < windowCount; ++k) {
      std::vector<RunScore> scores(combinations);
      for (std::size_t c = 0; c < combinations; ++c) {
        scores[c] = DecodeScore(ran.results[k * combinations + c]);
      }
      chosen[k] = ChooseCombination(scores, request.objective);
      windows[k].inSample = scores[chosen[k]];
    }
    choices = EncodeChoices(chosen);
  }
  outcome->resumed += ran.resumed;
  group.Broadcast(&choices);
  const std::vector<std::size_t> chosen = DecodeChoices(choices, windowCount);
  // Needed on each process, since any of them may be handed a run of the second list, which looks
  // up its inputs by this index.
  for (std::size_t k = 0; k < windowCount; ++k) windows[k].choice = chosen[k];
  return {};
}

// The choices: once more over the training bars for their equity, and out of sample; the first
// process puts each window together.
Status RunChoices(ProcessGroup& group, const WalkForwardRequest& request, const Analysis& analysis,
                  const WalkForwardProgress& progress, WalkForwardOutcome* outcome) {
  std::vector<WalkForwardWindow>& windows = outcome->result.windows;
  const std::size_t windowCount = analysis.bounds.size();
  IndexedWork chosen([&](std::uint64_t job) {
    CheckRunnable(request, analysis);
    // Two jobs a window, the even one over the training bars and the odd one over training and
    // test bars: job 7 is window 3 out of sample.
    const auto k = static_cast<std::size_t>(job / 2);
    const WindowBounds& b = analysis.bounds[k];
    const SystemInputs inputs = request.grid.At(windows[k].choice);
    if (job % 2 == 0) {
      EquityRecorder equity(b.trainBegin);
      RunOver(*analysis.module, analysis.windowBars[k], analysis.windowBars[k].training,
              analysis.host, inputs, request.setup.chunk, &equity);
      return EncodePoints(equity.points());
    }
    // The run starts at the first training bar, so the accumulator is told how many training bars
    // precede the test bars.
    OutOfSampleAccumulator oos(b.trainBegin, static_cast<std::int32_t>(b.testBegin - b.trainBegin),
                               request.setup.performance, &analysis.dates);
    RunOver(*analysis.module, analysis.windowBars[k], analysis.windowBars[k].whole, analysis.host,
            inputs, request.setup.chunk, &oos);
    return EncodeOutOfSample(oos.Result());
  });
  RunListResult ran =
      RunList(group, chosen,
              ListOptions(request, analysis, 2 * windowCount, request.choicesJournal,
                          static_cast<std::int64_t>(windowCount * analysis.combinations),
                          "the choices", progress));
  // Past this point only the first process continues, as it alone puts the windows together.
  if (!ran.status.ok() || !group.first()) return ran.status;
  outcome->resumed += ran.resumed;
  outcome->threads = ran.threads;
  for (std::size_t k = 0; k < windowCount; ++k) {
    WalkForwardWindow& window = windows[k];
    const WindowBounds& b = analysis.bounds[k];
    window.bounds = b;
    window.trainFirstDate = analysis.dates[b.trainBegin];
    // The bounds are exclusive at the end, hence the `- 1` here and for the last test date; both
    // rely on neither part of a window being empty.
    window.trainLastDate = analysis.dates[b.testBegin - 1];
    window.testFirstDate = analysis.dates[b.testBegin];
    window.testLastDate = analysis.dates[b.testEnd - 1];
    window.inputs = Resolve(request.grid.At(window.choice));
    window.objective = ObjectiveValue(request.objective, window.inSample);
    // Even results hold points and odd ones an out-of-sample record, as the jobs above wrote them;
    // each must go to its own decoder.
    window.inSampleEquity = DecodePoints(ran.results[2 * k]);
    window.outOfSample = DecodeOutOfSample(ran.results[2 * k + 1]);
  }
  return {};
}

}  // namespace

Status RunWalkForward(const WalkForwardRequest& request, std::ostream& notes,
                      WalkForwardOutcome* outcome, const WalkForwardProgress& progress) {
  ProcessGroup alone;
  return RunWalkForward(alone, request, notes, outcome, progress);
}

Status RunWalkForward(ProcessGroup& group, const WalkForwardRequest& request, std::ostream& notes,
                      WalkForwardOutcome* outcome, const WalkForwardProgress& progress) {
  // Comes before any data is read or any group call is made, so the processes must all be given
  // the same grid to leave here together. It also bounds the run counts multiplied later.
  if (Status sized = CheckGridSize(request.grid); !sized.ok()) return sized;
  Analysis analysis;
  if (Status planned = Plan(group, request, notes, &analysis); !planned.ok()) return planned;
  // Started after planning, so `seconds` leaves out importing the bars and loading the module. The
  // outcome is cleared only now, and a failed plan leaves the caller's untouched.
  const auto started = std::chrono::steady_clock::now();
  *outcome = {};
  if (Status ran = RunInSample(group, request, analysis, progress, outcome); !ran.ok()) return ran;
  if (Status ran = RunChoices(group, request, analysis, progress, outcome); !ran.ok()) return ran;
  if (!group.first()) return {};
  outcome->seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Counts the whole plan, including runs whose results came from a journal; `resumed` says how
  // many those were.
  outcome->runs = static_cast<std::uint64_t>(analysis.totalRuns);
  // Needs the windows completed by RunChoices, so it cannot move ahead of it.
  Stitch(analysis.host.initialCapital, request.setup.performance, &outcome->result);
  outcome->bars = std::move(analysis.bars);
  return {};
}

}  // namespace brindlemoxie::app

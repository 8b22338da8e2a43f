/*
 * Carries out trading runs, sweeps, walk-forward analyses, portfolios and Monte Carlo studies for
 * Python and gives back dicts of columns, text or written files. The entry functions turn keyword
 * dicts into a C++ request while they hold the GIL, release it for the library call, and build
 * Python objects only once it is held again. Where progress is shown, the callback takes the GIL
 * for a moment to look for Ctrl-C and stores the exception, which is raised after the library call
 * has returned. A single run and a walk-forward stay alive as objects that are queried later; a
 * sweep gives everything back at once.
 */
#include <pybind11/stl.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/base/platform.h"
#include "app/data/trading_day.h"
#include "app/jobs/montecarlo_command.h"
#include "app/jobs/portfolio_command.h"
#include "app/jobs/progress_bar.h"
#include "app/jobs/recorded_run.h"
#include "app/jobs/run_command.h"
#include "app/jobs/sweep_command.h"
#include "app/jobs/walkforward_command.h"
#include "app/research/sweep.h"
#include "app/research/walkforward.h"
#include "app/research/walkforward_windows.h"
#include "app/run/run_notes.h"
#include "hostlib/host.h"
#include "python/engine.h"

namespace brindlemoxie::python {
namespace {

// A progress bar for the terminal, updated with the GIL held; it also notices Ctrl-C.
class Progress {
 public:
  // With show false there is no bar and the object only watches for signals, so callers use it the
  // same way in both cases.
  Progress(const char* what, bool show) {
    if (show) bar_ = std::make_unique<app::ProgressBar>(what);
  }

  // Called from the thread that released the GIL.
  void Update(std::int64_t done, std::int64_t total) {
    if (bar_ != nullptr) bar_->Update(done, total);
    // After the first interrupt the GIL is left alone: pending_ already holds that exception, and
    // a second signal must not replace it.
    if (interrupted_.load()) return;
    py::gil_scoped_acquire acquire;
    // Python runs its signal handlers here only on the main thread; on another thread the call
    // returns 0. A nonzero result means that a handler raised, and error_already_set then takes
    // the error out of the interpreter.
    if (PyErr_CheckSignals() != 0) {
      // Stored before the flag is set, so whoever sees the flag can count on pending_ being
      // filled.
      pending_ = std::make_unique<py::error_already_set>();
      interrupted_.store(true);
    }
  }

  // Points into this object, so a request that holds the pointer must let go of it before the
  // Progress goes.
  const std::atomic<bool>* interrupted() const { return &interrupted_; }

  // Raises what the signal handler raised, if anything.
  void Rethrow() {
    // Finish comes before the throw, so the bar is ended on an interrupted run too.
    if (bar_ != nullptr) bar_->Finish();
    if (pending_ != nullptr) {
      // Call this with the GIL held, since it handles a Python exception. The exception is moved
      // out and pending_ emptied before the throw, so a second call raises nothing.
      py::error_already_set error = std::move(*pending_);
      pending_.reset();
      throw error;
    }
  }

 private:
  // Null when no bar was asked for.
  std::unique_ptr<app::ProgressBar> bar_;
  // Atomic because a run may poll it through interrupted() while Update sets it.
  std::atomic<bool> interrupted_{false};
  // The exception of the first interrupt; null until then, and again after Rethrow.
  std::unique_ptr<py::error_already_set> pending_;
};

// Monte Carlo's settings from the keywords of the command's options (paths, seed, method,
// block, drawdown_level in percent, jobs); a bad one is raised.
app::MonteCarloSettings MonteCarloKeywords(const py::dict& keywords) {
  // Settings that the dict does not name keep the defaults of the struct.
  app::MonteCarloSettings settings;
  for (const auto& [key, value] : keywords) {
    const std::string name = py::str(key);
    // Reads the value the loop is at as a whole number no smaller than `least`. With whole(1), 0
    // raises a ValueError and 2.0 a TypeError, since a float is not taken even when it has no
    // fraction.
    auto whole = [&](std::int64_t least) {
      // Python's bool is a subclass of int, so True would pass the int test as 1; it is turned
      // away first.
      if (py::isinstance<py::bool_>(value) || !py::isinstance<py::int_>(value)) {
        throw py::type_error("montecarlo: " + name + " must be a whole number");
      }
      const auto number = value.cast<std::int64_t>();
      if (number < least) {
        throw py::value_error("montecarlo: " + name + " must be at least " + std::to_string(least));
      }
      return number;
    };
    if (name == "paths") {
      // The lower bound has to be checked before the cast to unsigned: -1 would otherwise become
      // 2^64 - 1 paths.
      settings.paths = static_cast<std::uint64_t>(whole(1));
    } else if (name == "seed") {
      settings.seed = static_cast<std::uint64_t>(whole(0));
    } else if (name == "block") {
      settings.block = static_cast<std::size_t>(whole(1));
    } else if (name == "jobs") {
      settings.threads = static_cast<unsigned>(whole(0));
    } else if (name == "method") {
      // str() accepts an object of another type too, which then fails the test below with its text
      // in the message.
      const std::string method = py::str(value);
      if (method != "trades" && method != "days") {
        throw py::value_error("montecarlo: method must be \"trades\" or \"days\", not '" + method +
                              "'");
      }
      settings.method =
          method == "trades" ? app::MonteCarloMethod::kTrades : app::MonteCarloMethod::kDays;
    } else if (name == "drawdown_level") {
      const double level = value.cast<double>();
      // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
      if (!(level >= 0 && level <= 1000)) {
        throw py::value_error("montecarlo: drawdown_level is a percentage from 0 to 1000");
      }
      // The keyword is a percentage and the setting a fraction: 25 becomes 0.25.
      settings.drawdownLevel = level / 100;
    } else {
      // A TypeError, as Python itself raises for an unexpected keyword argument.
      throw py::type_error("montecarlo: unknown setting '" + name +
                           "' (known: paths, seed, method, block, drawdown_level, jobs)");
    }
  }
  return settings;
}

// csv and html go out as bytes, so Python can write them to a file unaltered; json and summary
// take pybind11's own conversion.
py::dict MonteCarloDict(const app::MonteCarloFiles& files) {
  py::dict out;
  out["csv"] = py::bytes(files.csv);
  out["json"] = files.json;
  out["html"] = py::bytes(files.html);
  out["summary"] = files.summary;
  return out;
}

// A finished run as Python holds it. It is the sole owner of the record, so it can be moved but
// not copied, and its dict methods build a new dict at each call.
class Run {
 public:
  // The run must not be null: the methods go through run_ without a check, and RunBars tests for
  // null before it gets here.
  explicit Run(std::unique_ptr<app::RecordedRun> run) : run_(std::move(run)) {}

  // One entry per order in each column, so index i describes the same order throughout. A dict
  // keeps its insertion order, so the sequence of the lines below is the column order that Python
  // sees.
  py::dict Orders() const {
    const auto& orders = run_->orders();
    using R = host::OrderRecord;
    py::dict out;
    out["bar"] = Column(orders, &R::bar);
    py::list ops;
    // The operation and the reason are text, so they are built as lists of str rather than through
    // Column.
    for (const R& order : orders) ops.append(py::str(std::string(host::OrderOpName(order.op))));
    out["op"] = ops;
    out["lots"] = Column(orders, &R::lots);
    out["price"] = Column(orders, &R::price);
    out["filled"] = Column(orders, &R::filled);
    out["filled_lots"] = Column(orders, &R::filledLots);
    out["fill_price"] = Column(orders, &R::fillPrice);
    py::list reasons;
    for (const R& order : orders) reasons.append(py::str(std::string(order.reason)));
    out["reason"] = reasons;
    return out;
  }

  // Laid out like Orders, but with one entry per trade: the entry and the exit of a trade share an
  // index instead of being two rows.
  py::dict Trades() const {
    const auto& trades = run_->trades();
    using R = host::TradeRecord;
    py::dict out;
    out["side"] = Column(trades, &R::side);
    out["entry_bar"] = Column(trades, &R::entryBar);
    out["entry_date"] = Column(trades, &R::entryDate);
    out["exit_bar"] = Column(trades, &R::exitBar);
    out["exit_date"] = Column(trades, &R::exitDate);
    out["lots"] = Column(trades, &R::lots);
    out["entry_price"] = Column(trades, &R::entryPrice);
    out["exit_price"] = Column(trades, &R::exitPrice);
    out["profit"] = Column(trades, &R::profit);
    out["commission"] = Column(trades, &R::commission);
    return out;
  }

  py::dict Equity() const {
    const auto& equity = run_->equity();
    using R = host::EquityRecord;
    py::dict out;
    out["bar"] = Column(equity, &R::bar);
    out["close"] = Column(equity, &R::close);
    out["position"] = Column(equity, &R::position);
    out["equity"] = Column(equity, &R::equity);
    out["used_margin"] = Column(equity, &R::usedMargin);
    return out;
  }

  // The comments lie end to end in one text, and a record holds only the offset where its own part
  // ends. A part starts where the one before it ended: ends of 5, 5 and 12 give bytes 0 to 5, an
  // empty string, and bytes 5 to 12. This relies on ends that never decrease and stay within the
  // text.
  py::dict Commentary() const {
    const auto& comments = run_->comments();
    py::dict out;
    out["bar"] = Column(comments, &app::RecordedRun::Comment::bar);
    // An array of Python objects: its cells are raw PyObject pointers, and each filled cell owns
    // one reference.
    py::array texts(py::dtype("O"),
                    std::vector<py::ssize_t>{static_cast<py::ssize_t>(comments.size())});
    auto** cells = static_cast<PyObject**>(texts.mutable_data());
    const std::string& text = run_->text();
    std::size_t start = 0;
    for (std::size_t i = 0; i < comments.size(); ++i) {
      // With "replace", bytes that are not valid UTF-8 become U+FFFD instead of an error, so null
      // means another failure, such as a lack of memory. The result is a new reference, which the
      // cell takes over without a further increment.
      PyObject* line = PyUnicode_DecodeUTF8(
          text.data() + start, static_cast<py::ssize_t>(comments[i].end - start), "replace");
      if (line == nullptr) throw py::error_already_set();
      // The cell may already hold an object from the making of the array; that reference is given
      // up before it is overwritten. XDECREF also accepts a null cell.
      Py_XDECREF(cells[i]);
      cells[i] = line;
      start = comments[i].end;
    }
    out["text"] = texts;
    return out;
  }

  py::dict Registry() const {
    py::dict out;
    py::list keys, kinds, slots, lengths;
    for (const app::RegistryRow& row : run_->registry()) {
      // pybind11's own string conversion is strict and would raise on a key that is not valid
      // UTF-8. Going through bytes turns the bad parts into U+FFFD, so two different keys can look
      // alike in Python.
      keys.append(py::bytes(row.key).attr("decode")("utf-8", "replace"));
      kinds.append(py::str(std::string(row.kind)));
      slots.append(row.slot);
      lengths.append(row.length);
    }
    out["key"] = keys;
    out["kind"] = kinds;
    // Naming the element type keeps the columns int16 and int64 even when the registry is empty.
    out["slot"] = py::array_t<std::int16_t>(slots);
    out["length"] = py::array_t<std::int64_t>(lengths);
    return out;
  }

  // daily.csv's columns: the trading day, its closing equity, its return and its drawdown
  // (NaN where they divide by zero).
  py::dict Daily() const {
    const app::RunReport& report = run_->report();
    const std::vector<app::DayEquity>& days = report.figures.dailyEquity;
    const double capital = report.stats.initialCapital;
    // Both results are read by the index of the day below, so they must have one entry for each
    // day.
    const auto returns = app::DailyReturns(capital, days);
    const auto drawdowns = app::DailyDrawdowns(capital, days);
    std::vector<std::int32_t> day;
    std::vector<double> equity, ret, drawdown;
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < days.size(); ++i) {
      day.push_back(days[i].day);
      equity.push_back(days[i].equity);
      ret.push_back(returns[i].value_or(kNone));
      drawdown.push_back(drawdowns[i].value_or(kNone));
    }
    py::dict out;
    // Without a base object the array copies the data, which it must, as the vectors go when the
    // method returns.
    out["day"] = py::array_t<std::int32_t>(static_cast<py::ssize_t>(day.size()), day.data());
    out["equity"] = py::array_t<double>(static_cast<py::ssize_t>(equity.size()), equity.data());
    out["return"] = py::array_t<double>(static_cast<py::ssize_t>(ret.size()), ret.data());
    out["drawdown"] =
        py::array_t<double>(static_cast<py::ssize_t>(drawdown.size()), drawdown.data());
    return out;
  }

  // Monte Carlo over this run's closed trades or daily returns: the files the command writes
  // beside the run's, and its summary.
  py::dict MonteCarlo(const py::dict& keywords) const {
    // Parsed first, so a bad keyword raises before any results are gathered.
    const app::MonteCarloSettings settings = MonteCarloKeywords(keywords);
    const app::RunReport& report = run_->report();
    app::RunResults results;
    results.name = report.dataPath;
    results.initialCapital = report.stats.initialCapital;
    for (const host::TradeRecord& trade : run_->trades())
      results.tradeProfits.push_back(trade.profit);
    // Daily returns are gathered only for the method that uses them, so a day without a return
    // stops "days" but not "trades".
    if (settings.method == app::MonteCarloMethod::kDays) {
      for (const std::optional<double>& r :
           app::DailyReturns(results.initialCapital, report.figures.dailyEquity)) {
        if (!r) {
          throw py::value_error("the equity before a day was 0, so the days cannot be compounded");
        }
        results.dailyReturns.push_back(*r);
      }
    }
    app::MonteCarloFiles files;
    app::Status status;
    {
      // No Python object may be touched until the block ends; the call works on C++ values local
      // to this method.
      py::gil_scoped_release release;
      status = app::ComputeMonteCarlo(results, settings, true, &files);
    }
    if (!status.ok()) throw py::value_error(status.message());
    return MonteCarloDict(files);
  }

  std::string SummaryJson() const { return app::SummaryJson(run_->report()); }
  std::string SummaryTable() const { return app::SummaryTable(run_->report()); }
  const std::vector<std::string>& Notes() const { return run_->notes(); }
  py::dict Bars() const { return BarColumns(run_->bars()); }

  // Writes with the GIL released, so other Python threads can go on meanwhile. The error text is
  // carried out of the block and raised once the GIL is held again.
  void Write(const std::string& folder, bool report) const {
    std::string error;
    bool ok = false;
    {
      py::gil_scoped_release release;
      ok = run_->Write(folder, report, &error);
    }
    if (!ok) ThrowOSError(error);
  }

 private:
  std::unique_ptr<app::RecordedRun> run_;
};

// The bars as a run of `setup` reads them: with their trading days as read, or where they were
// read without an exchange, as reading them with the run's would give them.
app::ImportedBars BarsFor(const Bars& bars, const app::RunSetup& setup) {
  // Works on a copy, so days worked out for this run's exchange do not stick to the Bars object,
  // which a later run may use with another exchange.
  app::ImportedBars imported = bars.imported;
  if (imported.tradingDays.empty()) {
    imported.tradingDays = app::TradingDaysOf(imported.bars, setup.import);
  }
  return imported;
}

Run RunBars(const Bars& bars, const py::dict& host, const py::dict& inputs, bool progressShown) {
  app::RunRequest request;
  request.setup = HostKeywords(host);
  // A single run has its inputs read by the same parser as a sweep: the dict becomes a grid, and
  // the inputs at index 0 are taken. With one value per input there is no other combination.
  request.inputs = ApplyGrid(inputs).At(0);
  request.dataPath = bars.name;
  // A refusal here is a ValueError, raised before the progress bar is made or the run is started.
  if (app::Status capped = app::VolumesTakeTheCap(request.setup.host, bars.imported, bars.name);
      !capped.ok()) {
    throw py::value_error(capped.message());
  }
  Progress progress("bars", progressShown);
  std::string error;
  std::unique_ptr<app::RecordedRun> run;
  {
    py::gil_scoped_release release;
    // BarsFor runs with the GIL released too, which works because it reads and copies C++ data
    // only. A failed start gives null and leaves its reason in error.
    run = app::RecordedRun::Start(
        request, BarsFor(bars, request.setup),
        [&progress](std::int64_t done, std::int64_t total) { progress.Update(done, total); },
        &error);
  }
  // The interrupt goes first: what the signal handler raised reaches Python even if the run ended
  // with an error of its own.
  progress.Rethrow();
  if (run == nullptr) throw std::runtime_error(error);
  return Run(std::move(run));
}

// Runs a list of runs of the library with the GIL released, its progress shown and Ctrl-C
// stopping it; raises what Ctrl-C raised. Gives the status and the notes on the files read.
template <typename Request, typename Command>
std::pair<app::Status, std::string> RunsWithStop(Request& request, bool progressShown,
                                                 const Command& command) {
  Progress progress("runs", progressShown);
  // The flag lives in the local progress object while the request belongs to the caller, so this
  // pointer may not outlast the call.
  request.stop = progress.interrupted();
  std::ostringstream notes;
  app::Status status;
  {
    py::gil_scoped_release release;
    status = command(request, notes, [&progress](std::int64_t done, std::int64_t total) {
      progress.Update(done, total);
    });
  }
  // Cleared before Rethrow, which may throw past the lines after it.
  request.stop = nullptr;
  // A stopped run may report a failed status as well; raising first keeps Ctrl-C from showing up
  // as that failure.
  progress.Rethrow();
  return {std::move(status), notes.str()};
}

// Gives the rows twice, as a table of columns and as CSV text, together with the notes. The labels
// go only into the CSV; the table tells files apart by number.
py::dict SweepFiles(const std::vector<std::string>& paths, const std::vector<std::string>& labels,
                    const py::dict& host, const py::dict& lists, int jobs, bool progressShown) {
  app::SweepRequest request;
  request.setup = HostKeywords(host);
  request.dataPaths = paths;
  request.grid = ApplyGrid(lists);
  request.jobs = jobs;
  app::SweepResult result;
  const auto [status, notes] = RunsWithStop(
      request, progressShown, [&result](const auto& given, auto& told, const auto& progress) {
        return app::RunSweep(given, told, &result, progress);
      });
  // Raised before the table is built, so a failed sweep gives no partial rows.
  if (!status.ok()) ThrowStatus(status);
  const std::vector<app::SweepRow>& rows = result.rows;
  using R = app::SweepRow;
  py::dict table;
  // The input columns carry the names of the C++ fields, not the lower-case keywords that
  // ApplyGrid reads.
  table["RiskPercent"] = ColumnOf(rows, [](const R& row) { return row.inputs.RiskPercent; });
  table["AtrLength"] = ColumnOf(rows, [](const R& row) { return row.inputs.AtrLength; });
  table["EntryLength"] = ColumnOf(rows, [](const R& row) { return row.inputs.EntryLength; });
  table["FailSafeLength"] = ColumnOf(rows, [](const R& row) { return row.inputs.FailSafeLength; });
  table["ExitLength"] = ColumnOf(rows, [](const R& row) { return row.inputs.ExitLength; });
  table["LastTradeFilter"] =
      ColumnOf(rows, [](const R& row) { return row.inputs.LastTradeFilter; });
  table["file"] = ColumnOf(rows, [](const R& row) { return static_cast<std::int64_t>(row.file); });
  table["net_profit"] = ColumnOf(rows, [](const R& row) { return row.stats.netProfit; });
  table["return_percent"] = ColumnOf(rows, [](const R& row) { return row.stats.returnPercent; });
  table["max_drawdown"] = ColumnOf(rows, [](const R& row) { return row.stats.maxDrawdown; });
  table["max_drawdown_percent"] =
      ColumnOf(rows, [](const R& row) { return row.stats.maxDrawdownPercent; });
  table["trades"] = ColumnOf(rows, [](const R& row) { return row.stats.trades; });
  // A figure without a value becomes NaN, so its column can still be made of doubles; Python code
  // must expect NaN in the columns that use this.
  auto optional = [](const std::optional<double>& value) {
    return value ? *value : std::numeric_limits<double>::quiet_NaN();
  };
  table["win_rate_percent"] =
      ColumnOf(rows, [&](const R& row) { return optional(row.stats.winRatePercent); });
  table["profit_factor"] =
      ColumnOf(rows, [&](const R& row) { return optional(row.stats.profitFactor); });
  table["final_equity"] = ColumnOf(rows, [](const R& row) { return row.stats.finalEquity; });
  table["cagr"] = ColumnOf(rows, [&](const R& row) { return optional(row.figures.cagr); });
  table["sharpe"] = ColumnOf(rows, [&](const R& row) { return optional(row.figures.sharpe); });
  table["sortino"] = ColumnOf(rows, [&](const R& row) { return optional(row.figures.sortino); });
  table["calmar"] = ColumnOf(rows, [&](const R& row) { return optional(row.figures.calmar); });
  // Comes from the daily figures, unlike max_drawdown above, which comes from the stats, so the
  // two need not agree.
  table["max_drawdown_daily"] =
      ColumnOf(rows, [&](const R& row) { return optional(row.figures.maxDrawdown); });
  table["longest_drawdown_days"] =
      ColumnOf(rows, [](const R& row) { return row.figures.longestDrawdown; });
  py::list digests;
  for (const R& row : rows) digests.append(row.ordersSha256);
  table["orders_sha256"] = digests;
  py::dict out;
  out["table"] = table;
  out["csv"] = py::bytes(app::SweepCsv(rows, labels));
  out["notes"] = notes;
  return out;
}

// A finished walk-forward analysis, and what its files are made from.
class WalkForward {
 public:
  // Keeps the window lengths as the text the caller gave, for the report page; the parsed lengths
  // sit in request_.
  WalkForward(std::shared_ptr<const Bars> bars, std::string train, std::string test)
      : bars_(std::move(bars)), train_(std::move(train)), test_(std::move(test)) {}

  // Open to change so that WalkForwardBars can fill the request and the result in place before
  // Python gets the object.
  app::WalkForwardRequest& request() { return request_; }
  app::WalkForwardResult& result() { return result_; }

  py::dict Windows() const {
    using W = app::WalkForwardWindow;
    const auto& windows = result_.windows;
    py::dict out;
    auto size = [](std::size_t n) { return static_cast<std::int64_t>(n); };
    out["train_first_bar"] =
        ColumnOf(windows, [&](const W& w) { return size(w.bounds.trainBegin); });
    out["train_first_date"] = Column(windows, &W::trainFirstDate);
    out["train_last_date"] = Column(windows, &W::trainLastDate);
    out["test_first_bar"] = ColumnOf(windows, [&](const W& w) { return size(w.bounds.testBegin); });
    out["test_first_date"] = Column(windows, &W::testFirstDate);
    out["test_last_date"] = Column(windows, &W::testLastDate);
    // The windows are half-open ranges of bar indexes, and training ends where testing begins.
    // With trainBegin 0, testBegin 1000 and testEnd 1250, train_bars is 1000 and test_bars is 250,
    // and bar 1000 belongs to the test alone.
    out["train_bars"] = ColumnOf(
        windows, [&](const W& w) { return size(w.bounds.testBegin - w.bounds.trainBegin); });
    out["test_bars"] =
        ColumnOf(windows, [&](const W& w) { return size(w.bounds.testEnd - w.bounds.testBegin); });
    out["RiskPercent"] = ColumnOf(windows, [](const W& w) { return w.inputs.RiskPercent; });
    out["AtrLength"] = ColumnOf(windows, [](const W& w) { return w.inputs.AtrLength; });
    out["EntryLength"] = ColumnOf(windows, [](const W& w) { return w.inputs.EntryLength; });
    out["FailSafeLength"] = ColumnOf(windows, [](const W& w) { return w.inputs.FailSafeLength; });
    out["ExitLength"] = ColumnOf(windows, [](const W& w) { return w.inputs.ExitLength; });
    out["LastTradeFilter"] = ColumnOf(windows, [](const W& w) { return w.inputs.LastTradeFilter; });
    out["objective"] = Column(windows, &W::objective);
    out["in_sample_net_profit"] =
        ColumnOf(windows, [](const W& w) { return w.inSample.stats.netProfit; });
    out["oos_net_profit"] = ColumnOf(windows, [](const W& w) { return w.outOfSample.netProfit; });
    out["oos_return_percent"] =
        ColumnOf(windows, [](const W& w) { return w.outOfSample.returnPercent; });
    out["oos_max_drawdown"] =
        ColumnOf(windows, [](const W& w) { return w.outOfSample.maxDrawdown; });
    out["oos_max_drawdown_percent"] =
        ColumnOf(windows, [](const W& w) { return w.outOfSample.maxDrawdownPercent; });
    out["oos_trades"] = ColumnOf(windows, [](const W& w) { return w.outOfSample.trades; });
    // The same rule as in the sweep's table: a figure without a value becomes NaN.
    auto optional = [](const std::optional<double>& value) {
      return value ? *value : std::numeric_limits<double>::quiet_NaN();
    };
    out["oos_cagr"] =
        ColumnOf(windows, [&](const W& w) { return optional(w.outOfSample.figures.cagr); });
    out["oos_sharpe"] =
        ColumnOf(windows, [&](const W& w) { return optional(w.outOfSample.figures.sharpe); });
    out["oos_sortino"] =
        ColumnOf(windows, [&](const W& w) { return optional(w.outOfSample.figures.sortino); });
    out["oos_calmar"] =
        ColumnOf(windows, [&](const W& w) { return optional(w.outOfSample.figures.calmar); });
    out["oos_max_drawdown_daily"] =
        ColumnOf(windows, [&](const W& w) { return optional(w.outOfSample.figures.maxDrawdown); });
    out["oos_longest_drawdown_days"] =
        ColumnOf(windows, [](const W& w) { return w.outOfSample.figures.longestDrawdown; });
    return out;
  }

  py::dict Equity() const {
    using P = app::EquityPoint;
    const auto& points = result_.equity;
    py::dict out;
    out["bar"] =
        ColumnOf(points, [](const P& point) { return static_cast<std::int64_t>(point.bar); });
    out["date"] = Column(points, &P::date);
    out["time"] = Column(points, &P::time);
    out["equity"] = Column(points, &P::equity);
    return out;
  }

  // Reads the settings as well as the result, which is one reason why the request is kept after
  // the run.
  std::string SummaryJson() const { return app::WalkForwardSummaryJson(request_, result_); }

  void Write(const std::string& folder, bool report) {
    std::string error;
    bool ok = false;
    {
      py::gil_scoped_release release;
      std::error_code failed;
      // This form reports through `failed` instead of throwing, and a folder that already exists
      // is not an error.
      std::filesystem::create_directories(app::Utf8Path(folder), failed);
      if (failed) {
        error = "cannot create the folder " + folder + ": " + failed.message();
      } else {
        // The page needs the bars, but the request's pointer to them is null by now, so they come
        // from bars_. Without a report the page stays an empty string.
        const std::string page = report ? app::WalkForwardReportHtml(request_, train_, test_,
                                                                     result_, bars_->imported.bars)
                                        : std::string();
        const app::Status written = app::WriteWalkForwardFiles(request_, result_, page, folder);
        ok = written.ok();
        error = written.message();
      }
    }
    if (!ok) ThrowOSError(error);
  }

 private:
  // Shared with the caller, so the report can still be made after Python has dropped its Bars
  // object.
  std::shared_ptr<const Bars> bars_;
  std::string train_;
  std::string test_;
  // Its bars pointer is null once WalkForwardBars has returned; a method that needs the bars must
  // use bars_.
  app::WalkForwardRequest request_;
  app::WalkForwardResult result_;
};

std::unique_ptr<WalkForward> WalkForwardBars(const std::shared_ptr<Bars>& bars,
                                             const std::string& train, const std::string& test,
                                             bool anchored, const std::string& objective,
                                             const py::dict& host, const py::dict& lists, int jobs,
                                             bool progressShown) {
  // The request is filled inside the object that is returned, so its files and summary are later
  // made from the very settings that were run. If a step below throws, the object goes with it and
  // Python never sees it half filled.
  auto walk = std::make_unique<WalkForward>(bars, train, test);
  app::WalkForwardRequest& request = walk->request();
  std::string error;
  if (!app::ParseWindowLength(train, &request.train, &error)) {
    throw py::value_error("--train: " + error);
  }
  if (!app::ParseWindowLength(test, &request.test, &error)) {
    throw py::value_error("--test: " + error);
  }
  if (!app::ParseObjective(objective, &request.objective)) {
    throw py::value_error("--objective must be " + app::ObjectiveNames(", ", " or ") + ", not '" +
                          objective + "'");
  }
  request.setup = HostKeywords(host);
  request.dataPath = bars->name;
  // A copy only where the run's exchange gives days the bars were read without.
  app::ImportedBars withDays;
  // Copying waits until there is something to add: if the run's exchange gives no days either, the
  // bars are used as they are. BarsFor, in contrast, copies in both cases.
  if (bars->imported.tradingDays.empty()) {
    std::vector<std::int32_t> days = app::TradingDaysOf(bars->imported.bars, request.setup.import);
    if (!days.empty()) {
      withDays = bars->imported;
      withDays.tradingDays = std::move(days);
    }
  }
  // An empty withDays means that no copy was made. Otherwise the pointer is to a local, which has
  // to live until the run is over.
  request.bars = withDays.tradingDays.empty() ? &bars->imported : &withDays;
  request.grid = ApplyGrid(lists);
  request.anchored = anchored;
  request.jobs = jobs;
  app::WalkForwardOutcome outcome;
  const auto [status, notes] = RunsWithStop(
      request, progressShown, [&outcome](const auto& given, auto& told, const auto& progress) {
        return app::RunWalkForward(given, told, &outcome, progress);
      });
  // withDays goes when this function returns while the request lives on in walk, so a pointer left
  // here would dangle.
  request.bars = nullptr;
  if (!status.ok()) ThrowStatus(status);
  walk->result() = std::move(outcome.result);
  return walk;
}

// The montecarlo command over the run or portfolio in `folder`, with the page: its summary;
// a failure is raised.
std::string MonteCarloFolder(const std::string& folder, const py::dict& keywords) {
  app::MonteCarloRequest request;
  request.runDir = folder;
  request.settings = MonteCarloKeywords(keywords);
  request.report = true;
  // Catches what the command would print, which becomes the return value.
  std::ostringstream out;
  app::Status status;
  {
    py::gil_scoped_release release;
    status = app::RunMonteCarloAndWrite(request, out);
  }
  if (!status.ok()) ThrowStatus(status);
  return out.str();
}

// The portfolio command's run into `folder`, with the page; a failure is raised.
void PortfolioInto(const std::string& path, const std::string& folder, const py::dict& options,
                   unsigned jobs, bool progressShown) {
  app::PortfolioRequest request;
  request.portfolioPath = path;
  request.outDir = folder;
  // Only the module path is taken from these options; a keyword that is not accepted under
  // kPortfolioOption raises here, before the run starts.
  request.modulePath = SetupOf(SettingKeywords(options, app::kPortfolioOption),
                               {app::SettingGroup::kInstrument, app::SettingGroup::kHost})
                           .modulePath;
  // Unsigned in the signature, so pybind11 refuses a negative number with a TypeError before the
  // body runs.
  request.jobs = jobs;
  request.report = true;
  // Does not go through RunsWithStop: this run is stopped by an exception thrown from the
  // callback, not by a flag in the request.
  Progress progress("timestamps", progressShown);
  std::ostringstream out;
  std::ostringstream notes;
  app::Status status;
  {
    py::gil_scoped_release release;
    status = app::RunPortfolioAndWrite(request, out, notes,
                                       [&progress](std::int64_t done, std::int64_t total) {
                                         progress.Update(done, total);
                                         // The run lets a failure out of its loop and takes away
                                         // what it had written.
                                         if (progress.interrupted()->load())
                                           throw std::runtime_error("interrupted");
                                       });
  }
  // Comes before the status check, so that Python gets the signal's own exception and not the
  // "interrupted" failure thrown by the callback.
  progress.Rethrow();
  if (!status.ok()) ThrowStatus(status);
}

}  // namespace

void BindRuns(py::module_& m) {
  // Reading notes gives a new list each time, through the vector conversion of pybind11/stl.h, so
  // changing that list does not reach the run.
  py::class_<Run>(m, "Run")
      .def("orders", &Run::Orders)
      .def("trades", &Run::Trades)
      .def("equity", &Run::Equity)
      .def("commentary", &Run::Commentary)
      .def("registry", &Run::Registry)
      .def("bars", &Run::Bars)
      .def("daily", &Run::Daily)
      .def("montecarlo", &Run::MonteCarlo, py::arg("settings"))
      .def("summary_json", &Run::SummaryJson)
      .def("summary_table", &Run::SummaryTable)
      .def_property_readonly("notes", &Run::Notes)
      .def("write", &Run::Write, py::arg("folder"), py::arg("report"));
  // The py::arg names are keywords that Python callers may use, so renaming one can break them. No
  // function here has defaults: a call must pass every argument.
  m.def("run", &RunBars, py::arg("bars"), py::arg("host"), py::arg("inputs"), py::arg("progress"));
  m.def("sweep", &SweepFiles, py::arg("paths"), py::arg("labels"), py::arg("host"),
        py::arg("lists"), py::arg("jobs"), py::arg("progress"));
  // Registered before walkforward, so pybind11 knows the type when it writes that function's
  // signature. No constructor is bound, so Python gets such an object only from that function.
  py::class_<WalkForward>(m, "WalkForward")
      .def("windows", &WalkForward::Windows)
      .def("equity", &WalkForward::Equity)
      .def("summary_json", &WalkForward::SummaryJson)
      .def("write", &WalkForward::Write, py::arg("folder"), py::arg("report"));
  m.def("walkforward", &WalkForwardBars, py::arg("bars"), py::arg("train"), py::arg("test"),
        py::arg("anchored"), py::arg("objective"), py::arg("host"), py::arg("lists"),
        py::arg("jobs"), py::arg("progress"));
  m.def("portfolio_into", &PortfolioInto, py::arg("path"), py::arg("folder"), py::arg("options"),
        py::arg("jobs"), py::arg("progress"));
  m.def("montecarlo_folder", &MonteCarloFolder, py::arg("folder"), py::arg("settings"));
}

}  // namespace brindlemoxie::python

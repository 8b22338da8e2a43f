/*
 * Runs a sweep across a process group and turns its rows into sweep.csv, an optional HTML page and
 * a printed table of the best rows. All processes take part in RunSweep, but only the first one
 * writes and prints; the outcome is then shared so that they agree. Rows refer to their data file
 * by index into the list of paths, so rows and paths must come from the same request. Files are
 * staged and put in place before the journal is removed, which keeps the finished runs on disk if
 * writing fails.
 */
#include "app/jobs/sweep_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/base/platform.h"
#include "app/base/staged_file.h"
#include "app/base/text_format.h"
#include "app/jobs/made_folder.h"
#include "app/report/sweep_page.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

// An upper limit: a sweep of fewer rows prints them all.
constexpr std::size_t kBestRows = 10;

// The comma is part of the field, so this suits any column but the last of a line.
void NumberField(std::string& out, double value) {
  host::AppendNumber(out, value);
  out.push_back(',');
}

// A missing value leaves the field empty but keeps its comma, so later columns stay in place.
void OptionalField(std::string& out, const std::optional<double>& value) {
  if (value) host::AppendNumber(out, *value);
  out.push_back(',');
}

// Only a count of exactly 1 takes the singular: 0 gives "0 files", 1 gives "1 file".
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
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
  // The header's widths must match those below. A percentage is one narrower than its heading
  // because the sign fills the last place: "return" has 10 columns, its value 9 and the "%".
  for (const std::size_t index : best) {
    const SweepRow& row = rows[index];
    const RunStatistics& stats = row.stats;
    // Indices count from 0 and the printed row from 1, so index 0 is the first line under the
    // header of sweep.csv.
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
  // The order of these names is repeated by the appends below; a column added here needs its field
  // at the same place there.
  std::string out =
      "RiskPercent,AtrLength,EntryLength,FailSafeLength,ExitLength,LastTradeFilter,file,"
      "net_profit,return_percent,max_drawdown,max_drawdown_percent,trades,win_rate_percent,"
      "profit_factor,final_equity,cagr,sharpe,sortino,calmar,max_drawdown_daily,"
      "longest_drawdown_days,orders_sha256\n";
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
    const KeyFigures& figures = row.figures;
    // Here maxDrawdown is the daily figure for max_drawdown_daily; the one in `stats` has already
    // filled max_drawdown.
    for (const std::optional<double>* value : {&figures.cagr, &figures.sharpe, &figures.sortino,
                                               &figures.calmar, &figures.maxDrawdown}) {
      OptionalField(out, *value);
    }
    AppendInt(out, figures.longestDrawdown);
    out.push_back(',');
    // The last field, so a line end follows it in place of a comma.
    out.append(row.ordersSha256).push_back('\n');
  }
  return out;
}

std::string SweepReportHtml(const SweepRequest& request, const std::vector<SweepRow>& rows) {
  SweepPage page;
  const std::vector<std::string>& paths = request.dataPaths;
  // Needs at least one path. Three paths give the first file's name and " and 2 more".
  page.title = "Brindlemoxie sweep: " + Utf8String(Utf8Path(paths.front()).filename()) +
               (paths.size() > 1 ? fmt::format(" and {} more", paths.size() - 1) : "");
  const std::uint64_t combinations = request.grid.Combinations();
  page.details = {
      {"Files", std::to_string(paths.size())},
      {"Combinations", std::to_string(combinations)},
      {"Capital", host::FormatNumber(request.setup.host.initialCapital)},
      {"Year", host::FormatNumber(request.setup.performance.daysPerYear) + " trading days"},
      {"Risk-free rate", host::FormatNumber(request.setup.performance.riskFree)},
  };
  page.files = paths;
  for (GridList& list : GivenLists(request.grid)) {
    page.inputs.push_back({std::string(list.name), std::move(list.values)});
  }
  // These entries name the values pushed for each row below, matched by position, so both lists
  // must change together. A "percent" figure is already times 100, while a "fraction" is not: 12.5
  // against 0.125.
  page.figures = {
      {"net_profit", "Net profit", "money", false},
      {"return_percent", "Return", "percent", false},
      {"max_drawdown", "Max drawdown", "money", true},
      {"max_drawdown_percent", "Max drawdown %", "percent", true},
      {"trades", "Trades", "count", false},
      {"win_rate_percent", "Win rate", "percent", false},
      {"profit_factor", "Profit factor", "ratio", false},
      {"cagr", "CAGR", "fraction", false},
      {"sharpe", "Sharpe", "ratio", false},
      {"sortino", "Sortino", "ratio", false},
      {"calmar", "Calmar", "ratio", false},
      {"max_drawdown_daily", "Daily drawdown", "fraction", true},
      {"longest_drawdown_days", "Longest drawdown, days", "count", true},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SweepRow& row = rows[i];
    const RunStatistics& stats = row.stats;
    const KeyFigures& figures = row.figures;
    // The rows run through all combinations of one file before the next file starts, so the
    // remainder is the place in the grid. With 6 combinations, row 8 is combination 2 of the
    // second file.
    page.rows.push_back(
        {row.file,
         PositionsAt(request.grid, i % combinations),
         {stats.netProfit, stats.returnPercent, stats.maxDrawdown, stats.maxDrawdownPercent,
          static_cast<double>(stats.trades), stats.winRatePercent, stats.profitFactor, figures.cagr,
          figures.sharpe, figures.sortino, figures.calmar, figures.maxDrawdown,
          static_cast<double>(figures.longestDrawdown)}});
  }
  return BuildSweepPage(page);
}

std::vector<std::size_t> BestRows(const std::vector<SweepRow>& rows, std::size_t count) {
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // partial_sort may not be given a middle past the end, so a count above the number of rows is
  // cut down to it.
  count = std::min(count, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                    [&rows](std::size_t a, std::size_t b) {
                      const double x = rows[a].stats.netProfit;
                      const double y = rows[b].stats.netProfit;
                      // partial_sort does not keep equal elements in order, so the index breaks
                      // ties. Profits 5, 9, 9, 2 with a count of 2 give indices 1 and 2.
                      return x != y ? x > y : a < b;
                    });
  order.resize(count);
  return order;
}

Status RunSweepAndWrite(ProcessGroup& group, const SweepCommandRequest& request, std::ostream& out,
                        std::ostream& notes, const SweepProgress& progress) {
  const std::filesystem::path dir = Utf8Path(request.outDir);
  // A copy, since the journal path and the prepare step are filled in here and the caller's
  // request is const.
  SweepRequest sweep = request.sweep;
  sweep.journalPath = Utf8String(dir / "sweep.journal");
  MadeFolder folder;
  // Captures by reference, which holds because `folder` and `request` both outlive the RunSweep
  // call that uses it.
  sweep.prepare = [&folder, &request] { return folder.Make(request.outDir); };
  SweepResult result;
  if (Status ran = RunSweep(group, sweep, notes, &result, progress); !ran.ok()) {
    // Left to the first process alone, so that the others do not compete for the same folder.
    if (group.first()) folder.RemoveIfEmpty();
    return ran;
  }

  Status written;
  if (group.first()) {
    const std::string csvPath = Utf8String(dir / "sweep.csv");
    const std::vector<std::string>& paths = sweep.dataPaths;
    StagedFile csv;
    StagedFile page;
    std::string error;
    // The page is opened only if the CSV could be, and only when a report is wanted.
    if (!csv.Open(csvPath, &error) ||
        (request.report && !page.Open(Utf8String(dir / "report.html"), &error))) {
      csv.Discard();
      written = Status::RunFailed(error);
    } else {
      csv.Append(SweepCsv(result.rows, paths));
      if (request.report) page.Append(SweepReportHtml(sweep, result.rows));
      // With two files, both are finished before either is renamed, so a failure to finish one
      // leaves both earlier files in place.
      const bool committed =
          request.report ? FinishAll({&csv, &page}, &error) && RenameAll({&csv, &page}, &error)
                         : csv.Commit(&error);
      if (!committed) {
        DiscardAll({&csv, &page});
        written = Status::RunFailed(error);
      }
    }
    if (written.ok()) {
      std::error_code ignored;
      // Reached only once the files are in place. The error code keeps a failed removal from
      // throwing, and the sweep still counts as done.
      std::filesystem::remove(Utf8Path(sweep.journalPath), ignored);
      // A page of an earlier sweep would be taken for this one's.
      if (!request.report) std::filesystem::remove(dir / "report.html", ignored);
      const std::uint64_t runCount = result.rows.size();
      // Resumed rows are in the result but took no time now, so the speed leaves them out: 120
      // rows with 20 resumed in 10 seconds print 10.0 runs/s.
      const std::uint64_t ranNow = runCount - result.resumed;
      const double seconds = result.seconds;
      const std::string on =
          group.size() == 1
              ? Counted(static_cast<std::uint64_t>(result.threads), "thread", "threads")
              : fmt::format("{} processes of {} threads in all", group.size(), result.threads);
      out << fmt::format(
          "  {:<15} {}: {} x {} on {}\n", "runs", runCount, Counted(paths.size(), "file", "files"),
          Counted(result.combinations, "combination of the inputs", "combinations of the inputs"),
          on);
      if (result.resumed > 0) {
        out << fmt::format("  {:<15} {} runs from {}, {} run now\n", "resumed", result.resumed,
                           sweep.journalPath, ranNow);
      }
      // A time of zero prints rates of 0 instead of dividing by it.
      out << fmt::format("  {:<15} {:.3f} s, {:.1f} runs/s, {:.0f} bars/s\n", "time", seconds,
                         seconds > 0 ? static_cast<double>(ranNow) / seconds : 0,
                         seconds > 0 ? result.barsRun / seconds : 0);
      out << fmt::format("  {:<15} {}\n\n", "table", csvPath);
      out << BestRowsTable(result.rows, paths);
    }
  }
  // Processes other than the first bring an untouched, successful status; a write error can come
  // only from the first.
  return ShareOutcome(group, written);
}

}  // namespace brindlemoxie::app

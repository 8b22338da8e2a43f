/*
 * Runs a walk-forward analysis across a process group and renders its result as two CSV files, a
 * JSON summary, an optional HTML page and printed tables. Every process joins in RunWalkForward;
 * the first alone then builds the texts, writes them through staged files, removes the journals
 * and prints. GivenColumns is the shared key to the grid: the tables, the page and the summary's
 * counts all use it to show just the inputs the grid lists, in one order. windows.csv differs and
 * holds all six inputs, so its columns do not change with the grid.
 */
#include "app/jobs/walkforward_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/base/platform.h"
#include "app/base/staged_file.h"
#include "app/base/text_format.h"
#include "app/jobs/made_folder.h"
#include "app/report/walkforward_page.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

// Ends in a comma, so a line's last value must be appended without this helper.
void NumberField(std::string& out, double value) {
  host::AppendNumber(out, value);
  out.push_back(',');
}

// For bar numbers, dates and counts, which go through AppendInt and not through the host's number
// text.
void IntField(std::string& out, std::int64_t value) {
  AppendInt(out, value);
  out.push_back(',');
}

// Nothing between the commas stands for a value that could not be worked out, which keeps it apart
// from a real 0.
void OptionalField(std::string& out, const std::optional<double>& value) {
  if (value) host::AppendNumber(out, *value);
  out.push_back(',');
}

// The statistics of `figures` as the last fields of a row.
void FiguresFields(std::string& out, const KeyFigures& figures) {
  // The order must follow the last columns of the windows.csv header, from oos_cagr to
  // oos_max_drawdown_daily.
  for (const std::optional<double>* value :
       {&figures.cagr, &figures.sharpe, &figures.sortino, &figures.calmar, &figures.maxDrawdown}) {
    OptionalField(out, *value);
  }
  // No comma after it: this closes the line, and the caller adds the line end.
  AppendInt(out, figures.longestDrawdown);
}

// A value's text in a table: infinities as "inf" rather than the host's spelling.
void ObjectiveField(std::string& out, double value) {
  // Only infinities are treated apart, and the sign is kept; every other value goes the usual way
  // through NumberField.
  if (std::isinf(value)) {
    out.append(value > 0 ? "inf," : "-inf,");
  } else {
    NumberField(out, value);
  }
}

// One input of the grid: its name, whether the grid has a list for it, and how to read it from a
// window's inputs or from the grid. The two readers are plain function pointers, so the lambdas
// that fill them cannot capture anything. All values pass as double, which lets one loop handle
// every input.
struct GridColumn {
  std::string_view name;
  bool given;
  double (*value)(const ResolvedInputs&);
  std::vector<double> (*list)(const SweepGrid&);
};

// Turns flags into 1 and 0, the same numbers that the LastTradeFilter reader gives, so that listed
// and chosen values can be compared.
std::vector<double> Flags(const std::vector<bool>& flags) {
  std::vector<double> values;
  for (const bool flag : flags) values.push_back(flag ? 1 : 0);
  return values;
}

// The inputs that the grid gives, in the order of the parameter list.
std::vector<GridColumn> GivenColumns(const SweepGrid& grid) {
  // The order here becomes the order of columns in the tables and of keys in the summary. An input
  // added to the grid needs its entry here, or it shows up in none of them.
  const GridColumn all[] = {
      {"RiskPercent", !grid.RiskPercent.empty(),
       [](const ResolvedInputs& in) { return in.RiskPercent; },
       [](const SweepGrid& g) { return g.RiskPercent; }},
      {"AtrLength", !grid.AtrLength.empty(), [](const ResolvedInputs& in) { return in.AtrLength; },
       [](const SweepGrid& g) { return g.AtrLength; }},
      {"EntryLength", !grid.EntryLength.empty(),
       [](const ResolvedInputs& in) { return in.EntryLength; },
       [](const SweepGrid& g) { return g.EntryLength; }},
      {"FailSafeLength", !grid.FailSafeLength.empty(),
       [](const ResolvedInputs& in) { return in.FailSafeLength; },
       [](const SweepGrid& g) { return g.FailSafeLength; }},
      {"ExitLength", !grid.ExitLength.empty(),
       [](const ResolvedInputs& in) { return in.ExitLength; },
       [](const SweepGrid& g) { return g.ExitLength; }},
      {"LastTradeFilter", !grid.LastTradeFilter.empty(),
       [](const ResolvedInputs& in) { return in.LastTradeFilter ? 1.0 : 0.0; },
       [](const SweepGrid& g) { return Flags(g.LastTradeFilter); }},
  };
  std::vector<GridColumn> given;
  // An empty list means the grid does not give that input, and its column is left out.
  for (const GridColumn& column : all) {
    if (column.given) given.push_back(column);
  }
  return given;
}

// Undoes the 1 or 0 that stands for the flag; all other inputs print as numbers.
std::string ValueText(std::string_view column, double value) {
  if (column == "LastTradeFilter") return value != 0 ? "true" : "false";
  return host::FormatNumber(value);
}

std::string WindowsTable(const WalkForwardResult& result, const SweepGrid& grid,
                         Objective objective) {
  // Taken once, for the header and the rows alike, so the input columns line up whatever the grid
  // gives.
  const std::vector<GridColumn> columns = GivenColumns(grid);
  std::string text = fmt::format("  {:>3} {:>10} {:>10} {:>10} {:>10}", "win", "train from",
                                 "test from", "test to", "test bars");
  // 15 places fit "LastTradeFilter", the longest of the names, exactly.
  for (const GridColumn& column : columns) text += fmt::format(" {:>15}", column.name);
  // The percentages below are one place narrower than these headings, as the "%" sign takes the
  // last: "oos ret" has 9, its value 8.
  text += fmt::format(" {:>20} {:>16} {:>16} {:>9} {:>8} {:>6} {:>7}\n", ObjectiveName(objective),
                      "in-sample profit", "oos profit", "oos ret", "oos dd", "trades", "sharpe");
  for (std::size_t k = 0; k < result.windows.size(); ++k) {
    const WalkForwardWindow& window = result.windows[k];
    // Windows are numbered from 1. testEnd is one past the last test bar, so a test from bar 500
    // to an end of 600 counts 100 bars.
    text +=
        fmt::format("  {:>3} {:>10} {:>10} {:>10} {:>10}", k + 1, IsoDate(window.trainFirstDate),
                    IsoDate(window.testFirstDate), IsoDate(window.testLastDate),
                    window.bounds.testEnd - window.bounds.testBegin);
    for (const GridColumn& column : columns) {
      text += fmt::format(" {:>15}", ValueText(column.name, column.value(window.inputs)));
    }
    // Kept as an optional because it may be missing, in which case the row shows "-".
    const std::optional<double>& sharpe = window.outOfSample.figures.sharpe;
    // The closing field is text or nothing. It marks a window whose best combination still had an
    // objective below 0 in training, so that the choice is not read as a good one.
    text += fmt::format(" {:>20.4f} {:>16.2f} {:>16.2f} {:>8.2f}% {:>7.2f}% {:>6} {:>7}{}\n",
                        window.objective, window.inSample.stats.netProfit,
                        window.outOfSample.netProfit, window.outOfSample.returnPercent,
                        window.outOfSample.maxDrawdownPercent, window.outOfSample.trades,
                        sharpe ? fmt::format("{:.2f}", *sharpe) : std::string("-"),
                        window.objective < 0 ? "  best in sample below 0" : "");
  }
  return text;
}

// Spells the windows as command options, with " --anchored" only when it is set, for the "runs"
// line of the printed summary.
std::string WindowsText(const WalkForwardRequest& request) {
  return fmt::format("--train {} --test {}{}", WindowLengthText(request.train),
                     WindowLengthText(request.test), request.anchored ? " --anchored" : "");
}

// The inputs that `grid` gives lists for, in the order of the parameter list, and the value
// of one of them in `inputs` (LastTradeFilter as 1 or 0).
std::vector<std::string_view> GridInputs(const SweepGrid& grid) {
  std::vector<std::string_view> names;
  // The names are views of string literals, so they stay good after the columns they were read
  // from are gone.
  for (const GridColumn& column : GivenColumns(grid)) names.push_back(column.name);
  return names;
}

double InputValue(const ResolvedInputs& inputs, std::string_view name) {
  // A grid with one value in every list, so that GivenColumns returns all six columns. The values
  // themselves are not used; only the names and readers matter.
  const SweepGrid all{{1}, {1}, {1}, {1}, {1}, {true}};
  for (const GridColumn& column : GivenColumns(all)) {
    if (column.name == name) return column.value(inputs);
  }
  // Reached only for a name that is not an input. Names from GridInputs are always found.
  return 0;
}

// Two decimals and no currency sign; used for the page, while the CSV and JSON keep the unrounded
// numbers.
std::string Money(double value) { return fmt::format("{:.2f}", value); }
// Expects a value already in percent, so the fractions among the key figures are multiplied by 100
// before they come here.
std::string Percent(double value) { return fmt::format("{:.2f}%", value); }

// Gathers everything the page shows: the details at the top, the curves, and one table row per
// window. `train` and `test` are shown as the caller wrote them. `bars` must be the bars that the
// result's indices count in, since dates and equity points are matched by bar.
WalkForwardPage DescribeWalkForward(const WalkForwardRequest& request, const std::string& train,
                                    const std::string& test, const WalkForwardResult& result,
                                    std::span<const BarRecord> bars) {
  WalkForwardPage page;
  page.title = std::filesystem::path(request.dataPath).filename().string();
  // Some figures may be missing and show "-". CAGR is a fraction, so 0.125 becomes "12.50%", while
  // returnPercent and maxDrawdownPercent are in percent already.
  page.details = {
      {"Windows", std::to_string(result.windows.size())},
      {"Training", train + (request.anchored ? ", anchored" : ", rolling")},
      {"Test", test},
      {"Objective", std::string(ObjectiveName(request.objective))},
      {"Combinations", std::to_string(request.grid.Combinations())},
      {"Capital", Money(result.initialCapital)},
      {"Out-of-sample profit",
       Money(result.netProfit) + " (" + Percent(result.returnPercent) + ")"},
      {"Out-of-sample drawdown", Percent(result.maxDrawdownPercent)},
      {"Walk-forward efficiency",
       result.efficiency ? fmt::format("{:.3f}", *result.efficiency) : std::string("-")},
      {"Profitable windows", fmt::format("{:.1f}%", result.profitableWindowsPercent)},
      {"Out-of-sample CAGR", result.figures.cagr ? Percent(*result.figures.cagr * 100) : "-"},
      {"Sharpe", result.figures.sharpe ? fmt::format("{:.2f}", *result.figures.sharpe) : "-"},
      {"Sortino", result.figures.sortino ? fmt::format("{:.2f}", *result.figures.sortino) : "-"},
      {"Calmar", result.figures.calmar ? fmt::format("{:.2f}", *result.figures.calmar) : "-"},
  };
  page.capital = result.initialCapital;
  // One date for each bar, in order, so that a point's bar number is also the index of its date.
  for (const BarRecord& bar : bars) page.dates.push_back(bar.date);
  for (const EquityPoint& point : result.equity) page.equity.push_back({point.bar, point.equity});
  const std::vector<std::string_view> inputs = GridInputs(request.grid);
  page.inputs.assign(inputs.begin(), inputs.end());
  // The header is built in three parts: six fixed columns, the given inputs, then twelve results.
  // Each row below is filled in the same three parts, and the two must be changed together.
  page.tableHeader = {"window", "train from", "train to", "test from", "test to", "test bars"};
  page.tableHeader.insert(page.tableHeader.end(), inputs.begin(), inputs.end());
  for (const char* name : {"in-sample objective", "in-sample profit", "oos profit", "oos return",
                           "oos drawdown", "oos trades", "oos CAGR", "oos Sharpe", "oos Sortino",
                           "oos Calmar", "oos daily drawdown", "oos longest drawdown"}) {
    page.tableHeader.emplace_back(name);
  }
  for (std::size_t k = 0; k < result.windows.size(); ++k) {
    const WalkForwardWindow& window = result.windows[k];
    // A reference into the vector, good until the next emplace_back on it, which comes only with
    // the next window. The same holds for `row`.
    WalkForwardPageWindow& drawn = page.windows.emplace_back();
    drawn.trainBegin = window.bounds.trainBegin;
    drawn.testBegin = window.bounds.testBegin;
    drawn.testEnd = window.bounds.testEnd;
    // The training curve belongs to its window, unlike the out-of-sample curve, which is a single
    // one for the whole walk.
    for (const EquityPoint& point : window.inSampleEquity) {
      drawn.inSample.push_back({point.bar, point.equity});
    }
    std::vector<std::string>& row = page.tableRows.emplace_back();
    row = {std::to_string(k + 1),
           IsoDate(window.trainFirstDate),
           IsoDate(window.trainLastDate),
           IsoDate(window.testFirstDate),
           IsoDate(window.testLastDate),
           std::to_string(window.bounds.testEnd - window.bounds.testBegin)};
    // Each value goes two ways: as a number for the drawing, where the flag is 1 or 0, and as text
    // for the table, where it is true or false.
    for (const std::string_view input : inputs) {
      const double value = InputValue(window.inputs, input);
      drawn.chosen.push_back(value);
      row.push_back(input == "LastTradeFilter" ? (value != 0 ? "true" : "false")
                                               : host::FormatNumber(value));
    }
    const OutOfSample& oos = window.outOfSample;
    // From here on the order follows the twelve result names pushed into the header above.
    row.push_back(fmt::format("{:.4f}", window.objective));
    row.push_back(Money(window.inSample.stats.netProfit));
    row.push_back(Money(oos.netProfit));
    row.push_back(Percent(oos.returnPercent));
    row.push_back(Percent(oos.maxDrawdownPercent));
    row.push_back(std::to_string(oos.trades));
    const KeyFigures& figures = oos.figures;
    auto ratio = [](const std::optional<double>& v) {
      return v ? fmt::format("{:.2f}", *v) : std::string("-");
    };
    row.push_back(figures.cagr ? Percent(*figures.cagr * 100) : "-");
    row.push_back(ratio(figures.sharpe));
    row.push_back(ratio(figures.sortino));
    row.push_back(ratio(figures.calmar));
    // This is the daily drawdown, a fraction and perhaps missing; the earlier drawdown cell comes
    // from maxDrawdownPercent, which is always there.
    row.push_back(figures.maxDrawdown ? Percent(*figures.maxDrawdown * 100) : "-");
    row.push_back(fmt::format("{} days", figures.longestDrawdown));
    // The same test that marks a row in the printed table.
    drawn.negative = window.objective < 0;
  }
  return page;
}

}  // namespace

std::string WindowsCsv(const WalkForwardResult& result) {
  // These names and the appends below go in step, 28 to a line. Dates are written as whole numbers
  // here, not in the ISO form of the tables.
  std::string out =
      "window,train_first_bar,train_first_date,train_last_date,test_first_bar,test_first_date,"
      "test_last_date,train_bars,test_bars,RiskPercent,AtrLength,EntryLength,FailSafeLength,"
      "ExitLength,LastTradeFilter,"
      "objective,in_sample_net_profit,oos_net_profit,oos_return_percent,oos_max_drawdown,"
      "oos_max_drawdown_percent,oos_trades,oos_cagr,oos_sharpe,oos_sortino,oos_calmar,"
      "oos_max_drawdown_daily,oos_longest_drawdown_days\n";
  for (std::size_t k = 0; k < result.windows.size(); ++k) {
    const WalkForwardWindow& window = result.windows[k];
    const WindowBounds& bounds = window.bounds;
    IntField(out, static_cast<std::int64_t>(k + 1));
    IntField(out, static_cast<std::int64_t>(bounds.trainBegin));
    IntField(out, window.trainFirstDate);
    IntField(out, window.trainLastDate);
    IntField(out, static_cast<std::int64_t>(bounds.testBegin));
    IntField(out, window.testFirstDate);
    IntField(out, window.testLastDate);
    // Training ends where the test begins, so no separate end is needed. Bounds of 0, 500 and 600
    // give 500 training bars and 100 test bars.
    IntField(out, static_cast<std::int64_t>(bounds.testBegin - bounds.trainBegin));
    IntField(out, static_cast<std::int64_t>(bounds.testEnd - bounds.testBegin));
    const ResolvedInputs& inputs = window.inputs;
    // All six are written, even those the grid does not list, so a line tells by itself which
    // inputs its window used.
    NumberField(out, inputs.RiskPercent);
    NumberField(out, inputs.AtrLength);
    NumberField(out, inputs.EntryLength);
    NumberField(out, inputs.FailSafeLength);
    NumberField(out, inputs.ExitLength);
    out.append(inputs.LastTradeFilter ? "true," : "false,");
    // Goes through ObjectiveField because an objective may be infinite.
    ObjectiveField(out, window.objective);
    NumberField(out, window.inSample.stats.netProfit);
    const OutOfSample& oos = window.outOfSample;
    NumberField(out, oos.netProfit);
    NumberField(out, oos.returnPercent);
    NumberField(out, oos.maxDrawdown);
    NumberField(out, oos.maxDrawdownPercent);
    IntField(out, oos.trades);
    // Writes the last six fields without a closing comma, so the line end follows directly.
    FiguresFields(out, oos.figures);
    out.push_back('\n');
  }
  return out;
}

std::string OutOfSampleEquityCsv(const WalkForwardResult& result) {
  std::string out = "bar,date,time,equity\n";
  // One line per point of the joined out-of-sample curve; an empty curve leaves just the header.
  for (const EquityPoint& point : result.equity) {
    IntField(out, static_cast<std::int64_t>(point.bar));
    IntField(out, point.date);
    AppendTime(out, point.time);
    out.push_back(',');
    host::AppendNumber(out, point.equity);
    out.push_back('\n');
  }
  return out;
}

std::string WalkForwardSummaryJson(const WalkForwardRequest& request,
                                   const WalkForwardResult& result) {
  using nlohmann::ordered_json;
  // ordered_json keeps keys in the order they are added, so the lines below also fix the layout of
  // the file.
  ordered_json doc;
  doc["data"] = request.dataPath;
  doc["train"] = WindowLengthText(request.train);
  doc["test"] = WindowLengthText(request.test);
  doc["anchored"] = request.anchored;
  doc["objective"] = ObjectiveName(request.objective);
  doc["combinations"] = request.grid.Combinations();
  doc["windows"] = result.windows.size();
  doc["initial_capital"] = result.initialCapital;
  doc["oos_net_profit"] = result.netProfit;
  doc["oos_return_percent"] = result.returnPercent;
  doc["oos_max_drawdown"] = result.maxDrawdown;
  doc["oos_max_drawdown_percent"] = result.maxDrawdownPercent;
  // A missing value becomes null, so the key is there in every summary. Both branches are wrapped
  // because the conditional needs one type.
  doc["walk_forward_efficiency"] =
      result.efficiency ? ordered_json(*result.efficiency) : ordered_json(nullptr);
  doc["profitable_windows_percent"] = result.profitableWindowsPercent;
  const KeyFigures& figures = result.figures;
  auto optional = [](const std::optional<double>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
  };
  // These are the daily statistics, with the two settings they depend on beside them, so the
  // numbers can be understood without the command line. cagr and max_drawdown_daily stay fractions
  // here.
  doc["oos_statistics"] = {{"days_per_year", request.setup.performance.daysPerYear},
                           {"risk_free", request.setup.performance.riskFree},
                           {"trading_days", result.days.size()},
                           {"cagr", optional(figures.cagr)},
                           {"sharpe", optional(figures.sharpe)},
                           {"sortino", optional(figures.sortino)},
                           {"calmar", optional(figures.calmar)},
                           {"max_drawdown_daily", optional(figures.maxDrawdown)},
                           {"longest_drawdown_days", figures.longestDrawdown}};
  // Made an object at once, so that a grid without lists gives {} and not null.
  ordered_json chosen = ordered_json::object();
  for (const GridColumn& column : GivenColumns(request.grid)) {
    // Each value in the order it first appears in the grid's list.
    std::vector<std::pair<double, std::int64_t>> counts;
    for (const double value : column.list(request.grid)) {
      // A value listed twice gets one entry. Otherwise both entries would match in the loop below
      // and a window would be counted twice.
      if (std::none_of(counts.begin(), counts.end(),
                       [value](const auto& entry) { return entry.first == value; })) {
        counts.emplace_back(value, 0);
      }
    }
    for (const WalkForwardWindow& window : result.windows) {
      const double value = column.value(window.inputs);
      for (auto& entry : counts) {
        // Values are compared exactly, without a tolerance. A list of 10, 20, 10 and windows that
        // chose 20, 20 and 10 give 10 with 1 window and 20 with 2.
        if (entry.first == value) ++entry.second;
      }
    }
    // Listed values that no window chose stay in with a count of 0, which shows how much of the
    // grid went unused.
    ordered_json list = ordered_json::array();
    for (const auto& [value, count] : counts) {
      list.push_back({{"value", column.name == "LastTradeFilter" ? ordered_json(value != 0)
                                                                 : ordered_json(value)},
                      {"windows", count}});
    }
    chosen[std::string(column.name)] = list;
  }
  doc["chosen"] = chosen;
  // Indented by two spaces, with a line end that dump does not add.
  return doc.dump(2) + "\n";
}

std::string WalkForwardReportHtml(const WalkForwardRequest& request, const std::string& train,
                                  const std::string& test, const WalkForwardResult& result,
                                  std::span<const BarRecord> bars) {
  // Describing and rendering are kept apart: the first step only collects values and texts, the
  // second makes the HTML of them.
  return BuildWalkForwardPage(DescribeWalkForward(request, train, test, result, bars));
}

// Writes the set in three passes: open and fill all, finish all, then rename all. No file takes
// its final name until every one has been finished, so an error in the first two passes leaves an
// earlier set as it was. The first failure stops the passes, and its message is the one returned.
Status WriteWalkForwardFiles(const WalkForwardRequest& request, const WalkForwardResult& result,
                             const std::string& reportHtml, const std::string& dir) {
  std::vector<std::pair<const char*, std::string>> texts = {
      {"windows.csv", WindowsCsv(result)},
      {"oos-equity.csv", OutOfSampleEquityCsv(result)},
      {"summary.json", WalkForwardSummaryJson(request, result)},
  };
  // An empty text means that no report was asked for, so no file is made for it.
  if (!reportHtml.empty()) texts.emplace_back("report.html", reportHtml);
  std::vector<StagedFile> files(texts.size());
  std::string error;
  bool written = true;
  for (std::size_t i = 0; written && i < texts.size(); ++i) {
    // `written` in the loop condition ends the pass at the first failure, before `error` could be
    // overwritten by another.
    written = files[i].Open(Utf8String(Utf8Path(dir) / texts[i].first), &error);
    if (written) files[i].Append(texts[i].second);
  }
  for (std::size_t i = 0; written && i < files.size(); ++i) written = files[i].Finish(&error);
  for (std::size_t i = 0; written && i < files.size(); ++i) written = files[i].Rename(&error);
  return written ? Status() : Status::RunFailed(error);
}

Status RunWalkForwardAndWrite(ProcessGroup& group, const WalkForwardCommandRequest& request,
                              std::ostream& out, std::ostream& notes,
                              const WalkForwardProgress& progress) {
  const std::filesystem::path dir = Utf8Path(request.outDir);
  // A copy, as the journals and the prepare step are set here while the request stays as it was
  // given.
  WalkForwardRequest analysis = request.analysis;
  analysis.inSampleJournal = Utf8String(dir / "walkforward.journal");
  analysis.choicesJournal = Utf8String(dir / "walkforward-choices.journal");
  MadeFolder folder;
  // The references are good because the analysis that calls this ends before `folder` and
  // `request` do.
  analysis.prepare = [&folder, &request] { return folder.Make(request.outDir); };
  WalkForwardOutcome outcome;
  // Every process runs this. On failure each returns its own status directly, and only the first
  // tidies up the folder, which goes only if it is empty.
  if (Status ran = RunWalkForward(group, analysis, notes, &outcome, progress); !ran.ok()) {
    if (group.first()) folder.RemoveIfEmpty();
    return ran;
  }
  // The other processes have nothing to write, but must still meet the first in ShareOutcome to
  // learn whether it could write. Every return after a successful analysis therefore goes through
  // that call.
  if (!group.first()) return ShareOutcome(group, Status());

  const WalkForwardResult& walk = outcome.result;
  // The page is built before any file is opened. It needs the bars of the outcome for its dates.
  const std::string page = request.report ? WalkForwardReportHtml(analysis, request.train,
                                                                  request.test, walk, outcome.bars)
                                          : std::string();
  if (Status written = WriteWalkForwardFiles(analysis, walk, page, request.outDir); !written.ok()) {
    return ShareOutcome(group, written);
  }
  // The journals go only after the results are in place, so a failed write does not cost the
  // finished runs. A journal that cannot be removed is ignored.
  std::error_code ignored;
  std::filesystem::remove(analysis.inSampleJournal, ignored);
  std::filesystem::remove(analysis.choicesJournal, ignored);

  const std::uint64_t combinations = analysis.grid.Combinations();
  const std::string on =
      group.size() == 1
          ? fmt::format("{} thread{}", outcome.threads, outcome.threads == 1 ? "" : "s")
          : fmt::format("{} processes of {} threads in all", group.size(), outcome.threads);
  out << fmt::format("  {:<15} {} windows ({}) x {} combination{} on {}\n", "runs",
                     walk.windows.size(), WindowsText(analysis), combinations,
                     combinations == 1 ? "" : "s", on);
  if (outcome.resumed > 0) {
    // `runs` counts the resumed ones too: 300 runs with 120 from the journals print 180 run now.
    out << fmt::format("  {:<15} {} runs from the journals in {}, {} run now\n", "resumed",
                       outcome.resumed, request.outDir, outcome.runs - outcome.resumed);
  }
  out << fmt::format("  {:<15} {:.3f} s\n", "time", outcome.seconds);
  out << fmt::format("  {:<15} {}\n\n", "windows", Utf8String(dir / "windows.csv"));
  out << WindowsTable(walk, analysis.grid, analysis.objective);
  // From here on come the figures of all the test windows taken together, in wider labels than the
  // lines above the table.
  out << fmt::format("\n  {:<24} {:.2f} ({:.2f}%), max drawdown {:.2f}%\n", "out of sample",
                     walk.netProfit, walk.returnPercent, walk.maxDrawdownPercent);
  out << fmt::format("  {:<24} {}\n", "walk-forward efficiency",
                     walk.efficiency ? fmt::format("{:.3f}", *walk.efficiency) : "-");
  out << fmt::format("  {:<24} {:.1f}%\n", "profitable windows", walk.profitableWindowsPercent);
  if (request.report) {
    out << fmt::format("  {:<24} {}\n", "report", Utf8String(dir / "report.html"));
  }
  return ShareOutcome(group, Status());
}

}  // namespace brindlemoxie::app

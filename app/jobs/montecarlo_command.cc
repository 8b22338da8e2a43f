/*
 * Resamples the recorded trades or days of a finished run into many random paths and reports how
 * the run compares with them. ReadRunResults loads the capital and one column of steps from the
 * run's folder, ComputeMonteCarlo turns them into texts held in memory, and WriteMonteCarloFiles
 * puts those texts beside the run's own files. RunMonteCarloAndWrite calls them in that order and
 * stops at the first failure. The method chosen in the settings decides which steps are read, so
 * reading and computing must be given the same one.
 */
#include "app/jobs/montecarlo_command.h"

#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "app/base/platform.h"
#include "app/base/staged_file.h"
#include "app/report/csv_reader.h"
#include "app/report/montecarlo_page.h"

namespace brindlemoxie::app {
namespace {

using nlohmann::ordered_json;

// The whole text must be consumed, so "1.5x", a leading space and a leading plus sign are refused.
// The decimal point is a dot whatever the locale.
bool ParseNumber(std::string_view text, double* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The column `name` of the CSV file at `path`, every row a number, or empty where `empty` is
// allowed to be nothing (it is then refused with `emptyWhy`).
bool ReadColumn(const std::filesystem::path& path, std::string_view name, std::string_view emptyWhy,
                std::vector<double>* values, std::string* error) {
  // Values are appended, so the caller passes an empty vector, and rows read before a failure
  // remain in it.
  CsvReader csv;
  std::size_t column = 0;
  if (!csv.Open(path, error) || !csv.Column(name, &column, error)) return false;
  std::vector<std::string> fields;
  while (true) {
    const CsvReader::Next next = csv.Read(&fields, error);
    if (next == CsvReader::Next::kBad) return false;
    // A file with a header and no rows succeeds with nothing added; ComputeMonteCarlo refuses the
    // empty steps later.
    if (next == CsvReader::Next::kEnd) return true;
    const std::string& field = fields[column];
    double value = 0;
    // Built before either check so that both messages name the row, as in "trades.csv:7: profit
    // "abc" is not a number".
    const std::string where = Utf8String(path) + ":" + std::to_string(csv.rowLine()) + ": ";
    if (field.empty()) {
      *error = where + std::string(name) + " is empty: " + std::string(emptyWhy);
      return false;
    }
    if (!ParseNumber(field, &value)) {
      *error = where + std::string(name) + " \"" + field + "\" is not a number";
      return false;
    }
    values->push_back(value);
  }
}

// The keys come out in the order listed, since ordered_json keeps insertion order.
ordered_json PercentilesJson(const Percentiles& p) {
  return {{"p5", p.p5}, {"p25", p.p25}, {"p50", p.p50}, {"p75", p.p75}, {"p95", p.p95}};
}

std::string_view MethodName(MonteCarloMethod method) {
  return method == MonteCarloMethod::kTrades ? "trades" : "days";
}

std::string Money(double value) { return fmt::format("{:.2f}", value); }
// Takes a fraction, not a percentage: 0.1234 gives "12.34%".
std::string Percent(double fraction) { return fmt::format("{:.2f}%", fraction * 100); }

// The number of steps the run recorded, which is the pool the paths draw from. It is not the
// number of paths.
std::size_t StepsOf(const RunResults& results, MonteCarloMethod method) {
  return method == MonteCarloMethod::kTrades ? results.tradeProfits.size()
                                             : results.dailyReturns.size();
}

std::string SummaryText(const std::string& runName, const MonteCarloSettings& settings,
                        const RunResults& results, const MonteCarloPath& own,
                        const MonteCarloSummary& summary) {
  std::string text;
  // The label is padded to 22 characters, as in the table rows below, so that the values line up
  // in one column.
  auto line = [&text](std::string_view label, const std::string& value) {
    text += fmt::format("  {:<22} {}\n", label, value);
  };
  line("run", runName);
  // With 1000 paths over 250 days this reads "1000 of 250 days, seed 7, blocks of 5 days"; the
  // part about blocks is left out for trades, where the block has no role.
  line("paths",
       fmt::format("{} of {} {}, seed {}{}", settings.paths, StepsOf(results, settings.method),
                   settings.method == MonteCarloMethod::kTrades ? "trades" : "days", settings.seed,
                   settings.method == MonteCarloMethod::kDays
                       ? fmt::format(", blocks of {} days", settings.block)
                       : std::string()));
  // The widths repeat those in `row`; change them together or the headings drift from their
  // columns.
  text += fmt::format("  {:<22} {:>16} {:>16} {:>16} {:>16} {:>16} {:>16}\n", "", "5%", "25%",
                      "50%", "75%", "95%", "the run");
  // The percentiles go through `format`, but the run's own value arrives as finished text, because
  // it may be a dash instead of a number.
  auto row = [&text](std::string_view label, const Percentiles& p, const std::string& itself,
                     auto format) {
    text += fmt::format("  {:<22} {:>16} {:>16} {:>16} {:>16} {:>16} {:>16}\n", label, format(p.p5),
                        format(p.p25), format(p.p50), format(p.p75), format(p.p95), itself);
  };
  row("final equity", summary.finalEquity, Money(own.finalEquity), Money);
  // Both drawdowns are optional, separately: without the summary's the row is dropped, and without
  // the run's own the row stays and shows "-".
  if (summary.maxDrawdown) {
    row("max drawdown", *summary.maxDrawdown,
        own.maxDrawdown ? Percent(*own.maxDrawdown) : std::string("-"), Percent);
  }
  // Percentiles are doubles even for a count of steps, so they are printed without decimals.
  row("longest drawdown", summary.longestDrawdown, std::to_string(own.longestDrawdown),
      [](double steps) { return fmt::format("{:.0f}", steps); });
  // The shares are fractions of the paths, so 0.125 is shown as "12.50%"; the third pair uses the
  // level from the settings.
  line("drawdown reaching",
       fmt::format("25%: {} of paths, 50%: {}, {}: {}", Percent(summary.reaching25),
                   Percent(summary.reaching50), Percent(settings.drawdownLevel),
                   Percent(summary.reachingLevel)));
  return text;
}

}  // namespace

// Fills `results` from summary.json and from the one CSV file the method needs; the other vector
// of steps is left untouched.
Status ReadRunResults(const std::string& dir, MonteCarloMethod method, RunResults* results) {
  const std::filesystem::path folder = Utf8Path(dir);
  const std::filesystem::path summaryPath = folder / "summary.json";
  std::ifstream in(summaryPath, std::ios::binary);
  if (!in) {
    return Status::BadData(Utf8String(summaryPath) + ": cannot be read; is " + dir +
                           " the output folder of a run or a portfolio?")
        .InFile(Utf8String(summaryPath));
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, malformed JSON gives a discarded value, which then ends in the
  // same message as a missing capital.
  const ordered_json summary = ordered_json::parse(text.str(), nullptr, false);
  const ordered_json* capital = nullptr;
  // The order of these tests matters: indexing a const JSON object by a key it lacks is not
  // allowed, so `contains` and `is_object` come first.
  if (!summary.is_discarded() && summary.contains("account") && summary["account"].is_object() &&
      summary["account"].contains("initial_capital")) {
    // Points into `summary`, which must stay alive until the number is read below.
    capital = &summary["account"]["initial_capital"];
  }
  if (capital == nullptr || !capital->is_number()) {
    return Status::BadData(Utf8String(summaryPath) + ": no account.initial_capital; is " + dir +
                           " the output folder of a run or a portfolio?")
        .InFile(Utf8String(summaryPath));
  }
  results->initialCapital = capital->get<double>();
  results->name = dir;
  // The folder name set above is the fallback. Where both keys hold text, "portfolio" wins because
  // it is tried last.
  for (const char* key : {"data", "portfolio"}) {
    if (summary.contains(key) && summary[key].is_string()) results->name = summary[key];
  }
  const bool trades = method == MonteCarloMethod::kTrades;
  // Trades are drawn by their profit in money, days by their return, so each method has its own
  // file and column.
  const std::filesystem::path path = folder / (trades ? "trades.csv" : "daily.csv");
  std::string error;
  const bool read =
      trades
          ? ReadColumn(path, "profit", "a trade without its profit", &results->tradeProfits, &error)
          : ReadColumn(path, "return",
                       "the equity before that day was 0, so the days cannot be compounded",
                       &results->dailyReturns, &error);
  if (!read) return Status::BadData(std::move(error)).InFile(Utf8String(path));
  return {};
}

namespace {

// The document beside the run's files; it names no folder, so that it is the same bytes
// wherever the run was written from.
std::string MonteCarloJson(const MonteCarloSettings& settings, const RunResults& results,
                           const MonteCarloPath& own, const MonteCarloSummary& summary) {
  ordered_json doc;
  doc["method"] = MethodName(settings.method);
  doc["paths"] = settings.paths;
  doc["seed"] = settings.seed;
  // The key is present only for days, so a reader of the document must not expect it for trades.
  if (settings.method == MonteCarloMethod::kDays) doc["block"] = settings.block;
  doc["initial_capital"] = results.initialCapital;
  doc["steps"] = StepsOf(results, settings.method);
  doc["final_equity"] = PercentilesJson(summary.finalEquity);
  // Without a drawdown the key stays and holds null, so the document keeps its shape.
  doc["max_drawdown"] =
      summary.maxDrawdown ? PercentilesJson(*summary.maxDrawdown) : ordered_json(nullptr);
  doc["longest_drawdown"] = PercentilesJson(summary.longestDrawdown);
  // The keys "0.25" and "0.5" are fixed levels; the chosen level is stored as a value, with its
  // share under "at_level".
  doc["drawdown_reaching"] = {{"0.25", summary.reaching25},
                              {"0.5", summary.reaching50},
                              {"level", settings.drawdownLevel},
                              {"at_level", summary.reachingLevel}};
  doc["run_itself"] = {
      {"final_equity", own.finalEquity},
      {"max_drawdown", own.maxDrawdown ? ordered_json(*own.maxDrawdown) : ordered_json(nullptr)},
      {"longest_drawdown", own.longestDrawdown}};
  // Bytes that are not valid UTF-8 are replaced instead of making `dump` throw.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

PageBands Bands(const Percentiles& p) { return {p.p5, p.p25, p.p50, p.p75, p.p95}; }

// Gathers what the page shows; the layout is left to BuildMonteCarloPage. The fan is made from the
// steps, the lists of final equities and drawdowns from the finished paths.
std::string MonteCarloHtml(const std::string& runName, const MonteCarloSettings& settings,
                           const RunResults& results, std::span<const double> steps,
                           std::span<const MonteCarloPath> paths, const MonteCarloPath& own,
                           const MonteCarloSummary& summary) {
  const bool trades = settings.method == MonteCarloMethod::kTrades;
  MonteCarloPage page;
  page.title = "Brindlemoxie Monte Carlo: " + runName;
  page.details = {
      {"Run", runName},
      {"Draws", trades ? fmt::format("{} closed trades, with replacement", steps.size())
                       : fmt::format("blocks of {} of {} trading days, with replacement",
                                     settings.block, steps.size())},
      {"Paths", std::to_string(settings.paths)},
      {"Seed", std::to_string(settings.seed)},
      {"Capital", Money(results.initialCapital)},
  };
  page.stepName = trades ? "trades" : "trading days";
  page.initialEquity = results.initialCapital;
  MonteCarloFan fan = FanOf(results.initialCapital, steps, settings);
  page.steps = std::move(fan.steps);
  // Bands are converted one by one into the page's own type, while the other parts of the fan are
  // moved because it is not needed afterwards.
  for (const Percentiles& bands : fan.bands) page.bands.push_back(Bands(bands));
  page.samples = std::move(fan.samples);
  page.own = std::move(fan.own);
  // Taken from the fan and not from the settings, so the page states the count the fan itself
  // reports.
  page.fanPaths = static_cast<std::size_t>(fan.paths);
  for (const MonteCarloPath& path : paths) {
    page.finals.push_back(path.finalEquity);
    // Paths without a drawdown are skipped, so this list can be shorter than `finals` and the two
    // must not be matched by index.
    if (path.maxDrawdown) page.drawdowns.push_back(*path.maxDrawdown);
  }
  page.finalBands = Bands(summary.finalEquity);
  if (summary.maxDrawdown) page.drawdownBands = Bands(*summary.maxDrawdown);
  page.ownFinal = own.finalEquity;
  page.ownDrawdown = own.maxDrawdown;
  // The rows follow those of SummaryText, so a figure added to one table has to be added to the
  // other as well.
  auto row = [&page](std::string name, const Percentiles& p, std::string itself, auto format) {
    page.tableRows.push_back({std::move(name), format(p.p5), format(p.p25), format(p.p50),
                              format(p.p75), format(p.p95), std::move(itself)});
  };
  row("Final equity", summary.finalEquity, Money(own.finalEquity), Money);
  if (summary.maxDrawdown) {
    row("Max drawdown", *summary.maxDrawdown,
        own.maxDrawdown ? Percent(*own.maxDrawdown) : std::string("-"), Percent);
  }
  // Uses the step name set above, giving "Longest drawdown, trades" or "Longest drawdown, trading
  // days".
  row("Longest drawdown, " + page.stepName, summary.longestDrawdown,
      std::to_string(own.longestDrawdown), [](double n) { return fmt::format("{:.0f}", n); });
  return BuildMonteCarloPage(page);
}

}  // namespace

// Touches no file: the results come back as texts in `files`, and a failure is returned before any
// of them is set.
Status ComputeMonteCarlo(const RunResults& results, const MonteCarloSettings& settings, bool page,
                         MonteCarloFiles* files) {
  const std::string& runName = results.name;
  // Refers to a vector inside `results`, so nothing is copied and `results` must outlive its use
  // here.
  const std::vector<double>& steps =
      settings.method == MonteCarloMethod::kTrades ? results.tradeProfits : results.dailyReturns;
  // Tested before the draws, since a run without steps gives the paths nothing to pick.
  if (steps.empty()) {
    return Status::BadData(
        runName + " has no " +
        (settings.method == MonteCarloMethod::kTrades ? "closed trades" : "trading days") +
        " to draw from");
  }
  const std::vector<MonteCarloPath> paths = RunMonteCarlo(results.initialCapital, steps, settings);
  // The run's own path takes the same steps and method as the random ones, which makes it
  // comparable with their percentiles.
  const MonteCarloPath own = OwnPath(results.initialCapital, steps, settings.method);
  const MonteCarloSummary summary = Summarise(paths, settings.drawdownLevel);
  files->csv = MonteCarloCsv(paths);
  files->json = MonteCarloJson(settings, results, own, summary);
  // An empty text means that no page was asked for; WriteMonteCarloFiles relies on this.
  files->html =
      page ? MonteCarloHtml(runName, settings, results, steps, paths, own, summary) : std::string();
  files->summary = SummaryText(runName, settings, results, own, summary);
  return {};
}

// Works in three passes: open and fill each text, finish them, then rename them. A file under its
// final name is thus replaced only after the whole set has been finished.
Status WriteMonteCarloFiles(const std::string& dir, const MonteCarloFiles& files) {
  const std::filesystem::path folder = Utf8Path(dir);
  // The pairs point at the texts in `files` instead of copying them.
  std::vector<std::pair<const char*, const std::string*>> texts = {
      {"montecarlo.csv", &files.csv}, {"montecarlo.json", &files.json}};
  if (!files.html.empty()) texts.emplace_back("montecarlo.html", &files.html);
  std::vector<StagedFile> staged(texts.size());
  std::string error;
  bool written = true;
  // Testing `written` first ends this loop and the later ones at the first failure, so `error`
  // keeps its reason.
  for (std::size_t i = 0; written && i < texts.size(); ++i) {
    written = staged[i].Open(Utf8String(folder / texts[i].first), &error);
    if (written) staged[i].Append(*texts[i].second);
  }
  for (std::size_t i = 0; written && i < staged.size(); ++i) written = staged[i].Finish(&error);
  for (std::size_t i = 0; written && i < staged.size(); ++i) written = staged[i].Rename(&error);
  if (!written) {
    for (StagedFile& file : staged) file.Discard();
    // Paths beside a summary of other paths would be taken for them.
    RemoveFile(Utf8String(folder / "montecarlo.csv"));
    return Status::RunFailed(error);
  }
  // A page from an earlier run would show other paths than the new CSV file, so it goes, but only
  // once the new files are in place.
  if (files.html.empty()) RemoveFile(Utf8String(folder / "montecarlo.html"));
  return {};
}

// The summary is printed after the files are written, so a failure returns its status with nothing
// sent to `out`.
Status RunMonteCarloAndWrite(const MonteCarloRequest& request, std::ostream& out) {
  RunResults results;
  if (Status read = ReadRunResults(request.runDir, request.settings.method, &results); !read.ok()) {
    return read;
  }
  MonteCarloFiles files;
  if (Status computed = ComputeMonteCarlo(results, request.settings, request.report, &files);
      !computed.ok()) {
    return computed;
  }
  if (Status written = WriteMonteCarloFiles(request.runDir, files); !written.ok()) return written;
  const std::filesystem::path folder = Utf8Path(request.runDir);
  out << files.summary;
  // The label has the same width as in SummaryText, so this line continues its column; only the
  // first file is given with its folder.
  out << fmt::format("  {:<22} {}\n", "outputs",
                     Utf8String(folder / "montecarlo.csv") + ", montecarlo.json" +
                         (request.report ? ", montecarlo.html" : ""));
  return {};
}

}  // namespace brindlemoxie::app

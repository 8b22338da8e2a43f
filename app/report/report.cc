/*
 * Turns a finished run into one self-contained HTML page and puts it on disk. DescribeRun words
 * the run's settings for the heading. BuildReport has ReadRunEvents turn the event texts into
 * JSON, then appends the head, the body, a data element and the scripts to one string, so the
 * order of its calls is the order of the page. WriteReport hands the complete string to
 * WriteWhole, which goes through a temporary file and a rename. A failure at any stage comes back
 * as false with its message in `error`.
 */
#include "app/report/report.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/base/platform.h"
#include "app/base/text_format.h"
#include "app/report/json_text.h"
#include "app/report/report_assets.h"
#include "app/report/report_data.h"
#include "app/report/run_events.h"
#include "app/run/run_files.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

// The page around the data. The script builds the charts and tables into these elements.
constexpr std::string_view kBody = R"(<header class="top">
<h1 id="title">{title}</h1>
<dl id="details"></dl>
</header>
<main>
<section class="card">
<div class="card-head"><h2>Price</h2><div class="legend" id="price-legend"></div></div>
<div class="chart-row">
<div class="chart" id="price-chart"></div>
<aside class="bar-info" id="bar-info"></aside>
</div>
</section>
<section class="card">
<div class="card-head"><h2>Equity and drawdown, whole run</h2><div class="legend" id="equity-legend"></div></div>
<div class="chart" id="equity-chart"></div>
</section>
<section class="card" id="underwater-card">
<div class="card-head"><h2>Under water: the daily equity below its peak</h2></div>
<div class="chart underwater" id="underwater-chart"></div>
</section>
<section class="card" id="months-card"><h2>Returns by month and year</h2><div class="table-scroll"><table id="months"></table></div></section>
<div class="columns">
<section class="card" id="stats-card"><h2>Statistics</h2><table id="stats"></table></section>
<section class="card" id="trades-card"><h2>Trades</h2><div class="table-scroll"><table id="trades"></table></div></section>
</div>
</main>
)";

// Nothing goes between the pieces, so a piece may end in the middle of a line or a word.
void AppendPieces(std::string& out, std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) out.append(piece);
}

// A figure of the statistics: JSON has no infinity, so one goes as the text JavaScript reads.
void AppendFigure(std::string& out, double value) {
  // NaN is tested first because it is not infinite either, and would otherwise reach AppendNumber
  // and break the JSON.
  if (std::isnan(value)) {
    out.append("null");
  } else if (std::isinf(value)) {
    out.append(value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
  } else {
    host::AppendNumber(out, value);
  }
}

// Writes the bars as columns, {"t":[...],"o":[...],"h":[...],"l":[...],"c":[...]}, so that each
// key stands once and index i is the same bar in all five arrays. No bars give five empty arrays.
void AppendBars(std::string& out, std::span<const BarRecord> bars) {
  const std::vector<std::int64_t> times = ChartTimes(bars);
  out.append("{\"t\":[");
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(std::to_string(times[i]));
  }
  const std::pair<std::string_view, double BarRecord::*> prices[] = {{"o", &BarRecord::open},
                                                                     {"h", &BarRecord::high},
                                                                     {"l", &BarRecord::low},
                                                                     {"c", &BarRecord::close}};
  for (const auto& [name, member] : prices) {
    // Closes the array before this one: the times on the first pass, the previous price after
    // that. The last array is therefore closed after the loop.
    out.append("],");
    AppendJsonKey(out, name);
    out.push_back('[');
    for (std::size_t i = 0; i < bars.size(); ++i) {
      if (i > 0) out.push_back(',');
      AppendJsonNumber(out, bars[i].*member);
    }
  }
  out.append("]}");
}

// Decimals that show every multiple of the price step.
int PricePrecision(double step) {
  // Tries the fewest decimals first: a step of 0.25 scales to 0.25, 2.5 and then 25, which is
  // whole, so the answer is 2. The tolerance is relative because most decimal steps are not exact
  // in binary, and because a fixed 1e-9 would take a step of 1e-10 for zero and return no
  // decimals. The step must be positive, or the tolerance is negative and the test fails.
  for (int decimals = 0; decimals < 10; ++decimals) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::abs(scaled - std::round(scaled)) <= 1e-9 * scaled) return decimals;
  }
  // A step that is not whole even at nine decimals gets ten, the upper limit.
  return 10;
}

void AppendOptional(std::string& out, const std::optional<double>& value) {
  if (value) {
    AppendFigure(out, *value);
  } else {
    out.append("null");
  }
}

void AppendStats(std::string& out, const RunStatistics& stats) {
  // The counts are cast to double so that one table can hold them beside the amounts; a double
  // holds whole numbers exactly up to 2^53.
  const std::pair<std::string_view, double> numbers[] = {
      {"initialCapital", stats.initialCapital},
      {"finalEquity", stats.finalEquity},
      {"netProfit", stats.netProfit},
      {"returnPercent", stats.returnPercent},
      {"maxDrawdown", stats.maxDrawdown},
      {"maxDrawdownPercent", stats.maxDrawdownPercent},
      {"trades", static_cast<double>(stats.trades)},
      {"winningTrades", static_cast<double>(stats.winningTrades)},
      {"losingTrades", static_cast<double>(stats.losingTrades)},
      {"grossProfit", stats.grossProfit},
      {"grossLoss", stats.grossLoss},
      {"ordersSent", static_cast<double>(stats.ordersSent)},
      {"ordersRejected", static_cast<double>(stats.ordersRejected)},
  };
  out.push_back('{');
  for (const auto& [name, value] : numbers) {
    // The last character tells whether this is the first member. It works because a figure ends in
    // a digit, a letter or a quote, not in a brace.
    if (out.back() != '{') out.push_back(',');
    AppendJsonKey(out, name);
    AppendFigure(out, value);
  }
  out.push_back(',');
  AppendJsonKey(out, "winRatePercent");
  AppendOptional(out, stats.winRatePercent);
  out.push_back(',');
  AppendJsonKey(out, "profitFactor");
  AppendOptional(out, stats.profitFactor);
  out.push_back(',');
  AppendJsonKey(out, "averageTrade");
  // The gross loss is subtracted, so it counts as a positive amount: a profit of 900 and a loss of
  // 300 over 4 trades give 150. Without trades the figure is null and the division is not reached.
  AppendOptional(out, stats.trades > 0
                          ? std::optional<double>((stats.grossProfit - stats.grossLoss) /
                                                  static_cast<double>(stats.trades))
                          : std::nullopt);
  out.push_back(',');
  AppendJsonKey(out, "rejectedByReason");
  // Each reason goes as a pair [reason, count] in an array, which keeps the order of this loop on
  // the page.
  JsonArray reasons;
  for (const auto& [reason, count] : stats.rejectedByReason) {
    std::string& element = reasons.Next();
    element.push_back('[');
    AppendJsonString(element, reason);
    element.append("," + std::to_string(count) + "]");
  }
  reasons.AppendTo(out);
  out.push_back('}');
}

}  // namespace

bool WriteWhole(const std::filesystem::path& file, std::string_view text, std::string* error) {
  // Reads errno at the moment it is called, so each caller must still have the failed call's errno
  // in place.
  const auto fail = [&](std::string_view what) {
    *error = Utf8String(file) + ": " + std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  // For report.html the name starts as ".report.html." in the same folder, which keeps the later
  // rename within one file system. CreateUniqueFile gets the string by pointer, and the rename and
  // the removals use what it holds afterwards.
  std::string temp =
      Utf8String(file.parent_path() / Utf8Path("." + Utf8String(file.filename()) + "."));
  const int fd = CreateUniqueFile(&temp);
  if (fd < 0) return fail("cannot create a temporary file");
  bool ok = true;
  std::size_t written = 0;
  // One call may write only part of the text, so the loop goes on from `written`. An interrupted
  // call is repeated, while a result of 0 counts as a failure and cannot keep the loop turning. An
  // empty text skips the loop and gives an empty file.
  while (ok && written < text.size()) {
    const long n = WriteToFile(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  if (!ok) {
    // Closing and removing can change errno, so the cause of the failure is kept aside and put
    // back for the message.
    const int saved = errno;
    CloseFile(fd);
    RemoveFile(temp);
    errno = saved;
    return fail("cannot write");
  }
  // Closing can report a write error that the system held back until now, so the file is renamed
  // only after this succeeds.
  if (CloseFile(fd) != 0) {
    const int saved = errno;
    RemoveFile(temp);
    errno = saved;
    return fail("cannot write");
  }
  // Until this call an earlier file of the same name stands untouched, and a failure here removes
  // only the temporary one.
  if (!RenameOver(temp, Utf8String(file))) {
    const int saved = errno;
    RemoveFile(temp);
    errno = saved;
    return fail("cannot rename the temporary file");
  }
  return true;
}

ReportFiles ReportFiles::In(const std::filesystem::path& folder) {
  const auto in = [&folder](std::string_view name) { return folder / Utf8Path(std::string(name)); };
  // The paths match the fields by position, so this order must follow the declaration of
  // ReportFiles: orders, trades, equity, commentary.
  return ReportFiles{in(OrderColumns::kFile), in(TradeColumns::kFile), in(EquityColumns::kFile),
                     in(CommentaryColumns::kFile)};
}

ReportInput DescribeRun(const RunReport& run) {
  const auto number = [](double value) { return host::FormatNumber(value); };
  const host::HostConfig& host = run.setup.host;
  const host::Instrument& instrument = host.instrument;
  const RunStatistics& stats = run.stats;
  const ResolvedInputs& inputs = run.inputs;

  ReportInput input;
  // A path that ends in a separator has an empty file name; the whole path then stands in the
  // title.
  const std::string dataName = Utf8String(Utf8Path(run.dataPath).filename());
  input.title = "Brindlemoxie: " + (dataName.empty() ? run.dataPath : dataName);
  // A minimum move of 25 at a scale of 0.01 gives a step of 0.25.
  input.priceStep = instrument.minMove * instrument.priceScale;
  input.stats = run.stats;

  std::string bars = std::to_string(stats.bars);
  // Without bars there are no dates to name, and the text is just "0".
  if (stats.bars > 0) bars += ", " + IsoDate(stats.firstDate) + " to " + IsoDate(stats.lastDate);

  std::string system = "RiskPercent " + number(inputs.RiskPercent);
  system += ", AtrLength " + number(inputs.AtrLength);
  system += ", EntryLength " + number(inputs.EntryLength);
  system += ", FailSafeLength " + number(inputs.FailSafeLength);
  system += ", ExitLength " + number(inputs.ExitLength);
  system += std::string(", LastTradeFilter ") + (inputs.LastTradeFilter ? "true" : "false");
  if (!run.inputsGiven) system += " (defaults)";

  std::string contract =
      run.setup.exchangeName.empty() ? std::string() : run.setup.exchangeName + ", ";
  contract += "price step " + number(input.priceStep);
  contract += ", contract unit " + std::to_string(instrument.contractUnit);
  contract += ", big point value " + number(instrument.bigPointValue);

  std::string account = "capital " + number(host.initialCapital);
  account += ", margin " + number(instrument.marginRatio * 100) + "%";
  account += ", commission " + number(instrument.commissionPerLot) + " per lot + " +
             number(instrument.commissionRate * 100) + "% of value";
  // Each of the two closing fees falls back to the ordinary one on its own. With 3 per lot
  // ordinarily, 0 per lot for closing the same day and no separate rate, the text gives 0 per lot
  // and the ordinary rate. When both come out equal to the ordinary fees, nothing is added.
  const double todayPerLot =
      instrument.closeTodayCommissionPerLot.value_or(instrument.commissionPerLot);
  const double todayRate = instrument.closeTodayCommissionRate.value_or(instrument.commissionRate);
  if (todayPerLot != instrument.commissionPerLot || todayRate != instrument.commissionRate) {
    account += ", closing the same trading day " + number(todayPerLot) + " per lot + " +
               number(todayRate * 100) + "% of value";
  }

  std::string fills = host.fill == host::FillMode::kCheckout ? "at bar checkout" : "immediate";
  fills += ", slippage " + std::to_string(host.slippageTicks) + " ticks";
  fills += std::string(", margin check ") + (host.marginCheck ? "on" : "off");
  // kWarmUpAuto is a marker and not a count of bars, so it is tested before the value is printed
  // as one.
  fills += host.warmUp == host::kWarmUpAuto
               ? std::string(", warm-up while the system reads before the first bar")
               : ", warm-up " + std::to_string(host.warmUp) + " bars";
  if (host.maxVolumeShare > 0) {
    fills += ", at most " + number(host.maxVolumeShare) + " of a bar's volume";
  }
  if (run.setup.chunk > 0) {
    fills += ", replayed " + std::to_string(run.setup.chunk) + " bars a call";
  }

  input.details = {{"Data", run.dataPath},   {"Bars", bars},       {"Inputs", system},
                   {"Instrument", contract}, {"Account", account}, {"Fills", fills}};
  return input;
}

bool BuildReport(const ReportInput& input, std::string* html, std::string* error) {
  RunEvents events;
  // The events come first for two reasons: the chart lines need events.firstCommented, and a
  // failure here leaves the caller's `html` as it was.
  if (!ReadRunEvents(input.files, input.texts, input.bars.size(), input.block, &events, error)) {
    return false;
  }
  // A step of zero, below zero, NaN or infinity becomes 0.01, which keeps the precondition of
  // PricePrecision.
  const double step =
      std::isfinite(input.priceStep) && input.priceStep > 0 ? input.priceStep : 0.01;

  std::string& out = *html;
  out.clear();
  out.append(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  AppendHtmlText(out, input.title);
  out.append("</title>\n<style>\n");
  AppendPieces(out, PageStyle());
  out.append("</style>\n</head>\n<body>\n");
  // The title is put between the two halves of the template, so a title that itself contains
  // "{title}" stays as it is. The placeholder must remain in kBody; the 7 below is its length.
  const std::size_t titleAt = kBody.find("{title}");
  out.append(kBody.substr(0, titleAt));
  AppendHtmlText(out, input.title);
  out.append(kBody.substr(titleAt + 7));

  // The browser does not run an element of this type, it only holds the text. One object stays
  // open from here to the brace before the closing tag, so every later member brings its own
  // leading comma.
  out.append("<script type=\"application/json\" id=\"report-data\">{");
  AppendJsonKey(out, "title");
  AppendJsonString(out, input.title);
  out.push_back(',');
  AppendJsonKey(out, "details");
  JsonArray details;
  for (const auto& [name, value] : input.details) {
    std::string& element = details.Next();
    element.push_back('[');
    AppendJsonString(element, name);
    element.push_back(',');
    AppendJsonString(element, value);
    element.push_back(']');
  }
  details.AppendTo(out);
  out.append(",\"priceStep\":");
  // The step after the fallback goes out, not the input's, so that it agrees with the precision
  // beside it.
  AppendJsonNumber(out, step);
  out.append(",\"pricePrecision\":" + std::to_string(PricePrecision(step)));
  out.append(",\"bars\":");
  AppendBars(out, input.bars);
  out.append(",\"lines\":");
  // Values before the first bar with commentary become null. A run without commentary has
  // firstCommented equal to the bar count, and so no lines.
  AppendChartLines(out, input.block, input.bars.size(), events.firstCommented);
  out.append(",\"orders\":");
  // The orders, trades, equity and commentary are already complete JSON values and go in without
  // escaping.
  out.append(events.orders);
  out.append(",\"trades\":");
  out.append(events.trades);
  out.append(",\"equity\":");
  out.append(events.equity);
  out.append(",\"commentary\":");
  out.append(events.commentary);
  out.append(",\"stats\":");
  AppendStats(out, input.stats);
  out.append(",\"figures\":");
  // After "null" the loop below has nothing to copy. Any other text is copied as JSON, so it must
  // be one valid value.
  if (input.figuresJson.empty()) out.append("null");
  // '<' stands only in strings, where its escape reads the same and no "</script" can end the
  // element early.
  for (const char c : input.figuresJson) {
    if (c == '<') {
      out.append("\\u003c");
    } else {
      out.push_back(c);
    }
  }
  out.append("}</script>\n<script>\n");
  // Inline scripts run in the order they stand. The library and the statistics script come before
  // the page's script, and all of them after the elements and the data.
  AppendPieces(out, ChartingLibrary());
  out.append("\n</script>\n<script>\n");
  AppendPieces(out, StatisticsScript());
  out.append("</script>\n<script>\n");
  AppendPieces(out, PageScript());
  out.append("</script>\n</body>\n</html>\n");
  return true;
}

bool WriteReport(const ReportInput& input, const std::filesystem::path& file, std::string* error) {
  std::string html;
  // The page is complete in memory before the disk is touched, so a failed read leaves an existing
  // report in place.
  return BuildReport(input, &html, error) && WriteWhole(file, html, error);
}

}  // namespace brindlemoxie::app

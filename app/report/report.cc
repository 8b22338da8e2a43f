#include "app/report/report.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/base/platform.h"
#include "app/base/text_format.h"
#include "app/report/csv_reader.h"
#include "app/report/json_text.h"
#include "app/report/report_assets.h"
#include "app/report/report_data.h"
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

void AppendPieces(std::string& out, std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) out.append(piece);
}

// A JSON array being built one element at a time.
class JsonArray {
 public:
  // The text to append the next element to.
  std::string& Next() {
    text_.push_back(text_.empty() ? '[' : ',');
    return text_;
  }
  void AppendTo(std::string& out) const {
    out.append(text_.empty() ? "[" : text_);
    out.push_back(']');
  }

 private:
  std::string text_;
};

void AppendKey(std::string& out, std::string_view key) {
  AppendJsonString(out, key);
  out.push_back(':');
}

// A figure of the statistics: JSON has no infinity, so one goes as the text JavaScript reads.
void AppendFigure(std::string& out, double value) {
  if (std::isnan(value)) {
    out.append("null");
  } else if (std::isinf(value)) {
    out.append(value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
  } else {
    host::AppendNumber(out, value);
  }
}

bool ParseInt(std::string_view text, std::int64_t* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseDouble(std::string_view text, double* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The columns `names` of `csv`, found by name.
bool FindColumns(const CsvReader& csv, std::span<const std::string_view> names,
                 std::vector<std::size_t>* indexes, std::string* error) {
  indexes->assign(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!csv.Column(names[i], &(*indexes)[i], error)) return false;
  }
  return true;
}

std::string BadField(const std::filesystem::path& path, const CsvReader& csv,
                     std::string_view column, std::string_view text) {
  return Utf8String(path) + ":" + std::to_string(csv.rowLine()) + ": " + std::string(column) +
         " \"" + std::string(text) + "\" is not valid";
}

struct Commentary {
  std::string json;
  std::size_t firstBar = 0;  // the first bar with a line; the bar count when there is none
};

// Commentary is most of a long run's page, and its lines repeat a few labels: each line goes as
// its bar's step from the line before, the index of its label (the text up to the first '=')
// and the rest of its text.
bool ReadCommentary(const std::filesystem::path& path, std::size_t barCount, Commentary* out,
                    std::string* error) {
  CsvReader csv;
  std::vector<std::size_t> at;
  constexpr std::string_view kColumns[] = {"bar", "text"};
  if (!csv.Open(path, error) || !FindColumns(csv, kColumns, &at, error)) return false;
  JsonArray steps, labelIndexes, values, labels;
  std::map<std::string, std::size_t, std::less<>> labelIndex;
  std::int64_t previousBar = 0;
  out->firstBar = barCount;
  std::vector<std::string> fields;
  while (true) {
    const CsvReader::Next next = csv.Read(&fields, error);
    if (next == CsvReader::Next::kBad) return false;
    if (next == CsvReader::Next::kEnd) break;
    std::int64_t bar = 0;
    if (!ParseInt(fields[at[0]], &bar) || bar < 0) {
      *error = BadField(path, csv, "bar", fields[at[0]]);
      return false;
    }
    if (static_cast<std::size_t>(bar) < out->firstBar)
      out->firstBar = static_cast<std::size_t>(bar);
    steps.Next().append(std::to_string(bar - previousBar));
    previousBar = bar;
    const std::string_view text = fields[at[1]];
    const std::size_t equals = text.find('=');
    const std::size_t split = equals == std::string_view::npos ? 0 : equals + 1;
    const std::string_view label = text.substr(0, split);
    auto found = labelIndex.find(label);
    if (found == labelIndex.end()) {
      found = labelIndex.emplace(std::string(label), labelIndex.size()).first;
      AppendJsonString(labels.Next(), label);
    }
    labelIndexes.Next().append(std::to_string(found->second));
    AppendJsonString(values.Next(), text.substr(split));
  }
  out->json.append("{\"labels\":");
  labels.AppendTo(out->json);
  out->json.append(",\"step\":");
  steps.AppendTo(out->json);
  out->json.append(",\"label\":");
  labelIndexes.AppendTo(out->json);
  out->json.append(",\"value\":");
  values.AppendTo(out->json);
  out->json.push_back('}');
  return true;
}

struct Orders {
  std::string json;
};

bool ReadOrders(const std::filesystem::path& path, const CQZBaseData* block, Orders* out,
                std::string* error) {
  CsvReader csv;
  std::vector<std::size_t> at;
  constexpr std::string_view kColumns[] = {"bar",    "op",          "lots",       "price",
                                           "status", "filled_lots", "fill_price", "reason"};
  enum { kBar, kOp, kLots, kPrice, kStatus, kFilledLots, kFillPrice, kReason };
  if (!csv.Open(path, error) || !FindColumns(csv, kColumns, &at, error)) return false;
  FillClassifier classifier(block == nullptr ? nullptr : FindBoolSeries(*block, kStopFlagKey));
  JsonArray bars, ops, lots, prices, filled, filledLots, fillPrices, reasons, kinds;
  std::vector<std::string> fields;
  while (true) {
    const CsvReader::Next next = csv.Read(&fields, error);
    if (next == CsvReader::Next::kBad) return false;
    if (next == CsvReader::Next::kEnd) break;
    const auto field = [&](int column) -> const std::string& {
      return fields[at[static_cast<std::size_t>(column)]];
    };
    std::int64_t bar = 0;
    if (!ParseInt(field(kBar), &bar) || bar < 0) {
      *error = BadField(path, csv, "bar", field(kBar));
      return false;
    }
    host::OrderOp op = host::OrderOp::kBuy;
    if (!ParseOrderOp(field(kOp), &op)) {
      *error = BadField(path, csv, "op", field(kOp));
      return false;
    }
    const bool isFilled = field(kStatus) == "filled";
    if (!isFilled && field(kStatus) != "rejected") {
      *error = BadField(path, csv, "status", field(kStatus));
      return false;
    }
    double lotsFilled = 0;
    if (isFilled && !ParseDouble(field(kFilledLots), &lotsFilled)) {
      *error = BadField(path, csv, "filled_lots", field(kFilledLots));
      return false;
    }
    const FillKind kind =
        classifier.Classify(op, isFilled, lotsFilled, static_cast<std::int32_t>(bar));
    bars.Next().append(std::to_string(bar));
    AppendJsonString(ops.Next(), field(kOp));
    AppendJsonField(lots.Next(), field(kLots));
    AppendJsonField(prices.Next(), field(kPrice));
    filled.Next().push_back(isFilled ? '1' : '0');
    AppendJsonField(filledLots.Next(), field(kFilledLots));
    AppendJsonField(fillPrices.Next(), field(kFillPrice));
    AppendJsonString(reasons.Next(), field(kReason));
    AppendJsonString(kinds.Next(), FillKindName(kind));
  }
  const std::pair<std::string_view, const JsonArray*> columns[] = {{"bar", &bars},
                                                                   {"op", &ops},
                                                                   {"lots", &lots},
                                                                   {"price", &prices},
                                                                   {"filled", &filled},
                                                                   {"filledLots", &filledLots},
                                                                   {"fillPrice", &fillPrices},
                                                                   {"reason", &reasons},
                                                                   {"kind", &kinds}};
  out->json.push_back('{');
  for (const auto& [name, column] : columns) {
    if (out->json.size() > 1) out->json.push_back(',');
    AppendKey(out->json, name);
    column->AppendTo(out->json);
  }
  out->json.push_back('}');
  return true;
}

struct Trades {
  std::string json;
};

// Every column of the file goes to the page under its own name; these are the ones it shows.
bool ReadTrades(const std::filesystem::path& path, Trades* out, std::string* error) {
  CsvReader csv;
  std::vector<std::size_t> at;
  constexpr std::string_view kColumns[] = {"side",        "entry_bar",  "entry_date",
                                           "exit_bar",    "exit_date",  "lots",
                                           "entry_price", "exit_price", "profit"};
  if (!csv.Open(path, error) || !FindColumns(csv, kColumns, &at, error)) return false;
  std::vector<JsonArray> columns(csv.header().size());
  std::vector<std::string> fields;
  while (true) {
    const CsvReader::Next next = csv.Read(&fields, error);
    if (next == CsvReader::Next::kBad) return false;
    if (next == CsvReader::Next::kEnd) break;
    for (std::size_t i = 0; i < fields.size(); ++i) AppendJsonField(columns[i].Next(), fields[i]);
  }
  out->json.push_back('{');
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out->json.push_back(',');
    AppendKey(out->json, csv.header()[i]);
    columns[i].AppendTo(out->json);
  }
  out->json.push_back('}');
  return true;
}

struct Equity {
  std::string json;
};

bool ReadEquity(const std::filesystem::path& path, Equity* out, std::string* error) {
  CsvReader csv;
  std::vector<std::size_t> at;
  constexpr std::string_view kColumns[] = {"bar", "date", "position", "equity"};
  if (!csv.Open(path, error) || !FindColumns(csv, kColumns, &at, error)) return false;
  JsonArray bars, positions, equities;
  std::vector<std::string> fields;
  while (true) {
    const CsvReader::Next next = csv.Read(&fields, error);
    if (next == CsvReader::Next::kBad) return false;
    if (next == CsvReader::Next::kEnd) break;
    std::int64_t bar = 0;
    std::int64_t date = 0;
    double position = 0;
    if (!ParseInt(fields[at[0]], &bar) || bar < 0) {
      *error = BadField(path, csv, "bar", fields[at[0]]);
      return false;
    }
    if (!ParseInt(fields[at[1]], &date)) {
      *error = BadField(path, csv, "date", fields[at[1]]);
      return false;
    }
    if (!ParseDouble(fields[at[2]], &position)) {
      *error = BadField(path, csv, "position", fields[at[2]]);
      return false;
    }
    bars.Next().append(std::to_string(bar));
    AppendJsonField(positions.Next(), fields[at[2]]);
    AppendJsonField(equities.Next(), fields[at[3]]);
  }
  out->json.append("{\"bar\":");
  bars.AppendTo(out->json);
  out->json.append(",\"position\":");
  positions.AppendTo(out->json);
  out->json.append(",\"equity\":");
  equities.AppendTo(out->json);
  out->json.push_back('}');
  return true;
}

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
    out.append("],");
    AppendKey(out, name);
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
  for (int decimals = 0; decimals < 10; ++decimals) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::abs(scaled - std::round(scaled)) <= 1e-9 * scaled) return decimals;
  }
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
    if (out.back() != '{') out.push_back(',');
    AppendKey(out, name);
    AppendFigure(out, value);
  }
  out.push_back(',');
  AppendKey(out, "winRatePercent");
  AppendOptional(out, stats.winRatePercent);
  out.push_back(',');
  AppendKey(out, "profitFactor");
  AppendOptional(out, stats.profitFactor);
  out.push_back(',');
  AppendKey(out, "averageTrade");
  AppendOptional(out, stats.trades > 0
                          ? std::optional<double>((stats.grossProfit - stats.grossLoss) /
                                                  static_cast<double>(stats.trades))
                          : std::nullopt);
  out.push_back(',');
  AppendKey(out, "rejectedByReason");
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
  const auto fail = [&](std::string_view what) {
    *error = Utf8String(file) + ": " + std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  std::string temp =
      Utf8String(file.parent_path() / Utf8Path("." + Utf8String(file.filename()) + "."));
  const int fd = CreateUniqueFile(&temp);
  if (fd < 0) return fail("cannot create a temporary file");
  bool ok = true;
  std::size_t written = 0;
  while (ok && written < text.size()) {
    const long n = WriteToFile(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  if (!ok) {
    const int saved = errno;
    CloseFile(fd);
    RemoveFile(temp);
    errno = saved;
    return fail("cannot write");
  }
  if (CloseFile(fd) != 0) {
    const int saved = errno;
    RemoveFile(temp);
    errno = saved;
    return fail("cannot write");
  }
  if (!RenameOver(temp, Utf8String(file))) {
    const int saved = errno;
    RemoveFile(temp);
    errno = saved;
    return fail("cannot rename the temporary file");
  }
  return true;
}

ReportFiles ReportFiles::In(const std::filesystem::path& folder) {
  return ReportFiles{folder / "orders.csv", folder / "trades.csv", folder / "equity.csv",
                     folder / "commentary.csv"};
}

ReportInput DescribeRun(const RunReport& run) {
  const auto number = [](double value) { return host::FormatNumber(value); };
  const host::HostConfig& host = run.setup.host;
  const host::InstrumentSpec& instrument = host.instrument;
  const RunStatistics& stats = run.stats;
  const ResolvedInputs& inputs = run.inputs;

  ReportInput input;
  const std::string dataName = Utf8String(Utf8Path(run.dataPath).filename());
  input.title = "Brindlemoxie: " + (dataName.empty() ? run.dataPath : dataName);
  input.priceStep = instrument.minMove * instrument.priceScale;
  input.stats = run.stats;

  std::string bars = std::to_string(stats.bars);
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

  std::string fills = host.fill == host::FillMode::kCheckout ? "at bar checkout" : "immediate";
  fills += ", slippage " + std::to_string(host.slippageTicks) + " ticks";
  fills += std::string(", margin check ") + (host.marginCheck ? "on" : "off");
  if (run.setup.chunk > 0) {
    fills += ", replayed " + std::to_string(run.setup.chunk) + " bars a call";
  }

  input.details = {{"Data", run.dataPath},   {"Bars", bars},       {"Inputs", system},
                   {"Instrument", contract}, {"Account", account}, {"Fills", fills}};
  return input;
}

bool BuildReport(const ReportInput& input, std::string* html, std::string* error) {
  Commentary commentary;
  Orders orders;
  Trades trades;
  Equity equity;
  if (!ReadCommentary(input.files.commentary, input.bars.size(), &commentary, error) ||
      !ReadOrders(input.files.orders, input.block, &orders, error) ||
      !ReadTrades(input.files.trades, &trades, error) ||
      !ReadEquity(input.files.equity, &equity, error)) {
    return false;
  }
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
  const std::size_t titleAt = kBody.find("{title}");
  out.append(kBody.substr(0, titleAt));
  AppendHtmlText(out, input.title);
  out.append(kBody.substr(titleAt + 7));

  out.append("<script type=\"application/json\" id=\"report-data\">{");
  AppendKey(out, "title");
  AppendJsonString(out, input.title);
  out.push_back(',');
  AppendKey(out, "details");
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
  AppendJsonNumber(out, step);
  out.append(",\"pricePrecision\":" + std::to_string(PricePrecision(step)));
  out.append(",\"bars\":");
  AppendBars(out, input.bars);
  out.append(",\"lines\":");
  AppendChartLines(out, input.block, input.bars.size(), commentary.firstBar);
  out.append(",\"orders\":");
  out.append(orders.json);
  out.append(",\"trades\":");
  out.append(trades.json);
  out.append(",\"equity\":");
  out.append(equity.json);
  out.append(",\"commentary\":");
  out.append(commentary.json);
  out.append(",\"stats\":");
  AppendStats(out, input.stats);
  out.append(",\"figures\":");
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
  return BuildReport(input, &html, error) && WriteWhole(file, html, error);
}

}  // namespace brindlemoxie::app

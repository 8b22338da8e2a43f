/*
 * Turns the run's four CSV texts into the JSON values that the page carries. ReadRunEvents opens
 * the texts one after another and passes each to its reader, which checks the columns it needs by
 * name and then goes through the rows once. The rows are gathered as parallel arrays, so index i
 * means the same row in each of them. Order rows also pass through one FillClassifier, so they
 * must stand in the order of the run. The first failure ends the work, and the caller's result is
 * filled only when all four texts have been read.
 */
#include "app/report/run_events.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/base/platform.h"
#include "app/report/csv_reader.h"
#include "app/report/json_text.h"
#include "app/run/run_files.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

// The whole text must be the number: an empty field, "12x", " 5" and "+5" fail, and so does a
// value outside 64 bits. The result does not depend on the locale.
bool ParseInt(std::string_view text, std::int64_t* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Has the same rule as ParseInt about the whole text, but also takes exponents and the words "inf"
// and "nan".
bool ParseDouble(std::string_view text, double* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The columns `names` of `csv`, found by name.
bool FindColumns(const CsvReader& csv, std::span<const std::string_view> names,
                 std::vector<std::size_t>* indexes, std::string* error) {
  // After success (*indexes)[i] is the place of names[i] in a row, so the columns can stand in any
  // order in the file.
  indexes->assign(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!csv.Column(names[i], &(*indexes)[i], error)) return false;
  }
  return true;
}

// Gives a message such as: orders.csv:12: op "Hold" is not valid. The line number comes from the
// reader, so this is called while the bad row is still the last one read.
std::string BadField(const std::string& path, const CsvReader& csv, std::string_view column,
                     std::string_view text) {
  return path + ":" + std::to_string(csv.rowLine()) + ": " + std::string(column) + " \"" +
         std::string(text) + "\" is not valid";
}

// One of the run's files for the readers: its text where the caller has it, else the file.
bool OpenRunFile(const std::filesystem::path& path, const std::string* text, CsvReader* csv,
                 std::string* error) {
  // The path goes along even when the text is in memory, as the name for error messages.
  if (text != nullptr) return csv->Parse(*text, Utf8String(path), error);
  return csv->Open(path, error);
}

struct Commentary {
  std::string json;
  std::size_t firstBar = 0;  // the first bar with a line; the bar count when there is none
};

// Commentary is most of a long run's page, and its lines repeat a few labels: each line goes as
// its bar's step from the line before, the index of its label (the text up to the first '=')
// and the rest of its text.
bool ReadCommentary(CsvReader& csv, const std::string& path, std::size_t barCount, Commentary* out,
                    std::string* error) {
  std::vector<std::size_t> at;
  using C = CommentaryColumns;
  const std::string_view kColumns[] = {C::kNames[C::kBar], C::kNames[C::kText]};
  if (!FindColumns(csv, kColumns, &at, error)) return false;
  JsonArray steps, labelIndexes, values, labels;
  // std::less<> lets the map be searched with a string_view, so a string is made only for a label
  // not seen before.
  std::map<std::string, std::size_t, std::less<>> labelIndex;
  std::int64_t previousBar = 0;
  // Starts at the bar count and only goes down, so a file without rows leaves it there.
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
    // Takes the lowest bar and not the first row's, so the result does not depend on the order of
    // the rows.
    if (static_cast<std::size_t>(bar) < out->firstBar)
      out->firstBar = static_cast<std::size_t>(bar);
    // Bars 5, 5 and 8 go out as 5, 0 and 3; the first step counts from bar 0. Adding the steps up
    // gives the bars back.
    steps.Next().append(std::to_string(bar - previousBar));
    previousBar = bar;
    const std::string_view text = fields[at[1]];
    const std::size_t equals = text.find('=');
    // "N=1.5" splits into the label "N=" and the value "1.5", and "A=b=c" into "A=" and "b=c". A
    // text without '=' has an empty label and is all value. Label and value joined always give the
    // text back.
    const std::size_t split = equals == std::string_view::npos ? 0 : equals + 1;
    const std::string_view label = text.substr(0, split);
    auto found = labelIndex.find(label);
    if (found == labelIndex.end()) {
      // The size is taken before the new entry goes in, so labels are numbered 0, 1, 2 in order of
      // first sight, the same as their places in the `labels` array.
      found = labelIndex.emplace(std::string(label), labelIndex.size()).first;
      AppendJsonString(labels.Next(), label);
    }
    labelIndexes.Next().append(std::to_string(found->second));
    AppendJsonString(values.Next(), text.substr(split));
  }
  // Two lines "N=1.5" and "N=1.6" on bars 5 and 6 become
  // {"labels":["N="],"step":[5,1],"label":[0,0],"value":["1.5","1.6"]}.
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

bool ReadOrders(CsvReader& csv, const std::string& path, const CQZBaseData* block, Orders* out,
                std::string* error) {
  std::vector<std::size_t> at;
  using C = OrderColumns;
  const std::string_view kColumns[] = {C::kNames[C::kBar],       C::kNames[C::kOp],
                                       C::kNames[C::kLots],      C::kNames[C::kPrice],
                                       C::kNames[C::kStatus],    C::kNames[C::kFilledLots],
                                       C::kNames[C::kFillPrice], C::kNames[C::kReason]};
  // These names index `at`, so they must keep the order of kColumns just above: at[kOp] is the
  // place of the op column in the file.
  enum { kBar, kOp, kLots, kPrice, kStatus, kFilledLots, kFillPrice, kReason };
  if (!FindColumns(csv, kColumns, &at, error)) return false;
  // Lives through the whole loop because the kind of a fill depends on the fills before it.
  // Without a block, or without the flag series in it, no close is told as a stop.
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
    // Only the two known words pass; any other status fails the whole read instead of counting as
    // a rejection.
    const bool isFilled = field(kStatus) == "filled";
    if (!isFilled && field(kStatus) != "rejected") {
      *error = BadField(path, csv, "status", field(kStatus));
      return false;
    }
    // The lots of a rejected order are not parsed, since Classify does not use them; they stay 0
    // here, while the field's own text still goes to the page.
    double lotsFilled = 0;
    if (isFilled && !ParseDouble(field(kFilledLots), &lotsFilled)) {
      *error = BadField(path, csv, "filled_lots", field(kFilledLots));
      return false;
    }
    const FillKind kind =
        classifier.Classify(op, isFilled, lotsFilled, static_cast<std::int32_t>(bar));
    // Each of the nine arrays gets exactly one element a row; leaving one out would shift that
    // column against the others.
    bars.Next().append(std::to_string(bar));
    AppendJsonString(ops.Next(), field(kOp));
    // The numbers go out from the file's own text and not from the parsed values, so parsing them
    // back and forth cannot change a digit.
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
    // A length of 1 means that only the brace is there, so `out->json` must be empty when the
    // function is called.
    if (out->json.size() > 1) out->json.push_back(',');
    AppendJsonKey(out->json, name);
    column->AppendTo(out->json);
  }
  out->json.push_back('}');
  return true;
}

struct Trades {
  std::string json;
};

// Every column of the file goes to the page under its own name; these are the ones it shows.
bool ReadTrades(CsvReader& csv, Trades* out, std::string* error) {
  // The places found are not used below; the search only makes sure that the columns the page
  // shows are present.
  std::vector<std::size_t> at;
  using C = TradeColumns;
  const std::string_view kColumns[] = {
      C::kNames[C::kSide],       C::kNames[C::kEntryBar],  C::kNames[C::kEntryDate],
      C::kNames[C::kExitBar],    C::kNames[C::kExitDate],  C::kNames[C::kLots],
      C::kNames[C::kEntryPrice], C::kNames[C::kExitPrice], C::kNames[C::kProfit]};
  if (!FindColumns(csv, kColumns, &at, error)) return false;
  // There is one array for each header cell, and fields are matched to them by position, so a row
  // may not have more fields than the header.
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
    AppendJsonKey(out->json, csv.header()[i]);
    columns[i].AppendTo(out->json);
  }
  out->json.push_back('}');
  return true;
}

struct Equity {
  std::string json;
};

bool ReadEquity(CsvReader& csv, const std::string& path, Equity* out, std::string* error) {
  std::vector<std::size_t> at;
  using C = EquityColumns;
  const std::string_view kColumns[] = {C::kNames[C::kBar], C::kNames[C::kDate],
                                       C::kNames[C::kPosition], C::kNames[C::kEquity]};
  if (!FindColumns(csv, kColumns, &at, error)) return false;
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
    // The date is checked but does not go to the page, which gets only bar, position and equity.
    if (!ParseInt(fields[at[1]], &date)) {
      *error = BadField(path, csv, "date", fields[at[1]]);
      return false;
    }
    // Parsed only as a check: the text of the field is what goes into the JSON.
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

}  // namespace

bool ReadRunEvents(const ReportFiles& files, const ReportTexts* texts, std::size_t barCount,
                   const CQZBaseData* block, RunEvents* out, std::string* error) {
  // The results are gathered in locals, so a failure in a later text leaves `out` unchanged.
  Commentary commentary;
  Orders orders;
  Trades trades;
  Equity equity;
  CsvReader commentaryCsv;
  CsvReader ordersCsv;
  CsvReader tradesCsv;
  CsvReader equityCsv;
  // Each text is opened just before it is read, and || stops at the first failure, so `error`
  // holds that failure's message. When `texts` is set, all four come from memory, even an empty
  // one, and the paths serve only as names. The bar count matters to the commentary alone, and the
  // block to the orders alone.
  if (!OpenRunFile(files.commentary, texts ? &texts->commentary : nullptr, &commentaryCsv, error) ||
      !ReadCommentary(commentaryCsv, Utf8String(files.commentary), barCount, &commentary, error) ||
      !OpenRunFile(files.orders, texts ? &texts->orders : nullptr, &ordersCsv, error) ||
      !ReadOrders(ordersCsv, Utf8String(files.orders), block, &orders, error) ||
      !OpenRunFile(files.trades, texts ? &texts->trades : nullptr, &tradesCsv, error) ||
      !ReadTrades(tradesCsv, &trades, error) ||
      !OpenRunFile(files.equity, texts ? &texts->equity : nullptr, &equityCsv, error) ||
      !ReadEquity(equityCsv, Utf8String(files.equity), &equity, error)) {
    return false;
  }
  out->orders = std::move(orders.json);
  out->trades = std::move(trades.json);
  out->equity = std::move(equity.json);
  out->commentary = std::move(commentary.json);
  out->firstCommented = commentary.firstBar;
  return true;
}

}  // namespace brindlemoxie::app

/*
 * Turns the events of a run into CSV rows and stages them, with the registry and the summary, as
 * six files that are put in place together at the end. Open must come first, as it opens the files
 * and writes their headers. Each event method then builds a row directly in its file's buffer and
 * calls Written once the row is whole; orders, trades and equity are also counted in the shared
 * accumulator. Commit finishes and renames the files, while Discard drops them when a step fails.
 */
#include "app/outputs.h"

#include <filesystem>
#include <system_error>

#include "app/text_format.h"

namespace brindlemoxie::app {
namespace {

// Each field helper leaves a comma behind, so calls can simply follow one another. A row that ends
// with such a field is closed by EndRow: "3," and "5," become "3,5" and a line end.
void Field(std::string& out, double value) {
  host::AppendNumber(out, value);
  out.push_back(',');
}

void Field(std::string& out, std::int64_t value) {
  AppendInt(out, value);
  out.push_back(',');
}

void TimeField(std::string& out, std::int32_t hhmmss) {
  AppendTime(out, hhmmss);
  out.push_back(',');
}

// Replaces the comma after the last field with the line end.
void EndRow(std::string& out) { out.back() = '\n'; }

}  // namespace

bool RunOutputs::Open(const std::string& folder, std::string* error) {
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  if (failed) {
    *error = "cannot create the folder " + folder + ": " + failed.message();
    return false;
  }
  const std::filesystem::path dir(folder);
  struct Output {
    StagedFile* file;
    const char* name;
    std::string_view header;
  };
  // The column order here must match the order in which the event methods and WriteRegistry append
  // their fields. The summary has an empty header because its JSON arrives whole.
  const Output outputs[] = {
      {&orders_, "orders.csv",
       "bar,date,time,op,lots,price,status,filled_lots,fill_price,reason\n"},
      {&trades_, "trades.csv",
       "side,entry_bar,entry_date,exit_bar,exit_date,lots,entry_price,exit_price,profit,"
       "commission\n"},
      {&equity_, "equity.csv", "bar,date,time,close,position,equity,used_margin\n"},
      {&commentary_, "commentary.csv", "bar,date,time,text\n"},
      {&registry_, "registry.csv", "key,kind,slot,length\n"},
      {&summary_, "summary.json", ""},
  };
  for (const Output& output : outputs) {
    if (!output.file->Open((dir / output.name).string(), error)) {
      // Drops the files opened so far. Discard goes through all six, so it also reaches those that
      // were not opened yet.
      Discard();
      return false;
    }
    output.file->Append(output.header);
  }
  return true;
}

void RunOutputs::OnOrder(const host::OrderRecord& order) {
  stats_->AddOrder(order);
  std::string& out = orders_.buffer();
  Field(out, std::int64_t{order.bar});
  Field(out, std::int64_t{order.date});
  TimeField(out, order.time);
  out.append(host::OrderOpName(order.op)).push_back(',');
  Field(out, order.lots);
  Field(out, order.price);
  out.append(order.filled ? "filled," : "rejected,");
  Field(out, order.filledLots);
  // A rejected order has no fill price. The comma is still written, so the row shows two in a row
  // and the reason stays in its column.
  if (order.filled) host::AppendNumber(out, order.fillPrice);
  out.push_back(',');
  AppendCsvField(out, order.reason);
  // EndRow would not do here: the row ends with the reason, and its last character would be
  // overwritten.
  out.push_back('\n');
  orders_.Written();
}

void RunOutputs::OnTrade(const host::TradeRecord& trade) {
  stats_->AddTrade(trade);
  std::string& out = trades_.buffer();
  out.append(trade.side > 0 ? "long," : "short,");
  Field(out, std::int64_t{trade.entryBar});
  Field(out, std::int64_t{trade.entryDate});
  Field(out, std::int64_t{trade.exitBar});
  Field(out, std::int64_t{trade.exitDate});
  Field(out, trade.lots);
  Field(out, trade.entryPrice);
  Field(out, trade.exitPrice);
  Field(out, trade.profit);
  Field(out, trade.commission);
  EndRow(out);
  trades_.Written();
}

void RunOutputs::OnCommentary(std::int32_t bar, std::string_view text) {
  // A bar has several lines, all with the same first three fields: written once per bar.
  if (!commentaryPrefixSet_ || commentaryPrefixBar_ != bar) {
    commentaryPrefix_.clear();
    Field(commentaryPrefix_, std::int64_t{bar});
    // The null test comes first, so size() is not called without bars. A bar number that is
    // negative or past the end takes its date and time from a default record instead of an element
    // outside the vector.
    const bool known =
        bars_ != nullptr && bar >= 0 && static_cast<std::size_t>(bar) < bars_->size();
    const BarRecord record = known ? (*bars_)[static_cast<std::size_t>(bar)] : BarRecord{};
    Field(commentaryPrefix_, std::int64_t{record.date});
    TimeField(commentaryPrefix_, record.time);
    // Remembers which bar the prefix belongs to. The separate flag marks that a prefix exists at
    // all, so no bar number has to stand for "none yet".
    commentaryPrefixBar_ = bar;
    commentaryPrefixSet_ = true;
  }
  std::string& out = commentary_.buffer();
  out.append(commentaryPrefix_);
  AppendCsvField(out, text);
  out.push_back('\n');
  commentary_.Written();
}

void RunOutputs::OnBarCheckout(const host::EquityRecord& equity) {
  stats_->AddEquity(equity);
  std::string& out = equity_.buffer();
  Field(out, std::int64_t{equity.bar});
  Field(out, std::int64_t{equity.date});
  TimeField(out, equity.time);
  Field(out, equity.close);
  Field(out, equity.position);
  Field(out, equity.equity);
  Field(out, equity.usedMargin);
  EndRow(out);
  equity_.Written();
}

void RunOutputs::WriteRegistry(const std::vector<RegistryRow>& rows) {
  for (const RegistryRow& row : rows) {
    std::string& out = registry_.buffer();
    AppendCsvField(out, row.key);
    out.push_back(',');
    out.append(row.kind).push_back(',');
    Field(out, std::int64_t{row.slot});
    Field(out, static_cast<std::int64_t>(row.length));
    EndRow(out);
    registry_.Written();
  }
}

void RunOutputs::WriteSummary(std::string_view json) { summary_.Append(json); }

// Works in two passes: every file is finished before the first is renamed. If summary.json, the
// last in the list, cannot be finished, orders.csv has not been renamed yet either.
bool RunOutputs::Commit(std::string* error) {
  StagedFile* files[] = {&orders_, &trades_, &equity_, &commentary_, &registry_, &summary_};
  for (StagedFile* file : files) {
    if (!file->Finish(error)) {
      Discard();
      return false;
    }
  }
  for (StagedFile* file : files) {
    if (!file->Rename(error)) {
      Discard();
      return false;
    }
  }
  return true;
}

// Also for callers whose run throws between Open and Commit.
void RunOutputs::Discard() {
  for (StagedFile* file : {&orders_, &trades_, &equity_, &commentary_, &registry_, &summary_}) {
    file->Discard();
  }
}

}  // namespace brindlemoxie::app

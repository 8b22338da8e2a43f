#include "app/run/summary.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "app/base/text_format.h"
#include "app/data/bar_import.h"

namespace brindlemoxie::app {
namespace {

using nlohmann::ordered_json;

ordered_json Optional(const std::optional<double>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

double BarsPerSecond(const RunReport& report) {
  return report.elapsedSeconds > 0 ? static_cast<double>(report.stats.bars) / report.elapsedSeconds
                                   : 0;
}

}  // namespace

std::string_view ClockName(host::ClockMode clock) {
  switch (clock) {
    case host::ClockMode::kWall:
      return "wall";
    case host::ClockMode::kBar:
      return "bar";
    case host::ClockMode::kFixed:
      break;
  }
  return "fixed";
}

void AddFigures(const RunStatistics& stats, nlohmann::ordered_json& doc) {
  doc["net_profit"] = stats.netProfit;
  doc["return_percent"] = stats.returnPercent;
  doc["max_drawdown"] = stats.maxDrawdown;
  doc["max_drawdown_percent"] = stats.maxDrawdownPercent;
  doc["trades"] = stats.trades;
  doc["winning_trades"] = stats.winningTrades;
  doc["losing_trades"] = stats.losingTrades;
  doc["win_rate_percent"] = Optional(stats.winRatePercent);
  doc["profit_factor"] = Optional(stats.profitFactor);
  doc["orders_sent"] = stats.ordersSent;
  doc["orders_rejected"] = stats.ordersRejected;
  doc["rejected_by_reason"] = RejectionsJson(stats);
  doc["final_equity"] = stats.finalEquity;
}

nlohmann::ordered_json RejectionsJson(const RunStatistics& stats) {
  ordered_json reasons = ordered_json::object();
  for (const auto& [reason, count] : stats.rejectedByReason) reasons[reason] = count;
  return reasons;
}

nlohmann::ordered_json OptionalJson(const std::optional<double>& value) { return Optional(value); }

std::string SummaryJson(const RunReport& report) {
  const RunStatistics& stats = report.stats;
  const host::HostConfig& host = report.setup.host;
  const host::Instrument& instrument = host.instrument;

  ordered_json doc;
  doc["data"] = report.dataPath;
  doc["inputs"] = {
      {"RiskPercent", report.inputs.RiskPercent},
      {"AtrLength", report.inputs.AtrLength},
      {"EntryLength", report.inputs.EntryLength},
      {"FailSafeLength", report.inputs.FailSafeLength},
      {"ExitLength", report.inputs.ExitLength},
      {"LastTradeFilter", report.inputs.LastTradeFilter},
      {"given", report.inputsGiven},
  };
  doc["instrument"] = {
      {"exchange", report.setup.exchangeName.empty() ? ordered_json(nullptr)
                                                     : ordered_json(report.setup.exchangeName)},
      {"min_move", instrument.minMove},
      {"price_scale", instrument.priceScale},
      {"contract_unit", instrument.contractUnit},
      {"big_point_value", instrument.bigPointValue},
      {"margin_ratio", instrument.marginRatio},
      {"commission_per_lot", instrument.commissionPerLot},
      {"commission_rate", instrument.commissionRate},
  };
  doc["account"] = {{"initial_capital", host.initialCapital}};
  // Only when set, so that summaries without limits read as they always have.
  if (host.maxUnitsPerChart > 0) doc["account"]["max_units_per_chart"] = host.maxUnitsPerChart;
  if (host.maxUnitsTotal > 0) doc["account"]["max_units_total"] = host.maxUnitsTotal;
  ordered_json clock = {{"mode", ClockName(host.clock)}};
  if (host.clock == host::ClockMode::kFixed) {
    clock["date"] = host.fixedDate;
    clock["time"] = host.fixedTime;
  }
  doc["host"] = {
      {"clock", clock},
      {"fill", host.fill == host::FillMode::kCheckout ? "checkout" : "immediate"},
      {"slippage_ticks", host.slippageTicks},
      {"margin_check", host.marginCheck},
      {"bar_type", host.barType},
      {"bar_type_inferred", report.setup.barTypeInferred()},
      {"chunk", report.setup.chunk},
  };
  doc["bars"] = stats.bars;
  doc["first_date"] = stats.firstDate;
  doc["last_date"] = stats.lastDate;
  AddFigures(stats, doc);
  doc["history_deficit"] = report.historyDeficit;
  doc["sha256"] = {
      {"orders", report.fingerprint.orders},
      {"trades", report.fingerprint.trades},
      {"orders_and_trades", report.fingerprint.both},
  };
  doc["elapsed_seconds"] = report.elapsedSeconds;
  doc["bars_per_second"] = BarsPerSecond(report);
  // Text the user typed may not be valid UTF-8; it is replaced rather than refused.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

void AppendSummaryLine(std::string& text, std::string_view label, std::string_view value) {
  text += fmt::format("  {:<15} {}\n", label, value);
}

void AppendFigureLines(std::string& text, const RunStatistics& stats) {
  AppendSummaryLine(text, "net profit",
                    fmt::format("{:.2f} ({:+.2f}%)", stats.netProfit, stats.returnPercent));
  AppendSummaryLine(text, "max drawdown",
                    fmt::format("{:.2f} ({:.2f}%)", stats.maxDrawdown, stats.maxDrawdownPercent));
  AppendSummaryLine(text, "profit factor",
                    stats.profitFactor ? fmt::format("{:.2f}", *stats.profitFactor)
                                       : std::string(stats.trades > 0 ? "no losses" : "-"));
  AppendSummaryLine(text, "orders",
                    fmt::format("{} sent, {} rejected", stats.ordersSent, stats.ordersRejected));
  AppendSummaryLine(text, "final equity", fmt::format("{:.2f}", stats.finalEquity));
}

std::string SummaryTable(const RunReport& report) {
  const RunStatistics& stats = report.stats;
  std::string text;
  auto line = [&text](std::string_view label, const std::string& value) {
    AppendSummaryLine(text, label, value);
  };
  line("data", report.dataPath);
  line("bars", fmt::format("{} from {} to {}, {} bars{}", stats.bars, IsoDate(stats.firstDate),
                           IsoDate(stats.lastDate), BarTypeName(report.setup.host.barType),
                           report.setup.barTypeInferred() ? " (inferred)" : ""));
  line("trades", stats.winRatePercent
                     ? fmt::format("{}, {:.1f}% won", stats.trades, *stats.winRatePercent)
                     : std::string("none"));
  AppendFigureLines(text, stats);
  line("time",
       fmt::format("{:.3f} s, {:.0f} bars/s", report.elapsedSeconds, BarsPerSecond(report)));
  line("outputs", report.outDir);
  line("orders sha256", report.fingerprint.orders);
  line("trades sha256", report.fingerprint.trades);
  line("both sha256", report.fingerprint.both);
  return text;
}

}  // namespace brindlemoxie::app

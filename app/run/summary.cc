/*
 * Turns the results of a finished run into text: JSON documents, a CSV of the trading days, and
 * aligned tables for reading. The figures arrive already computed, and the code here mostly picks,
 * orders and formats them, fetching just the daily returns and drawdowns itself. An absent value
 * becomes null in the JSON, an empty field in the CSV and usually "-" in the tables.
 * StatisticsJson feeds both SummaryJson and ReportFiguresJson, while AppendFigureLines and
 * AddFigures write the shorter set of figures into a table or document that the caller owns. The
 * functions share no state, and ordered_json keeps keys in the order they are assigned, so the
 * order of statements is the order of the output.
 */
#include "app/run/summary.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "app/base/text_format.h"
#include "app/data/bar_import.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

using nlohmann::ordered_json;

// An absent value keeps its key and reads null, so the set of keys does not depend on the run.
// Both arms name ordered_json because a double and a nullptr have no common type for the
// conditional.
ordered_json Optional(const std::optional<double>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

// 5000 bars in 0.25 s give 20000. An elapsed time of 0 gives 0 instead of dividing by it, which
// would yield infinity or NaN, and the JSON library writes those as null.
double BarsPerSecond(const RunReport& report) {
  return report.elapsedSeconds > 0 ? static_cast<double>(report.stats.bars) / report.elapsedSeconds
                                   : 0;
}

// Day 0 marks the absence of a day, such as a peak that is the initial capital or a recovery that
// never came, so it must not appear as a number.
ordered_json Day(std::int32_t day) { return day != 0 ? ordered_json(day) : ordered_json(nullptr); }

// `depth` is the key under which the depth is stored, so that the unit is visible in the output:
// "fraction" for a relative fall, "money" for an absolute one. Without an episode the whole entry
// is null, not an object of nulls.
ordered_json Episode(const std::optional<DrawdownEpisode>& episode, std::string_view depth) {
  if (!episode) return nullptr;
  ordered_json out;
  out[std::string(depth)] = episode->depth;
  out["peak"] = Day(episode->peakDay);
  out["trough"] = Day(episode->troughDay);
  out["recovery"] = Day(episode->recoveryDay);
  return out;
}

ordered_json Dated(const std::optional<DatedValue>& value) {
  if (!value) return nullptr;
  // A braced list whose elements are all pairs starting with a string becomes a JSON object; a
  // pair that broke this pattern would turn the result into an array.
  return {{"return", value->value}, {"day", value->day}};
}

// `name` is the key for the period number, "month" or "year". A period without a return keeps its
// row, with null as the return.
ordered_json Periods(const std::vector<PeriodReturn>& periods, std::string_view name) {
  // Made an array explicitly, so that no periods give [] and not the null of a default-constructed
  // value.
  ordered_json out = ordered_json::array();
  for (const PeriodReturn& period : periods) {
    out.push_back({{std::string(name), period.period}, {"return", Optional(period.value)}});
  }
  return out;
}

// Takes a fraction: 0.1234 gives "12.34%", or "12.3%" with one decimal. The percent fields of
// RunStatistics are already multiplied by 100 and must not pass through here.
std::string Percent(const std::optional<double>& fraction, int decimals = 2) {
  return fraction ? fmt::format("{:.{}f}%", *fraction * 100, decimals) : std::string("-");
}

std::string Ratio(const std::optional<double>& value) {
  return value ? fmt::format("{:.2f}", *value) : std::string("-");
}

std::string Money(const std::optional<double>& value) {
  return value ? fmt::format("{:.2f}", *value) : std::string("-");
}

// Meant for peaks, where 0 stands for the initial capital before the first day.
std::string DayText(std::int32_t day) { return day != 0 ? IsoDate(day) : "the start"; }

// The result is glued straight onto a printed depth, hence the leading space. It is empty where
// there is no fall to date, which also keeps a trough day of 0 away from IsoDate. A fall from the
// initial capital that lasts to the end reads " from the start to (trough), not recovered".
std::string EpisodeText(const std::optional<DrawdownEpisode>& episode) {
  if (!episode || episode->depth == 0) return "";
  return fmt::format(" from {} to {}, {}", DayText(episode->peakDay), IsoDate(episode->troughDay),
                     episode->recoveryDay != 0 ? "recovered " + IsoDate(episode->recoveryDay)
                                               : std::string("not recovered"));
}

}  // namespace

// Units differ between keys. The returns and "max_drawdown" are fractions, whereas
// "bar_max_drawdown_percent" is in percent, so a fall of a tenth reads 0.1 in one and 10 in the
// other. The options come first because the annualised figures mean little without them.
nlohmann::ordered_json StatisticsJson(const RunFigures& figures, const RunStatistics& stats,
                                      const PerformanceOptions& options) {
  const Performance& p = figures.performance;
  ordered_json doc;
  doc["days_per_year"] = options.daysPerYear;
  doc["risk_free"] = options.riskFree;
  doc["trading_days"] = p.days;
  doc["total_return"] = Optional(p.totalReturn);
  doc["cagr"] = Optional(p.cagr);
  doc["annual_volatility"] = Optional(p.annualVolatility);
  doc["sharpe"] = Optional(p.sharpe);
  doc["sortino"] = Optional(p.sortino);
  doc["calmar"] = Optional(p.calmar);
  doc["ulcer_index"] = Optional(p.ulcerIndex);
  doc["max_drawdown"] = Episode(p.maxDrawdown, "fraction");
  doc["max_drawdown_money"] = Episode(p.maxDrawdownMoney, "money");
  // Unlike the two episodes above, this is an object even when equity never fell; 0 days then says
  // so.
  doc["longest_drawdown"] = {{"days", p.longestDrawdown.days},
                             {"peak", Day(p.longestDrawdown.peakDay)},
                             {"end", Day(p.longestDrawdown.endDay)},
                             {"recovered", p.longestDrawdown.recovered}};
  // Taken from the bars' closes, so it can be deeper than the daily figures above. A null peak
  // with a trough means the fall began at the initial capital; both null mean that equity never
  // fell.
  doc["bar_max_drawdown"] = {{"money", stats.maxDrawdown},
                             {"peak", Day(stats.maxDrawdownPeakDate)},
                             {"trough", Day(stats.maxDrawdownTroughDate)}};
  doc["bar_max_drawdown_percent"] = {{"percent", stats.maxDrawdownPercent},
                                     {"peak", Day(stats.maxDrawdownPercentPeakDate)},
                                     {"trough", Day(stats.maxDrawdownPercentTroughDate)}};
  doc["best_day"] = Dated(p.bestDay);
  doc["worst_day"] = Dated(p.worstDay);
  doc["share_of_days_up"] = Optional(p.shareOfDaysUp);
  doc["exposure"] = Optional(figures.exposure);
  const TradeFigures& t = figures.trades;
  // "average_loss" keeps its negative sign, and the payoff ratio is already corrected for it: an
  // average win of 300 and an average loss of -200 give 1.5.
  doc["trades"] = {
      {"count", t.count},
      {"wins", t.wins},
      {"losses", t.losses},
      {"win_rate", Optional(t.winRate)},
      {"average", Optional(t.average)},
      {"average_win", Optional(t.averageWin)},
      {"average_loss", Optional(t.averageLoss)},
      {"payoff_ratio", Optional(t.payoffRatio)},
      {"largest_win", Optional(t.largestWin)},
      {"largest_loss", Optional(t.largestLoss)},
      {"most_wins_in_row", t.mostWinsInRow},
      {"most_losses_in_row", t.mostLossesInRow},
      {"average_bars_held", Optional(t.averageBarsHeld)},
      {"average_days_held", Optional(t.averageDaysHeld)},
      {"profit_factor", Optional(t.profitFactor)},
  };
  doc["costs"] = {{"commission", figures.commission}, {"slippage", figures.slippage}};
  doc["months"] = Periods(p.months, "month");
  doc["years"] = Periods(p.years, "year");
  return doc;
}

namespace {

// Any side that is not above 0 reads "short". ReportFiguresJson picks fields out of this object by
// key, so a key renamed here must be renamed there too.
ordered_json TradeJson(const TradeDetail& detail) {
  const host::TradeRecord& trade = detail.trade;
  return {{"side", trade.side > 0 ? "long" : "short"},
          {"entry_bar", trade.entryBar},
          {"exit_bar", trade.exitBar},
          {"lots", trade.lots},
          {"entry_price", trade.entryPrice},
          {"exit_price", trade.exitPrice},
          {"profit", trade.profit},
          {"reason", ExitReasonName(detail.reason)},
          {"bars", detail.barsHeld},
          {"days", detail.daysHeld},
          {"return", Optional(detail.returnOnEquity)},
          {"adverse", detail.adverse},
          {"favourable", detail.favourable}};
}

}  // namespace

// Returns one compact line of JSON, with the statistics, the daily drawdown series, the closed
// trades and the open position.
std::string ReportFiguresJson(const RunFigures& figures, const RunStatistics& stats,
                              const PerformanceOptions& options) {
  ordered_json doc;
  doc["statistics"] = StatisticsJson(figures, stats, options);
  ordered_json days = ordered_json::array();
  ordered_json drawdowns = ordered_json::array();
  // Indexed below by the position in dailyEquity, so it has to hold one entry for each day, in the
  // same order.
  const std::vector<std::optional<double>> falls =
      DailyDrawdowns(stats.initialCapital, figures.dailyEquity);
  for (std::size_t i = 0; i < figures.dailyEquity.size(); ++i) {
    days.push_back(figures.dailyEquity[i].day);
    drawdowns.push_back(Optional(falls[i]));
  }
  // Two parallel arrays: entry i of "drawdown" belongs to entry i of "day". A day without a
  // drawdown value holds null, so the arrays stay equally long.
  doc["daily"] = {{"day", days}, {"drawdown", drawdowns}};
  ordered_json trades = ordered_json::array();
  for (const TradeDetail& detail : figures.tradeList) {
    // Indexing this non-const object with a key it lacks inserts null instead of failing, so a
    // misspelt key below would silently lose its column.
    ordered_json row = TradeJson(detail);
    // The rest of the trade is in trades.csv, row for row.
    trades.push_back({{"reason", row["reason"]},
                      {"bars", row["bars"]},
                      {"days", row["days"]},
                      {"return", row["return"]},
                      {"adverse", row["adverse"]},
                      {"favourable", row["favourable"]}});
  }
  doc["tradeDetails"] = trades;
  // Written with all its fields, since the loop above covers just the closed trades.
  doc["open"] = figures.openPosition ? TradeJson(*figures.openPosition) : ordered_json(nullptr);
  // An indent of -1 puts everything on one line, and the false leaves non-ASCII text unescaped.
  // The last argument replaces invalid UTF-8, where the default handler would throw.
  return doc.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// One row for each day under a header; without days the header stands alone. The first figure of
// the series is measured against `initialEquity`.
std::string DailyCsv(double initialEquity, const std::vector<DayEquity>& days) {
  const std::vector<std::optional<double>> returns = DailyReturns(initialEquity, days);
  const std::vector<std::optional<double>> drawdowns = DailyDrawdowns(initialEquity, days);
  std::string out = "day,equity,return,drawdown\n";
  for (std::size_t i = 0; i < days.size(); ++i) {
    AppendInt(out, days[i].day);
    out.push_back(',');
    host::AppendNumber(out, days[i].equity);
    out.push_back(',');
    // An absent return leaves the field empty but its commas stay, as in "day,equity,,drawdown",
    // so the columns do not shift.
    if (returns[i]) host::AppendNumber(out, *returns[i]);
    out.push_back(',');
    if (drawdowns[i]) host::AppendNumber(out, *drawdowns[i]);
    out.push_back('\n');
  }
  return out;
}

// The long table, with one labelled line for each figure or pair of figures. Values from
// Performance are fractions and go through Percent, while those from RunStatistics are already in
// percent and are printed as they are.
std::string StatisticsTable(const RunFigures& figures, const RunStatistics& stats) {
  const Performance& p = figures.performance;
  const TradeFigures& t = figures.trades;
  std::string text;
  // The width of 22 fits the longest labels, such as "wins / losses in a row". A longer one would
  // not be cut but would push its value out of the column.
  auto line = [&text](std::string_view label, const std::string& value) {
    text += fmt::format("  {:<22} {}\n", label, value);
  };
  // front() and back() need a day to exist, so a count above 0 must go with a filled dailyEquity;
  // the conditional evaluates them in that case alone.
  line("trading days",
       p.days > 0 ? fmt::format("{}, {} to {}", p.days, IsoDate(figures.dailyEquity.front().day),
                                IsoDate(figures.dailyEquity.back().day))
                  : std::string("none"));
  line("total return", Percent(p.totalReturn));
  line("annual return (CAGR)", Percent(p.cagr));
  line("annual volatility", Percent(p.annualVolatility));
  line("Sharpe ratio", Ratio(p.sharpe));
  line("Sortino ratio", Ratio(p.sortino));
  line("Calmar ratio", Ratio(p.calmar));
  line("Ulcer index", Ratio(p.ulcerIndex));
  line("max drawdown (daily)", (p.maxDrawdown ? Percent(p.maxDrawdown->depth) : std::string("-")) +
                                   EpisodeText(p.maxDrawdown));
  line("max drawdown (money)",
       (p.maxDrawdownMoney ? Money(p.maxDrawdownMoney->depth) : std::string("-")) +
           EpisodeText(p.maxDrawdownMoney));
  // The two halves can describe different falls. If equity drops from 100 to 50 and later from
  // 1000 to 900, the money half shows 100.00 from the second fall and the percent half 50.00% from
  // the first. Each half therefore carries its own dates, left out when there was no fall.
  line("max drawdown (bars)",
       fmt::format("{:.2f}{}; {:.2f}%{}", stats.maxDrawdown,
                   stats.maxDrawdown > 0
                       ? fmt::format(" from {} to {}", DayText(stats.maxDrawdownPeakDate),
                                     IsoDate(stats.maxDrawdownTroughDate))
                       : std::string(),
                   stats.maxDrawdownPercent,
                   stats.maxDrawdownPercent > 0
                       ? fmt::format(" from {} to {}", DayText(stats.maxDrawdownPercentPeakDate),
                                     IsoDate(stats.maxDrawdownPercentTroughDate))
                       : std::string()));
  const LongestDrawdown& longest = p.longestDrawdown;
  // A length of 0 days means no drawdown, and the dates are then not printed.
  line("longest drawdown",
       longest.days == 0
           ? std::string("none")
           : fmt::format("{} trading days from {} to {}{}", longest.days, DayText(longest.peakDay),
                         IsoDate(longest.endDay), longest.recovered ? "" : " (not recovered)"));
  auto dated = [](const std::optional<DatedValue>& day) {
    return day ? fmt::format("{} on {}", Percent(day->value), IsoDate(day->day)) : "-";
  };
  line("best day", dated(p.bestDay));
  line("worst day", dated(p.worstDay));
  line("days up", Percent(p.shareOfDaysUp, 1));
  line("exposure", Percent(figures.exposure, 1));
  // Without trades this reads "0 (0 won, 0 lost), win rate -".
  line("trades", fmt::format("{} ({} won, {} lost), win rate {}", t.count, t.wins, t.losses,
                             Percent(t.winRate, 1)));
  line("average trade", Money(t.average));
  line("average win / loss", fmt::format("{} / {}, payoff ratio {}", Money(t.averageWin),
                                         Money(t.averageLoss), Ratio(t.payoffRatio)));
  line("largest win / loss", fmt::format("{} / {}", Money(t.largestWin), Money(t.largestLoss)));
  line("wins / losses in a row", fmt::format("{} / {}", t.mostWinsInRow, t.mostLossesInRow));
  // The check of averageBarsHeld stands for averageDaysHeld as well: the two must be set together,
  // because dereferencing an empty optional is undefined.
  line("average held", t.averageBarsHeld ? fmt::format("{:.1f} bars, {:.1f} trading days",
                                                       *t.averageBarsHeld, *t.averageDaysHeld)
                                         : std::string("-"));
  line("profit factor", Ratio(t.profitFactor));
  line("commissions / slippage",
       fmt::format("{:.2f} / {:.2f}", figures.commission, figures.slippage));
  return text;
}

// One row for each year, with twelve month cells and the year's return. Both lists must run in the
// same ascending order, since the months are walked once alongside the years. Empty when there are
// no years.
std::string MonthlyTable(const Performance& performance) {
  if (performance.years.empty()) return "";
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Seven characters, matching the "  {:<4} " that starts each row; the widths of 7 and 8 below
  // are likewise repeated in the rows, so change them in pairs.
  std::string text = "  year ";
  for (const std::string_view month : kMonths) text += fmt::format(" {:>7}", month);
  text += fmt::format(" {:>8}\n", "year");
  // Lives outside the loop over the years, so each year resumes at the month where the one before
  // stopped.
  std::size_t month = 0;
  for (const PeriodReturn& year : performance.years) {
    text += fmt::format("  {:<4} ", year.period);
    // Months the run does not cover stay blank, which sets them apart from a covered month without
    // a return, shown as "-".
    std::string cells[12];
    // A month's period is year x 100 + month: 202403 / 100 is 2024, and 202403 % 100 - 1 is cell
    // 2, March. A month whose year has no row would stop the walk there and leave the later rows
    // blank.
    for (;
         month < performance.months.size() && performance.months[month].period / 100 == year.period;
         ++month) {
      const PeriodReturn& item = performance.months[month];
      cells[item.period % 100 - 1] = Percent(item.value, 1);
    }
    for (const std::string& cell : cells) text += fmt::format(" {:>7}", cell);
    text += fmt::format(" {:>8}\n", Percent(year.value, 1));
  }
  return text;
}

// The switch has no default, so a compiler with switch warnings on points out a newly added mode.
// kFixed leaves through the break, which gives the function a return on every path.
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

// Assigns into the caller's document, replacing keys of the same name. "trades" is a count here
// and "max_drawdown" an amount of money, while StatisticsJson uses both names for objects; the two
// sets must not be merged at one level.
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

// Starts as an explicit object so that a run without rejections gives {} and not null. The reasons
// come out sorted, as the map holds them.
nlohmann::ordered_json RejectionsJson(const RunStatistics& stats) {
  ordered_json reasons = ordered_json::object();
  for (const auto& [reason, count] : stats.rejectedByReason) reasons[reason] = count;
  return reasons;
}

// Makes Optional usable from other files, which the unnamed namespace otherwise prevents.
nlohmann::ordered_json OptionalJson(const std::optional<double>& value) { return Optional(value); }

// Describes the run as a whole: what it was given, how the host was set up, and what came out.
// Indented by two spaces and ended with a newline.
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
  // The close-today commissions fall back to the ordinary ones when they are not set. With 2 per
  // lot and no close-today value, both keys read 2, so an unset value cannot be told from an equal
  // one.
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
      {"close_today_commission_per_lot",
       instrument.closeTodayCommissionPerLot.value_or(instrument.commissionPerLot)},
      {"close_today_commission_rate",
       instrument.closeTodayCommissionRate.value_or(instrument.commissionRate)},
  };
  doc["account"] = {{"initial_capital", host.initialCapital}};
  // Only when set, so that summaries without limits read as they always have.
  if (host.maxUnitsPerChart > 0) doc["account"]["max_units_per_chart"] = host.maxUnitsPerChart;
  if (host.maxUnitsTotal > 0) doc["account"]["max_units_total"] = host.maxUnitsTotal;
  // The date and time are added for the fixed clock alone; in the other modes the keys are absent,
  // not null.
  ordered_json clock = {{"mode", ClockName(host.clock)}};
  if (host.clock == host::ClockMode::kFixed) {
    clock["date"] = host.fixedDate;
    clock["time"] = host.fixedTime;
  }
  // Special settings are spelled out: the automatic warm-up reads "auto" instead of its marker
  // number, and a volume share that is not above 0 reads null. Any fill mode other than kCheckout
  // reads "immediate".
  doc["host"] = {
      {"clock", clock},
      {"fill", host.fill == host::FillMode::kCheckout ? "checkout" : "immediate"},
      {"slippage_ticks", host.slippageTicks},
      {"margin_check", host.marginCheck},
      {"warm_up",
       host.warmUp == host::kWarmUpAuto ? ordered_json("auto") : ordered_json(host.warmUp)},
      {"max_volume_share",
       host.maxVolumeShare > 0 ? ordered_json(host.maxVolumeShare) : ordered_json(nullptr)},
      {"bar_type", host.barType},
      {"bar_type_inferred", report.setup.barTypeInferred()},
      {"chunk", report.setup.chunk},
  };
  doc["bars"] = stats.bars;
  // Written as plain numbers, so a run without bars shows 0 here and not the null that Day would
  // give.
  doc["first_date"] = stats.firstDate;
  doc["last_date"] = stats.lastDate;
  AddFigures(stats, doc);
  // Nested under its own key, which keeps its "trades" and "max_drawdown" apart from those
  // AddFigures has just written.
  doc["statistics"] = StatisticsJson(report.figures, stats, report.setup.performance);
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

// Labels are padded to 15 characters, narrower than in StatisticsTable, so lines of the two tables
// do not align with each other.
void AppendSummaryLine(std::string& text, std::string_view label, std::string_view value) {
  text += fmt::format("  {:<15} {}\n", label, value);
}

// The percentages are already in percent. The + in the format shows the sign of a gain too: a
// profit of 1234.50 on a capital of 100000 reads "1234.50 (+1.23%)".
void AppendFigureLines(std::string& text, const RunStatistics& stats) {
  AppendSummaryLine(text, "net profit",
                    fmt::format("{:.2f} ({:+.2f}%)", stats.netProfit, stats.returnPercent));
  AppendSummaryLine(text, "max drawdown",
                    fmt::format("{:.2f} ({:.2f}%)", stats.maxDrawdown, stats.maxDrawdownPercent));
  // The factor is missing for two reasons, told apart by the trade count: "no losses" when there
  // were trades but nothing to divide by, "-" when there were no trades.
  AppendSummaryLine(text, "profit factor",
                    stats.profitFactor ? fmt::format("{:.2f}", *stats.profitFactor)
                                       : std::string(stats.trades > 0 ? "no losses" : "-"));
  AppendSummaryLine(text, "orders",
                    fmt::format("{} sent, {} rejected", stats.ordersSent, stats.ordersRejected));
  AppendSummaryLine(text, "final equity", fmt::format("{:.2f}", stats.finalEquity));
}

// The short table of a run. It shares its middle lines with other callers of AppendFigureLines and
// adds the daily ratios, the speed and the fingerprints around them.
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
  // The win rate is absent exactly when there are no trades, so it serves as the test for them: 40
  // trades with 22 won read "40, 55.0% won".
  line("trades", stats.winRatePercent
                     ? fmt::format("{}, {:.1f}% won", stats.trades, *stats.winRatePercent)
                     : std::string("none"));
  AppendFigureLines(text, stats);
  const Performance& daily = report.figures.performance;
  line("annual return", Percent(daily.cagr) + ", Sharpe " + Ratio(daily.sharpe) + ", Sortino " +
                            Ratio(daily.sortino));
  // The depth is a fraction of the daily peak, unlike the "max drawdown" line above, which comes
  // from the bars' closes; the two may differ.
  line("daily drawdown", (daily.maxDrawdown ? Percent(daily.maxDrawdown->depth) : "-") +
                             ", longest " + std::to_string(daily.longestDrawdown.days) +
                             " trading days");
  line("time",
       fmt::format("{:.3f} s, {:.0f} bars/s", report.elapsedSeconds, BarsPerSecond(report)));
  line("outputs", report.outDir);
  line("orders sha256", report.fingerprint.orders);
  line("trades sha256", report.fingerprint.trades);
  line("both sha256", report.fingerprint.both);
  return text;
}

}  // namespace brindlemoxie::app

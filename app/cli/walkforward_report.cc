/*
 * Turns the results of a walk-forward analysis into the contents of its report page. The work
 * happens in two steps: WalkForwardReport is called before the analysis and only captures what it
 * needs, and the function it returns is called later with the result and the bars. That function
 * has DescribeWalkForward lay out summary, curves and table, then passes the page to
 * BuildWalkForwardPage. The list of grid inputs fixes the column order throughout, so the header,
 * the rows and the chosen values agree.
 */
#include "app/cli/walkforward_report.h"

#include <fmt/format.h>

#include <filesystem>
#include <vector>

#include "app/base/text_format.h"
#include "app/report/walkforward_page.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

std::string Money(double value) { return fmt::format("{:.2f}", value); }
// The value is already in percent and is not scaled: 12.5 becomes "12.50%", while a fraction of
// 0.125 would wrongly read "0.13%" or "0.12%".
std::string Percent(double value) { return fmt::format("{:.2f}%", value); }

// Copies and formats without computing any statistics; the only figure derived here is the number
// of test bars in a window. The arguments are read and left unchanged.
WalkForwardPage DescribeWalkForward(const WalkForwardRequest& request, const std::string& train,
                                    const std::string& test, const WalkForwardResult& result,
                                    std::span<const BarRecord> bars) {
  WalkForwardPage page;
  page.title = std::filesystem::path(request.dataPath).filename().string();
  // The pairs are shown as label and text, so each number is formatted here. The efficiency is
  // optional, and a dash stands in when the result has none.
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
  };
  page.capital = result.initialCapital;
  // One date is added per bar, in order, so position k in page.dates belongs to bars[k].
  for (const BarRecord& bar : bars) page.dates.push_back(bar.date);
  for (const EquityPoint& point : result.equity) page.equity.push_back({point.bar, point.equity});
  // This one list supplies the page's input names, the middle columns of the header and, in the
  // loop below, the cells and the chosen values.
  const std::vector<std::string_view> inputs = GridInputs(request.grid);
  page.inputs.assign(inputs.begin(), inputs.end());
  // The header is six fixed columns, one per grid input, then six result columns; each row below
  // must push its cells in the same order. With two inputs, both come to 14.
  page.tableHeader = {"window", "train from", "train to", "test from", "test to", "test bars"};
  page.tableHeader.insert(page.tableHeader.end(), inputs.begin(), inputs.end());
  for (const char* name : {"in-sample objective", "in-sample profit", "oos profit", "oos return",
                           "oos drawdown", "oos trades"}) {
    page.tableHeader.emplace_back(name);
  }
  for (std::size_t k = 0; k < result.windows.size(); ++k) {
    const WalkForwardWindow& window = result.windows[k];
    // The reference stays valid for this pass because page.windows grows only at the top of the
    // loop; the same holds for row and page.tableRows.
    WalkForwardPageWindow& drawn = page.windows.emplace_back();
    drawn.trainBegin = window.bounds.trainBegin;
    drawn.testBegin = window.bounds.testBegin;
    drawn.testEnd = window.bounds.testEnd;
    for (const EquityPoint& point : window.inSampleEquity) {
      drawn.inSample.push_back({point.bar, point.equity});
    }
    std::vector<std::string>& row = page.tableRows.emplace_back();
    // Windows are numbered from 1 for the reader. The end bound is exclusive, so the difference is
    // the count of test bars: bounds 500 and 600 give 100.
    row = {std::to_string(k + 1),
           IsoDate(window.trainFirstDate),
           IsoDate(window.trainLastDate),
           IsoDate(window.testFirstDate),
           IsoDate(window.testLastDate),
           std::to_string(window.bounds.testEnd - window.bounds.testBegin)};
    // Each value is stored twice, as a number in drawn.chosen and as text in the table.
    // LastTradeFilter is a number here too, so its cell is turned back into a word: 0 gives
    // "false", anything else "true".
    for (const std::string_view input : inputs) {
      const double value = InputValue(window.inputs, input);
      drawn.chosen.push_back(value);
      row.push_back(input == "LastTradeFilter" ? (value != 0 ? "true" : "false")
                                               : host::FormatNumber(value));
    }
    const OutOfSample& oos = window.outOfSample;
    // The objective gets four decimals and no unit, since it may be a ratio as well as an amount
    // of money.
    row.push_back(fmt::format("{:.4f}", window.objective));
    row.push_back(Money(window.inSample.stats.netProfit));
    row.push_back(Money(oos.netProfit));
    row.push_back(Percent(oos.returnPercent));
    row.push_back(Percent(oos.maxDrawdownPercent));
    row.push_back(std::to_string(oos.trades));
  }
  return page;
}

}  // namespace

// The return type is taken from the request's own member, so a change to that member's signature
// needs no edit to this declaration.
decltype(WalkForwardRequest::report) WalkForwardReport(const WalkForwardRequest& request,
                                                       const std::string& train,
                                                       const std::string& test) {
  // The request is held by reference and is read only when the function runs, so fields set after
  // this call are seen. The two texts are copied, so the caller's strings need not live on.
  return [&request, train, test](const WalkForwardResult& result, std::span<const BarRecord> bars) {
    return BuildWalkForwardPage(DescribeWalkForward(request, train, test, result, bars));
  };
}

}  // namespace brindlemoxie::app

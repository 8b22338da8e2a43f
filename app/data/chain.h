// A chain: one product's contracts made into one chart that follows the active contract from
// one delivery month to the next.
//
// The active contract is decided at each trading day's close with that day's data only, and
// the chart shows the new one from the next trading day on. The chart's prices are the
// contracts' own, or back-adjusted by the difference or the ratio of the two closes at each
// roll; every chart bar keeps its contract and its adjustment, so that a chart price can always
// be taken back to the contract's own price: minus the shift, or divided by the factor.
#ifndef BRINDLEMOXIE_APP_DATA_CHAIN_H_
#define BRINDLEMOXIE_APP_DATA_CHAIN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/qz_base_data.h"

namespace brindlemoxie::app {

enum class RollRule { kOpenInterest, kVolume, kDaysBeforeExpiry };
enum class Adjustment { kDifference, kRatio, kNone };

// The names the chain file gives them.
std::string_view RollRuleName(RollRule rule);
std::string_view AdjustmentName(Adjustment adjustment);
bool ParseRollRule(std::string_view text, RollRule* rule);
bool ParseAdjustment(std::string_view text, Adjustment* adjustment);

struct ChainRules {
  RollRule roll = RollRule::kOpenInterest;
  std::int32_t confirm = 1;  // trading days in a row a candidate must lead (open interest, volume)
  std::int32_t days = 5;     // trading days before expiry (days-before-expiry)
  Adjustment adjust = Adjustment::kDifference;
  // Where the contracts and the adjustment were named ("chain.toml:7: "), for the messages
  // about them; empty where no file names them.
  std::string contractsWhere;
  std::string adjustWhere;
};

// One contract's bars as read, with what messages need to name them.
struct ContractBars {
  std::string name;                    // "rb2405"
  std::string source;                  // the file it was read from
  std::vector<BarRecord> bars;         // rising stamps
  std::int64_t headerLine = 1;         // the line of the source's header
  std::optional<std::int32_t> expiry;  // YYYYMMDD, when the chain file gives one
};

// The chart's bars from `firstBar` on (to the next segment's first) are `contract`'s, at
// chart price = own price + adjustment (difference), own price * adjustment (ratio), or own
// price (none, adjustment 0).
struct ChainSegment {
  std::size_t firstBar = 0;
  std::size_t contract = 0;  // index into Chain::contracts
  double adjustment = 0;
};

// A roll at the close of `day`: the chart moves from `from` to `to` on the next trading day.
struct ChainRoll {
  std::int32_t day = 0;  // trading day YYYYMMDD
  std::size_t from = 0;  // indices into Chain::contracts
  std::size_t to = 0;
  double fromClose = 0;  // each contract's own close that day
  double toClose = 0;
  double adjustment = 0;    // to_close - from_close, to_close / from_close, or 0 (none)
  std::size_t lastBar = 0;  // the chart's last bar of the day, `from`'s
};

struct ChainContract {
  std::string name;
  std::string source;
  std::int32_t firstDay = 0;  // trading days of its first and last bars
  std::int32_t lastDay = 0;
  // Its expiry: the date the chain file gives, else its last bar's trading day where that
  // lies before the data's last day; 0 for a contract still trading at the end.
  std::int32_t expiry = 0;
  bool expiryGiven = false;
};

struct Chain {
  std::vector<ChainContract> contracts;  // by expiry, then name
  std::vector<BarRecord> bars;           // the chart's, in chart prices
  std::vector<BarRecord> own;            // the same bars in their contract's own prices
  // The trading day of each chart bar where a night session moves some to the next date;
  // empty where every bar's trading day is its date.
  std::vector<std::int32_t> tradingDays;
  std::vector<ChainSegment> segments;  // the first from bar 0, rising
  std::vector<ChainRoll> rolls;        // in day order; roll k ends segment k
  Adjustment adjust = Adjustment::kDifference;

  // The segment that chart bar `bar` belongs to. REQUIRES: bar < bars.size().
  const ChainSegment& SegmentOf(std::size_t bar) const;
};

// The trading days of the bars: their dates, or with `nightStart` (minutes after midnight,
// -1 for none) as the exchange counts them over the stamps of every contract together.
struct ChainCalendarRule {
  std::int32_t nightStart = -1;
};

// Builds the chain of `contracts` (in any order) under `rules`. On failure returns false with a
// message that names the contract file's line or, after `rules.adjustWhere`, the adjustment.
bool BuildChain(std::vector<ContractBars> contracts, const ChainRules& rules,
                const ChainCalendarRule& calendar, Chain* out, std::string* error);

// The product code of a contract name: its letters before the first digit ("rb" of "rb2405",
// lower case); empty for a name without digits, which says nothing of its product.
std::string ProductOf(std::string_view contract);

// bars.csv: date,time,open,high,low,close,volume,open_interest,contract,adjustment.
void AppendChainBarsCsv(std::string& out, const Chain& chain);
// rolls.csv: day,from,to,from_close,to_close,adjustment.
void AppendChainRollsCsv(std::string& out, const Chain& chain);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_CHAIN_H_

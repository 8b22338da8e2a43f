/*
 * Turns separate contracts' bars into one continuous chart. BuildChain checks the contracts,
 * groups their bars into trading days, orders them by expiry and walks a shared calendar, noting
 * which contract supplies each day and where the chart rolls. Only then does it copy the bars and
 * work out price adjustments, from the last segment back to the first. Bars are referred to by
 * index until that copy, so the contracts' bars and day lists must stay unchanged during the walk.
 * The CSV writers read the finished chain and depend on its segments being in chart order.
 */
#include "app/data/chain.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <utility>

#include "app/base/platform.h"
#include "app/base/side_by_side.h"
#include "app/base/text_format.h"
#include "app/data/calendar.h"
#include "app/data/trading_day.h"
#include "hostlib/host.h"

namespace brindlemoxie::app {
namespace {

// Parsing and naming both read this table, so a rule added here gets the same spelling in files
// and in messages.
constexpr std::pair<std::string_view, RollRule> kRollRules[] = {
    {"open-interest", RollRule::kOpenInterest},
    {"volume", RollRule::kVolume},
    {"days-before-expiry", RollRule::kDaysBeforeExpiry}};
constexpr std::pair<std::string_view, Adjustment> kAdjustments[] = {
    {"difference", Adjustment::kDifference},
    {"ratio", Adjustment::kRatio},
    {"none", Adjustment::kNone}};

// One trading day of one contract: its bars [first, end), its last bar's close and open
// interest, the sum of its volumes.
struct ContractDay {
  std::int32_t day = 0;
  // Indices into the owning contract's bars; `end` is one past the last, so end - first is the
  // day's bar count and is at least 1.
  std::size_t first = 0;
  std::size_t end = 0;
  double close = 0;
  double openInterest = 0;
  double volume = 0;
};

// A contract together with its day index. The entries of `trading` point into `contract.bars` by
// position, so bars can't be inserted, removed or reordered once the days are counted.
struct Working {
  ContractBars contract;
  std::vector<ContractDay> trading;
};

// Packs a stamp into one number that sorts by time: date 20240105 and time 93000 give
// 20240105093000. That exceeds 32 bits, hence the widening before the multiplication.
std::int64_t StampKey(const BarRecord& bar) { return std::int64_t{bar.date} * 1000000 + bar.time; }

// Calls `part(i)` for every i in [0, count), on as many threads as there are cores.
template <typename Part>
void EachOnCores(std::size_t count, const Part& part) {
  // Work is dealt out in strides: with 10 items and 4 parts, part 0 takes 0, 4 and 8. Parts may
  // run at the same time, so `part(i)` must write nothing that another index touches.
  const std::size_t parts = std::min(count, static_cast<std::size_t>(UsableCores()));
  SideBySide(parts, [&](std::size_t first) {
    for (std::size_t i = first; i < count; i += parts) part(i);
  });
}

// Groups the contract's bars by trading day, `dayOf(i)` being bar i's, called for each bar in
// order.
template <typename DayOf>
void CountTradingDays(Working& working, DayOf&& dayOf) {
  const std::vector<BarRecord>& bars = working.contract.bars;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const std::int32_t day = dayOf(i);
    // A new entry opens whenever the day differs from the previous bar's, so a day that comes back
    // after another one would get a second entry. BuildChain refuses such a contract when it
    // checks that the days rise.
    if (working.trading.empty() || working.trading.back().day != day) {
      ContractDay& entry = working.trading.emplace_back();
      entry.day = day;
      entry.first = i;
    }
    ContractDay& entry = working.trading.back();
    // End, close and open interest are overwritten by each bar, which leaves the values of the
    // day's last bar; volume alone adds up.
    entry.end = i + 1;
    entry.close = bars[i].close;
    entry.openInterest = bars[i].openInterest;
    entry.volume += bars[i].volume;
  }
}

// CountTradingDays with each bar's trading day as the exchange counts them over the stamps of all
// the contracts together.
void CountExchangeDays(std::vector<Working>& contracts, std::int32_t nightStart) {
  // The stamps of every contract, merged pairwise level by level, the pairs of a level side by
  // side.
  std::vector<std::vector<std::int64_t>> stamps(contracts.size());
  EachOnCores(contracts.size(), [&](std::size_t c) {
    const std::vector<BarRecord>& bars = contracts[c].contract.bars;
    stamps[c].reserve(bars.size());
    for (const BarRecord& bar : bars) {
      // Neighbouring repeats are dropped here because set_union would keep a stamp that occurs
      // twice within one input. The union also needs sorted input, which the rising stamps of each
      // contract provide.
      if (stamps[c].empty() || stamps[c].back() != StampKey(bar))
        stamps[c].push_back(StampKey(bar));
    }
  });
  while (stamps.size() > 1) {
    // Rounding up leaves room for an unpaired list: 5 lists become 3, then 2, then 1.
    std::vector<std::vector<std::int64_t>> merged((stamps.size() + 1) / 2);
    EachOnCores(merged.size(), [&](std::size_t m) {
      // The last list of an odd level has no partner and moves up unchanged.
      if (2 * m + 1 == stamps.size()) {
        merged[m] = std::move(stamps[2 * m]);
        return;
      }
      const std::vector<std::int64_t>& a = stamps[2 * m];
      const std::vector<std::int64_t>& b = stamps[2 * m + 1];
      merged[m].reserve(a.size() + b.size());
      std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged[m]));
    });
    stamps = std::move(merged);
  }
  // There is at least one list, since BuildChain turns away an empty set of contracts before
  // coming here.
  const std::vector<std::int64_t>& all = stamps.front();
  std::vector<BarRecord> moments(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    moments[i].date = static_cast<std::int32_t>(all[i] / 1000000);
    moments[i].time = static_cast<std::int32_t>(all[i] % 1000000);
  }
  // The days are worked out once over the merged stamps, so bars of different contracts with the
  // same stamp land on the same trading day, even where one contract has gaps that another fills.
  const std::vector<std::int32_t> days = TradingDays(moments, nightStart);
  EachOnCores(contracts.size(), [&](std::size_t c) {
    const std::vector<BarRecord>& bars = contracts[c].contract.bars;
    std::size_t at = 0;
    CountTradingDays(contracts[c], [&](std::size_t i) {
      // Each bar's stamp is in `all`, so the search stops without a bounds check. `at` only moves
      // forward, which works because CountTradingDays asks for the bars in order.
      const std::int64_t key = StampKey(bars[i]);
      while (all[at] < key) ++at;
      return days[at];
    });
  });
}

// Weekdays in (from, to], the stand-in for an exchange's calendar past the data.
std::int64_t WeekdaysBetween(std::int32_t from, std::int32_t to) {
  std::int64_t count = 0;
  // Starts the day after `from` and includes `to`: from Friday 20240105 to Tuesday 20240109 counts
  // Monday and Tuesday, so 2. The result is 0 when `to` is not after `from`.
  for (std::int64_t day = DayNumber(from) + 1; day <= DayNumber(to); ++day) {
    if (Weekday(DateOfDayNumber(day)) < 5) ++count;
  }
  return count;
}

}  // namespace

std::string_view RollRuleName(RollRule rule) {
  for (const auto& [name, value] : kRollRules) {
    if (value == rule) return name;
  }
  return "";
}

std::string_view AdjustmentName(Adjustment adjustment) {
  for (const auto& [name, value] : kAdjustments) {
    if (value == adjustment) return name;
  }
  return "";
}

// Matches the exact, case-sensitive spelling. With no match, `*rule` keeps the value it had.
bool ParseRollRule(std::string_view text, RollRule* rule) {
  for (const auto& [name, value] : kRollRules) {
    if (name == text) {
      *rule = value;
      return true;
    }
  }
  return false;
}

bool ParseAdjustment(std::string_view text, Adjustment* adjustment) {
  for (const auto& [name, value] : kAdjustments) {
    if (name == text) {
      *adjustment = value;
      return true;
    }
  }
  return false;
}

std::string ProductOf(std::string_view contract) {
  const std::size_t digit = contract.find_first_of("0123456789");
  if (digit == std::string_view::npos) return "";
  std::string product;
  for (const char c : contract.substr(0, digit)) {
    // The casts keep characters with negative values out of isalpha and tolower, whose behaviour
    // is undefined for them. Non-letters before the first digit are skipped, so "a-b12" gives
    // "ab"; a name that starts with a digit gives "".
    if (std::isalpha(static_cast<unsigned char>(c))) {
      product.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return product;
}

const ChainSegment& Chain::SegmentOf(std::size_t bar) const {
  // Finds the first segment that starts after `bar` and steps back one. With segments starting at
  // 0, 100 and 250, bar 100 finds the one at 250 and returns the one at 100. The first segment
  // starts at 0, so there is one to step back to.
  const auto after = std::upper_bound(
      segments.begin(), segments.end(), bar,
      [](std::size_t index, const ChainSegment& segment) { return index < segment.firstBar; });
  return *(after - 1);
}

// Works in stages: validate, count days, order by expiry, walk the calendar, copy bars, adjust
// prices. `*out` is cleared at the start and filled along the way, so after a failure it can hold
// contracts and rolls without any bars; use it only when the result is true.
bool BuildChain(std::vector<ContractBars> contracts, const ChainRules& rules,
                const ChainCalendarRule& calendarRule, Chain* out, std::string* error) {
  *out = Chain{};
  if (contracts.empty()) {
    *error = rules.contractsWhere + "the chain has no contracts";
    return false;
  }
  // Sorting by name puts two files of one contract side by side, so comparing neighbours finds
  // them. Being stable, it names the two sources in the order they were given.
  std::stable_sort(contracts.begin(), contracts.end(),
                   [](const ContractBars& a, const ContractBars& b) { return a.name < b.name; });
  for (std::size_t i = 0; i < contracts.size(); ++i) {
    const ContractBars& contract = contracts[i];
    if (i > 0 && contract.name == contracts[i - 1].name) {
      *error = rules.contractsWhere + "two files of contract " + contract.name + ": " +
               contracts[i - 1].source + " and " + contract.source;
      return false;
    }
    const std::string product = ProductOf(contract.name);
    // Compares with all earlier contracts rather than just the previous one, because a name
    // without a product is passed over and could sit between two that conflict.
    for (std::size_t j = 0; j < i && !product.empty(); ++j) {
      const std::string other = ProductOf(contracts[j].name);
      if (!other.empty() && other != product) {
        *error = rules.contractsWhere + "contracts of two products, " + contracts[j].name +
                 " and " + contract.name + ": a chain is one product's contracts";
        return false;
      }
    }
    // Later steps take the first and last trading day of each contract, which needs at least one
    // bar.
    if (contract.bars.empty()) {
      *error = contract.source + ": contract " + contract.name + " has no bars";
      return false;
    }
    const bool byInterest = rules.roll == RollRule::kOpenInterest;
    // This rule rolls by date, so columns of zeros are no obstacle to it.
    if (rules.roll == RollRule::kDaysBeforeExpiry) continue;
    const bool any = std::any_of(
        contract.bars.begin(), contract.bars.end(),
        [&](const BarRecord& b) { return (byInterest ? b.openInterest : b.volume) != 0; });
    if (!any) {
      *error = contract.source + ":" + std::to_string(contract.headerLine) + ": contract " +
               contract.name + " has no " + (byInterest ? "open interest" : "volume") +
               ", which roll = \"" + std::string(RollRuleName(rules.roll)) + "\" decides by" +
               (byInterest ? " (roll = \"volume\" or \"days-before-expiry\" does without it)"
                           : " (roll = \"days-before-expiry\" does without it)");
      return false;
    }
  }

  std::vector<Working> work(contracts.size());
  // The bars are moved, not copied; from here on `work` holds them and `contracts` is spent.
  for (std::size_t i = 0; i < contracts.size(); ++i) work[i].contract = std::move(contracts[i]);
  const bool timed = std::any_of(work.begin(), work.end(), [](const Working& w) {
    return std::any_of(w.contract.bars.begin(), w.contract.bars.end(),
                       [](const BarRecord& bar) { return bar.time != 0; });
  });
  // When all times are 0 there is no night session to assign, so the dates serve as trading days
  // even if a night start is set.
  const bool exchangeDays = calendarRule.nightStart >= 0 && timed;
  if (exchangeDays) {
    CountExchangeDays(work, calendarRule.nightStart);
  } else {
    EachOnCores(work.size(), [&work](std::size_t c) {
      const std::vector<BarRecord>& bars = work[c].contract.bars;
      CountTradingDays(work[c], [&bars](std::size_t i) { return bars[i].date; });
    });
  }
  for (const Working& working : work) {
    for (std::size_t i = 1; i < working.trading.size(); ++i) {
      // The calendar walk moves each contract's cursor forward only, so a day that went backwards
      // would be passed over.
      if (working.trading[i].day < working.trading[i - 1].day) {
        const BarRecord& bar = working.contract.bars[working.trading[i].first];
        *error = working.contract.source + ": contract " + working.contract.name + "'s bar of " +
                 IsoDate(bar.date) + " " + IsoTime(bar.time) +
                 " falls on an earlier trading day than the bar before it";
        return false;
      }
    }
  }

  // One calendar for the chain; a contract still trading on its last day has no expiry in it.
  std::vector<std::int32_t> calendar;
  for (const Working& working : work) {
    for (const ContractDay& day : working.trading) calendar.push_back(day.day);
  }
  std::sort(calendar.begin(), calendar.end());
  calendar.erase(std::unique(calendar.begin(), calendar.end()), calendar.end());
  // The last day on which any contract has a bar. A contract that stops before it is taken to have
  // ended; one that reaches it is still trading.
  const std::int32_t dataEnd = calendar.back();

  std::vector<ChainContract> info(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    ChainContract& contract = info[i];
    contract.name = work[i].contract.name;
    contract.source = work[i].contract.source;
    contract.firstDay = work[i].trading.front().day;
    contract.lastDay = work[i].trading.back().day;
    contract.expiryGiven = work[i].contract.expiry.has_value();
    // With data to 20240930, a contract whose last bar is on 20240515 expires on 20240515, while
    // one that trades up to 20240930 gets 0 unless a date was given.
    contract.expiry = contract.expiryGiven         ? *work[i].contract.expiry
                      : contract.lastDay < dataEnd ? contract.lastDay
                                                   : 0;
  }
  std::vector<std::size_t> order(work.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts by last day where no date was given; the expiry of 0 would put contracts that are still
  // trading ahead of the ones that ended.
  auto orderKey = [&info](std::size_t i) {
    return info[i].expiryGiven ? info[i].expiry : info[i].lastDay;
  };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (orderKey(a) != orderKey(b)) return orderKey(a) < orderKey(b);
    return info[a].name < info[b].name;
  });
  {
    // Both lists are reordered together, so one index means the same contract in `work` and in
    // `out->contracts`. A higher index means a later expiry, which the roll search below relies
    // on.
    std::vector<Working> sorted;
    std::vector<ChainContract> sortedInfo;
    sorted.reserve(work.size());
    for (const std::size_t i : order) {
      sorted.push_back(std::move(work[i]));
      sortedInfo.push_back(std::move(info[i]));
    }
    work = std::move(sorted);
    out->contracts = std::move(sortedInfo);
  }
  const std::vector<ChainContract>& list = out->contracts;
  const std::size_t n = work.size();

  // Trading days t with calendar[k] < t <= expiry: the chain's own days, weekdays past its end.
  auto daysLeft = [&](std::size_t k, std::int32_t expiry) {
    const auto through = std::upper_bound(calendar.begin(), calendar.end(), expiry);
    // With k = 3 and the expiry at calendar index 6, upper_bound gives 7 and 7 - 3 - 1 = 3 days
    // are left: indices 4, 5 and 6. An expiry already past would go negative and is raised to 0.
    std::int64_t left = (through - calendar.begin()) - static_cast<std::int64_t>(k) - 1;
    left = std::max<std::int64_t>(left, 0);
    if (expiry > dataEnd) left += WeekdaysBetween(dataEnd, expiry);
    return left;
  };

  std::vector<std::size_t> cursor(n, 0);
  // Each contract's entry for the day being looked at, or null if it doesn't trade then. The
  // pointers stay valid because the day lists no longer change.
  std::vector<const ContractDay*> today(n, nullptr);
  // Call this only for a contract that trades today. The days-before-expiry rule also gets open
  // interest here, for choosing the first contract.
  auto value = [&](std::size_t c) {
    return rules.roll == RollRule::kVolume ? today[c]->volume : today[c]->openInterest;
  };
  // Days in a row that each contract has led the active one.
  std::vector<std::int32_t> counts(n, 0);
  std::size_t active = 0;
  // Parallel lists, one entry per segment. Starts are positions in `pieces`, since bar positions
  // aren't known until the bars are copied.
  std::vector<std::size_t> segmentContracts;
  std::vector<std::size_t> segmentStarts;
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // per chart day: contract, day index

  for (std::size_t k = 0; k < calendar.size(); ++k) {
    const std::int32_t day = calendar[k];
    for (std::size_t c = 0; c < n; ++c) {
      const std::vector<ContractDay>& trading = work[c].trading;
      while (cursor[c] < trading.size() && trading[cursor[c]].day < day) ++cursor[c];
      today[c] = cursor[c] < trading.size() && trading[cursor[c]].day == day ? &trading[cursor[c]]
                                                                             : nullptr;
    }
    if (k == 0) {
      // The first active contract leads by open interest (volume under the volume rule).
      bool found = false;
      for (std::size_t c = 0; c < n; ++c) {
        // The strict comparison gives a tie to the earlier expiry, so if all values are 0 the
        // first contract trading that day is chosen. There is one, because each calendar day comes
        // from some contract.
        if (today[c] != nullptr && (!found || value(c) > value(active))) {
          active = c;
          found = true;
        }
      }
      segmentContracts.push_back(active);
      segmentStarts.push_back(0);
    }
    // Recorded before the roll is decided, so the day of a roll still shows the old contract. A
    // day on which the active contract doesn't trade adds nothing to the chart.
    if (today[active] != nullptr) pieces.emplace_back(active, cursor[active]);

    auto nearestLater = [&]() -> std::optional<std::size_t> {
      for (std::size_t c = active + 1; c < n; ++c) {
        if (today[c] != nullptr) return c;
      }
      return std::nullopt;
    };
    std::optional<std::size_t> to;
    if (rules.roll != RollRule::kDaysBeforeExpiry) {
      // Looks at later expiries only, so the chain can't roll back to a contract it has left.
      for (std::size_t c = active + 1; c < n; ++c) {
        const bool leads =
            today[active] != nullptr && today[c] != nullptr && value(c) > value(active);
        // A tie, or a day on which either contract is missing, starts the count again. With
        // confirm = 2, leading on Monday and Wednesday but not Tuesday doesn't roll.
        counts[c] = leads ? counts[c] + 1 : 0;
        // If several candidates qualify on the same day, the largest value wins, and a tie stays
        // with the earlier expiry.
        if (leads && counts[c] >= rules.confirm && (!to || value(c) > value(*to))) to = c;
      }
    } else if (today[active] != nullptr && list[active].expiry != 0 &&
               daysLeft(k, list[active].expiry) <= rules.days) {
      // Stays empty if no later contract trades today; the test then runs again on the next day.
      to = nearestLater();
    }
    // Whatever the rule, a contract is left by the close of the trading day before its last.
    const bool expires = list[active].lastDay < dataEnd &&
                         (k + 1 == calendar.size() || calendar[k + 1] >= list[active].lastDay);
    // For a last day of the 15th in a calendar of 13, 14, 15, this applies from the 14th. If no
    // later contract trades on the 14th, the 15th is a second chance, and only after that does the
    // chain fail.
    if (!to && expires && today[active] != nullptr) to = nearestLater();
    if (!to && expires && day >= list[active].lastDay) {
      *error = list[active].source + ": contract " + list[active].name + " ends on " +
               IsoDate(list[active].lastDay) +
               " and no later contract trades beside it on its last trading days: the chain "
               "has no contract to roll into";
      return false;
    }
    if (!to) continue;

    ChainRoll roll;
    roll.day = day;
    roll.from = active;
    roll.to = *to;
    // Both pointers are set here: each way of choosing `to` requires the active contract and the
    // new one to trade today.
    roll.fromClose = today[active]->close;
    roll.toClose = today[*to]->close;
    // Written as a negated test so that a NaN close is refused as well.
    if (rules.adjust == Adjustment::kRatio && !(roll.fromClose > 0 && roll.toClose > 0)) {
      *error = rules.adjustWhere +
               "adjust = \"ratio\" divides by the closes where the chain rolls, and on " +
               IsoDate(day) + " " + list[active].name + " closes at " +
               host::FormatNumber(roll.fromClose) + " and " + list[*to].name + " at " +
               host::FormatNumber(roll.toClose) +
               ": both must be above 0 (adjust = \"difference\" takes any price)";
      return false;
    }
    // Closes of 3600 and 3650 give a shift of 50 or a factor of about 1.0139. This is the step of
    // one roll; the segments add these up later.
    roll.adjustment = rules.adjust == Adjustment::kDifference ? roll.toClose - roll.fromClose
                      : rules.adjust == Adjustment::kRatio    ? roll.toClose / roll.fromClose
                                                              : 0;
    out->rolls.push_back(roll);
    // The counts measured a lead over the old contract and mean nothing against the new one.
    std::fill(counts.begin(), counts.end(), 0);
    active = *to;
    segmentContracts.push_back(active);
    // Today's piece is already in the list, so the new segment begins with the next one.
    segmentStarts.push_back(pieces.size());  // in chart days for now
  }

  // The chart: each day's bars of the contract active that day, segment by segment.
  std::size_t total = 0;
  for (const auto& [c, d] : pieces) {
    const ContractDay& entry = work[c].trading[d];
    total += entry.end - entry.first;
  }
  out->own.reserve(total);
  if (exchangeDays) out->tradingDays.reserve(total);
  std::vector<std::size_t> dayStarts;  // chart bar of each chart day's first bar
  dayStarts.reserve(pieces.size() + 1);
  for (const auto& [c, d] : pieces) {
    dayStarts.push_back(out->own.size());
    const ContractDay& entry = work[c].trading[d];
    const std::vector<BarRecord>& bars = work[c].contract.bars;
    out->own.insert(out->own.end(), bars.begin() + static_cast<std::ptrdiff_t>(entry.first),
                    bars.begin() + static_cast<std::ptrdiff_t>(entry.end));
    if (exchangeDays)
      out->tradingDays.insert(out->tradingDays.end(), entry.end - entry.first, entry.day);
  }
  // A closing entry for the chart's end. A roll on the very last day starts a segment there that
  // has no bars yet, and its start is looked up here.
  dayStarts.push_back(out->own.size());
  for (std::size_t r = 0; r < out->rolls.size(); ++r) {
    // Roll r ends segment r, so its last bar comes just before segment r + 1. If that segment
    // starts at bar 1200, the last bar is 1199. Each segment that ends in a roll has at least one
    // bar, so the subtraction can't wrap.
    out->rolls[r].lastBar = dayStarts[segmentStarts[r + 1]] - 1;
  }

  // Adjustments from the latest roll back: the latest contract's prices are its own.
  const std::size_t segmentCount = segmentContracts.size();
  out->segments.resize(segmentCount);
  // The neutral value, a factor of 1 or a shift of 0, leaves the last segment's prices as they
  // are.
  double adjustment = rules.adjust == Adjustment::kRatio ? 1 : 0;
  for (std::size_t s = segmentCount; s-- > 0;) {
    ChainSegment& segment = out->segments[s];
    segment.firstBar = dayStarts[segmentStarts[s]];
    segment.contract = segmentContracts[s];
    if (s + 1 < segmentCount) {
      // Each segment takes on its own roll's step plus those of all later rolls. Steps of 50 and
      // then -20 give the three segments 30, -20 and 0.
      const double step = out->rolls[s].adjustment;
      if (rules.adjust == Adjustment::kDifference) adjustment = adjustment + step;
      if (rules.adjust == Adjustment::kRatio) adjustment = adjustment * step;
    }
    segment.adjustment = adjustment;
  }
  out->adjust = rules.adjust;
  // A full copy, so `own` keeps the contracts' prices while the loop below changes `bars`.
  out->bars = out->own;
  for (std::size_t s = 0; s < segmentCount; ++s) {
    const std::size_t end = s + 1 < segmentCount ? out->segments[s + 1].firstBar : out->bars.size();
    const double a = out->segments[s].adjustment;
    for (std::size_t i = out->segments[s].firstBar; i < end; ++i) {
      BarRecord& bar = out->bars[i];
      // Only the four prices change; volume and open interest stay the contract's own, and with no
      // adjustment the bars remain equal to `own`.
      if (rules.adjust == Adjustment::kDifference) {
        bar.open = bar.open + a;
        bar.high = bar.high + a;
        bar.low = bar.low + a;
        bar.close = bar.close + a;
      } else if (rules.adjust == Adjustment::kRatio) {
        bar.open = bar.open * a;
        bar.high = bar.high * a;
        bar.low = bar.low * a;
        bar.close = bar.close * a;
      }
    }
  }
  return true;
}

void AppendChainBarsCsv(std::string& out, const Chain& chain) {
  out.append("date,time,open,high,low,close,volume,open_interest,contract,adjustment\n");
  for (const ChainSegment& segment : chain.segments) {
    // The index comes from the element's address, so the loop has to iterate by reference; a copy
    // would lie outside the vector.
    const std::size_t index = static_cast<std::size_t>(&segment - chain.segments.data());
    const std::size_t end =
        index + 1 < chain.segments.size() ? chain.segments[index + 1].firstBar : chain.bars.size();
    // A segment begun on the last day's close starts at the end of the bars and writes no rows.
    for (std::size_t i = segment.firstBar; i < end; ++i) {
      const BarRecord& bar = chain.bars[i];
      AppendInt(out, bar.date);
      out.push_back(',');
      AppendTime(out, bar.time);
      for (const double x :
           {bar.open, bar.high, bar.low, bar.close, bar.volume, bar.openInterest}) {
        out.push_back(',');
        host::AppendNumber(out, x);
      }
      out.push_back(',');
      AppendCsvField(out, chain.contracts[segment.contract].name);
      out.push_back(',');
      // The segment's accumulated adjustment, which takes the prices in this row back to the
      // contract's own.
      host::AppendNumber(out, segment.adjustment);
      out.push_back('\n');
    }
  }
}

void AppendChainRollsCsv(std::string& out, const Chain& chain) {
  out.append("day,from,to,from_close,to_close,adjustment\n");
  for (const ChainRoll& roll : chain.rolls) {
    AppendInt(out, roll.day);
    out.push_back(',');
    AppendCsvField(out, chain.contracts[roll.from].name);
    out.push_back(',');
    AppendCsvField(out, chain.contracts[roll.to].name);
    // The closes are the contracts' own and the adjustment is this roll's step alone, so it can
    // differ from the accumulated figure in the bars table.
    for (const double x : {roll.fromClose, roll.toClose, roll.adjustment}) {
      out.push_back(',');
      host::AppendNumber(out, x);
    }
    out.push_back('\n');
  }
}

}  // namespace brindlemoxie::app

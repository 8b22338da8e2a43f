// Any few contracts under any rules: the chain is built or refused with a message; a chain built
// covers its bars with segments in order, rolls only forward, keeps every chart price its
// contract's own price moved by its segment's adjustment, and is the same whatever the order in
// which the contracts come.
//
// The input: a byte of contract count, roll rule and adjustment; a byte of confirm and days;
// then four bytes a bar: which contract and how many days after its last bar, its close, its
// open interest and its volume.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/data/calendar.h"
#include "app/data/chain.h"

namespace {

using brindlemoxie::app::Adjustment;
using brindlemoxie::app::Chain;

std::string Written(const Chain& chain) {
  std::string text;
  brindlemoxie::app::AppendChainBarsCsv(text, chain);
  brindlemoxie::app::AppendChainRollsCsv(text, chain);
  return text;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = 1 + data[0] % 4;
  brindlemoxie::app::ChainRules rules;
  rules.roll = static_cast<brindlemoxie::app::RollRule>(data[0] / 4 % 3);
  rules.adjust = static_cast<Adjustment>(data[0] / 12 % 3);
  rules.confirm = 1 + data[1] % 3;
  rules.days = data[1] / 3 % 6;
  std::vector<brindlemoxie::app::ContractBars> contracts(count);
  std::vector<std::int64_t> day(count, brindlemoxie::app::DayNumber(20240101));
  for (std::size_t c = 0; c < count; ++c) {
    contracts[c].name = "rb24" + std::to_string(10 + c);
    contracts[c].source = contracts[c].name + ".csv";
  }
  for (std::size_t at = 2; at + 4 <= size; at += 4) {
    const std::size_t c = data[at] % count;
    day[c] += 1 + data[at] / 4 % 3;
    BarRecord bar;
    bar.date = brindlemoxie::app::DateOfDayNumber(day[c]);
    bar.open = bar.high = bar.low = bar.close = static_cast<double>(data[at + 1]) - 16;
    bar.openInterest = data[at + 2];
    bar.volume = data[at + 3];
    contracts[c].bars.push_back(bar);
  }

  Chain chain;
  std::string error;
  if (!brindlemoxie::app::BuildChain(contracts, rules, {}, &chain, &error)) {
    Check(!error.empty());
    return 0;
  }
  Check(!chain.segments.empty() && chain.segments.front().firstBar == 0);
  Check(chain.rolls.size() + 1 == chain.segments.size());
  Check(chain.own.size() == chain.bars.size());
  for (std::size_t s = 0; s < chain.segments.size(); ++s) {
    const brindlemoxie::app::ChainSegment& segment = chain.segments[s];
    const std::size_t end =
        s + 1 < chain.segments.size() ? chain.segments[s + 1].firstBar : chain.bars.size();
    Check(segment.firstBar <= end);
    if (s > 0) {
      const brindlemoxie::app::ChainRoll& roll = chain.rolls[s - 1];
      Check(roll.to > roll.from && roll.to == segment.contract);
      Check(roll.lastBar + 1 == segment.firstBar);
      if (s > 1) Check(chain.rolls[s - 2].day < roll.day);
    }
    for (std::size_t i = segment.firstBar; i < end; ++i) {
      const double own = chain.own[i].close;
      const double shown = chain.bars[i].close;
      switch (chain.adjust) {
        case Adjustment::kDifference:
          Check(shown == own + segment.adjustment);
          break;
        case Adjustment::kRatio:
          Check(shown == own * segment.adjustment);
          break;
        case Adjustment::kNone:
          Check(shown == own);
          break;
      }
      if (i > 0) Check(chain.bars[i - 1].date < chain.bars[i].date);
    }
  }
  std::reverse(contracts.begin(), contracts.end());
  Chain reversed;
  Check(brindlemoxie::app::BuildChain(contracts, rules, {}, &reversed, &error));
  Check(Written(reversed) == Written(chain));
  return 0;
}

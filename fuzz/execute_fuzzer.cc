// Execute over fuzzed bars, instruments and inputs, with the block built and the module loaded
// as the command does it. Besides the sanitizers, it checks that a run gives the same events
// twice, and that handing the bars over in chunks gives what one call gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/calendar.h"
#include "app/run/backtest.h"
#include "app/run/module_loader.h"
#include "hostlib/host.h"

namespace {

namespace app = brindlemoxie::app;
namespace host = brindlemoxie::host;

// A bound on the work of one input: the sanitizers make a bar a few hundred times dearer.
constexpr int kMaxBars = 300;

// Set once by LLVMFuzzerInitialize before the first input and only read after that. It does not
// own the module: the static pointer in LLVMFuzzerInitialize does, so it stays valid for each Run.
const app::Module* module = nullptr;

// The exchanges the module knows, in GBK, and a few it does not.
const std::string_view kExchanges[] = {
    "\xC9\xCF\xBA\xA3\xD6\xA4\xC8\xAF\xBD\xBB\xD2\xD7\xCB\xF9",
    "\xC9\xEE\xDB\xDA\xD6\xA4\xC8\xAF\xBD\xBB\xD2\xD7\xCB\xF9",
    "\xD6\xD0\xB9\xFA\xBD\xF0\xC8\xDA\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9",
    "\xC9\xCF\xBA\xA3\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9",
    "\xD6\xA3\xD6\xDD\xC9\xCC\xC6\xB7\xBD\xBB\xD2\xD7\xCB\xF9",
    "\xB4\xF3\xC1\xAC\xC9\xCC\xC6\xB7\xBD\xBB\xD2\xD7\xCB\xF9",
    "",
    "CME",
    "\xC9\xCF\xBA\xA3\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB",
};

// Mostly ordinary prices, but every kind of double a file or a host could hand over.
double Number(FuzzedDataProvider& in, double ordinary) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Built anew on each call because one entry is the negated ordinary value. The infinities and
  // the NaN can come only from this table, as the free draw below yields finite numbers.
  const double kSpecial[] = {0,
                             -0.0,
                             -1,
                             -ordinary,
                             kInf,
                             -kInf,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             1e-300,
                             1e300,
                             0.5,
                             1e15};
  // Six draws in eight keep the ordinary value, one takes a table entry and one takes any finite
  // double. Once the input is used up, both draws fall to the low end of their range, so the
  // result is then 0 and not the ordinary value.
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return kSpecial[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kSpecial) - 1)];
    case 1:
      return in.ConsumeFloatingPoint<double>();
    default:
      return ordinary;
  }
}

// Builds bars whose stamps strictly increase, whatever their prices are; the list may be empty.
// The stamps are kept orderly on purpose, while each price field may be replaced by Number on its
// own.
std::vector<BarRecord> Bars(FuzzedDataProvider& in) {
  const int count = in.ConsumeIntegralInRange<int>(0, kMaxBars);
  const std::int32_t steps[] = {1, 60, 300, 3600, 86400, 7 * 86400, 30 * 86400};
  const std::int64_t step = steps[in.ConsumeIntegralInRange<std::size_t>(0, std::size(steps) - 1)];
  // Starts at 09:00 on 1 January of the drawn year: 2024 gives 20240101. The sum is 64-bit because
  // the bars may span long times: 300 bars of three 30-day steps cover 27000 days.
  std::int64_t seconds =
      app::DayNumber(in.ConsumeIntegralInRange<std::int32_t>(1990, 2030) * 10000 + 101) * 86400 +
      9 * 3600;
  double price = 100 + in.ConsumeIntegralInRange<int>(0, 5000);
  std::vector<BarRecord> bars;
  // Stops when the bytes run out, so a large count on a short input does not pad the list with
  // bars drawn from nothing.
  for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    // At least one whole step forward, so no two bars share a stamp.
    seconds += step * in.ConsumeIntegralInRange<int>(1, 3);
    const std::int64_t secondOfDay = seconds % 86400;
    // The walk has no floor: from 100, six falls of 20 already give -20, so negative prices also
    // come without Number's help.
    price += in.ConsumeIntegralInRange<int>(-20, 20);
    BarRecord bar;
    bar.date = app::DateOfDayNumber(seconds / 86400);
    // Steps of a day or more carry no time of day. Otherwise the seconds become HHMMSS: 34260
    // gives 9 * 10000 + 31 * 100 + 0 = 93100.
    bar.time = step >= 86400
                   ? 0
                   : static_cast<std::int32_t>(secondOfDay / 3600 * 10000 +
                                               secondOfDay % 3600 / 60 * 100 + secondOfDay % 60);
    // Keeps high at or above low as long as both stay ordinary; a replaced field can break that
    // order.
    const double spread = in.ConsumeIntegralInRange<int>(0, 10);
    bar.open = Number(in, price);
    bar.high = Number(in, price + spread);
    bar.low = Number(in, price - spread);
    bar.close = Number(in, price);
    bar.volume = Number(in, 1000);
    bar.openInterest = Number(in, 0);
    bars.push_back(bar);
  }
  return bars;
}

// Draws a whole run setup and tells through chunkable whether the chunked run may be compared with
// the single call. The draws are taken in a fixed order, so adding, removing or moving one changes
// what a stored input means from there on.
app::RunSettings Settings(FuzzedDataProvider& in, bool* chunkable) {
  app::RunSettings settings;
  host::HostConfig& config = settings.host;
  // The upper bound is included and lies one past the table: with nine names, 0 to 8 pick a name
  // and 9 asks for a random string of up to 24 bytes.
  const std::size_t exchange = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kExchanges));
  config.instrument.exchangeName = exchange < std::size(kExchanges)
                                       ? std::string(kExchanges[exchange])
                                       : in.ConsumeRandomLengthString(24);
  config.instrument.minMove = in.ConsumeBool() ? 1 : in.ConsumeIntegral<std::int32_t>();
  config.instrument.priceScale = Number(in, 0.01);
  config.instrument.contractUnit = in.ConsumeBool() ? 10 : in.ConsumeIntegral<std::int32_t>();
  config.instrument.bigPointValue = Number(in, 10);
  config.instrument.marginRatio = Number(in, 0.1);
  config.instrument.commissionPerLot = Number(in, 0);
  config.instrument.commissionRate = Number(in, 0);
  config.initialCapital = Number(in, 1'000'000);
  config.fill = in.ConsumeBool() ? host::FillMode::kImmediate : host::FillMode::kCheckout;
  config.slippageTicks = in.ConsumeIntegralInRange<std::int32_t>(0, 5);
  config.marginCheck = in.ConsumeBool();
  config.barType = in.ConsumeIntegralInRange<std::int32_t>(0, 6);
  // Never the wall clock: a run must not depend on when it is made.
  if (in.ConsumeBool()) {
    config.clock = host::ClockMode::kBar;
  } else {
    config.clock = host::ClockMode::kFixed;
    config.fixedDate = in.ConsumeBool() ? 20000101 : 20300101;
    // Put together as HHMMSS from parts within their ranges, so it is a real time of day up to
    // 235959. Hour 21, minute 0 and second 5 give 210005, the earliest fixed time that sets
    // chunkable for the first six exchanges.
    config.fixedTime = in.ConsumeBool() ? 233000
                                        : in.ConsumeIntegralInRange<std::int32_t>(0, 23) * 10000 +
                                              in.ConsumeIntegralInRange<std::int32_t>(0, 59) * 100 +
                                              in.ConsumeIntegralInRange<std::int32_t>(0, 59);
  }
  // The last bar of a chunk is the chart's bar in the making, which the session-opening filter
  // rightly holds back while the clock stands in an opening window; one call has no such bar.
  // The latest window ends at 21:00:05.
  *chunkable =
      exchange >= 6 || (config.clock == host::ClockMode::kFixed && config.fixedTime >= 210005);

  // An input that is not drawn stays unset, which is a different case from one set to its ordinary
  // value.
  app::SystemInputs& inputs = settings.inputs;
  if (in.ConsumeBool()) inputs.RiskPercent = Number(in, 1);
  if (in.ConsumeBool()) inputs.AtrLength = Number(in, 20);
  if (in.ConsumeBool()) inputs.EntryLength = Number(in, 20);
  if (in.ConsumeBool()) inputs.FailSafeLength = Number(in, 55);
  if (in.ConsumeBool()) inputs.ExitLength = Number(in, 10);
  if (in.ConsumeBool()) inputs.LastTradeFilter = in.ConsumeBool();
  return settings;
}

// Everything the host saw, one line an event, every double exact (%a).
class Transcript : public host::HostEvents {
 public:
  void OnOrder(const host::OrderRecord& o) override {
    // The reason is printed by its length, so it needs no terminating zero.
    Line("order %d %d %d %d %a %a %d %a %a %.*s", o.bar, o.date, o.time, static_cast<int>(o.op),
         o.lots, o.price, o.filled, o.filledLots, o.fillPrice, static_cast<int>(o.reason.size()),
         o.reason.data());
  }
  void OnTrade(const host::TradeRecord& t) override {
    Line("trade %d %d %d %d %d %a %a %a %a %a", t.side, t.entryBar, t.entryDate, t.exitBar,
         t.exitDate, t.lots, t.entryPrice, t.exitPrice, t.profit, t.commission);
  }
  void OnCommentary(std::int32_t bar, std::string_view line) override {
    // Line ends what it writes with a newline; that is taken off again so that the comment follows
    // its bar number. The comment itself bypasses Line's buffer and is therefore kept whole at any
    // length.
    Line("comment %d ", bar);
    text.pop_back();
    text.append(line).push_back('\n');
  }
  void OnBarCheckout(const host::EquityRecord& e) override {
    Line("equity %d %d %d %a %a %a %a", e.bar, e.date, e.time, e.close, e.position, e.equity,
         e.usedMargin);
  }

  // Grows over one run and is compared as a whole, so the order of events counts as much as their
  // values.
  std::string text;

 private:
  template <typename... Args>
  void Line(const char* format, Args... args) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, format, args...);
    // snprintf returns the length it wanted, not the length it wrote, and a negative number on
    // error. The clamp keeps the append inside the buffer: 600 becomes 511, and -1 becomes 0, an
    // empty line.
    text.append(line, static_cast<std::size_t>(std::clamp(n, 0, 511))).push_back('\n');
  }
};

// The first line where two transcripts differ.
void ShowDifference(const std::string& expected, const std::string& actual) {
  // One offset serves both texts, since all before it has compared equal. The search relies on
  // each line ending in a newline, as Transcript writes them.
  std::size_t start = 0;
  while (start < expected.size() && start < actual.size()) {
    const std::size_t end = expected.find('\n', start);
    if (expected.compare(start, end - start + 1, actual, start, end - start + 1) != 0) break;
    start = end + 1;
  }
  // When one text is the beginning of the other, the loop stops at the shorter one's end and that
  // side prints as empty.
  std::fprintf(stderr, "expected: %.300s\nactual:   %.300s\n", expected.c_str() + start,
               actual.c_str() + std::min(start, actual.size()));
}

// Takes the settings by value because it sets the chunk in its own copy. Each call makes a new
// Backtest over the same loaded module, so state that one run leaves in the module can show up in
// the next. The transcript is declared first and so outlives the backtest that is given its
// address.
std::string Run(const std::vector<BarRecord>& bars, app::RunSettings settings, std::int32_t chunk) {
  settings.chunk = chunk;
  Transcript transcript;
  app::Backtest backtest(*module, bars, settings, &transcript);
  backtest.Run();
  return transcript.text;
}

// The input in words, so that a fault can be turned into a test.
void Describe(const std::vector<BarRecord>& bars, const app::RunSettings& settings) {
  const host::HostConfig& c = settings.host;
  std::fprintf(stderr, "exchange '");
  for (char ch : c.instrument.exchangeName) {
    // Through unsigned char first: where char is signed, the byte C9 would otherwise widen to
    // FFFFFFC9.
    std::fprintf(stderr, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(ch)));
  }
  // Seventeen significant digits are enough to read any finite double back exactly.
  std::fprintf(stderr,
               "' minMove %d priceScale %.17g contractUnit %d bigPointValue %.17g margin %.17g "
               "perLot %.17g rate %.17g capital %.17g fill %d slippage %d marginCheck %d "
               "barType %d clock %d fixed %d %d\n",
               c.instrument.minMove, c.instrument.priceScale, c.instrument.contractUnit,
               c.instrument.bigPointValue, c.instrument.marginRatio, c.instrument.commissionPerLot,
               c.instrument.commissionRate, c.initialCapital, static_cast<int>(c.fill),
               c.slippageTicks, c.marginCheck, c.barType, static_cast<int>(c.clock), c.fixedDate,
               c.fixedTime);
  const app::SystemInputs& i = settings.inputs;
  // An unset input prints as -1 and an unset filter as 1. Number can also yield -1, so a printed
  // -1 does not prove that the input was left out.
  std::fprintf(stderr, "inputs %.17g %.17g %.17g %.17g %.17g %d (given %d)\n",
               i.RiskPercent.value_or(-1), i.AtrLength.value_or(-1), i.EntryLength.value_or(-1),
               i.FailSafeLength.value_or(-1), i.ExitLength.value_or(-1),
               i.LastTradeFilter.value_or(true), i.AnyGiven());
  for (const BarRecord& b : bars) {
    std::fprintf(stderr, "%d,%06d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g\n", b.date, b.time, b.open,
                 b.high, b.low, b.close, b.volume, b.openInterest);
  }
}

}  // namespace

// libFuzzer calls this once before the first input. Without a module no input can be run, so a
// failed load ends the process with the loader's message.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string error;
  static std::unique_ptr<app::Module> loaded = app::Module::Load(app::DefaultModulePath(), &error);
  if (loaded == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  module = loaded.get();
  return 0;
}

// Runs the input once as the reference, then compares a repeat and a chunked run with it. Each
// mismatch prints the first difference and the input, then aborts so that libFuzzer keeps the
// input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  bool chunkable = false;
  const app::RunSettings settings = Settings(in, &chunkable);
  const std::int32_t chunk = in.ConsumeIntegralInRange<std::int32_t>(1, 64);
  // Drawn last, because the bars may use up all the bytes that are left.
  const std::vector<BarRecord> bars = Bars(in);

  const std::string once = Run(bars, settings, 0);
  // The repeat comes before the chunked run, so that a run that merely differs from itself is not
  // reported as a fault of chunking.
  if (const std::string again = Run(bars, settings, 0); again != once) {
    std::fprintf(stderr, "two runs of the same bars differ\n");
    ShowDifference(once, again);
    Describe(bars, settings);
    std::abort();
  }
  // When the setup is not chunkable, the reference is compared with itself, which passes without a
  // third run.
  if (const std::string chunked = chunkable ? Run(bars, settings, chunk) : once; chunked != once) {
    std::fprintf(stderr, "chunks of %d bars differ from one call\n", chunk);
    ShowDifference(once, chunked);
    Describe(bars, settings);
    std::abort();
  }
  return 0;
}

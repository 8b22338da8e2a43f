// Chains from files: the chain file's keys and errors, contracts from files, globs or one file
// with a contract column, no look-ahead, and the same bytes whatever the order of the files and
// the number of cores.
#include "app/data/chain_file.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/data/bar_import.h"
#include "app/data/generate.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// The chart and the rolls as the chain command writes them.
std::string Written(const Chain& chain) {
  // Bars and rolls go into one string, so a single comparison of two chains covers the chart, the
  // contract and adjustment of each bar, and the roll table.
  std::string text;
  AppendChainBarsCsv(text, chain);
  AppendChainRollsCsv(text, chain);
  return text;
}

// Runs the whole load but drops the parsed chain file and the notes: the tests that use it judge
// by the chain and the error text alone.
bool Load(const std::string& path, Chain* chain, std::string* error,
          const ImportOptions& options = {}) {
  ChainFile file;
  std::vector<std::string> notes;
  return LoadChain(path, options, &file, chain, &notes, error);
}

// A generated product's contracts, each contract's CSV text by name.
std::map<std::string, std::string> GeneratedContracts(std::int64_t days, BarPeriod period) {
  ChainGenerateSettings settings;
  settings.days = days;
  settings.bars.period = period;
  settings.bars.startDate = 20200106;
  settings.bars.minMove = 1;
  settings.bars.priceScale = 1;
  settings.bars.startPrice = 3800;
  std::map<std::string, std::string> texts;
  // Taken once from the same bar settings that the contracts are generated with, so the prices in
  // each contract's text are written with the same number of decimals.
  const std::int32_t decimals = BarGenerator(settings.bars).decimals();
  GenerateChain(settings, [&](GeneratedContract contract) {
    // The map sorts the contracts by name, whatever order the generator hands them over in.
    // Assigning the header first starts the text afresh, and the bars are then appended in the
    // order given.
    std::string& text = texts[contract.name];
    text = kBarCsvHeader;
    for (const BarRecord& bar : contract.bars) AppendBarRow(text, bar, decimals);
  });
  return texts;
}

// The rows of `text` up to and including `lastDate`; empty when none.
std::string CutAfter(const std::string& text, std::int32_t lastDate) {
  // The first line is the header and is kept without looking at its date. Each line must end in a
  // newline, because the search for the next one is what moves the loop forward.
  std::string kept;
  std::size_t pos = 0;
  bool any = false;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos + 1);
    pos = end + 1;
    if (kept.empty()) {
      kept = line;
      continue;
    }
    // The date is read from fixed places in a row that starts YYYY-MM-DD: 2024-01-03 gives "2024"
    // + "01" + "03", the number 20240103, which compares directly with a bar date.
    const std::int32_t date = std::stoi(line.substr(0, 4) + line.substr(5, 2) + line.substr(8, 2));
    // Stopping at the first later row relies on the rows being in date order.
    if (date > lastDate) break;
    kept += line;
    any = true;
  }
  // A header with no row under it counts as nothing, so a contract that had not begun trading by
  // the cut yields an empty text and gets no file.
  return any ? kept : "";
}

void WriteChainFolder(const ScopedTempDir& dir, const std::map<std::string, std::string>& texts,
                      const std::string& chainFile) {
  for (const auto& [name, text] : texts) {
    // An empty text stands for a contract with no bars yet. Leaving its file out keeps it from the
    // glob, as if the contract were not listed at that date.
    if (!text.empty()) WriteFile(dir / (name + ".csv"), text);
  }
  WriteFile(dir / "rb.toml", chainFile);
}

TEST(ChainFile, FilesGlobsAndAContractColumnGiveOneChain) {
  const ScopedTempDir dir;
  const std::map<std::string, std::string> texts = GeneratedContracts(400, BarPeriod::kDay);
  ASSERT_GE(texts.size(), 4u);
  WriteChainFolder(dir, texts, "contracts = [\"rb*.csv\"]\n");
  Chain globbed;
  std::string error;
  ASSERT_TRUE(Load(dir / "rb.toml", &globbed, &error)) << error;
  // Asks for several rolls, so that the comparisons below cover the joints between contracts and
  // not just one contract's bars.
  ASSERT_GE(globbed.rolls.size(), 3u);

  // The files named one by one, backwards and one twice.
  std::string list = "contracts = [";
  // The glob added after the names matches the rb files a second time. The same path given twice
  // must count once, whereas two different paths for one contract are an error (case
  // TwoFilesOfOneContract below).
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) list += "\"" + it->first + ".csv\", ";
  list += "\"rb*.csv\"]\n";
  WriteFile(dir / "listed.toml", list);
  Chain listed;
  ASSERT_TRUE(Load(dir / "listed.toml", &listed, &error)) << error;
  EXPECT_EQ(Written(listed), Written(globbed));

  // One file, its rows interleaved by date, the contract in a column of its own.
  std::vector<std::pair<std::string, std::string>> rows;  // date, row
  for (const auto& [name, text] : texts) {
    std::size_t pos = text.find('\n') + 1;
    while (pos < text.size()) {
      const std::size_t end = text.find('\n', pos);
      // The date is the sort key and the contract goes in front of the row, newline included: for
      // rb2401, "2024-01-02,1,..." becomes "rb2401,2024-01-02,1,...".
      rows.emplace_back(text.substr(pos, 10), name + "," + text.substr(pos, end - pos + 1));
      pos = end + 1;
    }
  }
  // Dates written YYYY-MM-DD sort as text in calendar order. The stable sort leaves rows of one
  // date in the order of the map, by contract name, so the file comes out the same on each run.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string all = "Contract," + std::string(kBarCsvHeader);
  for (const auto& row : rows) all += row.second;
  WriteFile(dir / "all.csv", all);
  WriteFile(dir / "all.toml", "data = \"all.csv\"\n");
  Chain column;
  ASSERT_TRUE(Load(dir / "all.toml", &column, &error)) << error;
  std::string fromColumn = Written(column);
  EXPECT_EQ(fromColumn, Written(globbed));
}

TEST(ChainFile, AContractColumnsErrorsNameTheFilesOwnLines) {
  const ScopedTempDir dir;
  WriteFile(dir / "all.csv",
            "Contract,Date,Open,High,Low,Close,Volume,OpenInterest\n"
            "rb2401,2024-01-02,1,1,1,1,1,1\n"
            "rb2405,2024-01-02,1,1,1,1,1,1\n"
            "rb2401,2024-01-03,1,1,1,1,1,1\n"
            "rb2405,2024-01-03,1,1,1,1,1,1\n"
            "rb2405,2024-01-03,1,1,1,1,1,1\n");
  WriteFile(dir / "all.toml", "data = \"all.csv\"\n");
  Chain chain;
  std::string error;
  EXPECT_FALSE(Load(dir / "all.toml", &chain, &error));
  EXPECT_EQ(error,
            dir / "all.csv" + ":6: timestamp 2024-01-03 is not later than the bar before it");
}

// With a single contract there is no roll and so no price shift, which means the chain must return
// exactly the bars and trading days that a plain import of the file gives under the same options.
TEST(ChainFile, OneContractIsThatFilesBars) {
  const ScopedTempDir dir;
  const std::map<std::string, std::string> texts = GeneratedContracts(300, BarPeriod::kFiveMinutes);
  const auto& [name, text] = *texts.begin();
  WriteFile(dir / (name + ".csv"), text);
  WriteFile(dir / "rb.toml", "contracts = [\"" + name + ".csv\"]\n");
  ImportOptions options;
  options.exchangeName = "上海期货交易所";
  Chain chain;
  std::string error;
  ASSERT_TRUE(Load(dir / "rb.toml", &chain, &error, options)) << error;
  ImportedBars imported;
  ASSERT_TRUE(ReadBars(dir / (name + ".csv"), options, &imported, &error)) << error;
  // The sizes are checked first and end the test if they differ, because std::equal with three
  // iterators reads the second range as far as the first one is long.
  ASSERT_EQ(chain.bars.size(), imported.bars.size());
  EXPECT_TRUE(std::equal(chain.bars.begin(), chain.bars.end(), imported.bars.begin(),
                         [](const BarRecord& a, const BarRecord& b) {
                           return a.date == b.date && a.time == b.time && a.open == b.open &&
                                  a.high == b.high && a.low == b.low && a.close == b.close &&
                                  a.volume == b.volume && a.openInterest == b.openInterest;
                         }));
  // Without this check the next comparison would also pass if both lists were empty.
  ASSERT_FALSE(imported.tradingDays.empty());
  EXPECT_EQ(chain.tradingDays, imported.tradingDays);
  EXPECT_TRUE(chain.rolls.empty());
}

TEST(ChainFile, ReadingOptionsApplyToEachContract) {
  const ScopedTempDir dir;
  WriteChainFolder(dir, GeneratedContracts(250, BarPeriod::kFiveMinutes),
                   "contracts = [\"rb*.csv\"]\n");
  ImportOptions daily;
  daily.resample = "1d";
  daily.exchangeName = "上海期货交易所";
  Chain chain;
  std::string error;
  ASSERT_TRUE(Load(dir / "rb.toml", &chain, &error, daily)) << error;
  EXPECT_FALSE(chain.rolls.empty());
  // Strictly rising dates mean one bar a date, also where one contract hands over to the next.
  // Five-minute bars that had missed the resampling would repeat their date and fail here.
  for (std::size_t i = 1; i < chain.bars.size(); ++i) {
    ASSERT_LT(chain.bars[i - 1].date, chain.bars[i].date);
  }
}

// Cut after day d, the chain keeps every roll and every bar up to d (none and difference: the
// same contract's own prices, the same prices on the chart without adjustment).
TEST(ChainFile, NoLookAhead) {
  const std::map<std::string, std::string> texts = GeneratedContracts(700, BarPeriod::kDay);
  for (const char* adjust : {"none", "difference"}) {
    const ScopedTempDir full;
    // With confirm = 2 a roll needs two days in a row of the later contract leading, so a cut on
    // the day before the roll falls where the count has begun but is not complete.
    const std::string chainFile =
        "contracts = [\"rb*.csv\"]\nconfirm = 2\nadjust = \"" + std::string(adjust) + "\"\n";
    WriteChainFolder(full, texts, chainFile);
    Chain whole;
    std::string error;
    ASSERT_TRUE(Load(full / "rb.toml", &whole, &error)) << error;
    ASSERT_GE(whole.rolls.size(), 5u);
    std::vector<std::int32_t> cuts;
    // Each roll is tried from both sides: cut the day before, it must be absent; cut on its day,
    // it must be there. The subtraction may give a number that is no calendar day, such as
    // 20200301 - 1 = 20200300, which is harmless because CutAfter only compares: 20200229 stays
    // and 20200301 goes.
    for (const ChainRoll& roll : whole.rolls) cuts.insert(cuts.end(), {roll.day - 1, roll.day});
    // One more cut a third of the way along the chart, chosen without regard to the rolls.
    cuts.push_back(whole.bars[whole.bars.size() / 3].date);
    for (const std::int32_t cut : cuts) {
      const ScopedTempDir part;
      std::map<std::string, std::string> kept;
      for (const auto& [name, text] : texts) kept[name] = CutAfter(text, cut);
      WriteChainFolder(part, kept, chainFile);
      Chain cutShort;
      ASSERT_TRUE(Load(part / "rb.toml", &cutShort, &error)) << error;
      std::vector<ChainRoll> before;
      // The rolls known by the cut, in the full chain's order, so that index r means the same roll
      // in both chains.
      for (const ChainRoll& roll : whole.rolls) {
        if (roll.day <= cut) before.push_back(roll);
      }
      // The counts must agree before the loop below indexes both lists.
      ASSERT_EQ(cutShort.rolls.size(), before.size()) << adjust << " cut after " << cut;
      for (std::size_t r = 0; r < before.size(); ++r) {
        EXPECT_EQ(cutShort.rolls[r].day, before[r].day);
        // Contracts are compared by name, not by index, since the cut folder may hold fewer files
        // and an index need not point at the same contract in both chains.
        EXPECT_EQ(cutShort.contracts[cutShort.rolls[r].to].name,
                  whole.contracts[before[r].to].name);
        EXPECT_EQ(cutShort.rolls[r].fromClose, before[r].fromClose);
        EXPECT_EQ(cutShort.rolls[r].toClose, before[r].toClose);
        EXPECT_EQ(cutShort.rolls[r].adjustment, before[r].adjustment);
      }
      // Runs over the shorter chain's bars: it must be the beginning of the full one, bar for bar,
      // in date, own close and contract.
      for (std::size_t i = 0; i < cutShort.bars.size(); ++i) {
        ASSERT_EQ(cutShort.own[i].date, whole.own[i].date);
        ASSERT_EQ(cutShort.own[i].close, whole.own[i].close);
        ASSERT_EQ(cutShort.contracts[cutShort.SegmentOf(i).contract].name,
                  whole.contracts[whole.SegmentOf(i).contract].name);
        // Only unadjusted chart prices can be compared. Under difference a later roll shifts the
        // earlier bars: a close of 3000 is charted at 3110 once a roll from 3040 to 3150 is in the
        // data, and at 3000 when the data ends before it.
        if (std::string(adjust) == "none") {
          ASSERT_EQ(cutShort.bars[i].close, whole.bars[i].close);
        }
      }
    }
  }
}

TEST(ChainFile, SameBytesOnOneCoreAsOnAll) {
  const ScopedTempDir dir;
  WriteChainFolder(dir, GeneratedContracts(200, BarPeriod::kOneMinute),
                   "contracts = [\"rb*.csv\"]\n");
  ImportOptions options;
  options.exchangeName = "上海期货交易所";
  Chain all;
  std::string error;
  ASSERT_TRUE(Load(dir / "rb.toml", &all, &error, options)) << error;
  cpu_set_t cores;
  // Keeps the cores allowed at the start, both to choose one of them and to put the setting back
  // afterwards.
  ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  // Takes the first core the test is allowed to use instead of assuming core 0, which may lie
  // outside the allowed set.
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &cores)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  // Process id 0 means the calling thread, and threads it starts later inherit the setting, so the
  // second load is held to the one core from here on.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  Chain single;
  // The result is stored and asserted only after the cores are restored. A failing ASSERT returns
  // from the test at once and would leave the tests after it on one core.
  const bool loaded = Load(dir / "rb.toml", &single, &error, options);
  sched_setaffinity(0, sizeof cores, &cores);
  ASSERT_TRUE(loaded) << error;
  EXPECT_FALSE(all.rolls.empty());
  EXPECT_EQ(Written(single), Written(all));
}

struct ChainFileCase {
  // Becomes the end of the test's name, so it must be unique among the cases and made of letters
  // and digits.
  const char* name;
  std::string chainFile;
  std::map<std::string, std::string> files;  // beside it
  std::string message;                       // after the folder's path
};

// GoogleTest finds this by the argument's namespace and prints the case's name in its output
// instead of the raw bytes of the struct.
void PrintTo(const ChainFileCase& c, std::ostream* os) { *os << c.name; }

class ChainFileError : public ::testing::TestWithParam<ChainFileCase> {};

TEST_P(ChainFileError, NamesTheLine) {
  const ScopedTempDir dir;
  for (const auto& [name, text] : GetParam().files) {
    // A case may put a file in a subfolder, such as old/rb2401.csv, which must exist before the
    // write. For a plain name the parent is the temporary folder itself and nothing is created.
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    WriteFile(dir / name, text);
  }
  WriteFile(dir / "rb.toml", GetParam().chainFile);
  Chain chain;
  std::string error;
  EXPECT_FALSE(Load(dir / "rb.toml", &chain, &error));
  std::string message = GetParam().message;
  // The folder's path is known only at run time, so the expected messages say DIR. Each pass
  // replaces the first one left until none is found; TwoFilesOfOneContract has three.
  for (std::size_t at; (at = message.find("DIR")) != std::string::npos;) {
    message.replace(at, 3, dir.path().string());
  }
  EXPECT_EQ(error, message);
}

// Two rising days with open interest and volume above zero, so that a chain file case using these
// bars fails for its own reason and not for want of data to roll by.
const std::string kBars =
    "Date,Open,High,Low,Close,Volume,OpenInterest\n2024-01-02,1,1,1,1,1,1\n2024-01-03,1,1,1,1,1,"
    "1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ChainFileError,
    ::testing::Values(
        ChainFileCase{"UnknownKey",
                      "contracts = [\"a.csv\"]\nrol = \"volume\"\n",
                      {{"a.csv", kBars}},
                      "DIR/rb.toml:2: unknown key 'rol' (known: contracts, data, expiry, roll, "
                      "confirm, days, adjust)"},
        ChainFileCase{"UnknownRule",
                      "contracts = [\"a.csv\"]\nroll = \"oi\"\n",
                      {{"a.csv", kBars}},
                      "DIR/rb.toml:2: roll must be open-interest, volume or days-before-expiry, "
                      "not 'oi'"},
        ChainFileCase{"UnknownAdjustment",
                      "contracts = [\"a.csv\"]\nadjust = \"back\"\n",
                      {{"a.csv", kBars}},
                      "DIR/rb.toml:2: adjust must be difference, ratio or none, not 'back'"},
        ChainFileCase{"NoContracts",
                      "roll = \"volume\"\n",
                      {},
                      "DIR/rb.toml: no contracts: give contracts = [\"rb2401.csv\", ...] (a file "
                      "a contract, globs allowed) or data = \"FILE\" (one file with a contract "
                      "column)"},
        ChainFileCase{"ContractsAndData",
                      "contracts = [\"a.csv\"]\ndata = \"a.csv\"\n",
                      {{"a.csv", kBars}},
                      "DIR/rb.toml:2: give either contracts (a file a contract) or data (one "
                      "file with a contract column), not both"},
        ChainFileCase{"GlobMatchesNothing",
                      "contracts = [\n  \"rb*.csv\",\n]\n",
                      {},
                      "DIR/rb.toml:2: no file matches DIR/rb*.csv"},
        ChainFileCase{"NoSuchFile",
                      "contracts = [\"rb2401.csv\"]\n",
                      {},
                      "DIR/rb.toml:1: no file DIR/rb2401.csv"},
        ChainFileCase{"GlobInAFolder",
                      "contracts = [\"*/rb2401.csv\"]\n",
                      {},
                      "DIR/rb.toml:1: '*/rb2401.csv': a glob may have * and ? in the file's "
                      "name only, not in its folders"},
        ChainFileCase{"ConfirmWithDaysBeforeExpiry",
                      "contracts = [\"a.csv\"]\nroll = \"days-before-expiry\"\nconfirm = 2\n",
                      {{"a.csv", kBars}},
                      "DIR/rb.toml:3: confirm counts for roll = \"open-interest\" or \"volume\", "
                      "not \"days-before-expiry\""},
        ChainFileCase{"DaysWithOpenInterest",
                      "contracts = [\"a.csv\"]\ndays = 3\n",
                      {{"a.csv", kBars}},
                      "DIR/rb.toml:2: days counts for roll = \"days-before-expiry\" only"},
        ChainFileCase{"ConfirmBelowOne",
                      "contracts = [\"a.csv\"]\nconfirm = 0\n",
                      {{"a.csv", kBars}},
                      "DIR/rb.toml:2: confirm must be at least 1"},
        ChainFileCase{"BadExpiry",
                      "contracts = [\"a.csv\"]\n[expiry]\na = \"2024-02-30\"\n",
                      {{"a.csv", kBars}},
                      "DIR/rb.toml:3: the expiry of a must be a date YYYY-MM-DD"},
        ChainFileCase{"ExpiryOfNoContract",
                      "contracts = [\"a.csv\"]\nexpiry = { b = 2024-05-15 }\n",
                      {{"a.csv", kBars}},
                      "DIR/rb.toml:2: an expiry for b, which the chain does not hold"},
        ChainFileCase{"TwoFilesOfOneContract",
                      "contracts = [\"rb2401.csv\", \"old/rb2401.csv\"]\n",
                      {{"rb2401.csv", kBars}, {"old/rb2401.csv", kBars}},
                      "DIR/rb.toml:1: two files of contract rb2401: DIR/old/rb2401.csv and "
                      "DIR/rb2401.csv"},
        ChainFileCase{"TwoProducts",
                      "# rebar\ncontracts = [\"*.csv\"]\n",
                      {{"rb2401.csv", kBars}, {"hc2401.csv", kBars}},
                      "DIR/rb.toml:2: contracts of two products, hc2401 and rb2401: a chain is "
                      "one product's contracts"},
        ChainFileCase{"NoOpenInterest",
                      "contracts = [\"rb2401.csv\"]\n",
                      {{"rb2401.csv", "Date,Open,High,Low,Close,Volume\n2024-01-02,1,1,1,1,1\n"}},
                      "DIR/rb2401.csv:1: contract rb2401 has no open interest, which roll = "
                      "\"open-interest\" decides by (roll = \"volume\" or \"days-before-expiry\" "
                      "does without it)"},
        ChainFileCase{"StampsNotRising",
                      "contracts = [\"rb2401.csv\"]\n",
                      {{"rb2401.csv",
                        "Date,Open,High,Low,Close,Volume,OpenInterest\n2024-01-03,1,1,1,1,1,1\n"
                        "2024-01-02,1,1,1,1,1,1\n"}},
                      "DIR/rb2401.csv:3: timestamp 2024-01-02 is not later than the bar before "
                      "it"},
        ChainFileCase{"NoContractColumn",
                      "data = \"all.csv\"\n",
                      {{"all.csv", kBars}},
                      "DIR/all.csv:1: no column 'contract' to tell the contracts apart (or name "
                      "a file a contract with contracts = [...])"},
        ChainFileCase{"RowWithoutContract",
                      "data = \"all.csv\"\n",
                      {{"all.csv",
                        "Date,Open,High,Low,Close,Contract\n2024-01-02,1,1,1,1,a\n"
                        "2024-01-03,1,1,1,1\n"}},
                      "DIR/all.csv:3: the row names no contract"}),
    [](const ::testing::TestParamInfo<ChainFileCase>& test) { return test.param.name; });

// The keys that are not the chain's own go to whoever reads them, with their lines.
TEST(ChainFile, HandsOtherKeysToTheirReader) {
  const ScopedTempDir dir;
  WriteFile(dir / "a.csv", kBars);
  std::vector<std::string> read;
  ChainOtherKeys others;
  others.known = "the keys of an instrument file";
  // The reader's answer decides the error: kUnknown leaves it to ReadChainFile to report the key
  // with the list of known ones, while kFailed means the reader has already written its own
  // message, which must come through unchanged.
  others.read = [&read](const std::string& path, std::string_view key, const toml::node& node,
                        std::string* error) {
    if (key != "min-move") return ChainOtherKeys::Read::kUnknown;
    if (!node.is_integer()) {
      *error = path + ":" + std::to_string(node.source().begin.line) + ": not a number";
      return ChainOtherKeys::Read::kFailed;
    }
    read.emplace_back(key);
    return ChainOtherKeys::Read::kRead;
  };
  ChainFile file;
  std::string error;
  WriteFile(dir / "rb.toml", "contracts = [\"a.csv\"]\nmin-move = 2\n");
  ASSERT_TRUE(ReadChainFile(dir / "rb.toml", others, &file, &error)) << error;
  // Exactly one entry shows that the reader accepted min-move once and that contracts stayed with
  // the chain file's own keys.
  EXPECT_EQ(read, std::vector<std::string>{"min-move"});
  WriteFile(dir / "rb.toml", "contracts = [\"a.csv\"]\n\nmin-move = \"two\"\n");
  EXPECT_FALSE(ReadChainFile(dir / "rb.toml", others, &file, &error));
  EXPECT_EQ(error, dir / "rb.toml" + ":3: not a number");
  WriteFile(dir / "rb.toml", "contracts = [\"a.csv\"]\nmin-mov = 2\n");
  EXPECT_FALSE(ReadChainFile(dir / "rb.toml", others, &file, &error));
  // The reader's `known` text closes the list after "and". Without another reader the list ends at
  // adjust, as in the case UnknownKey.
  EXPECT_EQ(error, dir / "rb.toml" +
                       ":2: unknown key 'min-mov' (known: contracts, data, expiry, roll, confirm, "
                       "days, adjust, and the keys of an instrument file)");
}

TEST(ChainFile, GlobsMatchAsAShellDoes) {
  const ScopedTempDir dir;
  for (const char* name : {"rb2401.csv", "rb2405.csv", "rb24.csv", ".rb2409.csv", "rb2401.txt"}) {
    WriteFile(dir / name, kBars);
  }
  struct Case {
    const char* glob;
    std::vector<std::string> files;
  };
  for (const Case& c :
       {Case{"rb24??.csv", {"rb2401.csv", "rb2405.csv"}},
        Case{"*.csv", {"rb24.csv", "rb2401.csv", "rb2405.csv"}},
        Case{"rb*1.*", {"rb2401.csv", "rb2401.txt"}}, Case{".rb*", {".rb2409.csv"}}}) {
    WriteFile(dir / "rb.toml", "contracts = [\"" + std::string(c.glob) + "\"]\n");
    ChainFile file;
    std::string error;
    // Reading the chain file is enough to resolve the globs, so no chain is built from the matches
    // here.
    ASSERT_TRUE(ReadChainFile(dir / "rb.toml", {}, &file, &error)) << error;
    std::vector<std::string> expected;
    for (const std::string& name : c.files) expected.push_back(dir / name);
    // Comparing the lists whole checks the order of the files as well as which ones matched.
    EXPECT_EQ(file.contractFiles, expected) << c.glob;
  }
}

}  // namespace
}  // namespace brindlemoxie::app

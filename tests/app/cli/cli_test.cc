// The brindlemoxie command as a user meets it: exit codes, messages, and no files when a run
// does not go through.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::HasSubstr;
using testing::ListFolder;
using testing::ReadFile;
using testing::RunBrindlemoxie;
using testing::ScopedTempDir;
using testing::WriteFile;

// Three valid bars five minutes apart on one day, which the summary test expects to be inferred as
// minute bars. There is no volume column, and the volume cap test depends on that.
constexpr const char* kGoodData =
    "Date,Time,Open,High,Low,Close\n"
    "2024-01-02,09:00,10,11,9,10\n"
    "2024-01-02,09:05,10,12,10,11\n"
    "2024-01-02,09:10,11,11,10,10\n";

// Gives each test a fresh temporary folder with a valid data file in it. The output folder is only
// named, not created, so a test can tell from its absence that a refused run wrote nothing.
class CommandLine : public ::testing::Test {
 protected:
  CommandLine() : data_(dir_ / "bars.csv"), out_(dir_ / "out") { WriteFile(data_, kGoodData); }

  // Has to stay ahead of the two paths: members are initialised in the order they are declared,
  // and both paths are built from this folder.
  ScopedTempDir dir_;
  std::string data_;
  std::string out_;
};

struct UsageCase {
  // Becomes the last part of the test's name, so it must be unique in its suite and made of
  // characters GoogleTest accepts there.
  const char* name;
  std::vector<std::string> options;  // after "run DATA --out DIR"
  const char* message;               // the first line of standard error
};

// GoogleTest finds this through the argument's namespace and prints the case's name on a failure,
// instead of the raw bytes of the struct.
void PrintTo(const UsageCase& testCase, std::ostream* os) { *os << testCase.name; }

// CommandLine already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadOption : public CommandLine, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(BadOption, ExitsWithTwoAndWritesNothing) {
  // The data file is valid and the output folder is given, so the option appended below is the one
  // thing that can be refused.
  std::vector<std::string> args = {"run", data_, "--out", out_};
  for (const std::string& option : GetParam().options) args.push_back(option);
  const testing::CommandResult result = RunBrindlemoxie(args);
  EXPECT_EQ(result.exitCode, 2);
  // Only the first line is compared whole; the hint about --help that follows is checked apart.
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')), GetParam().message);
  EXPECT_THAT(result.err, HasSubstr("Run 'brindlemoxie run --help' for the options."));
  EXPECT_TRUE(result.out.empty());
  // The refusal has to come before the output folder is made, or a mistyped option would leave an
  // empty folder behind.
  EXPECT_FALSE(std::filesystem::exists(out_));
}

// Each case spoils one option and gives the whole first line of the message, so a change of
// wording in the command has to be made here too. Offsets in the messages count bytes, not
// characters: 交易所 takes 9 bytes in UTF-8 and the space one more, which puts U+1F4C8 at offset 10.
// The lambda at the end turns the case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Options, BadOption,
    ::testing::Values(
        UsageCase{"UnknownOption", {"--speed", "3"}, "brindlemoxie run: --speed is not an option"},
        UsageCase{"MistypedOption",
                  {"--risk-percnet", "2"},
                  "brindlemoxie run: --risk-percnet: did you mean --risk-percent?"},
        UsageCase{"MistypedOptionWithItsValue",
                  {"--encodng=gbk"},
                  "brindlemoxie run: --encodng: did you mean --encoding?"},
        UsageCase{"NotANumber",
                  {"--capital", "lots"},
                  "brindlemoxie run: Could not convert: --capital = lots"},
        UsageCase{"Clock",
                  {"--clock", "2024-01-02"},
                  "brindlemoxie run: --clock must be wall, bar or \"YYYY-MM-DD HH:MM:SS\", not "
                  "'2024-01-02'"},
        UsageCase{"ClockWithNoSuchDay",
                  {"--clock", "2024-02-30 10:00:00"},
                  "brindlemoxie run: --clock must be wall, bar or \"YYYY-MM-DD HH:MM:SS\", not "
                  "'2024-02-30 10:00:00'"},
        UsageCase{"Fill",
                  {"--fill", "later"},
                  "brindlemoxie run: --fill must be immediate or checkout, not 'later'"},
        UsageCase{"MarginCheck",
                  {"--margin-check", "yes"},
                  "brindlemoxie run: --margin-check must be on or off, not 'yes'"},
        UsageCase{"LastTradeFilter",
                  {"--last-trade-filter", "1"},
                  "brindlemoxie run: --last-trade-filter must be true or false, not '1'"},
        UsageCase{"BarType",
                  {"--bar-type", "7"},
                  "brindlemoxie run: --bar-type must be a code 0 to 6 or tick, second, minute, "
                  "day, week, month, year; not '7'"},
        UsageCase{"Chunk", {"--chunk", "0"}, "brindlemoxie run: --chunk must be at least 1"},
        UsageCase{"Slippage",
                  {"--slippage-ticks", "-1"},
                  "brindlemoxie run: --slippage-ticks must be at least 0"},
        UsageCase{"MinMove", {"--min-move", "0"}, "brindlemoxie run: min-move must be at least 1"},
        UsageCase{"PriceScale",
                  {"--price-scale", "-0.01"},
                  "brindlemoxie run: price-scale must be a number above 0"},
        UsageCase{"MarginRatio",
                  {"--margin-ratio", "-1"},
                  "brindlemoxie run: margin-ratio must be a number of at least 0"},
        UsageCase{
            "Capital", {"--capital", "0"}, "brindlemoxie run: capital must be a number above 0"},
        UsageCase{"RiskPercent",
                  {"--risk-percent", "0"},
                  "brindlemoxie run: --risk-percent must be a number above 0"},
        UsageCase{"Length",
                  {"--entry-length", "0.5"},
                  "brindlemoxie run: --entry-length must be at least 1"},
        UsageCase{"ExchangeNotUtf8",
                  {"--exchange", "\xB4\xF3\xC1\xAC"},
                  "brindlemoxie run: exchange name: cannot convert \"\\xB4\\xF3\\xC1\\xAC\" to "
                  "GBK: it is not valid UTF-8 (byte 0xB4 at offset 0)"},
        UsageCase{"ExchangeWithoutGbk",
                  {"--exchange", "交易所 \xF0\x9F\x93\x88"},
                  "brindlemoxie run: exchange name: cannot convert \"交易所 \xF0\x9F\x93\x88\" "
                  "to GBK: U+1F4C8 at offset 10 has no GBK form"},
        UsageCase{"InstrumentFileMissing",
                  {"--instrument", "/no/such.toml"},
                  "brindlemoxie run: /no/such.toml: File could not be opened for reading"},
        UsageCase{"TickPrice",
                  {"--price", "close"},
                  "brindlemoxie run: --price: 'close' is not one of last|bid|ask|mid"},
        UsageCase{"ResamplePeriod",
                  {"--resample", "5min"},
                  "brindlemoxie run: --resample '5min' is not a period: give seconds, minutes or "
                  "hours up to a day (10s, 1m, 5m, 15m, 1h), 1d or 1w"},
        UsageCase{"TimeZone",
                  {"--timezone", "Shanghai"},
                  "brindlemoxie run: --timezone 'Shanghai' is not in the system's time-zone "
                  "database; give an IANA name such as Asia/Shanghai or America/New_York"},
        UsageCase{"DateFormat",
                  {"--date-format", "%d/%m"},
                  "brindlemoxie run: --date-format '%d/%m' needs a day (%d), a month (%m) and a "
                  "year (%Y or %y)"},
        UsageCase{"InstrumentFileIsAFolder",
                  {"--instrument", "/"},
                  "brindlemoxie run: /: it is a folder, not a file"},
        UsageCase{"WarmUp",
                  {"--warm-up", "soon"},
                  "brindlemoxie run: warm-up must be auto or a whole number of bars, not 'soon'"},
        UsageCase{"NegativeWarmUp",
                  {"--warm-up", "-5"},
                  "brindlemoxie run: warm-up must be auto or a whole number of bars, not '-5'"},
        UsageCase{"VolumeShare",
                  {"--max-volume-share", "1.5"},
                  "brindlemoxie run: --max-volume-share must be a number above 0 and at most 1"},
        UsageCase{"CloseTodayRate",
                  {"--close-today-commission-rate", "-0.1"},
                  "brindlemoxie run: close-today-commission-rate must be a number of at least 0"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The key is spelled with an underscore where the file format wants min-move. The valid capital on
// the first line shows that the message gives the line of the fault, 2, and a fault in this file
// exits with 2 like a bad option.
TEST_F(CommandLine, InstrumentFileWithAnUnknownKey) {
  WriteFile(dir_ / "instrument.toml", "capital = 5\nmin_move = 2\n");
  const testing::CommandResult result =
      RunBrindlemoxie({"run", data_, "--out", out_, "--instrument", dir_ / "instrument.toml"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr(dir_ / "instrument.toml" + ":2: unknown key 'min_move'"));
  EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(CommandLine, InstrumentFileWithAValueOfTheWrongType) {
  WriteFile(dir_ / "instrument.toml", "contract-unit = 2.5\n");
  const testing::CommandResult result =
      RunBrindlemoxie({"run", data_, "--out", out_, "--instrument", dir_ / "instrument.toml"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err,
              HasSubstr(dir_ / "instrument.toml" + ":1: contract-unit must be a whole number"));
}

TEST_F(CommandLine, APriceStepAsADecimal) {
  WriteFile(dir_ / "step.toml", "price-step = 0.2\n");
  const testing::CommandResult result =
      RunBrindlemoxie({"run", data_, "--out", out_, "--instrument", dir_ / "step.toml", "--module",
                       testing::FakeModulePath()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto summary = nlohmann::json::parse(ReadFile(out_ + "/summary.json"));
  // The decimal step is stored as a whole number of price units: 0.2 becomes 2 steps of 0.1.
  EXPECT_EQ(summary["instrument"]["min_move"], 2);
  EXPECT_EQ(summary["instrument"]["price_scale"], 0.1);
  struct Case {
    const char* file;
    std::string message;
  };
  // The first case shows that a decimal min-move is refused with advice to use price-step instead.
  // The second message is matched without a file position.
  const Case cases[] = {
      {"min-move = 0.2\n",
       dir_ / "bad.toml" +
           ":1: min-move must be a whole number, the step in price-scale units; a step of 0.2 "
           "is price-step = 0.2"},
      {"price-step = -1\n",
       "price-step must be a decimal above 0 of at most 9 places, such as 0.2, not -1"},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / "bad.toml", c.file);
    const testing::CommandResult bad =
        RunBrindlemoxie({"run", data_, "--out", dir_ / "bad", "--instrument", dir_ / "bad.toml"});
    EXPECT_EQ(bad.exitCode, 2) << c.file;
    EXPECT_THAT(bad.err, HasSubstr(c.message)) << c.file;
  }
}

// The capital and the contract unit are given in both places and must come from the command line,
// 2000000 over 500000 and 5 over 10. The other keys must keep the file's values.
TEST_F(CommandLine, CommandLineOverridesTheInstrumentFile) {
  WriteFile(dir_ / "instrument.toml",
            "exchange = \"上海期货交易所\"\n"
            "min-move = 2\n"
            "price-scale = 0.5\n"
            "contract-unit = 10\n"
            "big-point-value = 3\n"
            "margin-ratio = 0.07\n"
            "commission-per-lot = 2.5\n"
            "commission-rate = 0.0001\n"
            "warm-up = 7\n"
            "capital = 500000\n");
  const testing::CommandResult result = RunBrindlemoxie(
      {"run", data_, "--out", out_, "--instrument", dir_ / "instrument.toml", "--capital",
       "2000000", "--contract-unit", "5", "--module", testing::FakeModulePath()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto summary = nlohmann::json::parse(ReadFile(out_ + "/summary.json"));
  // The whole object is compared, so a key added to the summary's instrument has to be added here.
  // The file sets no close-today commissions, and they take the ordinary ones, 2.5 a lot and a
  // rate of 0.0001.
  EXPECT_EQ(summary["instrument"],
            nlohmann::json::parse(R"({"exchange": "上海期货交易所", "min_move": 2,
                "price_scale": 0.5, "contract_unit": 5, "big_point_value": 3.0,
                "margin_ratio": 0.07, "commission_per_lot": 2.5, "commission_rate": 0.0001,
                "close_today_commission_per_lot": 2.5,
                "close_today_commission_rate": 0.0001})"));
  EXPECT_EQ(summary["account"]["initial_capital"], 2000000.0);
  EXPECT_EQ(summary["host"]["warm_up"], 7);
}

// The volume cap needs the bars' volumes: a file without them is refused, naming it.
TEST_F(CommandLine, AVolumeCapWithoutVolumesExitsWithTwo) {
  const testing::CommandResult result =
      RunBrindlemoxie({"run", data_, "--out", out_, "--max-volume-share", "0.5"});
  // The code is 2, as for a bad option, and not the 1 that faulty data gives: the file is valid by
  // itself and only the option asks for volumes.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "brindlemoxie: " + data_ +
                            ": the file has no volume column, which max-volume-share needs\n");
  EXPECT_FALSE(std::filesystem::exists(out_));
}

// A lot opened and closed on one trading day pays the close-today commission, 5 a lot against
// 1. A module that buys the bar's volume at the close and sells all when the open interest is
// 1 buys 2 lots on Monday night, which on SHFE is Tuesday's trading day, and sells them on
// Tuesday morning: 2 + 2 × 5 = 12. It buys 1 on Tuesday afternoon and sells it on Tuesday
// night, Wednesday's trading day: 1 + 1 = 2. By the calendar the two trades swap.
TEST_F(CommandLine, TheCloseTodayCommissionGoesByTheTradingDay) {
  // Volume and open interest act as orders to the module here: the volume is the number of lots to
  // buy, and an open interest of 1 means sell all. The prices never change, so they play no part
  // in the result.
  WriteFile(data_,
            "Date,Time,Open,High,Low,Close,Volume,OpenInterest\n"
            "2024-03-04,21:00,100,101,99,100,2,0\n"
            "2024-03-05,09:00,100,101,99,100,0,1\n"
            "2024-03-05,14:00,100,101,99,100,1,0\n"
            "2024-03-05,21:00,100,101,99,100,0,1\n"
            "2024-03-06,09:00,100,101,99,100,0,0\n");
  // Both runs write to the same folder, so the second also has to replace the files of the first.
  for (const bool calendar : {false, true}) {
    std::vector<std::string> args = {"run",
                                     data_,
                                     "--out",
                                     out_,
                                     "--exchange",
                                     "shfe",
                                     "--commission-per-lot",
                                     "1",
                                     "--close-today-commission-per-lot",
                                     "5",
                                     "--module",
                                     testing::BuildDir() + "/libapp_trading_fake_module.so"};
    if (calendar) args.insert(args.end(), {"--trading-day", "calendar"});
    const testing::CommandResult result = RunBrindlemoxie(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto trades = testing::SplitCsv(ReadFile(out_ + "/trades.csv"));
    // The header and two trades. Columns count from 0, so index 9 is the tenth, the trade's
    // commission.
    ASSERT_EQ(trades.size(), 3u);
    // By the calendar the first trade is bought on 4 March and sold on 5 March, so it pays the
    // ordinary rate both ways: 2 + 2 × 1 = 4. The second opens and closes on 5 March and pays 1 +
    // 5 = 6.
    EXPECT_EQ(trades[1][9], calendar ? "4" : "12");
    EXPECT_EQ(trades[2][9], calendar ? "6" : "2");
    const auto summary = nlohmann::json::parse(ReadFile(out_ + "/summary.json"));
    // The short code shfe given on the command line is written to the summary as the exchange's
    // full name.
    EXPECT_EQ(summary["instrument"]["exchange"], "上海期货交易所");
  }
}

TEST_F(CommandLine, BadDataExitsWithOneAndWritesNothing) {
  WriteFile(data_, "Date,Open,High,Low,Close\n2024-01-02,10,11,9,10\n2024-01-03,10,9,10,10\n");
  const testing::CommandResult result = RunBrindlemoxie({"run", data_, "--out", out_});
  // The exit code tells the kinds of failure apart: 1 for data that cannot be used, 2 for options,
  // 3 for a module, a run or an output folder that fails.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "brindlemoxie: " + data_ + ":3: high 9 is below low 10\n");
  EXPECT_FALSE(std::filesystem::exists(out_));
}

// A file named on a Chinese Windows system keeps its GBK name on a Linux disk.
TEST_F(CommandLine, AGbkFileNameIsShownAndWrittenInUtf8) {
  // These bytes are not valid UTF-8. The file must be opened by them as they stand, while the
  // printed summary and summary.json show the name converted, which is therefore not the name on
  // disk.
  const std::string gbk = dir_ / "\xC2\xDD\xCE\xC6.csv";  // 螺纹.csv
  WriteFile(gbk, kGoodData);
  const testing::CommandResult result =
      RunBrindlemoxie({"run", gbk, "--out", out_, "--module", testing::FakeModulePath()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("data            " + dir_ / "螺纹.csv" + "\n"));
  const auto summary = nlohmann::json::parse(ReadFile(out_ + "/summary.json"));
  EXPECT_EQ(summary["data"], dir_ / "螺纹.csv");
}

TEST_F(CommandLine, MissingDataExitsWithOne) {
  const testing::CommandResult result = RunBrindlemoxie({"run", dir_ / "none.csv", "--out", out_});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "brindlemoxie: " + dir_ / "none.csv" + ": cannot read: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(out_));
}

// Goes through three failures in turn: no file at the path, a file that is not a library, and a
// library that loads but lacks the entry point Execute. All exit with 3 and none may leave an
// output folder.
TEST_F(CommandLine, AModuleThatCannotBeLoadedExitsWithThree) {
  testing::CommandResult result =
      RunBrindlemoxie({"run", data_, "--out", out_, "--module", dir_ / "none.so"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.err,
            "brindlemoxie: cannot load the module " + dir_ / "none.so" + ": no such file\n");
  WriteFile(dir_ / "text.so", "not a library");
  result = RunBrindlemoxie({"run", data_, "--out", out_, "--module", dir_ / "text.so"});
  EXPECT_EQ(result.exitCode, 3);
  // Only the beginning is fixed, since the rest of the message is the reason why loading failed.
  EXPECT_THAT(result.err,
              HasSubstr("brindlemoxie: cannot load the module " + dir_ / "text.so" + ": "));
  const std::string noExecute = testing::BuildDir() + "/libSysFuncs.so";
  result = RunBrindlemoxie({"run", data_, "--out", out_, "--module", noExecute});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.err, "brindlemoxie: the module " + noExecute + " has no function Execute\n");
  EXPECT_FALSE(std::filesystem::exists(out_));
}

// The stand-in module runs out of memory on the bar with volume 13, after rows were written.
TEST_F(CommandLine, ARunThatFailsLeavesNoFileAndKeepsOlderOnes) {
  // The volume of 13 is on the last bar, so two bars have gone through before the failure and
  // there is output to throw away.
  WriteFile(data_,
            "Date,Time,Open,High,Low,Close,Volume\n"
            "2024-01-02,09:00,10,11,9,10,1\n"
            "2024-01-02,09:05,10,12,10,11,2\n"
            "2024-01-02,09:10,11,11,10,10,13\n");
  std::filesystem::create_directory(out_);
  // An older result under a name the run itself writes, so the test would catch a run that
  // replaces its files before it has succeeded.
  WriteFile(out_ + "/orders.csv", "from before\n");
  const testing::CommandResult result =
      RunBrindlemoxie({"run", data_, "--out", out_, "--module", testing::FakeModulePath()});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.err, "brindlemoxie: the run failed: std::bad_alloc\n");
  // The listing would also show temporary files with dot names, so this proves that those are gone
  // too.
  EXPECT_EQ(ListFolder(out_), std::vector<std::string>{"orders.csv"});
  EXPECT_EQ(ReadFile(out_ + "/orders.csv"), "from before\n");
}

TEST_F(CommandLine, AnOutputFolderThatCannotBeMadeExitsWithThree) {
  // A plain file stands where the output path needs a folder, so no folder can be made beneath it,
  // whatever the user's rights.
  WriteFile(dir_ / "file", "");
  const testing::CommandResult result = RunBrindlemoxie(
      {"run", data_, "--out", dir_ / "file/out", "--module", testing::FakeModulePath()});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_THAT(result.err, HasSubstr("brindlemoxie: cannot create the folder " + dir_ / "file/out"));
}

TEST_F(CommandLine, ASuccessfulRunPrintsItsSummary) {
  const testing::CommandResult result =
      RunBrindlemoxie({"run", data_, "--out", out_, "--module", testing::FakeModulePath()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Standard error must stay empty on a clean run, so a new note or warning for ordinary data
  // would fail here.
  EXPECT_TRUE(result.err.empty()) << result.err;
  EXPECT_THAT(result.out, HasSubstr("bars            3 from 2024-01-02 to 2024-01-02, minute "
                                    "bars (inferred)\n"));
  EXPECT_THAT(result.out, HasSubstr("outputs         " + out_ + "\n"));
  // The list is exact: an output added to a run must be named here, and a temporary file left
  // behind would show up as an extra entry.
  EXPECT_EQ(ListFolder(out_),
            (std::vector<std::string>{"commentary.csv", "daily.csv", "equity.csv", "orders.csv",
                                      "registry.csv", "summary.json", "trades.csv"}));
}

TEST_F(CommandLine, TheTimeFieldMissingFromTheHeaderIsANote) {
  // The header names five columns while the row has six fields, the second of them a time. The
  // file is read all the same: the exit code is 0 and the note goes to standard error.
  WriteFile(data_, "Date,Open,High,Low,Close\n2024-01-02,09:01:00,10,11,9,10\n");
  const testing::CommandResult result =
      RunBrindlemoxie({"run", data_, "--out", out_, "--module", testing::FakeModulePath()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, data_ +
                            ":2: note: the rows have one field more than the header, a time "
                            "after the date; reading the columns as Date,Time,Open,High,Low,"
                            "Close\n");
}

// Quotes with the day first and an empty bid, made into minute bars of the ask.
TEST_F(CommandLine, RunAndSweepReadQuotesAsTheOptionsSay) {
  // The header has four names but the rows have five fields, as date and time are split by a
  // comma. 01/03/16 can be 1 March or 3 January, and no row settles which, so the first run below
  // must be refused.
  WriteFile(data_,
            "TimeStamp,cross,bid,offer\n01/03/16,23:43:11,AUD/JPY,,84.5\n"
            "01/03/16,23:43:50,AUD/JPY,,84.7\n01/03/16,23:44:02,AUD/JPY,,84.6\n");
  // Shared by run and sweep, so that both commands are shown to take the same options for reading
  // data.
  const std::vector<std::string> reading = {"--resample", "1m",       "--price",
                                            "ask",        "--module", testing::FakeModulePath()};
  std::vector<std::string> run = {"run", data_, "--out", out_};
  run.insert(run.end(), reading.begin(), reading.end());
  const testing::CommandResult refused = RunBrindlemoxie(run);
  EXPECT_EQ(refused.exitCode, 1);
  // The refusal is a fault of the data, code 1, and spells out both options the user can choose
  // from.
  EXPECT_THAT(refused.err, HasSubstr("say which with --date-format %d/%m/%y or --date-format "
                                     "%m/%d/%y"));
  run.insert(run.end(), {"--date-format", "%d/%m/%y"});
  const testing::CommandResult result = RunBrindlemoxie(run);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("bars            2 from 2016-03-01 to 2016-03-01, minute"));
  const std::string equity = ReadFile(out_ + "/equity.csv");
  // A bar carries the time its minute ends and the last ask in it: the quotes at 23:43:11 and
  // 23:43:50 make the bar 23:44:00 at 84.7, and the one at 23:44:02 makes 23:45:00 at 84.6.
  EXPECT_THAT(equity, HasSubstr("\n0,20160301,234400,84.7,"));
  EXPECT_THAT(equity, HasSubstr("\n1,20160301,234500,84.6,"));
  std::vector<std::string> sweep = {"sweep",        data_,           "--out",
                                    dir_ / "sweep", "--date-format", "%d/%m/%y"};
  // The date format is already in the list, so the sweep is not stopped by the ambiguous dates.
  sweep.insert(sweep.end(), reading.begin(), reading.end());
  const testing::CommandResult swept = RunBrindlemoxie(sweep);
  EXPECT_EQ(swept.exitCode, 0) << swept.err;
}

// A bare call is a usage error: the list of commands goes to standard error with code 2, while
// help that was asked for goes to standard output with code 0.
TEST(Command, WithoutACommandShowsTheCommands) {
  const testing::CommandResult result = RunBrindlemoxie({});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("usage: brindlemoxie COMMAND [options]"));
  EXPECT_THAT(result.err, HasSubstr("  run "));
  EXPECT_THAT(result.err, HasSubstr("  generate "));
}

TEST(Command, UnknownCommand) {
  const testing::CommandResult result = RunBrindlemoxie({"walk"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("brindlemoxie: unknown command 'walk'\n"));
}

TEST(Command, HelpGoesToStandardOutput) {
  // The first list spells out its type because the loop's element type is deduced from it; with
  // bare braces throughout this would not compile.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"run", "--help"}, {"generate", "--help"}}) {
    const testing::CommandResult result = RunBrindlemoxie(args);
    EXPECT_EQ(result.exitCode, 0) << args.front();
    EXPECT_FALSE(result.out.empty());
    EXPECT_TRUE(result.err.empty());
  }
  // The help text has to show default values as well as option names.
  EXPECT_THAT(RunBrindlemoxie({"run", "--help"}).out, HasSubstr("(default 0.01)"));
}

TEST(Command, RunNeedsDataAndAnOutputFolder) {
  testing::CommandResult result = RunBrindlemoxie({"run"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("brindlemoxie run: DATA is required"));
  // The test creates no bars.csv, yet the complaint is about --out: missing options are reported
  // before the data is looked for.
  result = RunBrindlemoxie({"run", "bars.csv"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("brindlemoxie run: --out is required"));
}

// The two runs differ only in the output path, so equal files show that the seed and the other
// options settle the content, with nothing taken from the clock or the path.
TEST(Generate, TheSameOptionsWriteTheSameFile) {
  const ScopedTempDir dir;
  const std::vector<std::string> options = {"generate", "--bars", "500",     "--seed",    "9",
                                            "--period", "1m",     "--start", "2024-05-06"};
  std::vector<std::string> first = options;
  first.insert(first.end(), {"--out", dir / "a.csv"});
  std::vector<std::string> second = options;
  second.insert(second.end(), {"--out", dir / "b.csv"});
  ASSERT_EQ(RunBrindlemoxie(first).exitCode, 0);
  ASSERT_EQ(RunBrindlemoxie(second).exitCode, 0);
  const std::string text = ReadFile(dir / "a.csv");
  EXPECT_EQ(text, ReadFile(dir / "b.csv"));
  // The header takes 50 characters with its newline and the first date and time 20 with their
  // commas, which makes 70. The prices after them are left open.
  EXPECT_EQ(text.substr(0, 70),
            "Date,Time,Open,High,Low,Close,Volume,OpenInterest\n2024-05-06,09:00:00,");
  // One header line and 500 bars, which also shows that the last line ends with a newline.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 501);
}

struct GenerateUsageCase {
  const char* name;
  std::vector<std::string> options;
  const char* message;
};

void PrintTo(const GenerateUsageCase& testCase, std::ostream* os) { *os << testCase.name; }

// Needs no data file, since generate makes its own, so it derives from TestWithParam and not from
// CommandLine.
class GenerateBadOption : public ::testing::TestWithParam<GenerateUsageCase> {};

TEST_P(GenerateBadOption, ExitsWithTwoAndWritesNothing) {
  const ScopedTempDir dir;
  std::vector<std::string> args = {"generate", "--out", dir / "bars.csv"};
  for (const std::string& option : GetParam().options) args.push_back(option);
  const testing::CommandResult result = RunBrindlemoxie(args);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')), GetParam().message);
  // An empty folder rules out both bars.csv and a temporary file left beside it.
  EXPECT_TRUE(ListFolder(dir.path()).empty());
}

// Each case breaks one option of generate. The exchange message lists the known names in a fixed
// order, so an exchange added to the command changes this text too.
INSTANTIATE_TEST_SUITE_P(
    Options, GenerateBadOption,
    ::testing::Values(
        GenerateUsageCase{"Period",
                          {"--period", "1h"},
                          "brindlemoxie generate: --period must be 1m, 5m or 1d, not '1h'"},
        GenerateUsageCase{"Start",
                          {"--start", "2024/01/02"},
                          "brindlemoxie generate: --start must be a date YYYY-MM-DD, not "
                          "'2024/01/02'"},
        GenerateUsageCase{
            "Bars", {"--bars", "0"}, "brindlemoxie generate: --bars must be at least 1"},
        GenerateUsageCase{"Exchange",
                          {"--exchange", "CME"},
                          "brindlemoxie generate: --exchange 'CME' is not an exchange whose "
                          "sessions are known: 上海证券交易所, 深圳证券交易所, "
                          "中国金融期货交易所, 上海期货交易所, 郑州商品交易所, 大连商品交易所"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace brindlemoxie::app

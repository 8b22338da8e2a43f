/*
 * Checks the bar importer from both sides: which texts it accepts and the bars and notes they
 * give, and which it refuses and with what exact message. Tables of cases go through ImportBars by
 * way of a temporary file, while the piecewise tests hand text straight to the parser and hold the
 * result of several pieces against that of one. The last tests guess the bar type from the spacing
 * of stamps built in memory. Bars are compared through BarIs, and Bar builds the expected ones.
 */
#include "app/data/bar_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/data/calendar.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

// Compares all eight fields with plain ==, with no tolerance for the prices. An expected bar
// therefore has to be written as the same decimal value as the text, so that both convert to the
// same double.
MATCHER_P(BarIs, expected, "") {
  return arg.date == expected.date && arg.time == expected.time && arg.open == expected.open &&
         arg.high == expected.high && arg.low == expected.low && arg.close == expected.close &&
         arg.volume == expected.volume && arg.openInterest == expected.openInterest;
}

// Takes the date as YYYYMMDD and the time as HHMMSS without leading zeros, so 09:05:00 is 90500
// and a bar without a time has 0. Volume and open interest default to 0, which is what the
// importer gives when the file has no such column.
BarRecord Bar(std::int32_t date, std::int32_t time, double open, double high, double low,
              double close, double volume = 0, double openInterest = 0) {
  return {date, time, open, high, low, close, volume, openInterest};
}

struct AcceptedCase {
  const char* name;
  const char* text;
  std::vector<BarRecord> bars;
  std::vector<std::string> notes;  // with "FILE" for the file's path
};

// GoogleTest finds this by the type's namespace and prints the case's name in a failure; without
// it the parameter would be dumped as raw bytes.
void PrintTo(const AcceptedCase& testCase, std::ostream* os) { *os << testCase.name; }

class ImportAccepts : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(ImportAccepts, ReadsEveryBar) {
  const AcceptedCase& c = GetParam();
  const ScopedTempDir dir;
  const std::string path = dir / "bars.csv";
  WriteFile(path, c.text);

  ImportedBars imported;
  std::string error;
  // Fatal, with the importer's own message, since the bars and notes below mean nothing after a
  // refused file.
  ASSERT_TRUE(ImportBars(path, &imported, &error)) << error;
  // One matcher for each expected bar lets ElementsAreArray check the count and the order as well
  // as the fields, without an operator== on BarRecord.
  std::vector<::testing::Matcher<BarRecord>> matchers;
  for (const BarRecord& bar : c.bars) matchers.push_back(BarIs(bar));
  EXPECT_THAT(imported.bars, ::testing::ElementsAreArray(matchers));
  std::vector<std::string> notes;
  // The path differs on each run, so it is put in for the marker here. Every expected note must
  // contain FILE: if find came back with npos, replace would throw.
  for (std::string note : c.notes) notes.push_back(note.replace(note.find("FILE"), 4, path));
  EXPECT_EQ(imported.notes, notes);
}

// Some cases pin down two things at once. Adj Close is skipped with a note but the unknown column
// Note without one, and a date alone in a DateTime column gives the time 0. In
// TimeInRowsButNotInHeader seven names meet rows of eight fields, and the extra one is taken as a
// time because it stands after the date and reads as one. The names given by the function at the
// end must be unique and hold only letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImportAccepts,
    ::testing::Values(
        AcceptedCase{"YahooExport",
                     "Date,Open,High,Low,Close,Adj Close,Volume\n"
                     "1996-04-12,1.052083,1.791667,1.020833,1.375000,1.375000,408720000\n"
                     "1996-04-15,1.489583,1.500000,1.250000,1.343750,1.343750,79219200\n",
                     {Bar(19960412, 0, 1.052083, 1.791667, 1.020833, 1.375, 408720000),
                      Bar(19960415, 0, 1.489583, 1.5, 1.25, 1.34375, 79219200)},
                     {"FILE:1: note: the column 'Adj Close' is not read: the bars are the "
                      "file's own open, high, low and close"}},
        AcceptedCase{"DateAndTimeColumns",
                     "Date,Time,Open,High,Low,Close,Volume,OpenInterest\n"
                     "2006-01-02,09:05:00,3578.73,3587.88,3578.73,3582.99,10,7\n"
                     "2006-01-02,09:10:00,3583.01,3588.40,3583.01,3588.03,0,8\n",
                     {Bar(20060102, 90500, 3578.73, 3587.88, 3578.73, 3582.99, 10, 7),
                      Bar(20060102, 91000, 3583.01, 3588.40, 3583.01, 3588.03, 0, 8)},
                     {}},
        AcceptedCase{"BomCrlfQuotedHeaderTrailingBlankLines",
                     "\xEF\xBB\xBF\"Date\",\"Open\",\"High\",\"Low\",\"Close\"\r\n"
                     "2006/01/02,10,12,9,11\r\n"
                     "\"2006/01/03\",11,11.5,10.5,11\r\n"
                     "\r\n"
                     "   \n"
                     "\n",
                     {Bar(20060102, 0, 10, 12, 9, 11), Bar(20060103, 0, 11, 11.5, 10.5, 11)},
                     {}},
        AcceptedCase{"CompactDatesShortTimesAnyCaseAnyOrder",
                     "close , LOW,High,TIME,open,DATE,Open Interest,vol,Note\n"
                     "11,9,12,9:01,10,20060102,500,3,whatever\n"
                     "11,10,11,13:30,11,20060102,501,4,\n",
                     {Bar(20060102, 90100, 10, 12, 9, 11, 3, 500),
                      Bar(20060102, 133000, 11, 11, 10, 11, 4, 501)},
                     {}},
        AcceptedCase{"CombinedDateTime",
                     "DateTime,Open,High,Low,Close\n"
                     "2006-01-02 09:01:00,10,12,9,11\n"
                     "2006-01-02T09:02,11,11,10,10\n"
                     "2006-01-03,10,10,10,10\n",
                     {Bar(20060102, 90100, 10, 12, 9, 11), Bar(20060102, 90200, 11, 11, 10, 10),
                      Bar(20060103, 0, 10, 10, 10, 10)},
                     {}},
        AcceptedCase{"SignsAndExponents",
                     "Date,Open,High,Low,Close\n"
                     "2006-01-02,+1e1,1.2e1,-9,11\n",
                     {Bar(20060102, 0, 10, 12, -9, 11)},
                     {}},
        AcceptedCase{"TimeInRowsButNotInHeader",
                     "Date,Open,High,Low,Close,Volume,OpenInterest\r\n"
                     "2006-01-02,09:01:00,3602.00,3603.00,3597.00,3599.00,5699,0\r\n"
                     "2006-01-02,09:02:00,3600.00,3601.00,3598.00,3599.00,894,0\r\n",
                     {Bar(20060102, 90100, 3602, 3603, 3597, 3599, 5699, 0),
                      Bar(20060102, 90200, 3600, 3601, 3598, 3599, 894, 0)},
                     {"FILE:2: note: the rows have one field more than the header, a time after "
                      "the date; reading the columns as "
                      "Date,Time,Open,High,Low,Close,Volume,OpenInterest"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct RejectedCase {
  const char* name;
  const char* text;
  const char* message;  // after "path:"
};

void PrintTo(const RejectedCase& testCase, std::ostream* os) { *os << testCase.name; }

class ImportRejects : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(ImportRejects, WithFileLineAndReason) {
  const RejectedCase& c = GetParam();
  const ScopedTempDir dir;
  const std::string path = dir / "bad.csv";
  WriteFile(path, c.text);

  ImportedBars imported;
  std::string error;
  EXPECT_FALSE(ImportBars(path, &imported, &error));
  // Compares the whole message, so a change of wording in the importer has to be made in the cases
  // too.
  EXPECT_EQ(error, path + ":" + c.message);
  EXPECT_TRUE(imported.bars.empty());
}

constexpr const char* kHeader = "Date,Time,Open,High,Low,Close\n";

// Where a row breaks more than one rule, the case also fixes which is reported: in HighBelowLow
// the open of 1 lies below the low of 2 too, but high against low is named. The expected field
// count depends on the first row: 7 is no time, so ExtraFieldThatIsNoTime still expects the
// header's 5, whereas after a first row with a time TimeMissingFromALaterRow expects 6.
INSTANTIATE_TEST_SUITE_P(
    BadInput, ImportRejects,
    ::testing::Values(
        RejectedCase{"EmptyFile", "", "1: empty file"},
        RejectedCase{"OnlyBlankLines", "\xEF\xBB\xBF\r\n  \n", "1: empty file"},
        RejectedCase{"HeaderOnly", "Date,Open,High,Low,Close\n\n", "2: no bars after the header"},
        RejectedCase{"HeaderOnlyWithoutItsLineEnd", "Date,Open,High,Low,Close",
                     "2: no bars after the header"},
        RejectedCase{"NoDateColumn", "Day,Open,High,Low,Close\n1,1,1,1,1\n",
                     "1: missing column 'date'"},
        RejectedCase{"NoCloseColumn", "Date,Open,High,Low,Adj Close\n2006-01-02,1,1,1,1\n",
                     "1: missing column 'close'"},
        RejectedCase{"TwoCloseColumns", "Date,Open,High,Low,Close,CLOSE\n",
                     "1: duplicate column 'CLOSE'"},
        RejectedCase{"LetterInNumber", "Date,Open,High,Low,Close\n2006-01-02,1,2x,0.5,1\n",
                     "2: unreadable number '2x' in column 'high'"},
        RejectedCase{"CommaDecimal", "Date,Open,High,Low,Close\n2006-01-02,1,\"2,5\",0.5,1\n",
                     "2: unreadable number '2,5' in column 'high'"},
        RejectedCase{"EmptyField", "Date,Open,High,Low,Close\n2006-01-02,1,2,,1\n",
                     "2: missing value in column 'low'"},
        RejectedCase{"NotANumber", "Date,Open,High,Low,Close\n2006-01-02,1,2,0.5,nan\n",
                     "2: close is not a finite number: 'nan'"},
        RejectedCase{"Infinity", "Date,Open,High,Low,Close\n2006-01-02,-inf,2,0.5,1\n",
                     "2: open is not a finite number: '-inf'"},
        RejectedCase{"TooLargeForADouble", "Date,Open,High,Low,Close\n2006-01-02,1,1e999,0.5,1\n",
                     "2: high is not a finite number: '1e999'"},
        RejectedCase{"HighBelowLow", "Date,Open,High,Low,Close\n2006-01-02,1,1,2,1\n",
                     "2: high 1 is below low 2"},
        RejectedCase{"OpenAboveHigh", "Date,Open,High,Low,Close\n2006-01-02,3.5,3,2,2.5\n",
                     "2: open 3.5 is outside [low 2, high 3]"},
        RejectedCase{"CloseBelowLow", "Date,Open,High,Low,Close\n2006-01-02,2.5,3,2,1.99\n",
                     "2: close 1.99 is outside [low 2, high 3]"},
        RejectedCase{"SameTimestampTwice",
                     "Date,Time,Open,High,Low,Close\n"
                     "2006-01-02,09:01:00,1,2,1,1\n"
                     "2006-01-02,09:01:00,1,1,1,1\n",
                     "3: timestamp 2006-01-02 09:01:00 repeats the stamp of the bar before it; "
                     "give --resample (1m, 5m, 1d, ...) to aggregate rows that share a stamp"},
        RejectedCase{"DatesGoingBack",
                     "Date,Open,High,Low,Close\n2006-01-03,1,1,1,1\n2006-01-02,1,1,1,1\n",
                     "3: timestamp 2006-01-02 is not later than the bar before it"},
        RejectedCase{"NoSuchDay", "Date,Open,High,Low,Close\n2006-02-29,1,1,1,1\n",
                     "2: unreadable date '2006-02-29'"},
        RejectedCase{"DateWithTimeBesideATimeColumn",
                     "Date,Time,Open,High,Low,Close\n2006-01-02 09:00,09:00,1,1,1,1\n",
                     "2: unreadable date '2006-01-02 09:00'"},
        RejectedCase{"NoSuchHour", "Date,Time,Open,High,Low,Close\n2006-01-02,24:00,1,1,1,1\n",
                     "2: unreadable time '24:00'"},
        RejectedCase{"ShortRow", "Date,Open,High,Low,Close\n2006-01-02,1,1,1\n",
                     "2: expected 5 fields, found 4"},
        RejectedCase{"ExtraFieldThatIsNoTime", "Date,Open,High,Low,Close\n2006-01-02,7,1,1,1,1\n",
                     "2: expected 5 fields, found 6"},
        RejectedCase{"ExtraFieldBesideATimeColumn",
                     "Date,Time,Open,High,Low,Close\n2006-01-02,09:00,09:01,1,1,1,1\n",
                     "2: expected 6 fields, found 7"},
        RejectedCase{"TimeMissingFromALaterRow",
                     "Date,Open,High,Low,Close\n"
                     "2006-01-02,09:01:00,1,1,1,1\n"
                     "2006-01-02,1,1,1,1\n",
                     "3: expected 6 fields, found 5"},
        RejectedCase{"BlankLineInside",
                     "Date,Open,High,Low,Close\n2006-01-02,1,1,1,1\n\n2006-01-03,1,1,1,1\n",
                     "3: blank line inside the data"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A long text is read in pieces on several threads. Wherever a fault lies, near a piece's edge
// or not, the pieces must give the bars and the first error that one reading gives; faults come
// in pairs so that the earlier one must win.
TEST(ImportInPieces, GivesWhatOneReadingGives) {
  constexpr int kRows = 60;
  auto row = [](int i) {
    return "2006-01-02," + std::to_string(10 + i / 60) + ":" + std::to_string(10 + i % 60) +
           ":00,1,2,0.5,1\n";
  };
  struct Fault {
    const char* name;
    // A plain function pointer is enough as long as the lambdas below capture nothing; it gets the
    // row's index and its good text and returns what stands in its place.
    std::string (*line)(int i, const std::string& good);
  };
  // The three blank faults keep the good row after the blank lines, while the bad number, the
  // earlier time and the short row replace it. The 300 line ends are more than a sixteenth of the
  // roughly 2,100 bytes of such a text, so with pieces of about equal size one can hold nothing
  // but blank lines. At row 0 the earlier time has no bar before it and so breaks no order.
  const Fault faults[] = {
      {"blank line", [](int, const std::string& good) { return "\n" + good; }},
      {"blank lines", [](int, const std::string& good) { return "  \r\n\n" + good; }},
      {"many blank lines",
       [](int, const std::string& good) { return std::string(300, '\n') + good; }},
      {"bad number",
       [](int, const std::string&) { return std::string("2006-01-02,23:59:00,1,x,1,1\n"); }},
      {"repeated time", [](int, const std::string& good) { return good + good; }},
      {"time going back",
       [](int, const std::string&) { return std::string("2006-01-02,09:00:00,1,1,1,1\n"); }},
      {"short row", [](int, const std::string&) { return std::string("2006-01-02,1,1\n"); }},
  };
  const std::string header = "Date,Time,Open,High,Low,Close\n";
  std::vector<std::string> texts;
  // Puts each of the seven faults at each of the 60 rows, with each of three second faults, which
  // makes 1,260 texts. Moving the fault row by row brings it to both sides of the places where the
  // text is cut, without the test having to know where those are.
  for (int at = 0; at < kRows; ++at) {
    for (const Fault& fault : faults) {
      for (const Fault& second : {faults[0], faults[2], faults[4]}) {
        std::string text = header;
        for (int i = 0; i < kRows; ++i) {
          const std::string good = row(i);
          // The second fault follows seven rows after the first, often in another piece, where its
          // thread may find it sooner. From at 53 on, at + 7 is past the last row and no second
          // fault is put in.
          text += i == at ? fault.line(i, good) : i == at + 7 ? second.line(i, good) : good;
        }
        texts.push_back(text);
      }
    }
  }
  std::string clean = header;
  for (int i = 0; i < kRows; ++i) clean += row(i);
  texts.push_back(clean);
  // Blank lines at the end are allowed, unlike those between rows, so a piece that sees only blank
  // lines cannot tell by itself whether they are a fault.
  texts.push_back(clean + "\n \n\r\n");
  texts.push_back(clean + std::string(300, '\n'));
  texts.push_back(clean.substr(0, clean.size() - 1));  // no line end after the last row

  for (const std::string& text : texts) {
    ImportedBars whole;
    std::string wholeError;
    // The reading in one piece is the reference. The test does not say what a text should give,
    // only that the number of pieces must not change it. The name t.csv serves the messages; the
    // text itself is passed in.
    const bool wholeOk = ParseBars(text, "t.csv", &whole, &wholeError, 1);
    // Uneven counts such as 3 and 7 cut at other places than 2 and 16 do, and with 16 a piece is
    // only a few rows long.
    for (const unsigned pieces : {2u, 3u, 7u, 16u}) {
      ImportedBars split;
      std::string splitError;
      ASSERT_EQ(ParseBars(text, "t.csv", &split, &splitError, pieces), wholeOk) << text;
      ASSERT_EQ(splitError, wholeError) << pieces << " pieces of\n" << text;
      // Has to be fatal and come before the loop, which indexes both vectors by the size of one.
      ASSERT_EQ(split.bars.size(), whole.bars.size());
      for (std::size_t i = 0; i < split.bars.size(); ++i) {
        ASSERT_THAT(split.bars[i], BarIs(whole.bars[i]));
      }
    }
  }
}

// Rows that share a stamp are ticks where every row is even, an error where one is not: which,
// only the whole file tells. Pieces must give what one reading gives wherever the shared stamp,
// the uneven row and another fault lie; and a byte that is not UTF-8 in any piece makes the
// whole file GBK.
TEST(ImportInPieces, TellTicksWrittenAsBarsAsOneReadingDoes) {
  constexpr int kRows = 40;
  // Halving the index gives two rows the same minute: rows 0 and 1 are both 10:10, rows 2 and 3
  // both 10:11, up to 10:29 for rows 38 and 39.
  auto row = [](int i, const char* prices) {
    return "2006-01-02,10:" + std::to_string(10 + i / 2) + ":00," + prices + "\n";
  };
  std::vector<std::string> texts;
  // Runs to 40 inclusive while the rows end at 39, so the last round has no uneven row; in the
  // same way the fault takes 1, 10, 19, 28, 37 and 46, and 46 puts none in. Together those two
  // ends give a text of even rows only.
  for (int uneven = 0; uneven <= kRows; uneven += 4) {
    for (int fault = 1; fault <= kRows + 8; fault += 9) {
      // The extra text with bytes that are not UTF-8 is made only for uneven 0, 16 and 32, which
      // keeps the number of texts down.
      for (int gbk = 0; gbk <= (uneven % 16 == 0 ? 1 : 0); ++gbk) {
        std::string text = "Date,Time,Open,High,Low,Close\n";
        for (int i = 0; i < kRows; ++i) {
          // Pairs of rows share a minute.
          if (i == fault) {
            text += "2006-01-02,10:59:00,1,x,1,1\n";
          } else {
            // An even row has four equal prices, as a single trade would; a high of 2 over a low
            // of 1 makes it a real bar, whose shared stamp is then an error.
            text += row(i, i == uneven ? "1,2,1,1" : "1,1,1,1");
          }
        }
        // Added after all the rows, so that the pieces before it hold nothing that shows the
        // encoding and have to follow what the last one finds.
        if (gbk == 1) text += "\xC8\xD5\n";
        texts.push_back(text);
      }
    }
  }
  for (const std::string& text : texts) {
    // The message for a repeated stamp asks for --resample, so each text is read with 1m as well,
    // where shared stamps are to be aggregated.
    for (const char* resample : {"", "1m"}) {
      ImportOptions options;
      options.resample = resample;
      ImportedBars whole;
      std::string wholeError;
      const bool wholeOk = ReadBarsFromText(text, "t.csv", options, &whole, &wholeError, 1);
      for (const unsigned pieces : {2u, 7u, 16u}) {
        ImportedBars split;
        std::string splitError;
        ASSERT_EQ(ReadBarsFromText(text, "t.csv", options, &split, &splitError, pieces), wholeOk)
            << text;
        ASSERT_EQ(splitError, wholeError) << pieces << " pieces of\n" << text;
        ASSERT_EQ(split.notes, whole.notes);
        // Whether the rows are ticks is decided over the whole file, so a piece that saw only even
        // rows must not settle it alone.
        ASSERT_EQ(split.ticks, whole.ticks);
        ASSERT_EQ(split.bars.size(), whole.bars.size());
      }
    }
  }
}

TEST(ImportBars, NamesAFileItCannotRead) {
  const ScopedTempDir dir;
  ImportedBars imported;
  std::string error;
  EXPECT_FALSE(ImportBars(dir / "missing.csv", &imported, &error));
  // No line number follows the path here, because the failure comes before there is any text to
  // count lines in; the reason is the system's own text for a missing file.
  EXPECT_EQ(error, dir / "missing.csv" + ": cannot read: No such file or directory");
}

// A pipe has no size to ask for beforehand and cannot be rewound, so the importer has to read it
// in one pass to its end.
TEST(ImportBars, ReadsFromAPipe) {
  const ScopedTempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for writing waits until a reader opens it, and the other way round, so the two
  // sides need a thread each.
  std::thread writer([&] { WriteFile(fifo, "Date,Open,High,Low,Close\n20060102,1,2,1,2\n"); });
  ImportedBars imported;
  std::string error;
  const bool ok = ImportBars(fifo, &imported, &error);
  // Joined before the fatal check: ASSERT_TRUE returns from the test on failure, and destroying a
  // thread that is still joinable ends the whole program.
  writer.join();
  ASSERT_TRUE(ok) << error;
  EXPECT_THAT(imported.bars, ::testing::ElementsAre(BarIs(Bar(20060102, 0, 1, 2, 1, 2))));
}

struct SpacingCase {
  const char* name;
  std::vector<std::pair<std::int32_t, std::int32_t>> stamps;  // date, time
  // In the cases below 1 stands for seconds, 2 for minutes and hours, 3 for days, 4 for weeks, 5
  // for months and 6 for years; the long series further down adds 0 for ticks.
  std::int32_t barType;
};

void PrintTo(const SpacingCase& testCase, std::ostream* os) { *os << testCase.name; }

class InferBarTypeFrom : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(InferBarTypeFrom, Spacing) {
  std::vector<BarRecord> bars;
  // All prices are 1, so nothing but the stamps can decide the type.
  for (const auto& [date, time] : GetParam().stamps) bars.push_back(Bar(date, time, 1, 1, 1, 1));
  EXPECT_EQ(InferBarType(bars), GetParam().barType);
}

// The usual gap counts, not every gap: across the weekend the gaps are 1, 3 and 1 days and the
// answer is still days. The gaps need not be exact either, as Weeks has 7, 6 and 8 days and Years
// twice 364. With two bars a day apart the time of 15:00 does not make them intraday, but a single
// bar has no gap, and there a time other than 0 does.
INSTANTIATE_TEST_SUITE_P(
    Spacings, InferBarTypeFrom,
    ::testing::Values(
        SpacingCase{"Seconds", {{20060102, 90000}, {20060102, 90005}, {20060102, 90010}}, 1},
        SpacingCase{"MinutesAcrossANight",
                    {{20060102, 145800}, {20060102, 145900}, {20060103, 90000}, {20060103, 90100}},
                    2},
        SpacingCase{"FiveMinutes", {{20060102, 90000}, {20060102, 90500}, {20060102, 91000}}, 2},
        SpacingCase{"Hours", {{20060102, 90000}, {20060102, 100000}, {20060103, 90000}}, 2},
        SpacingCase{
            "DaysAcrossAWeekend", {{20060105, 0}, {20060106, 0}, {20060109, 0}, {20060110, 0}}, 3},
        SpacingCase{"DailyBarsWithACloseTime", {{20060105, 150000}, {20060106, 150000}}, 3},
        SpacingCase{"Weeks", {{20060106, 0}, {20060113, 0}, {20060119, 0}, {20060127, 0}}, 4},
        SpacingCase{"Months", {{20060131, 0}, {20060228, 0}, {20060331, 0}}, 5},
        SpacingCase{"Years", {{20041231, 0}, {20051230, 0}, {20061229, 0}}, 6},
        SpacingCase{"OneDailyBar", {{20060102, 0}}, 3},
        SpacingCase{"OneIntradayBar", {{20060102, 93000}}, 2}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A long series is counted in stretches: their votes add up, and two bars sharing a second
// give ticks wherever they lie, at a stretch's edge too.
TEST(InferBarType, CountsALongSeriesWhole) {
  // Makes 786,432 bars, enough for the counting to be split up.
  constexpr std::size_t kBars = std::size_t{3} << 18;
  // Builds kBars bars of which the first secondSpaced follow one second after the bar before, and
  // the rest one minute after.
  auto series = [](std::size_t secondSpaced) {
    std::vector<BarRecord> bars;
    bars.reserve(kBars);
    std::int64_t second = 0;
    for (std::size_t i = 0; i < kBars; ++i) {
      second += i < secondSpaced ? 1 : 60;
      // The running second is split into a day and a second of the day, because 786,432 minutes
      // reach over more than 546 days. The second of the day is then packed as HHMMSS: 3661 gives
      // 1 * 10000 + 1 * 100 + 1, which is 10101.
      const auto ofDay = static_cast<std::int32_t>(second % 86400);
      bars.push_back(Bar(DateOfDayNumber(DayNumber(20060102) + second / 86400),
                         ofDay / 3600 * 10000 + ofDay / 60 % 60 * 100 + ofDay % 60, 1, 1, 1, 1));
    }
    return bars;
  };
  // Both series open with bars a second apart, so counting only the beginning would give 1 twice.
  // Over the whole, two fifths of the gaps are seconds here and minutes win; with three fifths in
  // the next line seconds do.
  EXPECT_EQ(InferBarType(series(kBars * 2 / 5)), 2);
  EXPECT_EQ(InferBarType(series(kBars * 3 / 5)), 1);
  const std::vector<BarRecord> minutes = series(0);
  // Thirteen places in all: the first and last pair of neighbours, and the eleven multiples of
  // 65,536 between them, where a stretch is likely to begin.
  std::vector<std::size_t> places = {1, kBars - 1};
  for (std::size_t at = kBars / 12; at < kBars; at += kBars / 12) places.push_back(at);
  for (const std::size_t at : places) {
    // A fresh copy for each place, so that exactly one pair shares a stamp.
    std::vector<BarRecord> bars = minutes;
    // Copying the bar before gives one gap of zero among 786,431, and that alone must outweigh all
    // the votes for minutes.
    bars[at] = bars[at - 1];
    EXPECT_EQ(InferBarType(bars), 0) << at;
  }
}

}  // namespace
}  // namespace brindlemoxie::app

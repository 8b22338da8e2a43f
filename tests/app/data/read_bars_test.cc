// Reading stamps, delimiters and ticks with the reading options.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/data/bar_import.h"

namespace brindlemoxie::app {
namespace {

// One text that must be read, with the stamp and close its last bar must have. Only that bar is
// compared, so earlier rows matter through their effect on how it is read: after a time of 230000
// the file's whole-number times carry seconds, and 3000 is 00:30:00.
struct FormatCase {
  const char* name;
  const char* text;
  // A case that writes {} here reads with the defaults, under which a stamp keeps its written
  // clock even when it carries an offset: 20:57:42+08:00 gives 205742.
  ImportOptions options;
  std::int32_t date;  // of the last row
  // Hours, minutes and seconds as one decimal number, so leading zeros vanish: 90200 is 09:02:00,
  // and a row with a date alone has 0.
  std::int32_t time;
  double close;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// place of the struct's raw bytes, so it must stay in the same namespace as FormatCase.
void PrintTo(const FormatCase& testCase, std::ostream* os) { *os << testCase.name; }

// Each of these helpers sets one option and leaves the others at their defaults, so a case's
// outcome can be traced to that option. The zone is the one instants are converted into; it
// changes the date too when the shift crosses midnight.
ImportOptions Zone(const char* zone) {
  ImportOptions options;
  options.timeZone = zone;
  return options;
}

// Chooses which of a tick's prices becomes the close. It matters only for files of ticks; left at
// its default, a file with bid and ask but no last price is read at the mid.
ImportOptions Price(TickPrice price) {
  ImportOptions options;
  options.price = price;
  return options;
}

// Holds the reader to one encoding. A text that does not fit it is then an error that names the
// option, even if it would be valid in the other encoding.
ImportOptions Encoding(TextEncoding encoding) {
  ImportOptions options;
  options.encoding = encoding;
  return options;
}

// Names the columns of a text that has no header row. The names are checked before the rows
// matter, and giving them for a text that does have a header is an error as well.
ImportOptions Columns(const char* columns) {
  ImportOptions options;
  options.columns = columns;
  return options;
}

// A format settles dates that fit it, so %d/%m/%y makes 01/03/16 the first of March. Dates it does
// not fit are no error: 2016-03-01 is still read by its own form.
ImportOptions Format(const char* format) {
  ImportOptions options;
  options.dateFormat = format;
  return options;
}

// Adds nothing to the GoogleTest base; it exists so that the cases below can be bound to a suite
// name of their own.
class ReadsFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ReadsFormat, GivesTheStamp) {
  const FormatCase& c = GetParam();
  ImportedBars imported;
  std::string error;
  // This has to be an ASSERT: after a failed reading there may be no bars, and back() on an empty
  // vector is undefined. The streamed error shows why a text was refused.
  ASSERT_TRUE(ReadBarsFromText(c.text, "f.csv", c.options, &imported, &error)) << error;
  const BarRecord& bar = imported.bars.back();
  EXPECT_EQ(bar.date, c.date);
  EXPECT_EQ(bar.time, c.time);
  // Exact comparison of doubles works because the closes in the cases, such as 1.75, 3.25 and
  // 84.5, are exact in binary. A case with a close like 0.1 averaged from two prices would need a
  // tolerance.
  EXPECT_EQ(bar.close, c.close);
}

// A zone converts the instant: 20:57:42Z is 04:57:42 the next day in Shanghai, 12:00-0200 is
// 14:00Z and so 10:00 in New York's summer, and 1609502400123 milliseconds is 12:00Z, 07:00 there
// in January. Slashed dates are settled by a row with a number above 12, here 13. The digits after
// the point of a fraction are a clock filled with zeros on the right, so 0.090130 is 09:01:30 and
// 0.15 is 15:00:00, while a whole 901 is 09:01. A bid of 1.5 and an ask of 2 give the mid, 1.75.
INSTANTIATE_TEST_SUITE_P(
    Stamps, ReadsFormat,
    ::testing::Values(
        FormatCase{"IsoWithMilliseconds",
                   "Date,Open,High,Low,Close\n2015-09-23T20:57:42.146,1,1,1,1\n",
                   {},
                   20150923,
                   205742,
                   1},
        FormatCase{"IsoOffsetAsWritten",
                   "Date,Open,High,Low,Close\n2015-09-23 20:57:42+08:00,1,1,1,1\n",
                   {},
                   20150923,
                   205742,
                   1},
        FormatCase{"IsoZuluIntoAZone", "Date,Open,High,Low,Close\n2015-09-23T20:57:42Z,1,1,1,1\n",
                   Zone("Asia/Shanghai"), 20150924, 45742, 1},
        FormatCase{"OffsetIntoSummerTime",
                   "DateTime,Open,High,Low,Close\n2021-07-01T12:00:00-0200,1,1,1,1\n",
                   Zone("America/New_York"), 20210701, 100000, 1},
        FormatCase{"EpochSecondsInATimeColumn",
                   "time,open,high,low,close\n1443041862,1,2,1,2\n",
                   {},
                   20150923,
                   205742,
                   2},
        FormatCase{"EpochMillisecondsIntoWinterTime",
                   "timestamp,open,high,low,close\n1609502400123,1,2,1,2\n",
                   Zone("America/New_York"), 20210101, 70000, 2},
        FormatCase{"DayFirstSettledByTheFile",
                   "Date,Time,Open,High,Low,Close\n02/03/2010,16:53:50,1,1,1,1\n"
                   "13/03/2010,09:00:00,2,2,2,2\n",
                   {},
                   20100313,
                   90000,
                   2},
        FormatCase{"MonthFirstSettledByTheFile",
                   "Date,Open,High,Low,Close\n02/03/10,1,1,1,1\n02/13/10,2,2,2,2\n",
                   {},
                   20100213,
                   0,
                   2},
        FormatCase{"DateFormatSettlesIt", "Date,Open,High,Low,Close\n01/03/16,1,1,1,1\n",
                   Format("%d/%m/%y"), 20160301, 0, 1},
        FormatCase{"DateFormatThatDoesNotFit", "Date,Open,High,Low,Close\n2016-03-01,1,1,1,1\n",
                   Format("%d/%m/%y"), 20160301, 0, 1},
        FormatCase{"Semicolons",
                   "Date;Time;Open;High;Low;Close\n2006-01-02;09:01;1;1;1;1\n"
                   "2006-01-02;09:02;1;1;1;1\n",
                   {},
                   20060102,
                   90200,
                   1},
        FormatCase{"Tabs",
                   "Date\tTime\tOpen\tHigh\tLow\tClose\tVolume\n2006-01-02\t09:01\t1\t2\t1\t2\t0\n"
                   "2006-01-02\t09:02\t1\t2\t1\t1.5\t3\n",
                   {},
                   20060102,
                   90200,
                   1.5},
        FormatCase{"HostFractionWithSeconds",
                   "Date,Time,Open,High,Low,Close\n2024-03-05,0.090130,1,1,1,1\n",
                   {},
                   20240305,
                   90130,
                   1},
        FormatCase{"HostFractionOfAnHour",
                   "Date,Time,Open,High,Low,Close\n2024-03-05,0.15,1,1,1,1\n",
                   {},
                   20240305,
                   150000,
                   1},
        FormatCase{"WholeSecondsPastMidnight",
                   "Date,Time,Open,High,Low,Close\n2024-03-04,230000,1,1,1,1\n"
                   "2024-03-05,3000,1,2,1,2\n",
                   {},
                   20240305,
                   3000,
                   2},
        FormatCase{"WholeMinutesWithoutTheirZero",
                   "Date,Time,Open,High,Low,Close\n2024-03-05,901,1,1,1,1\n",
                   {},
                   20240305,
                   90100,
                   1},
        FormatCase{"TicksPriceColumn",
                   "Date,Price,Volume\n2006-01-02 09:01:00.5,3.25,1\n",
                   {},
                   20060102,
                   90100,
                   3.25},
        FormatCase{"TicksMidWithoutALastPrice",
                   "TIMESTAMP,BID,ASK\n2010-03-02 16:53:50,1.5,2\n",
                   {},
                   20100302,
                   165350,
                   1.75},
        FormatCase{"TicksOfferAsAsk", "TimeStamp,cross,bid,offer\n2016-03-01 23:43:11,x,,84.5\n",
                   Price(TickPrice::kAsk), 20160301, 234311, 84.5}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Ticks may repeat a stamp, which bars may not unless they are resampled. The first two rows agree
// to the millisecond and differ only in price, so nothing but their place in the file can tell
// them apart.
TEST(ReadBars, TicksShareASecondInFileOrder) {
  ImportedBars imported;
  std::string error;
  ASSERT_TRUE(
      ReadBarsFromText("Date,Last\n2015-09-23T20:57:42.146,2\n2015-09-23T20:57:42.146,3\n"
                       "2015-09-23T20:57:42.900,1\n",
                       "t.csv", {}, &imported, &error))
      << error;
  // Three rows give three bars: ticks of one second are neither merged nor dropped. The check must
  // stop the test, since the lines below index up to 2.
  ASSERT_EQ(imported.bars.size(), 3u);
  // No option says that these are ticks; the reader concludes it from a header with a price column
  // and no open, high or low.
  EXPECT_TRUE(imported.ticks);
  // The prices run 2, 3, 1, so a sort by price within the second would put 2 here instead of 3.
  EXPECT_EQ(imported.bars[1].close, 3);
  // The fraction is cut off, not rounded: 42.900 stays in second 42.
  EXPECT_EQ(imported.bars[2].time, 205742);
  // All three bars carry the same date and second, so there is no step between stamps to infer a
  // period from; the result for them is 0.
  EXPECT_EQ(InferBarType(imported.bars), 0);
}

// Ticks sharing a stamp across the edge of two pieces are fine; one going back is not, wherever
// it lies.
TEST(ReadBars, TicksInPiecesGiveWhatOneReadingGives) {
  // At 0 no tick matches, so the text is in order throughout. The other values move one tick back
  // at places from early in the file, 8, to its very last row, 40.
  for (int back = 0; back <= 40; back += 8) {
    std::string text = "Date,Last\n";
    for (int i = 1; i <= 40; ++i) {
      // Three ticks share each second: ticks 6, 7 and 8 are all in second 2. With back at 8, tick
      // 8 gets 8 / 3 - 1 = 1 and is earlier than tick 7.
      const int second = i == back ? i / 3 - 1 : i / 3;
      // Seconds below 10 need the zero in front to keep the two-digit form. The tick's number
      // serves as its price.
      text += "2015-09-23 10:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
              ".5," + std::to_string(i) + "\n";
    }
    ImportedBars whole;
    std::string wholeError;
    // The last argument is the number of pieces; the reading in one piece is the reference for the
    // split ones.
    const bool wholeOk = ReadBarsFromText(text, "t.csv", {}, &whole, &wholeError, 1);
    // The moved tick goes back only if the tick before it was already in the same second. Tick 24
    // is the first of its second: it gets 8 - 1 = 7, the second of tick 23, and repeating a stamp
    // is allowed. So 0 and 24 are accepted, while 8, 16, 32 and 40 are refused.
    EXPECT_EQ(wholeOk, back % 3 == 0) << text;  // the tick before it had the same second
    // Forty rows do not divide evenly by 3 or 7, and neither do groups of three ticks fit such
    // pieces, so equal stamps can lie on both sides of an edge.
    for (const unsigned pieces : {2u, 3u, 7u}) {
      ImportedBars split;
      std::string splitError;
      EXPECT_EQ(ReadBarsFromText(text, "t.csv", {}, &split, &splitError, pieces), wholeOk);
      // The message holds a line number, so equal text means that lines are counted from the start
      // of the file and not from the start of a piece.
      EXPECT_EQ(splitError, wholeError);
      // Holds for refused texts too, where neither reading may leave more bars behind than the
      // other.
      EXPECT_EQ(split.bars.size(), whole.bars.size());
    }
  }
}

// One text that must be refused, with the whole message the user gets. The messages are matched to
// the letter, so a change of wording in the reader has to be made here as well.
struct RejectCase {
  const char* name;
  // A std::string and not a pointer, because the UTF-16 case contains zero bytes, at which a C
  // string would end, and because many cases are joined from kBars and their rows.
  std::string text;
  ImportOptions options;
  const char* message;
};

// Prints the name for the same reason as the overload for FormatCase; without it a failure would
// dump the strings' inner bytes.
void PrintTo(const RejectCase& testCase, std::ostream* os) { *os << testCase.name; }

// Shared by two groups of cases, BadInput and BadForms. The prefixes given where they are
// instantiated keep the test names of the groups apart.
class RejectsWith : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectsWith, FileLineAndReason) {
  const RejectCase& c = GetParam();
  ImportedBars imported;
  std::string error;
  EXPECT_FALSE(ReadBarsFromText(c.text, "f.csv", c.options, &imported, &error));
  EXPECT_EQ(error, c.message);
  // A refusal leaves no bars behind, even when the rows before the faulty one were good, so a
  // caller cannot go on with half a file.
  EXPECT_TRUE(imported.bars.empty());
}

// Takes the period as the user would type it, so that a malformed one such as 0m reaches the
// reader's own check.
ImportOptions Resample(const char* period) {
  ImportOptions options;
  options.resample = period;
  return options;
}

// In 02/03/2010 both numbers can be a month, so the reader asks instead of guessing; 13/01/10 and
// 01/13/10 each settle the order, but in opposite ways. The New York case goes forward as instants
// and back as local time: 05:30Z is 01:30 in summer time, and at 06:00Z the clocks have just gone
// back to 01:00. Bars at 09:05 and 09:10 make a file of 5m bars, which cannot be split into 1m.
INSTANTIATE_TEST_SUITE_P(
    BadInput, RejectsWith,
    ::testing::Values(
        RejectCase{"OrderLeftOpen",
                   "TIMESTAMP,BID,ASK\n02/03/2010 16:53:50,1,2\n",
                   {},
                   "f.csv:2: the date '02/03/2010 16:53:50' may have the day or the month first, "
                   "and no date in the file settles it; say which with --date-format %d/%m/%Y or "
                   "--date-format %m/%d/%Y"},
        RejectCase{"BothOrders",
                   "Date,Close\n13/01/10,1\n01/13/10,1\n",
                   {},
                   "f.csv:3: the file mixes date formats: '13/01/10' on line 2 puts the day "
                   "first, '01/13/10' on line 3 the month"},
        RejectCase{"IsoThenEpoch",
                   "Date,Close\n2015-09-23,1\n1443041862,1\n",
                   {},
                   "f.csv:3: the file mixes date formats: '1443041862' is not written like the "
                   "first row's '2015-09-23'"},
        RejectCase{"TickPriceNotANumber",
                   "Date,Price\n2015-09-23,1\n2015-09-24,x\n",
                   {},
                   "f.csv:3: unreadable number 'x' in column 'price'"},
        RejectCase{"RowWithoutTheChosenPrice",
                   "Date,Bid,Ask\n2015-09-23,1,\n",
                   {},
                   "f.csv:2: no ask price in this row, which --price mid reads; the file allows "
                   "--price bid"},
        RejectCase{"NoColumnForThePrice", "Date,Bid\n2015-09-23,1\n", Price(TickPrice::kAsk),
                   "f.csv:1: the ticks have no column 'ask' or 'offer' for --price ask; the file "
                   "allows --price bid"},
        RejectCase{"TicksGoingBack",
                   "Date,Last\n2015-09-23 10:00:01,1\n2015-09-23 10:00:00,1\n",
                   {},
                   "f.csv:3: timestamp 2015-09-23 10:00:00 is earlier than the tick before it"},
        RejectCase{"RepeatedHourAfterConversion",
                   "Date,Open,High,Low,Close\n2021-11-07T05:30:00Z,1,1,1,1\n"
                   "2021-11-07T06:00:00Z,1,1,1,1\n",
                   Zone("America/New_York"),
                   "f.csv:3: timestamp 2021-11-07T06:00:00Z (2021-11-07 01:00:00 in "
                   "America/New_York) is not later than the bar before it"},
        RejectCase{"DailyIntoMinutes",
                   "Date,Open,High,Low,Close\n2015-09-23,1,1,1,1\n2015-09-24,1,1,1,1\n",
                   Resample("1m"),
                   "f.csv: --resample 1m is finer than the file's day bars; resampling only makes "
                   "bars coarser"},
        RejectCase{"FiveMinutesIntoOne",
                   "Date,Time,Open,High,Low,Close\n2006-01-02,09:05,1,1,1,1\n"
                   "2006-01-02,09:10,1,1,1,1\n",
                   Resample("1m"),
                   "f.csv: --resample 1m is finer than the file's 5m bars; resampling only makes "
                   "bars coarser"},
        RejectCase{"NoSuchZone", "Date,Close\n2015-09-23,1\n", Zone("Mars/Olympus"),
                   "--timezone 'Mars/Olympus' is not in the system's time-zone database; give an "
                   "IANA name such as Asia/Shanghai or America/New_York"},
        RejectCase{"EmptyPeriod", "Date,Close\n2015-09-23,1\n", Resample("0m"),
                   "--resample '0m' is not a period: give seconds, minutes or hours up to a day "
                   "(10s, 1m, 5m, 15m, 1h), 1d or 1w"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The forms of Chinese exports that go wrong: encodings, files without a header, times.
const std::string kBars = "Date,Time,Open,High,Low,Close\n";

INSTANTIATE_TEST_SUITE_P(
    BadForms, RejectsWith,
    ::testing::Values(
        RejectCase{"ChineseHeaderWithoutClose",
                   "日期,开盘,最高,最低\n2024-03-04,1,1,1\n",
                   {},
                   "f.csv:1: missing column 'close'"},
        RejectCase{"NeitherUtf8NorGbk",
                   kBars + "2024-03-04,09:01,1,1,1,1\n2024-03-04,09:02,1,1,1,1\x80\n",
                   {},
                   "f.csv:3: this line is neither UTF-8 nor GBK (GB18030), the encodings the "
                   "import reads"},
        RejectCase{"GbkNamedUtf8", "\xC8\xD5\xC6\xDA,Open,High,Low,Close\n2024-03-04,1,1,1,1\n",
                   Encoding(TextEncoding::kUtf8),
                   "f.csv:1: this line is not UTF-8, as --encoding utf-8 says the file is (GBK "
                   "files take --encoding gbk)"},
        RejectCase{"Utf8NamedGbkThatIsNot", kBars + "2024-03-04,09:01,1,1,1,1\xFF\n",
                   Encoding(TextEncoding::kGbk),
                   "f.csv:2: this line is not GBK (GB18030), as --encoding gbk says the file is"},
        RejectCase{"Utf16",
                   std::string("\xFF\xFE"
                               "D\0a\0",
                               6),
                   {},
                   "f.csv:1: the file is UTF-16, which the import does not read; save it as "
                   "UTF-8 or GBK"},
        RejectCase{"NoHeaderOfNoShape",
                   "2024-03-04,1,2,3\n",
                   {},
                   "f.csv:1: the first row looks like data, not a header: name the columns with "
                   "--columns, such as --columns date,time,open,high,low,close,volume,oi"},
        RejectCase{"NoHeaderOfDatesNotRead",
                   "2024.03.04,21:01,3852,3856,3850,3855,120\n",
                   {},
                   "f.csv:1: the first row looks like data, not a header: name the columns with "
                   "--columns, such as --columns date,time,open,high,low,close,volume,oi"},
        RejectCase{"NoHeaderOfTwoShapes",
                   "2024-03-04,1000,1000,1000,1000,1000,5\n",
                   {},
                   "f.csv:1: the first row looks like data, not a header: name the columns with "
                   "--columns, such as --columns date,time,open,high,low,close,volume or "
                   "--columns date,open,high,low,close,volume,oi"},
        RejectCase{"ColumnsWithoutADate", "1,1,1,1\n", Columns("open,high,low,close"),
                   "--columns 'open,high,low,close': missing column 'date'"},
        RejectCase{"ColumnsWithAName", "2024-03-04,1,1,1,1\n", Columns("date,opne,high,low,close"),
                   "--columns 'date,opne,high,low,close': 'opne' is not a column the import "
                   "knows (date, time, open, high, low, close, volume, oi, price, bid, ask, or - "
                   "for a column not read)"},
        RejectCase{"ColumnsOverAHeader", "Date,Open,High,Low,Close\n2024-03-04,1,1,1,1\n",
                   Columns("date,open,high,low,close"),
                   "f.csv:1: the first row is a header, but --columns says the file has none; "
                   "leave --columns out"},
        RejectCase{"FractionPastTheDay",
                   kBars + "2024-03-04,0.2500,1,1,1,1\n",
                   {},
                   "f.csv:2: unreadable time '0.2500'"},
        RejectCase{"FractionOfMoreThanSeconds",
                   kBars + "2024-03-04,0.0901305,1,1,1,1\n",
                   {},
                   "f.csv:2: unreadable time '0.0901305'"},
        RejectCase{"WholeMinutesPastTheHour",
                   kBars + "2024-03-04,0961,1,1,1,1\n",
                   {},
                   "f.csv:2: unreadable time '0961'"},
        RejectCase{"SecondsInAFileOfMinutes",
                   kBars + "2024-03-04,0901,1,1,1,1\n2024-03-04,090200,1,1,1,1\n",
                   {},
                   "f.csv:3: unreadable time '090200'"},
        RejectCase{"BarsSharingAStamp",
                   kBars + "2024-03-05,09:01,1,2,1,2\n2024-03-05,09:01,2,2,2,2\n",
                   {},
                   "f.csv:3: timestamp 2024-03-05 09:01 repeats the stamp of the bar before it; "
                   "give --resample (1m, 5m, 1d, ...) to aggregate rows that share a stamp"},
        RejectCase{"DaysSharingADateAreNoTicks",
                   "Date,Open,High,Low,Close\n2024-03-04,1,1,1,1\n2024-03-04,1,1,1,1\n",
                   {},
                   "f.csv:3: timestamp 2024-03-04 repeats the stamp of the bar before it; give "
                   "--resample (1m, 5m, 1d, ...) to aggregate rows that share a stamp"},
        RejectCase{"TicksAsBarsUntilARowIsNot",
                   kBars + "2024-03-05,09:01,1,1,1,1\n2024-03-05,09:01,2,2,2,2\n"
                           "2024-03-05,09:02,2,2,2,2\n2024-03-05,09:03,2,3,2,3\n",
                   {},
                   "f.csv:3: timestamp 2024-03-05 09:01 repeats the stamp of the bar before it; "
                   "give --resample (1m, 5m, 1d, ...) to aggregate rows that share a stamp"},
        RejectCase{"TicksAsBarsWithAnEarlierFault",
                   kBars + "2024-03-05,09:01,1,1,1,1\n2024-03-05,09:01,2,2,2,2\n"
                           "2024-03-05,09:02,2,x,2,2\n2024-03-05,09:03,2,3,2,3\n",
                   {},
                   "f.csv:4: unreadable number 'x' in column 'high'"},
        RejectCase{"StampsGoingBackAmongTicksAsBars",
                   kBars + "2024-03-05,09:01,1,1,1,1\n2024-03-05,09:01,2,2,2,2\n"
                           "2024-03-05,09:00,2,2,2,2\n",
                   {},
                   "f.csv:4: timestamp 2024-03-05 09:00 is not later than the bar before it"},
        RejectCase{"EmptyBidForTheMid",
                   "TimeStamp,Bid,Ask\n2016-03-01 23:43:11,,84.5\n2016-03-01 23:43:12,,84.6\n",
                   {},
                   "f.csv:2: no bid price in this row, which --price mid reads; the file allows "
                   "--price ask"},
        RejectCase{"EmptyBidAsked",
                   "TimeStamp,Bid,Ask\n2016-03-01 23:43:11,,84.5\n2016-03-01 23:43:12,,84.6\n",
                   Price(TickPrice::kBid),
                   "f.csv:2: no bid price in this row, which --price bid reads; the file allows "
                   "--price ask"},
        RejectCase{"EmptyBidAndNoLastPrice", "TimeStamp,Bid,Ask\n2016-03-01 23:43:11,,84.5\n",
                   Price(TickPrice::kLast),
                   "f.csv:1: the ticks have no column 'price', 'last' or 'close' for --price "
                   "last; the file allows --price ask"},
        RejectCase{"PricesEachMissingSomewhere",
                   "TimeStamp,Bid,Ask\n2016-03-01 23:43:11,84.4,\n2016-03-01 23:43:12,,84.6\n",
                   {},
                   "f.csv:2: no ask price in this row, which --price mid reads; the file allows "
                   "no other price"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace brindlemoxie::app

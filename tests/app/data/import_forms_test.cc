// The forms in which Chinese charting terminals and data vendors write bar files: each read to
// the same bars as its plain twin, and each going wrong with its exact message.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/data/bar_import.h"
#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

const std::string kForms = "tests/app/fixtures/import/";

ImportOptions Options(TextEncoding encoding = TextEncoding::kDetect, const char* columns = "",
                      const char* resample = "", TickPrice price = TickPrice::kDefault) {
  ImportOptions options;
  options.encoding = encoding;
  options.columns = columns;
  options.resample = resample;
  options.price = price;
  return options;
}

ImportOptions Resample(const char* period) { return Options(TextEncoding::kDetect, "", period); }
ImportOptions Price(TickPrice price) { return Options(TextEncoding::kDetect, "", "", price); }

struct TwinCase {
  const char* name;
  const char* file;
  ImportOptions options;
  const char* twin;
  ImportOptions twinOptions;
  std::vector<std::string> notes;  // of `file`, with "FILE" for its path
};

void PrintTo(const TwinCase& testCase, std::ostream* os) { *os << testCase.name; }

class ReadsLikeItsTwin : public ::testing::TestWithParam<TwinCase> {};

TEST_P(ReadsLikeItsTwin, BarForBar) {
  const TwinCase& c = GetParam();
  const std::string path = kForms + c.file;
  ImportedBars form;
  ImportedBars twin;
  std::string error;
  ASSERT_TRUE(ReadBars(path, c.options, &form, &error)) << error;
  ASSERT_TRUE(ReadBars(kForms + c.twin, c.twinOptions, &twin, &error)) << error;
  ASSERT_EQ(form.bars.size(), twin.bars.size());
  for (std::size_t i = 0; i < form.bars.size(); ++i) {
    const BarRecord& a = form.bars[i];
    const BarRecord& b = twin.bars[i];
    EXPECT_TRUE(a.date == b.date && a.time == b.time && a.open == b.open && a.high == b.high &&
                a.low == b.low && a.close == b.close && a.volume == b.volume &&
                a.openInterest == b.openInterest)
        << "bar " << i << ": " << a.date << " " << a.time << " " << a.close << " against " << b.date
        << " " << b.time << " " << b.close;
  }
  EXPECT_EQ(form.ticks, twin.ticks);
  EXPECT_EQ(BarTypeOf(form), BarTypeOf(twin));
  std::vector<std::string> notes;
  for (std::string note : c.notes) notes.push_back(note.replace(note.find("FILE"), 4, path));
  EXPECT_EQ(form.notes, notes);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadsLikeItsTwin,
    ::testing::Values(
        TwinCase{"ChineseHeaderWithAMarkAndUnits", "chinese.csv", {}, "plain.csv", {}, {}},
        TwinCase{"Gbk",
                 "gbk.csv",
                 {},
                 "plain.csv",
                 {},
                 {"FILE:1: note: this line is not UTF-8; the file was read as GBK (GB18030)"}},
        TwinCase{"GbkNamed", "gbk.csv", Options(TextEncoding::kGbk), "plain.csv", {}, {}},
        TwinCase{"NoHeader",
                 "no-header.csv",
                 {},
                 "plain.csv",
                 {},
                 {"FILE:1: note: the file has no header; reading its columns by the shape of its "
                  "rows as date,time,open,high,low,close,volume,oi (--columns names them "
                  "otherwise)"}},
        TwinCase{"NoHeaderColumnsNamed",
                 "no-header.csv",
                 Options(TextEncoding::kDetect, "日期, time,open,high,low,close,vol,oi"),
                 "plain.csv",
                 {},
                 {}},
        TwinCase{"TimesAsTheHostWritesThem", "time-fraction.csv", {}, "plain.csv", {}, {}},
        TwinCase{"TimesAsWholeNumbersWithSeconds", "time-hhmmss.csv", {}, "plain.csv", {}, {}},
        TwinCase{"TimesAsWholeNumbersOfMinutes", "time-hhmm.csv", {}, "plain.csv", {}, {}},
        TwinCase{"TicksWrittenAsBars",
                 "ticks-as-bars.csv",
                 {},
                 "ticks.csv",
                 {},
                 {"FILE:4: note: rows share stamps from here on, and every row has open = high = "
                  "low = close: reading the rows as ticks"}},
        TwinCase{"TicksWrittenAsBarsResampled",
                 "ticks-as-bars.csv",
                 Resample("1s"),
                 "ticks.csv",
                 Resample("1s"),
                 {"FILE:4: note: rows share stamps from here on, and every row has open = high = "
                  "low = close: reading the rows as ticks"}},
        TwinCase{"BarsSharingStampsResampled",
                 "bars-sharing-stamps.csv",
                 Resample("1m"),
                 "bars-aggregated.csv",
                 {},
                 {"FILE:3: note: rows share stamps from here on; each stamp's rows go into one "
                  "bar in the order of the file"}},
        TwinCase{"QuotesWithAnEmptyBidColumn",
                 "quotes-empty-bid.csv",
                 Price(TickPrice::kAsk),
                 "quotes-ask.csv",
                 {},
                 {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReadBars, TwoWeekBarsAreWeekBars) {
  ImportedBars imported;
  std::string error;
  ASSERT_TRUE(ReadBars(kForms + "two-week.csv", {}, &imported, &error)) << error;
  EXPECT_EQ(BarTypeName(BarTypeOf(imported)), "week");
}

struct RejectCase {
  const char* name;
  std::string text;
  ImportOptions options;
  const char* message;
};

void PrintTo(const RejectCase& testCase, std::ostream* os) { *os << testCase.name; }

class FormRejected : public ::testing::TestWithParam<RejectCase> {};

TEST_P(FormRejected, WithFileLineAndReason) {
  const RejectCase& c = GetParam();
  ImportedBars imported;
  std::string error;
  EXPECT_FALSE(ReadBarsFromText(c.text, "f.csv", c.options, &imported, &error));
  EXPECT_EQ(error, c.message);
  EXPECT_TRUE(imported.bars.empty());
}

const std::string kBars = "Date,Time,Open,High,Low,Close\n";

INSTANTIATE_TEST_SUITE_P(
    BadForms, FormRejected,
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
                   Options(TextEncoding::kUtf8),
                   "f.csv:1: this line is not UTF-8, as --encoding utf-8 says the file is (GBK "
                   "files take --encoding gbk)"},
        RejectCase{"Utf8NamedGbkThatIsNot", kBars + "2024-03-04,09:01,1,1,1,1\xFF\n",
                   Options(TextEncoding::kGbk),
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
        RejectCase{"ColumnsWithoutADate", "1,1,1,1\n",
                   Options(TextEncoding::kDetect, "open,high,low,close"),
                   "--columns 'open,high,low,close': missing column 'date'"},
        RejectCase{"ColumnsWithAName", "2024-03-04,1,1,1,1\n",
                   Options(TextEncoding::kDetect, "date,opne,high,low,close"),
                   "--columns 'date,opne,high,low,close': 'opne' is not a column the import "
                   "knows (date, time, open, high, low, close, volume, oi, price, bid, ask, or - "
                   "for a column not read)"},
        RejectCase{"ColumnsOverAHeader", "Date,Open,High,Low,Close\n2024-03-04,1,1,1,1\n",
                   Options(TextEncoding::kDetect, "date,open,high,low,close"),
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

// A file named on a Chinese Windows system keeps its GBK name on a Linux disk: messages show it
// in UTF-8.
TEST(ReadBars, NamesAGbkFileInUtf8) {
  const ScopedTempDir dir;
  const std::string name = "\xC2\xDD\xCE\xC6.csv";  // 螺纹.csv
  WriteFile(dir / name, "Date,Open,High,Low,Close\n2024-03-04,1,1,2,1\n");
  ImportedBars imported;
  std::string error;
  EXPECT_FALSE(ReadBars(dir / name, {}, &imported, &error));
  EXPECT_EQ(error, dir / "螺纹.csv" + ":2: high 1 is below low 2");
}

}  // namespace
}  // namespace brindlemoxie::app

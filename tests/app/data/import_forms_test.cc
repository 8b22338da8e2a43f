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

// A relative path, so the tests must run from the directory that holds tests/.
const std::string kForms = "tests/app/fixtures/import/";

// The defaults let a case name just the settings it is about. The two shorthands below fill the
// earlier positions for cases that set only a later one.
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

// A pair of files that must yield equal bars, each read with its own options. Notes are checked
// for `file` alone; those of the twin are ignored.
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

// Reads both files and compares bars, the tick flag and the bar type, then the notes. The sizes
// are asserted before the loop because it indexes both lists with one counter.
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
    // Compares field by field, so values count and not bytes: 0 and -0 are equal here. The message
    // prints both stamps and closes, which shows at once whether a row has shifted or a number
    // differs.
    EXPECT_TRUE(a.date == b.date && a.time == b.time && a.open == b.open && a.high == b.high &&
                a.low == b.low && a.close == b.close && a.volume == b.volume &&
                a.openInterest == b.openInterest)
        << "bar " << i << ": " << a.date << " " << a.time << " " << a.close << " against " << b.date
        << " " << b.time << " " << b.close;
  }
  EXPECT_EQ(form.ticks, twin.ticks);
  EXPECT_EQ(BarTypeOf(form), BarTypeOf(twin));
  std::vector<std::string> notes;
  // Puts the real path in place of the marker, in a copy of the note. Each expected note must
  // contain FILE: without it find returns npos and replace throws. Only the first occurrence is
  // replaced.
  for (std::string note : c.notes) notes.push_back(note.replace(note.find("FILE"), 4, path));
  // The whole list has to match, so a case with no notes also demands that reading the form says
  // nothing.
  EXPECT_EQ(form.notes, notes);
}

// Several forms appear twice to show what an option changes. The GBK file and the file without a
// header give a note when the reader works things out itself, and none when the encoding or the
// columns are named. The ticks written as bars must match their twin both as they are and after
// both sides are resampled to one second. Bars that share stamps are resampled on one side only,
// against a twin that already holds the result.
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

// Two rows of the same date must merge in file order: the open 1 comes from the first row, the
// close 3 from the second, and the high is the larger of 2 and 3.
TEST(ReadBars, DaysSharingADateMakeOneDayResampled) {
  ImportedBars imported;
  std::string error;
  ASSERT_TRUE(ReadBarsFromText("Date,Open,High,Low,Close\n2024-03-04,1,2,1,2\n2024-03-04,2,3,2,3\n",
                               "f.csv", Resample("1d"), &imported, &error))
      << error;
  ASSERT_EQ(imported.bars.size(), 1u);
  EXPECT_EQ(imported.bars[0].open, 1);
  EXPECT_EQ(imported.bars[0].close, 3);
  EXPECT_EQ(imported.bars[0].high, 3);
}

// Bars two weeks apart have no type name of their own here; they must be reported as plain week
// bars.
TEST(ReadBars, TwoWeekBarsAreWeekBars) {
  ImportedBars imported;
  std::string error;
  ASSERT_TRUE(ReadBars(kForms + "two-week.csv", {}, &imported, &error)) << error;
  EXPECT_EQ(BarTypeName(BarTypeOf(imported)), "week");
}

// A file named on a Chinese Windows system keeps its GBK name on a Linux disk: messages show it
// in UTF-8.
TEST(ReadBars, NamesAGbkFileInUtf8) {
  const ScopedTempDir dir;
  // The raw GBK bytes of the name. The dot also ends the last hex escape; a hex digit straight
  // after it would be taken into the escape.
  const std::string name = "\xC2\xDD\xCE\xC6.csv";  // 螺纹.csv
  WriteFile(dir / name, "Date,Open,High,Low,Close\n2024-03-04,1,1,2,1\n");
  ImportedBars imported;
  std::string error;
  EXPECT_FALSE(ReadBars(dir / name, {}, &imported, &error));
  // The directory part stays as it was and only the name appears in UTF-8, so the message differs
  // from the path that was opened.
  EXPECT_EQ(error, dir / "螺纹.csv" + ":2: high 1 is below low 2");
}

}  // namespace
}  // namespace brindlemoxie::app

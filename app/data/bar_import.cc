/*
 * Reads a CSV file or text into bars. ReadBars loads the file and hands its text to
 * ReadBarsFromText, which turns the options into ReadSettings, has ParseInItsEncoding run the
 * Parser, works out the trading days and, if asked, resamples. ParseInItsEncoding may run a second
 * Parser over the text converted from GBK when the first one meets a line that is not UTF-8.
 * ImportBars and ParseBars are the same paths with default options.
 */
#include "app/data/bar_import.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/base/background_release.h"
#include "app/base/platform.h"
#include "app/base/text_encoding.h"
#include "app/data/bar_parser.h"
#include "app/data/resample.h"
#include "app/data/sessions.h"
#include "app/data/time_zone.h"
#include "app/data/trading_day.h"

namespace brindlemoxie::app {
namespace {

// The whole file, in memory.
class FileText {
 public:
  // `name` stands for the file in messages.
  bool Load(const std::string& path, const std::string& name, std::string* error) {
    std::string why;
    if (bytes_.Load(path, &why)) return true;
    if (error != nullptr) *error = name + ": cannot read: " + why;
    return false;
  }

  std::string_view text() const { return bytes_.text(); }

 private:
  FileBytes bytes_;
};

// `text` read as GBK, in UTF-8; on failure `*badLine` is the first line that is not GBK.
bool ReadAsGbk(std::string_view text, std::string* utf8, std::int64_t* badLine) {
  // A UTF-8 byte-order mark is taken off before the conversion, or its bytes would be read as part
  // of the first field.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t bad = 0;
  if (Gb18030ToUtf8(text, utf8, &bad)) return true;
  *badLine = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n');
  return false;
}

// Parses `text` as UTF-8 or GBK, as `encoding` says or, left to detect, as the text shows.
bool ParseInItsEncoding(std::string_view text, std::string_view name, TextEncoding encoding,
                        ReadSettings settings, ImportedBars* out, std::string* error,
                        unsigned pieces, bool* ticks, bool* volumes) {
  std::string converted;
  std::int64_t notGbkLine = 0;
  auto at = [name](std::int64_t line) {
    return std::string(name) + ":" + std::to_string(line) + ": ";
  };
  if (encoding == TextEncoding::kGbk) {
    if (!ReadAsGbk(text, &converted, &notGbkLine)) {
      if (error != nullptr) {
        *error =
            at(notGbkLine) + "this line is not GBK (GB18030), as --encoding gbk says the file is";
      }
      return false;
    }
    text = converted;
    // The converted text is UTF-8 already, so the parser need not check each line again.
    settings.checkUtf8 = false;
  }
  Parser parser(name, error, settings);
  bool read = parser.Parse(text, out, pieces);
  *ticks = parser.ticks();
  *volumes = parser.volumes();
  const std::int64_t notUtf8Line = parser.notUtf8Line();
  // The parser gives no message for a line that is not UTF-8, since what it means depends on
  // `encoding`: an error if UTF-8 was asked for, otherwise a reason to try GBK.
  if (!read && notUtf8Line != 0) {
    if (encoding == TextEncoding::kUtf8) {
      if (error != nullptr) {
        *error = at(notUtf8Line) +
                 "this line is not UTF-8, as --encoding utf-8 says the file is "
                 "(GBK files take --encoding gbk)";
      }
      return false;
    }
    if (!ReadAsGbk(text, &converted, &notGbkLine)) {
      if (error != nullptr) {
        *error = at(notGbkLine) +
                 (notGbkLine == notUtf8Line
                      ? "this line is neither UTF-8 nor GBK (GB18030), the "
                        "encodings the import reads"
                      : "this line is not GBK (GB18030), and line " + std::to_string(notUtf8Line) +
                            " is not UTF-8, the encodings the import reads");
      }
      return false;
    }
    settings.checkUtf8 = false;
    // A fresh parser, because the first one already holds a layout and stamps from its attempt.
    // Parse clears the bars and notes, so nothing of that attempt remains in `out`.
    Parser gbk(name, error, settings);
    read = gbk.Parse(converted, out, pieces);
    *ticks = gbk.ticks();
    *volumes = gbk.volumes();
    // First among the notes: every other was read in the light of it.
    out->notes.push_back(at(notUtf8Line) +
                         "note: this line is not UTF-8; the file was read as GBK (GB18030)");
    // Moves the last note to the front and the others back by one: [a, b, new] becomes [new, a,
    // b].
    std::rotate(out->notes.begin(), out->notes.end() - 1, out->notes.end());
  }
  return read;
}

}  // namespace

bool ReadBarsFromText(std::string_view text, std::string_view name, const ImportOptions& options,
                      ImportedBars* out, std::string* error, unsigned pieces) {
  // Emptied before the options are checked, so that a refused option does not leave the bars of an
  // earlier read behind.
  out->bars = {};
  out->tradingDays = {};
  // The results of the option parsers called below are not looked at, so an option they would
  // refuse has to be stopped here.
  if (!CheckImportOptions(options, error)) return false;
  ReadSettings settings;
  TimeZone zone;
  if (!options.dateFormat.empty()) DateFormat::Parse(options.dateFormat, &settings.format, error);
  if (!options.timeZone.empty()) {
    TimeZone::Find(options.timeZone, &zone, error);
    // Points at the local `zone`, which outlives the parsing below.
    settings.zone = &zone;
    settings.zoneName = options.timeZone;
  }
  settings.price = options.price;
  settings.columnsText = options.columns;
  if (!options.columns.empty()) ParseColumnList(options.columns, &settings.columns, error);
  // Tells the parser to let rows share a day's stamp, which it otherwise refuses in a file of
  // bars.
  settings.resampling = !options.resample.empty();
  bool ticks = false;
  bool volumes = false;
  if (!ParseInItsEncoding(text, name, options.encoding, settings, out, error, pieces, &ticks,
                          &volumes)) {
    out->bars = {};
    return false;
  }
  out->ticks = ticks;
  out->volumes = volumes;

  // Worked out before resampling because ResampleBars takes the trading days of the bars it reads.
  // They are worked out again afterwards, as the resampled bars are different ones.
  out->tradingDays = TradingDaysOf(out->bars, options);
  if (options.resample.empty()) return true;

  SessionPlan plan{};
  const bool known = SessionPlanOf(options.exchangeName, &plan);

  ResampleSettings resample;
  ParseResamplePeriod(options.resample, &resample.period, error);
  resample.stamp = options.stamp;
  if (known) resample.sessions = SessionsOf(plan);
  resample.ticks = out->ticks;
  // A separate vector, since out->bars is the source while this one is filled; it replaces the
  // source only on success.
  std::vector<BarRecord> bars;
  if (!ResampleBars(out->bars, out->tradingDays, resample, name, &bars, &out->notes, error)) {
    out->bars = {};
    out->tradingDays = {};
    return false;
  }
  out->bars = std::move(bars);
  // What were ticks are now bars of a period, which BarTypeOf has to see.
  out->ticks = false;
  out->tradingDays = TradingDaysOf(out->bars, options);
  return true;
}

bool ParseBars(std::string_view text, std::string_view name, ImportedBars* out, std::string* error,
               unsigned pieces) {
  return ReadBarsFromText(text, name, ImportOptions{}, out, error, pieces);
}

bool ReadBars(const std::string& path, const ImportOptions& options, ImportedBars* out,
              std::string* error) {
  const std::string name = PathForPeople(path);
  FileText file;
  if (!file.Load(path, name, error)) return false;
  const bool read = ReadBarsFromText(file.text(), name, options, out, error);
  // The parser works on views into the file's bytes, so they can be given away only after
  // ReadBarsFromText has returned. This happens whether or not the reading succeeded.
  out->fileRelease = ReleaseInBackground(std::move(file));
  return read;
}

bool ImportBars(const std::string& path, ImportedBars* out, std::string* error) {
  return ReadBars(path, ImportOptions{}, out, error);
}

std::int32_t BarTypeOf(const ImportedBars& imported) {
  // Ticks whose stamps have no time of day do not get code 0; their type is inferred from the
  // bars.
  return imported.ticks && HasTimeOfDay(imported.bars) ? 0 : InferBarType(imported.bars);
}

}  // namespace brindlemoxie::app

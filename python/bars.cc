/*
 * Carries bars between Python, files and the importer. A Frame holds NumPy columns, which Text
 * turns into CSV that FrameBars parses and WriteFrame saves; ImportFile reads a file instead, and
 * both importing paths end in a shared Bars. The long work runs with the GIL released, so keywords
 * are read before that stretch and Python errors are set after it.
 */
#include <pybind11/stl.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/base/side_by_side.h"
#include "app/base/staged_file.h"
#include "app/base/text_format.h"
#include "app/research/run_list.h"
#include "python/engine.h"

namespace brindlemoxie::python {
namespace {

// Gives the shortest text that reads back as the same double, whatever the locale; that is at most
// 24 characters, so 32 suffice.
void AppendDouble(std::string& out, double value) {
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, written.ptr);
}

// Collects the digits from last to first, padding with zeros up to width, then writes them
// reversed: 5 with width 2 becomes 05. A longer number keeps all its digits.
void AppendDigits(std::string& out, std::int64_t value, int width) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  std::uint64_t rest =
      negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 || n < width);
  if (negative) out.push_back('-');
  while (n > 0) out.push_back(digits[--n]);
}

using DoubleColumn = py::array_t<double, py::array::c_style | py::array::forcecast>;
using IntColumn = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

using DoubleColumn = py::array_t<double, py::array::c_style | py::array::forcecast>;
using IntColumn = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// A frame as the CSV text the importer reads, so that a frame is checked exactly as a file is:
// the timestamps as date YYYYMMDD and time HHMMSS, then the frame's numeric columns under their
// own names, which the importer finds as it finds a file's.
struct Frame {
  // The array types convert their input to contiguous elements of one type, which lets Rows index
  // raw pointers. The row count is taken from date alone, so time and each column must be at least
  // as long; names and columns pair by position.
  IntColumn date;
  IntColumn time;
  std::vector<std::string> names;
  std::vector<DoubleColumn> columns;

  // The text, in pieces on several threads for a long frame. REQUIRES: the arrays do not
  // change meanwhile; the GIL need not be held.
  std::string Text() const;

 private:
  void Rows(std::size_t begin, std::size_t end, std::string* out) const;
};

std::string Frame::Text() const {
  std::string text = "date,time";
  for (const std::string& column : names) {
    text += ',';
    app::AppendCsvField(text, column);
  }
  text += '\n';
  const auto rows = static_cast<std::size_t>(date.size());
  constexpr std::size_t kRowsPerPiece = 1 << 16;
  // One piece per full 65536 rows, but at least one and no more than the cores: 200000 rows on 8
  // cores give 3 pieces, cut at rows 66666 and 133333.
  const std::size_t pieces = std::clamp<std::size_t>(
      rows / kRowsPerPiece, 1, static_cast<std::size_t>(app::AvailableCores()));
  std::vector<std::string> parts(pieces);
  std::vector<std::exception_ptr> failures(pieces);
  app::SideBySide(pieces, [&](std::size_t piece) {
    try {
      // Piece 0 appends to text right after the header and the others fill strings of their own,
      // so no two pieces write to the same one. Joining the parts by index then restores the row
      // order.
      Rows(rows * piece / pieces, rows * (piece + 1) / pieces, piece == 0 ? &text : &parts[piece]);
    } catch (...) {
      // Kept in the piece's own slot, to be rethrown on the calling thread once the pieces are
      // done.
      failures[piece] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure != nullptr) std::rethrow_exception(failure);
  }
  std::size_t size = text.size();
  for (const std::string& part : parts) size += part.size();
  text.reserve(size);
  for (const std::string& part : parts) text += part;
  return text;
}

void Frame::Rows(std::size_t begin, std::size_t end, std::string* out) const {
  std::vector<const double*> data;
  for (const DoubleColumn& column : columns) data.push_back(column.data());
  const std::int64_t* dates = date.data();
  const std::int64_t* times = time.data();
  std::string& text = *out;
  text.reserve(text.size() + (end - begin) * (20 + 16 * data.size()));
  for (std::size_t row = begin; row < end; ++row) {
    AppendDigits(text, dates[row], 8);
    // 93000 becomes 09:30:00: 9 from the first division, 930 % 100 = 30 from the second, and 0
    // left over.
    const std::int64_t hhmmss = times[row];
    text += ',';
    AppendDigits(text, hhmmss / 10000, 2);
    text += ':';
    AppendDigits(text, hhmmss / 100 % 100, 2);
    text += ':';
    AppendDigits(text, hhmmss % 100, 2);
    for (const double* column : data) {
      text += ',';
      AppendDouble(text, column[row]);
    }
    text += '\n';
  }
}

std::shared_ptr<Bars> ImportFile(const std::string& path, const py::dict& reading) {
  // Reads a Python dict, so it must come before the GIL is released.
  const app::ImportOptions options = ImportKeywords(reading);
  auto bars = std::make_shared<Bars>();
  bars->name = path;
  std::string error;
  bool ok = false;
  {
    py::gil_scoped_release release;
    ok = app::ReadBars(path, options, &bars->imported, &error);
  }
  // Outside the release, because ThrowImportError may set a Python error and needs the GIL for it.
  if (!ok) ThrowImportError(path, error);
  return bars;
}

// A failure names the row, whose label the caller knows: the message is "ROW\tmessage", the
// row counted from 0 (-1: the columns).
std::shared_ptr<Bars> FrameBars(const Frame& frame, const std::string& name) {
  auto bars = std::make_shared<Bars>();
  bars->name = name;
  std::string error;
  bool ok = false;
  {
    py::gil_scoped_release release;
    ok = app::ParseBars(frame.Text(), "", &bars->imported, &error);
  }
  if (!ok) {
    // ":LINE: message", the header being line 1.
    const std::size_t colon = error.find(':', 1);
    const long line = std::stol(error.substr(1, colon - 1));
    throw py::value_error(std::to_string(line - 2) + "\t" + error.substr(colon + 2));
  }
  return bars;
}

void WriteFrame(const Frame& frame, const std::string& path) {
  std::string text;
  {
    py::gil_scoped_release release;
    text = frame.Text();
  }
  // The GIL is held again here, since WriteStaged may raise an OSError.
  WriteStaged(path, text);
}

}  // namespace

py::dict BarColumns(const std::vector<BarRecord>& bars) {
  py::dict out;
  out["date"] = Column(bars, &BarRecord::date);
  out["time"] = Column(bars, &BarRecord::time);
  out["open"] = Column(bars, &BarRecord::open);
  out["high"] = Column(bars, &BarRecord::high);
  out["low"] = Column(bars, &BarRecord::low);
  out["close"] = Column(bars, &BarRecord::close);
  out["volume"] = Column(bars, &BarRecord::volume);
  out["open_interest"] = Column(bars, &BarRecord::openInterest);
  return out;
}

// A normal return means that Commit succeeded; a failed Open or Commit throws.
void WriteStaged(const std::string& path, const std::string& text) {
  app::StagedFile file;
  std::string error;
  if (!file.Open(path, &error)) ThrowOSError(error);
  file.Append(text);
  if (!file.Commit(&error)) ThrowOSError(error);
}

void BindBars(py::module_& m) {
  py::class_<Bars, std::shared_ptr<Bars>>(m, "Bars")
      .def("columns", [](const Bars& bars) { return BarColumns(bars.imported.bars); })
      .def_property_readonly("notes", [](const Bars& bars) { return bars.imported.notes; })
      .def_property_readonly("name", [](const Bars& bars) { return bars.name; })
      .def("__len__", [](const Bars& bars) { return bars.imported.bars.size(); });
  m.def("import_bars", &ImportFile, py::arg("path"), py::arg("reading") = py::dict());
  // The constructor's arguments fill the four fields in their declared order, with Python lists
  // turned into vectors by pybind11/stl.h.
  py::class_<Frame>(m, "Frame")
      .def(py::init<IntColumn, IntColumn, std::vector<std::string>, std::vector<DoubleColumn>>(),
           py::arg("date"), py::arg("time"), py::arg("names"), py::arg("columns"));
  m.def("frame_bars", &FrameBars, py::arg("frame"), py::arg("name"));
  m.def("write_frame", &WriteFrame, py::arg("frame"), py::arg("path"));
}

}  // namespace brindlemoxie::python

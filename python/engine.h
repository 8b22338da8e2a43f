// The engine for Python, in pieces that the module binds (core.cc): bars in (bars.cc), the
// settings as keywords (settings.cc), runs, sweeps, walk-forward analyses and portfolios
// (runs.cc), and the library's failures as Python's exceptions (errors.cc).
//
// Results are handed over as NumPy arrays straight from the host's records. The engine runs
// with the GIL released; the progress bar and the check for Ctrl-C take it back now and then.
#ifndef BRINDLEMOXIE_PYTHON_ENGINE_H_
#define BRINDLEMOXIE_PYTHON_ENGINE_H_

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "abi/qz_base_data.h"
#include "app/base/status.h"
#include "app/data/bar_import.h"
#include "app/research/sweep_grid.h"
#include "app/run/run_setup.h"
#include "app/run/settings.h"

namespace brindlemoxie::python {

namespace py = pybind11;

// Bars as the importer gives them.
struct Bars {
  app::ImportedBars imported;
  std::string name;  // the file, or what stands for a frame in messages and the summary
};

// Failures as exceptions (errors.cc).

// An OSError without an error number, as the library's messages of files it cannot write.
[[noreturn]] void ThrowOSError(const std::string& message);
[[noreturn]] void ThrowOSError(int errorNumber, const std::string& message);
// The importer says why a file cannot be used; whether the file could be read at all decides
// the kind of the exception.
[[noreturn]] void ThrowImportError(const std::string& path, const std::string& message);
// A failure of the library as the exception of its kind.
[[noreturn]] void ThrowStatus(const app::Status& status);

// The settings as keywords (settings.cc).

// Keywords as the settings of `place`, each the value its kind takes.
app::SettingValues SettingKeywords(const py::dict& keywords, unsigned place);
// The settings of `groups` among `values`, applied to a setup; a bad one is raised.
app::RunSetup SetupOf(const app::SettingValues& values,
                      std::initializer_list<app::SettingGroup> groups);
// The reading keywords, as the command's reading options with underscores.
app::ImportOptions ImportKeywords(const py::dict& given);
// The settings that run, sweep and walkforward take as keywords.
app::RunSetup HostKeywords(const py::dict& keywords);
// The system inputs as lists of values in the command's text.
app::SweepGrid ApplyGrid(const py::dict& lists);

// Bars in and out (bars.cc).

// The records' `field` as an array.
template <typename Record, typename Field>
py::array_t<Field> Column(const std::vector<Record>& records, Field Record::*field) {
  py::array_t<Field> out(static_cast<py::ssize_t>(records.size()));
  Field* data = out.mutable_data();
  for (std::size_t i = 0; i < records.size(); ++i) data[i] = records[i].*field;
  return out;
}

// What `get` gives of each record, as an array.
template <typename Record, typename Get>
auto ColumnOf(const std::vector<Record>& records, Get get) {
  using Field = decltype(get(records.front()));
  py::array_t<Field> out(static_cast<py::ssize_t>(records.size()));
  Field* data = out.mutable_data();
  for (std::size_t i = 0; i < records.size(); ++i) data[i] = get(records[i]);
  return out;
}

// The bars' columns: date, time, open, high, low, close, volume, open_interest.
py::dict BarColumns(const std::vector<BarRecord>& bars);

// Writes `text` to `path` whole or not at all; raises OSError when it cannot.
void WriteStaged(const std::string& path, const std::string& text);

// The bindings of each piece.
void BindBars(py::module_& m);
void BindSettings(py::module_& m);
void BindRuns(py::module_& m);

}  // namespace brindlemoxie::python

#endif  // BRINDLEMOXIE_PYTHON_ENGINE_H_

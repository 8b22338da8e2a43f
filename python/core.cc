// The extension's module: the engine's pieces, bound.
#include "python/engine.h"

PYBIND11_MODULE(_core, m) {
  namespace python = brindlemoxie::python;
  m.doc() = "The engine of brindlemoxie; use the functions of the package instead.";
  python::BindBars(m);
  python::BindSettings(m);
  python::BindRuns(m);
  // Binds WriteStaged directly, so text written from Python is also whole or absent, and a failure
  // raises OSError.
  m.def("write_text", &python::WriteStaged, pybind11::arg("path"), pybind11::arg("text"));
}

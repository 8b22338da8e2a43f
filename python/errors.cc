/*
 * Turns the library's failures into Python exceptions. Some are set through the C API and thrown
 * as error_already_set, which needs the GIL; the others are C++ exceptions that pybind11
 * translates.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "python/engine.h"

namespace brindlemoxie::python {

[[noreturn]] void ThrowOSError(const std::string& message) {
  PyErr_SetString(PyExc_OSError, message.c_str());
  throw py::error_already_set();
}

[[noreturn]] void ThrowOSError(int errorNumber, const std::string& message) {
  // Given a number and a message, Python picks the matching subclass, such as FileNotFoundError
  // for ENOENT.
  PyErr_SetObject(PyExc_OSError, py::make_tuple(errorNumber, message).ptr());
  throw py::error_already_set();
}

[[noreturn]] void ThrowImportError(const std::string& path, const std::string& message) {
  // Looks at the path after the failure: an unreachable, unreadable or directory path gives an
  // OSError, and a readable file with bad contents a ValueError.
  struct stat info {};
  int errorNumber = 0;
  if (stat(path.c_str(), &info) != 0) {
    errorNumber = errno;
  } else if (S_ISDIR(info.st_mode)) {
    errorNumber = EISDIR;
  } else if (access(path.c_str(), R_OK) != 0) {
    errorNumber = errno;
  }
  if (errorNumber != 0) ThrowOSError(errorNumber, message);
  throw py::value_error(message);
}

[[noreturn]] void ThrowStatus(const app::Status& status) {
  switch (status.kind()) {
    case app::StatusKind::kBadData:
      // Bad data without a file name falls through to the ValueError at the end.
      if (!status.file().empty()) ThrowImportError(status.file(), status.message());
      break;
    case app::StatusKind::kRunFailed:
      throw std::runtime_error(status.message());
    case app::StatusKind::kStopped:
      PyErr_SetString(PyExc_KeyboardInterrupt, status.message().c_str());
      throw py::error_already_set();
    case app::StatusKind::kOk:
    case app::StatusKind::kBadUsage:
      break;
  }
  throw py::value_error(status.message());
}

}  // namespace brindlemoxie::python

/*
 * Opens a shared library, finds its Execute function and wraps both in a Module that closes the
 * library when destroyed. Load reports each failure through `error` and a null result.
 */
#include "app/run/module_loader.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/base/platform.h"

namespace brindlemoxie::app {

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
  // A bare file name would send dlopen through the library search path, not to the file meant.
  std::string where = path;
  if (where.find_first_of(kPathSeparators) == std::string::npos) where = "./" + where;
  std::error_code ignored;
  if (!std::filesystem::exists(Utf8Path(where), ignored)) {
    *error = "cannot load the module " + path + ": no such file";
    return nullptr;
  }
  std::string why;
  void* handle = LoadSharedLibrary(where, &why);
  if (handle == nullptr) {
    *error = "cannot load the module " + path + ": " + why;
    return nullptr;
  }
  void* symbol = FindSymbol(handle, "Execute");
  if (symbol == nullptr) {
    // No Module owns the handle yet, so it has to be closed here.
    CloseSharedLibrary(handle);
    *error = "the module " + path + " has no function Execute";
    return nullptr;
  }
  ExecuteFunction execute = nullptr;
  static_assert(sizeof execute == sizeof symbol);
  // Copies the bits because C++ does not guarantee a cast from an object pointer to a function
  // pointer; the assertion above makes sure the sizes match.
  std::memcpy(&execute, &symbol, sizeof execute);
  return std::unique_ptr<Module>(new Module(handle, execute, path));
}

Module::~Module() { CloseSharedLibrary(handle_); }

std::string DefaultModulePath() {
  const std::filesystem::path self = ExecutablePath();
  // When the executable's path is unknown the bare name is returned, which Load looks up in the
  // current folder.
  if (self.empty()) return std::string(kModuleFileName);
  const std::u8string path = (self.parent_path() / kModuleFileName).u8string();
  return std::string(path.begin(), path.end());
}

}  // namespace brindlemoxie::app

#include "app/run/module_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace brindlemoxie::app {

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
  // A bare file name would send dlopen through the library search path, not to the file meant.
  std::string where = path;
  if (where.find('/') == std::string::npos) where = "./" + where;
  std::error_code ignored;
  if (!std::filesystem::exists(where, ignored)) {
    *error = "cannot load the module " + path + ": no such file";
    return nullptr;
  }
  void* handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = "cannot load the module " + path + ": " + (why != nullptr ? why : "unknown error");
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(handle, "Execute");
  if (symbol == nullptr) {
    dlclose(handle);
    *error = "the module " + path + " has no function Execute";
    return nullptr;
  }
  ExecuteFunction execute = nullptr;
  static_assert(sizeof execute == sizeof symbol);
  std::memcpy(&execute, &symbol, sizeof execute);
  return std::unique_ptr<Module>(new Module(handle, execute, path));
}

Module::~Module() { dlclose(handle_); }

std::string DefaultModulePath() {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return "libBrindlemoxie.so";
  return (self.parent_path() / "libBrindlemoxie.so").string();
}

}  // namespace brindlemoxie::app

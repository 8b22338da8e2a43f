// The trading-system module, loaded at run time as the charting host loads it: a shared
// library with one exported function, Execute.
#ifndef BRINDLEMOXIE_APP_RUN_MODULE_LOADER_H_
#define BRINDLEMOXIE_APP_RUN_MODULE_LOADER_H_

#include <memory>
#include <string>

#include "abi/qz_base_data.h"

namespace brindlemoxie::app {

class Module {
 public:
  using ExecuteFunction = void (*)(CQZBaseData*);

  // Loads the library at `path` and finds Execute in it. On failure returns null and says why.
  static std::unique_ptr<Module> Load(const std::string& path, std::string* error);

  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  void Execute(CQZBaseData* block) const { execute_(block); }
  const std::string& path() const { return path_; }

 private:
  Module(void* handle, ExecuteFunction execute, std::string path)
      : handle_(handle), execute_(execute), path_(std::move(path)) {}

  void* handle_;
  ExecuteFunction execute_;
  std::string path_;
};

// The module (kModuleFileName) in the folder of the running executable.
std::string DefaultModulePath();

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_MODULE_LOADER_H_

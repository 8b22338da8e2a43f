// An output folder a command makes, and takes away again when it fails with nothing in it.
#ifndef BRINDLEMOXIE_APP_JOBS_MADE_FOLDER_H_
#define BRINDLEMOXIE_APP_JOBS_MADE_FOLDER_H_

#include <filesystem>
#include <string>
#include <system_error>

#include "app/base/platform.h"
#include "app/base/status.h"

namespace brindlemoxie::app {

class MadeFolder {
 public:
  // Creates `path` and the folders above it where missing.
  Status Make(const std::string& path) {
    std::error_code failed;
    made_ = std::filesystem::create_directories(Utf8Path(path), failed);
    if (failed)
      return Status::RunFailed("cannot create the folder " + path + ": " + failed.message());
    path_ = path;
    return {};
  }
  // Removes the folder when Make created it and it is empty.
  void RemoveIfEmpty() const {
    std::error_code ignored;
    const std::filesystem::path path = Utf8Path(path_);
    if (made_ && std::filesystem::is_empty(path, ignored)) std::filesystem::remove(path, ignored);
  }

 private:
  std::string path_;
  bool made_ = false;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_MADE_FOLDER_H_

#include "app/base/staged_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace brindlemoxie::app {

namespace {

// Removes the temporary files of `target` that a killed process left: those whose process is
// gone. A live process's files, another run's at work, stay.
void RemoveLeftovers(const std::filesystem::path& target) {
  const std::string prefix = "." + target.filename().string() + ".";
  std::error_code failed;
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || *end != '-' || pid == getpid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlink(entry.path().c_str());
  }
}

}  // namespace

bool StagedFile::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  const std::filesystem::path target(path);
  RemoveLeftovers(target);
  // Hidden, and unique among the files open at once (the object's address tells them apart),
  // so that a crashed run's leftovers neither show nor collide.
  const std::string stem = (target.parent_path() / ("." + target.filename().string())).string() +
                           "." + std::to_string(getpid()) + "-" +
                           std::to_string(reinterpret_cast<std::uintptr_t>(this) % 1000000007U);
  for (int attempt = 0;; ++attempt) {
    std::string candidate = stem + "-" + std::to_string(attempt);
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      tempPath_ = std::move(candidate);
      break;
    }
    if (errno != EEXIST || attempt > 100) {
      return Fail("cannot create a file in the folder of", errno, error);
    }
  }
  writeError_ = 0;
  finished_ = false;
  buffer_.clear();
  hash_.Reset();
  buffer_.reserve(kFlushSize + kFlushSize / 4);
  return true;
}

void StagedFile::Flush() {
  hash_.Update(buffer_);
  std::size_t done = 0;
  while (done < buffer_.size() && writeError_ == 0 && fd_ >= 0) {
    const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      writeError_ = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

bool StagedFile::Finish(std::string* error) {
  if (fd_ < 0) return Fail("not open:", EBADF, error);
  Flush();
  const int closeResult = close(fd_);
  const int closeError = errno;
  fd_ = -1;
  if (writeError_ != 0) return Fail("cannot write", writeError_, error);
  if (closeResult != 0) return Fail("cannot write", closeError, error);
  finished_ = true;
  return true;
}

bool StagedFile::Rename(std::string* error) {
  if (!finished_) return Fail("not finished:", EBADF, error);
  if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) return Fail("cannot write", errno, error);
  tempPath_.clear();
  finished_ = false;
  return true;
}

void StagedFile::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    unlink(tempPath_.c_str());
    tempPath_.clear();
  }
  finished_ = false;
  buffer_.clear();
}

bool StagedFile::Fail(std::string_view what, int errorNumber, std::string* error) {
  if (error != nullptr) {
    error->assign(what).append(" ").append(path_).append(": ").append(std::strerror(errorNumber));
  }
  Discard();
  return false;
}

}  // namespace brindlemoxie::app

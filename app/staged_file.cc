/*
 * Writes a file under a temporary name in the target's own folder and renames it into place once
 * it is complete. The order is Open, output gathered in buffer_ and passed on by Flush, Finish,
 * then Rename. With a BackgroundWriter the descriptor and writeError_ are shared with it, so it is
 * drained before the one is closed and the other judged. Failures of Open, Finish and Rename go
 * through Fail, which also removes the temporary file.
 */
#include "app/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/background_writer.h"

namespace brindlemoxie::app {

bool StagedFile::Open(const std::string& path, std::string* error, BackgroundWriter* writer) {
  // Comes first, while writer_ and tempPath_ still belong to the previous file.
  Discard();
  path_ = path;
  writer_ = writer;
  const std::filesystem::path target(path);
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
    // O_EXCL refuses an existing name with EEXIST, the one error worth another try; attempts 0 to
    // 101 are made before giving up.
    if (errno != EEXIST || attempt > 100) {
      return Fail("cannot create a file in the folder of", errno, error);
    }
  }
  writeError_ = 0;
  finished_ = false;
  buffer_.clear();
  buffer_.reserve(kFlushSize + kFlushSize / 4);
  return true;
}

// Returns no result: the first error stays in writeError_ until Finish reports it, and later
// direct writes are skipped.
void StagedFile::Flush() {
  if (writer_ != nullptr && fd_ >= 0) {
    if (!buffer_.empty()) writer_->Write(fd_, buffer_, &writeError_);
    if (buffer_.capacity() < kFlushSize) buffer_.reserve(kFlushSize + kFlushSize / 4);
    return;
  }
  std::size_t done = 0;
  while (done < buffer_.size() && writeError_ == 0 && fd_ >= 0) {
    const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      writeError_ = errno;
      break;
    }
    // write may take only part of the data, so the loop goes on from where it stopped.
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

bool StagedFile::Finish(std::string* error) {
  if (fd_ < 0) return Fail("not open:", EBADF, error);
  Flush();
  if (writer_ != nullptr) writer_->Drain();
  const int closeResult = close(fd_);
  const int closeError = errno;
  // Cleared before Fail can run, whose Discard would otherwise close the descriptor a second time.
  fd_ = -1;
  if (writeError_ != 0) return Fail("cannot write", writeError_, error);
  if (closeResult != 0) return Fail("cannot write", closeError, error);
  finished_ = true;
  return true;
}

bool StagedFile::Rename(std::string* error) {
  if (!finished_) return Fail("not finished:", EBADF, error);
  if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) return Fail("cannot write", errno, error);
  // The temporary name no longer exists, so a later Discard must not try to remove it.
  tempPath_.clear();
  finished_ = false;
  return true;
}

void StagedFile::Discard() {
  // Nothing may still be on its way to the descriptor once it is closed.
  if (writer_ != nullptr) writer_->Drain();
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

/*
 * Writes an output file under a temporary name and moves it into place once it is complete. Open
 * clears away what dead processes left and creates the temporary file, Flush hashes and writes the
 * buffer, Finish writes the rest and closes, and Rename gives the file its final name. The calls
 * must come in that order. A write error is remembered until Finish reports it, and failures pass
 * through Fail, which discards the temporary file.
 */
#include "app/base/staged_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/base/platform.h"

namespace brindlemoxie::app {

namespace {

// Removes the temporary files of `target` that a killed process left: those whose process is
// gone. A live process's files, another run's at work, stay.
void RemoveLeftovers(const std::filesystem::path& target) {
  const std::string prefix = "." + Utf8String(target.filename()) + ".";
  std::error_code failed;
  // A bare file name has an empty parent path, which cannot be listed, so the current folder
  // stands in.
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
    const std::string name = Utf8String(entry.path().filename());
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    // For target "out.csv", ".out.csv.4242-77-0" yields 4242. Names without a number and a dash
    // are not ours, and this process's own files may belong to another open StagedFile.
    if (pid <= 0 || *end != '-' || pid == ProcessId()) continue;
    if (ProcessIsGone(pid)) RemoveFile(Utf8String(entry.path()));
  }
}

}  // namespace

bool StagedFile::Open(const std::string& path, std::string* error, Digest digest) {
  // Lets the object be used again: an earlier file that was not renamed is closed and removed
  // first.
  Discard();
  path_ = path;
  const std::filesystem::path target = Utf8Path(path);
  RemoveLeftovers(target);
  // Hidden, and unique among the files open at once (the object's address tells them apart),
  // so that a crashed run's leftovers neither show nor collide.
  const std::string stem = (target.parent_path() / ("." + target.filename().string())).string() +
                           "." + std::to_string(ProcessId()) + "-" +
                           std::to_string(reinterpret_cast<std::uintptr_t>(this) % 1000000007U);
  for (int attempt = 0;; ++attempt) {
    std::string candidate = stem + "-" + std::to_string(attempt);
    const int fd = CreateNewFile(candidate);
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
  hashed_ = digest == Digest::kSha256;
  buffer_.clear();
  hash_.Reset();
  // The buffer is flushed only after an append takes it to 65536 bytes or more; the extra 16384
  // let a last append run over without a new allocation.
  buffer_.reserve(kFlushSize + kFlushSize / 4);
  return true;
}

void StagedFile::Flush() {
  // Hashed even after a failed write, because the buffer is emptied below in any case. HexDigest
  // relies on `hash_` and `buffer_` together covering each byte given.
  if (hashed_) hash_.Update(buffer_);
  std::size_t done = 0;
  // A write may take only part of the bytes, so the loop goes on from `done`. After an error,
  // later flushes drop their bytes.
  while (done < buffer_.size() && writeError_ == 0 && fd_ >= 0) {
    const long n = WriteToFile(fd_, buffer_.data() + done, buffer_.size() - done);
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
  const int closeResult = CloseFile(fd_);
  const int closeError = errno;
  // Cleared before Fail can run, as its Discard would otherwise close the descriptor a second
  // time.
  fd_ = -1;
  if (writeError_ != 0) return Fail("cannot write", writeError_, error);
  if (closeResult != 0) return Fail("cannot write", closeError, error);
  finished_ = true;
  return true;
}

bool StagedFile::Rename(std::string* error) {
  if (!finished_) return Fail("not finished:", EBADF, error);
  if (!RenameOver(tempPath_, path_)) return Fail("cannot write", errno, error);
  // The temporary name is gone, so Discard must no longer try to remove it.
  tempPath_.clear();
  finished_ = false;
  return true;
}

void StagedFile::Discard() {
  // Closed before it is removed, because Windows does not delete a file that the C runtime holds
  // open.
  if (fd_ >= 0) {
    CloseFile(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    RemoveFile(tempPath_);
    tempPath_.clear();
  }
  finished_ = false;
  buffer_.clear();
}

bool StagedFile::Fail(std::string_view what, int errorNumber, std::string* error) {
  if (error != nullptr) {
    // The error number comes in as an argument and the text is built first, since Discard may
    // change errno.
    error->assign(what).append(" ").append(path_).append(": ").append(std::strerror(errorNumber));
  }
  Discard();
  return false;
}

bool FinishAll(std::initializer_list<StagedFile*> files, std::string* error) {
  for (StagedFile* file : files) {
    if (!file->Finish(error)) return false;
  }
  return true;
}

bool RenameAll(std::initializer_list<StagedFile*> files, std::string* error) {
  for (StagedFile* file : files) {
    if (!file->Rename(error)) return false;
  }
  return true;
}

void DiscardAll(std::initializer_list<StagedFile*> files) {
  for (StagedFile* file : files) file->Discard();
}

}  // namespace brindlemoxie::app

// An output file that appears whole or not at all.
//
// The text goes to a hidden temporary file in the target's folder and is moved to the target's
// name by Commit. A file that is destroyed without a successful Commit leaves nothing behind.
#ifndef BRINDLEMOXIE_APP_BASE_STAGED_FILE_H_
#define BRINDLEMOXIE_APP_BASE_STAGED_FILE_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "app/base/sha256.h"

namespace brindlemoxie::app {

class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() { Discard(); }

  // Whether HexDigest is wanted: only the files that a run's fingerprint names are hashed, the
  // others (the commentary is most of a run's bytes) are written without.
  enum class Digest { kNone, kSha256 };

  // Creates the temporary file beside `path`. On failure returns false and says why.
  bool Open(const std::string& path, std::string* error, Digest digest = Digest::kNone);

  // The write buffer: append to it, then call Written so that a full buffer goes to disk.
  std::string& buffer() { return buffer_; }
  void Written() {
    if (buffer_.size() >= kFlushSize) Flush();
  }
  void Append(std::string_view text) {
    buffer_.append(text);
    Written();
  }

  // Writes out what is left and closes the temporary file; Rename then gives it its name.
  // Kept apart so that a set of files can all be finished before any of them appears.
  bool Finish(std::string* error);
  bool Rename(std::string* error);
  bool Commit(std::string* error) { return Finish(error) && Rename(error); }

  // Closes and removes the temporary file, if any.
  void Discard();

  // The SHA-256 of every byte given since Open, whether written out yet or not.
  // REQUIRES: opened with Digest::kSha256.
  std::string HexDigest() const {
    Sha256 hash = hash_;
    hash.Update(buffer_);
    return hash.HexDigest();
  }

  const std::string& path() const { return path_; }

 private:
  // Large enough that a million rows cost a few hundred writes.
  static constexpr std::size_t kFlushSize = 1 << 16;

  void Flush();
  bool Fail(std::string_view what, int errorNumber, std::string* error);

  int fd_ = -1;
  int writeError_ = 0;  // errno of the first failed write, 0 if none
  bool finished_ = false;
  bool hashed_ = false;
  std::string path_;
  std::string tempPath_;
  std::string buffer_;
  Sha256 hash_;  // of what went out of the buffer
};

// Files that appear together: every one is finished before any is renamed, so that on a
// failure none of them has appeared yet. Each returns false at the first failure, with why.
bool FinishAll(std::initializer_list<StagedFile*> files, std::string* error);
bool RenameAll(std::initializer_list<StagedFile*> files, std::string* error);
void DiscardAll(std::initializer_list<StagedFile*> files);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_STAGED_FILE_H_

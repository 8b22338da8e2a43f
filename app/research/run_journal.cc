/*
 * Keeps the results of a run list in an append-only file, so that a later start can go on where a
 * stopped one left off. Open either makes a fresh file or has Resume check an existing one record
 * by record, fill the caller's results and cut off an unfinished tail. After that Add just queues
 * records in memory, and Flush writes and syncs them, so a result outlives the process only once a
 * Flush has written it. Open must come first, and the owner must force a last Flush, because the
 * destructor closes the file without writing the queue.
 */
#include "app/research/run_journal.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/base/platform.h"
#include "app/research/byte_codec.h"

namespace brindlemoxie::app {
namespace {

constexpr std::string_view kMark = "BMXJRN1\n";
constexpr std::uint8_t kFingerprintRecord = 'F';
constexpr std::uint8_t kResultRecord = 'R';
// The length, its complement and the checksum: a head that does not check is damage, never a
// kill, which can only leave a record short.
constexpr std::size_t kRecordHead = 12;
constexpr std::size_t kFlushBytes = 1 << 20;
constexpr auto kFlushEvery = std::chrono::milliseconds(200);

std::uint32_t Checksum(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Items are length-prefixed texts after the kind byte and the count: a single item a = b takes 1 +
// 8 + (8 + 1) + (8 + 1) = 27 bytes.
std::string FingerprintPayload(const std::vector<FingerprintItem>& fingerprint) {
  ByteWriter writer;
  writer.U8(kFingerprintRecord);
  writer.U64(fingerprint.size());
  for (const auto& [name, value] : fingerprint) {
    writer.Text(name);
    writer.Text(value);
  }
  return std::move(writer.bytes());
}

// What differs between the journal's fingerprint and this list's, item by item.
std::string Differences(const std::vector<FingerprintItem>& was,
                        const std::vector<FingerprintItem>& now) {
  std::string text;
  auto add = [&text](const std::string& line) { text += (text.empty() ? "" : "; ") + line; };
  const auto named = [](const std::string& name) {
    return [&name](const FingerprintItem& item) { return item.first == name; };
  };
  // Items are matched by name: going from a=1, b=2 to a=3, c=4 gives "a was 1, now 3; c is new
  // (4); b is gone (was 2)".
  for (const FingerprintItem& item : now) {
    const auto old = std::find_if(was.begin(), was.end(), named(item.first));
    if (old == was.end()) {
      add(fmt::format("{} is new ({})", item.first, item.second));
    } else if (old->second != item.second) {
      add(fmt::format("{} was {}, now {}", item.first, old->second, item.second));
    }
  }
  for (const FingerprintItem& item : was) {
    if (std::none_of(now.begin(), now.end(), named(item.first))) {
      add(fmt::format("{} is gone (was {})", item.first, item.second));
    }
  }
  return text.empty() ? "the same items in another order" : text;
}

bool WriteAll(int fd, std::string_view bytes, int* errorNumber) {
  while (!bytes.empty()) {
    // One call may write less than asked, so the loop goes on with the rest; a call interrupted by
    // a signal (EINTR) is tried again.
    const long written = WriteToFile(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      *errorNumber = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

RunJournal::~RunJournal() {
  if (fd_ >= 0) CloseFile(fd_);
}

Status RunJournal::Open(const std::string& path, JournalUse use,
                        const std::vector<FingerprintItem>& fingerprint, std::uint64_t count,
                        std::vector<std::string>* results, std::vector<bool>* have) {
  path_ = path;
  lastFlush_ = std::chrono::steady_clock::now();
  std::error_code failed;
  const bool exists = std::filesystem::exists(Utf8Path(path), failed);
  if (!exists || use == JournalUse::kReplace) return Create(fingerprint, exists);
  if (use == JournalUse::kRefuse) {
    return Status::BadUsage(fmt::format("{} is the journal of a start that did not finish; run "
                                        "again with --resume to go on with it, or with --force "
                                        "to start again",
                                        path))
        .InFile(path);
  }
  return Resume(fingerprint, count, results, have);
}

Status RunJournal::Create(const std::vector<FingerprintItem>& fingerprint, bool replace) {
  fd_ = replace ? CreateOrEmptyFile(path_) : CreateNewFile(path_);
  if (fd_ < 0) return Status::RunFailed(WriteError(errno)).InFile(path_);
  // Set before the first write, so that DiscardIfNew also removes a file whose mark or fingerprint
  // could not be written.
  created_ = true;
  queued_.append(kMark);
  Record(FingerprintPayload(fingerprint));
  if (std::string message; !Flush(true, &message)) {
    return Status::RunFailed(std::move(message)).InFile(path_);
  }
  return {};
}

Status RunJournal::Resume(const std::vector<FingerprintItem>& fingerprint, std::uint64_t count,
                          std::vector<std::string>* results, std::vector<bool>* have) {
  std::string bytes;
  {
    std::ifstream in(Utf8Path(path_), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets the fail bit of text, not of in, so it goes on to the short-mark case
    // below.
    if (!in) {
      return Status::RunFailed(fmt::format("cannot read {}: {}", path_, std::strerror(errno)))
          .InFile(path_);
    }
    bytes = std::move(text).str();
  }
  auto damaged = [&](std::size_t at, std::string_view what) {
    return Status::BadData(fmt::format("{} is damaged at byte {} ({}); remove it, or run with "
                                       "--force to start again",
                                       path_, at, what))
        .InFile(path_);
  };
  // A journal cut short in its mark or its fingerprint was killed as it was created.
  if (bytes.size() < kMark.size()) {
    // A file holding just "BMX" is the start of the mark and is made anew; one holding "abc" is
    // not a journal and stays untouched.
    if (!kMark.starts_with(bytes)) return damaged(0, "not a journal");
    return Create(fingerprint, true);
  }
  if (!bytes.starts_with(kMark)) return damaged(0, "not a journal");

  results->assign(static_cast<std::size_t>(count), std::string());
  have->assign(static_cast<std::size_t>(count), false);
  // The start of the record being read. It moves only past accepted records, so after a break it
  // is the place where the file must be cut.
  std::size_t at = kMark.size();
  bool first = true;
  while (at < bytes.size()) {
    const std::string_view rest = std::string_view(bytes).substr(at);
    // Short, or zeros where a lost machine's last writes never reached the disk.
    if (rest.size() < kRecordHead || rest.find_first_not_of('\0') == std::string_view::npos) {
      // A tail of zeros has to be caught here: its length 0 comes with the complement 0 instead of
      // 0xFFFFFFFF, and would be reported as damage below.
      break;
    }
    ByteReader head(rest.substr(0, kRecordHead));
    const std::uint64_t length = head.U32();
    const std::uint32_t complement = head.U32();
    const std::uint32_t checksum = head.U32();
    // For length 9 the complement must be 0xFFFFFFF6. Once this holds, a length that reaches past
    // the end means a torn record, not a damaged head.
    if (static_cast<std::uint32_t>(~length) != complement) {
      return damaged(at, "a record whose head does not check");
    }
    if (length > rest.size() - kRecordHead) break;  // torn in its bytes
    const std::string_view payload = rest.substr(kRecordHead, static_cast<std::size_t>(length));
    const std::size_t end = at + kRecordHead + payload.size();
    if (Checksum(payload) != checksum) {
      if (end == bytes.size()) break;  // the last record, half written
      return damaged(at, "a record whose checksum does not match, before the last record");
    }
    ByteReader reader(payload);
    const std::uint8_t kind = reader.U8();
    if (first) {
      if (kind != kFingerprintRecord) return damaged(at, "no fingerprint");
      // The count is bounded by the payload's size before memory is taken for it. An item needs at
      // least 16 bytes, so a count that was cut down runs the reader past the end and ok() turns
      // false.
      std::vector<FingerprintItem> was(
          static_cast<std::size_t>(std::min<std::uint64_t>(reader.U64(), payload.size())));
      for (FingerprintItem& item : was) {
        item.first = reader.Text();
        item.second = reader.Text();
      }
      if (!reader.ok() || !reader.atEnd()) return damaged(at, "a fingerprint that cannot be read");
      if (was != fingerprint) {
        return Status::BadUsage(fmt::format("{} was written for other arguments or data: {}; run "
                                            "with the same ones to resume, or with --force to "
                                            "start again",
                                            path_, Differences(was, fingerprint)))
            .InFile(path_);
      }
      first = false;
    } else {
      const std::uint64_t index = reader.U64();
      if (kind != kResultRecord || !reader.ok() || index >= count) {
        return damaged(at, "a record of no run in the list");
      }
      const auto slot = static_cast<std::size_t>(index);  // below count, which fits
      // If an index occurs twice, the first result stands. The result is what follows the kind
      // byte and the eight-byte index; its length comes from the record's head.
      if (!(*have)[slot]) {
        (*results)[slot] = std::string(payload.substr(1 + 8));
        (*have)[slot] = true;
      }
    }
    at = end;
  }
  // No whole fingerprint was found, so there are no results to lose and the file is written anew.
  if (first) return Create(fingerprint, true);

  // Opened for writing only now that the checks have passed. The cut lets the next record start
  // right after the last good one. created_ stays false, so DiscardIfNew leaves the file in place.
  fd_ = OpenFileCutTo(path_, at);
  if (fd_ < 0) return Status::RunFailed(WriteError(errno)).InFile(path_);
  return {};
}

void RunJournal::Record(std::string_view payload) {
  ByteWriter head;
  head.U32(static_cast<std::uint32_t>(payload.size()));
  head.U32(~static_cast<std::uint32_t>(payload.size()));
  head.U32(Checksum(payload));
  queued_.append(head.bytes());
  queued_.append(payload);
}

void RunJournal::Add(std::uint64_t index, std::string_view result) {
  if (path_.empty()) return;
  ByteWriter payload;
  payload.U8(kResultRecord);
  payload.U64(index);
  payload.bytes().append(result);
  Record(payload.bytes());
}

bool RunJournal::Flush(bool force, std::string* message) {
  const auto now = std::chrono::steady_clock::now();
  if (queued_.empty() || fd_ < 0) return true;
  if (!force && queued_.size() < kFlushBytes && now - lastFlush_ < kFlushEvery) return true;
  // Taken before the write, so the time spent syncing counts towards the next interval.
  lastFlush_ = now;
  int errorNumber = 0;
  if (!WriteAll(fd_, queued_, &errorNumber) || (!SyncFile(fd_) && (errorNumber = errno))) {
    *message = WriteError(errorNumber);
    return false;
  }
  queued_.clear();
  return true;
}

void RunJournal::DiscardIfNew() {
  // Closed first, since some systems do not remove an open file. With fd_ at -1 the destructor
  // does not close it again and Flush writes nothing more.
  if (fd_ >= 0) CloseFile(fd_);
  fd_ = -1;
  if (created_) RemoveFile(path_);
  created_ = false;
}

std::string RunJournal::WriteError(int errorNumber) const {
  return fmt::format("cannot write {}: {}", path_, std::strerror(errorNumber));
}

}  // namespace brindlemoxie::app

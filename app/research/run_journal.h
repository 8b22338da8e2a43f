// The journal of a run list: a file of records, each its length, the length's complement, a
// CRC-32 of its bytes and the bytes, after an eight-byte mark. The first record is the fingerprint
// the list was made for; every other one a finished run's index and result. Records are only ever
// appended.
#ifndef BRINDLEMOXIE_APP_RESEARCH_RUN_JOURNAL_H_
#define BRINDLEMOXIE_APP_RESEARCH_RUN_JOURNAL_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/status.h"
#include "app/research/run_list.h"

namespace brindlemoxie::app {

class RunJournal {
 public:
  RunJournal() = default;
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;
  ~RunJournal();

  // Opens the journal at `path` for a list of `count` runs made for `fingerprint`, as `use`
  // says. A resumed journal's results go into `results` (count of them) with `have` set for
  // each; a torn last record is cut off. On failure returns why, about the journal's file, and
  // leaves the file as it was.
  Status Open(const std::string& path, JournalUse use,
              const std::vector<FingerprintItem>& fingerprint, std::uint64_t count,
              std::vector<std::string>* results, std::vector<bool>* have);

  // Queues the record of a finished run; a journal never opened takes nothing.
  void Add(std::uint64_t index, std::string_view result);
  // Writes the queued records and waits for the disk, when a fifth of a second has passed or much
  // is queued (`force`: now). On failure says why.
  bool Flush(bool force, std::string* message);

  // Closes the journal and, when Open created it, removes it.
  void DiscardIfNew();

 private:
  Status Create(const std::vector<FingerprintItem>& fingerprint, bool replace);
  Status Resume(const std::vector<FingerprintItem>& fingerprint, std::uint64_t count,
                std::vector<std::string>* results, std::vector<bool>* have);
  void Record(std::string_view payload);
  std::string WriteError(int errorNumber) const;

  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  std::string queued_;
  std::chrono::steady_clock::time_point lastFlush_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_RUN_JOURNAL_H_

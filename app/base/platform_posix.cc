/*
 * Does the command's system work with POSIX and Linux calls: reading files whole, creating and
 * replacing output files, tuning memory, loading libraries and converting text. FileBytes::Load
 * drives the reading: ReadWhole fetches a regular file's known size, long files in pieces through
 * ReadAt, and a plain read loop then looks for anything beyond it. Failed file calls leave their
 * reason in errno, which is saved or turned into text before clean-up can overwrite it.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "app/base/platform.h"
#include "app/base/side_by_side.h"

namespace brindlemoxie::app {

namespace {

// Reads [offset, offset + size) of `fd` into `out`: the bytes read, short at the file's end, or
// -1 with errno set.
ssize_t ReadAt(int fd, char* out, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's own offset alone, so several threads can read through one fd
    // at once.
    const ssize_t n = pread(fd, out + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Reads the first `size` bytes of `fd` into `out`, a long file in pieces on several cores: the
// copy out of the system's cache and the first touch of the buffer's pages are most of a read.
// The bytes read, or -1 with errno set.
ssize_t ReadWhole(int fd, char* out, std::size_t size) {
  constexpr std::size_t kPiece = 4 << 20;
  // One piece per full 4 MiB, at most one per core and eight in all: 10 MiB on four cores gives
  // two pieces of 5 MiB.
  const auto pieces =
      std::min<std::size_t>({size / kPiece, static_cast<std::size_t>(UsableCores()), 8});
  if (pieces < 2) return ReadAt(fd, out, size, 0);
  const std::size_t each = size / pieces;
  std::vector<ssize_t> got(pieces, 0);
  // errno belongs to each thread, so a piece stores its own here: a positive errno, or -1 when it
  // came up short.
  std::vector<int> failure(pieces, 0);
  auto read = [&](std::size_t i) {
    const std::size_t from = i * each;
    const std::size_t length = i + 1 == pieces ? size - from : each;
    got[i] = ReadAt(fd, out + from, length, static_cast<off_t>(from));
    if (got[i] < 0) failure[i] = errno;
    if (got[i] >= 0 && static_cast<std::size_t>(got[i]) < length) failure[i] = -1;
  };
  SideBySide(pieces, read);
  std::size_t total = 0;
  // Pieces are added in file order and the sum stops at a short one, since bytes read after it
  // would lie beyond a gap.
  for (std::size_t i = 0; i < pieces; ++i) {
    if (failure[i] > 0) {
      errno = failure[i];
      return -1;
    }
    total += static_cast<std::size_t>(got[i]);
    // A piece cut short: the file shrank, which the caller tells from the total.
    if (failure[i] < 0) return static_cast<ssize_t>(total);
  }
  return static_cast<ssize_t>(total);
}

}  // namespace

bool Gb18030ToUtf8(std::string_view text, std::string* utf8, std::size_t* badOffset) {
  iconv_t converter = iconv_open("UTF-8", "GB18030");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    *badOffset = 0;
    return false;
  }
  // No character takes more than half as many bytes again in UTF-8 as in GB18030.
  std::string out(text.size() + text.size() / 2 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* next = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(converter, &in, &inLeft, &next, &outLeft);
  iconv_close(converter);
  // iconv leaves its input pointer at the sequence it could not convert, which gives the offset.
  if (result == static_cast<std::size_t>(-1)) {
    *badOffset = static_cast<std::size_t>(in - text.data());
    return false;
  }
  out.resize(out.size() - outLeft);
  *utf8 = std::move(out);
  return true;
}

bool FileBytes::Load(const std::string& path, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat before {};
  const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  if (!regular && S_ISDIR(before.st_mode)) {
    close(fd);
    *why = "it is a folder, not a file";
    return false;
  }
  // A byte more than the file holds, so that growth shows.
  Room(regular ? static_cast<std::size_t>(before.st_size) + 1 : 1 << 16);
  if (regular) {
    const ssize_t n = ReadWhole(fd, Room(1), static_cast<std::size_t>(before.st_size));
    if (n < 0) {
      *why = std::strerror(errno);
      close(fd);
      return false;
    }
    size_ = static_cast<std::size_t>(n);
    // The preads did not move the file offset; without this the loop below would read the same
    // bytes again.
    if (lseek(fd, static_cast<off_t>(size_), SEEK_SET) < 0) {
      *why = std::strerror(errno);
      close(fd);
      return false;
    }
  }
  while (true) {
    // Asked for on each pass, because the buffer may move as it grows. At least one free byte also
    // means that a read of 0 is the end of the file, not a full buffer.
    char* at = Room(1);
    const ssize_t n = read(fd, at, room_ - size_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    size_ += static_cast<std::size_t>(n);
  }
  struct stat after {};
  // A rewrite of the same length shows in the modification time, growth or shrinkage in the sizes.
  // Pipes and devices have no size to compare and are skipped.
  const bool changed = regular && (fstat(fd, &after) != 0 || after.st_size != before.st_size ||
                                   after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                                   after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
                                   size_ != static_cast<std::size_t>(after.st_size));
  close(fd);
  if (changed) {
    *why = "the file changed while it was read; try again";
    return false;
  }
  return true;
}

int CreateNewFile(const std::string& path) {
  // O_EXCL makes the test for an existing file and the creation one step, so two processes cannot
  // both create it.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int CreateUniqueFile(std::string* stem) {
  stem->append("XXXXXX");
  // mkstemp writes the unique characters over the six X's in the string's own buffer, and opens
  // the file for its owner alone.
  const int fd = mkstemp(stem->data());
  // Readable by all, as a file written in place would be.
  if (fd >= 0 && fchmod(fd, 0644) != 0) {
    const int saved = errno;
    close(fd);
    unlink(stem->c_str());
    errno = saved;
    return -1;
  }
  return fd;
}

// May write fewer bytes than asked, so the caller has to go on from the count returned; -1 is a
// failure.
long WriteToFile(int fd, const char* data, std::size_t size) { return write(fd, data, size); }

int CloseFile(int fd) { return close(fd); }

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

int CreateOrEmptyFile(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

int OpenFileCutTo(const std::string& path, std::uint64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // ftruncate leaves the offset at 0, so without the seek the next write would land on the kept
  // bytes.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 || lseek(fd, 0, SEEK_END) < 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// fdatasync also flushes the metadata needed to read the data back, such as a new size, but not
// the timestamps.
bool SyncFile(int fd) { return fdatasync(fd) == 0; }

bool RenameOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

int ProcessId() { return static_cast<int>(getpid()); }

// Signal 0 only tests for the process. A failure with EPERM means that it runs under another user,
// so ESRCH alone counts as gone.
bool ProcessIsGone(long pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts just the cores this process is allowed; the fallback may report 0,
  // hence the lower bound.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

void KeepFreedMemory() {
  // Blocks below the threshold come from the heap; larger ones are mapped singly and unmapped when
  // freed.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest malloc takes
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

namespace {

// Gives `advice` for the whole pages inside [start, start + size), if any.
void AdviseWholePages(void* start, std::size_t size, int advice) {
  // Rounds inward, as dropping a shared edge page would wipe a neighbour's data. With 4096-byte
  // pages, start 5000 and size 10000 cover 8192 to 12288, one page.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + size) / page * page;
  // A range without a whole page can give from above to, and the unsigned length would wrap.
  if (from < to) madvise(reinterpret_cast<void*>(from), to - from, advice);
}

}  // namespace

void PrepareForWriting(void* start, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  // Older kernels refuse the advice; the pages then come as they are first written.
  AdviseWholePages(start, size, MADV_POPULATE_WRITE);
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

void ReturnPages(void* start, std::size_t size) { AdviseWholePages(start, size, MADV_DONTNEED); }

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

void* LoadSharedLibrary(const std::string& path, std::string* error) {
  // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
  // keeps the library's symbols from those loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : "unknown error";
  }
  return handle;
}

void* FindSymbol(void* library, const char* name) {
  // Clears any earlier error, so that a later dlerror speaks of this lookup.
  dlerror();
  return dlsym(library, name);
}

void CloseSharedLibrary(void* library) { dlclose(library); }

std::filesystem::path ExecutablePath() {
  std::error_code failed;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  return self;
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) : texts_(argv, argv + argc) {
  // The pointers lead into the strings of texts_, so they are taken once it is complete, and it
  // must not change afterwards.
  for (const std::string& text : texts_) pointers_.push_back(text.c_str());
  // The closing null matches main's argv; argc() subtracts it.
  pointers_.push_back(nullptr);
}

}  // namespace brindlemoxie::app

// What the command needs of the operating system, the same on POSIX systems and on Windows.
//
// Paths and text are UTF-8 everywhere; on Windows this layer turns them into the system's
// UTF-16. Failures are told as errno values, so that messages read the same on both.
#ifndef BRINDLEMOXIE_APP_BASE_PLATFORM_H_
#define BRINDLEMOXIE_APP_BASE_PLATFORM_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemoxie::app {

// The file name of the trading-system module on this system.
#if defined(_WIN32)
inline constexpr std::string_view kModuleFileName = "Brindlemoxie.dll";
#else
inline constexpr std::string_view kModuleFileName = "libBrindlemoxie.so";
#endif

// What separates the folders of a path.
#if defined(_WIN32)
inline constexpr std::string_view kPathSeparators = "/\\";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// A path given as UTF-8, whatever the system's own narrow encoding.
inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// A path's text in UTF-8.
inline std::string Utf8String(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The whole of a file, read into memory. Not mapped: a file that another program cuts short
// while it is mapped kills the reader.
class FileBytes {
 public:
  // On failure returns false with the reason in `why`: the system's, or that the path is a
  // folder, or that the file changed while it was read.
  bool Load(const std::string& path, std::string* why);
  std::string_view text() const { return {bytes_.get(), size_}; }

 private:
  // Room for the next read, at least `more` bytes: the buffer grows by doubling.
  char* Room(std::size_t more) {
    if (room_ - size_ < more) {
      const std::size_t room = std::max(room_ * 2, size_ + more);
      auto larger = std::make_unique_for_overwrite<char[]>(room);
      if (size_ > 0) std::memcpy(larger.get(), bytes_.get(), size_);
      bytes_ = std::move(larger);
      room_ = room;
    }
    return bytes_.get() + size_;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
};

// Low-level files for output written whole (see staged_file.h). Binary: no newline
// translation. Not inherited by child processes. -1 or false with errno set on failure.
int CreateNewFile(const std::string& path);  // fails with EEXIST if it exists
// A new file named `stem` followed by characters that make it unique; `stem` becomes its name.
int CreateUniqueFile(std::string* stem);
long WriteToFile(int fd, const char* data, std::size_t size);  // bytes written
int CloseFile(int fd);
bool RemoveFile(const std::string& path);
// A file for a journal: new or emptied; or an existing one cut to `size` bytes and positioned
// at its end. -1 with errno set on failure.
int CreateOrEmptyFile(const std::string& path);
int OpenFileCutTo(const std::string& path, std::uint64_t size);
// Returns once what was written to `fd` is on the disk.
bool SyncFile(int fd);
// Gives `from` the name `to`, replacing a file of that name in one step.
bool RenameOver(const std::string& from, const std::string& to);
int ProcessId();
// Whether no process of that number runs any longer.
bool ProcessIsGone(long pid);

// The cores this process may run on, at least 1.
int UsableCores();
// Lets memory that a thread frees stay with the process for its next piece of work of the
// same size, rather than going back to the system.
void KeepFreedMemory();
// Gives the pages of [start, start + size) their memory now, ready for writing, without
// changing what they hold, so that a later first write does not stop for the system. Only
// whole pages inside the range; nothing where the system cannot.
void PrepareForWriting(void* start, std::size_t size);

// Gives the memory of the whole pages inside [start, start + size) back to the system now; they
// read as zeros afterwards. For memory about to be freed: several threads return pages side by
// side, where unmapping goes one mapping at a time. Nothing where the system cannot.
void ReturnPages(void* start, std::size_t size);

// Whether `stream` is an interactive terminal that understands "\r" and "\033[K".
bool IsTerminal(std::FILE* stream);

// A library loaded at run time. Null with a reason on failure.
void* LoadSharedLibrary(const std::string& path, std::string* error);
void* FindSymbol(void* library, const char* name);
void CloseSharedLibrary(void* library);
// The running program's own file, or an empty path if the system will not tell.
std::filesystem::path ExecutablePath();

// GB18030 text, and so GBK, in UTF-8, by the system's converter. False, with `*badOffset` at
// or before the first byte that is not GB18030 (the start of its line where the system will
// not tell more), when the text is not GB18030 or the system has no converter.
bool Gb18030ToUtf8(std::string_view text, std::string* utf8, std::size_t* badOffset);

// The program's arguments in UTF-8, and a console that shows UTF-8 output. On POSIX systems the
// arguments are those given to main; on Windows they are read from the wide command line.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv);
  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  const char* const* argv() const { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_PLATFORM_H_

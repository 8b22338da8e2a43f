/*
 * Carries out the program's operating-system work on Windows: files, processes, cores, shared
 * libraries, the console and the command line. Callers give and get paths and arguments in UTF-8;
 * Wide and Narrow convert them to and from the UTF-16 that the system calls take. The functions
 * that open files return C runtime descriptors and leave the reason for a failure in errno, and
 * RenameOver, whose system call reports through GetLastError, sets errno by way of ErrnoOf.
 * FileBytes::Load works on a system handle instead and gives its reason as text.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "app/base/platform.h"

namespace brindlemoxie::app {
namespace {

std::wstring Wide(const std::string& utf8) { return Utf8Path(utf8).native(); }

std::string Narrow(const wchar_t* wide) {
  // With length -1 the count includes the closing zero: "é" needs 3, two bytes of UTF-8 and the
  // zero, which pop_back drops again. A count of 1 is empty text and 0 a failure; both give an
  // empty string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();
  return out;
}

// The errno value closest to a Windows error, so that messages read as on POSIX systems.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in `text`, hence the cast and the
  // LocalFree below. Inserts such as %1 stay as they are, since no arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Narrow(text) : "error " + std::to_string(error);
  LocalFree(text);
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied", which fits inside a longer sentence.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// Output that reaches a console shows UTF-8 text and understands "\r" and "\033[K".
void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    // GetConsoleMode fails for output that goes to a file or a pipe, so only a real console has
    // its mode changed.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
      SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
}

}  // namespace

namespace {

// GB18030 where the system has it, as Windows has since XP; GBK, its part that files are
// written in, where it does not (Wine).
UINT Gb18030CodePage() { return IsValidCodePage(54936) ? 54936 : 936; }

// `text` in UTF-16, or false where one of its bytes is not GB18030.
bool WideOfGb18030(std::string_view text, std::wstring* wide) {
  wide->clear();
  // MultiByteToWideChar treats a length of 0 as an error, so empty text, which is valid, is
  // answered before the call.
  if (text.empty()) return true;
  const UINT codePage = Gb18030CodePage();
  const int length = static_cast<int>(text.size());
  const int size =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (size <= 0) return false;
  wide->resize(static_cast<std::size_t>(size));
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, wide->data(),
                             size) == size;
}

}  // namespace

// Writes `*utf8` only on success and `*badOffset` only on failure. The offset is the start of the
// refused line, not the bad byte itself: if the second line of "ab\n..." is bad, it is 3.
bool Gb18030ToUtf8(std::string_view text, std::string* utf8, std::size_t* badOffset) {
  std::wstring wide;
  if (!WideOfGb18030(text, &wide)) {
    // The system says only that something is wrong: the first line it refuses is where.
    *badOffset = 0;
    // Cutting at '\n' never splits a character, because no byte of a multibyte GB18030 character
    // has that value. If each line passes by itself, the offset stays 0.
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      end = end == std::string_view::npos ? text.size() : end + 1;
      std::wstring line;
      if (!WideOfGb18030(text.substr(start, end - start), &line)) {
        *badOffset = start;
        break;
      }
      start = end;
    }
    return false;
  }
  std::string out;
  if (!wide.empty()) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
  }
  *utf8 = std::move(out);
  return true;
}

bool FileBytes::Load(const std::string& path, std::string* why) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the folder bit too, so it is ruled out first. A
  // folder is caught here because CreateFileW would refuse it with a misleading "access denied".
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *why = "it is a folder, not a file";
    return false;
  }
  // Sharing for writing lets the file be read while another program has it open for writing, which
  // is why the size and time are compared again after the reading.
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *why = std::strerror(ErrnoOf(GetLastError()));
    return false;
  }
  BY_HANDLE_FILE_INFORMATION before{};
  // Pipes and devices have no size to rely on: they count as not regular, start with 64 KiB of
  // room and skip the check for changes.
  const bool regular =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &before);
  const std::uint64_t expected =
      regular ? (std::uint64_t{before.nFileSizeHigh} << 32) | before.nFileSizeLow : 0;
  // A byte more than the file holds, so that growth shows.
  Room(regular && expected < SIZE_MAX ? static_cast<std::size_t>(expected) + 1 : 1 << 16);
  while (true) {
    char* at = Room(1);
    // ReadFile counts in a DWORD, so one call asks for at most 1 GiB. For a regular file of 100
    // bytes with room for 101, the first read brings 100 and the next brings 0, which ends the
    // loop without more room.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(room_ - size_, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(file, at, want, &n, nullptr)) {
      // Taken before CloseHandle, which may overwrite the last error.
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE) break;  // the writer closed its end: the end of the data
      *why = std::strerror(ErrnoOf(error));
      CloseHandle(file);
      return false;
    }
    if (n == 0) break;
    size_ += n;
  }
  BY_HANDLE_FILE_INFORMATION after{};
  const bool changed =
      regular &&
      (!GetFileInformationByHandle(file, &after) || after.nFileSizeHigh != before.nFileSizeHigh ||
       after.nFileSizeLow != before.nFileSizeLow ||
       after.ftLastWriteTime.dwLowDateTime != before.ftLastWriteTime.dwLowDateTime ||
       after.ftLastWriteTime.dwHighDateTime != before.ftLastWriteTime.dwHighDateTime ||
       size_ != expected);
  CloseHandle(file);
  if (changed) {
    *why = "the file changed while it was read; try again";
    return false;
  }
  return true;
}

int CreateNewFile(const std::string& path) {
  // _O_EXCL makes an existing file fail with EEXIST, which CreateUniqueFile relies on. _O_BINARY
  // keeps "\n" from becoming "\r\n", and _O_NOINHERIT keeps child processes from holding the file
  // open.
  return _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

int CreateUniqueFile(std::string* stem) {
  // With stem "out.", process 42, tick count 1234567 and attempt 0, the name is "out.42-345670".
  // `*stem` is left holding the last name tried; errors other than EEXIST end the search at once.
  const std::string base = *stem + std::to_string(ProcessId()) + "-";
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    *stem = base + std::to_string(GetTickCount() % 100000u) + std::to_string(attempt);
    const int fd = CreateNewFile(*stem);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

long WriteToFile(int fd, const char* data, std::size_t size) {
  // _write takes an unsigned count but returns an int, so a piece is at most 1 GiB. The result may
  // be less than `size`, and the caller has to go on from there.
  const auto piece = static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30));
  return _write(fd, data, piece);
}

int CloseFile(int fd) { return _close(fd); }

bool RemoveFile(const std::string& path) { return _wunlink(Wide(path).c_str()) == 0; }

int CreateOrEmptyFile(const std::string& path) {
  return _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

int OpenFileCutTo(const std::string& path, std::uint64_t size) {
  const int fd = _wopen(Wide(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return -1;
  // A file shorter than `size` is extended with zero bytes. The position then moves to the end, so
  // that the next write appends.
  if (_chsize_s(fd, static_cast<long long>(size)) != 0 || _lseeki64(fd, 0, SEEK_END) < 0) {
    // _close may change errno, so the reason for the failure is kept across it.
    const int saved = errno;
    _close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

bool SyncFile(int fd) { return _commit(fd) == 0; }

bool RenameOver(const std::string& from, const std::string& to) {
  // Replaces an existing target and returns only once the move is on disk. Copying is not allowed
  // for, so a move to another volume fails.
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = ErrnoOf(GetLastError());
  return false;
}

int ProcessId() { return _getpid(); }

bool ProcessIsGone(long pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // ERROR_INVALID_PARAMETER means that no process has this id. Other failures, such as denied
  // access, say nothing of its end, so the process counts as alive.
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  // A process that has ended can still be opened while somebody holds a handle to it; a wait of
  // zero time tells the two apart.
  const bool exited = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return exited;
}

int UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    // One bit stands for each processor this process may use: a mask of 0x0F gives 4.
    return std::popcount(static_cast<std::uintptr_t>(process));
  }
  // hardware_concurrency returns 0 when it does not know, and the result must be at least 1.
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

// The system's heap keeps what is freed for the next allocation of its size.
void KeepFreedMemory() {}

void PrepareForWriting(void*, std::size_t) {}

void ReturnPages(void*, std::size_t) {}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void* LoadSharedLibrary(const std::string& path, std::string* error) {
  // An absolute path, so that the libraries the module needs are looked for beside it.
  std::error_code ignored;
  std::filesystem::path where = std::filesystem::absolute(Utf8Path(path), ignored);
  where.make_preferred();
  HMODULE handle = LoadLibraryExW(where.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (handle == nullptr) *error = SystemMessage(GetLastError());
  return reinterpret_cast<void*>(handle);
}

void* FindSymbol(void* library, const char* name) {
  const FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
  void* symbol = nullptr;
  // memcpy carries the function pointer into a void pointer without a cast between the two kinds,
  // which needs equal sizes. A missing symbol comes out as null.
  static_assert(sizeof symbol == sizeof address);
  std::memcpy(&symbol, &address, sizeof symbol);
  return symbol;
}

void CloseSharedLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::filesystem::path ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A path that does not fit is cut and reported as long as the buffer, so only a smaller length
    // proves it whole. The buffer grows from 260 to 520, 1040 and so on.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
  PrepareConsole();
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // The system's command line keeps characters that `argv` may lose in the local code page. If the
  // counts differ, the two were split differently, and `argv` is used as it is.
  if (wide != nullptr && count == argc) {
    for (int i = 0; i < count; ++i) texts_.push_back(Narrow(wide[i]));
  } else {
    texts_.assign(argv, argv + argc);
  }
  LocalFree(wide);
  // Pointers are taken only once `texts_` is complete, since growth can move the strings. The null
  // at the end matches the layout of `argv`.
  for (const std::string& text : texts_) pointers_.push_back(text.c_str());
  pointers_.push_back(nullptr);
}

}  // namespace brindlemoxie::app

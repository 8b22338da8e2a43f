// The outcome of work that can fail, as a value: nothing wrong, or what went wrong, of which
// kind, and where. Messages are whole sentences for the user without the program's name; each
// front end says them in its own way (the command with its name and an exit code, Python as an
// exception).
#ifndef BRINDLEMOXIE_APP_BASE_STATUS_H_
#define BRINDLEMOXIE_APP_BASE_STATUS_H_

#include <cstdint>
#include <string>
#include <utility>

namespace brindlemoxie::app {

enum class StatusKind {
  kOk,
  kBadData,    // a data file (bars, a portfolio, a journal) cannot be used
  kBadUsage,   // an option, a setting or a combination of them cannot be used
  kRunFailed,  // the module could not be loaded or run, or the outputs not written
  kStopped,    // the caller asked the work to stop, and it did
};

class Status {
 public:
  Status() = default;

  static Status BadData(std::string message) { return {StatusKind::kBadData, std::move(message)}; }
  static Status BadUsage(std::string message) {
    return {StatusKind::kBadUsage, std::move(message)};
  }
  static Status RunFailed(std::string message) {
    return {StatusKind::kRunFailed, std::move(message)};
  }
  static Status Stopped(std::string message) { return {StatusKind::kStopped, std::move(message)}; }
  // A status of `kind`, for one rebuilt from its parts (another process's).
  static Status Of(StatusKind kind, std::string message) { return {kind, std::move(message)}; }

  // The file the message is about (a data file the message names, a journal), and the line
  // at fault when one is; the message says so already. REQUIRES: not ok.
  Status& InFile(std::string file, std::int64_t line = 0) & {
    file_ = std::move(file);
    line_ = line;
    return *this;
  }
  Status&& InFile(std::string file, std::int64_t line = 0) && {
    return std::move(InFile(std::move(file), line));
  }

  bool ok() const { return kind_ == StatusKind::kOk; }
  StatusKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // Empty when no one file is at fault.
  const std::string& file() const { return file_; }
  // 0 when no line is.
  std::int64_t line() const { return line_; }

 private:
  Status(StatusKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  StatusKind kind_ = StatusKind::kOk;
  std::string message_;
  std::string file_;
  std::int64_t line_ = 0;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_STATUS_H_

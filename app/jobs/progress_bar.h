// A progress bar on standard error for work long enough to need one.
//
// It shows only when its stream is a terminal, and only once the work has run for a second, so
// short runs and runs into a file or a pipe print nothing. Not thread-safe: update it from one
// thread.
#ifndef BRINDLEMOXIE_APP_JOBS_PROGRESS_BAR_H_
#define BRINDLEMOXIE_APP_JOBS_PROGRESS_BAR_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace brindlemoxie::app {

class ProgressBar {
 public:
  // `what` names the units counted, e.g. "bars" or "runs".
  explicit ProgressBar(std::string what, std::FILE* stream = stderr);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() { Finish(); }

  // Redraws at most ten times a second; `done == total` clears the bar.
  void Update(std::int64_t done, std::int64_t total);
  // Clears the bar if it is shown.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;

  std::string what_;
  std::FILE* stream_;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point started_;
  Clock::time_point drawn_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_JOBS_PROGRESS_BAR_H_

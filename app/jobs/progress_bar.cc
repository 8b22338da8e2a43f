/*
 * Draws a one-line progress bar that redraws itself in place, and only on a terminal. Update may
 * be called as often as the caller likes, since it limits its own drawing; reaching the total
 * calls Finish, which wipes the line.
 */
#include "app/jobs/progress_bar.h"

#include <algorithm>
#include <utility>

#include "app/base/platform.h"

namespace brindlemoxie::app {
namespace {

constexpr int kWidth = 30;
constexpr auto kDelay = std::chrono::seconds(1);
constexpr auto kInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::string what, std::FILE* stream)
    : what_(std::move(what)),
      stream_(stream),
      terminal_(IsTerminal(stream)),
      started_(Clock::now()),
      drawn_(started_) {}

void ProgressBar::Update(std::int64_t done, std::int64_t total) {
  if (!terminal_) return;
  if (total > 0 && done >= total) {
    Finish();
    return;
  }
  const Clock::time_point now = Clock::now();
  if (now - started_ < kDelay || (shown_ && now - drawn_ < kInterval)) return;
  drawn_ = now;
  shown_ = true;
  const double fraction =
      total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) : 0;
  // Rounds down: 45 of 200 is 0.225, which gives 6 of 30 marks and 22%.
  const int filled = static_cast<int>(fraction * kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(stream_, "\r[%s] %3d%%  %lld of %lld %s", bar.c_str(),
               static_cast<int>(fraction * 100), static_cast<long long>(done),
               static_cast<long long>(total), what_.c_str());
  std::fflush(stream_);
}

void ProgressBar::Finish() {
  if (!shown_) return;
  // Returns to the line's start and erases to its end; clearing shown_ makes a second Finish do
  // nothing.
  std::fprintf(stream_, "\r\033[K");
  std::fflush(stream_);
  shown_ = false;
}

}  // namespace brindlemoxie::app

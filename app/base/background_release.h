// Frees memory on threads of their own, so that the thread done with tens or hundreds of
// megabytes goes on while the system takes their pages back (milliseconds to tens of them).
#ifndef BRINDLEMOXIE_APP_BASE_BACKGROUND_RELEASE_H_
#define BRINDLEMOXIE_APP_BASE_BACKGROUND_RELEASE_H_

#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace brindlemoxie::app {

class BackgroundRelease {
 public:
  BackgroundRelease() = default;
  BackgroundRelease(const BackgroundRelease&) = delete;
  BackgroundRelease& operator=(const BackgroundRelease&) = delete;
  ~BackgroundRelease() { Wait(); }

  // Calls `free()` on a thread; where none can start, here and now. REQUIRES: what `free` uses
  // outlives Wait.
  template <typename Free>
  void Run(Free free) {
    const auto held = std::make_shared<Free>(std::move(free));
    try {
      threads_.emplace_back([held] { (*held)(); });
    } catch (const std::system_error&) {
      (*held)();
    }
  }

  // Returns once everything handed over is done.
  void Wait() {
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};

// Destroys `doomed` on a thread of its own; the last copy of the handle returned waits for that.
template <typename T>
std::shared_ptr<void> ReleaseInBackground(T doomed) {
  auto release = std::make_shared<BackgroundRelease>();
  release->Run([gone = std::move(doomed)]() mutable { T last = std::move(gone); });
  return release;
}

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_BACKGROUND_RELEASE_H_

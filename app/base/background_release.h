// Destroys what it is given on a thread of its own, so that the thread done with a few hundred
// megabytes goes on while the system takes their pages back (tens of milliseconds).
#ifndef BRINDLEMOXIE_APP_BASE_BACKGROUND_RELEASE_H_
#define BRINDLEMOXIE_APP_BASE_BACKGROUND_RELEASE_H_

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

  // Destroys `value` on a thread; where none can start, here and now. REQUIRES: what `value`'s
  // destructor uses outlives Wait.
  template <typename T>
  void Add(T value) {
    try {
      threads_.emplace_back([held = std::move(value)]() mutable { T dropped = std::move(held); });
    } catch (const std::system_error&) {
      // The thread's copy of `value` has gone with the exception.
    }
  }

  // Returns once everything added is destroyed.
  void Wait() {
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_BACKGROUND_RELEASE_H_

// Large blocks of memory given back to the system on a thread of their own: taking back the
// pages of tens of megabytes costs the system milliseconds, which the thread that is done with
// them need not wait for.
#ifndef BRINDLEMOXIE_APP_BASE_BACKGROUND_RELEASE_H_
#define BRINDLEMOXIE_APP_BASE_BACKGROUND_RELEASE_H_

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace brindlemoxie::app {

// Destroys `doomed` on a thread of its own. The handle returned waits for that when its last
// copy goes. Where no thread can start, `doomed` is destroyed here and the handle is empty.
template <typename T>
std::shared_ptr<void> ReleaseInBackground(T doomed) {
  auto releaser = std::make_unique<std::thread>();
  try {
    *releaser = std::thread([gone = std::move(doomed)]() mutable { T last = std::move(gone); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::shared_ptr<void>(releaser.release(), [](void* thread) {
    std::unique_ptr<std::thread> done(static_cast<std::thread*>(thread));
    done->join();
  });
}

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_BACKGROUND_RELEASE_H_

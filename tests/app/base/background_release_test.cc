#include "app/base/background_release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace brindlemoxie::app {
namespace {

// Counts its destruction and notes the thread it happened on.
struct Watched {
  std::atomic<int>* destroyed;
  std::vector<std::thread::id>* threads;  // one slot per value, so no two write the same one
  std::size_t slot;
  std::vector<double> memory = std::vector<double>(1 << 16, 1.0);

  ~Watched() {
    (*threads)[slot] = std::this_thread::get_id();
    destroyed->fetch_add(1);
  }
};

TEST(BackgroundRelease, EverythingGivenIsDestroyedOffThisThreadByWait) {
  constexpr std::size_t kValues = 3;
  std::atomic<int> destroyed{0};
  std::vector<std::thread::id> threads(kValues);
  BackgroundRelease release;
  for (std::size_t slot = 0; slot < kValues; ++slot) {
    release.Add(std::unique_ptr<Watched>(new Watched{&destroyed, &threads, slot}));
  }
  release.Wait();
  EXPECT_EQ(destroyed.load(), static_cast<int>(kValues));
  for (const std::thread::id id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(BackgroundRelease, ItsEndWaitsForWhatItWasGiven) {
  std::atomic<int> destroyed{0};
  std::vector<std::thread::id> threads(1);
  {
    BackgroundRelease release;
    release.Add(std::unique_ptr<Watched>(new Watched{&destroyed, &threads, 0}));
  }
  EXPECT_EQ(destroyed.load(), 1);
}

}  // namespace
}  // namespace brindlemoxie::app

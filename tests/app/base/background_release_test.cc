/*
 * Checks that work handed over for background release leaves the calling thread and is finished
 * once Wait, the destructor or the handle's reset returns. The tests read what the work wrote only
 * after that wait, so plain thread ids need no lock.
 */
#include "app/base/background_release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace brindlemoxie::app {
namespace {

TEST(BackgroundRelease, DoesEverythingOffThisThreadBeforeWaitReturns) {
  constexpr std::size_t kPieces = 3;
  std::atomic<int> done{0};
  std::vector<std::thread::id> threads(kPieces);  // a slot each, so no two write the same
  BackgroundRelease release;
  for (std::size_t piece = 0; piece < kPieces; ++piece) {
    release.Run([memory = std::make_unique<double[]>(1 << 16), piece, &done, &threads]() mutable {
      // Freed before the id and count are recorded, so a count of 3 means all three blocks are
      // gone.
      memory.reset();
      threads[piece] = std::this_thread::get_id();
      done.fetch_add(1);
    });
  }
  release.Wait();
  EXPECT_EQ(done.load(), static_cast<int>(kPieces));
  for (const std::thread::id id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(BackgroundRelease, ItsEndWaitsForWhatItWasGiven) {
  std::atomic<int> done{0};
  {
    // No Wait here: leaving the inner scope is what must block until the task has run.
    BackgroundRelease release;
    release.Run([&done] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 1);
}

TEST(ReleaseInBackground, DestroysOnAThreadOfItsOwnAndTheHandleWaitsForIt) {
  // Says, as it goes, which thread destroyed it.
  struct Witness {
    explicit Witness(std::thread::id* at) : where(at) {}
    // Empties the source, so a moved-from Witness destroyed on this thread writes nothing.
    Witness(Witness&& other) noexcept : where(std::exchange(other.where, nullptr)) {}
    ~Witness() {
      if (where != nullptr) *where = std::this_thread::get_id();
    }
    std::thread::id* where;
  };
  std::thread::id where;
  std::shared_ptr<void> release = ReleaseInBackground(Witness(&where));
  ASSERT_NE(release, nullptr);
  release.reset();
  // A default id names no thread, so equality would mean no destructor had written yet.
  EXPECT_NE(where, std::thread::id());
  EXPECT_NE(where, std::this_thread::get_id());
}

}  // namespace
}  // namespace brindlemoxie::app

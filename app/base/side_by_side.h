// Work split into parts that run side by side: part 0 on the calling thread, each other part on
// a thread of its own where one can start, and here otherwise.
#ifndef BRINDLEMOXIE_APP_BASE_SIDE_BY_SIDE_H_
#define BRINDLEMOXIE_APP_BASE_SIDE_BY_SIDE_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace brindlemoxie::app {

// Calls `part(i)` for every i in [0, parts) and returns when all have returned.
template <typename Part>
void SideBySide(std::size_t parts, const Part& part) {
  std::vector<std::thread> threads;
  std::size_t i = 1;
  try {
    for (; i < parts; ++i) threads.emplace_back(part, i);
  } catch (const std::system_error&) {
    // Fewer threads: the parts without one run here.
  }
  for (; i < parts; ++i) part(i);
  if (parts > 0) part(std::size_t{0});
  for (std::thread& thread : threads) thread.join();
}

// Calls `work(i)` for every i in [0, count), each i once, on up to `threads` threads side by
// side (this one among them); the threads take the next i as they finish the last.
template <typename Work>
void EachSideBySide(std::size_t count, std::size_t threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  SideBySide(std::min(threads, count), [&](std::size_t) {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  });
}

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_SIDE_BY_SIDE_H_

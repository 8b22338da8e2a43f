#include "app/run/series_warmer.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/base/platform.h"

namespace brindlemoxie::app {
namespace {

// A step of one series: the series are prepared side by side, a step of each in turn, as the
// bars fill them, and a step is short enough that Stop need not wait for long.
constexpr std::size_t kStep = 256 << 10;

}  // namespace

void SeriesWarmer::HandOver(const CQZBaseData& block) {
  const NumericStore& store = block.numericStore;
  std::vector<Room> rooms;
  for (std::size_t slot = seen_; slot < store.size(); ++slot) {
    const std::vector<double>& values = store[slot];
    // Bytes, not doubles: no element past the end is formed.
    char* begin = reinterpret_cast<char*>(const_cast<double*>(values.data()));
    char* next = begin + values.size() * sizeof(double);
    char* end = begin + values.capacity() * sizeof(double);
    if (next < end) rooms.push_back({next, end});
  }
  seen_ = store.size();
  if (rooms.empty()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    handed_.insert(handed_.end(), rooms.begin(), rooms.end());
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&SeriesWarmer::Work, this);
    } catch (const std::system_error&) {
      // Without a thread the pages come as the bars first write them.
      const std::lock_guard<std::mutex> lock(mutex_);
      handed_.clear();
      stopping_ = true;
      return;
    }
  }
  wake_.notify_one();
}

void SeriesWarmer::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void SeriesWarmer::Work() {
  std::vector<Room> rooms;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (rooms.empty()) wake_.wait(lock, [this] { return stopping_ || !handed_.empty(); });
      if (stopping_) return;
      rooms.insert(rooms.end(), handed_.begin(), handed_.end());
      handed_.clear();
    }
    for (Room& room : rooms) {
      const auto size = std::min(kStep, static_cast<std::size_t>(room.end - room.next));
      PrepareForWriting(room.next, size);
      room.next += size;
    }
    std::erase_if(rooms, [](const Room& room) { return room.next == room.end; });
    // Looked at between steps, so that Stop waits for one step at most.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
  }
}

}  // namespace brindlemoxie::app

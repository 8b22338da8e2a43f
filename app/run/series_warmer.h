// Gives the room that the module's series reserve for a whole chart its memory ahead of the
// bars that fill it, on a thread of its own.
//
// A series reserves room for every bar of the chart at its first bind and fills it a bar at a
// time, so over a long chart the run's thread would stop for the system at every new page of
// every series. The warmer asks the system for those pages first, without writing to them.
#ifndef BRINDLEMOXIE_APP_RUN_SERIES_WARMER_H_
#define BRINDLEMOXIE_APP_RUN_SERIES_WARMER_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "abi/qz_base_data.h"

namespace brindlemoxie::app {

class SeriesWarmer {
 public:
  SeriesWarmer() = default;
  SeriesWarmer(const SeriesWarmer&) = delete;
  SeriesWarmer& operator=(const SeriesWarmer&) = delete;
  ~SeriesWarmer() { Stop(); }

  // Hands the unwritten room of the series that `block` gained since the last look to the
  // thread, which starts with the first. Called between bars, on the thread that runs them.
  // Inline: it runs after every bar, and a new series is rare.
  void Look(const CQZBaseData& block) {
    if (block.numericStore.size() > seen_) HandOver(block);
  }

  // Returns once the thread touches no memory of the block any more.
  // REQUIRES: called before any series of the block grows past its room or is freed.
  void Stop();

 private:
  struct Room {
    char* next;  // the first byte not yet given its memory
    char* end;
  };

  void HandOver(const CQZBaseData& block);
  void Work();

  std::size_t seen_ = 0;  // series of the block already handed over
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Room> handed_;  // guarded by mutex_
  bool stopping_ = false;     // guarded by mutex_
  std::thread thread_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RUN_SERIES_WARMER_H_

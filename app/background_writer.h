// A thread that writes full buffers to their files while the run goes on.
//
// A run streams some 300 bytes of rows a bar; copying them into the kernel costs the bar loop a
// tenth of its time when done in place. Buffers are handed over whole and come back empty
// with their room, so that the run allocates none in the steady state; at most a few are
// queued at once, so a slow disk holds the run back instead of filling memory.
#ifndef BRINDLEMOXIE_APP_BACKGROUND_WRITER_H_
#define BRINDLEMOXIE_APP_BACKGROUND_WRITER_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brindlemoxie::app {

class BackgroundWriter {
 public:
  // Starts the thread. Throws std::system_error when it cannot.
  BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  // Writes out what is queued, then stops the thread.
  ~BackgroundWriter();

  // Queues the bytes of `text` for file descriptor `fd` and leaves `text` empty (with the room
  // of an earlier buffer). The errno of the first failed write to `fd` goes to `*error` if that
  // is still 0; read it after Drain. REQUIRES: `fd` stays open and `error` valid until Drain.
  void Write(int fd, std::string& text, int* error);

  // Waits until everything queued so far has been written.
  void Drain();

 private:
  struct Job {
    int fd;
    std::string text;
    int* error;
  };

  void Work();

  static constexpr std::size_t kMaxQueued = 8;

  std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  std::deque<Job> queue_;
  std::vector<std::string> spare_;  // written buffers, emptied, for the next Write
  std::size_t busy_ = 0;            // jobs taken off the queue and being written
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the fields above exist
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BACKGROUND_WRITER_H_

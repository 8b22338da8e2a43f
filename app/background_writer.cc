/*
 * Hands full buffers from callers to one thread, which writes them in the order queued. One mutex
 * guards the queue, the spare buffers and the busy count, and one condition variable signals
 * changes to both sides. The thread lets go of the mutex while it writes, so callers can queue
 * meanwhile.
 */
#include "app/background_writer.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace brindlemoxie::app {

BackgroundWriter::BackgroundWriter() : thread_([this] { Work(); }) {
  // Room for every buffer that can come back, so that the thread never allocates.
  const std::lock_guard<std::mutex> lock(mutex_);
  // The thread is already running here, hence the lock.
  spare_.reserve(kMaxQueued);
}

BackgroundWriter::~BackgroundWriter() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::Write(int fd, std::string& text, int* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kMaxQueued; });
  std::string next;
  if (!spare_.empty()) {
    next = std::move(spare_.back());
    spare_.pop_back();
  }
  queue_.push_back({fd, std::move(text), error});
  text = std::move(next);
  lock.unlock();
  changed_.notify_all();
}

void BackgroundWriter::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough: a job leaves it before its bytes are written.
  changed_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void BackgroundWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, with nothing left
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    // After a failure, later jobs with the same error slot are dropped, so that nothing is written
    // past the gap.
    const bool failedBefore = *job.error != 0;
    lock.unlock();
    changed_.notify_all();

    int failure = 0;
    std::size_t done = 0;
    while (!failedBefore && done < job.text.size()) {
      const ssize_t n = write(job.fd, job.text.data() + done, job.text.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        failure = errno;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    job.text.clear();

    lock.lock();
    if (failure != 0 && *job.error == 0) *job.error = failure;
    if (spare_.size() < kMaxQueued) spare_.push_back(std::move(job.text));
    --busy_;
    changed_.notify_all();
  }
}

}  // namespace brindlemoxie::app

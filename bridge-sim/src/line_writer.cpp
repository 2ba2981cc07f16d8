/*
 * Queues whole lines under a mutex and lets one thread write them to a file descriptor. Producers
 * append to pending_ and notify wake_; run() swaps the whole buffer out, writes it without the
 * lock and reports through drained_. Nothing is written until start() has been called.
 */
#include "line_writer.h"

#include <unistd.h>

#include <cerrno>

namespace zolt::sim {

namespace {
// Tested before appending, so one push may carry the backlog past 4 MiB; replies waiting in
// pending_ count towards it too.
constexpr std::size_t kPushBacklogLimit = 4u << 20;
}

LineWriter::LineWriter(int fd, std::function<void()> on_closed) : fd_(fd), on_closed_(std::move(on_closed)) {}

// Lines still queued are written first: run() returns on stopping_ only once pending_ is empty.
LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LineWriter::start() { thread_ = std::thread([this] { run(); }); }

void LineWriter::write_line(const std::string &line) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    pending_.append(line);
    pending_.push_back('\n');
    wake = !held_;
  }
  if (wake) wake_.notify_one();
}

bool LineWriter::write_push(const std::string &line) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    if (pending_.size() > kPushBacklogLimit) {
      ++dropped_;
      return false;
    }
    pending_.append(line);
    pending_.push_back('\n');
    wake = !held_;
  }
  if (wake) wake_.notify_one();
  return true;
}

// Suppresses wake-ups only: a flusher already busy still takes lines queued meanwhile on its next
// pass.
void LineWriter::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void LineWriter::release() {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    wake = !pending_.empty();
  }
  if (wake) wake_.notify_one();
}

void LineWriter::drain(std::chrono::milliseconds limit) {
  release();
  std::unique_lock lock(mutex_);
  // writing_ covers the batch already swapped out of pending_.
  drained_.wait_for(lock, limit, [&] { return pending_.empty() && !writing_; });
}

void LineWriter::run() {
  std::string batch;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !pending_.empty() || stopping_; });
      if (pending_.empty() && stopping_) return;
      batch.swap(pending_);
      pending_.clear();
      writing_ = true;
    }
    const char *p = batch.data();
    std::size_t left = batch.size();
    bool failed = false;
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    batch.clear();
    {
      std::lock_guard lock(mutex_);
      writing_ = false;
    }
    drained_.notify_all();
    if (failed) {
      // Runs on the flusher thread, so the callback must not destroy the writer, whose destructor
      // joins this thread.
      if (on_closed_) on_closed_();
      return;
    }
  }
}

}  // namespace zolt::sim

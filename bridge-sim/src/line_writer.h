// The one writer of standard output. Producers hand over whole lines; a flusher thread writes them
// in batches, so stdout only ever carries complete protocol lines and a burst of replies costs few
// system calls. Replies are never dropped; pushes are dropped while the reader lags more than a few
// megabytes behind, as a broker feed skips stale ticks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zolt::sim {

class LineWriter {
 public:
  // `on_closed` runs once when a write fails (the reader is gone).
  LineWriter(int fd, std::function<void()> on_closed);
  ~LineWriter();

  void start();
  void write_line(const std::string &line);  // without the newline
  // False when the line was dropped because of the backlog.
  bool write_push(const std::string &line);
  // Waits up to `limit` for everything queued to be written.
  void drain(std::chrono::milliseconds limit);
  uint64_t dropped_pushes() const { return dropped_; }

 private:
  void run();

  int fd_;
  std::function<void()> on_closed_;
  std::mutex mutex_;
  std::condition_variable wake_, drained_;
  std::string pending_;
  bool writing_ = false;
  bool stopping_ = false;
  std::atomic<uint64_t> dropped_{0};
  std::thread thread_;
};

}  // namespace zolt::sim

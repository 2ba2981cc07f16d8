// The one writer of standard output. Producers hand over whole lines; a flusher thread writes them
// in batches, so stdout only ever carries complete protocol lines and a burst of replies costs few
// system calls. The reading thread holds the flusher while it answers a block of input on its own,
// so a block of pipelined pings costs one wake-up and one write, not one of each per line. Replies
// are never dropped; pushes are dropped while the reader lags more than a few megabytes behind, as
// a broker feed skips stale ticks.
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
  // While held, lines queue without waking the flusher; release() wakes it once for all of them.
  // One holder at a time (the reading thread), and never across anything that blocks.
  void hold();
  void release();
  // Waits up to `limit` for everything queued to be written (ends a hold).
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
  bool held_ = false;
  std::atomic<uint64_t> dropped_{0};
  std::thread thread_;
};

}  // namespace zolt::sim

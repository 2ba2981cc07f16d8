/*
 * Passes diagnostic lines through a shared string to a detached thread that writes them to
 * standard error. log_line() appends under the mutex and signals wake; run() swaps the string out,
 * writes without the lock, then signals idle, which flush_log() waits for. The first call to
 * logger() creates the object and its thread.
 */
#include "log.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zolt::sim {

namespace {

constexpr std::size_t kBacklogLimit = 1u << 20;

std::atomic<bool> g_verbose{false};

struct Logger {
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::string pending;
  // Set while a swapped-out batch is being written, so flush_log() does not take an empty pending
  // for finished.
  bool writing = false;
  uint64_t dropped = 0;

  Logger() { std::thread([this] { run(); }).detach(); }

  void run() {
    std::string batch;
    while (true) {
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return !pending.empty(); });
        batch.swap(pending);
        pending.clear();
        writing = true;
      }
      const char *p = batch.data();
      std::size_t left = batch.size();
      while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) break;  // a closed stderr only loses diagnostics
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      batch.clear();
      std::lock_guard lock(mutex);
      writing = false;
      idle.notify_all();
    }
  }
};

Logger &logger() {
  static Logger *instance = new Logger();  // never destroyed: the process ends with _exit
  return *instance;
}

}  // namespace

void log_line(const std::string &text) {
  Logger &l = logger();
  {
    std::lock_guard lock(l.mutex);
    if (l.pending.size() > kBacklogLimit) {
      ++l.dropped;
      return;
    }
    // The loss is reported just ahead of the first line accepted after it, and counting restarts.
    if (l.dropped > 0) {
      l.pending += "[sim] (" + std::to_string(l.dropped) + " log lines dropped: stderr is not being read)\n";
      l.dropped = 0;
    }
    l.pending += "[sim] " + text + "\n";
  }
  l.wake.notify_one();
}

void flush_log(std::chrono::milliseconds limit) {
  Logger &l = logger();
  std::unique_lock lock(l.mutex);
  l.idle.wait_for(lock, limit, [&] { return l.pending.empty() && !l.writing; });
}

// log_line() does not consult this flag.
void set_verbose(bool on) { g_verbose = on; }
bool verbose() { return g_verbose; }

}  // namespace zolt::sim

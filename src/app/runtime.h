// The asynchronous runtime: an elastic pool for command tasks and blocking waits, one serial lane
// for the synchronous bridge commands, and timers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zolt {

using Task = std::function<void()>;

// Threads are started as tasks arrive (up to a cap) and then kept for later tasks. Every command
// body may wait (on the bridge, on the network), so a fixed small pool would let slow calls starve
// quick ones.
class ElasticPool {
 public:
  ElasticPool(std::string name, std::size_t max_threads);
  ~ElasticPool();
  // False once the pool is shut down; the task is then destroyed unrun.
  bool post(Task task);
  // Stops taking tasks, destroys the queued ones unrun (their destructors answer their callers)
  // and joins the threads, waiting for the running ones to finish.
  void shutdown();
  std::size_t queued() const;

 private:
  void worker_loop();
  std::string name_;
  std::size_t max_threads_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t live_ = 0;
  bool stopping_ = false;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();

  // A command task or any other work that may block.
  bool spawn(Task task);
  // One at a time, in order: the synchronous bridge commands.
  bool spawn_serial(Task task);
  // Runs `task` on the pool after `delay`; the returned id cancels it.
  std::uint64_t after(std::chrono::milliseconds delay, Task task);
  void cancel_timer(std::uint64_t id);

  void shutdown();

 private:
  void timer_loop();
  ElasticPool pool_;
  ElasticPool serial_;
  std::mutex timer_mu_;
  std::condition_variable timer_cv_;
  std::multimap<std::chrono::steady_clock::time_point, std::pair<std::uint64_t, Task>> timers_;
  std::uint64_t next_timer_ = 1;
  bool timers_stopping_ = false;
  std::thread timer_thread_;
};

}  // namespace zolt

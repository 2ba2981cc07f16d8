// Where requests run: a fixed pool of threads per kind of work, and one thread per account for its
// trading, so that one account's orders are carried out one after another in arrival order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zolt::sim {

using Job = std::function<void()>;

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  void post(Job job);
  std::size_t queued() const { return queued_; }
  std::size_t running() const { return running_; }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::atomic<std::size_t> queued_{0}, running_{0};
  std::vector<std::thread> threads_;
};

class AccountLanes {
 public:
  ~AccountLanes();
  void post(const std::string &key, Job job);
  std::size_t queued() const { return queued_; }

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<WorkerPool>> lanes_;
  std::atomic<std::size_t> queued_{0};
};

// Runs jobs after a delay on one thread of its own (delayed replies of the fast path).
class DelayedRunner {
 public:
  DelayedRunner();
  ~DelayedRunner();
  void after(int64_t delay_ms, Job job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<std::chrono::steady_clock::time_point, Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zolt::sim

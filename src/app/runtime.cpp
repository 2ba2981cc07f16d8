/*
 * Runs tasks on two thread pools and feeds one of them from a timer thread. post queues a task and
 * either starts a worker or wakes one; workers take tasks from the front of the queue until
 * shutdown. Runtime sends general work to pool_ and ordered work to serial_, whose cap of one
 * thread keeps its tasks in order. timer_loop never runs a due task itself but posts it to pool_.
 */
#include "app/runtime.h"

#include "app/panic.h"

namespace zolt {

ElasticPool::ElasticPool(std::string name, std::size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads) {}

ElasticPool::~ElasticPool() { shutdown(); }

bool ElasticPool::post(Task task) {
  std::unique_lock lock(mu_);
  if (stopping_) {
    lock.unlock();
    task = nullptr;  // destroyed outside the lock: its destructor may answer a caller
    return false;
  }
  queue_.push_back(std::move(task));
  // live_ counts busy and idle workers alike. With a cap of 16 and 16 busy workers the task waits
  // in the queue; the notify finds no sleeper, but a worker rereads the queue before it waits.
  if (idle_ == 0 && live_ < max_threads_) {
    ++live_;
    threads_.emplace_back([this] { worker_loop(); });
  } else {
    cv_.notify_one();
  }
  return true;
}

void ElasticPool::worker_loop() {
  std::unique_lock lock(mu_);
  while (true) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_;
      cv_.wait_for(lock, std::chrono::seconds(30), [&] { return stopping_ || !queue_.empty(); });
      --idle_;
      // Idle threads stay joinable; they are only reaped at shutdown, which keeps the count bounded.
      continue;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // A task that throws is reported like a panic but, as a task, ends alone: its responder (if
    // any) rejects when the task is destroyed, and the pool goes on.
    try {
      task();
    } catch (const std::exception &e) {
      write_panic_log("task on '" + name_ + "' panicked: " + e.what());
    } catch (...) {
      write_panic_log("task on '" + name_ + "' panicked: unknown exception");
    }
    // Destroyed before the lock is taken again, because its destructor may answer a caller that
    // posts to this pool.
    task = nullptr;
    lock.lock();
  }
}

std::size_t ElasticPool::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

void ElasticPool::shutdown() {
  std::deque<Task> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    if (stopping_ && threads_.empty() && queue_.empty()) return;
    stopping_ = true;
    // Emptied under the same lock that sets stopping_: workers look at the queue before the flag
    // and would otherwise run what was left.
    dropped.swap(queue_);
    threads.swap(threads_);
  }
  cv_.notify_all();
  dropped.clear();
  for (auto &t : threads)
    if (t.joinable()) {
      if (t.get_id() == std::this_thread::get_id()) t.detach();
      else t.join();
    }
}

Runtime::Runtime() : pool_("runtime", 512), serial_("serial-commands", 1) {
  timer_thread_ = std::thread([this] { timer_loop(); });
}

Runtime::~Runtime() { shutdown(); }

bool Runtime::spawn(Task task) { return pool_.post(std::move(task)); }

bool Runtime::spawn_serial(Task task) { return serial_.post(std::move(task)); }

std::uint64_t Runtime::after(std::chrono::milliseconds delay, Task task) {
  std::lock_guard lock(timer_mu_);
  // Ids start at 1, so 0 tells the caller that nothing was scheduled.
  if (timers_stopping_) return 0;
  std::uint64_t id = next_timer_++;
  timers_.emplace(std::chrono::steady_clock::now() + delay, std::make_pair(id, std::move(task)));
  timer_cv_.notify_one();
  return id;
}

void Runtime::cancel_timer(std::uint64_t id) {
  // Declared before the lock so that it is destroyed after the unlock; the task's destructor may
  // then use the timers itself.
  Task dropped;
  std::lock_guard lock(timer_mu_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.first == id) {
      dropped = std::move(it->second.second);
      timers_.erase(it);
      return;
    }
  }
}

void Runtime::timer_loop() {
  std::unique_lock lock(timer_mu_);
  while (!timers_stopping_) {
    if (timers_.empty()) {
      timer_cv_.wait(lock);
      continue;
    }
    auto due = timers_.begin()->first;
    if (std::chrono::steady_clock::now() < due) {
      // after() wakes this wait and the loop reads the earliest entry again: with 10 s left, a new
      // 1 s timer takes over. cancel_timer wakes nobody; the loop finds the entry gone at its old
      // time.
      timer_cv_.wait_until(lock, due);
      continue;
    }
    Task task = std::move(timers_.begin()->second.second);
    timers_.erase(timers_.begin());
    lock.unlock();
    pool_.post(std::move(task));
    lock.lock();
  }
}

void Runtime::shutdown() {
  {
    std::lock_guard lock(timer_mu_);
    if (timers_stopping_) return;
    timers_stopping_ = true;
  }
  timer_cv_.notify_all();
  // The timer thread ends first, as it posts to pool_. serial_ is stopped before pool_, so its
  // running tasks can still spawn work.
  if (timer_thread_.joinable()) timer_thread_.join();
  decltype(timers_) dropped;
  {
    std::lock_guard lock(timer_mu_);
    dropped.swap(timers_);
  }
  dropped.clear();
  serial_.shutdown();
  pool_.shutdown();
}

}  // namespace zolt

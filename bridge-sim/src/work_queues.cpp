/*
 * Runs posted jobs on background threads. WorkerPool shares one first-in, first-out queue among
 * its threads, AccountLanes gives each key a pool of one thread, and DelayedRunner keeps its jobs
 * sorted by due time. Both run loops release the lock while a job executes, so a job may itself
 * post more work. Destruction waits for a job already running and drops those still queued.
 */
#include "work_queues.h"

namespace zolt::sim {

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto &t : threads_) t.join();
}

void WorkerPool::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++queued_;
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Stopping wins over waiting jobs, so the queue is not drained.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      --queued_;
      ++running_;
    }
    job();
    --running_;
  }
}

AccountLanes::~AccountLanes() = default;

void AccountLanes::post(const std::string &key, Job job) {
  WorkerPool *lane;
  {
    std::lock_guard lock(mutex_);
    auto &slot = lanes_[key];
    if (!slot) slot = std::make_unique<WorkerPool>(1);
    // The pointer stays valid after unlocking because lanes are never removed before destruction.
    lane = slot.get();
  }
  ++queued_;
  lane->post([this, job = std::move(job)] {
    // Counted down as the job starts, so queued() excludes running jobs.
    --queued_;
    job();
  });
}

DelayedRunner::DelayedRunner() : thread_([this] { run(); }) {}

DelayedRunner::~DelayedRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DelayedRunner::after(int64_t delay_ms, Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms), std::move(job));
  }
  wake_.notify_all();
}

void DelayedRunner::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (jobs_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto due = jobs_.begin()->first;
    if (std::chrono::steady_clock::now() < due) {
      // An earlier job may arrive meanwhile, so the loop looks at the first entry again after
      // waking.
      wake_.wait_until(lock, due);
      continue;
    }
    Job job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace zolt::sim

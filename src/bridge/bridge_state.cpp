/*
 * Carries the bridge's shared state and the threads that work on it. A wake channel lets the
 * writer sleep until there is something to look at, shutdown_locked answers the waiters and ends
 * the child, and the registry keeps logins for reconnects. Destruction depends on order: writer,
 * then child, then readers.
 */
#include "bridge/bridge_state.h"

#include "bridge/bridge_watchdog.h"
#include "bridge/saved_login_source.h"

namespace zolt::bridge {

PipeEnd::~PipeEnd() { platform::close_fd(fd_); }

void WakeChannel::send() {
  {
    std::lock_guard lock(mu_);
    ++messages_;
  }
  cv_.notify_one();
}

// A send made while nobody waits stays in the count, so it is not lost. Three sends before a look
// give one true and reset the count to 0; after close the answer is false even with messages left.
bool WakeChannel::receive() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return closed_ || messages_ > 0; });
  if (closed_) return false;
  // Every message asks the same thing (look at the queues), so one look answers all of them.
  messages_ = 0;
  return true;
}

void WakeChannel::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

// The caller holds the bridge lock. Answer and removal happen under that one lock, so
// send_and_wait, finding its entry gone at the deadline, can count on a reply. `closing` only sets
// the flag; a later call with false does not reopen the bridge.
void shutdown_locked(BridgeInner &inner, bool closing, const std::string &reason) {
  if (closing) inner.closing = true;
  for (auto &[id, pending] : inner.pending)
    pending.reply.set_value(Failure{lost_request_text(reason, pending.type, pending.written_to != 0)});
  inner.pending.clear();
  inner.high_queue.clear();
  inner.low_queue.clear();
  inner.verified_session.reset();
  if (inner.child) {
    inner.child->process.kill_and_reap();
    inner.child.reset();
  }
  inner.launch_stamp.reset();
}

Bridge::Bridge(std::optional<bool> development_paths, std::function<Clock::time_point()> clock)
    : paths_(development_paths), clock_(std::move(clock)) {}

Bridge::~Bridge() {
  writer_wake.close();
  if (writer_.joinable()) writer_.join();
  {
    std::lock_guard lock(mu);
    shutdown_locked(inner, true, "Bridge 已关闭");
  }
  // With the child gone its output ends, so every reader finishes.
  std::list<ReaderThread> readers;
  {
    std::lock_guard lock(readers_mu_);
    // Taken out of the list first, so the joins run with neither lock held; a reader may still
    // need the bridge lock to finish.
    readers.swap(readers_);
  }
  for (auto &r : readers)
    if (r.thread.joinable()) r.thread.join();
}

void Bridge::store_host_once(AppHost &host) {
  AppHost *expected = nullptr;
  host_.compare_exchange_strong(expected, &host);
}

std::string Bridge::next_request_id() { return "r" + std::to_string(next_id_.fetch_add(1)); }

void Bridge::start_writer(std::function<void()> body) {
  if (!writer_.joinable()) writer_ = std::thread(std::move(body));
}

void Bridge::start_reader(std::function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(readers_mu_);
  // Readers of children that are gone have finished; join them so the list stays short.
  for (auto it = readers_.begin(); it != readers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = readers_.erase(it);
    } else {
      ++it;
    }
  }
  readers_.push_back({std::thread([body = std::move(body), done] {
                        body();
                        // Set as the thread's last step, so start_reader joins only a thread that
                        // is about to end and does not wait on one still reading.
                        done->store(true);
                      }),
                      done});
}

void LoginRegistry::remember(const std::string &key, MtAccountLogin login) {
  std::lock_guard lock(mu_);
  entries_[key] = std::move(login);
}

// Returns a copy, so the caller can use it after the lock is gone, even if the entry is replaced
// or forgotten meanwhile.
std::optional<MtAccountLogin> LoginRegistry::find(const std::string &key) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void LoginRegistry::forget(const std::string &key) {
  std::lock_guard lock(mu_);
  entries_.erase(key);
}

void LoginRegistry::forget_all() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

std::size_t LoginRegistry::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

BridgeState::BridgeState(std::shared_ptr<Bridge> bridge_, std::shared_ptr<SavedLoginSource> saved_logins_,
                         BridgeTimings timings_)
    : bridge(std::move(bridge_)), saved_logins(std::move(saved_logins_)), timings(timings_) {}

BridgeState::~BridgeState() {
  // The watchdog probes through this state; it stops before the state goes.
  watchdog.reset();
}

}  // namespace zolt::bridge

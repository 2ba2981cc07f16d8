// The shared state of the trading bridge: the child process, the two send queues, the requests
// waiting for their reply, the verified session, and the session bookkeeping of the accounts.
#pragma once

#include "bridge/bridge_paths.h"
#include "bridge/bridge_result.h"
#include "bridge/order_outcome.h"
#include "bridge/trading_requests.h"
#include "platform/process.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zolt::bridge {

class SavedLoginSource;
class BridgeWatchdog;

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// A pipe end that closes itself. The writer holds a reference while it writes, so a child replaced
// meanwhile cannot have its descriptor closed (and the number reused) under the write.
class PipeEnd {
 public:
  explicit PipeEnd(int fd) : fd_(fd) {}
  ~PipeEnd();
  PipeEnd(const PipeEnd &) = delete;
  PipeEnd &operator=(const PipeEnd &) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct BridgeChild {
  platform::ChildProcess process;
  std::shared_ptr<PipeEnd> stdin_pipe;
  // Every child has its own number: a reader serves only its own child, and lines written to one
  // child are failed only when that child's output ends.
  std::uint64_t generation = 0;
  bool reader_started = false;
  // Bytes written to this child and not yet answered: more than what can sit unread in its pipe.
  std::size_t unanswered_bytes = 0;
};

struct PendingRequest {
  std::promise<Reply> reply;
  std::string type;
  std::uint64_t written_to = 0;  // generation of the child the line was handed to; 0 while queued
  std::size_t line_bytes = 0;
  // Its write has not returned yet: only the writer knows whether the whole line went out, so the
  // writer settles it if the child ends meanwhile.
  bool in_write = false;
};

struct QueuedLine {
  std::string id;
  std::string line;  // compact JSON ending in a newline
};

struct BridgeSession {
  std::string account_id;
  Clock::time_point confirmed;
};

// The executable's last-write time as the low and high word of its file time.
struct LaunchStamp {
  std::uint32_t low = 0, high = 0;
  bool operator==(const LaunchStamp &) const = default;
};

struct BridgeInner {
  std::optional<BridgeChild> child;
  std::deque<QueuedLine> high_queue;
  std::deque<QueuedLine> low_queue;
  std::unordered_map<std::string, PendingRequest> pending;
  std::optional<BridgeSession> verified_session;
  std::optional<LaunchStamp> launch_stamp;
  std::uint32_t failure_streak = 0;
  // Callers inside bridge_request, from entry (which may first start the child) to their answer:
  // a request still starting the child has no pending entry yet and must not look idle.
  std::uint32_t active_requests = 0;
  // Set by the exit shutdown and never cleared: no request starts a child after it.
  bool closing = false;
  // A write to the child's input is under way (the writer's, or a caller's on an idle bridge).
  bool writing = false;
  std::uint64_t last_generation = 0;
  // The executable changed while an order was in flight; the relaunch waits (noted once).
  bool relaunch_deferred = false;
  // Order operations that timed out after their line was written: their late replies are logged
  // and told to the interface.
  LateOrders late_orders;
};

// A wake-up channel with counted messages, so a wake sent before the writer waits is not lost.
class WakeChannel {
 public:
  void send();
  // False once the channel is closed.
  bool receive();
  void close();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::size_t messages_ = 0;
  bool closed_ = false;
};

// The bridge object: the bridge lock and what it guards, the application handle cell, the
// writer's wake channel and the threads serving the children.
class Bridge {
 public:
  // `development_paths` overrides the build's probing choice (tests); `clock` drives the session times.
  explicit Bridge(std::optional<bool> development_paths = std::nullopt,
                  std::function<Clock::time_point()> clock = Clock::now);
  // Stops the writer, ends the child and joins the readers.
  ~Bridge();
  Bridge(const Bridge &) = delete;
  Bridge &operator=(const Bridge &) = delete;

  std::mutex mu;  // the bridge lock
  BridgeInner inner;
  WakeChannel writer_wake;
  // How long a request alone in flight has lately waited for its reply, in microseconds (a moving
  // average; 0 before the first): it tells the next lone caller whether a short look pays.
  std::atomic<long long> lone_reply_us{0};

  // Stored by the first launch; the reader emits pushes through it.
  void store_host_once(AppHost &host);
  AppHost *host() const { return host_.load(); }

  // "r1", "r2", ...: every request takes a number, whether or not it can carry it.
  std::string next_request_id();
  Clock::time_point now() const { return clock_(); }
  BridgePaths &paths() { return paths_; }
  // Serialises the launch itself, so concurrent first requests start one child.
  std::mutex &launch_mutex() { return launch_mu_; }

  // Starts the writer thread once (setup).
  void start_writer(std::function<void()> body);
  // Starts a thread that serves one child's output; joined at destruction.
  void start_reader(std::function<void()> body);

 private:
  struct ReaderThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  BridgePaths paths_;
  std::function<Clock::time_point()> clock_;
  std::atomic<AppHost *> host_{nullptr};
  std::atomic<std::uint64_t> next_id_{1};
  std::mutex launch_mu_;
  std::thread writer_;
  std::mutex readers_mu_;
  std::list<ReaderThread> readers_;
};

// The login of the last successful seamless login of each account, for reconnects.
class LoginRegistry {
 public:
  void remember(const std::string &key, MtAccountLogin login);
  std::optional<MtAccountLogin> find(const std::string &key) const;
  void forget(const std::string &key);
  void forget_all();
  std::size_t size() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, MtAccountLogin> entries_;
};

struct ExpiringEntry {
  std::string account_id;
  Clock::time_point expires;
};

// One login of an account in flight; concurrent logins of the same key and password wait for its
// result.
struct LoginSlot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Reply> result;
  std::string password_digest;  // of the login it sends: a result proves nothing for another password
};

// Per-account session bookkeeping shared by every request.
struct SessionBook {
  std::mutex tombstone_mu;
  std::vector<ExpiringEntry> tombstones;
  std::mutex cooldown_mu;
  std::vector<ExpiringEntry> cooldowns;
  // One session ensure at a time over all accounts, held for the whole reconnect: two logins are
  // never in flight together, whichever accounts they are for.
  std::mutex ensure_mu;
  std::mutex slots_mu;
  std::unordered_map<std::string, std::shared_ptr<LoginSlot>> login_slots;
  // Per key, the digest of the password of the last login the bridge confirmed, when no login of
  // that key was sent since (under slots_mu). A live session is answered for a login only when
  // its password is this one.
  std::unordered_map<std::string, std::string> confirmed_passwords;
};

struct BridgeTimings {
  Millis watchdog_interval{5000};
  Millis watchdog_probe{8000};
  Millis login_probe{8000};
  Millis session_request{300000};
  Millis verified_for{20000};
  Millis tombstone_ttl{90000};
  Millis cooldown{30000};
};

// Under the bridge lock: fails every waiter with `reason` (an order already handed to the child with
// the unknown-outcome clause), empties both queues, forgets the verified session, ends the child and
// clears the launch stamp. `closing` only ever sets the flag.
void shutdown_locked(BridgeInner &inner, bool closing, const std::string &reason);

// Registered as shared application state at setup (with the bridge handle beside it).
struct BridgeState {
  BridgeState(std::shared_ptr<Bridge> bridge, std::shared_ptr<SavedLoginSource> saved_logins,
              BridgeTimings timings = {});
  ~BridgeState();

  std::shared_ptr<Bridge> bridge;
  std::shared_ptr<LoginRegistry> logins = std::make_shared<LoginRegistry>();
  SessionBook sessions;
  std::shared_ptr<SavedLoginSource> saved_logins;
  BridgeTimings timings;
  std::unique_ptr<BridgeWatchdog> watchdog;
};

}  // namespace zolt::bridge

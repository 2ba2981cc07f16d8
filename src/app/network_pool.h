// The bounded pool that outside-service calls run on (calendar feeds, chat, webhooks, installer).
// A slow chat service or a stalled download occupies one of these threads, never a thread that the
// bridge commands need.
#pragma once

#include "app/app_context.h"
#include "app/command.h"
#include "app/runtime.h"

#include <atomic>
#include <functional>
#include <memory>

namespace zolt {

class NetworkPool {
 public:
  static constexpr std::size_t kMaxThreads = 16;
  NetworkPool();
  ~NetworkPool();
  // False once closed; the task is then destroyed unrun (its responder rejects).
  bool post(Task task);
  // Asked by every transfer's keep_going: once closing, running transfers end within 100 ms.
  bool closing() const { return closing_.load(); }
  // Ends running transfers and drops queued tasks; waits for the running tasks to return.
  void close();

 private:
  std::atomic<bool> closing_{false};
  ElasticPool pool_;
};

// The application's pool, registered on first use (setup registers it; tests get one on demand).
std::shared_ptr<NetworkPool> network_pool(AppContext &app);

// Setup: the pool registered, the HTTP layer reading the settings module, and at exit the pool
// closed so that running transfers end instead of holding the exit up.
void setup_network(AppContext &app);

// A command body that hands `work` to the network pool, freeing the runtime thread at once. The
// work gets the pool, whose closing() its transfers ask through keep_going.
CommandBody network_body(AppContext &app, std::function<void(Responder, const NetworkPool &)> work);

}  // namespace zolt

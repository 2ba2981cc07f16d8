/*
 * Moves blocking service calls off the runtime's threads: network_body wraps the work in a task
 * for the shared pool kept in app.state, and setup_network has the exit event close that pool.
 */
#include "app/network_pool.h"

#include "app/run_events.h"
#include "app/settings.h"
#include "platform/http_client.h"

#include <mutex>

namespace zolt {

NetworkPool::NetworkPool() : pool_("network", kMaxThreads) {}

NetworkPool::~NetworkPool() { close(); }

bool NetworkPool::post(Task task) { return pool_.post(std::move(task)); }

void NetworkPool::close() {
  // Set before shutdown, which joins the running tasks: a transfer that polls closing() would
  // otherwise hold that join until it finished by itself.
  closing_ = true;
  pool_.shutdown();
}

std::shared_ptr<NetworkPool> network_pool(AppContext &app) {
  static std::mutex first_mu;
  // Held across get and put, so two first callers cannot each register a pool.
  std::lock_guard lock(first_mu);
  auto pool = app.state.get<NetworkPool>();
  if (!pool) {
    pool = std::make_shared<NetworkPool>();
    app.state.put(pool);
  }
  return pool;
}

void setup_network(AppContext &app) {
  platform::set_http_setting_reader(&setting);
  auto pool = network_pool(app);
  add_exit_step(app, [pool] { pool->close(); });
}

CommandBody network_body(AppContext &app, std::function<void(Responder, const NetworkPool &)> work) {
  return [pool = network_pool(app), work = std::move(work)](Responder reply) {
    // A refused post destroys the task and with it the responder, which then rejects.
    pool->post([pool, work, reply = std::move(reply)]() mutable { work(std::move(reply), *pool); });
  };
}

}  // namespace zolt

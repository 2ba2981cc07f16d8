#include "connection_threads.h"

#include <system_error>
#include <thread>

namespace zolt::testhost {

void ConnectionThreads::enqueue(std::function<void()> fn) {
  auto state = state_;
  {
    std::unique_lock lock(state->mu);
    state->cv.wait(lock, [&] { return state->live < max_live_; });
    ++state->live;
  }
  auto finished = [state] {
    std::lock_guard lock(state->mu);
    --state->live;
    state->cv.notify_all();
  };
  try {
    std::thread([fn, finished] {
      fn();
      finished();
    }).detach();
  } catch (const std::system_error &) {
    // No thread to be had: serve it here rather than leak the socket the task owns.
    fn();
    finished();
  }
}

void ConnectionThreads::shutdown() {
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->live == 0; });
}

}  // namespace zolt::testhost

// Serves each connection of the test host on a thread of its own.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace zolt::testhost {

// The library's fixed pool keeps one worker per connection for the connection's whole life, so a
// page's event streams and sockets that never send a request could take every worker and leave
// commands waiting in its queue. Here every connection gets a thread when it is accepted, up to a
// cap; past the cap the accepting thread waits, and new connections wait in the kernel's queue.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t max_live) : max_live_(max_live) {}
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;  // returns when every connection has ended

 private:
  // Shared with the threads, which may still be unwinding when this queue is destroyed.
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::size_t live = 0;
  };
  std::size_t max_live_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zolt::testhost

// Outside-service calls run on their own bounded pool: stalled chat calls never hold the threads
// that other commands need, and closing the pool ends their transfers.
#include "app/network_pool.h"

#include "assist/chat_complete_command.h"
#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace zolt {
namespace {

using namespace std::chrono_literals;

TEST(NetworkPool, StalledCallsStayWithinTheirPoolAndCloseEndsThem) {
  testing::MockHttpServer slow;
  std::atomic<int> inside{0}, most{0};
  slow.raw().Post("/v1/chat/completions", [&](const httplib::Request &, httplib::Response &res) {
    int now = ++inside;
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    slow.pause(30s);
    --inside;
    res.status = 500;
  });
  testing::TestApp t;
  json args = {{"baseUrl", slow.url("/v1")},
               {"apiKey", "k"},
               {"model", "m"},
               {"temperature", 1},
               {"messages", json::array({json{{"role", "user"}, {"content", "hi"}}})}};
  std::vector<std::future<testing::CommandAnswer>> calls;
  for (std::size_t i = 0; i < NetworkPool::kMaxThreads + 4; ++i)
    calls.push_back(std::async(std::launch::async, [&] {
      return testing::call_command(t.app, assist::prepare_ai_chat_complete, args, 20s);
    }));
  for (int i = 0; i < 300 && inside < static_cast<int>(NetworkPool::kMaxThreads); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(inside.load(), static_cast<int>(NetworkPool::kMaxThreads));

  // The runtime still runs other work at once.
  std::promise<void> ran;
  t.runtime.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(2s), std::future_status::ready);

  // Closing ends the running transfers and drops the queued calls; every caller gets an answer.
  network_pool(t.app)->close();
  for (auto &c : calls) {
    ASSERT_EQ(c.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(c.get().ok);
  }
  EXPECT_LE(most.load(), static_cast<int>(NetworkPool::kMaxThreads));
}

}  // namespace
}  // namespace zolt

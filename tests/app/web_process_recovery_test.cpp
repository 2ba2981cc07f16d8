// A window that loses its web process is reloaded; one that loses it again within a minute asks.
#include "app/web_process_recovery.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zolt;
using namespace std::chrono_literals;

namespace {

constexpr auto R = RecoveryStep::Reload;
constexpr auto A = RecoveryStep::Ask;

struct EndsCase {
  const char *name;
  std::vector<std::chrono::milliseconds> at;  // when each end happens, from the first
  std::vector<RecoveryStep> steps;
};

const EndsCase kCases[] = {
    {"a first end reloads", {0ms}, {R}},
    {"a second end ten seconds later asks", {0ms, 10s}, {R, A}},
    {"just under a minute still asks", {0ms, 59999ms}, {R, A}},
    {"a full minute later reloads again", {0ms, 60s}, {R, R}},
    // The trader chose to reload after the question: the next quick end asks again, never a loop.
    {"every quick end after the first asks", {0ms, 5s, 20s, 30s}, {R, A, A, A}},
    // The minute runs from the last end, not the first.
    {"a quiet minute resets, then a quick end asks", {0ms, 70s, 80s}, {R, R, A}},
    {"ends a little under a minute apart keep asking", {0ms, 50s, 100s}, {R, A, A}},
};

}  // namespace

TEST(WebProcessRecovery, ReloadsOnceThenAsksWithinAMinute) {
  const auto t0 = WebProcessRecovery::Clock::time_point{} + 1000h;
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    WebProcessRecovery recovery;
    std::vector<RecoveryStep> steps;
    for (auto offset : c.at) steps.push_back(recovery.on_end(t0 + offset));
    EXPECT_EQ(steps, c.steps);
  }
}

// A thread with a stack of the size asked for, for work the default stack may not hold.
#include "platform/stack_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

TEST(StackThread, RunsTheBodyOnItsOwnThreadWithTheAskedStack) {
  // One size above and one below the usual 8 MiB default, so that ignoring the size shows.
  for (std::size_t asked : {std::size_t(1) << 20, std::size_t(16) << 20}) {
    SCOPED_TRACE(asked);
    std::size_t seen = 0;
    std::thread::id ran_on;
    ASSERT_TRUE(zolt::platform::run_with_stack(asked, [&] {
      pthread_attr_t attr;
      ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
      pthread_attr_getstacksize(&attr, &seen);
      pthread_attr_destroy(&attr);
      ran_on = std::this_thread::get_id();
    }));
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_GE(seen, asked);
    EXPECT_LT(seen, asked + (std::size_t(1) << 20));
  }
}

TEST(StackThread, ASizeTheSystemRefusesRunsNothing) {
  bool ran = false;
  // Below the smallest stack a thread may have.
  EXPECT_FALSE(zolt::platform::run_with_stack(16, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

/*
 * Runs a callable on a pthread with a chosen stack size and waits for it.
 */
#include "platform/stack_thread.h"

#include <pthread.h>

namespace zolt::platform {
namespace {

void *run_body(void *body) {
  (*static_cast<const std::function<void()> *>(body))();
  return nullptr;
}

}  // namespace

bool run_with_stack(std::size_t stack_bytes, const std::function<void()> &body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  // A size the system rejects, such as one below its minimum, ends here without a thread.
  bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                 pthread_create(&thread, &attr, run_body, const_cast<std::function<void()> *>(&body)) == 0;
  pthread_attr_destroy(&attr);
  // The thread holds only a pointer to `body`, so the caller must not return before it ends.
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace zolt::platform

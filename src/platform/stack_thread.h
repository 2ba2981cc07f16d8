// A thread with a stack of a chosen size, for work that needs more than the default.
#pragma once

#include <cstddef>
#include <functional>

namespace zolt::platform {

// Runs `body` on a new thread whose stack is `stack_bytes` and waits for it to end. False, with
// `body` not run, when such a thread cannot be created.
bool run_with_stack(std::size_t stack_bytes, const std::function<void()> &body);

}  // namespace zolt::platform

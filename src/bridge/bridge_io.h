// The threads at the child's pipes: one writer for the life of the application, one reader per
// child, and what the reader does with each line.
#pragma once

#include "bridge/bridge_state.h"

#include <string_view>

namespace zolt::bridge {

// Starts the writer thread (setup): high-queue lines first, then low; the write itself happens
// outside the bridge lock, so a child blocked on its output can still be read.
void start_stdin_writer(Bridge &bridge);

// The input of one child, claimed by a caller for one line.
struct ClaimedPipe {
  std::shared_ptr<PipeEnd> pipe;
  std::uint64_t generation = 0;
  explicit operator bool() const { return pipe != nullptr; }
};

// Under the bridge lock: on an idle bridge (nothing queued or being written) whose pipe surely has
// room for the line, claims the pipe for the caller, who then writes the line itself with
// write_claimed_line; this saves the hand-over to the writer thread. Empty: queue the line.
ClaimedPipe claim_idle_pipe_locked(BridgeInner &inner, const std::string &id, std::size_t bytes);
// `request_log`, when given, is logged with the line's own write note, after the write.
void write_claimed_line(Bridge &bridge, const ClaimedPipe &pipe, const QueuedLine &line, std::string request_log = {});

// Starts the reader of the current child unless it already runs; "Bridge stdout not available"
// when there is no child or its output was taken.
Done start_stdout_reader(Bridge &bridge);

// One line of the child's output: a push becomes the event bridge://<name>, a reply goes to its
// waiter, anything else is logged and dropped.
void handle_bridge_line(Bridge &bridge, std::string_view line);

// The output of the child with `generation` ended: its waiters fail with "Bridge 进程已退出" (an
// order written to it with the unknown-outcome clause; one whose write has not returned is left to
// the writer). Only when it is still the current child are its queued requests failed (plainly:
// the bridge never saw them) and its record dropped.
void on_child_output_ended(Bridge &bridge, std::uint64_t generation);

}  // namespace zolt::bridge

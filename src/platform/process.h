// Child processes with piped standard streams: what the terminal needs to run the trading bridge.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zolt::platform {

struct SpawnOptions {
  std::filesystem::path executable;
  std::vector<std::string> args;                 // after argv[0]
  std::map<std::string, std::string> add_env;    // added to (or replacing in) the terminal's own
  std::optional<std::filesystem::path> working_dir;
  bool pipe_stdin = true, pipe_stdout = true, pipe_stderr = true;
};

// A started child. Its pipe ends are plain file descriptors (-1 once taken or closed), close-on-exec
// in the terminal. Destroying it closes what is left open but neither kills nor reaps the child.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess &&other) noexcept;
  ChildProcess &operator=(ChildProcess &&other) noexcept;
  ChildProcess(const ChildProcess &) = delete;
  ~ChildProcess();

  int pid() const { return pid_; }
  // Hand a pipe end to its own owner (the writer, the reader thread); the child keeps no copy.
  int take_stdin() { return std::exchange(stdin_fd_, -1); }
  int take_stdout() { return std::exchange(stdout_fd_, -1); }
  int take_stderr() { return std::exchange(stderr_fd_, -1); }
  int stdin_fd() const { return stdin_fd_; }
  void close_stdin();

  // Exit status if the child has ended (reaping it), without waiting.
  std::optional<int> poll();
  // Waits up to `timeout` for the child to end; its exit code (128 + signal when killed).
  std::optional<int> wait_for(std::chrono::milliseconds timeout);
  // SIGKILL, then reap.
  void kill_and_reap();
  bool reaped() const { return reaped_; }

 private:
  friend struct SpawnAccess;
  int pid_ = -1;
  int stdin_fd_ = -1, stdout_fd_ = -1, stderr_fd_ = -1;
  bool reaped_ = false;
  std::optional<int> exit_code_;
};

// Starts the child (posix_spawn). The error text names the failing call and errno's message.
struct SpawnResult {
  std::optional<ChildProcess> child;
  std::string error;
};
SpawnResult spawn_process(const SpawnOptions &options);

// A dead child's pipe must never kill the terminal with SIGPIPE; writes then fail with EPIPE.
void ignore_sigpipe();

// Writes all of `data`, retrying on EINTR; false on any other failure (EPIPE included).
bool write_all(int fd, const char *data, std::size_t size);
// The same, counting in `written` the bytes that went out before a failure (all of them on success).
bool write_all(int fd, const char *data, std::size_t size, std::size_t &written);

// One read of at most `size` bytes, retrying on EINTR: the count, 0 at end of file, -1 on error.
long read_some(int fd, char *data, std::size_t size);

void close_fd(int fd);

}  // namespace zolt::platform

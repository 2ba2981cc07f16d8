/*
 * Starts a child with posix_spawn, with optional pipes on its standard streams, and collects its
 * exit status. spawn_process prepares environment, arguments and attributes, then gives the pid
 * and the parent's pipe ends to a ChildProcess, which owns those descriptors. Polling collects the
 * status without blocking, wait_for repeats it until a deadline, and kill_and_reap ends a child
 * that is still running. Code that writes to a child's pipe should have called ignore_sigpipe
 * first, so that a closed reader shows up as a failed write.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char **environ;

namespace zolt::platform {

struct SpawnAccess {
  static ChildProcess make(int pid, int in, int out, int err) {
    ChildProcess c;
    c.pid_ = pid;
    c.stdin_fd_ = in;
    c.stdout_fd_ = out;
    c.stderr_fd_ = err;
    return c;
  }
};

namespace {

std::string errno_text(const char *call, int err) { return std::string(call) + ": " + std::strerror(err); }

// Follows the shell's convention: exit(3) gives 3, while death by SIGKILL, signal 9, gives 128 + 9
// = 137.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

ChildProcess::ChildProcess(ChildProcess &&o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      stdin_fd_(std::exchange(o.stdin_fd_, -1)),
      stdout_fd_(std::exchange(o.stdout_fd_, -1)),
      stderr_fd_(std::exchange(o.stderr_fd_, -1)),
      reaped_(o.reaped_),
      exit_code_(o.exit_code_) {}

ChildProcess &ChildProcess::operator=(ChildProcess &&o) noexcept {
  if (this != &o) {
    close_fd(stdin_fd_);
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);
    pid_ = std::exchange(o.pid_, -1);
    stdin_fd_ = std::exchange(o.stdin_fd_, -1);
    stdout_fd_ = std::exchange(o.stdout_fd_, -1);
    stderr_fd_ = std::exchange(o.stderr_fd_, -1);
    reaped_ = o.reaped_;
    exit_code_ = o.exit_code_;
  }
  return *this;
}

// Closes the descriptors only. The child is neither killed nor reaped, so call wait_for or
// kill_and_reap first where that matters.
ChildProcess::~ChildProcess() {
  close_fd(stdin_fd_);
  close_fd(stdout_fd_);
  close_fd(stderr_fd_);
}

void ChildProcess::close_stdin() { close_fd(std::exchange(stdin_fd_, -1)); }

// The system gives out an exit status once, so it is cached for later calls. nullopt means that no
// status is available, which covers a running child and an object without one.
std::optional<int> ChildProcess::poll() {
  if (reaped_) return exit_code_;
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    exit_code_ = exit_code_of(status);
    return exit_code_;
  }
  if (r < 0 && errno == ECHILD) {  // reaped elsewhere
    reaped_ = true;
    exit_code_ = -1;
    return exit_code_;
  }
  return std::nullopt;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Polling comes before the deadline test, so a zero timeout still checks once.
    if (auto code = poll()) return code;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::kill_and_reap() {
  if (pid_ <= 0 || reaped_) return;
  // A child that has already ended keeps its real exit code. Until it is reaped its pid cannot be
  // reused, so the kill below cannot hit another process.
  if (poll()) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  exit_code_ = exit_code_of(status);
}

SpawnResult spawn_process(const SpawnOptions &options) {
  SpawnResult result;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto close_all = [&] {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close_fd(fd);
  };
  // Close-on-exec keeps these descriptors out of other children; the dup2 copies made for this
  // child do not carry the flag. Ends still at -1 are skipped by close_all.
  if ((options.pipe_stdin && ::pipe2(in, O_CLOEXEC) != 0) ||
      (options.pipe_stdout && ::pipe2(out, O_CLOEXEC) != 0) ||
      (options.pipe_stderr && ::pipe2(err, O_CLOEXEC) != 0)) {
    result.error = errno_text("pipe2", errno);
    close_all();
    return result;
  }

  // The environment: the terminal's own, with the added variables replacing same-named ones.
  std::vector<std::string> env_strings;
  for (char **e = environ; e && *e; ++e) {
    std::string entry = *e;
    // Compares whole names: "PATH=/bin" yields "PATH". An entry without '=' is taken as a name in
    // full.
    std::string name = entry.substr(0, entry.find('='));
    if (!options.add_env.count(name)) env_strings.push_back(entry);
  }
  for (const auto &[k, v] : options.add_env) env_strings.push_back(k + "=" + v);
  // Pointers are taken only once env_strings is complete, since a later push_back could move the
  // strings.
  std::vector<char *> envp;
  for (auto &s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string exe = options.executable.string();
  std::vector<std::string> arg_strings{exe};
  arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
  std::vector<char *> argv;
  for (auto &s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.pipe_stdin) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  if (options.pipe_stdout) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (options.pipe_stderr) posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::string dir;
  if (options.working_dir) {
    dir = options.working_dir->string();
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal dispositions (our SIGPIPE ignore is not inherited) and in
  // its own process group, so a terminal's Ctrl-C is not delivered to it twice.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The signal mask is inherited across exec, so without an empty one the child would keep
  // whatever this thread blocks.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  // The values set above take effect only through these flags; process group 0 means a new group
  // numbered by the child's pid.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawn returns its error number instead of setting errno, so rc is what gets
    // translated.
    result.error = errno_text("posix_spawn", rc);
    close_all();
    return result;
  }
  // The parent must drop the child's ends: while it held out[1] or err[1] itself, reading the
  // other end would never reach end of file.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  result.child = SpawnAccess::make(pid, in[1], out[0], err[0]);
  return result;
}

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

bool write_all(int fd, const char *data, std::size_t size) {
  std::size_t written = 0;
  return write_all(fd, data, size, written);
}

bool write_all(int fd, const char *data, std::size_t size, std::size_t &written) {
  written = 0;
  while (written < size) {
    ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    // On failure `written` still tells how many bytes were accepted before it.
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Returns 0 at end of file and -1 on error; a positive count may be less than `size`.
long read_some(int fd, char *data, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

}  // namespace zolt::platform

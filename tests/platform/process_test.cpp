// Child processes as the bridge needs them: pipes, added environment, working folder, exit codes,
// and a dead child's pipe that cannot kill the terminal.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

using namespace zolt::platform;

namespace {

// Blocks until every write end of the pipe is closed. A read error ends the loop like end of file,
// returning what came so far.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}

}  // namespace

TEST(Process, RunsWithPipesAddedEnvironmentAndItsOwnFolder) {
  auto dir = std::filesystem::temp_directory_path();
  SpawnOptions o;
  o.executable = "/bin/sh";
  o.args = {"-c", "read line; echo \"$line|$ZOLT_PROBE|$(pwd)\"; echo err >&2; exit 3"};
  o.add_env = {{"ZOLT_PROBE", "root folder"}};
  o.working_dir = dir;
  auto r = spawn_process(o);
  ASSERT_TRUE(r.child) << r.error;
  ASSERT_TRUE(write_all(r.child->stdin_fd(), "hello\n", 6));
  r.child->close_stdin();
  // The test closes both taken descriptors itself, below.
  int out = r.child->take_stdout(), err = r.child->take_stderr();
  // Draining stdout before stderr works because the child writes just four bytes to stderr. One
  // that filled that pipe would block with stdout still open, and neither side would move on.
  EXPECT_EQ(read_all(out), "hello|root folder|" + dir.string() + "\n");
  EXPECT_EQ(read_all(err), "err\n");
  close_fd(out);
  close_fd(err);
  EXPECT_EQ(r.child->wait_for(std::chrono::seconds(5)), 3);
}

TEST(Process, AMissingExecutableIsAnErrorNotAChild) {
  SpawnOptions o;
  o.executable = "/nonexistent/bridge";
  auto r = spawn_process(o);
  EXPECT_FALSE(r.child);
  EXPECT_NE(r.error.find("posix_spawn"), std::string::npos);
}

TEST(Process, WritingToADeadChildFailsInsteadOfKillingUs) {
  // Otherwise SIGPIPE would end the test process at the write below.
  ignore_sigpipe();
  SpawnOptions o;
  o.executable = "/bin/true";
  auto r = spawn_process(o);
  ASSERT_TRUE(r.child);
  // Waiting first makes sure the child's read end is closed before the write.
  EXPECT_EQ(r.child->wait_for(std::chrono::seconds(5)), 0);
  // 1 MiB exceeds the usual 64 KiB pipe buffer, so buffering alone could not make the write
  // succeed.
  std::string big(1 << 20, 'x');
  EXPECT_FALSE(write_all(r.child->stdin_fd(), big.data(), big.size()));
}

TEST(Process, KillAndReapEndsAHungChild) {
  SpawnOptions o;
  o.executable = "/bin/sleep";
  o.args = {"60"};
  auto r = spawn_process(o);
  ASSERT_TRUE(r.child);
  // No exit code yet, as the child sleeps for a minute.
  EXPECT_FALSE(r.child->poll());
  r.child->kill_and_reap();
  EXPECT_TRUE(r.child->reaped());
  // The code stays available after reaping: 128 plus SIGKILL's number 9 gives 137, as shells
  // report it.
  EXPECT_EQ(r.child->poll(), 128 + 9);
}

#include "bridge/bridge_launch.h"

#include "app/panic.h"
#include "app/trace.h"
#include "bridge/bridge_io.h"
#include "bridge/bridge_log.h"
#include "bridge/bridge_request.h"
#include "bridge/pipe_lines.h"
#include "bridge/secret_redactor.h"
#include "platform/file_time.h"

#include <thread>

namespace zolt::bridge {
namespace {

namespace fs = std::filesystem;

// Stale: a child of an older file that can be replaced now; Replaced: it was just shut down.
enum class ChildCheck { Keep, Absent, Exited, Stale, Replaced, Deferred, Closing };

std::optional<LaunchStamp> read_stamp(const fs::path &exe) {
  auto t = platform::file_last_write(exe);
  if (!t) return std::nullopt;
  return LaunchStamp{static_cast<std::uint32_t>(*t & 0xffffffffu), static_cast<std::uint32_t>(*t >> 32)};
}

// With `replace`, a child of an older file is shut down here, under the same lock as the look at
// the orders in flight, so no order can reach it in between. `first_deferral` tells when a
// deferral starts, for its one log line; `reader_running` whether a kept child's output is read.
ChildCheck check_child(Bridge &bridge, const std::optional<LaunchStamp> &stamp, bool replace, bool &first_deferral,
                       bool &reader_running) {
  std::lock_guard lock(bridge.mu);
  auto &inner = bridge.inner;
  if (inner.closing) return ChildCheck::Closing;
  if (!inner.child) return ChildCheck::Absent;
  if (inner.child->process.poll()) return ChildCheck::Exited;
  reader_running = inner.child->reader_started;
  // Kept when the file is the one that was started (both stamps equal, or neither readable).
  if (inner.launch_stamp == stamp) return ChildCheck::Keep;
  // Ending the child under an order would leave its outcome unknown; the new file can wait for the
  // first request after the order is settled.
  if (order_in_flight_locked(inner)) {
    first_deferral = !inner.relaunch_deferred;
    inner.relaunch_deferred = true;
    return ChildCheck::Deferred;
  }
  if (!replace) return ChildCheck::Stale;
  shutdown_locked(inner, false, "Bridge 已关闭");
  return ChildCheck::Replaced;
}

}  // namespace

void bridge_stderr_echo(int fd) {
  PipeLines lines(fd);
  std::string_view line;
  while (lines.next(line)) write_stderr_line("[ZOLTcore] " + escape_for_line(redact_secrets(line)));
  // The last words of a child that died mid-line are worth seeing too.
  if (auto rest = lines.unterminated(); !rest.empty())
    write_stderr_line("[ZOLTcore] " + escape_for_line(redact_secrets(rest)));
}

Done ensure_bridge_running(Bridge &bridge, AppHost &host) {
  bridge.store_host_once(host);
  const fs::path exe = bridge.paths().find_bridge_exe(host);
  // One look at the file per request: a readable stamp means it exists.
  const auto stamp = read_stamp(exe);
  std::error_code ec;
  if (!stamp && !fs::exists(exe, ec))
    return Failure{"ZOLTcore.exe not found: " + exe.string() + ". Run npm run build:bridge first."};

  // The common case, a running child of the same file, takes no launch lock.
  bool first_deferral = false;
  auto note_deferral = [&] {
    if (first_deferral)
      bridge_log("ZOLTcore 可执行文件已更新，但订单操作进行中 —— 暂缓重启（订单结束后的下一次请求再重启） exe=" +
                 exe.string());
  };
  bool reader_running = false;
  ChildCheck check = check_child(bridge, stamp, false, first_deferral, reader_running);
  note_deferral();
  if (check == ChildCheck::Keep && reader_running) return {};
  if (check == ChildCheck::Keep || check == ChildCheck::Deferred) return start_stdout_reader(bridge);
  if (check == ChildCheck::Closing) return Failure{"Bridge 正在关闭"};

  // One launch at a time; whoever waited here looks again, since the child may now exist.
  std::lock_guard launch(bridge.launch_mutex());
  check = check_child(bridge, stamp, true, first_deferral, reader_running);
  note_deferral();
  switch (check) {
    case ChildCheck::Keep:
    case ChildCheck::Deferred: return start_stdout_reader(bridge);
    case ChildCheck::Closing: return Failure{"Bridge 正在关闭"};
    case ChildCheck::Replaced:
      bridge_log("ZOLTcore 可执行文件已更新，重启子进程 exe=" + exe.string());
      break;
    case ChildCheck::Stale:  // not given back when replacing
    case ChildCheck::Absent:
    case ChildCheck::Exited: break;  // an exited record is replaced below; its reader fails its own waiters
  }

  const fs::path root = bridge.paths().resolve_root_dir(host);
  platform::SpawnOptions options;
  options.executable = exe;
  options.working_dir = exe.has_parent_path() ? exe.parent_path() : root;
  options.add_env["PAIRS_TRADING_ROOT"] = root.string();
  platform::SpawnResult spawned = platform::spawn_process(options);
  if (!spawned.child) return Failure{"Failed to start ZOLTcore: " + spawned.error};
  platform::ChildProcess child = std::move(*spawned.child);

  if (int err = child.take_stderr(); err >= 0)
    std::thread([err] { run_guarded("bridge-stderr-echo", [err] { bridge_stderr_echo(err); }); }).detach();

  const int pid = child.pid();
  {
    std::lock_guard lock(bridge.mu);
    auto &inner = bridge.inner;
    if (inner.closing) {
      // The exit shutdown ran while this child started: it must not outlive the terminal.
      child.kill_and_reap();
      return Failure{"Bridge 正在关闭"};
    }
    if (inner.child) inner.child->process.poll();
    BridgeChild record;
    record.stdin_pipe = std::make_shared<PipeEnd>(child.take_stdin());
    record.process = std::move(child);
    record.generation = ++inner.last_generation;
    inner.child = std::move(record);
    inner.launch_stamp = stamp;
    inner.relaunch_deferred = false;
    inner.verified_session.reset();
  }
  bridge_log("ZOLTcore 已启动 pid=" + std::to_string(pid) + " exe=" + exe.string());
  return start_stdout_reader(bridge);
}

}  // namespace zolt::bridge

#include "bridge/bridge_io.h"

#include "app/panic.h"
#include "bridge/bridge_log.h"
#include "bridge/pipe_lines.h"
#include "bridge/secret_redactor.h"

#include <cerrno>
#include <system_error>

namespace zolt::bridge {
namespace {

constexpr std::size_t kBatchLines = 64;
// A Linux pipe holds at least one page: a write that fits in what is surely free never blocks.
constexpr std::size_t kSurelyFreePipeBytes = 4096;
constexpr std::string_view kChildExited = "Bridge 进程已退出";

struct Batch {
  std::vector<QueuedLine> lines;
  std::shared_ptr<PipeEnd> pipe;
};

// Under the bridge lock: the next lines in send order, marked as handed to the current child.
Batch take_batch(BridgeInner &inner) {
  Batch batch;
  const std::uint64_t generation = inner.child && inner.child->stdin_pipe ? inner.child->generation : 0;
  if (generation) batch.pipe = inner.child->stdin_pipe;
  for (auto *queue : {&inner.high_queue, &inner.low_queue}) {
    while (!queue->empty() && batch.lines.size() < kBatchLines) {
      QueuedLine line = std::move(queue->front());
      queue->pop_front();
      auto it = inner.pending.find(line.id);
      if (it == inner.pending.end()) continue;  // its caller is gone; never write it
      it->second.written_to = generation;
      it->second.line_bytes = line.line.size();
      if (generation) inner.child->unanswered_bytes += line.line.size();
      batch.lines.push_back(std::move(line));
    }
  }
  if (!batch.lines.empty()) inner.writing = true;
  return batch;
}

// The failure of a write: each line's waiter hears it.
void fail_written(Bridge &bridge, const std::vector<QueuedLine> &lines, const std::string &failure) {
  for (const auto &l : lines) {
    bridge_log("stdin 写入失败 id=" + l.id + " err=" + failure);
    std::lock_guard lock(bridge.mu);
    auto it = bridge.inner.pending.find(l.id);
    if (it == bridge.inner.pending.end()) continue;
    it->second.reply.set_value(Failure{failure});
    bridge.inner.pending.erase(it);
  }
}

// The failure text of a write, or empty when every byte went out.
std::string write_batch(const Batch &batch) {
  if (!batch.pipe) return "Bridge stdin 不可用";
  bool ok;
  if (batch.lines.size() == 1) {
    ok = platform::write_all(batch.pipe->fd(), batch.lines[0].line.data(), batch.lines[0].line.size());
  } else {
    std::string joined;
    for (const auto &l : batch.lines) joined += l.line;
    ok = platform::write_all(batch.pipe->fd(), joined.data(), joined.size());
  }
  if (ok) return {};
  const int err = errno;
  // A broken pipe means the child's end is gone: nothing of the line reached the bridge, and the
  // waiter hears what every other waiter of that child hears.
  if (err == EPIPE) return std::string(kChildExited);
  return std::error_code(err, std::generic_category()).message();
}

void writer_loop(Bridge &bridge) {
  while (true) {
    Batch batch;
    {
      std::lock_guard lock(bridge.mu);
      // While a caller writes its own line, the queues wait; that caller wakes us when it is done.
      if (!bridge.inner.writing) batch = take_batch(bridge.inner);
    }
    if (batch.lines.empty()) {
      if (!bridge.writer_wake.receive()) return;
      continue;
    }
    const std::string failure = write_batch(batch);
    {
      std::lock_guard lock(bridge.mu);
      bridge.inner.writing = false;
    }
    if (failure.empty()) {
      for (const auto &l : batch.lines) bridge_log("stdin >>> id=" + l.id);
    } else {
      fail_written(bridge, batch.lines, failure);
    }
  }
}

std::string_view trim(std::string_view s) {
  const char *ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

void relay_push(Bridge &bridge, json &object, const std::string &type) {
  const std::string event = "bridge://" + type.substr(5);
  AppHost *host = bridge.host();
  if (!host) {
    bridge_log("push 早于应用句柄到达，已丢弃 type=" + type);
    return;
  }
  object.erase("type");
  // The host queues the event for the window thread and returns; the reader never waits on it.
  try {
    host->emit(event, object);
  } catch (const std::exception &e) {
    bridge_log("push emit " + event + " 失败: " + e.what());
  }
}

void route_reply(Bridge &bridge, json &object) {
  auto id_it = object.find("id");
  if (id_it == object.end() || !id_it->is_string()) {
    bridge_log("stdout 响应缺少 id，已忽略");
    return;
  }
  const std::string id = id_it->get<std::string>();
  const auto ok_it = object.find("ok");
  const bool refused = ok_it != object.end() && ok_it->is_boolean() && !ok_it->get<bool>();
  const std::string ok_text = ok_it == object.end() ? "-" : ok_it->dump();
  std::string log_line;
  {
    std::lock_guard lock(bridge.mu);
    auto it = bridge.inner.pending.find(id);
    if (it != bridge.inner.pending.end()) {
      auto &child = bridge.inner.child;
      if (child && it->second.written_to == child->generation)
        child->unanswered_bytes -= std::min(child->unanswered_bytes, it->second.line_bytes);
      if (refused) {
        auto err = object.find("error");
        std::string text = err != object.end() && err->is_string() ? redact_secrets(err->get<std::string>()) : "Bridge error";
        log_line = "<<< id=" + id + " ERR " + text;
        it->second.reply.set_value(Failure{std::move(text)});
      } else {
        log_line = "<<< id=" + id + " OK";
        it->second.reply.set_value(std::move(object));
      }
      bridge.inner.pending.erase(it);
    } else {
      auto &late = bridge.inner.late_orders;
      auto late_it = std::find_if(late.begin(), late.end(), [&](const auto &e) { return e.first == id; });
      if (late_it != late.end()) {
        // The caller was told the outcome is unknown; this is the outcome.
        log_line = "订单超时后的迟到响应 id=" + id + " type=" + late_it->second + " ok=" + ok_text +
                   " reply=" + redact_secrets(dump_json(object));
        late.erase(late_it);
      } else {
        log_line = "stdout 孤儿响应 id=" + id + " ok=" + ok_text + "（无 matching pending）";
      }
    }
  }
  bridge_log(log_line);
}

void reader_loop(Bridge &bridge, int fd, std::uint64_t generation) {
  {
    PipeLines lines(fd);
    std::string line;
    while (lines.next(line)) handle_bridge_line(bridge, line);
  }
  on_child_output_ended(bridge, generation);
}

}  // namespace

std::shared_ptr<PipeEnd> claim_idle_pipe_locked(BridgeInner &inner, const std::string &id, std::size_t bytes) {
  if (inner.writing || !inner.high_queue.empty() || !inner.low_queue.empty()) return nullptr;
  if (!inner.child || !inner.child->stdin_pipe) return nullptr;
  BridgeChild &child = *inner.child;
  if (child.unanswered_bytes + bytes > kSurelyFreePipeBytes) return nullptr;
  auto it = inner.pending.find(id);
  if (it == inner.pending.end()) return nullptr;
  it->second.written_to = child.generation;
  it->second.line_bytes = bytes;
  child.unanswered_bytes += bytes;
  inner.writing = true;
  return child.stdin_pipe;
}

void write_claimed_line(Bridge &bridge, const std::shared_ptr<PipeEnd> &pipe, const QueuedLine &line) {
  Batch batch;
  batch.pipe = pipe;
  batch.lines.push_back(line);
  const std::string failure = write_batch(batch);
  bool more;
  {
    std::lock_guard lock(bridge.mu);
    bridge.inner.writing = false;
    more = !bridge.inner.high_queue.empty() || !bridge.inner.low_queue.empty();
  }
  if (more) bridge.writer_wake.send();
  if (failure.empty()) bridge_log("stdin >>> id=" + line.id);
  else fail_written(bridge, batch.lines, failure);
}

void start_stdin_writer(Bridge &bridge) {
  bridge.start_writer([&bridge] { run_guarded("bridge-stdin-writer", [&] { writer_loop(bridge); }); });
}

Done start_stdout_reader(Bridge &bridge) {
  int fd = -1;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(bridge.mu);
    auto &child = bridge.inner.child;
    if (!child) return Failure{"Bridge stdout not available"};
    if (child->reader_started) return std::nullopt;
    fd = child->process.take_stdout();
    if (fd < 0) return Failure{"Bridge stdout not available"};
    child->reader_started = true;
    generation = child->generation;
  }
  bridge.start_reader([&bridge, fd, generation] {
    run_guarded("bridge-stdout-reader", [&] { reader_loop(bridge, fd, generation); });
  });
  return std::nullopt;
}

void handle_bridge_line(Bridge &bridge, std::string_view raw) {
  const std::string_view line = trim(raw);
  if (line.empty()) return;
  if (line.front() != '{') {
    // Masked before the cut: a password straddling the cut would otherwise leave its first part.
    bridge_log("stdout 非 JSON 行已忽略: " + first_chars(redact_secrets(line), 120));
    return;
  }
  json object;
  try {
    object = json::parse(line);
  } catch (const json::exception &e) {
    bridge_log("stdout JSON 解析失败: " + redact_secrets(e.what()));
    return;
  }
  auto type = object.find("type");
  if (type != object.end() && type->is_string()) {
    const std::string t = type->get<std::string>();
    if (t.size() > 5 && t.rfind("push_", 0) == 0) return relay_push(bridge, object, t);
  }
  route_reply(bridge, object);
}

void on_child_output_ended(Bridge &bridge, std::uint64_t generation) {
  std::lock_guard lock(bridge.mu);
  auto &inner = bridge.inner;
  const bool current = inner.child && inner.child->generation == generation;
  for (auto it = inner.pending.begin(); it != inner.pending.end();) {
    // Lines still queued belong to whichever child is current; a replaced child's end leaves them be.
    const bool its_own = it->second.written_to == generation || (current && it->second.written_to == 0);
    if (its_own) {
      it->second.reply.set_value(Failure{std::string(kChildExited)});
      it = inner.pending.erase(it);
    } else {
      ++it;
    }
  }
  if (!current) return;
  inner.high_queue.clear();
  inner.low_queue.clear();
  inner.child->process.kill_and_reap();  // already ended; this only reaps it
  inner.child.reset();
  inner.verified_session.reset();
}

}  // namespace zolt::bridge

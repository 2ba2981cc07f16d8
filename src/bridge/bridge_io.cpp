#include "bridge/bridge_io.h"

#include "app/panic.h"
#include "app/unicode_text.h"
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
  std::uint64_t generation = 0;  // the child the lines were handed to; 0 when there is none
};

// Under the bridge lock: marks a pending line as handed to the child `generation`.
void hand_over_locked(BridgeInner &inner, PendingRequest &pending, std::uint64_t generation, std::size_t bytes) {
  pending.written_to = generation;
  pending.line_bytes = bytes;
  pending.in_write = generation != 0;
  if (generation) inner.child->unanswered_bytes += bytes;
}

// Under the bridge lock: the next lines in send order, marked as handed to the current child.
Batch take_batch(BridgeInner &inner) {
  Batch batch;
  batch.generation = inner.child && inner.child->stdin_pipe ? inner.child->generation : 0;
  if (batch.generation) batch.pipe = inner.child->stdin_pipe;
  for (auto *queue : {&inner.high_queue, &inner.low_queue}) {
    while (!queue->empty() && batch.lines.size() < kBatchLines) {
      QueuedLine line = std::move(queue->front());
      queue->pop_front();
      auto it = inner.pending.find(line.id);
      if (it == inner.pending.end()) continue;  // its caller is gone; never write it
      hand_over_locked(inner, it->second, batch.generation, line.line.size());
      batch.lines.push_back(std::move(line));
    }
  }
  if (!batch.lines.empty()) inner.writing = true;
  return batch;
}

struct WriteResult {
  std::size_t written = 0;  // bytes that went out
  std::string failure;      // empty when all of them did
};

WriteResult write_batch(const Batch &batch) {
  WriteResult out;
  if (!batch.pipe) {
    out.failure = "Bridge stdin 不可用";
    return out;
  }
  bool ok;
  if (batch.lines.size() == 1) {
    ok = platform::write_all(batch.pipe->fd(), batch.lines[0].line.data(), batch.lines[0].line.size(), out.written);
  } else {
    std::string joined;
    for (const auto &l : batch.lines) joined += l.line;
    ok = platform::write_all(batch.pipe->fd(), joined.data(), joined.size(), out.written);
  }
  if (ok) return out;
  const int err = errno;
  // A broken pipe means the child's end is gone: a line that did not go out whole never reached
  // the bridge, and its waiter hears what every other waiter of that child hears.
  out.failure = err == EPIPE ? std::string(kChildExited) : std::error_code(err, std::generic_category()).message();
  return out;
}

// After a write returned. A line that went out whole is the child's now: it waits for its reply,
// or, when that child has already ended, hears that the order's outcome is unknown. A line that
// did not go out whole hears why. Clears the writing mark; true when lines wait in the queues.
bool settle_write(Bridge &bridge, const Batch &batch, const WriteResult &result,
                  std::vector<std::string> log_lines = {}) {
  bool queued;
  {
    std::lock_guard lock(bridge.mu);
    auto &inner = bridge.inner;
    inner.writing = false;
    const bool child_current = batch.generation && inner.child && inner.child->generation == batch.generation;
    std::size_t end = 0;
    for (const auto &l : batch.lines) {
      end += l.line.size();
      const bool whole = end <= result.written;
      log_lines.push_back(whole ? "stdin >>> id=" + l.id : "stdin 写入失败 id=" + l.id + " err=" + result.failure);
      auto it = inner.pending.find(l.id);
      if (it == inner.pending.end()) continue;
      PendingRequest &p = it->second;
      p.in_write = false;
      if (whole && child_current) continue;
      if (!whole && child_current) inner.child->unanswered_bytes -= std::min(inner.child->unanswered_bytes, p.line_bytes);
      p.reply.set_value(Failure{whole ? lost_request_text(kChildExited, p.type, true) : result.failure});
      inner.pending.erase(it);
    }
    queued = !inner.high_queue.empty() || !inner.low_queue.empty();
  }
  bridge_log_lines(log_lines);
  return queued;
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
    settle_write(bridge, batch, write_batch(batch));
  }
}

// The host queues the event for the window thread and returns; the reader never waits on it.
void emit_event(Bridge &bridge, const std::string &event, const json &payload) {
  AppHost *host = bridge.host();
  if (!host) {
    bridge_log("事件早于应用句柄产生，已丢弃 event=" + event);
    return;
  }
  try {
    host->emit(event, payload);
  } catch (const std::exception &e) {
    bridge_log("push emit " + event + " 失败: " + e.what());
  }
}

void relay_push(Bridge &bridge, json &object, const std::string &type) {
  if (!bridge.host()) {
    bridge_log("push 早于应用句柄到达，已丢弃 type=" + type);
    return;
  }
  object.erase("type");
  emit_event(bridge, "bridge://" + type.substr(5), object);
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
  auto ok_text = [&] { return ok_it == object.end() ? std::string("-") : ok_it->dump(); };
  // Taken out under the lock, answered after it: the waiter wakes without the lock held, and one
  // that reaches its deadline meanwhile finds its entry gone and takes the answer on its way.
  std::unordered_map<std::string, PendingRequest>::node_type taken;
  std::optional<LateOrder> late;
  {
    std::lock_guard lock(bridge.mu);
    auto it = bridge.inner.pending.find(id);
    if (it != bridge.inner.pending.end()) {
      auto &child = bridge.inner.child;
      if (child && it->second.written_to == child->generation)
        child->unanswered_bytes -= std::min(child->unanswered_bytes, it->second.line_bytes);
      taken = bridge.inner.pending.extract(it);
    } else {
      late = bridge.inner.late_orders.take(id);
    }
  }
  if (taken) {
    // The waiter first, the log line after: the line is off the reply's critical path.
    if (refused) {
      auto err = object.find("error");
      std::string text = err != object.end() && err->is_string() ? redact_secrets(err->get<std::string>()) : "Bridge error";
      std::string log_line = "<<< id=" + id + " ERR " + text;
      taken.mapped().reply.set_value(Failure{std::move(text)});
      bridge_log(log_line);
    } else {
      taken.mapped().reply.set_value(std::move(object));
      bridge_log("<<< id=" + id + " OK");
    }
    return;
  }
  if (!late) {
    bridge_log("stdout 孤儿响应 id=" + id + " ok=" + ok_text() + "（无 matching pending）");
    return;
  }
  // The caller was told the outcome is unknown; this is the outcome, and the interface hears it so
  // that it can end its hold on the order and look at the positions again.
  bridge_log("订单超时后的迟到响应 id=" + id + " type=" + late->type + " ok=" + ok_text() +
             " reply=" + redact_secrets(dump_json(object)));
  emit_event(bridge, std::string(kOrderLateEvent), late_order_payload(*late, object));
}

void reader_loop(Bridge &bridge, int fd, std::uint64_t generation) {
  {
    PipeLines lines(fd);
    std::string_view line;
    while (lines.next(line)) handle_bridge_line(bridge, line);
    // A child that ends inside a write leaves the start of a line: it is no reply and no push, and
    // its bytes may hold anything, so only their number is told.
    if (auto rest = lines.unterminated(); !rest.empty())
      bridge_log("stdout 结束于未写完的行，已丢弃（" + std::to_string(rest.size()) + " 字节）");
  }
  on_child_output_ended(bridge, generation);
}

}  // namespace

ClaimedPipe claim_idle_pipe_locked(BridgeInner &inner, const std::string &id, std::size_t bytes) {
  if (inner.writing || !inner.high_queue.empty() || !inner.low_queue.empty()) return {};
  if (!inner.child || !inner.child->stdin_pipe) return {};
  BridgeChild &child = *inner.child;
  if (child.unanswered_bytes + bytes > kSurelyFreePipeBytes) return {};
  auto it = inner.pending.find(id);
  if (it == inner.pending.end()) return {};
  hand_over_locked(inner, it->second, child.generation, bytes);
  inner.writing = true;
  return {child.stdin_pipe, child.generation};
}

void write_claimed_line(Bridge &bridge, const ClaimedPipe &claimed, const QueuedLine &line, std::string request_log) {
  Batch batch;
  batch.pipe = claimed.pipe;
  batch.generation = claimed.generation;
  batch.lines.push_back(line);
  const WriteResult written = write_batch(batch);
  std::vector<std::string> log_lines;
  if (!request_log.empty()) log_lines.push_back(std::move(request_log));
  // Lines queued meanwhile wait for the writer, which stayed out while this line was written.
  if (settle_write(bridge, batch, written, std::move(log_lines))) bridge.writer_wake.send();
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
    if (child->reader_started) return {};
    fd = child->process.take_stdout();
    if (fd < 0) return Failure{"Bridge stdout not available"};
    child->reader_started = true;
    generation = child->generation;
  }
  bridge.start_reader([&bridge, fd, generation] {
    run_guarded("bridge-stdout-reader", [&] { reader_loop(bridge, fd, generation); });
  });
  return {};
}

void handle_bridge_line(Bridge &bridge, std::string_view raw) {
  const std::string_view line = text::trim_view(raw);
  if (line.empty()) return;
  if (line.front() != '{') {
    // Masked before the cut: a password straddling the cut would otherwise leave its first part.
    bridge_log("stdout 非 JSON 行已忽略: " + text::first_chars(redact_secrets(line), 120));
    return;
  }
  json object;
  try {
    object = parse_json(line);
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
    PendingRequest &p = it->second;
    // Lines still queued belong to whichever child is current; a replaced child's end leaves them be.
    const bool written = p.written_to == generation;
    const bool its_own = (written && !p.in_write) || (current && p.written_to == 0);
    if (its_own) {
      p.reply.set_value(Failure{lost_request_text(kChildExited, p.type, written)});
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

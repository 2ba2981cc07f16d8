/*
 * Carries each request line from parsing to its reply. The reading thread finds the id and type,
 * counts the request and looks for a fault; then the operation's lane decides whether it runs on
 * that thread, on an account's serial lane or on a pool. Execution meets again in one method,
 * which hands the outcome on to be written, and replies from all threads go out through the one
 * writer. Queued jobs copy the request, id and type but keep the operation and fault by address,
 * so those two must outlive them.
 */
#include "bridge.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "json_text.h"
#include "log.h"
#include "raw_member.h"
#include "request_fields.h"

namespace zolt::sim {

namespace {

constexpr std::size_t kBigReplyBytes = (2u << 20) + 4096;

// Lines a broken bridge might print; none of them is a protocol line.
const char *const kGarbage[] = {
    "ZoltSim: this line is not JSON",
    "{not json at all",
    "[\"an\",\"array\",\"is\",\"not\",\"a\",\"reply\"]",
    "{\"ok\":true,\"data\":{\"note\":\"reply without id\"}}",
    "{\"type\":\"push_\",\"note\":\"push without a name\"}",
    "   ",
};

// Invalid UTF-8 is replaced instead of throwing, and the output stays on one line, as the line
// protocol needs.
std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Sleeps `ms`, waking early when the request is cancelled.
void wait_for(int64_t ms, const CancelFlag &cancel) {
  // Sleeping in slices of at most 10 ms bounds how late a cancel is noticed. A wait of 25 ms takes
  // three slices and so ends near 30.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until && !is_cancelled(cancel))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(10, ms)));
}

// A refused accounts file does not stop the bridge: the brokerage is built with no accounts and is
// given the error text.
std::unique_ptr<Brokerage> make_brokerage(const Settings &settings, Market &market) {
  AccountsFile file = load_accounts(settings.accounts_file);
  if (!file.error.empty()) log_line("accounts: " + file.error);
  else log_line("accounts: " + std::to_string(file.accounts.size()) + " from " + settings.accounts_file.string());
  return std::make_unique<Brokerage>(std::move(file.accounts), file.error, market, settings.seed, settings.root,
                                     settings.connect_delay_ms);
}

}  // namespace

// Members are built in the order the header declares them, so the market exists before the
// brokerage that refers to it, and the writer before the pusher. The pools and lanes come after
// `services_`, so its queue_stats callback must not be called until construction is over.
Bridge::Bridge(const Settings &settings)
    : settings_(settings),
      faults_(parse_faults(settings.faults)),
      live_faults_(settings.faults_file),
      market_(settings.seed, settings.start_utc, settings.speed, settings.hour_cache_hours, settings.spread_points),
      brokerage_(make_brokerage(settings, market_)),
      writer_(STDOUT_FILENO, [] { ::_exit(0); }),  // the terminal is gone: nothing left to answer
      trace_(settings.trace_file),
      pusher_(market_, *brokerage_, subscriptions_, writer_, settings.push_interval_ms),
      services_{market_, *brokerage_, subscriptions_, pusher_, heavy_, [this] { return queue_stats(); },
                market_.clock().utc_ms()} {}

void Bridge::start() {
  writer_.start();
  pusher_.start();
  for (const auto &p : settings_.problems) log_line("ignored setting " + p);
  for (const auto &r : faults_.rejected) log_line("ignored fault item \"" + r + "\"");
  if (faults_.stderr_flood_lines > 0) {
    int64_t lines = faults_.stderr_flood_lines;
    // Written straight to stderr on a thread of its own: filling the pipe is the point.
    std::thread([lines] {
      for (int64_t i = 1; i <= lines; ++i) {
        std::string line = "[sim] stderr flood line " + std::to_string(i) + " of " + std::to_string(lines) +
                           " .................................................................\n";
        // Blocks once the pipe is full and nobody reads it, which holds up only this thread; a
        // failed write ends the flood.
        if (::write(STDERR_FILENO, line.data(), line.size()) <= 0) return;
      }
    }).detach();
  }
}

json Bridge::queue_stats() {
  // `dataLaneDepth` counts heavy jobs both waiting and running, whereas the two priority depths
  // count only waiting ones.
  return json{{"highPriorityDepth", lanes_.queued()},
              {"normalPriorityDepth", light_pool_.queued()},
              {"dataLaneDepth", heavy_pool_.queued() + heavy_pool_.running()},
              {"heavyCancelActive", heavy_.cancelling()},
              {"pushesDropped", writer_.dropped_pushes()},
              {"hourCacheHours", market_.bars().hour_cache().hours()},
              {"hourCacheLimit", market_.bars().hour_cache().limit_hours()},
              {"hourCacheEvicted", market_.bars().hour_cache().evicted_hours()}};
}

void Bridge::exit_now(int code) {
  // Whatever blocks below (a reader that stopped reading), the process is gone within a second.
  std::thread([code] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ::_exit(code);
  }).detach();
  // The two limits add up to 500 ms, so the 800 ms timer above is only the last resort. Both ways
  // out use _exit, so no destructors run.
  writer_.drain(std::chrono::milliseconds(300));
  flush_log(std::chrono::milliseconds(200));
  ::_exit(code);
}

std::string Bridge::lane_key(const json &request) {
  // One lane per account, whatever session id names it; requests of unknown sessions share one
  // lane, where they are refused at once.
  if (auto s = brokerage_->session(operation_account_id(request))) return s->account->config().account_id();
  return "";
}

void Bridge::handle_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty()) return;
  json request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    log_line("ignored a request line that is not a JSON object (" + std::to_string(line.size()) + " bytes)");
    trace_.invalid_line(line.size(), "not a JSON object");
    return;
  }
  auto id_it = request.find("id");
  if (id_it == request.end() || id_it->is_null()) {
    log_line("ignored a request without id");
    trace_.invalid_line(line.size(), "no id");
    return;
  }
  // Echoed as the sender wrote it: the parsed value would round big numbers and rewrite strings.
  std::optional<std::string_view> raw_id = raw_member(line, "id");
  std::string id = raw_id ? std::string(*raw_id) : dump(*id_it);
  std::string type = request.contains("type") && request["type"].is_string() ? request["type"].get<std::string>() : "";
  // Counted from 1 for each type, unknown and empty ones included, and before the fault plan is
  // asked, since the plan is matched by this number.
  int64_t nth = ++counts_[type];
  // A fault armed in mid-run goes before the plan given at start.
  const FaultRule *fault = live_faults_.match(type);
  if (!fault) fault = faults_.match(type, nth);
  trace_.request(request, id, type, nth, market_.wall_ms(), fault ? fault_action_name(fault->action) : "");
  if (verbose()) log_line("<<< " + type + " id=" + id + " n=" + std::to_string(nth));

  if (fault) {
    switch (fault->action) {
      case FaultAction::Exit:
        log_line("fault: exit " + std::to_string(fault->exit_code) + " on " + type + " #" + std::to_string(nth));
        exit_now(fault->exit_code);
      case FaultAction::Hang:
        log_line("fault: hang on " + type + " #" + std::to_string(nth));
        // Hang drops the request before it is carried out, unlike NoReply, which runs the
        // operation and only withholds the answer.
        return;
      case FaultAction::Error:
        reply(id, type, Outcome::failure(fault->text));
        return;
      case FaultAction::Delay:
      case FaultAction::NoReply:
        break;
    }
  }
  if (type.empty()) {
    reply(id, type, Outcome::failure("request has no type"));
    return;
  }
  const Operation *op = find_operation(type);
  if (!op) {
    reply(id, type, Outcome::failure("unknown command: " + type));
    return;
  }
  post(request, id, type, *op, fault);
}

void Bridge::drop_overlong_line(std::size_t bytes, std::size_t limit) {
  log_line("dropped a request line of " + std::to_string(bytes) + " bytes (longer than " + std::to_string(limit) +
           ")");
  trace_.invalid_line(bytes, "line longer than " + std::to_string(limit) + " bytes");
}

void Bridge::post(const json &request, const std::string &id, const std::string &type, const Operation &op,
                  const FaultRule *fault) {
  if (op.lane == Lane::Fast) {
    if (fault && fault->action == FaultAction::Delay) {
      // Sleeping here would stop the reading of further lines, so a delayed fast request is handed
      // to the runner instead.
      delayed_.after(fault->delay_ms,
                     [this, request, id, type, &op, fault] { execute(request, id, type, op, fault, nullptr); });
    } else {
      execute(request, id, type, op, fault, nullptr);
    }
    return;
  }
  if (op.lane == Lane::Trading) {
    lanes_.post(lane_key(request), [this, request, id, type, &op, fault] {
      // The wait is spent inside the lane, so later trading requests of the same account stay
      // behind this one and keep their order.
      if (fault && fault->action == FaultAction::Delay) wait_for(fault->delay_ms, nullptr);
      execute(request, id, type, op, fault, nullptr);
    });
    return;
  }
  bool heavy = op.heavy && op.heavy(request);
  if (!heavy) {
    light_pool_.post([this, request, id, type, &op, fault] {
      if (fault && fault->action == FaultAction::Delay) wait_for(fault->delay_ms, nullptr);
      execute(request, id, type, op, fault, nullptr);
    });
    return;
  }
  std::string account = operation_account_id(request);
  // Enlisted before it is queued, so that a cancel can also reach a request still waiting for a
  // worker.
  CancelFlag flag = heavy_.enlist(account);
  heavy_pool_.post([this, request, id, type, &op, fault, flag, account] {
    if (fault && fault->action == FaultAction::Delay) wait_for(fault->delay_ms, flag);
    // Catches a cancel that came while the job was queued or delayed: the operation is not run at
    // all, yet the request is still answered unless the fault withholds it. Both ways out of the
    // job must call finish for the flag enlisted above.
    if (is_cancelled(flag)) {
      heavy_.finish(account, flag);
      if (!(fault && fault->action == FaultAction::NoReply))
        reply(id, type, Outcome::failure("heavy request cancelled (cancel_heavy)"));
      return;
    }
    execute(request, id, type, op, fault, flag);
    heavy_.finish(account, flag);
  });
}

void Bridge::execute(const json &request, const std::string &id, const std::string &type, const Operation &op,
                     const FaultRule *fault, const CancelFlag &cancel) {
  Outcome outcome;
  try {
    outcome = op.run(services_, request, cancel);
  } catch (const std::exception &e) {
    // A bug in one operation answers that request instead of taking the bridge down.
    log_line("operation " + type + " failed: " + e.what());
    outcome = Outcome::failure(std::string("bridge internal error: ") + e.what());
  }
  if (fault && fault->action == FaultAction::NoReply) {
    log_line("fault: noreply on " + type + " (carried out, not answered)");
    // Returning here also leaves out the position push below.
    return;
  }
  // Worked out before the next line moves `outcome` away.
  bool traded = op.lane == Lane::Trading && outcome.ok;
  reply(id, type, std::move(outcome));
  // Position pushes follow the reply that caused them.
  if (traded)
    if (auto s = brokerage_->session(operation_account_id(request))) pusher_.positions_changed(s->account);
}

void Bridge::reply(const std::string &id, const std::string &type, Outcome outcome) {
  if (outcome.ok && faults_.big_types.count(type)) {
    if (!outcome.data_text.empty()) {
      // Padding can only be added to a parsed object, so ready-made text is turned back into one.
      // The text is then cleared, or it would be written in place of the padded data.
      outcome.data = json::parse(outcome.data_text, nullptr, false);
      outcome.data_text.clear();
    }
    if (outcome.data.is_object()) outcome.data["padding"] = std::string(kBigReplyBytes, 'x');
  }
  int64_t n = ++replies_;
  // With `garbage_every` at 3, reply 3 is preceded by entry 1 of the list, reply 6 by entry 2, and
  // reply 18 by entry 0, where the list wraps round.
  if (faults_.garbage_every > 0 && n % faults_.garbage_every == 0)
    writer_.write_line(kGarbage[(n / faults_.garbage_every) % (sizeof kGarbage / sizeof kGarbage[0])]);
  // The id goes in as text, first; the other members follow in the order the library writes an
  // object's keys (sorted), each written straight into the line.
  std::string text;
  text.reserve(id.size() + 64);
  text.append("{\"id\":").append(id);
  if (outcome.ok) {
    text.append(",\"data\":");
    if (!outcome.data_text.empty()) text.append(outcome.data_text);
    else append_json(text, outcome.data);
    text.append(",\"ok\":true}");
  } else {
    text.append(",\"error\":");
    // Going through json quotes and escapes the message, so quotes or line breaks in it cannot
    // break the reply line.
    append_json(text, json(outcome.error));
    text.append(",\"ok\":false}");
  }
  writer_.write_line(text);
  if (faults_.duplicate_every > 0 && n % faults_.duplicate_every == 0) writer_.write_line(text);
  // The extra line carries an id made from the reply number, such as "orphan-12" after reply 12,
  // and does not raise the count itself.
  if (faults_.orphan_every > 0 && n % faults_.orphan_every == 0)
    writer_.write_line(dump(json{{"id", "orphan-" + std::to_string(n)}, {"ok", true}, {"data", {{"orphan", true}}}}));
  if (verbose()) log_line(">>> " + type + " id=" + id + " ok=" + (outcome.ok ? "true" : "false"));
}

}  // namespace zolt::sim

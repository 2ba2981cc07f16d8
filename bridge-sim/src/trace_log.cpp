/*
 * Appends one JSON object per line to a log file. TraceLog::request builds an entry, adds the
 * fields that trace_fields selects and passes the finished text to write_line, while invalid_line
 * records only the size of bad input and the reason. Both return early when file_ is null, so
 * write and write_line can rely on an open file. Fields are picked by name, so a new request field
 * stays out of the trace until it is listed here.
 */
#include "trace_log.h"

#include <chrono>

#include "clock.h"

namespace zolt::sim {

using nlohmann::json;

namespace {

// An absent or null value leaves whatever `to` already holds.
void copy(const json &from, json &to, const char *key) {
  if (!from.is_object()) return;
  auto it = from.find(key);
  if (it != from.end() && !it->is_null()) to[key] = *it;
}

int64_t utc_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The replace handler matters: by default dump throws on a string that is not valid UTF-8.
std::string dump(const json &entry) { return entry.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

json trace_fields(const json &request) {
  json out = json::object();
  for (const char *key : {"accountId", "symbol", "timeframe", "count", "minBars", "untilTime", "days", "force",
                          "includeCashflow", "host", "port"})
    copy(request, out, key);
  if (request.is_object()) {
    if (auto it = request.find("symbols"); it != request.end() && it->is_array()) {
      out["symbolCount"] = it->size();
      out["symbols"] = *it;  // which names a batch asked for, as sent
    }
    // Orders travel under one key; their identifying fields are traced, their comments are not.
    for (const char *holder : {"order", "modify", "close"}) {
      auto it = request.find(holder);
      if (it == request.end() || !it->is_object()) continue;
      // These land beside the top-level fields and replace equal names: with accountId "A" on top
      // and "B" inside `order`, "B" is traced.
      for (const char *key : {"accountId", "ticket", "symbol", "volume", "side", "orderType", "price", "sl", "tp",
                              "magic", "closeByTicket"})
        copy(*it, out, key);
    }
    // A login is traced by who logs in, never with its password.
    if (auto it = request.find("account"); it != request.end() && it->is_object()) {
      json login = json::object();
      for (const char *key : {"accountId", "platform", "server", "login"}) copy(*it, login, key);
      out["account"] = login;
    }
  }
  return out;
}

TraceLog::TraceLog(const std::string &path) {
  // A failed open leaves file_ null, which disables tracing just as an empty path does.
  if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
}

TraceLog::~TraceLog() {
  if (file_) std::fclose(file_);
}

void TraceLog::write(const json &entry) { write_line(dump(entry) + "\n"); }

void TraceLog::write_line(std::string line) {
  std::lock_guard lock(mutex_);
  std::fputs(line.c_str(), file_);
  std::fflush(file_);
}

// The id is spliced in as raw text, so it must be valid JSON; a string id needs its quotes.
void TraceLog::request(const json &request, const std::string &id, const std::string &type, int64_t nth,
                       int64_t wall_ms, const std::string &fault) {
  if (!file_) return;
  json entry{{"t", utc_now_ms()}, {"serverTime", wall_text(wall_ms)}, {"type", type}, {"n", nth}};
  if (!fault.empty()) entry["fault"] = fault;
  json fields = trace_fields(request);
  for (auto it = fields.begin(); it != fields.end(); ++it) entry[it.key()] = it.value();
  // The id as it arrived, first (the traced fields never include one).
  write_line("{\"id\":" + id + "," + dump(entry).substr(1) + "\n");
}

void TraceLog::invalid_line(std::size_t bytes, const std::string &reason) {
  if (!file_) return;
  write(json{{"t", utc_now_ms()}, {"invalid", true}, {"bytes", bytes}, {"reason", reason}});
}

}  // namespace zolt::sim

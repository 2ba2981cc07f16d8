// The request trace (ZOLT_SIM_TRACE=<file>): one JSON line per request received, written and
// flushed at receipt, so a test can count exactly what reached the broker. It keeps the request's
// time, id, type, its count within the type, the fault applied and the key fields; never a password.
#pragma once

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace zolt::sim {

class TraceLog {
 public:
  explicit TraceLog(const std::string &path);  // empty path: no trace
  ~TraceLog();
  bool enabled() const { return file_ != nullptr; }
  // `id` is the request's id as the JSON text it arrived in, traced unchanged.
  void request(const nlohmann::json &request, const std::string &id, const std::string &type, int64_t nth,
               int64_t wall_ms, const std::string &fault);
  void invalid_line(std::size_t bytes, const std::string &reason);

 private:
  void write(const nlohmann::json &entry);
  void write_line(std::string line);  // with its newline
  std::mutex mutex_;
  std::FILE *file_ = nullptr;
};

// The fields of a request that are safe and useful to trace (exposed for the tests).
nlohmann::json trace_fields(const nlohmann::json &request);

}  // namespace zolt::sim

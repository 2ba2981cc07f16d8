// The simulated bridge as a whole: it reads request lines, counts and traces them, applies the
// fault plan, hands each to its lane and writes the replies. Status, ping, stats and cancel_heavy
// are answered on the reading thread itself, so they never wait behind heavy work; data requests
// run on two pools (light and heavy), trading requests on their account's serial lane.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "brokerage.h"
#include "faults.h"
#include "heavy_work.h"
#include "line_writer.h"
#include "live_faults.h"
#include "market.h"
#include "operations.h"
#include "pushes.h"
#include "settings.h"
#include "trace_log.h"
#include "work_queues.h"

namespace zolt::sim {

class Bridge {
 public:
  explicit Bridge(const Settings &settings);
  void start();
  // One line of standard input (without its newline).
  void handle_line(std::string_view line);
  // Around each block of lines read at once: what the reading thread answers itself goes out in
  // one write when the block ends. Nothing between them may block.
  void begin_input_block() { writer_.hold(); }
  void end_input_block() { writer_.release(); }
  // A line of `bytes` that was not read because it ran past `limit`: nobody can be answered.
  void drop_overlong_line(std::size_t bytes, std::size_t limit);
  // Writes what is queued (briefly) and ends the process.
  [[noreturn]] void exit_now(int code);
  const FaultPlan &faults() const { return faults_; }

 private:
  // `id` is the request's id as the JSON text it arrived in; replies echo it unchanged.
  void execute(const json &request, const std::string &id, const std::string &type, const Operation &op,
               const FaultRule *fault, const CancelFlag &cancel);
  void reply(const std::string &id, const std::string &type, Outcome outcome);
  void post(const json &request, const std::string &id, const std::string &type, const Operation &op,
            const FaultRule *fault);
  std::string lane_key(const json &request);
  json queue_stats();

  Settings settings_;
  FaultPlan faults_;
  LiveFaults live_faults_;
  Market market_;
  std::unique_ptr<Brokerage> brokerage_;
  Subscriptions subscriptions_;
  LineWriter writer_;
  TraceLog trace_;
  Pusher pusher_;
  HeavyWork heavy_;
  Services services_;
  WorkerPool light_pool_{4};
  WorkerPool heavy_pool_{4};
  AccountLanes lanes_;
  DelayedRunner delayed_;
  std::map<std::string, int64_t> counts_;  // requests per type; touched by the reading thread only
  std::atomic<int64_t> replies_{0};
};

}  // namespace zolt::sim

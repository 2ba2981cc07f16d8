/*
 * Rereads the fault file as requests arrive and picks the rule for a request's ordinal within its
 * type. New content adds a plan and resets the counts; unchanged content keeps both.
 */
#include "live_faults.h"

#include <fstream>
#include <iterator>

#include "log.h"

namespace zolt::sim {

void LiveFaults::refresh() {
  std::string text;
  if (std::ifstream in(path_, std::ios::binary); in)
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Rewriting the same text does not restart the counts; a file that cannot be opened reads as
  // empty text.
  if (text == content_) return;
  content_ = text;
  FaultPlan plan = parse_faults(text);
  for (const auto &r : plan.rejected) log_line("ignored live fault item \"" + r + "\"");
  // Only request faults can start in mid-run; the rest of a plan belongs to ZOLT_SIM_FAULTS.
  if (plan.garbage_every || plan.orphan_every || plan.duplicate_every || !plan.big_types.empty() ||
      plan.pause_stdin_ms || plan.stderr_flood_lines)
    log_line("live faults: only <type>#<n>:<action> items apply; the others are ignored");
  log_line("live faults: " + std::to_string(plan.rules.size()) + " item(s) from " + path_);
  plans_.push_back(std::move(plan));
  counts_.clear();
}

const FaultRule *LiveFaults::match(const std::string &type) {
  if (path_.empty()) return nullptr;
  refresh();
  // Counted after refresh(), so the request that notices new content is number 1 of its type.
  int64_t n = ++counts_[type];
  return plans_.empty() ? nullptr : plans_.back().match(type, n);
}

}  // namespace zolt::sim

// Request faults a running test arms and disarms by rewriting a file (ZOLT_SIM_FAULTS_FILE): the
// same `<type>#<n>[+]:<action>` items as ZOLT_SIM_FAULTS, but counted from the moment the file's
// present content was taken up, so a test can fail "the next get_positions" after it has set the
// scene instead of guessing how many requests came before.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "faults.h"

namespace zolt::sim {

class LiveFaults {
 public:
  explicit LiveFaults(std::string path) : path_(std::move(path)) {}

  // The rule for a request of `type` just received, if any. The file is read again for every
  // request, so a change applies from the next one. Reading thread only.
  const FaultRule *match(const std::string &type);

 private:
  void refresh();

  std::string path_;
  std::string content_;
  // Every plan taken up stays alive: delayed requests still hold pointers to their rule.
  std::deque<FaultPlan> plans_;
  std::map<std::string, int64_t> counts_;  // requests per type since the present plan was taken up
};

}  // namespace zolt::sim

// Faults a test can switch on through ZOLT_SIM_FAULTS, a list of items separated by ";":
//   <type>#<n>:<action>    the n-th request of that type (counted from 1 at receipt)
//   <type>#<n>+:<action>   the n-th and every later one;  <type>#*:<action> or <type>:<action>  every one
//     actions: hang (neither carried out nor answered), delay=<ms> (answered that much later),
//              error=<text> (refused with that text), noreply (carried out, never answered),
//              exit[=<code>] (the bridge exits at once, default code 3)
//   garbage[=<k>]      a line that is not a protocol line before every k-th reply (default 1)
//   orphan[=<k>]       a reply to an id nobody sent after every k-th reply
//   duplicate[=<k>]    every k-th reply written twice
//   big=<type>         replies of that type padded past 2 MiB
//   pause_stdin=<ms>[@<n>]  stop reading stdin for <ms> after the n-th line (default 1)
//   stderr_flood[=<lines>]  that many log lines (default 20000) on stderr at start-up
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::sim {

enum class FaultAction { Hang, Delay, Error, NoReply, Exit };

struct FaultRule {
  std::string type;
  int64_t first = 1;   // 0 with every_one
  bool onwards = false;
  bool every_one = false;
  FaultAction action = FaultAction::Error;
  int64_t delay_ms = 0;
  std::string text;
  int exit_code = 3;
};

struct FaultPlan {
  std::vector<FaultRule> rules;
  int garbage_every = 0, orphan_every = 0, duplicate_every = 0;
  std::set<std::string> big_types;
  int64_t pause_stdin_ms = 0;
  int64_t pause_after_lines = 1;
  int64_t stderr_flood_lines = 0;
  std::vector<std::string> rejected;  // items that could not be read

  // The rule for the n-th request of `type`, if any; the first matching item wins.
  const FaultRule *match(const std::string &type, int64_t n) const;
};

FaultPlan parse_faults(std::string_view symbol_info);
std::string fault_action_name(FaultAction action);

}  // namespace zolt::sim

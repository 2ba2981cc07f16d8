/*
 * Decides between reloading and asking from the time since the previous end, and words the
 * diagnostic line for that choice.
 */
#include "app/web_process_recovery.h"

#include "app/trace.h"

namespace zolt {

RecoveryStep WebProcessRecovery::on_end(Clock::time_point now) {
  bool repeated = last_end_ && now - *last_end_ < kRepeatWindow;
  // Stored after the comparison, whatever the step: ends at 0, 50 and 100 seconds give Reload,
  // Ask, Ask.
  last_end_ = now;
  return repeated ? RecoveryStep::Ask : RecoveryStep::Reload;
}

std::string_view web_process_end_name(WebProcessEnd end) {
  switch (end) {
    case WebProcessEnd::MemoryLimit: return "memory-limit";
    case WebProcessEnd::Terminated: return "terminated";
    // Leaves the switch so that the final return also serves values outside the enum.
    case WebProcessEnd::Crashed: break;
  }
  return "crashed";
}

std::string web_process_end_line(std::string_view label, WebProcessEnd end, RecoveryStep step, std::string_view uri) {
  std::string line = "[host] web process of window '" + escape_for_line(label) + "' ended (" +
                     std::string(web_process_end_name(end)) + ")";
  if (step == RecoveryStep::Ask) return line + " again within a minute: not reloading, asking the user";
  return line + ": reloading " + escape_for_line(uri);
}

}  // namespace zolt

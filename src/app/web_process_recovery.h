// What a window does when the engine process behind its page ends (a crash inside the engine, its
// memory limit): the host reloads the document and tells the new page, so the trader is never left
// with a blank window. A page that loses its process again within a minute is not reloaded again
// but left to the trader's choice, so a document that brings its process down at once never spins
// in a reload loop.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zolt {

enum class WebProcessEnd { Crashed, MemoryLimit, Terminated };
enum class RecoveryStep { Reload, Ask };

// Sent to the reloaded document only, with {"reason": web_process_end_name(...)}.
inline constexpr std::string_view kReloadedEvent = "host://reloaded";

// One per window; the host feeds it every end of that window's process.
class WebProcessRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kRepeatWindow = std::chrono::minutes(1);

  // The step for an end at `now`: Reload, or Ask when the previous end of this window was less
  // than kRepeatWindow ago. Every end counts, also one after which the trader chose to reload.
  RecoveryStep on_end(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_end_;
};

// "crashed", "memory-limit", "terminated": the reason in the diagnostic line and the event.
std::string_view web_process_end_name(WebProcessEnd end);

// The diagnostic line of one end:
//   "[host] web process of window 'main' ended (crashed): reloading zolt://app/index.html"
//   "[host] web process of window 'main' ended (crashed) again within a minute: not reloading, asking the user"
std::string web_process_end_line(std::string_view label, WebProcessEnd end, RecoveryStep step, std::string_view uri);

}  // namespace zolt

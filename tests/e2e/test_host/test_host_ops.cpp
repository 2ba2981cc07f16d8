// The host operations of the browser test host. Events go round through the page's event stream;
// windows and dialogs have no screen here, so they answer as a single-window host with a user who
// accepts.
#include "test_host.h"

namespace zolt::testhost {
namespace {

using Op = HostOp<HostOpCall>;

void answer_null(HostOpCall &, const json &, const HostAnswer &answer) { answer(true, nullptr); }
void answer_false(HostOpCall &, const json &, const HostAnswer &answer) { answer(true, false); }
void answer_true(HostOpCall &, const json &, const HostAnswer &answer) { answer(true, true); }

void one_monitor(HostOpCall &, const json &, const HostAnswer &answer) {
  answer(true, json::array({{{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}, {"scale", 1}, {"primary", true}}}));
}

void no_new_window(HostOpCall &, const json &, const HostAnswer &answer) {
  answer(false, json("窗口在测试主机中不可用"));
}

constexpr auto Now = HostOpMode::Now;

// The same names as the desktop's table; nothing here waits, so every row runs now.
const Op kHostOps[] = {
    // events between windows
    {"event.emit", Now, shared_host_ops::emit<HostOpCall>},
    {"event.emitTo", Now, shared_host_ops::emit_to<HostOpCall>},
    // windows: only "main", never maximised or minimised, always focused
    {"window.labels", Now, shared_host_ops::labels<HostOpCall>},
    {"window.exists", Now, shared_host_ops::exists<HostOpCall>},
    {"window.monitors", Now, one_monitor},
    {"window.create", Now, no_new_window},
    {"window.focus", Now, answer_null},
    {"window.close", Now, answer_null},
    {"window.minimize", Now, answer_null},
    {"window.toggleMaximize", Now, answer_null},
    {"window.startDragging", Now, answer_null},
    {"window.setFullscreen", Now, answer_null},
    {"window.isMaximized", Now, answer_false},
    {"window.isMinimized", Now, answer_false},
    {"window.isFocused", Now, answer_true},
    {"window.setTitle", Now, answer_null},
    // dialogs: shown to nobody, accepted
    {"dialog.message", Now, answer_null},
    {"dialog.ask", Now, answer_true},
    {"dialog.open", Now, answer_null},
    {"dialog.save", Now, answer_null},
    // the opener: nothing to open on a test machine
    {"opener.openUrl", Now, answer_null},
    {"opener.openPath", Now, answer_null},
    {"opener.revealItemInDir", Now, answer_null},
};

}  // namespace

void run_host_op(TestHost &host, const HostOpRequest &request, const HostAnswer &answer) {
  HostOpCall call{host};
  zolt::run_host_op<HostOpCall>(kHostOps, call, request, answer);
}

}  // namespace zolt::testhost

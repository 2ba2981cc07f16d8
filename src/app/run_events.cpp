/*
 * Turns run-loop events into log lines and calls to registered steps. The step lists live in one
 * RunEventSteps object in app.state, which the add functions and on_run_event share under its
 * mutex. An event with steps copies its list under the lock and then calls the copies on the
 * caller's thread. Exit steps run for the first Exit event only, so they have to be added before
 * it arrives.
 */
#include "app/run_events.h"

#include "app/trace.h"
#include "platform/file_time.h"

#include <mutex>
#include <vector>

namespace zolt {
namespace {

struct RunEventSteps {
  std::mutex mu;
  std::vector<std::function<void()>> on_exit;
  std::vector<std::function<void(const std::string &)>> on_window_event;
  std::vector<std::function<void(const std::string &)>> on_window_destroyed;
  bool exited = false;
};

std::shared_ptr<RunEventSteps> steps_of(AppContext &app) {
  // Registered lazily; setup runs on one thread, so two first calls cannot race in practice, but the
  // registry's own lock keeps it safe regardless.
  static std::mutex first_mu;
  std::lock_guard lock(first_mu);
  auto steps = app.state.get<RunEventSteps>();
  if (!steps) {
    steps = std::make_shared<RunEventSteps>();
    app.state.put(steps);
  }
  return steps;
}

}  // namespace

std::string system_time_text() {
  return "SystemTime { intervals: " + std::to_string(platform::file_time_now()) + " }";
}

void add_exit_step(AppContext &app, std::function<void()> step) {
  auto s = steps_of(app);
  std::lock_guard lock(s->mu);
  s->on_exit.push_back(std::move(step));
}

void add_window_event_step(AppContext &app, std::function<void(const std::string &)> step) {
  auto s = steps_of(app);
  std::lock_guard lock(s->mu);
  s->on_window_event.push_back(std::move(step));
}

void add_window_destroyed_step(AppContext &app, std::function<void(const std::string &)> step) {
  auto s = steps_of(app);
  std::lock_guard lock(s->mu);
  s->on_window_destroyed.push_back(std::move(step));
}

void on_main_destroyed(AppContext &app) {
  // No exit step runs here; they wait for an Exit event to reach on_run_event.
  write_stderr_line("[zolt-exit] main window Destroyed → exit(0) @ " + system_time_text());
  app.host.request_exit(0);
}

void on_run_event(AppContext &app, const RunEvent &event) {
  auto s = steps_of(app);
  switch (event.kind) {
    case RunEvent::Kind::Exit: {
      write_stderr_line("[zolt-exit] RunEvent::Exit（进程正常退出点）");
      std::vector<std::function<void()>> steps;
      {
        // Check and set share one hold of the lock, so of two Exit events only one runs the steps;
        // the other has already written its line.
        std::lock_guard lock(s->mu);
        if (s->exited) return;  // the bridge is shut down exactly once
        s->exited = true;
        steps = s->on_exit;
      }
      // Called without the lock, since a step may itself call an add function, which takes the
      // same mutex. A step that throws skips the ones after it, and exited stays set.
      for (auto &step : steps) step();
      break;
    }
    case RunEvent::Kind::ExitRequested:
      // An exit code of 0 is written as code=Some(0), a missing one as code=None.
      write_stderr_line("[zolt-exit] ExitRequested code=" +
                        (event.exit_code ? "Some(" + std::to_string(*event.exit_code) + ")" : std::string("None")));
      break;
    case RunEvent::Kind::WindowDestroyed: {
      write_stderr_line("[zolt-exit] window '" + event.label + "' Destroyed（run loop 层）");
      std::vector<std::function<void(const std::string &)>> steps;
      {
        std::lock_guard lock(s->mu);
        steps = s->on_window_destroyed;
      }
      for (auto &step : steps) step(event.label);
      break;
    }
    case RunEvent::Kind::WindowOther: {
      std::vector<std::function<void(const std::string &)>> steps;
      {
        std::lock_guard lock(s->mu);
        steps = s->on_window_event;
      }
      for (auto &step : steps) step(event.label);
      break;
    }
    case RunEvent::Kind::Other:
      break;
  }
}

}  // namespace zolt

// What the run loop's events do: the exit lines, the exit steps once, pop-out labels.
#include "app/run_events.h"
#include "fakes/fake_host.h"
#include "fakes/stderr_capture.h"

#include <gtest/gtest.h>

#include <regex>

using namespace zolt;
using zolt::testing::StderrCapture;
using zolt::testing::TestApp;

TEST(RunEvents, ClosingTheMainWindowWritesTheExitLinesInOrderAndShutsDownOnce) {
  TestApp t;
  int shutdowns = 0;
  // Registered before the first event, so a shutdown at any stage is counted; the total of 1
  // covers both Exit events.
  add_exit_step(t.app, [&] { ++shutdowns; });
  StderrCapture capture;
  on_main_destroyed(t.app);
  on_run_event(t.app, {RunEvent::Kind::WindowDestroyed, std::nullopt, "main"});
  on_run_event(t.app, {RunEvent::Kind::ExitRequested, 0, ""});
  on_run_event(t.app, {RunEvent::Kind::Exit, std::nullopt, ""});
  on_run_event(t.app, {RunEvent::Kind::Exit, std::nullopt, ""});  // a second exit does not shut down again
  EXPECT_EQ(t.host.exit_code, 0);
  EXPECT_EQ(shutdowns, 1);
  // The four lines are matched as one run, which fixes their order as well as their text, while
  // the search tolerates other output around them. The interval count depends on the clock, so
  // only its length is checked: 17 digits or more.
  std::regex expected(
      "\\[zolt-exit\\] main window Destroyed → exit\\(0\\) @ SystemTime \\{ intervals: \\d{17,} \\}\n"
      "\\[zolt-exit\\] window 'main' Destroyed（run loop 层）\n"
      "\\[zolt-exit\\] ExitRequested code=Some\\(0\\)\n"
      "\\[zolt-exit\\] RunEvent::Exit（进程正常退出点）\n");
  EXPECT_TRUE(std::regex_search(capture.text(), expected)) << capture.text();
}

TEST(RunEvents, APopOutWindowOnlyWritesItsLineAndLeavesItsLabel) {
  TestApp t;
  std::vector<std::string> destroyed, other;
  // Separate lists show which event reaches which step. If one event ran both steps, a list would
  // hold the label twice.
  add_window_destroyed_step(t.app, [&](const std::string &l) { destroyed.push_back(l); });
  add_window_event_step(t.app, [&](const std::string &l) { other.push_back(l); });
  StderrCapture capture;
  on_run_event(t.app, {RunEvent::Kind::WindowOther, std::nullopt, "chart-cw-1"});
  on_run_event(t.app, {RunEvent::Kind::WindowDestroyed, std::nullopt, "chart-cw-1"});
  on_run_event(t.app, {RunEvent::Kind::ExitRequested, std::nullopt, ""});
  EXPECT_EQ(t.host.exit_code, -1) << "closing a pop-out never ends the application";
  EXPECT_EQ(destroyed, std::vector<std::string>{"chart-cw-1"});
  EXPECT_EQ(other, std::vector<std::string>{"chart-cw-1"});
  // Comparing the whole text also shows that WindowOther writes no line, and that a request
  // without a code prints None where code 0 prints Some(0).
  EXPECT_EQ(capture.text(), "[zolt-exit] window 'chart-cw-1' Destroyed（run loop 层）\n[zolt-exit] ExitRequested code=None\n");
}

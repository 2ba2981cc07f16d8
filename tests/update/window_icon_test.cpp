// The window icon: the built-in image, setup, the pop-out upkeep through the run loop's events and
// the apply_window_icon command.
#include "update/window_icon.h"

#include "app/run_events.h"
#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/stderr_capture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zolt::update {
namespace {

using testing::TestApp;

// Goes through on_run_event, so the tests cover the event dispatch as well as the icon code behind
// it.
void window_event(TestApp &t, const std::string &label) {
  on_run_event(t.app, RunEvent{RunEvent::Kind::WindowOther, std::nullopt, label});
}
void window_destroyed(TestApp &t, const std::string &label) {
  on_run_event(t.app, RunEvent{RunEvent::Kind::WindowDestroyed, std::nullopt, label});
}
// Reads the host's list under its mutex. The list keeps its entries when a window is destroyed,
// and the retry test expects a failed attempt to add none.
std::size_t icons_set(TestApp &t, const std::string &label) {
  std::lock_guard lock(t.host.mu);
  return std::count(t.host.icon_labels.begin(), t.host.icon_labels.end(), label);
}

TEST(WindowIcon, BuiltInImageIsTheAssetAndDecodes) {
  // Binary mode and stream buffer iterators keep each byte, including line ends and whitespace. A
  // file that cannot be opened reads as empty and fails the comparison.
  std::ifstream in(std::string(ZOLT_SOURCE_DIR) + "/assets/window-icon.png", std::ios::binary);
  std::string asset((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(asset, std::string(reinterpret_cast<const char *>(kWindowIconPng), kWindowIconPngSize));
  auto icon = decode_png(kWindowIconPng, kWindowIconPngSize);
  ASSERT_TRUE(icon.ok()) << icon.error();
  EXPECT_EQ(icon.value().width, 256);
  EXPECT_EQ(icon.value().height, 256);
  // Four bytes per pixel, so 262144 in all.
  EXPECT_EQ(icon.value().pixels.size(), 256u * 256u * 4u);
  const unsigned char junk[] = {1, 2, 3};
  EXPECT_FALSE(decode_png(junk, sizeof junk).ok());
}

TEST(WindowIcon, SetupCoversOpenWindowsAndPopOutsOnce) {
  TestApp t;
  t.host.labels = {"main", "chart-w1"};
  testing::StderrCapture err;
  setup_window_icon(t.app);
  EXPECT_EQ(icons_set(t, "main"), 1u);
  EXPECT_NE(err.text().find("[icon] applied to window 'main'\n"), std::string::npos);

  // The host must list the window before its event arrives, or there is nothing to put the icon
  // on.
  t.host.labels.push_back("chart-w3");
  for (const char *ignored : {"main", "chart", "chart-", "chartx-1"})
    window_event(t, ignored);
  // Setup already gave main its icon, so a later event must leave the count at 1.
  EXPECT_EQ(icons_set(t, "main"), 1u);
  window_event(t, "chart-w3");
  // The first event recorded the label, so this repeat sets nothing.
  window_event(t, "chart-w3");
  EXPECT_EQ(icons_set(t, "chart-w3"), 1u);
  // The window goes; a new one with the same label gets the icon again.
  window_destroyed(t, "chart-w3");
  // If the label stayed recorded, the next event would be skipped and the count below would stay
  // at 1.
  EXPECT_FALSE(chart_icon_labels(t.app)->contains("chart-w3"));
  window_event(t, "chart-w3");
  EXPECT_EQ(icons_set(t, "chart-w3"), 2u);
}

TEST(WindowIcon, AFailedApplyIsTriedAgain) {
  TestApp t;
  setup_window_icon(t.app);
  t.host.labels.push_back("chart-w4");
  // The window is listed, so the failure comes from setting the icon and not from finding the
  // window.
  t.host.icon_fails = true;
  testing::StderrCapture err;
  window_event(t, "chart-w4");
  EXPECT_NE(err.text().find("[icon] set_icon(chart-w4) failed: "), std::string::npos) << err.text();
  // A label is recorded only after success; recording it earlier would block the retry.
  EXPECT_FALSE(chart_icon_labels(t.app)->contains("chart-w4"));
  t.host.icon_fails = false;
  window_event(t, "chart-w4");
  EXPECT_EQ(icons_set(t, "chart-w4"), 1u);
  // An event for a window the host does not know yet is not recorded either.
  window_event(t, "chart-w9");
  EXPECT_FALSE(chart_icon_labels(t.app)->contains("chart-w9"));
}

TEST(WindowIcon, ApplyWindowIconCommand) {
  TestApp t;
  setup_window_icon(t.app);
  auto missing = testing::call_command(t.app, prepare_apply_window_icon, {{"label", "chart-w3"}});
  EXPECT_EQ(missing.error(), "window chart-w3 not found");
  EXPECT_FALSE(chart_icon_labels(t.app)->contains("chart-w3"));

  t.host.labels.push_back("chart-w3");
  // Same call as above, but now the window exists and the host refuses the icon, which must also
  // leave the label unrecorded.
  t.host.icon_fails = true;
  EXPECT_FALSE(testing::call_command(t.app, prepare_apply_window_icon, {{"label", "chart-w3"}}).ok);
  EXPECT_FALSE(chart_icon_labels(t.app)->contains("chart-w3"));
  t.host.icon_fails = false;

  // Capture starts after the failed calls, so the text checked below belongs to the successful
  // one.
  testing::StderrCapture err;
  auto ok = testing::call_command(t.app, prepare_apply_window_icon, {{"label", "chart-w3"}});
  EXPECT_TRUE(ok.ok);
  EXPECT_TRUE(ok.value.is_null());
  EXPECT_TRUE(chart_icon_labels(t.app)->contains("chart-w3"));
  EXPECT_EQ(err.text().find("[icon] applied"), std::string::npos);  // this path writes no line
  // The command shares its record of labels with the event path, so this event adds no second
  // icon.
  window_event(t, "chart-w3");
  EXPECT_EQ(icons_set(t, "chart-w3"), 1u);
  // An empty argument object is rejected with a message naming both the command and the missing
  // key.
  EXPECT_EQ(testing::call_command(t.app, prepare_apply_window_icon, json::object()).error(),
            "command apply_window_icon missing required key label");
}

}  // namespace
}  // namespace zolt::update

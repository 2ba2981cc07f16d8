/*
 * Decodes the PNG held in kWindowIconPng and gives its pixels to the host for one window at a
 * time. Setup covers the windows already open, then registers two steps: one serves a chart window
 * when an event names it, the other forgets its label on destruction. The steps and the
 * apply_window_icon command share one label set kept in the application state. Its mutex is held
 * just for the insert or erase, not while decoding or calling the host.
 */
#include "update/window_icon.h"

#include "app/app_config.h"
#include "app/run_events.h"
#include "app/trace.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace zolt::update {
namespace {

constexpr std::string_view kName = "apply_window_icon";

bool window_exists(AppContext &app, const std::string &label) {
  auto labels = app.host.window_labels();
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// Searching backwards from position 0 tests the prefix alone; a bare "chart-" counts as well.
bool is_chart_label(const std::string &label) { return label.size() >= 6 && label.rfind("chart-", 0) == 0; }

}  // namespace

Result<RgbaImage> decode_png(const unsigned char *data, std::size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  // libpng refuses the image unless this version is set and the rest of the structure starts
  // zeroed.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return Failure{image.message};
  // Must come before the buffer is sized, since PNG_IMAGE_SIZE depends on the format: 16 x 16
  // pixels in RGBA take 16 * 16 * 4 = 1024 bytes.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, which matches the buffer size above.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string reason = image.message;
    png_image_free(&image);
    return Failure{std::move(reason)};
  }
  return out;
}

std::shared_ptr<ChartIconLabels> chart_icon_labels(AppContext &app) {
  // Covers the lookup and the registration together; otherwise two threads arriving first could
  // each register a set and mark labels in different ones.
  static std::mutex first_mu;
  std::lock_guard lock(first_mu);
  auto set = app.state.get<ChartIconLabels>();
  if (!set) {
    set = std::make_shared<ChartIconLabels>();
    app.state.put(set);
  }
  return set;
}

bool apply_window_icon_to(AppContext &app, const std::string &label) {
  // Decoded at each use: the icon is small and rarely set, so no decoded copy is kept.
  auto icon = decode_png(kWindowIconPng, kWindowIconPngSize);
  if (!icon.ok()) {
    write_stderr_line("[icon] decode failed: " + escape_for_line(icon.error()));
    return false;
  }
  if (!app.host.set_window_icon(label, icon.value())) {
    write_stderr_line("[icon] set_icon(" + escape_for_line(label) +
                      ") failed: the window did not take the icon");
    return false;
  }
  write_stderr_line("[icon] applied to window '" + escape_for_line(label) + "'");
  return true;
}

void ensure_chart_window_icon(AppContext &app, const std::string &label) {
  if (!is_chart_label(label)) return;
  auto set = chart_icon_labels(app);
  {
    std::lock_guard lock(set->mu);
    // Inserting before the work claims the label, so a second event returns here even while the
    // first is still decoding.
    if (!set->labels.insert(label).second) return;
  }
  // Not done unless it worked: a missing window or a failed set leaves the next event to retry.
  if (window_exists(app, label) && apply_window_icon_to(app, label)) return;
  std::lock_guard lock(set->mu);
  set->labels.erase(label);
}

void setup_window_icon(AppContext &app) {
  for (const std::string &label : app.host.window_labels())
    apply_window_icon_to(app, label);
  // Both steps hold the context by reference, so it must outlive them.
  add_window_event_step(app, [&app](const std::string &label) { ensure_chart_window_icon(app, label); });
  add_window_destroyed_step(app, [&app](const std::string &label) {
    auto set = chart_icon_labels(app);
    std::lock_guard lock(set->mu);
    set->labels.erase(label);
  });
}

Prepared prepare_apply_window_icon(AppContext &app, const json &args) {
  ArgReader r(kName, args);
  auto label = r.text("label");
  if (r.failed()) return r.rejection();
  // The label is copied because the body runs after this function has returned; it is dereferenced
  // only once the reader has reported no failure.
  return CommandBody([&app, label = *label](Responder reply) {
    if (!window_exists(app, label)) return reply.reject("window " + label + " not found");
    auto icon = decode_png(kWindowIconPng, kWindowIconPngSize);
    if (!icon.ok()) {
      write_stderr_line("[icon] decode failed: " + escape_for_line(icon.error()));
      return reply.reject("icon decode failed");
    }
    if (!app.host.set_window_icon(label, icon.value()))
      return reply.reject("set_icon failed: the window did not take the icon");
    // Marking the label makes the next window event skip this window. Other windows are not
    // tracked, as the event step ignores them.
    if (is_chart_label(label)) {
      auto set = chart_icon_labels(app);
      std::lock_guard lock(set->mu);
      set->labels.insert(label);
    }
    reply.resolve(nullptr);
  });
}

}  // namespace zolt::update

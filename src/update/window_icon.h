// The application's icon on every window: the windows open at setup, each pop-out chart window
// once (on its first window event, or when its script asks through apply_window_icon).
#pragma once

#include "app/command.h"
#include "base/result.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace zolt::update {

extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

// PNG bytes to RGBA pixels, or the decoder's reason.
Result<RgbaImage> decode_png(const unsigned char *data, std::size_t size);

// Labels of the pop-out chart windows that carry the icon. A label leaves the set when its window
// is destroyed, or when setting the icon failed, so that a later event tries again.
struct ChartIconLabels {
  std::mutex mu;
  std::set<std::string> labels;
  bool contains(const std::string &label) {
    std::lock_guard lock(mu);
    return labels.count(label) > 0;
  }
};
std::shared_ptr<ChartIconLabels> chart_icon_labels(AppContext &app);

// Decodes the icon and sets it on the window, writing the "[icon]" line; true when it was set.
bool apply_window_icon_to(AppContext &app, const std::string &label);
// A pop-out chart window's icon, once per window.
void ensure_chart_window_icon(AppContext &app, const std::string &label);
// Setup: the icon on every open window, and the run-loop steps that keep pop-outs covered.
void setup_window_icon(AppContext &app);

Prepared prepare_apply_window_icon(AppContext &app, const json &args);

}  // namespace zolt::update

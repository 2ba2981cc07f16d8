/*
 * Supplies the main window's fixed settings and sorts window labels by exact name or prefix.
 */
#include "app/app_config.h"

namespace zolt {

WindowConfig main_window_config() {
  WindowConfig w;
  w.label = "main";
  w.document = "index.html";
  w.title = "Norvane Trading";
  w.width = 1440;
  w.height = 900;
  w.min_width = 1180;
  w.min_height = 720;
  w.decorations = false;
  return w;
}

// rfind from position 0 tests only the start, so "my-chart-1" does not match.
bool is_chart_window_label(std::string_view label) { return label.rfind("chart-", 0) == 0; }

bool is_app_window_label(std::string_view label) {
  return label == "main" || is_chart_window_label(label);
}

}  // namespace zolt

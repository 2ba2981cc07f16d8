// The built-in application configuration: fixed at build time, never read from a file.
#pragma once

#include <string>
#include <string_view>

namespace zolt {

inline constexpr std::string_view kProductName = "NorvaneTrading_Terminal";
inline constexpr std::string_view kAppVersion = "2026.12.11+1710";
inline constexpr std::string_view kAppIdentifier = "com.zolt.trading.terminal";
// The application's own origin: documents from anywhere else never reach the command table.
inline constexpr std::string_view kAppScheme = "zolt";
inline constexpr std::string_view kAppOrigin = "zolt://app";

struct WindowConfig {
  std::string label;
  std::string document;  // path in the web root, with an optional query
  std::string title;
  int width = 1440, height = 900;
  int min_width = 0, min_height = 0;
  bool resizable = true, decorations = false, visible = true;
};

WindowConfig main_window_config();
// A pop-out chart window that a script asked for; labels begin "chart-".
bool is_chart_window_label(std::string_view label);
bool is_app_window_label(std::string_view label);

}  // namespace zolt

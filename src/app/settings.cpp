/*
 * Looks a setting up by name, first in the environment and then in a settings.json read once per
 * process; setting_or and setting_flag build on that lookup.
 */
#include "app/settings.h"

#include "app/json.h"
#include "platform/known_folders.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace zolt {
namespace {

const json &settings_file() {
  // Read on the first lookup that needs it and then kept, so later edits to the file go unseen. A
  // missing file, or one that holds no JSON object, counts as empty.
  static json cached = [] {
    std::ifstream in(platform::config_dir() / "zolt-terminal" / "settings.json");
    if (!in) return json::object();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    json parsed = parse_json_or_discarded(text);
    return parsed.is_object() ? parsed : json::object();
  }();
  return cached;
}

}  // namespace

std::string setting_env_name(std::string_view name) {
  std::string out = "ZOLT_";
  // For example, http.proxy-url gives ZOLT_HTTP_PROXY_URL.
  for (char c : name) out += (c == '.' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> setting(std::string_view name) {
  // A variable that is present but empty still counts and hides the file's value.
  if (const char *v = std::getenv(setting_env_name(name).c_str())) return std::string(v);
  const json &file = settings_file();
  auto it = file.find(std::string(name));
  if (it == file.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // Other types come back as JSON text: a boolean true becomes the word true, which setting_flag
  // accepts.
  return it->dump();
}

std::string setting_or(std::string_view name, std::string_view fallback) {
  auto v = setting(name);
  return v ? *v : std::string(fallback);
}

bool setting_flag(std::string_view name) {
  auto v = setting(name);
  if (!v) return false;
  return *v == "1" || *v == "true" || *v == "yes" || *v == "on";
}

}  // namespace zolt

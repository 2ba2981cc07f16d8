// The terminal's own settings: outside service addresses, the key source, development switches.
// A setting is read from the environment variable ZOLT_<NAME> (upper case, '.' and '-' as '_'),
// else from settings.json in the user's config folder (~/.config/zolt-terminal/settings.json),
// else it is unset. Tests set them through the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zolt {

std::optional<std::string> setting(std::string_view name);
std::string setting_or(std::string_view name, std::string_view fallback);
bool setting_flag(std::string_view name);  // "1", "true", "yes", "on"

// The environment variable a setting is read from: "news.feed_url" -> "ZOLT_NEWS_FEED_URL".
std::string setting_env_name(std::string_view name);

}  // namespace zolt

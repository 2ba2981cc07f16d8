// The secret store: chat-service keys, webhook addresses and the Telegram bot token, each sealed
// for the current user in a file of its own. Values are read back on the native side only; the
// page learns whether one is there and a masked hint of it, never the value.
//
// Names: "ai.key.<model>", "ai.relay.<model>", "push.webhook.<channel>", "push.telegram.token"
// (the model part 1 to 80 characters, no control characters). Any other name is refused with
// kBadSecretName.
#pragma once

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::assist {

inline constexpr const char *kBadSecretName = "密钥名称无效";

bool valid_secret_name(std::string_view name);

// <vault folder>/../secrets, or the setting "secrets.dir"; created with mode 0700.
Result<std::filesystem::path> secret_store_dir();

// Seals the value and replaces the name's file (mode 0600). An empty value deletes the secret.
Status secret_put(std::string_view name, std::string_view value);
// The value, or nullopt when there is none, the name is refused or the file does not open.
// Native side only: no command returns it.
std::optional<std::string> secret_get(std::string_view name);
// False also for a refused name.
bool secret_has(std::string_view name);
// Succeeds also when there was nothing to delete.
Status secret_delete(std::string_view name);

// What the page may show of a value: for an http(s) address its host and "…", for a token or key
// its first 4 characters and "…".
std::string secret_hint(std::string_view name, std::string_view value);

}  // namespace zolt::assist

// Holding a saved installer against the size and SHA-256 the release service announced, and the
// one way the page gets it opened: open_app_update opens only the installer verified last.
#pragma once

#include "app/command.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zolt::update {

// Ok when the file has exactly `size` bytes and the digest `sha256` (hex, any letter case).
Status verify_installer(const std::filesystem::path &path, std::uint64_t size, std::string_view sha256);

// Hands a path to the system's default handler: empty on success, else the reason. Setup may put
// one into the state registry (the browser test host records instead of opening); the desktop's
// opener otherwise.
struct InstallerOpener {
  std::function<std::string(const std::filesystem::path &)> open;
};

Prepared prepare_open_app_update(AppContext &app, const json &args);

}  // namespace zolt::update

// Holding a saved installer against the size and SHA-256 the release service announced, and the
// one way the page gets it opened: open_app_update opens only the installer the last download
// saved, and one that could not be verified only when the trader confirmed opening it anyway.
#pragma once

#include "app/command.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::update {

// The file as it is on disk.
struct InstallerFile {
  std::uint64_t size = 0;
  std::string sha256;  // lowercase hex
};

// The file's size and SHA-256, held against `size` and `sha256` (hex, any letter case) where they
// are given: the file as found, else the reason.
Result<InstallerFile> verify_installer(const std::filesystem::path &path, std::optional<std::uint64_t> size,
                                       std::optional<std::string_view> sha256);

// Hands a path to the system's default handler: empty on success, else the reason. Setup may put
// one into the state registry (the browser test host records instead of opening); the desktop's
// opener otherwise.
struct InstallerOpener {
  std::function<std::string(const std::filesystem::path &)> open;
};

// Arguments: `path` (the path the download answered) and `confirmed` (optional boolean: the
// trader agreed to open an installer that could not be verified).
Prepared prepare_open_app_update(AppContext &app, const json &args);

}  // namespace zolt::update

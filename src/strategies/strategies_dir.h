// The strategies folders on disk and the plug-ins in them: the built-in folder the application
// ships, then the user's own folder, which is the one shown and opened.
#pragma once

#include "app/command.h"
#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zolt::strategies {

// A manifest larger or more deeply nested than this is not a plug-in's.
inline constexpr std::uintmax_t kMaxManifestBytes = 1u << 20;
inline constexpr int kMaxManifestDepth = 64;

// One plug-in folder the scan found.
struct FoundPlugin {
  std::string id;
  std::string base_path;  // relative to its strategies folder, "/"-separated; "" when not UTF-8
  std::filesystem::path strategies_dir;  // the candidate it was found in
  std::filesystem::path folder;
  json manifest;
  bool user = false;  // found in the last candidate, the user's own folder
};

// A file read whole, its size checked before reading.
struct SmallFile {
  enum Status { kRead, kUnreadable, kTooLarge } status = kUnreadable;
  std::string text;
};
SmallFile read_small_file(const std::filesystem::path &p, std::uintmax_t max_bytes);

// In order: the built-in folder (setting "strategies.builtin_dir", else the resource folder's
// strategies; in a development build the staged web root's when that is missing), then the user's
// folder in the data folder, which is created here.
std::vector<std::filesystem::path> strategies_dir_candidates(AppContext &app);
// Every plug-in of the candidates in the order found, the first of each id kept.
std::vector<FoundPlugin> scan_ea_plugins(const std::vector<std::filesystem::path> &candidates);
// { strategiesDir, plugins: [{id, basePath, manifest, origin}] }: the scan, with origin "user" for the
// last candidate's plug-ins and "builtin" for the others'.
json list_ea_plugins(const std::vector<std::filesystem::path> &candidates);
// The last candidate, or "无法解析策略目录".
Result<std::filesystem::path> resolve_strategies_dir(
    const std::vector<std::filesystem::path> &candidates);
// A manifest's text parsed, or nullopt when it is too large, too deep or not JSON.
std::optional<json> parse_manifest_text(const std::string &text);

Prepared prepare_ea_list_plugins(AppContext &app, const json &args);
Prepared prepare_ea_strategies_dir(AppContext &app, const json &args);
Prepared prepare_ea_open_strategies_folder(AppContext &app, const json &args);

}  // namespace zolt::strategies

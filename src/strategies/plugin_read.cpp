#include "strategies/plugin_read.h"

#include "app/sha256.h"
#include "app/unicode_text.h"
#include "strategies/strategies_dir.h"


#include <algorithm>

namespace zolt::strategies {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCommand = "ea_read_plugin";
constexpr const char *kOutside = "策略文件不在策略目录内";
constexpr const char *kTooLarge = "策略文件过大（上限 2 MB）";

// Whether `inner` is `root` or lies below it, comparing whole components; both are real paths.
bool is_within(const fs::path &root, const fs::path &inner) {
  return std::mismatch(root.begin(), root.end(), inner.begin(), inner.end()).first == root.end();
}

// The manifest's text for a name, or the raw JSON of a value that is not text, for the error.
std::string name_text(const json &value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Reads `folder/name` when its real path lies inside `folder`'s real path and `folder`'s inside
// `root`'s, so a link anywhere on the way cannot lead out. `unreadable` is the error of a file that
// is missing, not a regular file, or not UTF-8 text.
Result<std::string> read_inside(const fs::path &root, const fs::path &folder, const std::string &name,
                                const std::string &unreadable) {
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return Failure{unreadable};
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec) return Failure{unreadable};
  if (!is_within(real_root, real_folder)) return Failure{kOutside};
  const fs::path real = fs::canonical(folder / name, ec);
  if (ec) return Failure{unreadable};
  if (!is_within(real_folder, real)) return Failure{kOutside};
  if (!fs::is_regular_file(real, ec)) return Failure{unreadable};
  // Opened by the resolved path that was checked, not through the links again.
  SmallFile file = read_small_file(real, kMaxPluginFileBytes);
  if (file.status == SmallFile::kTooLarge) return Failure{kTooLarge};
  if (file.status != SmallFile::kRead || !text::valid_utf8(file.text)) return Failure{unreadable};
  return std::move(file.text);
}

bool present(const fs::path &p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

bool is_bare_file_name(std::string_view name) {
  return !name.empty() && name != "." && name.find("..") == std::string_view::npos &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

Result<json> read_ea_plugin(const std::vector<fs::path> &candidates, const std::string &id) {
  std::vector<FoundPlugin> found = scan_ea_plugins(candidates);
  auto it = std::find_if(found.begin(), found.end(), [&](const FoundPlugin &p) { return p.id == id; });
  // A built-in plug-in is a web asset of the application and is never read from disk here.
  if (it == found.end() || !it->user) return Failure{"策略不存在: " + id};
  const FoundPlugin &plugin = *it;
  const json &manifest = plugin.manifest;

  const json entry = manifest.value("entry", json(""));
  if (!entry.is_string() || !is_bare_file_name(entry.get<std::string>()))
    return Failure{"策略入口文件名无效: " + name_text(entry)};
  const std::string entry_name = entry.get<std::string>();
  const json lib = manifest.value("lib", json());
  if (!lib.is_null() && (!lib.is_string() || !is_bare_file_name(lib.get<std::string>())))
    return Failure{"策略库文件名无效: " + name_text(lib)};

  auto entry_text = read_inside(plugin.strategies_dir, plugin.folder, entry_name, "无法加载策略: " + entry_name);
  if (!entry_text.ok()) return entry_text.failure();
  std::string code = std::move(entry_text).value();

  if (lib.is_string()) {
    const std::string lib_name = lib.get<std::string>();
    // The user's own library of that name first, else the one the application ships.
    fs::path root = plugin.strategies_dir;
    if (!present(root / "lib" / lib_name) && candidates.size() > 1) root = candidates.front();
    auto lib_text = read_inside(root, root / "lib", lib_name, "无法加载策略库: " + lib_name);
    if (!lib_text.ok()) return lib_text.failure();
    code = std::move(lib_text).value() + "\n" + code;
  }
  std::string digest = sha256_hex(code);
  return json{{"id", plugin.id},
              {"basePath", plugin.base_path},
              {"manifest", manifest},
              {"code", std::move(code)},
              {"sha256", std::move(digest)}};
}

Prepared prepare_ea_read_plugin(AppContext &app, const json &args) {
  ArgReader r(kCommand, args);
  auto id = r.text("id");
  if (r.failed()) return r.rejection();
  return CommandBody([&app, id = std::move(*id)](Responder reply) {
    auto plugin = read_ea_plugin(strategies_dir_candidates(app), id);
    if (!plugin.ok()) return reply.reject(plugin.error());
    reply.resolve(std::move(plugin).value());
  });
}

}  // namespace zolt::strategies

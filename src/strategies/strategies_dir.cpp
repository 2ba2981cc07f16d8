/*
 * Builds the ordered list of strategies folders, scans them for plug-in manifests and answers the
 * commands that list, name or open them. Order carries meaning throughout: the first plug-in with
 * an id wins and the last folder counts as the user's, so candidates must be passed on in the
 * order they were built. The scan skips a folder whose manifest cannot be read or parsed instead
 * of failing the listing. Each command works out the folders inside its body, so preparing it
 * touches no disk.
 */
#include "strategies/strategies_dir.h"

#include "app/app_config.h"
#include "app/settings.h"
#include "app/unicode_text.h"
#include "platform/known_folders.h"
#include "platform/opener.h"

#include <fstream>
#include <set>

namespace zolt::strategies {
namespace {

// Follows links; a path that is missing or cannot be examined counts as no folder instead of
// throwing.
bool is_folder(const std::filesystem::path &p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

// File names on Linux need not be UTF-8, but the JSON replies must be.
std::string path_text(const std::filesystem::path &p) { return text::lossy_utf8(p.native()); }

// The deepest nesting of arrays and objects, counted without parsing, so that a hostile manifest
// never reaches the recursive parts of the JSON library.
int nesting_depth(const std::string &s) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : s) {
    // Brackets inside strings do not count, and an escaped quote does not end one: {"a":[1,"]"]}
    // gives 2.
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '[' || c == '{')
      deepest = std::max(deepest, ++depth);
    else if (c == ']' || c == '}')
      --depth;
  }
  return deepest;
}

}  // namespace

SmallFile read_small_file(const std::filesystem::path &p, std::uintmax_t max_bytes) {
  std::error_code ec;
  auto size = std::filesystem::file_size(p, ec);
  if (ec) return {};
  // A file of exactly max_bytes is still read; the check comes before the buffer is allocated.
  if (size > max_bytes) return {SmallFile::kTooLarge, {}};
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::string text;
  text.resize(static_cast<std::size_t>(size));
  in.read(text.data(), static_cast<std::streamsize>(size));
  // A file that shrank since the size check hits end of file, which is accepted; the text is then
  // cut to the bytes actually read.
  if (!in && !in.eof()) return {};
  text.resize(static_cast<std::size_t>(in.gcount()));
  // A file that grew while being read is no more trusted than a large one.
  if (in.peek() != std::char_traits<char>::eof()) return {};
  return {SmallFile::kRead, std::move(text)};
}

std::optional<json> parse_manifest_text(const std::string &text) {
  // The depth check must come before the parse it protects. 64 nested levels pass, 65 do not.
  if (text.size() > kMaxManifestBytes || nesting_depth(text) > kMaxManifestDepth) return std::nullopt;
  json parsed = parse_json_or_discarded(text);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::vector<std::filesystem::path> strategies_dir_candidates(AppContext &app) {
  std::vector<std::filesystem::path> out;
  // A non-empty setting replaces the resource folder altogether, even if it names no existing
  // folder; the scan then skips it.
  if (auto dir = setting("strategies.builtin_dir"); dir && !dir->empty()) {
    out.emplace_back(*dir);
  } else if (auto resources = app.host.resource_dir(); !resources.empty()) {
    std::filesystem::path builtin = resources / "strategies";
#ifdef ZOLT_DEVELOPMENT
    // A development build runs from its build folder, where the web root is staged.
    if (!is_folder(builtin) && is_folder(resources / "web_root" / "strategies"))
      builtin = resources / "web_root" / "strategies";
#endif
    out.push_back(builtin);
  }
  // Must stay the last entry added, since the scan and resolve_strategies_dir identify the user's
  // folder by that position.
  if (auto data = platform::data_dir(); !data.empty()) {
    std::filesystem::path user = data / std::string(kAppIdentifier) / "strategies";
    std::error_code ec;
    std::filesystem::create_directories(user, ec);  // a failure leaves an empty listing
    out.push_back(user);
  }
  return out;
}

std::vector<FoundPlugin> scan_ea_plugins(const std::vector<std::filesystem::path> &candidates) {
  std::vector<FoundPlugin> found;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto &candidate = candidates[i];
    if (!is_folder(candidate)) continue;
    // When an "experts" subfolder exists, only it is scanned, and plug-ins lying beside it are not
    // found.
    const bool in_experts = is_folder(candidate / "experts");
    const std::filesystem::path scanned = in_experts ? candidate / "experts" : candidate;
    std::error_code ec;
    std::filesystem::directory_iterator it(scanned, ec), end;
    if (ec) continue;
    // increment(ec) reports failure through `ec` instead of throwing; plug-ins found before it are
    // kept.
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      if (!is_folder(it->path())) continue;
      auto file = read_small_file(it->path() / "manifest.json", kMaxManifestBytes);
      if (file.status != SmallFile::kRead) continue;
      auto manifest = parse_manifest_text(file.text);
      if (!manifest || !manifest->is_object()) continue;
      auto id = manifest->find("id");
      // An id is claimed only after these checks, so a folder with a broken manifest does not hide
      // a later valid one.
      if (id == manifest->end() || !id->is_string() || id->get<std::string>().empty()) continue;
      if (!seen.insert(id->get<std::string>()).second) continue;  // the first folder's plug-in wins
      const std::string name = it->path().filename().native();
      // A name that is not UTF-8 leaves base_path empty, yet the plug-in is still listed and keeps
      // its real path in `folder`.
      const std::string folder = text::valid_utf8(name) ? name : std::string();
      // Braced initializers run left to right, so `id`, which points into the manifest, is read
      // before the manifest is moved away.
      found.push_back({id->get<std::string>(),
                       folder.empty() ? std::string() : (in_experts ? "experts/" + folder : folder),
                       candidate, it->path(), std::move(*manifest), i + 1 == candidates.size()});
    }
  }
  return found;
}

json list_ea_plugins(const std::vector<std::filesystem::path> &candidates) {
  json plugins = json::array();
  for (auto &p : scan_ea_plugins(candidates))
    plugins.push_back({{"id", p.id},
                       {"basePath", p.base_path},
                       {"manifest", std::move(p.manifest)},
                       {"origin", p.user ? "user" : "builtin"}});
  return {{"strategiesDir", candidates.empty() ? std::string() : path_text(candidates.back())},
          {"plugins", std::move(plugins)}};
}

Result<std::filesystem::path> resolve_strategies_dir(
    const std::vector<std::filesystem::path> &candidates) {
  if (candidates.empty()) return Failure{"无法解析策略目录"};
  return candidates.back();
}

Prepared prepare_ea_list_plugins(AppContext &app, const json &) {
  return CommandBody(
      [&app](Responder reply) { reply.resolve(list_ea_plugins(strategies_dir_candidates(app))); });
}

Prepared prepare_ea_strategies_dir(AppContext &app, const json &) {
  return CommandBody([&app](Responder reply) {
    auto dir = resolve_strategies_dir(strategies_dir_candidates(app));
    if (!dir.ok()) return reply.reject(dir.error());
    reply.resolve(path_text(dir.value()));
  });
}

Prepared prepare_ea_open_strategies_folder(AppContext &app, const json &) {
  return CommandBody([&app](Responder reply) {
    auto dir = resolve_strategies_dir(strategies_dir_candidates(app));
    if (!dir.ok()) return reply.reject(dir.error());
    const auto &folder = dir.value();
    // An empty string from open_path means success; any other text becomes the rejection.
    if (std::string error = platform::open_path(folder); !error.empty()) return reply.reject(error);
    reply.resolve(path_text(folder));
  });
}

}  // namespace zolt::strategies

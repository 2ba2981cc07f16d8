/*
 * Decides whether an installer address may be used and which file it is saved as.
 * validate_update_url accepts https, or http on two loopback names, and refuses credentials.
 * installer_path_for_url asks installer_name_for_url for a name, then joins it to the folder and
 * checks the result. That path does not validate the address: one that fails to parse yields
 * "setup.exe", so the scheme check has to be made separately. The functions keep no state between
 * calls.
 */
#include "update/update_url.h"

#include "app/unicode_text.h"
#include "platform/known_folders.h"

namespace zolt::update {
namespace {

bool ends_with_ci(const std::string &s, std::string_view suffix) {
  // Only the text is lowered, so the suffix has to be passed in lower case.
  return s.size() >= suffix.size() && text::ascii_lower(s.substr(s.size() - suffix.size())) == suffix;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, "A", while a cut-off "%4"
    // is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() && (hi = hex_value(s[i + 1])) >= 0 &&
        (lo = hex_value(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

Result<platform::ParsedUrl> validate_update_url(std::string_view text) {
  auto url = platform::parse_url(text);
  if (!url) return Failure{"下载地址无效"};
  // A present but empty user passes; a password is refused by being present.
  if ((url->user && !url->user->empty()) || url->password) return Failure{"下载地址无效"};
  if (url->scheme == "https") return *url;
  if (url->scheme == "http" && (url->host == "localhost" || url->host == "127.0.0.1")) return *url;
  return Failure{"下载地址需要是 https"};
}

std::string installer_name_for_url(std::string_view text) {
  // The last path segment ("" for a path ending in "/", which then cleans to nothing).
  std::string raw = "setup.exe";
  if (auto url = platform::parse_url(text)) {
    const std::string &path = url->path;
    auto slash = path.rfind('/');
    raw = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  std::string decoded = percent_decode(raw);
  // Falling back to the raw segment keeps its hex digits: "%FF.exe" is not UTF-8 once decoded, so
  // it ends as "FF.exe".
  if (!text::valid_utf8(decoded)) decoded = raw;
  std::string name;
  for (char c : decoded) {
    if (name.size() >= 80) break;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-')
      name += c;
  }
  if (name.empty()) return "setup.exe";
  if (!ends_with_ci(name, ".exe") && !ends_with_ci(name, ".msi")) name += ".exe";
  // A name whose stem was wholly filtered out, such as "%E4%B8%AD.exe", leaves only ".exe".
  if (name == ".exe" || name == ".msi") return "setup.exe";
  return name;
}

Result<std::filesystem::path> installer_path_for_url(std::string_view url,
                                                                        const std::filesystem::path &folder) {
  if (folder.empty()) return Failure{"找不到下载目录"};
  const std::string name = installer_name_for_url(url);
  std::filesystem::path target = folder / name;
  // The comparison is lexical, so the folder must come without a trailing separator.
  if (target.parent_path() != folder || name == "." || name == "..") return Failure{"安装包名称无效"};
  return target;
}

std::filesystem::path installer_folder() {
  if (auto d = platform::downloads_dir(); !d.empty()) return d;
  // Stands in for the per-user local application data folder.
  return platform::app_data_dir();
}

}  // namespace zolt::update

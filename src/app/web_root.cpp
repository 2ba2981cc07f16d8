/*
 * Answers a request path with a file's bytes and content type, from a compressed table in memory
 * or from a folder. Both lookups first pass the raw path through normalise_web_path, then try the
 * same three candidates in order and return the first that is found. The table is searched by
 * halves and its entry unpacked with Brotli; the folder lookup also resolves links and checks that
 * the file lies under the root.
 */
#include "app/web_root.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace zolt {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const WebAssetEntry *find_entry(const WebAssetTable &table, std::string_view path) {
  const WebAssetEntry *begin = table.entries, *end = table.entries + table.count;
  // The search relies on the table being sorted by path in plain byte order; in any other order,
  // entries that exist could be missed.
  auto it = std::lower_bound(begin, end, path,
                             [](const WebAssetEntry &e, std::string_view p) { return e.path < p; });
  if (it != end && it->path == path) return it;
  return nullptr;
}

std::optional<std::string> decompress(const WebAssetTable &table, const WebAssetEntry &e) {
  std::string out(e.size, '\0');
  size_t out_size = e.size;
  // An empty file needs no decoding, so its compressed bytes are not looked at.
  if (e.size == 0) return out;
  auto rc = BrotliDecoderDecompress(e.compressed_size, table.blob + e.offset, &out_size,
                                    reinterpret_cast<uint8_t *>(out.data()));
  // The decoder sets out_size to the bytes it wrote; a result shorter than the recorded size is
  // refused, so no zero-filled tail is served.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != e.size) return std::nullopt;
  return out;
}

// Whether `inner` is `root` or lies below it, comparing whole segments; both are real paths.
bool is_within(const std::filesystem::path &root, const std::filesystem::path &inner) {
  // True when every segment of the root was matched: /srv/web holds /srv/web/a.js but not
  // /srv/website/a.js, which a plain text prefix would let in.
  return std::mismatch(root.begin(), root.end(), inner.begin(), inner.end()).first == root.end();
}

}  // namespace

std::optional<std::string> normalise_web_path(std::string_view raw) {
  // Cut before decoding, so an encoded %3F or %23 stays part of the file name.
  if (auto cut = raw.find_first_of("?#"); cut != std::string_view::npos) raw = raw.substr(0, cut);
  std::string decoded;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%') {
      // Both digits must be present: "%4" at the end is refused, while "%41" gives "A".
      if (i + 2 >= raw.size()) return std::nullopt;
      int hi = hex_value(raw[i + 1]), lo = hex_value(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // Decoded text is not scanned again: "%252e" becomes the literal "%2e", not a dot.
      decoded += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      decoded += raw[i];
    }
  }
  if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos)
    return std::nullopt;
  // Splitting follows decoding, so an encoded slash separates segments and an encoded ".." is
  // caught as well.
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= decoded.size()) {
    size_t slash = decoded.find('/', start);
    if (slash == std::string::npos) slash = decoded.size();
    std::string seg = decoded.substr(start, slash - start);
    if (seg == "..") return std::nullopt;
    // Empty segments go too, so "/a//./b/" becomes "/a/b" and a trailing slash makes no
    // difference.
    if (!seg.empty() && seg != ".") segments.push_back(seg);
    start = slash + 1;
  }
  std::string path;
  for (const auto &s : segments) {
    path.push_back('/');
    path += s;
  }
  if (path.empty()) path.push_back('/');  // not `= "/"`: GCC 12 warns falsely (-Wrestrict) on that assignment
  return path;
}

std::optional<WebAsset> find_web_asset(const WebAssetTable &table, std::string_view raw_path) {
  auto path = normalise_web_path(raw_path);
  if (!path) return std::nullopt;
  // The last candidate answers for any path not found, so a missing "/x.js" yields the index page;
  // the returned path shows which one matched.
  const std::string candidates[] = {*path, *path + ".html", "/index.html"};
  for (const auto &candidate : candidates) {
    if (const WebAssetEntry *e = find_entry(table, candidate)) {
      auto body = decompress(table, *e);
      // An entry that is found but cannot be unpacked ends the lookup; the later candidates do not
      // stand in for it.
      if (!body) return std::nullopt;
      return WebAsset{candidate, e->content_type, std::move(*body)};
    }
  }
  return std::nullopt;
}

std::optional<WebAsset> find_web_asset_on_disk(const std::filesystem::path &root,
                                               std::string_view raw_path) {
  namespace fs = std::filesystem;
  auto path = normalise_web_path(raw_path);
  if (!path) return std::nullopt;
  std::error_code ec;
  // The root is resolved too, since is_within compares real paths; a root that does not exist
  // gives nothing.
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  const std::string candidates[] = {*path, *path + ".html", "/index.html"};
  for (const auto &candidate : candidates) {
    // A clean path can still reach outside through a link in the folder: what is served must
    // really lie under the root, links resolved; anything else counts as missing.
    fs::path real = fs::canonical(real_root / candidate.substr(1), ec);
    // Moves on to the next candidate instead of giving up. For "/" the first candidate is the root
    // folder itself, which is not a regular file, so the index page is reached.
    if (ec || !is_within(real_root, real) || !fs::is_regular_file(real, ec)) continue;
    // Opened by the resolved path that was checked, not through the links again.
    std::ifstream in(real, std::ios::binary);
    if (!in) continue;
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The type comes from the requested name, not from the name of a link's target.
    return WebAsset{candidate, content_type_for_path(candidate), std::move(body)};
  }
  return std::nullopt;
}

std::string content_type_for_path(std::string_view path) {
  static const std::pair<const char *, const char *> kTypes[] = {
      {".html", "text/html; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},     {".json", "application/json"},
      {".map", "application/json"},            {".wasm", "application/wasm"},
      {".wat", "text/plain; charset=utf-8"},   {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},                   {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},                 {".gif", "image/gif"},
      {".webp", "image/webp"},                 {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},                {".woff", "font/woff"},
      {".ttf", "font/ttf"},                    {".otf", "font/otf"},
      {".eot", "application/vnd.ms-fontobject"}, {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},                   {".ogg", "audio/ogg"},
      {".htm", "text/html; charset=utf-8"},    {".mjs", "text/javascript; charset=utf-8"},
  };
  // Only the text after the last dot counts: "/app.min.js" gives ".js". A dot in a folder name
  // leaves a slash in the extension, which matches nothing.
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(path.substr(dot));
    // Lower-cased so that ".PNG" finds its entry.
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    for (const auto &[e, t] : kTypes)
      if (ext == e) return t;
  }
  return "application/octet-stream";
}

}  // namespace zolt

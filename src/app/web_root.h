// The interface's files as the windows see them: looked up by path with the page fallbacks, from the
// table built into the executable or, in development, from a folder on disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zolt {

struct WebAssetEntry {
  const char *path;          // from the root, beginning with "/"
  const char *content_type;  // what the answer's Content-Type says
  std::size_t offset;        // into the blob
  std::size_t compressed_size;
  std::size_t size;
};

struct WebAssetTable {
  const WebAssetEntry *entries;  // sorted by path
  std::size_t count;
  const unsigned char *blob;
};

// Provided by the generated index linked into the executable (zolt_web_root).
WebAssetTable built_in_web_assets();

struct WebAsset {
  std::string path;  // the path that was found, after the fallbacks
  std::string content_type;
  std::string body;  // decompressed bytes
};

// Turns the path of a request into a table key: query and fragment dropped, percent-decoding
// applied once, "." segments removed. Anything that tries to climb out ("..", encoded or not, a
// NUL, a backslash) gives nothing, so it can never name a file outside the root.
std::optional<std::string> normalise_web_path(std::string_view raw_path);

// Looks a normalised path up with the page fallbacks: the path itself, then the path + ".html",
// then "/index.html".
std::optional<WebAsset> find_web_asset(const WebAssetTable &table, std::string_view raw_path);

// The same lookup over a folder on disk (the development setting), with the same path rules. A
// file whose real path (links resolved) is not under the root's real path counts as missing.
std::optional<WebAsset> find_web_asset_on_disk(const std::filesystem::path &root,
                                               std::string_view raw_path);

std::string content_type_for_path(std::string_view path);

}  // namespace zolt

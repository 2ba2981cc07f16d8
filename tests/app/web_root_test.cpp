// The web root as the windows see it: exact bytes, the page fallbacks, content types, and no path
// that leaves the table.
#include "app/web_root.h"
#include "fakes/temp_dir.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <fstream>

using namespace zolt;
namespace fs = std::filesystem;

namespace {

// A tiny table with the same layout the build generates.
struct FixtureTable {
  std::vector<std::string> paths, types;
  std::vector<WebAssetEntry> entries;
  std::string blob;
  FixtureTable(std::vector<std::pair<std::string, std::string>> files) {
    std::sort(files.begin(), files.end());
    for (auto &[path, body] : files) {
      std::string packed(BrotliEncoderMaxCompressedSize(body.size()) + 16, '\0');
      size_t size = packed.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                            reinterpret_cast<const uint8_t *>(body.data()), &size, reinterpret_cast<uint8_t *>(packed.data()));
      paths.push_back(path);
      types.push_back(content_type_for_path(path));
      entries.push_back({nullptr, nullptr, blob.size(), size, body.size()});
      blob.append(packed.data(), size);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].path = paths[i].c_str();
      entries[i].content_type = types[i].c_str();
    }
  }
  WebAssetTable table() const {
    return {entries.data(), entries.size(), reinterpret_cast<const unsigned char *>(blob.data())};
  }
};

std::string read_file(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(WebRoot, LooksUpWithThePageFallbacks) {
  FixtureTable fixture({{"/index.html", "<main>"}, {"/chart-popout.html", "<popout>"}, {"/js/app.js", "app"},
                        {"/wasm/core.wasm", std::string("\0asm\x01\0\0\0", 8)}});
  struct Case {
    const char *request, *served_path, *type;
  };
  const Case cases[] = {
      {"/index.html", "/index.html", "text/html; charset=utf-8"},
      {"/chart-popout?id=cw-1", "/chart-popout.html", "text/html; charset=utf-8"},  // query ignored, + ".html"
      {"/js/app.js?v=3#x", "/js/app.js", "text/javascript; charset=utf-8"},
      {"/wasm/core.wasm", "/wasm/core.wasm", "application/wasm"},
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"/no/such/file.js", "/index.html", "text/html; charset=utf-8"},  // last fallback
      {"/js/./app.js", "/js/app.js", "text/javascript; charset=utf-8"},
      {"/js%2Fapp.js", "/js/app.js", "text/javascript; charset=utf-8"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.request);
    auto asset = find_web_asset(fixture.table(), c.request);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->path, c.served_path);
    EXPECT_EQ(asset->content_type, c.type);
  }
  EXPECT_EQ(find_web_asset(fixture.table(), "/wasm/core.wasm")->body, std::string("\0asm\x01\0\0\0", 8));
}

TEST(WebRoot, NoPathClimbsOutOfTheRoot) {
  for (const char *raw : {"/../etc/passwd", "/js/../../secret", "/%2e%2e/etc/passwd", "/%2E%2E%2Fetc",
                          "/js/..%2f..%2fx", "/a\\..\\b", "/%00index.html", "/bad%zz", "/trailing%2"}) {
    SCOPED_TRACE(raw);
    EXPECT_FALSE(normalise_web_path(raw));
  }
  // On disk the same rules hold: nothing outside the folder is read.
  fs::path root = fs::temp_directory_path() / ("zolt-webroot-" + std::to_string(::getpid()));
  fs::create_directories(root / "site");
  std::ofstream(root / "secret.txt") << "secret";
  std::ofstream(root / "site" / "index.html") << "home";
  EXPECT_FALSE(find_web_asset_on_disk(root / "site", "/../secret.txt"));
  EXPECT_FALSE(find_web_asset_on_disk(root / "site", "/%2e%2e/secret.txt"));
  EXPECT_EQ(find_web_asset_on_disk(root / "site", "/missing")->body, "home");
  fs::remove_all(root);
}

TEST(WebRoot, OnDiskLinksAreServedOnlyWhenTheyStayInsideTheRoot) {
  zolt::testing::TempDir dir("zolt-webroot-links");
  const fs::path site = dir.path / "site", outside = dir.path / "outside";
  fs::create_directories(site / "js");
  fs::create_directories(outside / "keys");
  std::ofstream(site / "js" / "app.js") << "app";
  std::ofstream(outside / "secret.txt") << "secret";
  std::ofstream(outside / "keys" / "id.txt") << "key";
  std::ofstream(dir.path / "site-secret.txt") << "neighbour";  // shares the root's name as a prefix
  fs::create_symlink("../outside/secret.txt", site / "leak.txt");
  fs::create_symlink(outside / "secret.txt", site / "absolute-leak.txt");
  fs::create_symlink(outside / "keys", site / "keys");
  fs::create_symlink("../site-secret.txt", site / "neighbour.txt");
  fs::create_symlink("js/app.js", site / "alias.js");
  fs::create_symlink("js", site / "scripts");
  fs::create_symlink("site", dir.path / "site-link");  // the root itself may be reached by a link

  struct Case {
    const char *root, *request, *body;  // body nullptr: nothing is served
  };
  const Case cases[] = {
      // links that leave the root count as missing
      {"site", "/leak.txt", nullptr},
      {"site", "/absolute-leak.txt", nullptr},
      {"site", "/keys/id.txt", nullptr},
      {"site", "/neighbour.txt", nullptr},
      {"site-link", "/leak.txt", nullptr},
      // links that stay inside are served like the file they name
      {"site", "/alias.js", "app"},
      {"site", "/scripts/app.js", "app"},
      {"site-link", "/alias.js", "app"},
      {"site-link", "/js/app.js", "app"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.root) + c.request);
    auto asset = find_web_asset_on_disk(dir.path / c.root, c.request);
    if (!c.body) {
      EXPECT_FALSE(asset);
      continue;
    }
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->body, c.body);
  }
  // Missing means the page fallbacks go on: the main document, never the linked file.
  std::ofstream(site / "index.html") << "home";
  EXPECT_EQ(find_web_asset_on_disk(site, "/leak.txt")->body, "home");
}

TEST(WebRoot, EveryBuiltInFileEqualsItsSourceBytes) {
  WebAssetTable table = built_in_web_assets();
  fs::path staged = fs::path(ZOLT_BUILD_DIR) / "web_root";
  // The documents the script manifest names.
  std::set<std::string> assembled;
  const nlohmann::json manifest = nlohmann::json::parse(read_file(staged / "script-manifest.json"));
  for (const auto &item : manifest.items()) assembled.insert("/" + item.key());
  EXPECT_EQ(assembled, (std::set<std::string>{"/index.html", "/chart-popout.html"}));
  size_t checked = 0;
  for (const auto &entry : fs::recursive_directory_iterator(staged)) {
    if (!entry.is_regular_file()) continue;
    std::string key = "/" + fs::relative(entry.path(), staged).generic_string();
    SCOPED_TRACE(key);
    auto asset = find_web_asset(table, key);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->path, key);
    EXPECT_EQ(asset->body, read_file(entry.path()));
    // What the interface's authors wrote is what is staged, but for the documents, which the build
    // writes whole: their shared markup and their scripts in place of the placeholders.
    fs::path source = fs::path(ZOLT_SOURCE_DIR) / "ui" / key.substr(1);
    if (assembled.count(key)) {
      EXPECT_EQ(asset->body.find("page-assembly"), std::string::npos);
      EXPECT_NE(asset->body, read_file(source));
    } else if (fs::exists(source)) {
      EXPECT_EQ(asset->body, read_file(source));
    }
    ++checked;
  }
  EXPECT_EQ(checked, table.count);
}

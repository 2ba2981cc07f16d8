// The strategies folders and the plug-in listing: the built-in sample, a user plug-in, the first
// id winning, and manifests that are skipped (including huge and deeply nested ones).
#include "strategies/strategies_dir.h"

#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace zolt::strategies {
namespace {

namespace fs = std::filesystem;

void write(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

struct Folders : ::testing::Test {
  fs::path root;
  fs::path user;
  std::optional<std::string> old_data_home;
  std::optional<testing::ScopedSetting> builtin;
  testing::TestApp t;

  void SetUp() override {
    char tmpl[] = "/tmp/zolt-strategies-XXXXXX";
    root = mkdtemp(tmpl);
    if (const char *v = std::getenv("XDG_DATA_HOME")) old_data_home = v;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    user = root / "data" / "com.zolt.trading.terminal" / "strategies";
    builtin.emplace("strategies.builtin_dir", std::string(ZOLT_SOURCE_DIR) + "/ui/strategies");
  }
  void TearDown() override {
    if (old_data_home)
      setenv("XDG_DATA_HOME", old_data_home->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
  }
  json listing() { return list_ea_plugins(strategies_dir_candidates(t.app)); }
  static const json *find(const json &list, const std::string &id) {
    for (const auto &p : list["plugins"])
      if (p["id"] == id) return &p;
    return nullptr;
  }
};

TEST_F(Folders, ListsTheBuiltInSampleAndAUserPlugin) {
  write(user / "MyEA" / "manifest.json",
        R"({"id":"com.user.my-ea","name":"我的策略","entry":"strategy.js"})");
  json list = listing();
  EXPECT_EQ(list["strategiesDir"], user.string());
  const json *sample = find(list, "com.zolt.ea.sample-clock");
  ASSERT_TRUE(sample);
  EXPECT_EQ((*sample)["basePath"], "experts/SampleClockEA");
  std::ifstream in(std::string(ZOLT_SOURCE_DIR) + "/ui/strategies/experts/SampleClockEA/manifest.json");
  EXPECT_EQ((*sample)["manifest"], json::parse(in));
  const json *mine = find(list, "com.user.my-ea");
  ASSERT_TRUE(mine);
  EXPECT_EQ((*mine)["basePath"], "MyEA");
  EXPECT_EQ((*mine)["manifest"]["name"], "我的策略");
  // The built-in folder comes first.
  EXPECT_EQ(list["plugins"][0]["id"], "com.zolt.ea.sample-clock");
}

TEST_F(Folders, TheSamplePackageIsInTheBuiltInIndex) {
  std::ifstream in(std::string(ZOLT_SOURCE_DIR) + "/ui/strategies/index.json");
  json index = json::parse(in);
  EXPECT_EQ(index["apiVersion"], "1");
  bool listed = false;
  for (const auto &p : index["plugins"])
    listed = listed || (p["id"] == "com.zolt.ea.sample-clock" && p["path"] == "experts/SampleClockEA");
  EXPECT_TRUE(listed);
}

TEST_F(Folders, FirstIdWinsAndBadManifestsAreSkipped) {
  write(user / "Copy" / "manifest.json", R"({"id":"com.zolt.ea.sample-clock","name":"copy"})");
  write(user / "EmptyId" / "manifest.json", R"({"id":""})");
  write(user / "NumericId" / "manifest.json", R"({"id":7})");
  write(user / "NoId" / "manifest.json", R"({"name":"x"})");
  write(user / "NotJson" / "manifest.json", "{id: nope");
  write(user / "Array" / "manifest.json", R"(["id"])");
  write(user / "NoManifest" / "strategy.js", "//");
  write(user / "loose.json", R"({"id":"com.loose"})");
  write(user / "Huge" / "manifest.json", R"({"id":"com.huge","pad":")" + std::string(2u << 20, 'x') + "\"}");
  write(user / "Deep" / "manifest.json",
        R"({"id":"com.deep","x":)" + std::string(200000, '[') + std::string(200000, ']') + "}");
  write(user / "Good" / "manifest.json",
        R"({"id":"com.good","x":)" + std::string(60, '[') + std::string(60, ']') + "}");
  json list = listing();
  std::vector<std::string> ids;
  for (const auto &p : list["plugins"])
    ids.push_back(p["id"]);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "com.zolt.ea.sample-clock"), 1);
  EXPECT_EQ((*find(list, "com.zolt.ea.sample-clock"))["basePath"], "experts/SampleClockEA");
  EXPECT_TRUE(find(list, "com.good"));
  for (const char *skipped : {"com.loose", "com.huge", "com.deep"})
    EXPECT_FALSE(find(list, skipped)) << skipped;
  EXPECT_EQ(ids.size(), 2u);
}

TEST_F(Folders, OnlyTheExpertsSubfolderIsScannedWhenThereIsOne) {
  write(user / "experts" / "Inner" / "manifest.json", R"({"id":"com.inner"})");
  write(user / "Outer" / "manifest.json", R"({"id":"com.outer"})");
  json list = listing();
  ASSERT_TRUE(find(list, "com.inner"));
  EXPECT_EQ((*find(list, "com.inner"))["basePath"], "experts/Inner");
  EXPECT_FALSE(find(list, "com.outer"));
}

TEST_F(Folders, NoFoldersOnDiskGiveTheCreatedUserFolderAndNothingListed) {
  builtin.emplace("strategies.builtin_dir", (root / "missing").string());
  EXPECT_FALSE(fs::exists(user));
  json list = listing();
  EXPECT_TRUE(fs::is_directory(user));
  EXPECT_EQ(list, json({{"strategiesDir", user.string()}, {"plugins", json::array()}}));
  auto dir = testing::call_command(t.app, prepare_ea_strategies_dir, json::object());
  EXPECT_TRUE(dir.ok);
  EXPECT_EQ(dir.value, user.string());
  EXPECT_EQ(resolve_strategies_dir({}).error(), "无法解析策略目录");
  EXPECT_EQ(list_ea_plugins({}), json({{"strategiesDir", ""}, {"plugins", json::array()}}));
}

TEST_F(Folders, ListCommandAnswers) {
  auto answer = testing::call_command(t.app, prepare_ea_list_plugins, json::object());
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(find(answer.value, "com.zolt.ea.sample-clock"));
}

}  // namespace
}  // namespace zolt::strategies

// The strategies folders and the plug-in listing: a built-in package, a user plug-in, where each
// came from, the first id winning, and manifests that are skipped (including huge and deeply
// nested ones).
#include "strategies/strategies_dir.h"

#include "fakes/command_call.h"
#include "strategies_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace zolt::strategies {
namespace {

namespace fs = std::filesystem;

using testing_support::write;

// Runs the plug-in listing against real folders on disk. The base SetUp has to run first, because
// it makes `root` and points XDG_DATA_HOME below it; use_builtin then aims the built-in side at
// the strategies folder of the source tree, so these tests depend on the packages kept there. A
// test may call use_builtin again to replace that choice before it calls listing().
struct Folders : testing_support::StrategiesFolders {
  void SetUp() override {
    StrategiesFolders::SetUp();
    use_builtin(fs::path(ZOLT_SOURCE_DIR) / "ui" / "strategies");
  }
  json listing() { return list_ea_plugins(strategies_dir_candidates(t.app)); }
  // Returns a pointer into `list`, so the caller must keep that json alive while using the result.
  // Gives null when no entry has the id, and the first entry when several do, so it can't reveal
  // duplicates.
  static const json *find(const json &list, const std::string &id) {
    for (const auto &p : list["plugins"])
      if (p["id"] == id) return &p;
    return nullptr;
  }
};

TEST_F(Folders, ListsABuiltInPackageAndAUserPluginWithTheirOrigin) {
  // `write` creates the missing parent folders too, so the user strategies folder needs no setup
  // of its own.
  write(user / "MyEA" / "manifest.json",
        R"({"id":"com.user.my-ea","name":"我的策略","entry":"strategy.js"})");
  json list = listing();
  EXPECT_EQ(list["strategiesDir"], user.string());
  const json *shipped = find(list, "com.zolt.ea.dual-ma");
  ASSERT_TRUE(shipped);
  EXPECT_EQ((*shipped)["basePath"], "experts/DualMaEA");
  EXPECT_EQ((*shipped)["origin"], "builtin");
  // Compares with the manifest read from the source tree instead of a literal, so editing fields
  // of the shipped package other than its id does not break this check.
  std::ifstream in(std::string(ZOLT_SOURCE_DIR) + "/ui/strategies/experts/DualMaEA/manifest.json");
  EXPECT_EQ((*shipped)["manifest"], json::parse(in));
  const json *mine = find(list, "com.user.my-ea");
  ASSERT_TRUE(mine);
  EXPECT_EQ((*mine)["basePath"], "MyEA");
  EXPECT_EQ((*mine)["manifest"]["name"], "我的策略");
  EXPECT_EQ((*mine)["origin"], "user");
  // The built-in folder comes first: every user plug-in follows every built-in one.
  EXPECT_EQ(list["plugins"][0]["origin"], "builtin");
  // `back()` is enough here because the test wrote exactly one user plug-in.
  EXPECT_EQ(list["plugins"].back()["id"], "com.user.my-ea");
}

TEST_F(Folders, TheDualMaPackageIsInTheBuiltInIndex) {
  std::ifstream in(std::string(ZOLT_SOURCE_DIR) + "/ui/strategies/index.json");
  json index = json::parse(in);
  EXPECT_EQ(index["apiVersion"], "1");
  // Id and path have to match within the same entry; a right id with a stale path leaves this
  // false.
  bool listed = false;
  for (const auto &p : index["plugins"])
    listed = listed || (p["id"] == "com.zolt.ea.dual-ma" && p["path"] == "experts/DualMaEA");
  EXPECT_TRUE(listed);
}

TEST_F(Folders, FirstIdWinsAndBadManifestsAreSkipped) {
  // Same id as the shipped package. The built-in folder is scanned first, so this copy must be
  // dropped and the entry that stays must keep the built-in path and origin.
  write(user / "Copy" / "manifest.json", R"({"id":"com.zolt.ea.dual-ma","name":"copy"})");
  write(user / "EmptyId" / "manifest.json", R"({"id":""})");
  write(user / "NumericId" / "manifest.json", R"({"id":7})");
  write(user / "NoId" / "manifest.json", R"({"name":"x"})");
  write(user / "NotJson" / "manifest.json", "{id: nope");
  write(user / "Array" / "manifest.json", R"(["id"])");
  write(user / "NoManifest" / "strategy.js", "//");
  // Lies directly in the strategies folder instead of in a package folder of its own, so its valid
  // id must not be picked up.
  write(user / "loose.json", R"({"id":"com.loose"})");
  // Valid JSON with a usable id: the pad alone is 2 << 20 = 2097152 characters, so only its size
  // can rule it out.
  write(user / "Huge" / "manifest.json", R"({"id":"com.huge","pad":")" + std::string(2u << 20, 'x') + "\"}");
  // Also valid JSON, with 200000 arrays inside each other. At about 400 KB it is a fifth of the
  // size of Huge, so the nesting is what gets it skipped.
  write(user / "Deep" / "manifest.json",
        R"({"id":"com.deep","x":)" + std::string(200000, '[') + std::string(200000, ']') + "}");
  // The counterpart of Deep: 60 nested arrays must still be accepted, so a nesting limit can't be
  // set lower than that.
  write(user / "Good" / "manifest.json",
        R"({"id":"com.good","x":)" + std::string(60, '[') + std::string(60, ']') + "}");
  json list = listing();
  std::vector<std::string> ids, user_ids;
  for (const auto &p : list["plugins"]) {
    // The conversion to std::string throws if an id is not a string, so a listed numeric id would
    // fail the test here.
    ids.push_back(p["id"]);
    if (p["origin"] == "user") user_ids.push_back(p["id"]);
  }
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "com.zolt.ea.dual-ma"), 1);
  EXPECT_EQ((*find(list, "com.zolt.ea.dual-ma"))["basePath"], "experts/DualMaEA");
  EXPECT_EQ((*find(list, "com.zolt.ea.dual-ma"))["origin"], "builtin");
  for (const char *skipped : {"com.loose", "com.huge", "com.deep"})
    EXPECT_FALSE(find(list, skipped)) << skipped;
  // The exact comparison also covers the folders that have no id to search for, such as NoId,
  // NotJson and NoManifest.
  EXPECT_EQ(user_ids, std::vector<std::string>{"com.good"});
}

TEST_F(Folders, OnlyTheExpertsSubfolderIsScannedWhenThereIsOne) {
  // Once `experts` exists, its neighbour Outer is no longer looked at. The base path is still
  // counted from the strategies folder, hence "experts/Inner" and not "Inner".
  write(user / "experts" / "Inner" / "manifest.json", R"({"id":"com.inner"})");
  write(user / "Outer" / "manifest.json", R"({"id":"com.outer"})");
  json list = listing();
  ASSERT_TRUE(find(list, "com.inner"));
  EXPECT_EQ((*find(list, "com.inner"))["basePath"], "experts/Inner");
  EXPECT_FALSE(find(list, "com.outer"));
}

TEST_F(Folders, NoFoldersOnDiskGiveTheCreatedUserFolderAndNothingListed) {
  // Replaces the folder chosen in SetUp with one that does not exist.
  use_builtin(root / "missing");
  // The base SetUp only computes this path. The folder appears as a side effect of listing(), so
  // this check has to come before that call.
  EXPECT_FALSE(fs::exists(user));
  json list = listing();
  EXPECT_TRUE(fs::is_directory(user));
  EXPECT_EQ(list, json({{"strategiesDir", user.string()}, {"plugins", json::array()}}));
  auto dir = testing::call_command(t.app, prepare_ea_strategies_dir, json::object());
  EXPECT_TRUE(dir.ok);
  EXPECT_EQ(dir.value, user.string());
  // With no candidates at all the two functions differ: resolving reports an error, while listing
  // answers with an empty folder name and an empty array.
  EXPECT_EQ(resolve_strategies_dir({}).error(), "无法解析策略目录");
  EXPECT_EQ(list_ea_plugins({}), json({{"strategiesDir", ""}, {"plugins", json::array()}}));
}

TEST_F(Folders, ListCommandAnswers) {
  auto answer = testing::call_command(t.app, prepare_ea_list_plugins, json::object());
  // Must stop the test on failure, since `find` below needs an answer with a "plugins" array.
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(find(answer.value, "com.zolt.ea.dual-ma"));
}

}  // namespace
}  // namespace zolt::strategies

// Reading a plug-in of the user's strategies folder by id: the code with its library (the user's
// own, else the built-in one), and everything that must be refused: ids that are not the user's,
// file names that are not bare, links leading out, files too large or not text.
#include "strategies/plugin_read.h"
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

constexpr const char *kEntry = "self.__ZOLT_EA__ = {};\n";
constexpr const char *kLib = "var LIB = 1;\n";

struct PluginRead : testing_support::StrategiesFolders {
  fs::path builtin, outside;

  void SetUp() override {
    StrategiesFolders::SetUp();
    builtin = root / "builtin";
    outside = root / "outside";
    use_builtin(builtin);
    write(builtin / "experts" / "Shipped" / "manifest.json",
          R"({"id":"com.zolt.ea.shipped","entry":"strategy.js"})");
    write(builtin / "experts" / "Shipped" / "strategy.js", kEntry);
    write(outside / "secret.js", "stolen");
  }
  // A plug-in "Mine" (id com.user.mine) in the user's experts folder with these manifest keys.
  fs::path plugin(json keys = {{"entry", "strategy.js"}}) {
    fs::path dir = user / "experts" / "Mine";
    keys["id"] = "com.user.mine";
    write(dir / "manifest.json", keys.dump());
    return dir;
  }
  testing::CommandAnswer read(const std::string &id = "com.user.mine") {
    return testing::call_command(t.app, "ea_read_plugin", json{{"id", id}});
  }
};

TEST_F(PluginRead, ReadsTheEntryWithTheUserLibraryElseTheBuiltInOne) {
  fs::path dir = plugin({{"entry", "strategy.js"}, {"lib", "base.js"}, {"name", "我的"}});
  write(dir / "strategy.js", kEntry);
  write(user / "lib" / "base.js", kLib);
  write(builtin / "lib" / "base.js", "var BUILTIN = 1;\n");

  auto answer = read();
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["id"], "com.user.mine");
  EXPECT_EQ(answer.value["basePath"], "experts/Mine");
  EXPECT_EQ(answer.value["manifest"]["name"], "我的");
  EXPECT_EQ(answer.value["code"], std::string(kLib) + "\n" + kEntry);
  EXPECT_EQ(answer.value["sha256"], "c7d92c21484fcf6d6fdb17d887fb0489d5f3e3f68f5a6d9a97e14145b73e9b91");

  fs::remove(user / "lib" / "base.js");
  answer = read();
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["code"], std::string("var BUILTIN = 1;\n\n") + kEntry);

  fs::remove(builtin / "lib" / "base.js");
  EXPECT_EQ(read().error(), "无法加载策略库: base.js");
}

TEST_F(PluginRead, AnEntryWithoutLibraryIsTheCodeAlone) {
  write(plugin() / "strategy.js", kEntry);
  auto answer = read();
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["code"], kEntry);
  EXPECT_EQ(answer.value["sha256"].get<std::string>().size(), 64u);
}

TEST_F(PluginRead, OnlyTheUsersOwnPluginsAreRead) {
  // The built-in folder's plug-ins are web assets; one of the user's with a built-in id is hidden
  // by the built-in one, as in the listing.
  write(user / "experts" / "Copy" / "manifest.json", R"({"id":"com.zolt.ea.shipped","entry":"strategy.js"})");
  write(user / "experts" / "Copy" / "strategy.js", kEntry);
  EXPECT_EQ(read("com.zolt.ea.shipped").error(), "策略不存在: com.zolt.ea.shipped");
  EXPECT_EQ(read("com.nobody").error(), "策略不存在: com.nobody");
  EXPECT_EQ(read("").error(), "策略不存在: ");
  auto missing = testing::call_command(t.app, "ea_read_plugin", json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error().find("id"), std::string::npos) << missing.error();
}

TEST_F(PluginRead, NamesThatAreNotBareFileNamesAreRefused) {
  write(plugin() / "strategy.js", kEntry);
  write(user / "lib" / "base.js", kLib);
  const std::string with_nul("x\0.js", 5);
  const struct {
    json name;
    std::string shown;
  } cases[] = {
      {"../x.js", "../x.js"}, {"a/b.js", "a/b.js"}, {"..\\x.js", "..\\x.js"},
      {"/etc/passwd", "/etc/passwd"}, {"", ""}, {with_nul, with_nul},
      {"C:x.js", "C:x.js"}, {"..", ".."}, {".", "."}, {7, "7"},
  };
  for (const auto &c : cases) {
    plugin({{"entry", c.name}});
    EXPECT_EQ(read().error(), "策略入口文件名无效: " + c.shown) << c.shown;
    plugin({{"entry", "strategy.js"}, {"lib", c.name}});
    EXPECT_EQ(read().error(), "策略库文件名无效: " + c.shown) << c.shown;
  }
  // A missing entry is no name either; a name with dots inside is still a file name.
  plugin({{"name", "x"}});
  EXPECT_EQ(read().error(), "策略入口文件名无效: ");
  write(user / "experts" / "Mine" / "v1.2.strategy.js", kEntry);
  plugin({{"entry", "v1.2.strategy.js"}});
  EXPECT_TRUE(read().ok);
}

TEST_F(PluginRead, LinksLeadingOutOfTheFoldersAreRefused) {
  fs::path dir = plugin({{"entry", "strategy.js"}, {"lib", "base.js"}});
  write(user / "lib" / "base.js", kLib);
  fs::create_symlink(outside / "secret.js", dir / "strategy.js");
  EXPECT_EQ(read().error(), "策略文件不在策略目录内");

  // The entry may not reach the library folder, nor a sibling whose name merely begins alike.
  fs::remove(dir / "strategy.js");
  fs::create_symlink(user / "lib" / "base.js", dir / "strategy.js");
  EXPECT_EQ(read().error(), "策略文件不在策略目录内");
  write(user / "experts" / "Mine2" / "strategy.js", kEntry);
  fs::remove(dir / "strategy.js");
  fs::create_symlink(user / "experts" / "Mine2" / "strategy.js", dir / "strategy.js");
  EXPECT_EQ(read().error(), "策略文件不在策略目录内");

  fs::remove(dir / "strategy.js");
  write(dir / "strategy.js", kEntry);
  fs::remove(user / "lib" / "base.js");
  fs::create_symlink(outside / "secret.js", user / "lib" / "base.js");
  EXPECT_EQ(read().error(), "策略文件不在策略目录内");

  // A plug-in folder that is itself a link out of the strategies folder.
  fs::remove_all(dir);
  write(outside / "Away" / "manifest.json", R"({"id":"com.user.away","entry":"strategy.js"})");
  write(outside / "Away" / "strategy.js", kEntry);
  fs::create_directory_symlink(outside / "Away", user / "experts" / "Away");
  EXPECT_EQ(read("com.user.away").error(), "策略文件不在策略目录内");
}

TEST_F(PluginRead, FilesThatAreTooLargeMissingOrNotTextAreRefused) {
  fs::path dir = plugin();
  EXPECT_EQ(read().error(), "无法加载策略: strategy.js");
  fs::create_directory(dir / "strategy.js");
  EXPECT_EQ(read().error(), "无法加载策略: strategy.js");
  fs::remove(dir / "strategy.js");

  write(dir / "strategy.js", std::string(kMaxPluginFileBytes, ' '));
  EXPECT_TRUE(read().ok);
  write(dir / "strategy.js", std::string(kMaxPluginFileBytes + 1, ' '));
  EXPECT_EQ(read().error(), "策略文件过大（上限 2 MB）");

  // A file holding more than its size said when the read began (here one of /proc, which reports
  // size 0) is refused like one that grew while being read.
  EXPECT_EQ(read_small_file("/proc/self/status", kMaxPluginFileBytes).status, SmallFile::kUnreadable);

  write(dir / "strategy.js", "var s = '\xff\xfe';");
  EXPECT_EQ(read().error(), "无法加载策略: strategy.js");

  write(dir / "strategy.js", kEntry);
  plugin({{"entry", "strategy.js"}, {"lib", "big.js"}});
  write(user / "lib" / "big.js", std::string(kMaxPluginFileBytes + 1, ' '));
  EXPECT_EQ(read().error(), "策略文件过大（上限 2 MB）");
}

}  // namespace
}  // namespace zolt::strategies

// Where the bridge is looked for: beside the terminal in a release build, also in the working
// folder and a checkout's build outputs in a development build.
#include "bridge/bridge_paths.h"
#include "bridge_harness.h"

namespace zolt::bridge::testing {
namespace {

// Parent folders come first because ofstream creates the file but no folders. The file stays
// empty: these tests compare only which path is picked.
void touch(const fs::path &p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "";
}

// Runs a test body from another working folder and comes back.
struct WorkingFolder {
  // The old folder is saved before the change. The working folder belongs to the whole process, so
  // tests using this must not share a process with others running at the same time.
  explicit WorkingFolder(const fs::path &p) : saved(fs::current_path()) { fs::current_path(p); }
  ~WorkingFolder() { fs::current_path(saved); }
  fs::path saved;
};

// Both trees sit under one fresh temporary root: app is what the host reports as its resource
// folder, checkout stands for a source tree. Each test adds just the files it wants found.
struct BridgeProbing : ::testing::Test {
  BridgeProbing() : base(make_temp_root()) {
    resources = base / "app";
    cwd = base / "checkout";
    fs::create_directories(resources);
    fs::create_directories(cwd);
    host.resources = resources;
  }
  ~BridgeProbing() override { fs::remove_all(base); }
  fs::path base, resources, cwd;
  zolt::testing::FakeHost host;
};

// The working folder holds an executable and would win in a development build. With false it is
// skipped, and a library in DLL_New alone is enough to mark app/resources as the root.
TEST_F(BridgeProbing, AReleaseBuildLooksOnlyBesideItself) {
  touch(cwd / "ZOLTcore/ZOLTcore");
  touch(resources / "resources/DLL_New/MicroZOLTNet2.so");
  WorkingFolder in(cwd);
  BridgePaths paths(false);
  EXPECT_EQ(paths.resolve_root_dir(host), resources / "resources");
}

// Both folders qualify, the outer by a library and the inner by an executable. The outer wins, so
// folder order decides and not the kind of file found.
TEST_F(BridgeProbing, TheResourceFolderItselfComesBeforeItsResourcesFolder) {
  touch(resources / "DLL_New/mt5api.so");
  touch(resources / "resources/ZOLTcore/ZOLTcore");
  EXPECT_EQ(BridgePaths(false).resolve_root_dir(host), resources);
}

// The expected value is read back with current_path() because the system may report the folder
// with symbolic links resolved, which can differ in text from cwd.
TEST_F(BridgeProbing, ADevelopmentBuildTriesTheWorkingFolderFirst) {
  touch(cwd / "ZOLTcore/ZOLTcore");
  touch(resources / "ZOLTcore/ZOLTcore");
  WorkingFolder in(cwd);
  EXPECT_EQ(BridgePaths(true).resolve_root_dir(host), fs::current_path());
}

// The build folder itself holds nothing that marks a root, so the search goes one level up, from
// checkout/build-bridge to checkout.
TEST_F(BridgeProbing, ADevelopmentRunFromTheBuildFolderFindsTheCheckout) {
  touch(cwd / "DLL_New/MicroZOLTNet2.so");
  fs::create_directories(cwd / "build-bridge");
  WorkingFolder in(cwd / "build-bridge");
  EXPECT_EQ(BridgePaths(true).resolve_root_dir(host), fs::current_path().parent_path());
}

// One BridgePaths object serves the whole test, since it is the object that remembers a find. With
// nothing installed it returns the resource folder and a default executable path, and keeps
// neither.
TEST_F(BridgeProbing, AFallbackRootIsProbedAgainUntilTheBridgeIsInstalled) {
  BridgePaths paths(false);
  EXPECT_EQ(paths.resolve_root_dir(host), resources);
  EXPECT_EQ(paths.find_bridge_exe(host), resources / "ZOLTcore/ZOLTcore");
  touch(resources / "resources/ZOLTcore/ZOLTcore");
  EXPECT_EQ(paths.resolve_root_dir(host), resources / "resources");
  EXPECT_EQ(paths.find_bridge_exe(host), resources / "resources/ZOLTcore/ZOLTcore");
  // Found once, kept for the life of the process.
  fs::remove_all(resources / "resources");
  // The files are gone by now, so this answer can come only from what the object remembered.
  EXPECT_EQ(paths.resolve_root_dir(host), resources / "resources");
  EXPECT_EQ(paths.find_bridge_exe(host), resources / "resources/ZOLTcore/ZOLTcore");
}

TEST_F(BridgeProbing, ExecutableNamesInProbingOrder) {
  struct Case {
    bool development;
    std::vector<const char *> present;
    const char *chosen;
  };
  // The order inside present has no effect. The first and fourth rows hold the same files and
  // differ only in the flag: development takes bridge/ZOLTcore-publish, release takes
  // ZOLTcore/ZOLTcore.
  const Case cases[] = {
      {true, {"ZOLTcore/ZOLTcore", "bridge/ZOLTcore-publish/ZOLTcore"}, "bridge/ZOLTcore-publish/ZOLTcore"},
      {true, {"ZOLTcore/ZOLTcore", "bridge/ZOLTcore/bin/Release/net8.0/ZOLTcore"}, "bridge/ZOLTcore/bin/Release/net8.0/ZOLTcore"},
      {true,
       {"bridge/ZOLTcore/bin/Release/net8.0/ZOLTcore", "bridge/ZOLTcore/bin/Release/net8.0/linux-x64/publish/ZOLTcore"},
       "bridge/ZOLTcore/bin/Release/net8.0/linux-x64/publish/ZOLTcore"},
      {false, {"ZOLTcore/ZOLTcore", "bridge/ZOLTcore-publish/ZOLTcore"}, "ZOLTcore/ZOLTcore"},
      {false, {"bridge/ZOLTcore-publish/ZOLTcore", "ZeDirOdor/ZOLTcore"}, "ZeDirOdor/ZOLTcore"},
      {false, {"ZeDirOdor/ZOLTcore", "ZeDirOdor/ZeDirOdor", "ZOLTcore/ZeDirOdor"}, "ZOLTcore/ZeDirOdor"},
      {false, {"ZeDirOdor/ZOLTcore", "ZeDirOdor/ZeDirOdor"}, "ZeDirOdor/ZeDirOdor"},
  };
  for (const auto &c : cases) {
    // Files left by the row before could come earlier in the probing order and win.
    fs::remove_all(resources);
    touch(resources / "DLL_New/MicroZOLTNet2.so");
    for (auto *p : c.present) touch(resources / p);
    SCOPED_TRACE(c.chosen);
    // A new object for each row, as a reused one would go on returning its first find.
    EXPECT_EQ(BridgePaths(c.development).find_bridge_exe(host), resources / c.chosen);
  }
}

// Bridge(true) selects the development order, which knows the publish folder. The harness installs
// no executable of its own, and the library file makes h.root the root even though the executable
// lies two folders deeper.
TEST(BridgeLaunch, TheChildWorksInTheFolderOfItsExecutable) {
  BridgeHarness h({}, {}, {.install = false});
  fs::create_directories(h.root / "DLL_New");
  std::ofstream(h.root / "DLL_New/MicroZOLTNet2.so") << "";
  h.exe = install_fake_bridge(h.root, "bridge/ZOLTcore-publish/ZOLTcore");
  auto bridge = std::make_shared<Bridge>(true);
  start_stdin_writer(*bridge);
  BridgeState dev(bridge, h.saved);
  Reply r = bridge_request(dev, h.host(), {{"type", "ping"}}, 5s);
  json data = reply_of(r)["data"];
  // The child reports its folder with links resolved, hence canonical. The root on the next lines
  // is passed on as text and compared unchanged.
  EXPECT_EQ(fs::path(data["cwd"].get<std::string>()), fs::canonical(h.root / "bridge/ZOLTcore-publish"));
  EXPECT_EQ(data["root"], h.root.string());
  bridge_shutdown(*bridge, true);
}

}  // namespace
}  // namespace zolt::bridge::testing

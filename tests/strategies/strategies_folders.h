// A temporary home for the strategies tests: a data folder (XDG_DATA_HOME, put back afterwards)
// whose user strategies folder is `user`, and a built-in folder chosen by each test.
#pragma once

#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"  // ScopedSetting

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace zolt::strategies::testing_support {

namespace fs = std::filesystem;

inline void write(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

struct StrategiesFolders : ::testing::Test {
  fs::path root;
  fs::path user;
  std::optional<std::string> old_data_home;
  std::optional<testing::ScopedSetting> builtin_setting;
  testing::TestApp t;

  void SetUp() override {
    std::string tmpl = "/tmp/zolt-strategies-XXXXXX";
    root = mkdtemp(tmpl.data());
    if (const char *v = std::getenv("XDG_DATA_HOME")) old_data_home = v;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    user = root / "data" / "com.zolt.trading.terminal" / "strategies";
  }
  void TearDown() override {
    if (old_data_home)
      setenv("XDG_DATA_HOME", old_data_home->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
  }
  void use_builtin(const fs::path &dir) { builtin_setting.emplace("strategies.builtin_dir", dir.string()); }
};

}  // namespace zolt::strategies::testing_support

// A secret store of its own for each test: the vault folder, the key file (as the key source) and
// so the secrets folder beside them in a temporary folder.
#pragma once

#include "fakes/mock_http_server.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zolt::testing {

class SecretStoreTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::filesystem::path vault_dir = tmp.path / "cred";
  std::filesystem::path secrets_dir = tmp.path / "secrets";  // the vault folder's sibling
  ScopedSetting vault{"vault.dir", vault_dir.string()};
  ScopedSetting key{"vault.key_file", (tmp.path / "master.key").string()};
  ScopedSetting source{"vault.key_source", "file"};

  std::vector<std::filesystem::path> secret_files() const {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::exists(secrets_dir))
      for (const auto &e : std::filesystem::directory_iterator(secrets_dir)) out.push_back(e.path());
    return out;
  }
  static std::string read_file(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

}  // namespace zolt::testing

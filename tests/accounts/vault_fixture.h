// A vault of its own for each test: a temporary folder for the entries and the key file, and the
// key file chosen as the key source.
#pragma once

#include "fakes/temp_dir.h"
#include "fakes/mock_http_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace zolt::testing {

inline std::string read_text_file(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_text_file(const std::filesystem::path &p, const std::string &text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

class VaultTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::filesystem::path vault_dir = tmp.path / "cred";
  std::filesystem::path key_file = tmp.path / "master.key";
  ScopedSetting dir{"vault.dir", vault_dir.string()};
  std::optional<ScopedSetting> key{std::in_place, "vault.key_file", key_file.string()};
  ScopedSetting source{"vault.key_source", "file"};

  // Another user's (or machine's) master key from here on.
  void use_other_master_key() {
    key.reset();
    key.emplace("vault.key_file", (tmp.path / "other.key").string());
  }

  std::vector<std::string> vault_names() const {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(vault_dir)) out.push_back(e.path().filename().string());
    return out;
  }
};

}  // namespace zolt::testing

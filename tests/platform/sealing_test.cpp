// Sealing a secret for the current user: AES-256-GCM under the master key, bound to its context,
// and the master key file itself.
#include "fakes/temp_dir.h"
#include "platform/sealing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace zolt::platform;

using zolt::testing::TempDir;
using zolt::testing::mode_of;

namespace {


MasterKeyConfig file_config(const fs::path &key_file) { return {KeySource::File, key_file}; }

const std::string kContext = "account MT5:ZoltSim-Demo:5001001";

}  // namespace

// ------------------------------------------------------------------ the key file

TEST(MasterKeyFile, IsMadeOnceOwnerOnlyAndThenReused) {
  TempDir tmp;
  const fs::path key_file = tmp.path / "data" / "master.key";
  MasterKey first = file_master_key(key_file);
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.key.size(), kMasterKeySize);
  EXPECT_EQ(fs::file_size(key_file), kMasterKeySize);
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);

  MasterKey again = file_master_key(key_file);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.key.view(), first.key.view());
}

TEST(MasterKeyFile, ConcurrentFirstUsesAgreeOnOneKey) {
  TempDir tmp;
  const fs::path key_file = tmp.path / "master.key";
  std::vector<std::string> keys(8);
  std::vector<std::thread> threads;
  for (auto &k : keys)
    threads.emplace_back([&] {
      MasterKey m = file_master_key(key_file);
      k = m.ok() ? std::string(m.key.view()) : m.error;
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 1u);
  EXPECT_EQ(keys.front().size(), kMasterKeySize);
}

TEST(MasterKeyFile, RefusesAKeyFileOthersCanReadOrOfTheWrongSize) {
  TempDir tmp;
  const fs::path open = tmp.path / "open.key";
  std::ofstream(open) << std::string(32, 'k');
  ::chmod(open.c_str(), 0644);
  EXPECT_EQ(file_master_key(open).error, "key file " + open.string() + ": open to other users (mode 0644)");

  const fs::path short_key = tmp.path / "short.key";
  std::ofstream(short_key) << std::string(31, 'k');
  ::chmod(short_key.c_str(), 0600);
  EXPECT_EQ(file_master_key(short_key).error, "key file " + short_key.string() + ": 31 bytes, expected 32");
}

// ------------------------------------------------------------------ sealing

TEST(Sealing, RoundTripRecordsTheFileSource) {
  TempDir tmp;
  const auto config = file_config(tmp.path / "master.key");
  const std::string secret = "pass word 密码";
  Sealed sealed = seal_for_user(secret, kContext, config);
  ASSERT_TRUE(sealed.ok()) << sealed.error;
  EXPECT_EQ(sealed.bytes.size(), 3 + 12 + secret.size() + 16);
  EXPECT_EQ(sealed_key_source(sealed.bytes), KeySource::File);
  EXPECT_EQ(sealed.bytes.find(secret), std::string::npos);

  Unsealed opened = unseal_for_user(sealed.bytes, kContext, config);
  ASSERT_TRUE(opened.ok()) << opened.error;
  EXPECT_EQ(opened.plain.view(), secret);

  // A fresh nonce every time: the same secret never seals to the same bytes.
  EXPECT_NE(seal_for_user(secret, kContext, config).bytes, sealed.bytes);
}

TEST(Sealing, EveryChangedBitAnotherContextOrAnotherKeyFails) {
  TempDir tmp;
  const auto config = file_config(tmp.path / "master.key");
  const std::string sealed = seal_for_user("secret", kContext, config).bytes;
  ASSERT_FALSE(sealed.empty());

  for (std::size_t i = 0; i < sealed.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = sealed;
      changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
      ASSERT_FALSE(unseal_for_user(changed, kContext, config).ok()) << "byte " << i << " bit " << bit;
    }
  }
  EXPECT_FALSE(unseal_for_user(sealed, kContext + " ", config).ok());
  EXPECT_FALSE(unseal_for_user(sealed.substr(0, sealed.size() - 1), kContext, config).ok());
  EXPECT_FALSE(unseal_for_user(sealed, kContext, file_config(tmp.path / "other.key")).ok());
}

TEST(Sealing, AKeyringBlobNeverOpensWithTheKeyFile) {
  // No Secret Service for this process: nothing here may reach the desktop's real keyring.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zolt-test-bus", 1);
  TempDir tmp;
  const auto config = file_config(tmp.path / "master.key");
  MasterKey file_key = file_master_key(config.key_file);
  ASSERT_TRUE(file_key.ok());

  // Sealed with the very bytes of the key file, but recorded as sealed by the keyring.
  const std::string sealed = seal_with_key(file_key.key, KeySource::Keyring, "secret", kContext).bytes;
  EXPECT_TRUE(unseal_with_key(file_key.key, sealed, kContext).ok());
  Unsealed opened = unseal_for_user(sealed, kContext, config);
  EXPECT_FALSE(opened.ok());
  EXPECT_NE(opened.error.find("Secret Service"), std::string::npos) << opened.error;

  // Asked to seal with the keyring, it fails rather than use the file.
  Sealed refused = seal_for_user("secret", kContext, {KeySource::Keyring, config.key_file});
  EXPECT_FALSE(refused.ok());
  // With no source chosen and no Secret Service answering, the file is used.
  Sealed by_default = seal_for_user("secret", kContext, {std::nullopt, config.key_file});
  ASSERT_TRUE(by_default.ok()) << by_default.error;
  EXPECT_EQ(sealed_key_source(by_default.bytes), KeySource::File);
}

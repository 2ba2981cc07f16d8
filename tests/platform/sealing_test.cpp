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
#include <functional>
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
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->size(), kMasterKeySize);
  EXPECT_EQ(fs::file_size(key_file), kMasterKeySize);
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);

  MasterKey again = file_master_key(key_file);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->view(), first->view());
}

TEST(MasterKeyFile, ConcurrentFirstUsesAgreeOnOneKey) {
  TempDir tmp;
  const fs::path key_file = tmp.path / "master.key";
  std::vector<std::string> keys(8);
  std::vector<std::thread> threads;
  for (auto &k : keys)
    threads.emplace_back([&] {
      MasterKey m = file_master_key(key_file);
      k = m.ok() ? std::string(m->view()) : m.error();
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
  EXPECT_EQ(file_master_key(open).error(), "key file " + open.string() + ": open to other users (mode 0644)");

  const fs::path short_key = tmp.path / "short.key";
  std::ofstream(short_key) << std::string(31, 'k');
  ::chmod(short_key.c_str(), 0600);
  EXPECT_EQ(file_master_key(short_key).error(), "key file " + short_key.string() + ": 31 bytes, expected 32");
}

// A refused key file says what was found, so the user can be told what to fix; a refused key file
// is never replaced by a fresh key (that would lose every secret sealed with it).
TEST(MasterKeyFile, ARefusedKeyFileTellsWhatWasFound) {
  TempDir tmp;
  using Kind = KeyFileFault::Kind;
  struct Case {
    const char *name;
    std::function<void(const fs::path &)> make;
    Kind kind;
    unsigned mode;        // as found, for OpenToOthers
    std::uintmax_t size;  // as found; the file's size for every regular file
  };
  auto key_file = [](std::size_t size, mode_t mode) {
    return [=](const fs::path &p) {
      std::ofstream(p) << std::string(size, 'k');
      ::chmod(p.c_str(), mode);
    };
  };
  const std::vector<Case> cases = {
      {"group readable", key_file(32, 0640), Kind::OpenToOthers, 0640, 32},
      {"world readable", key_file(32, 0604), Kind::OpenToOthers, 0604, 32},
      {"one byte short", key_file(31, 0600), Kind::WrongSize, 0, 31},
      {"beyond what is read", key_file(5000, 0600), Kind::WrongSize, 0, 5000},
      {"empty", key_file(0, 0600), Kind::WrongSize, 0, 0},
      {"a folder", [](const fs::path &p) { fs::create_directory(p); }, Kind::NotRegular, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = tmp.path / c.name;
    c.make(p);
    MasterKey key = file_master_key(p);
    ASSERT_FALSE(key.ok());
    const auto &fault = key.failure().key_file_fault;
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, c.kind);
    EXPECT_EQ(fault->path, p);
    if (c.kind == Kind::OpenToOthers) {
      EXPECT_EQ(fault->mode, c.mode);
    }
    if (c.kind == Kind::WrongSize) {
      EXPECT_EQ(fault->size, c.size);
    }
    // Sealing passes the finding on.
    Sealed sealed = seal_for_user("secret", kContext, file_config(p));
    ASSERT_FALSE(sealed.ok());
    ASSERT_TRUE(sealed.failure().key_file_fault);
    EXPECT_EQ(sealed.failure().key_file_fault->kind, c.kind);
    if (c.kind != Kind::NotRegular) {
      EXPECT_EQ(fs::file_size(p), c.size) << "the refused key file was replaced";
    }
  }
  // A key file that is simply absent is made, not a fault; a folder that cannot hold one is no
  // key file fault either.
  EXPECT_TRUE(file_master_key(tmp.path / "fresh.key").ok());
  std::ofstream(tmp.path / "plain") << "x";
  MasterKey blocked = file_master_key(tmp.path / "plain" / "master.key");
  ASSERT_FALSE(blocked.ok());
  EXPECT_FALSE(blocked.failure().key_file_fault);
}

TEST(MasterKeyFile, AKeyFileOfAnotherUserIsAFault) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  TempDir tmp;
  const fs::path p = tmp.path / "foreign.key";
  std::ofstream(p) << std::string(32, 'k');
  ::chmod(p.c_str(), 0600);
  ASSERT_EQ(::chown(p.c_str(), 4242, 4242), 0);
  MasterKey key = file_master_key(p);
  ASSERT_FALSE(key.ok());
  const auto &fault = key.failure().key_file_fault;
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->kind, KeyFileFault::Kind::OtherOwner);
  EXPECT_EQ(fault->uid, 4242u);
}

// ------------------------------------------------------------------ sealing

TEST(Sealing, RoundTripRecordsTheFileSource) {
  TempDir tmp;
  const auto config = file_config(tmp.path / "master.key");
  const std::string secret = "pass word 密码";
  Sealed sealed = seal_for_user(secret, kContext, config);
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  EXPECT_EQ(sealed->size(), 3 + 12 + secret.size() + 16);
  EXPECT_EQ(sealed_key_source(*sealed), KeySource::File);
  EXPECT_EQ(sealed->find(secret), std::string::npos);

  Unsealed opened = unseal_for_user(*sealed, kContext, config);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->view(), secret);

  // A fresh nonce every time: the same secret never seals to the same bytes.
  Sealed again = seal_for_user(secret, kContext, config);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_NE(*again, *sealed);
}

TEST(Sealing, EveryChangedBitAnotherContextOrAnotherKeyFails) {
  TempDir tmp;
  const auto config = file_config(tmp.path / "master.key");
  Sealed made = seal_for_user("secret", kContext, config);
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string sealed = *made;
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
  Sealed made = seal_with_key(*file_key, KeySource::Keyring, "secret", kContext);
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string sealed = *made;
  EXPECT_TRUE(unseal_with_key(*file_key, sealed, kContext).ok());
  Unsealed opened = unseal_for_user(sealed, kContext, config);
  EXPECT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find("Secret Service"), std::string::npos) << opened.error();

  // Asked to seal with the keyring, it fails rather than use the file.
  Sealed refused = seal_for_user("secret", kContext, {KeySource::Keyring, config.key_file});
  EXPECT_FALSE(refused.ok());
  // With no source chosen and no Secret Service answering, the file is used.
  Sealed by_default = seal_for_user("secret", kContext, {std::nullopt, config.key_file});
  ASSERT_TRUE(by_default.ok()) << by_default.error();
  EXPECT_EQ(sealed_key_source(*by_default), KeySource::File);
}

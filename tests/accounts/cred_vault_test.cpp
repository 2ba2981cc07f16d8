// The credential vault: its files, their exact format, and every way a file can fail to open.
#include "accounts/cred_vault.h"

#include "accounts/base64.h"
#include "accounts/vault_sealing.h"
#include "app/json.h"
#include "fakes/stderr_capture.h"
#include "vault_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace fs = std::filesystem;
using namespace zolt::accounts;
using zolt::testing::mode_of;
using zolt::testing::read_text_file;
using zolt::testing::VaultTest;
using zolt::testing::write_text_file;

namespace {

// The id is the other three fields joined by colons, and it holds no character that the vault
// replaces in a file name, so the hash of the raw id below is also the hash the vault uses.
const CredMeta kDemo{"MT5:ZoltSim-Demo:5001001", "MT5", "ZoltSim-Demo", "5001001"};
// sha256("MT5:ZoltSim-Demo:5001001"), first 24 hex digits
const char *kDemoFile = "07c98a9ae83e283c675a8449.bin";
// Blanks at both ends would reveal trimming, and the CJK text makes the byte count differ from the
// character count: 25 bytes in UTF-8, which is what size() gives and what the sealed length is
// checked against.
const std::string kPassword = " pass word 密码 パス ";

// Takes the sealed part out of a well-formed vault file. A text that does not parse, or has no
// string under "blob", throws and fails the test, so this must be given the file as stored, before
// any damage.
std::string blob_of(const std::string &file) {
  return nlohmann::ordered_json::parse(file)["blob"].get<std::string>();
}

// Parses, edits and writes the file back. The ordered type keeps the keys in file order and
// dump(2) uses the vault's own indentation, so the edit is the one difference from the stored text
// and a failure can be put down to it.
std::string with_json(const std::string &file, const std::function<void(nlohmann::ordered_json &)> &edit) {
  auto j = nlohmann::ordered_json::parse(file);
  edit(j);
  return j.dump(2);
}

// Edits the raw text for what a JSON object cannot hold, such as the same key twice. The first
// match is the one changed. A missing match is reported as a failure and the text comes back
// unedited, so a change of file format cannot quietly turn a tampering case into an untouched
// file.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// ------------------------------------------------------------------ the file

TEST_F(VaultTest, RoundTripOfAPasswordWithBlanksAndCjk) {
  // ASSERT rather than EXPECT, here and on the load: reading through a failed result further down
  // would make no sense, so the test stops with the error text instead.
  ASSERT_TRUE(cred_vault_store(kDemo, kPassword).ok());
  LoadedCredential loaded = cred_vault_load(kDemo.account_id);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->password, kPassword);
  EXPECT_EQ(loaded->meta.account_id, kDemo.account_id);
  EXPECT_EQ(loaded->meta.platform, "MT5");
  EXPECT_EQ(loaded->meta.server, "ZoltSim-Demo");
  EXPECT_EQ(loaded->meta.login, "5001001");
}

// Pins the stored form byte by byte, because files already on disk must stay readable: a changed
// name rule, key order or indentation fails here even if a round trip still works.
TEST_F(VaultTest, FileNameKeyOrderModeAndNoPlaintext) {
  ASSERT_TRUE(cred_vault_store(kDemo, kPassword).ok());
  EXPECT_EQ(vault_names(), std::vector<std::string>{kDemoFile});
  const fs::path file = vault_dir / kDemoFile;
  EXPECT_EQ(cred_vault_path(kDemo.account_id).value(), file);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(vault_dir), 0700u);

  const std::string text = read_text_file(file);
  const std::string blob = blob_of(text);
  // The blob is taken from the file itself and put back into the expected text, so this comparison
  // fixes everything around it: two-space indentation, v before meta before blob, and no newline
  // after the last brace. The blob's own content is checked below.
  EXPECT_EQ(text,
            "{\n"
            "  \"v\": 2,\n"
            "  \"meta\": {\n"
            "    \"accountId\": \"MT5:ZoltSim-Demo:5001001\",\n"
            "    \"platform\": \"MT5\",\n"
            "    \"server\": \"ZoltSim-Demo\",\n"
            "    \"login\": \"5001001\"\n"
            "  },\n"
            "  \"blob\": \"" + blob + "\"\n"
            "}");
  for (const std::string piece : {"pass", "word", "密码", "パス"}) EXPECT_EQ(text.find(piece), std::string::npos) << piece;
  // The first search would miss a password that was merely encoded, so its base64 form is looked
  // for as well.
  EXPECT_EQ(text.find(base64_encode(kPassword)), std::string::npos);
  // The sealed bytes: header, nonce, the password's length of ciphertext, tag.
  EXPECT_EQ(base64_decode_strict(blob).value().size(), 3 + 12 + kPassword.size() + 16);
}

// The file name comes from the sanitised id, while the sealing is bound to the id as given. Two
// ids that differ in a replaced character therefore share a file, and the second to be stored
// would take the place of the first.
TEST_F(VaultTest, NamesAreSanitisedButTheEntropyIsNot) {
  const CredMeta blank{"MT5:Broker Live:42", "MT5", "Broker Live", "42"};
  ASSERT_TRUE(cred_vault_store(blank, "secret").ok());
  // One underscore stands for one character, not one byte: the blank gives one, and the slash and
  // the two CJK characters give three, although those two characters take six bytes.
  EXPECT_EQ(sanitize_vault_id("MT5:Broker Live/密码:42"), "MT5:Broker_Live___:42");
  // One file for both spellings, yet only the one that stored it opens it.
  EXPECT_EQ(vault_names(), std::vector<std::string>{"0ebfa2ebdf3ac575e1778dc6.bin"});
  EXPECT_TRUE(cred_vault_has("MT5:Broker_Live:42"));
  EXPECT_EQ(cred_vault_load("MT5:Broker_Live:42").error(), kUnprotectFailed);
  EXPECT_TRUE(cred_vault_load("MT5:Broker Live:42").ok());
}

TEST_F(VaultTest, AnEmptyAccountIdIsAnId) {
  // The vault does not refuse such an id: the file gets a name of the usual shape, and the same id
  // opens it again.
  ASSERT_TRUE(cred_vault_store({"", "MT4", "", ""}, "x").ok());
  EXPECT_EQ(vault_names(), std::vector<std::string>{"e3b0c44298fc1c149afbf4c8.bin"});
  EXPECT_EQ(cred_vault_load("").value().password, "x");
}

// ------------------------------------------------------------------ what makes a file fail to open

TEST_F(VaultTest, TamperedFilesFailWithTheirOwnText) {
  struct Case {
    const char *name;
    std::function<std::string(const std::string &file)> tamper;  // the new file text
    std::string error;                                            // empty: loads
    // Set where the rest of the text depends on where the parser stopped; then just the opening of
    // the error is compared.
    bool error_is_prefix = false;
  };
  // The texts fall into three groups. A file that does not have the expected shape is reported as
  // damaged, with the field or type at fault; a blob that is not strict base64 is a decoding
  // failure; a blob that decodes but does not open gives kUnprotectFailed. Cases with an empty
  // error show what the reader tolerates: another version number, unknown keys and the array form.
  const std::vector<Case> cases = {
      {"untouched", [](const std::string &f) { return f; }, ""},
      {"flipped blob byte", [](const std::string &f) {
         // The sealed bytes are 3 of header, 12 of nonce, 25 of ciphertext and 16 of tag, so index
         // 20 is the sixth byte of ciphertext. One flipped bit there leaves the header and the
         // base64 valid, and the failure has to come from the authentication.
         std::string sealed = base64_decode_strict(blob_of(f)).value();
         sealed[20] = static_cast<char>(sealed[20] ^ 0x01);
         return with_json(f, [&](auto &j) { j["blob"] = base64_encode(sealed); });
       }, kUnprotectFailed},
      {"canonical base64 of something unsealed", [](const std::string &f) {
         // This decodes to the two bytes "AB", far short of the 31 that header, nonce and tag
         // need, so the decoder accepts it and the opening fails.
         return with_json(f, [](auto &j) { j["blob"] = "QUI="; });
       }, kUnprotectFailed},
      {"non-canonical base64", [](const std::string &f) {
         return with_json(f, [](auto &j) { j["blob"] = "QUJ="; });  // "AB" with stray low bits
       }, "凭据解码失败: non-zero trailing bits at offset 2"},
      {"base64 with a line break", [](const std::string &f) {
         return with_json(f, [](auto &j) { j["blob"] = "QUI=\n"; });
       }, "凭据解码失败: invalid length 5 (not a multiple of 4)"},
      {"v as a string", [](const std::string &f) { return with_json(f, [](auto &j) { j["v"] = "2"; }); },
       "凭据损坏: invalid type: string \"2\", expected u32"},
      {"v fractional", [](const std::string &f) { return replaced(f, "\"v\": 2,", "\"v\": 2.5,"); },
       "凭据损坏: invalid type: floating point `2.5`, expected u32"},
      {"v beyond 32 bits", [](const std::string &f) { return replaced(f, "\"v\": 2,", "\"v\": 4294967296,"); },
       "凭据损坏: invalid value: integer `4294967296`, expected u32"},
      {"v negative", [](const std::string &f) { return replaced(f, "\"v\": 2,", "\"v\": -1,"); },
       "凭据损坏: invalid value: integer `-1`, expected u32"},
      {"v missing", [](const std::string &f) { return with_json(f, [](auto &j) { j.erase("v"); }); },
       "凭据损坏: missing field `v`"},
      {"unknown v", [](const std::string &f) { return with_json(f, [](auto &j) { j["v"] = 7; }); }, ""},
      {"unknown keys are skipped", [](const std::string &f) {
         // A nested object as the value shows that a whole unknown subtree is skipped, not just a
         // plain value.
         return with_json(f, [](auto &j) { j["note"] = {{"x", 1}}; });
       }, ""},
      {"duplicate blob", [](const std::string &f) { return replaced(f, "  \"blob\"", "  \"blob\": \"QUI=\",\n  \"blob\""); },
       "凭据损坏: duplicate field `blob`"},
      {"duplicate key inside meta", [](const std::string &f) {
         // The extra line goes in front of the real one, so the second login is the one reported.
         // A reader that let the last key win would load this file without complaint.
         return replaced(f, "    \"login\"", "    \"login\": \"1\",\n    \"login\"");
       }, "凭据损坏: duplicate field `login`"},
      {"meta without login", [](const std::string &f) { return with_json(f, [](auto &j) { j["meta"].erase("login"); }); },
       "凭据损坏: missing field `login`"},
      {"meta login as a number", [](const std::string &f) { return with_json(f, [](auto &j) { j["meta"]["login"] = 5001001; }); },
       "凭据损坏: invalid type: integer `5001001`, expected a string"},
      {"the array form", [](const std::string &f) {
         // Fields are found by position here, in the order in which the object form writes them:
         // v, meta, blob, and inside meta the account id, platform, server and login.
         auto j = nlohmann::ordered_json::parse(f);
         nlohmann::ordered_json m = j["meta"];
         return nlohmann::ordered_json::array({j["v"], nlohmann::ordered_json::array({m["accountId"], m["platform"], m["server"], m["login"]}), j["blob"]}).dump();
       }, ""},
      {"an array too long", [](const std::string &f) {
         auto j = nlohmann::ordered_json::parse(f);
         return nlohmann::ordered_json::array({j["v"], j["meta"], j["blob"], 1}).dump();
       }, "凭据损坏: invalid length 4, expected 3 elements"},
      {"cut short", [](const std::string &f) { return f.substr(0, f.size() / 2); }, "凭据损坏: ", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Storing again for each case replaces the file that the case before it damaged, so the cases
    // do not build on one another, and it shows that a broken file does not block a new save.
    ASSERT_TRUE(cred_vault_store(kDemo, kPassword).ok());
    const fs::path file = vault_dir / kDemoFile;
    write_text_file(file, c.tamper(read_text_file(file)));
    LoadedCredential loaded = cred_vault_load(kDemo.account_id);
    if (c.error.empty()) {
      ASSERT_TRUE(loaded.ok()) << loaded.error();
      EXPECT_EQ(loaded->password, kPassword);
    } else if (c.error_is_prefix) {
      ASSERT_FALSE(loaded.ok());
      // rfind with position 0 can match at the start alone, so this is a "starts with" test.
      EXPECT_EQ(loaded.error().rfind(c.error, 0), 0u) << loaded.error();
    } else {
      ASSERT_FALSE(loaded.ok());
      EXPECT_EQ(loaded.error(), c.error);
    }
  }
}

// The file is left untouched and the key changes. The error is the same as for a tampered blob, so
// the text cannot tell a user which of the two happened.
TEST_F(VaultTest, AnotherMasterKeyCannotOpenIt) {
  ASSERT_TRUE(cred_vault_store(kDemo, kPassword).ok());
  use_other_master_key();
  EXPECT_EQ(cred_vault_load(kDemo.account_id).error(), kUnprotectFailed);
}

// Both entries are sealed in the same vault under the same master key, so the key alone would open
// the copy. The blob is also bound to the account id it was stored for, and the load asks with
// another. Without that binding, the load would hand out "theirs" for the wrong account.
TEST_F(VaultTest, AFileCopiedUnderAnotherAccountsNameDoesNotOpen) {
  const CredMeta other{"MT5:ZoltSim-Demo:5001002", "MT5", "ZoltSim-Demo", "5001002"};
  ASSERT_TRUE(cred_vault_store(other, "theirs").ok());
  ASSERT_TRUE(cred_vault_store(kDemo, "mine").ok());
  fs::copy_file(cred_vault_path(other.account_id).value(), vault_dir / kDemoFile, fs::copy_options::overwrite_existing);
  EXPECT_EQ(cred_vault_load(kDemo.account_id).error(), kUnprotectFailed);
}

TEST_F(VaultTest, APasswordThatIsNotUtf8IsRefused) {
  // Sealed by hand with the entropy that the load will use, so the opening succeeds and the UTF-8
  // check is what refuses. The bytes 0xff and 0xfe do not occur in UTF-8 at all.
  Protected sealed = seal_secret("\xff\xfe", cred_vault_entropy(kDemo.account_id));
  ASSERT_TRUE(sealed.ok());
  // Needed for its side effect: it creates the vault folder, without which the write on the next
  // line has nowhere to go.
  ASSERT_TRUE(cred_vault_path(kDemo.account_id).ok());
  write_text_file(vault_dir / kDemoFile, encode_vault_file(kDemo, base64_encode(sealed.value())));
  EXPECT_EQ(cred_vault_load(kDemo.account_id).error(), "凭据不是合法 UTF-8");
}

TEST_F(VaultTest, AMissingFileOrFolderProblem) {
  EXPECT_EQ(cred_vault_load(kDemo.account_id).error(), "凭据不存在");
  EXPECT_TRUE(fs::is_directory(vault_dir));  // computing the path makes the folder

  // A regular file stands where the parent folder should be, so creating "plain/cred" fails with
  // ENOTDIR. Store and load both report it, while has can answer just yes or no and says no. The
  // setting holds until the test ends.
  write_text_file(tmp.path / "plain", "x");
  zolt::testing::ScopedSetting blocked("vault.dir", (tmp.path / "plain" / "cred").string());
  EXPECT_EQ(cred_vault_store(kDemo, kPassword).error(), "创建凭据目录失败: Not a directory");
  EXPECT_EQ(cred_vault_load(kDemo.account_id).error(), "创建凭据目录失败: Not a directory");
  EXPECT_FALSE(cred_vault_has(kDemo.account_id));
}

// ------------------------------------------------------------------ saves that must not lose the old password

TEST_F(VaultTest, AnEmptyPasswordIsRefusedAndTheOldFileStays) {
  // The refusal has to come before anything touches the file. Comparing the whole text, not just
  // the password, also catches an entry that was sealed again with the old password.
  ASSERT_TRUE(cred_vault_store(kDemo, kPassword).ok());
  const std::string before = read_text_file(vault_dir / kDemoFile);
  EXPECT_EQ(cred_vault_store(kDemo, "").error(), "密码为空，拒绝写入 CredVault");
  EXPECT_EQ(read_text_file(vault_dir / kDemoFile), before);

  ASSERT_TRUE(cred_vault_store(kDemo, " ").ok());  // white space is a password like any other
  EXPECT_EQ(cred_vault_load(kDemo.account_id).value().password, " ");
}

TEST_F(VaultTest, AFailedWriteLeavesTheOldFileIntactAndNoTemporaryFile) {
  ASSERT_TRUE(cred_vault_store(kDemo, kPassword).ok());
  const std::string before = read_text_file(vault_dir / kDemoFile);

  // Declared outside the block so that the checks run after the limit is lifted; gtest's own
  // output, if sent to a file, would fall under the limit too.
  zolt::Status status;
  {
    // The next write past 64 bytes fails part-way, as on a full disk.
    sighandler_t old_handler = ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ ends the process by default. While it is ignored, the write returns EFBIG instead,
    // and the vault reports that as "File too large".
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Copying the old limits and lowering just the soft one keeps the hard limit as it was, so the
    // process may raise the soft limit again without special rights.
    rlimit lim = old;
    // The new password has 14 bytes, which seal to 45 and encode to 60 characters; with the JSON
    // around them the file is well past 64 bytes.
    lim.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    status = cred_vault_store(kDemo, "a new password");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(status.error(), "写入凭据失败: File too large");
  EXPECT_EQ(read_text_file(vault_dir / kDemoFile), before);
  // The listing shows that the half-written file was cleaned up, and the load below shows that the
  // old entry is still usable and not merely present.
  EXPECT_EQ(vault_names(), std::vector<std::string>{kDemoFile});
  EXPECT_EQ(cred_vault_load(kDemo.account_id).value().password, kPassword);
}

TEST_F(VaultTest, ASealingFailureIsTheProtectText) {
  ASSERT_TRUE(cred_vault_store(kDemo, kPassword).ok());
  const std::string before = read_text_file(vault_dir / kDemoFile);
  // Set after the first store, so there is an entry from a valid key source to protect and to open
  // while the setting is wrong.
  zolt::testing::ScopedSetting bad("vault.key_source", "tpm");
  zolt::testing::StderrCapture err;
  EXPECT_EQ(cred_vault_store(kDemo, "new").error(), kProtectFailed);
  // The text the user sees does not say why; the log does.
  EXPECT_NE(err.text().find("[cred-vault] save failed for MT5:ZoltSim-Demo:5001001: DPAPI CryptProtectData 失败 "
                            "(vault.key_source must be \"file\" or \"keyring\")\n"),
            std::string::npos) << err.text();
  EXPECT_EQ(read_text_file(vault_dir / kDemoFile), before);
  // Opening still works: the blob names its own key source.
  EXPECT_TRUE(cred_vault_load(kDemo.account_id).ok());
}

// A key file that is there but refused is the user's to mend: the texts name the file and what
// is wrong with it, the earlier entry stays, and the log says why without the password.
TEST_F(VaultTest, ARefusedKeyFileIsNamedWithWhatIsWrong) {
  ASSERT_TRUE(cred_vault_store(kDemo, kPassword).ok());
  // Read after the store, which needs the key and so leaves the file in place. These bytes repair
  // the key after each case; a different key would leave the entry closed.
  const std::string key_bytes = read_text_file(key_file);
  const std::string entry = read_text_file(vault_dir / kDemoFile);
  const std::string k = key_file.string();
  struct Case {
    const char *name;
    std::function<void()> spoil;
    std::string finding;  // the text up to the outcome
    // Giving a file to another user needs root, so that case is skipped for an ordinary user.
    bool needs_root = false;
  };
  const std::vector<Case> cases = {
      {"loosened to 0644", [&] { ::chmod(key_file.c_str(), 0644); }, "密钥文件 " + k + " 权限为 0644，须为 0600"},
      {"group readable", [&] { ::chmod(key_file.c_str(), 0640); }, "密钥文件 " + k + " 权限为 0640，须为 0600"},
      {"cut short", [&] { write_text_file(key_file, key_bytes.substr(0, 31)); },
       "密钥文件 " + k + " 大小为 31 字节，须为 32 字节"},
      {"grown", [&] { write_text_file(key_file, key_bytes + "\n"); }, "密钥文件 " + k + " 大小为 33 字节，须为 32 字节"},
      {"a symbolic link", [&] {
         // The target has the right bytes and the right mode, so the link itself is the one thing
         // left to refuse.
         write_text_file(tmp.path / "elsewhere.key", key_bytes);
         ::chmod((tmp.path / "elsewhere.key").c_str(), 0600);
         fs::remove(key_file);
         fs::create_symlink(tmp.path / "elsewhere.key", key_file);
       }, "密钥文件 " + k + " 不是普通文件"},
      {"another user's", [&] { ASSERT_EQ(::chown(key_file.c_str(), 4242, 4242), 0); },
       "密钥文件 " + k + " 属于其他用户（uid 4242），须属于当前用户（uid " + std::to_string(::geteuid()) + "）",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;
    c.spoil();
    // Taken before the store, to prove below that a refused key is left as found. Replacing it
    // would make a save succeed but lock out the entries sealed with the old key.
    const std::string spoiled = read_text_file(key_file);
    zolt::testing::StderrCapture err;
    EXPECT_EQ(cred_vault_store(kDemo, "a new password").error(), c.finding + "，密码未保存");
    EXPECT_EQ(cred_vault_load(kDemo.account_id).error(), c.finding + "，无法读取已保存密码");
    const std::string log = err.text();
    EXPECT_NE(log.find("[cred-vault] save failed for " + kDemo.account_id + ": " + c.finding + "，密码未保存\n"),
              std::string::npos) << log;
    // Looks for a part of "a new password", so a shortened copy in the log is caught as well.
    EXPECT_EQ(log.find("new password"), std::string::npos) << log;
    EXPECT_EQ(read_text_file(vault_dir / kDemoFile), entry);
    EXPECT_EQ(read_text_file(key_file), spoiled) << "a refused key file must not be replaced by a new key";

    // Mended, the same key opens the entry again.
    fs::remove(key_file);
    write_text_file(key_file, key_bytes);
    ::chmod(key_file.c_str(), 0600);
    EXPECT_EQ(cred_vault_load(kDemo.account_id).value().password, kPassword);
  }
}

// ------------------------------------------------------------------ has and delete

TEST_F(VaultTest, HasAndRemove) {
  EXPECT_FALSE(cred_vault_has(kDemo.account_id));
  ASSERT_TRUE(cred_vault_store(kDemo, kPassword).ok());
  EXPECT_TRUE(cred_vault_has(kDemo.account_id));

  // The result has three outcomes: an error, true when a file was removed, and false when there
  // was none. Deleting twice is therefore not an error, and callers need to look at the value to
  // learn whether anything was there.
  VaultDeleted first = cred_vault_remove(kDemo.account_id);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first.value());
  VaultDeleted second = cred_vault_remove(kDemo.account_id);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second.value());
  EXPECT_FALSE(cred_vault_has(kDemo.account_id));
}

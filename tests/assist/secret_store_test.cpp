// The secret store: names, the sealed files, the hints the page may see, and the three commands,
// none of which ever answers with a value.
#include "assist/secret_store.h"

#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/stderr_capture.h"
#include "secret_fixture.h"
#include "wiring/command_table.h"

#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;

namespace zolt::assist {
namespace {

using testing::ScopedSetting;
using testing::SecretStoreTest;

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ------------------------------------------------------------------ names

TEST(SecretNames, OnlyTheFourFamiliesWithASaneNamePart) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"ai.key.gpt-4o", true},
      {"ai.relay.本机 模型 (8383)", true},
      {"push.webhook.lark", true},
      {"push.telegram.token", true},
      {"ai.key." + repeat("模", 80), true},  // 80 characters, 240 bytes
      {"ai.key." + repeat("模", 81), false},
      {"ai.key.", false},
      {"ai.relay.", false},
      {"push.webhook.", false},
      {"ai.key.a\nb", false},
      {"ai.key.a\tb", false},
      {"ai.key.a\x7f", false},
      {"ai.key.a\xc2\x85", false},  // NEL, a C1 control
      {"ai.key.\xff", false},       // not UTF-8
      {"push.telegram.token2", false},
      {"push.telegram", false},
      {"AI.KEY.gpt", false},
      {"vault.password", false},
      {"", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valid_secret_name(c.name), c.valid);
  }
}

TEST_F(SecretStoreTest, RefusedNamesTouchNothing) {
  for (std::string name : {"ai.key.", "ai.key.a\nb", "push.telegram", "../../etc/passwd"}) {
    SCOPED_TRACE(name);
    Status put = secret_put(name, "sk-abcdef123456");
    ASSERT_FALSE(put.ok());
    EXPECT_EQ(put.error(), "密钥名称无效");
    EXPECT_FALSE(secret_has(name));
    EXPECT_FALSE(secret_get(name));
    Status deleted = secret_delete(name);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error(), "密钥名称无效");
  }
  EXPECT_TRUE(secret_files().empty());
}

// ------------------------------------------------------------------ put, get, has, delete

TEST_F(SecretStoreTest, PutGetHasDelete) {
  const std::string name = "ai.key.gpt-4o";
  EXPECT_FALSE(secret_has(name));
  EXPECT_FALSE(secret_get(name));

  ASSERT_TRUE(secret_put(name, "  sk-abcdef 密钥 123\n").ok());
  EXPECT_TRUE(secret_has(name));
  EXPECT_EQ(secret_get(name), "sk-abcdef 密钥 123");  // blanks around a key are not part of it
  EXPECT_FALSE(secret_has("ai.key.gpt-4o-mini"));  // names are not prefixes of each other

  ASSERT_TRUE(secret_put(name, "sk-replaced-000").ok());
  EXPECT_EQ(secret_get(name), "sk-replaced-000");
  EXPECT_EQ(secret_files().size(), 1u);

  ASSERT_TRUE(secret_delete(name).ok());
  EXPECT_FALSE(secret_has(name));
  EXPECT_FALSE(secret_get(name));
  EXPECT_TRUE(secret_delete(name).ok());  // nothing there is no failure

  // An empty or blank value clears the secret.
  for (const char *clearing : {"", " \t "}) {
    ASSERT_TRUE(secret_put(name, "sk-again-0000").ok());
    ASSERT_TRUE(secret_put(name, clearing).ok());
    EXPECT_FALSE(secret_has(name));
  }
  EXPECT_TRUE(secret_files().empty());
}

TEST_F(SecretStoreTest, FilesAreSealedAndOwnerOnly) {
  const std::string value = "https://open.feishu.cn/open-apis/bot/v2/hook/7f3a-secret-path";
  ASSERT_TRUE(secret_put("push.webhook.lark", value).ok());
  auto files = secret_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(testing::mode_of(secrets_dir), 0700u);
  EXPECT_EQ(testing::mode_of(files[0]), 0600u);
  const std::string content = read_file(files[0]);
  EXPECT_EQ(content.find("7f3a-secret-path"), std::string::npos);
  EXPECT_EQ(content.find("open.feishu.cn"), std::string::npos);
  // Nor does the file's name say what it holds.
  EXPECT_EQ(files[0].filename().string().find("lark"), std::string::npos);
  EXPECT_FALSE(fs::exists(vault_dir / files[0].filename()));

  // The setting secrets.dir moves the folder.
  ScopedSetting moved("secrets.dir", (tmp.path / "elsewhere").string());
  ASSERT_TRUE(secret_put("push.telegram.token", "123456:ABCdef").ok());
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path / "elsewhere"), fs::directory_iterator()), 1);
  EXPECT_EQ(secret_files().size(), 1u);
}

TEST_F(SecretStoreTest, AFileOpensOnlyUnderItsOwnNameKeyAndBytes) {
  ASSERT_TRUE(secret_put("ai.key.a", "sk-value-of-a").ok());
  const fs::path a = secret_files().at(0);
  ASSERT_TRUE(secret_put("ai.key.b", "sk-value-of-b").ok());
  fs::path b;
  for (const auto &f : secret_files())
    if (f != a) b = f;
  const std::string a_bytes = read_file(a), b_bytes = read_file(b);

  // a's file copied over b's does not open as b.
  fs::copy_file(a, b, fs::copy_options::overwrite_existing);
  EXPECT_FALSE(secret_get("ai.key.b"));
  EXPECT_TRUE(secret_has("ai.key.b"));  // there, but of no use: saving again replaces it

  // One bit changed.
  std::string flipped = a_bytes;
  flipped[flipped.size() / 2] ^= 1;
  std::ofstream(a, std::ios::binary | std::ios::trunc) << flipped;
  EXPECT_FALSE(secret_get("ai.key.a"));
  std::ofstream(a, std::ios::binary | std::ios::trunc) << a_bytes;
  EXPECT_EQ(secret_get("ai.key.a"), "sk-value-of-a");

  // A file others may read is not trusted.
  fs::permissions(a, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  EXPECT_FALSE(secret_get("ai.key.a"));
  fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);

  // Another user's master key.
  {
    ScopedSetting other("vault.key_file", (tmp.path / "other.key").string());
    EXPECT_FALSE(secret_get("ai.key.a"));
  }
  EXPECT_EQ(secret_get("ai.key.a"), "sk-value-of-a");
}

// ------------------------------------------------------------------ hints

TEST(SecretHint, HostForAddressesFourCharactersForKeys) {
  struct Case {
    const char *name;
    std::string value, hint;
  };
  const Case cases[] = {
      {"push.webhook.lark", "https://open.feishu.cn/open-apis/bot/v2/hook/abc", "open.feishu.cn…"},
      {"push.webhook.wecom", "  https://QYAPI.weixin.qq.com/cgi-bin/webhook/send?key=x ", "qyapi.weixin.qq.com…"},
      {"push.webhook.lark", "https://user:pw@hooks.example.test/x", "hooks.example.test…"},
      {"push.webhook.lark", "not an address at all", "…"},
      {"ai.key.gpt", "sk-abcdef123456", "sk-a…"},
      {"push.telegram.token", "123456:ABCdef", "1234…"},
      {"ai.key.gpt", repeat("密钥", 5), "密钥密钥…"},  // characters, not bytes
      {"ai.key.gpt", "  sk-abcdef123456", "sk-a…"},
      {"ai.key.gpt", "12345678", "…"},  // a short key would be shown half
      {"ai.key.gpt", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(secret_hint(c.name, c.value), c.hint);
  }
}

// ------------------------------------------------------------------ the commands

class SecretCommandsTest : public SecretStoreTest {
 protected:
  testing::TestApp t;
  testing::CommandAnswer call(const char *name, const json &args) { return testing::call_command(t.app, name, args); }
};

TEST_F(SecretCommandsTest, PutHasDeleteAnswers) {
  const json name = {{"name", "ai.key.gpt-4o"}};
  auto put = call("secret_put", {{"name", "ai.key.gpt-4o"}, {"value", "sk-abcdef123456"}});
  ASSERT_TRUE(put.ok) << put.error();
  EXPECT_EQ(put.value, json({{"hint", "sk-a…"}}));
  EXPECT_EQ(secret_get("ai.key.gpt-4o"), "sk-abcdef123456");
  EXPECT_EQ(call("secret_has", name).value, json({{"present", true}, {"hint", "sk-a…"}}));
  EXPECT_EQ(call("secret_delete", name).value, json({{"deleted", true}}));
  EXPECT_EQ(call("secret_delete", name).value, json({{"deleted", false}}));
  EXPECT_EQ(call("secret_has", name).value, json({{"present", false}, {"hint", ""}}));

  // An empty value deletes.
  ASSERT_TRUE(secret_put("ai.key.gpt-4o", "sk-abcdef123456").ok());
  EXPECT_EQ(call("secret_put", {{"name", "ai.key.gpt-4o"}, {"value", ""}}).value, json({{"hint", ""}}));
  EXPECT_FALSE(secret_has("ai.key.gpt-4o"));
}

TEST_F(SecretCommandsTest, Refusals) {
  struct Case {
    const char *command;
    json args;
    const char *error;
  };
  const Case cases[] = {
      {"secret_put", {{"name", "ai.key."}, {"value", "x"}}, "密钥名称无效"},
      {"secret_has", {{"name", "cred.vault"}}, "密钥名称无效"},
      {"secret_delete", {{"name", "push.webhook.a\nb"}}, "密钥名称无效"},
      {"secret_put", {{"name", "ai.key.x"}}, "command secret_put missing required key value"},
      {"secret_has", json::object(), "command secret_has missing required key name"},
      {"secret_put", {{"name", "ai.key.x"}, {"value", 42}},
       "invalid args `value` for command `secret_put`: invalid type: integer `42`, expected a string"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(secret_files().empty());
}

// The page can save, check and clear a secret, never read one back: every secret_* command of the
// table is called on a stored secret, and no answer or trace line carries it.
TEST_F(SecretCommandsTest, NoCommandAnswersWithTheValue) {
  const std::string value = "sk-never-back-to-the-page-7731";
  std::set<std::string> secret_commands;
  testing::StderrCapture err;
  for (const Command &command : command_table()) {
    const std::string name(command.name);
    if (name.rfind("secret_", 0) != 0) continue;
    secret_commands.insert(name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(secret_put("ai.key.gpt-4o", value).ok());
    auto answer = call(name.c_str(), {{"name", "ai.key.gpt-4o"}, {"value", value}});
    EXPECT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value.dump().find("never-back"), std::string::npos) << answer.value.dump();
  }
  // A new secret_* command has to be looked at here before it can pass.
  EXPECT_EQ(secret_commands, (std::set<std::string>{"secret_put", "secret_has", "secret_delete"}));
  EXPECT_EQ(err.text().find("never-back"), std::string::npos);
}

}  // namespace
}  // namespace zolt::assist

// The three vault commands as the interface calls them: answers, traces, and never a password.
#include "accounts/cred_vault.h"
#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/stderr_capture.h"
#include "vault_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace zolt;
using namespace zolt::testing;

namespace {

// The password has a blank and CJK characters, so a loss on the way from JSON to the vault would
// show. The refusal cases copy this object and change one key.
const json kSave = {{"accountId", "MT5:ZoltSim-Demo:5001001"}, {"platform", "MT5"}, {"server", "ZoltSim-Demo"},
                    {"login", "5001001"}, {"password", "交易 密码"}};
const json kId = {{"accountId", "MT5:ZoltSim-Demo:5001001"}};

}  // namespace

// The base class is constructed before the app and destroyed after it, so the vault fixture
// outlives the app that uses it.
class VaultCommandsTest : public VaultTest {
 protected:
  TestApp t;
};

TEST_F(VaultCommandsTest, SaveHasDeleteAnswerBooleansAndTraceTheAccount) {
  StderrCapture err;
  // The order of the calls is the test: the entry is saved and seen, then deleted, deleted again
  // with nothing there, and finally gone. The capture starts before them so that it holds every
  // trace line.
  CommandAnswer saved = call_command(t.app, "cred_vault_save", kSave);
  CommandAnswer has = call_command(t.app, "cred_vault_has", kId);
  CommandAnswer deleted = call_command(t.app, "cred_vault_delete", kId);
  CommandAnswer deleted_again = call_command(t.app, "cred_vault_delete", kId);
  CommandAnswer has_after = call_command(t.app, "cred_vault_has", kId);

  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(saved.value, true);
  EXPECT_EQ(has.value, true);
  EXPECT_EQ(deleted.value, true);
  EXPECT_TRUE(deleted_again.ok);
  // Nothing to delete is a successful answer of false, not an error.
  EXPECT_EQ(deleted_again.value, false);
  EXPECT_EQ(has_after.value, false);

  const std::string trace = err.text();
  // Both lines are searched for as one string, so they must follow each other directly with
  // nothing logged between them. The search stops after "end " and leaves the rest of that line
  // open.
  EXPECT_NE(trace.find("[cmd] >>> cred_vault_save MT5:ZoltSim-Demo:5001001\n[cmd] <<< cred_vault_save end "),
            std::string::npos) << trace;
  EXPECT_NE(trace.find("[cmd] >>> cred_vault_delete MT5:ZoltSim-Demo:5001001\n[cmd] <<< cred_vault_delete end "),
            std::string::npos) << trace;
  EXPECT_EQ(trace.find("cred_vault_has"), std::string::npos);
  // Half of the password is enough to look for here, because these calls succeed. The refusal
  // texts contain this word themselves, so a test that expects one must search for the whole
  // password.
  EXPECT_EQ(trace.find("密码"), std::string::npos);
}

TEST_F(VaultCommandsTest, TheSavedPasswordIsTheOneTheNativeSideReads) {
  ASSERT_TRUE(call_command(t.app, "cred_vault_save", kSave).ok);
  // Reads past the command layer, straight from the vault, to show that both use the same id and
  // the same bytes, with the blank intact.
  EXPECT_EQ(accounts::cred_vault_load("MT5:ZoltSim-Demo:5001001").value().password, "交易 密码");
}

TEST_F(VaultCommandsTest, RefusalsAndTheirTexts) {
  struct Case {
    const char *name;
    const char *command;
    json args;
    std::string error;
    // Whether the start line is logged. Arguments that are missing or of the wrong type are turned
    // down before the command begins and leave no trace; an empty password is a valid string, so
    // the command starts and the vault refuses it.
    bool traced;
  };
  json empty_password = kSave;
  empty_password["password"] = "";
  json no_password = kSave;
  no_password.erase("password");
  json numeric_login = kSave;
  numeric_login["login"] = 5001001;
  // A null id gives the same text as an absent one, while a number in place of a string is named
  // as a wrong type.
  const std::vector<Case> cases = {
      {"empty password", "cred_vault_save", empty_password, "密码为空，拒绝写入 CredVault", true},
      {"password missing", "cred_vault_save", no_password, "command cred_vault_save missing required key password", false},
      {"login as a number", "cred_vault_save", numeric_login,
       "invalid args `login` for command `cred_vault_save`: invalid type: integer `5001001`, expected a string", false},
      {"has without an id", "cred_vault_has", json::object(), "command cred_vault_has missing required key accountId", false},
      {"delete with a null id", "cred_vault_delete", {{"accountId", nullptr}},
       "command cred_vault_delete missing required key accountId", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StderrCapture err;
    CommandAnswer a = call_command(t.app, c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.error);
    EXPECT_EQ(err.text().find(std::string(">>> ") + c.command) != std::string::npos, c.traced) << err.text();
  }
  // Asking for the path creates the vault folder, so the listing below has a folder to read even
  // if none of the refused calls made one. It must then be empty.
  EXPECT_TRUE(accounts::cred_vault_path("MT5:ZoltSim-Demo:5001001").ok());
  EXPECT_TRUE(vault_names().empty());
}

TEST_F(VaultCommandsTest, ALoosenedKeyFileIsNamedInTheRefusal) {
  // Exactly 32 bytes, the size the vault demands, so the loosened mode set next is the one thing
  // wrong with the key.
  write_text_file(key_file, std::string(32, 'k'));
  ::chmod(key_file.c_str(), 0644);
  StderrCapture err;
  CommandAnswer a = call_command(t.app, "cred_vault_save", kSave);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "密钥文件 " + key_file.string() + " 权限为 0644，须为 0600，密码未保存");
  EXPECT_NE(err.text().find("[cred-vault] save failed for MT5:ZoltSim-Demo:5001001: 密钥文件 "), std::string::npos)
      << err.text();
  // The whole password is searched for, since the logged refusal rightly contains the word for
  // password.
  EXPECT_EQ(err.text().find(kSave["password"].get<std::string>()), std::string::npos) << "the password reached the log";
  EXPECT_FALSE(accounts::cred_vault_has("MT5:ZoltSim-Demo:5001001"));
}

TEST_F(VaultCommandsTest, DeleteAlsoForgetsTheAccessPointsRememberedWithTheCredential) {
  ASSERT_TRUE(call_command(t.app, "cred_vault_save", kSave).ok);
  std::filesystem::path access = accounts::cred_vault_path("MT5:ZoltSim-Demo:5001001").value();
  // The remembered access points lie beside the credential under the same hashed name, with
  // .access in place of .bin.
  access.replace_extension(".access");
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the delete runs.
  std::ofstream(access) << R"({"accountId":"MT5:ZoltSim-Demo:5001001","access":["10.0.0.1:443"]})";
  // The answer of true is about the credential; the check that follows shows the second file went
  // with it, so a later save of this account does not pick up old addresses.
  EXPECT_EQ(call_command(t.app, "cred_vault_delete", kId).value, true);
  EXPECT_FALSE(std::filesystem::exists(access));
}

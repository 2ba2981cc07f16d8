// mt_seamless_login against the stand-in bridge (and, for answers the stand-in never gives, a
// scripted bridge): what a login sends, and what it leaves behind for later reconnects.
#include "accounts/cred_vault.h"
#include "accounts/seamless_login_command.h"
#include "accounts/vault_sealing.h"
#include "bridge/bridge_commands.h"
#include "bridge/bridge_session.h"
#include "fakes/stderr_capture.h"
#include "login/scripted_bridge.h"
#include "trading/stand_in_bridge.h"

#include "fakes/same_json.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace zolt::accounts {
namespace {

using testing::CommandAnswer;
using testing::kMt5AccessA;
using testing::kMt5AccessB;
using testing::kMt5Id;
using testing::kMt5Login;
using testing::kMt5Password;
using testing::kMt5Server;

// Extra members are assigned last, so they can replace a base field as well as add one. There is
// no accountId unless a test passes it, and an empty password stands for none typed.
json account(std::string password, json extra = json::object()) {
  json a = {{"platform", "MT5"}, {"server", kMt5Server}, {"login", kMt5Login}, {"password", std::move(password)}};
  for (auto it = extra.begin(); it != extra.end(); ++it) a[it.key()] = it.value();
  return a;
}

// A failed load comes back as text in parentheses, so a comparison against the expected password
// fails with the reason in its message instead of reading a credential that is not there.
std::string saved_password(const std::string &id) {
  LoadedCredential c = cred_vault_load(id);
  return c.ok() ? c->password : "(none: " + c.error() + ")";
}

// GoogleTest builds a new fixture for each test, so the bridge's received counts and the vault's
// files start afresh every time. The tests that count connects or expect an empty vault depend on
// that.
class SeamlessLogin : public ::testing::Test {
 protected:
  CommandAnswer login(const json &acc) { return sim.call(prepare_mt_seamless_login, {{"account", acc}}); }
  CommandAnswer disconnect(const std::string &id) { return sim.call(bridge::prepare_mt_disconnect, {{"accountId", id}}); }
  bridge::BridgeState &state() { return *sim.state(); }

  testing::StandInBridge sim;
};

// ------------------------------------------------------------------ what a login leaves behind

TEST_F(SeamlessLogin, TypedPasswordThenSavedPasswordAfterADisconnect) {
  // Capturing starts before the first login, because the log checks at the end cover both logins
  // and the disconnect between them.
  testing::StderrCapture err;
  CommandAnswer first = login(account(kMt5Password, {{"accountId", kMt5Id}, {"onlineAccess", {kMt5AccessA}}}));
  ASSERT_TRUE(first.ok) << first.error();
  EXPECT_EQ(first.value["ok"], true);
  EXPECT_EQ(first.value["data"]["connected"], true);
  EXPECT_EQ(first.value["data"]["accountId"], kMt5Id);
  // This member appears in the reply only when saving to the vault failed, so its absence is the
  // sign that the password was stored.
  EXPECT_FALSE(first.value.contains(kVaultSaveErrorKey));

  // The vault holds the typed password, the registry the whole login, the session is verified.
  EXPECT_EQ(saved_password(kMt5Id), kMt5Password);
  // One entry, and beside it the access points its password was used with.
  std::vector<std::string> files = sim.vault.files();
  // The order of a directory listing is not fixed. Sorted, two names with the same 24-character
  // stem come out as .access before .bin, which the two suffix checks rely on.
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].substr(24), ".access");
  EXPECT_EQ(files[1].substr(24), ".bin");
  auto remembered = state().logins->find(kMt5Id);
  ASSERT_TRUE(remembered);
  EXPECT_EQ(remembered->account_id, kMt5Id);
  EXPECT_EQ(remembered->online_access, std::vector<std::string>{kMt5AccessA});
  // The login gave no time limit, so the registry holds the default that was filled in and not an
  // empty value.
  EXPECT_EQ(remembered->timeout_ms, 60000u);
  EXPECT_TRUE(bridge::session_recently_verified(state(), kMt5Id));

  // A disconnect marks the account with a tombstone and drops it from the registry, but the vault
  // entry stays. The second login works only because of that.
  ASSERT_TRUE(disconnect(kMt5Id).ok);
  EXPECT_TRUE(bridge::account_tombstoned(state(), kMt5Id));
  EXPECT_FALSE(state().logins->find(kMt5Id));

  // The second login brings no password: the vault's goes to the access point it used before.
  CommandAnswer second = login(account("", {{"accountId", kMt5Id}}));
  ASSERT_TRUE(second.ok) << second.error();
  EXPECT_EQ(second.value["data"]["connected"], true);
  // A successful login has to lift the tombstone again; a refused one leaves it, as a later test
  // shows.
  EXPECT_FALSE(bridge::account_tombstoned(state(), kMt5Id));
  EXPECT_TRUE(bridge::session_recently_verified(state(), kMt5Id));
  ASSERT_TRUE(state().logins->find(kMt5Id));
  // The registry must get the password taken from the vault, not the empty one that was typed, or
  // a later reconnect would have nothing to send.
  EXPECT_EQ(state().logins->find(kMt5Id)->password, kMt5Password);
  // One connect for each login. The disconnect in between adds none.
  EXPECT_EQ(sim.received_count("connect_mt5"), 2);

  const std::string text = err.text();
  EXPECT_NE(text.find("[cmd] >>> mt_seamless_login MT5:ZoltSim-Demo:5001001\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[cmd] <<< mt_seamless_login end "), std::string::npos);
  EXPECT_EQ(text.find(kMt5Password), std::string::npos) << "a password reached a log line";
}

// A password that cannot be saved does not undo a login that worked, but the reply says so, for
// the interface to tell the trader, and the log says why.
TEST_F(SeamlessLogin, AKeyFileOthersCanReadFailsTheSaveNotTheLogin) {
  const std::filesystem::path key_file = vault_key_file();
  ASSERT_FALSE(key_file.empty());
  // The key file is put in place before the first save, so the vault meets an existing file
  // instead of making its own.
  std::ofstream(key_file) << std::string(32, 'k');
  // The mode is set explicitly because the one a new file gets depends on the umask. Under a umask
  // of 077 the file would be 0600 and the refusal would never happen.
  ASSERT_EQ(::chmod(key_file.c_str(), 0644), 0);

  testing::StderrCapture err;
  CommandAnswer a = login(account(kMt5Password, {{"accountId", kMt5Id}, {"onlineAccess", {kMt5AccessA}}}));
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value["ok"], true);
  EXPECT_EQ(a.value["data"]["connected"], true);
  // The same text must reach the trader in the reply and the log behind its prefix. It names the
  // file and the mode found, so it is built from the path in use.
  const std::string text = "密钥文件 " + key_file.string() + " 权限为 0644，须为 0600，密码未保存";
  EXPECT_EQ(a.value[kVaultSaveErrorKey], text);

  EXPECT_TRUE(sim.vault.files().empty());  // neither the entry nor its access points
  EXPECT_TRUE(state().logins->find(kMt5Id));
  EXPECT_TRUE(bridge::session_recently_verified(state(), kMt5Id));
  const std::string log = err.text();
  EXPECT_NE(log.find("[cred-vault] save failed for " + std::string(kMt5Id) + ": " + text + "\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find(kMt5Password), std::string::npos) << "a password reached a log line";
}

TEST_F(SeamlessLogin, TheSessionKeyIsTheAccountIdTrimmedOfUnicodeBlanks) {
  // The id starts with U+3000 and a space and ends with a no-break space, U+00A0. Trimming only
  // ASCII blanks would leave both Unicode ones in place, and vault, registry and session would be
  // kept under a key that later lookups miss.
  CommandAnswer a = login(account(kMt5Password, {{"accountId", "\u3000 MT5:ZoltSim-Demo:5001001\u00a0"}}));
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(saved_password(kMt5Id), kMt5Password);
  ASSERT_TRUE(state().logins->find(kMt5Id));
  EXPECT_TRUE(bridge::session_recently_verified(state(), kMt5Id));
}

TEST_F(SeamlessLogin, ARefusedLoginLeavesNothingBehind) {
  // Set beforehand so that the last check means something: a refused login must not lift a
  // tombstone that was already there.
  bridge::tombstone_account(state(), kMt5Id);
  CommandAnswer a = login(account("wrong password", {{"accountId", kMt5Id}}));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error(), "登录失败：账号、密码或服务器不正确（MT5 5001001@ZoltSim-Demo）");
  EXPECT_TRUE(sim.vault.files().empty());
  EXPECT_FALSE(state().logins->find(kMt5Id));
  EXPECT_FALSE(bridge::session_recently_verified(state(), kMt5Id));
  EXPECT_TRUE(bridge::account_tombstoned(state(), kMt5Id));
}

// The account is live and another password is typed for it: the live session proves nothing about
// that password, so the bridge is asked, and its refusal leaves the vault and the registry as the
// right password left them.
TEST_F(SeamlessLogin, AWrongPasswordForALiveAccountIsRefusedAndKeepsTheSavedOne) {
  const json where = {{"accountId", kMt5Id}, {"onlineAccess", {kMt5AccessA}}};
  ASSERT_TRUE(login(account(kMt5Password, where)).ok);
  // The name is taken once, while the right password is saved. After sorting, the last of the
  // entry's two files is the .bin one, as in the first test.
  const std::string vault_file = [&] {
    std::vector<std::string> files = sim.vault.files();
    std::sort(files.begin(), files.end());
    return files.back();
  }();
  // Reads the file anew on each call, in binary mode, so that two calls compare what is on disk at
  // two moments.
  auto vault_bytes = [&] {
    std::ifstream in(sim.vault.dir() / vault_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string sealed = vault_bytes();

  CommandAnswer wrong = login(account("not the password", where));
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.error(), "登录失败：账号、密码或服务器不正确（MT5 5001001@ZoltSim-Demo）");
  // The right login and the wrong one each reach the bridge. A count of 1 would mean the live
  // session had answered for a password nobody had checked.
  EXPECT_EQ(sim.received_count("connect_mt5"), 2);
  EXPECT_EQ(saved_password(kMt5Id), kMt5Password);
  // Comparing the bytes catches more than reading the password back, which would still succeed if
  // the entry had been sealed again with the same password.
  EXPECT_EQ(vault_bytes(), sealed) << "the vault file was written again";
  ASSERT_TRUE(state().logins->find(kMt5Id));
  EXPECT_EQ(state().logins->find(kMt5Id)->password, kMt5Password);

  // The right password, typed or saved, still logs in while the session stands; after a logout
  // the saved one logs in.
  for (const char *password : {kMt5Password, ""}) {
    SCOPED_TRACE(password);
    CommandAnswer again = login(account(password, where));
    ASSERT_TRUE(again.ok) << again.error();
    EXPECT_EQ(again.value["data"]["connected"], true);
  }
  ASSERT_TRUE(disconnect(kMt5Id).ok);
  CommandAnswer saved = login(account("", where));
  ASSERT_TRUE(saved.ok) << saved.error();
  EXPECT_EQ(saved.value["data"]["connected"], true);
  // The session ended with the disconnect, so this reply must come from a new connect and may not
  // carry the reused member.
  EXPECT_FALSE(saved.value["data"].contains("reused"));
}

// ------------------------------------------------------------------ a blank password

TEST_F(SeamlessLogin, BlankPasswordWithoutAVaultEntryIsRefusedBeforeTheBridge) {
  // Blanks count as no password, Unicode ones included, so each case turns to the vault. The vault
  // is empty here, hence the text about a missing saved password.
  for (const char *blank : {"", "   ", "\u3000\t"}) {
    SCOPED_TRACE(blank);
    CommandAnswer a = login(account(blank, {{"accountId", kMt5Id}}));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), "未找到已保存密码，请重新输入交易密码");
  }
  // Checks every kind of request, not just connects: the refusal comes before anything is sent.
  EXPECT_TRUE(sim.received().empty());
}

TEST_F(SeamlessLogin, AVaultEntryOfBlanksIsRefused) {
  // The vault itself accepts a password of blanks, so the login has to check again after loading.
  // The text differs from the one for a missing entry, since an entry was found.
  ASSERT_TRUE(cred_vault_store({kMt5Id, "MT5", kMt5Server, kMt5Login}, "  \u00a0 ").ok());
  CommandAnswer a = login(account("", {{"accountId", kMt5Id}}));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error(), "密码不能为空");
  EXPECT_TRUE(sim.received().empty());
}

TEST_F(SeamlessLogin, WithoutAccountIdTheVaultIsReadUnderPlatformServerLogin) {
  ASSERT_TRUE(cred_vault_store({kMt5Id, "MT5", kMt5Server, kMt5Login}, kMt5Password).ok());
  // With no accountId the key is put together from the other fields as MT5:ZoltSim-Demo:5001001,
  // which is the id the entry was stored under.
  CommandAnswer a = login(account(""));
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_TRUE(state().logins->find(kMt5Id));
}

// A saved password goes only to this server's access points: those of the account's earlier
// login, or those the broker directory gives for the server.
TEST_F(SeamlessLogin, ASavedPasswordIsNotSentToAnotherHost) {
  // The typed password goes through this access point, which is then kept beside the vault entry.
  // It is what the routes below are measured against.
  ASSERT_TRUE(login(account(kMt5Password, {{"accountId", kMt5Id}, {"onlineAccess", {kMt5AccessA}}})).ok);
  // Logged out again: the registry forgets the login, the credential keeps its access point.
  ASSERT_TRUE(disconnect(kMt5Id).ok);
  ASSERT_FALSE(state().logins->find(kMt5Id));
  const int connects = sim.received_count("connect_mt5");

  // Host and port are compared as a pair, so the known host on port 8443 is foreign, while letter
  // case is ignored. One foreign entry refuses the whole login even beside a known one. The
  // refusal names the endpoint trimmed, and without a port if none was given.
  struct Route {
    const char *name;
    json fields;
    const char *refused_for;  // nullptr: the login goes ahead
  } routes[] = {
      {"foreign host and port", {{"host", "collect.example.net"}, {"port", 443}}, "collect.example.net:443"},
      {"foreign host without port", {{"host", " collect.example.net "}}, "collect.example.net"},
      {"known host on another port", {{"host", "road-a.zoltsim.test"}, {"port", 8443}}, "road-a.zoltsim.test:8443"},
      {"one foreign entry among known ones", {{"onlineAccess", {kMt5AccessA, "10.9.8.7:443"}}}, "10.9.8.7:443"},
      {"the earlier access point", {{"onlineAccess", {kMt5AccessA}}}, nullptr},
      {"the earlier host in other letter case", {{"host", "ROAD-A.zoltsim.test"}, {"port", 443}}, nullptr},
  };
  for (const auto &r : routes) {
    SCOPED_TRACE(r.name);
    json fields = r.fields;
    // Each route names the account so that its blank password is looked up under the entry saved
    // above.
    fields["accountId"] = kMt5Id;
    CommandAnswer a = login(account("", fields));
    if (r.refused_for) {
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.error(), foreign_endpoint_text(r.refused_for));
    } else {
      EXPECT_TRUE(a.ok) << a.error();
      // Logs out after each accepted route, so the next one starts without a live session and has
      // to connect by itself. The count after the loop depends on this.
      ASSERT_TRUE(disconnect(kMt5Id).ok);
    }
  }
  // Of the six routes, two are accepted and connect once each. The four refused ones add nothing,
  // so the password never left for them.
  EXPECT_EQ(sim.received_count("connect_mt5"), connects + 2);
  // A typed password may go anywhere the trader says.
  EXPECT_TRUE(login(account(kMt5Password, {{"accountId", kMt5Id}, {"host", "elsewhere.example.net"}})).ok);
}

TEST_F(SeamlessLogin, ASavedPasswordMayGoToTheDirectorysAccessPoints) {
  // Stored directly rather than by a login, so there is no earlier access point on record and only
  // the directory can vouch for a host.
  ASSERT_TRUE(cred_vault_store({kMt5Id, "MT5", kMt5Server, kMt5Login}, kMt5Password).ok());
  std::vector<std::string> asked;
  // The search function holds asked by reference, so asked has to be declared before the directory
  // and outlive it.
  BrokerSearchCache directory(std::chrono::steady_clock::now, [&](std::string_view keyword, BrokerPlatform platform) {
    asked.emplace_back(keyword);
    std::vector<BrokerRow> rows;
    if (platform == BrokerPlatform::MT5)
      rows.push_back({"MT5", "ZoltSim Markets", kMt5Server, std::nullopt, std::nullopt, {kMt5AccessB}, 1});
    return rows;
  });
  bridge::MtAccountLogin known;
  known.account_id = kMt5Id;
  known.platform = "MT5";
  known.server = kMt5Server;
  known.login = kMt5Login;
  known.host = "road-b.zoltsim.test";
  known.port = 1950;
  // Differs from the known login in the host alone and keeps port 1950, so the host is the only
  // reason left for the refusal.
  bridge::MtAccountLogin foreign = known;
  foreign.host = "road-z.zoltsim.test";

  auto ok = seamless_login(sim.app(), known, directory);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_FALSE(asked.empty());
  // The account is still logged in from the call above. A live session does not excuse a foreign
  // endpoint.
  auto refused = seamless_login(sim.app(), foreign, directory);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), foreign_endpoint_text("road-z.zoltsim.test:1950"));
}

// ------------------------------------------------------------------ the endpoint lookup

TEST_F(SeamlessLogin, ALoginWithoutAccessPointsTakesTheDirectorysRow) {
  std::vector<std::string> asked;
  BrokerSearchCache directory(std::chrono::steady_clock::now, [&](std::string_view keyword, BrokerPlatform platform) {
    // Keyword and platform are joined into one string, so a single comparison below checks both.
    asked.push_back(std::string(keyword) + "|" + std::string(platform_name(platform)));
    std::vector<BrokerRow> rows;
    // A row for another server stands first, so taking the first row without comparing names would
    // fail the test.
    rows.push_back({"MT5", "ZoltSim Markets", "ZoltSim-Live", std::nullopt, std::nullopt, {"live:443"}, 1});
    rows.push_back(
        {"MT5", "ZoltSim Markets", "zoltsim-demo", std::nullopt, std::nullopt, {kMt5AccessB, kMt5AccessA}, 2});
    return rows;
  });
  bridge::MtAccountLogin login;
  login.platform = "MT5";
  // Typed with blanks on purpose. They are removed for the search, giving the keyword
  // ZoltSim-Demo, which then matches the row zoltsim-demo without regard to letter case.
  login.server = " ZoltSim - Demo ";
  login.server_group = kMt5Server;  // the stand-in finds the account by this name
  login.login = kMt5Login;
  login.password = kMt5Password;
  login.online_access = std::vector<std::string>{};  // empty: still looked up

  testing::StderrCapture err;
  auto reply = seamless_login(sim.app(), login, directory);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(asked.front(), "ZoltSim-Demo|MT5");
  // The directory's order is kept, B before A, so the comparison must not ignore order.
  EXPECT_EQ(reply.value()["data"]["onlineAccess"], json({kMt5AccessB, kMt5AccessA}));
  EXPECT_NE(err.text().find("[broker-search] matched MT5 zoltsim-demo -> 2 endpoints"), std::string::npos)
      << err.text();

  // A host given by hand means no lookup, even an unreachable one.
  asked.clear();
  login.host = "unreachable.invalid";
  login.online_access.reset();
  auto by_hand = seamless_login(sim.app(), login, directory);
  EXPECT_TRUE(by_hand.ok());
  EXPECT_TRUE(asked.empty());
}

// ------------------------------------------------------------------ answers only a scripted bridge gives

class ScriptedLogin : public ::testing::Test {
 protected:
  CommandAnswer login(const json &acc) {
    return testing::call_command(bridge.app(), prepare_mt_seamless_login, {{"account", acc}});
  }
  testing::ScriptedBridge bridge;
};

TEST_F(ScriptedLogin, OkWithoutConnectedIsAFailedLogin) {
  // Only the boolean true counts as connected. False, a missing member, the string "true" and a
  // reply without data are all treated as not logged in.
  for (const char *members : {R"("ok":true,"data":{"connected":false,"accountId":"MT5:ZoltSim-Demo:5001001"})",
                              R"("ok":true,"data":{"accountId":"MT5:ZoltSim-Demo:5001001"})",
                              R"("ok":true,"data":{"connected":"true"})", R"("ok":true)"}) {
    SCOPED_TRACE(members);
    bridge.reply("connect_mt5", members);
    CommandAnswer a = login(account(kMt5Password, {{"accountId", kMt5Id}}));
    // The reply goes back as the bridge sent it; the interface reads it as a failure.
    ASSERT_TRUE(a.ok) << a.error();
    json as_sent = a.value;
    // The bridge answers with the id of each request, which the scripted members do not contain.
    // It has to go before the rest can be compared as sent.
    as_sent.erase("id");
    EXPECT_EQ(as_sent, json::parse("{" + std::string(members) + "}"));
    // The command succeeded as a call, but the vault, the registry and the verified mark must look
    // as if no login had taken place.
    EXPECT_TRUE(bridge.vault.files().empty());
    EXPECT_FALSE(bridge.state()->logins->find(kMt5Id));
    EXPECT_FALSE(bridge::session_recently_verified(*bridge.state(), kMt5Id));
  }
}

TEST_F(ScriptedLogin, TheBridgesAccountIdKeysALoginWithoutOne) {
  // The id answered differs on purpose from the one that platform, server and login would give. A
  // blank accountId counts as none, so the bridge's id is the key for vault, registry and session
  // alike, and nothing may be stored under the built one.
  bridge.reply("connect_mt5", R"("ok":true,"data":{"connected":true,"accountId":"MT5:other-key:77"})");
  CommandAnswer a = login(account(kMt5Password, {{"accountId", "  "}}));
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(saved_password("MT5:other-key:77"), kMt5Password);
  auto remembered = bridge.state()->logins->find("MT5:other-key:77");
  ASSERT_TRUE(remembered);
  EXPECT_EQ(remembered->account_id, "MT5:other-key:77");
  EXPECT_TRUE(bridge::session_recently_verified(*bridge.state(), "MT5:other-key:77"));
  EXPECT_FALSE(cred_vault_has(kMt5Id));
}

TEST_F(ScriptedLogin, TheConnectTimeLimitIsSentWithItsDefault) {
  // With every connect refused, no session or saved password comes about, so each of the three
  // logins has to send its own connect.
  bridge.reply("connect_mt5", R"("ok":false,"error":"broker offline")");
  EXPECT_EQ(login(account(kMt5Password)).error(), "broker offline");
  EXPECT_EQ(login(account(kMt5Password, {{"timeoutMs", 0}})).error(), "broker offline");
  EXPECT_EQ(login(account(kMt5Password, {{"timeoutMs", 9000}, {"host", "h.example"}, {"port", 443},
                                         {"serverGroup", "G"}, {"hasCred", true}})).error(),
            "broker offline");
  auto sent = bridge.received("connect_mt5");
  ASSERT_EQ(sent.size(), 3u);
  // The default fills in only a missing limit. An explicit 0 is passed on as 0, not taken for
  // absent.
  EXPECT_EQ(sent[0]["account"]["timeoutMs"], 60000);
  EXPECT_EQ(sent[1]["account"]["timeoutMs"], 0);
  // Compares the whole account object without regard to member order, so an extra field fails as
  // well as a missing one. hasCred was passed in but is not expected here: it must not be sent on.
  EXPECT_EQ(zolt::testing::as_unordered(sent[2]["account"]),
            zolt::testing::as_unordered(json({{"platform", "MT5"}, {"server", kMt5Server}, {"login", kMt5Login},
                                              {"password", kMt5Password}, {"timeoutMs", 9000}, {"host", "h.example"},
                                              {"port", 443}, {"serverGroup", "G"}})));
  EXPECT_TRUE(bridge.vault.files().empty());
}

// ------------------------------------------------------------------ decoding

TEST(SeamlessLoginArgs, RefusedBeforeAnythingRuns) {
  // Decoding fails before a bridge is needed. Here port is an unsigned 16-bit value, so 70000 is
  // refused at once, whereas mt_access_switch takes a signed 32-bit port and lets it through. The
  // two cases with bad numbers also lack a password, which is not what they are refused for.
  testing::TestApp app;
  struct Case {
    const char *args, *text;
  } cases[] = {
      {R"({})", "command mt_seamless_login missing required key account"},
      {R"({"account":{"platform":"MT5","server":"S","password":"x"}})",
       "invalid args `account` for command `mt_seamless_login`: missing field `login`"},
      {R"({"account":{"platform":"MT5","server":"S","login":"1","port":70000}})",
       "invalid args `account` for command `mt_seamless_login`: invalid value: integer `70000`, expected u16"},
      {R"({"account":{"platform":"MT5","server":"S","login":"1","timeoutMs":-1}})",
       "invalid args `account` for command `mt_seamless_login`: invalid value: integer `-1`, expected u32"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    auto a = testing::call_command(app.app, prepare_mt_seamless_login, json::parse(c.args));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), c.text);
  }
}

}  // namespace
}  // namespace zolt::accounts

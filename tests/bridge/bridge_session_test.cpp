// Session keeping: the verified-session window, reconnects from the login registry or the vault,
// cool-downs, per-account ensures and the merge of concurrent logins.
#include "app/unicode_text.h"
#include "bridge/bridge_session.h"
#include "bridge/login_merge.h"
#include "bridge_harness.h"
#include "fakes/same_json.h"
#include "fakes/stderr_capture.h"

#include <future>

namespace zolt::bridge::testing {
namespace {

using zolt::testing::StderrCapture;

// Platform, server and login joined by colons. saved_login carries the same three values in
// separate fields, and the two must agree because a key may be built from either.
constexpr const char *kAccount = "MT5:ZoltSim-Demo:5001001";

json rule(const char *type, const char *action, json extra = json::object()) {
  json r = {{"type", type}, {"action", action}};
  r.update(extra);
  return r;
}

// The host is filled in on purpose: such a login goes out as it is, without looking up the
// server's endpoints.
MtAccountLogin saved_login(const std::string &id, const std::string &password) {
  MtAccountLogin login;
  login.account_id = id;
  login.platform = "MT5";
  login.server = "ZoltSim-Demo";
  login.login = "5001001";
  login.password = password;
  login.host = "10.0.0.1";
  return login;
}

// Types in the order the child received them, so a test can check the exact conversation. A line
// without a type gives an empty string.
std::vector<std::string> received_types(const BridgeHarness &h) {
  std::vector<std::string> out;
  for (const auto &t : h.trace()) out.push_back(t.value("type", ""));
  return out;
}

// Success becomes an empty string, so one comparison checks both the outcome and the exact error
// text.
std::string ensure(BridgeHarness &h, const std::string &id) {
  Done d = ensure_session(*h.state, h.host(), id);
  return d.ok() ? "" : d.error();
}

// Time comes from the harness clock, so nothing sleeps. At 19 s the account is still trusted; at
// 19 + 1 = 20 s it is not, so the window ends at exactly twenty seconds and a second status is
// sent.
TEST(SessionEnsure, AConfirmedAccountIsTrustedForTwentySeconds) {
  BridgeHarness h(json{{"sessions", {kAccount}}});
  EXPECT_EQ(ensure(h, kAccount), "");
  EXPECT_EQ(h.count_received("status"), 1);
  h.clock->advance(19s);
  // The padded id hits the same entry, so ids are trimmed before the lookup.
  EXPECT_EQ(ensure(h, std::string("  ") + kAccount + " "), "");
  EXPECT_EQ(h.count_received("status"), 1);
  h.clock->advance(1s);
  EXPECT_EQ(ensure(h, kAccount), "");
  EXPECT_EQ(h.count_received("status"), 2);
}

// The refusal comes before any traffic, and the trace stays empty.
TEST(SessionEnsure, ABlankAccountIdIsRefused) {
  BridgeHarness h;
  EXPECT_EQ(ensure(h, "  "), "未指定 accountId");
  EXPECT_TRUE(h.trace().empty());
}

// An ideographic space, a no-break space and a paragraph separator are used, which a trim for
// ASCII blanks would leave in place. Every entry point has to trim alike, or one account would be
// kept under two keys.
TEST(SessionEnsure, UnicodeWhiteSpaceAroundAnIdIsTrimmedLikeAnyOther) {
  BridgeHarness h(json{{"sessions", {kAccount}}});
  EXPECT_EQ(ensure(h, "\u3000\u00a0"), "未指定 accountId");
  EXPECT_TRUE(h.trace().empty());
  EXPECT_EQ(ensure(h, std::string("\u3000") + kAccount + "\u00a0"), "");
  // The trimmed id is found in the session list, so a single status is enough and no login
  // follows.
  EXPECT_EQ(received_types(h), std::vector<std::string>{"status"});
  EXPECT_TRUE(session_recently_verified(*h.state, kAccount));
  tombstone_account(*h.state, std::string(kAccount) + "\u2029");
  EXPECT_TRUE(account_tombstoned(*h.state, kAccount));
}

TEST(SessionEnsure, ReconnectUsesTheSavedLoginAndConfirmsItInTheSessionList) {
  BridgeHarness h;
  h.state->logins->remember(kAccount, saved_login(kAccount, "registry-pw"));
  EXPECT_EQ(ensure(h, kAccount), "");
  // The first status finds the account not listed, the second is the login merge's own probe, then
  // comes the login, and the last status confirms the session. Index 2 of the trace is therefore
  // the login.
  EXPECT_EQ(received_types(h), (std::vector<std::string>{"status", "status", "connect_mt5", "status"}));
  json account = h.trace()[2]["account"];
  EXPECT_EQ(account["password"], "registry-pw");
  EXPECT_EQ(account["host"], "10.0.0.1");  // a login with a host is sent as it is
  EXPECT_TRUE(h.saved->resolved_servers.empty());
  EXPECT_TRUE(session_recently_verified(*h.state, kAccount));
}

// Nothing is remembered for this id, so it is split at the colons into platform, server and login.
// The server's own dashes must survive the split.
TEST(SessionEnsure, WithoutASavedLoginTheIdAndTheVaultPasswordAreUsed) {
  const std::string id = "MT5:Zolt-Sim-Demo:5001001";
  BridgeHarness h;
  h.saved->passwords[id] = "vault-pw";
  h.saved->endpoints = {"203.0.113.5:443", "203.0.113.6:443"};
  EXPECT_EQ(ensure(h, id), "");
  json account = h.trace()[2]["account"];
  // as_unordered takes key order out of the comparison. No host is known on this path, so the
  // endpoints found for the server go along as onlineAccess.
  EXPECT_EQ(zolt::testing::as_unordered(account), zolt::testing::as_unordered(json::parse(R"({"accountId":"MT5:Zolt-Sim-Demo:5001001","platform":"MT5","server":"Zolt-Sim-Demo",
      "login":"5001001","password":"vault-pw","timeoutMs":60000,"onlineAccess":["203.0.113.5:443","203.0.113.6:443"]})")));
  EXPECT_EQ(h.saved->resolved_servers, std::vector<std::string>{"Zolt-Sim-Demo"});
}

// Endpoints are a help and not a condition: when the lookup throws, the login is sent without
// onlineAccess and still succeeds.
TEST(SessionEnsure, AFailedEndpointResolutionLeavesTheLoginAsItIs) {
  BridgeHarness h;
  h.saved->passwords[kAccount] = "vault-pw";
  h.saved->resolve_throws = true;
  EXPECT_EQ(ensure(h, kAccount), "");
  EXPECT_FALSE(h.trace()[2]["account"].contains("onlineAccess"));
}

TEST(SessionEnsure, AccountsThatCannotBeReconnected) {
  // Not exactly three non-blank parts, or no vault entry: nothing to log in with.
  const char *cases[] = {"MT5::5001001", "MT5:ZoltSim-Demo", "MT5:ZoltSim-Demo:", "MT5:a:b:123", kAccount};
  for (const char *id : cases) {
    SCOPED_TRACE(id);
    BridgeHarness h;
    // This id gets a password so that only its four parts can be the reason for the refusal.
    // kAccount is the opposite case, well formed but without a password.
    if (std::string_view(id) == "MT5:a:b:123") h.saved->passwords[id] = "vault-pw";
    EXPECT_EQ(ensure(h, id), "Account session not connected: " + text::trim(id) + "（Bridge 会话已失效，请重新无感登录）");
    // The ensure gives up before the login, so the bridge never sees an attempt that could not
    // succeed.
    EXPECT_EQ(h.count_received("connect_mt5"), 0);
  }
}

TEST(SessionEnsure, AReconnectCountsOnlyWhenTheBridgeSaysConnectedIsTrue) {
  struct Case {
    const char *name;
    json reply;
    const char *suffix;
  };
  // Only the JSON value true counts; the text "true" and the number 1 do not. In the last row the
  // scripted reply claims a connection but opens no session, so the status that follows does not
  // list it.
  const Case cases[] = {
      {"connected false", json::parse(R"({"ok":true,"data":{"connected":false}})"), "（Bridge 重连未确认 connected=true）"},
      {"connected missing", json::parse(R"({"ok":true,"data":{"accountId":"x"}})"), "（Bridge 重连未确认 connected=true）"},
      {"connected as text", json::parse(R"({"ok":true,"data":{"connected":"true"}})"), "（Bridge 重连未确认 connected=true）"},
      {"connected as a number", json::parse(R"({"ok":true,"data":{"connected":1}})"), "（Bridge 重连未确认 connected=true）"},
      {"connected but not listed", json::parse(R"({"ok":true,"data":{"connected":true}})"),
       "（重连后仍未出现在 Bridge sessions）"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each row, because a failed reconnect would cool the account down for the
    // next one.
    BridgeHarness h(json{{"rules", {rule("connect_mt5", "reply", {{"reply", c.reply}})}}});
    h.state->logins->remember(kAccount, saved_login(kAccount, "pw"));
    EXPECT_EQ(ensure(h, kAccount), std::string("Account session not connected: ") + kAccount + c.suffix);
    // A failed reconnect must not leave the account trusted, or later calls would skip the check.
    EXPECT_FALSE(session_recently_verified(*h.state, kAccount));
  }
}

TEST(SessionEnsure, ARefusedLoginPassesTheBridgesTextOn) {
  BridgeHarness h(json{{"rules", {rule("connect_mt5", "error", {{"error", "账号或密码错误"}})}}});
  h.state->logins->remember(kAccount, saved_login(kAccount, "pw"));
  // The text arrives without the "Account session not connected" prefix that the other failures
  // get.
  EXPECT_EQ(ensure(h, kAccount), "账号或密码错误");
}

TEST(SessionEnsure, AFailedReconnectCoolsTheAccountDownForThirtySeconds) {
  BridgeHarness h(json{{"rules", {rule("connect_mt5", "error", {{"error", "无法连接交易服务器"}})}}});
  h.state->logins->remember(kAccount, saved_login(kAccount, "pw"));
  EXPECT_EQ(ensure(h, kAccount), "无法连接交易服务器");
  // The trace length is kept to show that a cooling account causes no traffic at all, not even a
  // status.
  const auto sent = h.trace().size();
  h.clock->advance(29s);
  // The message names the full 30 s and not the time left, which is one second here.
  EXPECT_EQ(ensure(h, kAccount), std::string("MT connect 近期连续失败，30s 冷却中（账号 ") + kAccount +
                                     "）。请检查网络/交易服务器后稍候重试");
  EXPECT_EQ(h.trace().size(), sent);
  // 29 + 1 = 30 s ends the cool-down, so the login is tried again and fails with the bridge's own
  // text.
  h.clock->advance(1s);
  EXPECT_EQ(ensure(h, kAccount), "无法连接交易服务器");
  EXPECT_EQ(h.count_received("connect_mt5"), 2);
}

// A tombstone keeps an account the user has just left from being reconnected by a late request. It
// holds at 89 s and has lapsed at 90 s.
TEST(SessionEnsure, TombstonesLastNinetySecondsAndCanBeCleared) {
  BridgeHarness h;
  tombstone_account(*h.state, std::string(" ") + kAccount);
  const std::string refused = std::string("Account session recently disconnected: ") + kAccount +
                              "（账户切换中，拒绝自动重连旧会话）";
  EXPECT_EQ(ensure(h, kAccount), refused);
  h.clock->advance(89s);
  EXPECT_TRUE(account_tombstoned(*h.state, kAccount));
  h.clock->advance(1s);
  EXPECT_FALSE(account_tombstoned(*h.state, kAccount));
  tombstone_account(*h.state, kAccount);
  // Clearing works at once, without waiting for the time to pass.
  clear_tombstone(*h.state, kAccount);
  EXPECT_FALSE(account_tombstoned(*h.state, kAccount));
  // The refusal and the tombstone calls are settled on this side, without a word to the bridge.
  EXPECT_TRUE(h.trace().empty());
}

TEST(SessionEnsure, AtMostOneSessionEnsureRunsAtATimeOverAllAccounts) {
  const std::string other = "MT5:ZoltSim-Demo:5001002";
  // The other account is already listed, so its ensure needs a status and no login. If it is held
  // up, only the running ensure can be the cause.
  BridgeHarness h(json{{"sessions", {other}}, {"rules", {rule("connect_mt5", "delay", {{"ms", 1500}})}}});
  h.state->logins->remember(kAccount, saved_login(kAccount, "pw"));
  auto slow = std::async(std::launch::async, [&] { return ensure(h, kAccount); });
  auto second = std::async(std::launch::async, [&] { return ensure(h, kAccount); });
  ASSERT_TRUE(eventually([&] { return h.count_received("connect_mt5") == 1; }));
  // Counted while the slow login is held at the bridge, so any later status before its end must
  // come from the other account.
  const int statuses = h.count_received("status");

  // The other account's ensure needs a status request; it is sent only once the login has ended.
  auto waiting = std::async(std::launch::async, [&] { return ensure(h, other); });
  // 300 ms is well inside the 1500 ms login, so a second ensure running beside it would have
  // finished by now.
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(h.count_received("status"), statuses);

  EXPECT_EQ(slow.get(), "");
  EXPECT_EQ(waiting.get(), "");
  EXPECT_EQ(second.get(), "");  // waited for the first ensure of its account, then found it verified
  EXPECT_EQ(h.count_received("connect_mt5"), 1);
}

TEST(LoginMerge, TwoSimultaneousLoginsOfOneAccountMakeOneLogin) {
  StderrCapture err;
  BridgeHarness h(json{{"rules", {rule("connect_mt5", "delay", {{"ms", 300}})}}});
  // The ping starts the child first, so the two logins meet at the merge and not behind a launch.
  reply_of(h.request({{"type", "ping"}}));
  json login = connect_request(saved_login(kAccount, "pw"));
  auto first = std::async(std::launch::async, [&] { return h.request(login, 10s); });
  auto second = std::async(std::launch::async, [&] { return h.request(login, 10s); });
  json a = reply_of(first.get()), b = reply_of(second.get());
  // Both callers get the same reply, which comes from the single line that was sent.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a["data"]["connected"], true);
  EXPECT_EQ(h.count_received("connect_mt5"), 1);
  EXPECT_NE(err.text().find(std::string("connect_mt5 合并到进行中的登录 ") + kAccount), std::string::npos);
}

// A listed session stands in for a login only when a login of this process with the same password
// opened it; any other is sent for the bridge to check.
TEST(LoginMerge, AListedAccountIsReusedOnlyForThePasswordThatOpenedIt) {
  StderrCapture err;
  BridgeHarness h(json{{"sessions", {kAccount}}});
  // This reply is made up on this side. It has no id, and reused tells the caller that no login
  // took place.
  const json reused = json::parse(R"({"ok":true,"data":{"accountId":"MT5:ZoltSim-Demo:5001001","connected":true,"reused":true}})");
  // The steps build on each other in one harness. The first login is sent and its password
  // remembered, the second is answered without a line, the third replaces the remembered password,
  // and so the fourth must be sent again: 1, 1, 2 and 3 lines.
  struct Step {
    const char *name, *password;
    bool reused;
    int connects;  // connect_mt5 lines the bridge has received after the step
  } steps[] = {
      {"listed, but opened by no login of ours", "pw", false, 1},
      {"the password that opened it", "pw", true, 1},
      {"another password", "other", false, 2},
      {"the first one is no longer the one that opened it", "pw", false, 3},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.name);
    json reply = reply_of(h.request(connect_request(saved_login(kAccount, s.password)), 10s));
    if (s.reused) {
      EXPECT_EQ(reply, reused);
    } else {
      EXPECT_EQ(reply["data"]["connected"], true);
      EXPECT_FALSE(reply["data"].contains("reused"));
    }
    EXPECT_EQ(h.count_received("connect_mt5"), s.connects);
  }
  EXPECT_NE(err.text().find(std::string("connect_mt5 会话已在，跳过重连 ") + kAccount), std::string::npos);
}

// A login that arrives while one of the same account is in flight takes its result only when it
// carries the same password; with another it waits for that one to end and is sent itself.
TEST(LoginMerge, ALoginWithAnotherPasswordDoesNotShareTheOneInFlight) {
  StderrCapture err;
  const std::string refused = "登录失败：账号、密码或服务器不正确（MT5 5001001@ZoltSim-Demo）";
  // The first login is held until the gate opens and the second to arrive is refused, so each
  // caller's result shows which of the two lines it came from.
  BridgeHarness h(json{{"rules", {rule("connect_mt5", "await_gate", {{"nth", 1}}),
                                  rule("connect_mt5", "error", {{"nth", 2}, {"error", refused}})}}});
  reply_of(h.request({{"type", "ping"}}));
  auto first = std::async(std::launch::async, [&] { return h.request(connect_request(saved_login(kAccount, "pw")), 10s); });
  // The first login must be at the bridge before the others start, or one of them could take its
  // place.
  ASSERT_TRUE(eventually([&] { return h.count_received("connect_mt5") == 1; }));
  auto same = std::async(std::launch::async, [&] { return h.request(connect_request(saved_login(kAccount, "pw")), 10s); });
  auto other = std::async(std::launch::async, [&] { return h.request(connect_request(saved_login(kAccount, "other")), 10s); });
  // Both have reached the merge (joined the login in flight, or wait for it to end).
  auto count = [](const std::string &text, const std::string &what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // One caller joins the login and one waits for it to end; both log lines together make 2.
  // Opening the gate earlier could let the first login finish before they meet it.
  ASSERT_TRUE(eventually([&] {
    const std::string log = err.text();
    return count(log, "connect_mt5 合并到进行中的登录 ") + count(log, "connect_mt5 另一密码的登录进行中 ") == 2;
  }));
  h.open_gate("release");

  json a = reply_of(first.get());
  EXPECT_EQ(a["data"]["connected"], true);
  // The same password shares the whole reply, while the other password below gets the refusal
  // meant for its own line.
  EXPECT_EQ(reply_of(same.get()), a);
  EXPECT_EQ(error_text(other.get()), refused);
  // Two lines for three callers: the first login and the one with the other password.
  EXPECT_EQ(h.count_received("connect_mt5"), 2);
}

// The status asked before a login fails here, so no login is sent. All four callers must hear the
// error, whether they made the probe or waited for it.
TEST(LoginMerge, EveryWaiterHearsAFailedProbe) {
  BridgeHarness h(json{{"rules", {rule("status", "error", {{"error", "探测失败"}})}}});
  reply_of(h.request({{"type", "ping"}}));
  json login = connect_request(saved_login(kAccount, "pw"));
  std::vector<std::future<Reply>> calls;
  for (int i = 0; i < 4; ++i) calls.push_back(std::async(std::launch::async, [&] { return h.request(login, 10s); }));
  for (auto &c : calls) EXPECT_EQ(error_text(c.get()), "探测失败");
  EXPECT_EQ(h.count_received("connect_mt5"), 0);
  std::lock_guard lock(h.state->sessions.slots_mu);
  // A failed login has to leave its slot as a successful one does; a slot left behind would still
  // stand for a login that has ended.
  EXPECT_TRUE(h.state->sessions.login_slots.empty());
}

TEST(LoginMerge, KeysOfLoginRequests) {
  struct Case {
    const char *account;
    const char *key;
  };
  // An id is trimmed and used if anything remains, under either spelling; otherwise the key is
  // built from the three parts. A missing or non-text platform becomes MT5, a whole-number login
  // becomes its digits, while null and 1.5 count as empty.
  const Case cases[] = {
      {R"({"accountId":" MT5:S:1 "})", "MT5:S:1"},
      {R"({"account_id":"MT4:S:2"})", "MT4:S:2"},
      {R"({"accountId":"  ","platform":"MT4","server":"S","login":"7"})", "MT4:S:7"},
      {R"({"server":"S","login":42})", "MT5:S:42"},
      {R"({"platform":5,"server":null,"login":1.5})", "MT5::"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.account);
    EXPECT_EQ(connect_request_key({{"type", "connect_mt5"}, {"account", json::parse(c.account)}}), c.key);
  }
}

// An empty login gives the key MT5:S:, which names no account that could be looked up in the
// session list, so the status is skipped.
TEST(LoginMerge, AKeyEndingInAColonIsSentWithoutTheProbe) {
  BridgeHarness h;
  reply_of(h.request({{"type", "connect_mt5"}, {"account", {{"platform", "MT5"}, {"server", "S"}, {"login", ""}}}}));
  EXPECT_EQ(received_types(h), std::vector<std::string>{"connect_mt5"});
}

// The login's own account id comes first, trimmed. Without one the id in the reply's data is used,
// and when that is missing too the key is put together from platform, server and login.
TEST(LoginMerge, SessionKeyOfASuccessfulLogin) {
  MtAccountLogin login = saved_login(" MT5:S:1 ", "pw");
  EXPECT_EQ(login_session_key(login, json::object()), "MT5:S:1");
  login.account_id.reset();
  EXPECT_EQ(login_session_key(login, json::parse(R"({"data":{"accountId":"MT5:X:9"}})")), "MT5:X:9");
  EXPECT_EQ(login_session_key(login, json::object()), "MT5:ZoltSim-Demo:5001001");
}

}  // namespace
}  // namespace zolt::bridge::testing

// The bridge's own commands through the dispatcher: what each sends, what it answers, its trace
// lines, and the disconnect's local steps.
#include "bridge/bridge_session.h"
#include "bridge_harness.h"
#include "fakes/command_call.h"
#include "fakes/stderr_capture.h"

namespace zolt::bridge::testing {
namespace {

using zolt::testing::StderrCapture;

// The push payload expected further down spells this id out again as literal text, and the login
// built for the reconnect test repeats its platform, server and number, so a change here has to be
// made there too.
constexpr const char *kAccount = "MT5:ZoltSim-Demo:5001001";

using Answer = zolt::testing::CommandAnswer;

// One script request as the host delivers it, to the harness's core.
Answer call(BridgeHarness &h, const std::string &message) { return zolt::testing::call_message(h.test.app, message); }
// Builds the message from a parsed object, which suits well-formed arguments. The overload above
// takes the text as it stands, for input that a parsed object cannot hold, such as a key given
// twice.
Answer call(BridgeHarness &h, const char *name, const json &args) {
  return zolt::testing::call_command(h.test.app, name, args);
}

TEST(BridgeCommands, StatusAnswersTheBridgesReplyAsSentAndTraces) {
  StderrCapture err;
  BridgeHarness h(json{{"sessions", {kAccount}}});
  Answer a = call(h, "mt_bridge_status", json::object());
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value["ok"], true);
  // Ids are numbered per bridge and start at r1, so seeing it here shows that the command hands
  // back the whole reply object, not just its data.
  EXPECT_EQ(a.value["id"], "r1");
  EXPECT_EQ(a.value["data"]["sessions"], json::array({kAccount}));
  // The captured text may lag behind the answer, so the end line is polled for. Once it is there,
  // the start line is expected as well and is checked without waiting.
  EXPECT_TRUE(eventually([&] { return err.text().find("[cmd] <<< mt_bridge_status end ") != std::string::npos; }));
  EXPECT_NE(err.text().find("[cmd] >>> mt_bridge_status \n"), std::string::npos);
}

TEST(BridgeCommands, WhatEachCommandSends) {
  struct Case {
    const char *name, *args;
    const char *sent;  // the request the bridge receives, without its id
  };
  // The rows differ in how they treat a blank account: ping and push_unsub pass it on unchanged,
  // while cancel_heavy and disconnect leave the key out. A request may also be an array, read in
  // field order, so ["MT5:S:1",["EURUSD"]] gives the account and then the symbols.
  const Case cases[] = {
      {"mt_bridge_stats", "{}", R"({"type":"stats"})"},
      {"mt_ping", R"({"accountId":" MT5:Unknown:1 "})", R"({"type":"ping","accountId":" MT5:Unknown:1 "})"},
      {"mt_ping", R"({"accountId":""})", R"({"type":"ping","accountId":""})"},
      {"mt_cancel_heavy", R"({"accountId":"  "})", R"({"type":"cancel_heavy"})"},
      {"mt_cancel_heavy", R"({"accountId":"MT5:S:1"})", R"({"type":"cancel_heavy","accountId":"MT5:S:1"})"},
      // Blank means Unicode white space, here as in every command.
      {"mt_cancel_heavy", R"({"accountId":"\u3000\u00a0"})", R"({"type":"cancel_heavy"})"},
      {"mt_disconnect", R"({"accountId":"\u3000"})", R"({"type":"disconnect"})"},
      {"mt_push_sub", R"({"request":{"accountId":"MT5:S:1","symbols":["EURUSD","XAUUSD"]}})",
       R"({"type":"push_sub","accountId":"MT5:S:1","symbols":["EURUSD","XAUUSD"]})"},
      {"mt_push_sub", R"({"request":["MT5:S:1",["EURUSD"]]})", R"({"type":"push_sub","accountId":"MT5:S:1","symbols":["EURUSD"]})"},
      {"mt_push_unsub", R"({"request":{"accountId":"","symbols":["EURUSD"]}})", R"({"type":"push_unsub","accountId":""})"},
      {"mt_disconnect", "{}", R"({"type":"disconnect"})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    BridgeHarness h;
    Answer a = call(h, c.name, json::parse(c.args));
    ASSERT_TRUE(a.ok) << a.error();
    // Exactly one line means that no probe or connect went out ahead of the request. The trace is
    // read without polling, so this relies on the child recording a request before it answers.
    ASSERT_EQ(h.trace().size(), 1u);
    json sent = h.trace()[0];
    sent.erase("id");
    EXPECT_EQ(sent, json::parse(c.sent));
  }
}

TEST(BridgeCommands, RefusedBeforeAnythingIsSent) {
  struct Case {
    // Kept as raw text and never parsed here, because parsing would merge the repeated accountId
    // before the dispatcher could refuse it.
    const char *message;
    const char *error;
  };
  // Refusals come from different stages: an unknown name (the match is case-sensitive), a missing
  // key, a value of the wrong shape, and last a well-formed request whose account is blank or
  // whose symbol list is empty.
  const Case cases[] = {
      {R"({"cmd":"mt_push_sub","args":{"request":{"accountId":"MT5:S:1","symbols":[]}}})", "未指定 accountId 或 symbols"},
      {R"({"cmd":"mt_push_sub","args":{"request":{"accountId":"  ","symbols":["EURUSD"]}}})", "未指定 accountId 或 symbols"},
      {R"({"cmd":"mt_session_ensure","args":{"request":{"accountId":" "}}})", "未指定 accountId"},
      {R"({"cmd":"mt_session_ensure","args":{"request":{"accountId":"\u3000\t"}}})", "未指定 accountId"},
      {R"({"cmd":"mt_push_sub","args":{"request":{"accountId":"\u00a0","symbols":["EURUSD"]}}})",
       "未指定 accountId 或 symbols"},
      {R"({"cmd":"mt_session_ensure","args":{}})", "command mt_session_ensure missing required key request"},
      {R"({"cmd":"mt_session_ensure","args":{"request":{"accountId":"a","accountId":"b"}}})",
       "invalid args `request` for command `mt_session_ensure`: duplicate field `accountId`"},
      {R"({"cmd":"mt_session_ensure","args":{"request":5}})",
       "invalid args `request` for command `mt_session_ensure`: invalid type: integer `5`, expected struct"},
      {R"({"cmd":"mt_ping","args":{}})", "command mt_ping missing required key accountId"},
      {R"({"cmd":"mt_disconnect","args":{"accountId":7}})",
       "invalid args `accountId` for command `mt_disconnect`: invalid type: integer `7`, expected a string"},
      {R"({"cmd":"MT_PING","args":{"accountId":"a"}})", "Command MT_PING not found"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    BridgeHarness h;
    Answer a = call(h, c.message);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), c.error);
    // A trace file that was never created also reads as an empty list, so this holds whether or
    // not a child was started.
    EXPECT_TRUE(h.trace().empty());
  }
}

TEST(BridgeCommands, ABlankAccountStillWritesBothTraceLines) {
  StderrCapture err;
  BridgeHarness h;
  EXPECT_EQ(call(h, "mt_session_ensure", {{"request", {{"accountId", ""}}}}).error(), "未指定 accountId");
  EXPECT_TRUE(eventually([&] { return err.text().find("[cmd] <<< mt_session_ensure end ") != std::string::npos; }));
  EXPECT_NE(err.text().find("[cmd] >>> mt_session_ensure \n"), std::string::npos);
}

TEST(BridgeCommands, SessionEnsureOfARecentlyConfirmedAccountSendsOnlyItsStatus) {
  BridgeHarness h(json{{"sessions", {kAccount}}});
  Answer first = call(h, "mt_session_ensure", {{"request", {{"accountId", kAccount}}}});
  ASSERT_TRUE(first.ok) << first.error();
  EXPECT_EQ(first.value["data"]["sessions"], json::array({kAccount}));
  const int before = h.count_received("status");
  // The request is an array this time, with the account as its first element.
  ASSERT_TRUE(call(h, "mt_session_ensure", {{"request", {kAccount}}}).ok);
  EXPECT_EQ(h.count_received("status"), before + 1);
  // Compares the total of all lines with the status count. If the first call sent one status, the
  // second makes two and the trace must hold two lines; a ping or connect from either call would
  // make it longer.
  EXPECT_EQ(h.trace().size(), static_cast<std::size_t>(before + 1));
}

TEST(BridgeCommands, PushSubscriptionRelaysQuotesAsEvents) {
  BridgeHarness h(json{{"pushes", 3}});
  ASSERT_TRUE(call(h, "mt_push_sub", {{"request", {{"accountId", kAccount}, {"symbols", {"EURUSD"}}}}}).ok);
  // Quotes arrive on their own after the subscription is answered, so the test waits for all three
  // before it indexes the last one.
  ASSERT_TRUE(eventually([&] { return h.test.host.events_named("bridge://quote").size() == 3; }));
  json payload = std::get<2>(h.test.host.events_named("bridge://quote")[2]);
  EXPECT_EQ(payload, json::parse(R"({"accountId":"MT5:ZoltSim-Demo:5001001","symbol":"EURUSD","bid":1.1,"ask":1.2,"seq":2})"));
}

TEST(BridgeCommands, DisconnectLeavesANinetySecondTombstoneAndTheReconnectUsesTheVault) {
  BridgeHarness h(json{{"sessions", {kAccount}}});
  MtAccountLogin login;
  login.account_id = kAccount;
  login.platform = "MT5";
  login.server = "ZoltSim-Demo";
  login.login = "5001001";
  // This password differs from the vault's on purpose: the one that reaches the bridge after the
  // reconnect tells which source was used.
  login.password = "registry-pw";
  h.state->logins->remember(kAccount, login);
  h.saved->passwords[kAccount] = "vault-pw";
  // Marked beforehand so that the later check proves the disconnect cleared the mark, rather than
  // that it was never set.
  mark_session_verified(*h.state, kAccount);

  Answer bye = call(h, "mt_disconnect", {{"accountId", kAccount}});
  ASSERT_TRUE(bye.ok) << bye.error();
  EXPECT_EQ(h.state->logins->size(), 0u);
  EXPECT_FALSE(session_recently_verified(*h.state, kAccount));

  const std::string refused = std::string("Account session recently disconnected: ") + kAccount +
                              "（账户切换中，拒绝自动重连旧会话）";
  EXPECT_EQ(call(h, "mt_session_ensure", {{"request", {{"accountId", kAccount}}}}).error(), refused);
  // The manual clock adds its offset to real steady time, which keeps running. At 89 s the
  // tombstone has under one real second left, so the next call must finish within that.
  h.clock->advance(89s);
  EXPECT_EQ(call(h, "mt_session_ensure", {{"request", {{"accountId", kAccount}}}}).error(), refused);
  // Both refusals were decided locally, without asking the bridge for its status.
  EXPECT_EQ(h.count_received("status"), 0);

  // The offset is now 90 s, at which the tombstone no longer holds.
  h.clock->advance(1s);
  Answer back = call(h, "mt_session_ensure", {{"request", {{"accountId", kAccount}}}});
  ASSERT_TRUE(back.ok) << back.error();
  ASSERT_EQ(h.count_received("connect_mt5"), 1);
  for (const auto &t : h.trace()) {
    if (t["type"] != "connect_mt5") continue;
    EXPECT_EQ(t["account"]["password"], "vault-pw");
  }
}

TEST(BridgeCommands, DisconnectWithoutAnAccountForgetsEverySavedLogin) {
  StderrCapture err;
  BridgeHarness h;
  h.state->logins->remember("MT5:A:1", MtAccountLogin{});
  h.state->logins->remember("MT4:B:2", MtAccountLogin{});
  ASSERT_TRUE(call(h, "mt_disconnect", json::object()).ok);
  EXPECT_EQ(h.state->logins->size(), 0u);
  // Only a disconnect that names an account leaves a tombstone, so this one can be connected again
  // at once.
  EXPECT_FALSE(account_tombstoned(*h.state, "MT5:A:1"));
  EXPECT_NE(err.text().find("[cmd] >>> mt_disconnect \n"), std::string::npos);
}

TEST(BridgeCommands, DisconnectKeepsItsLocalStepsWhenTheBridgeFails) {
  // With no executable under the root, no child can be launched and the request is bound to fail.
  BridgeHarness h({}, {}, {.install = false});
  h.state->logins->remember(kAccount, MtAccountLogin{});
  EXPECT_FALSE(call(h, "mt_disconnect", {{"accountId", kAccount}}).ok);
  EXPECT_EQ(h.state->logins->size(), 0u);
  // The tombstone and the emptied login registry do not depend on the bridge's answer, so a failed
  // disconnect still blocks an automatic reconnect.
  EXPECT_TRUE(account_tombstoned(*h.state, kAccount));
}

TEST(BridgeCommands, DllStatusReportsTheComponents) {
  BridgeHarness h({}, {}, {.install = false});
  Answer none = call(h, "dll_status", json::object());
  ASSERT_TRUE(none.ok);
  const std::string root = h.root.string();
  // Paths are reported even when nothing exists there; the flags alone tell whether a component is
  // present.
  EXPECT_EQ(none.value, json({{"root", root},
                              {"mt5Dll", root + "/DLL_New/mt5api.so"},
                              {"mt4Dll", root + "/DLL_New/MT4ServerAPI.so"},
                              {"mt5Exists", false},
                              {"mt4Exists", false},
                              {"bridgeExe", root + "/ZOLTcore/ZOLTcore"},
                              {"bridgeExists", false}}));

  install_fake_bridge(h.root);
  // Needed before the two writes below, since opening an output file does not create its folder.
  fs::create_directories(h.root / "DLL_New");
  // An empty file is enough, as the command reports on presence and not content. With this file on
  // disk the reported MT5 path moves from mt5api.so to it.
  std::ofstream(h.root / "DLL_New/MicroZOLTNet2.so") << "";
  std::ofstream(h.root / "DLL_New/MT4ServerAPI.so") << "";
  Answer some = call(h, "dll_status", json::object());
  EXPECT_EQ(some.value["mt5Dll"], root + "/DLL_New/MicroZOLTNet2.so");
  EXPECT_EQ(some.value["mt5Exists"], true);
  EXPECT_EQ(some.value["mt4Dll"], root + "/DLL_New/MT4ServerAPI.so");
  EXPECT_EQ(some.value["mt4Exists"], true);
  EXPECT_EQ(some.value["bridgeExists"], true);
}

}  // namespace
}  // namespace zolt::bridge::testing
